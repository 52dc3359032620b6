/*
 * Fills a control-point array with random coordinates and closes the loop by repeating its start.
 */
#include "effects/blobs/blob_path.h"

#include "sequencing/random_table.h"

namespace {

// A draw of 0 gives 3, kDemoRandomMax gives -3.
float RandomCoordinate() {
  return 3.0f - static_cast<float>(DemoRandom()) * 6.0f / static_cast<float>(kDemoRandomMax);
}

}  // namespace

void FillRandomPath(Vector3* points, int count) {
  for (int i = 0; i < count; ++i) {
    points[i].x = RandomCoordinate();
    points[i].y = RandomCoordinate();
    points[i].z = RandomCoordinate();
  }
  for (int i = 0; i < 3; ++i) points[count + i] = points[i];
}
