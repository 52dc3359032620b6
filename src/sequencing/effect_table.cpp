// The table of effects by number. Each effect that exists takes its slot here; the others show the
// cleared screen until they are built.
#include "effects/blobs/blob_room_effect.h"
#include "effects/blobs/blob_tunnel_effect.h"
#include "effects/deform/deform_effect.h"
#include "effects/flag/flag_effect.h"
#include "effects/fountain/fountain_effect.h"
#include "effects/objects/objects_effect.h"
#include "effects/raytrace/raytrace_effect.h"
#include "effects/sky/sky_flares_effect.h"
#include "sequencing/effect.h"

void BuildEffectTable() {
  effectTable.count = kEffectSlots;
  for (uint32_t i = 0; i < kEffectSlots; ++i) {
    switch (i) {
      case 1: effectTable.effects[i] = new FlagEffect(); break;
      case 2: effectTable.effects[i] = new SkyFlaresEffect(); break;
      case 3: effectTable.effects[i] = new FountainEffect(); break;
      case 4: effectTable.effects[i] = new BlobTunnelEffect(); break;
      case 5: effectTable.effects[i] = new ObjectsEffect(); break;
      case 6: effectTable.effects[i] = new BlobRoomEffect(); break;
      case 7: effectTable.effects[i] = new RayTraceEffect(); break;
      case 8: effectTable.effects[i] = new DeformEffect(); break;
      default:
        effectTable.effects[i] = new NullEffect();
        break;
    }
  }
}
