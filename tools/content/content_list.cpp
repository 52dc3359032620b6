// The archive's entries, one adder per part of the demo; each effect's content has a file of its
// own.
#include "content/content_list.h"

#include "content/blobs_content.h"
#include "content/flag_content.h"
#include "content/fountain_content.h"
#include "content/objects_content.h"
#include "content/pictures.h"
#include "content/raytrace_content.h"
#include "content/scene/scene_content.h"
#include "content/sky_content.h"

namespace content {

void AddAllEntries(ArchiveWriter& archive) {
  AddPictures(archive);  // the start-up pictures
  AddFlagContent(archive);
  AddFountainContent(archive);
  AddObjectsContent(archive);
  AddSceneContent(archive);
  AddRayTraceContent(archive);
  AddSkyContent(archive);
  AddBlobsContent(archive);
}

std::vector<LooseFile> BuildLooseFiles() {
  std::vector<LooseFile> files;
  files.push_back({"kk4.msh", BuildSceneFile()});
  return files;
}

}  // namespace content
