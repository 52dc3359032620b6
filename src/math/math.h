// The whole math library.
#pragma once

#include "math/bspline.h"
#include "math/degrees.h"
#include "math/fast_sqrt.h"
#include "math/keyframe.h"
#include "math/matrix34.h"
#include "math/matrix44.h"
#include "math/quaternion.h"
#include "math/vector3.h"
