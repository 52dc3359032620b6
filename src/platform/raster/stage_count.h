// The texture stages a draw combines: the device's and the rasterizer's one number.
#pragma once

constexpr int kTextureStageCount = 2;
