// The reference count behind every object of the object model. One count serves all the
// interfaces an object offers, as QueryInterface hands out the same object under another face.
#pragma once

#include <atomic>

#include "platform/d3d/d3d.h"

namespace platform::d3d {

template <typename... Interfaces>
class RefCounted : public Interfaces... {
 public:
  DWORD AddRef() override { return ++refs; }
  DWORD Release() override {
    const DWORD left = --refs;
    if (left == 0) delete this;
    return left;
  }

 protected:
  RefCounted() = default;
  ~RefCounted() override = default;

 private:
  std::atomic<DWORD> refs{1};
};

// Releases a held reference and forgets it.
template <typename T>
void ReleaseHeld(T*& object) {
  if (object != nullptr) {
    object->Release();
    object = nullptr;
  }
}

// Holds a new reference in place of an old one (either may be null).
template <typename T>
void Hold(T*& slot, T* object) {
  if (object != nullptr) object->AddRef();
  ReleaseHeld(slot);
  slot = object;
}

}  // namespace platform::d3d
