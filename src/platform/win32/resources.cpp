// The program's dialog templates and bitmaps, registered at start-up.
#include "platform/win32/resources.h"

#include <map>
#include <mutex>
#include <optional>

namespace {

struct ResourceTable {
  std::mutex mutex;
  std::map<int, DialogTemplate> dialogs;
  std::map<int, BitmapResource> bitmaps;
  std::optional<IconResource> icon;
};

ResourceTable& Resources() {
  static ResourceTable table;
  return table;
}

}  // namespace

// Registering an id again replaces the earlier resource. The tables keep the descriptions; the
// controls, texts and pixels they point to belong to the caller and must outlive their use.
void RegisterDialogTemplate(const DialogTemplate& dialogTemplate) {
  ResourceTable& table = Resources();
  std::lock_guard lock(table.mutex);
  table.dialogs[dialogTemplate.id] = dialogTemplate;
}

void RegisterApplicationIcon(const IconResource& icon) {
  ResourceTable& table = Resources();
  std::lock_guard lock(table.mutex);
  table.icon = icon;
}

const IconResource* FindApplicationIcon() {
  ResourceTable& table = Resources();
  std::lock_guard lock(table.mutex);
  return table.icon ? &*table.icon : nullptr;
}

void RegisterBitmapResource(const BitmapResource& bitmap) {
  ResourceTable& table = Resources();
  std::lock_guard lock(table.mutex);
  table.bitmaps[bitmap.id] = bitmap;
}

const DialogTemplate* FindDialogTemplate(int id) {
  ResourceTable& table = Resources();
  std::lock_guard lock(table.mutex);
  const auto it = table.dialogs.find(id);
  return it == table.dialogs.end() ? nullptr : &it->second;
}

const BitmapResource* FindBitmapResource(int id) {
  ResourceTable& table = Resources();
  std::lock_guard lock(table.mutex);
  const auto it = table.bitmaps.find(id);
  return it == table.bitmaps.end() ? nullptr : &it->second;
}
