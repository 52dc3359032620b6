// The classic marching-cubes triangle table: for each of the 256 inside/outside patterns of a
// cube's corners, up to five triangles as triples of cube edge numbers, ended by -1.
#pragma once

#include <cstdint>

// Corner b of a cube has bit b in the case index; edge e joins the two corners below.
constexpr int kCubeEdgeCorners[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                         {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};

extern const int8_t kTriangleTable[256][16];
