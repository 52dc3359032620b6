// The table of effects by number, constructed in index order: the one place that names every
// effect class and hands each the run's shared resources.
#include "shell/effect_table.h"

#include <memory>

#include "effects/blobs/blob_room_effect.h"
#include "effects/blobs/blob_tunnel_effect.h"
#include "effects/deform/deform_effect.h"
#include "effects/flag/flag_effect.h"
#include "effects/fountain/fountain_effect.h"
#include "effects/objects/objects_effect.h"
#include "effects/raytrace/raytrace_effect.h"
#include "effects/scene/scene_effect.h"
#include "effects/sky/sky_flares_effect.h"
#include "sequencing/effect.h"
#include "shell/effect_resources.h"

namespace {

std::unique_ptr<EffectResources>& Resources() {
  static std::unique_ptr<EffectResources> resources;
  return resources;
}

// Effect 0 is the null effect; the others by their numbers.
Effect* MakeEffect(uint32_t number, EffectResources& shared) {
  switch (number) {
    case 1:
      return new FlagEffect();
    case 2:
      return new SkyFlaresEffect();
    case 3:
      return new FountainEffect();
    case 4:
      return new BlobTunnelEffect(shared.tunnelGrid, shared.tunnelCaster);
    case 5:
      return new ObjectsEffect();
    case 6:
      return new BlobRoomEffect(shared.roomGrid);
    case 7:
      return new RayTraceEffect();
    case 8:
      return new DeformEffect(shared.deformCaster);
    case 9:
      return new SceneEffect();
    default:
      return new NullEffect();
  }
}

}  // namespace

void BuildEffectTable() {
  ClearEffectTable();
  Resources() = std::make_unique<EffectResources>();
  effectTable.count = kEffectSlots;
  for (uint32_t i = 0; i < kEffectSlots; ++i) effectTable.effects[i] = MakeEffect(i, *Resources());
}

void ClearEffectTable() {
  for (Effect*& effect : effectTable.effects) {
    delete effect;
    effect = nullptr;
  }
  effectTable.count = 0;
  Resources().reset();
}
