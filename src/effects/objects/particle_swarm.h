// A cloud of glowing sprites: each particle is pushed out by a central field, pulled back by a
// spring toward the centre, pushed away from every other particle and damped.
#pragma once

#include "math/vector3.h"
#include "sequencing/motion.h"

class ObjectsEffect;
struct ParticleSprite;

struct SwarmParticle {
  Vector3 viewPosition;   // after the owner's rotation; recomputed every step
  Vector3 worldPosition;  // in the swarm's own space, origin at its centre
  Vector3 velocity;       // change of world position per step
  float size = 0.0f;      // 100..270, scales the sprite
  float red = 0.0f;
  float green = 0.0f;
  float blue = 0.0f;
  // How strongly the spring pulls this particle back, around 1. Thrown out together, particles
  // with one spring would all fall back through the middle at the same moment.
  float springScale = 1.0f;
};

class ParticleSwarm {
 public:
  static constexpr int kParticleCount = 150;

  // Places the particles with draws from the demo's random sequence.
  ParticleSwarm(ObjectsEffect& owner, float pairRepulsion, float centralStrength, float damping);

  void Update();
  // An outward impulse on every particle, falling off with the distance from the centre.
  void Explode(float strength, const Vector3& centre);
  // The background, then every particle, with the blending the caller has set for the background.
  // A frame between two steps draws each particle part of the way from the step before.
  void Draw();
  // How bright each sprite is drawn, 0..1: 1 unless the sprites around it crowd its light.
  static void CrowdBrightness(const ParticleSprite* sprites, float* brightness);
  // After a switch or a cut the next step is drawn as it is.
  void ForgetHistory() { viewBefore.Forget(); }

  SwarmParticle particles[kParticleCount];
  float centralStrength;
  float pairRepulsion;
  float damping;

 private:
  ObjectsEffect& owner;
  struct Views {
    Vector3 view[kParticleCount];
  };
  Views ViewsNow() const;
  StepHistory<Views> viewBefore;
};
