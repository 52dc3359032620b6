// What the effects of one run share beyond the effect table: the metaball grids, the tube and its
// motion, the deformation caster. The effect table makes a fresh set with the effects and drops it
// with them, so a run begun again starts from nothing the last one left, without reaching into
// the effects' own modules.
#pragma once

#include "effects/blobs/field_grid.h"
#include "effects/blobs/tunnel_caster.h"
#include "effects/deform/deform_caster.h"

struct EffectResources {
  FieldGrid roomGrid{20, 10, 20, 130.5f};   // the open box of the room effect
  FieldGrid tunnelGrid{20, 20, 20, 15.5f};  // the field in front of the tunnel
  TunnelMotion tunnelMotion;                // the tube's scroll and turn
  TunnelCaster tunnelCaster{tunnelMotion};  // the one tube, shared by whoever draws it
  DeformCaster deformCaster;                // the deformation effect's one caster
};
