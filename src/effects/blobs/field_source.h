// The sources of a metaball field: balls and rings whose contributions the field grid sums, and
// the list that owns them.
#pragma once

#include <cstdint>

#include "math/vector3.h"

// What one source adds at one point: a value, a direction term and a colour.
struct FieldContribution {
  float value = 0.0f;
  float direction[3] = {0.0f, 0.0f, 0.0f};
  float color[3] = {0.0f, 0.0f, 0.0f};
};

class FieldSource {
 public:
  virtual ~FieldSource() = default;
  // The contribution at p (grid index units). A source is not changed by it, so one source may
  // be evaluated on several threads at once.
  virtual FieldContribution Evaluate(const float p[3]) const = 0;

  void SetPosition(float x, float y, float z) { position.Set(x, y, z); }
  void SetColor(float r, float g, float b) {
    color[0] = r;
    color[1] = g;
    color[2] = b;
  }

  Vector3 position;
  float color[3] = {0.0f, 0.0f, 0.0f};
};

// A ball: s / r.
class PointSource : public FieldSource {
 public:
  FieldContribution Evaluate(const float p[3]) const override;
  void SetStrength(float s) {
    strength = s;
    inverseStrength = 1.0f / s;
  }

  float strength = 1.0f;
  float inverseStrength = 1.0f;
};

// A ball like PointSource whose direction term leans away from the grid's middle, (10, 10, 10).
class BiasedPointSource : public PointSource {
 public:
  FieldContribution Evaluate(const float p[3]) const override;
};

// A drop: (radius / r)², the surface at its radius. Falling off with the square of the distance,
// two drops melt together only when they nearly touch, where two balls of 1 / r would long have
// become one lump.
class DropSource : public FieldSource {
 public:
  FieldContribution Evaluate(const float p[3]) const override;
  void SetRadius(float r) { radius = r; }

  float radius = 1.0f;
};

// A ring of radius R around the axis through position: S over the squared distance to the circle.
class RingSource : public FieldSource {
 public:
  FieldContribution Evaluate(const float p[3]) const override;
  void SetRadius(float r) { radius = r; }
  void SetRingStrength(float s) { strength = s; }
  // Stored as a unit vector.
  void SetAxis(float x, float y, float z);

  float radius = 0.0f;
  float strength = 1.0f;
  Vector3 axis{0.0f, 1.0f, 0.0f};
};

struct SourceListNode {
  FieldSource* item = nullptr;
  SourceListNode* next = nullptr;
};

// A singly linked list of owned sources, in insertion order, with an empty sentinel at its tail.
class SourceList {
 public:
  SourceList();
  ~SourceList();
  SourceList(const SourceList&) = delete;
  SourceList& operator=(const SourceList&) = delete;

  void Append(FieldSource* source);
  // Deletes every source and list node.
  void Clear();
  // Iteration: Rewind, then Next until it returns nullptr.
  void Rewind() { cursor = head; }
  FieldSource* Next();
  int32_t Count() const { return count; }
  // Calls f(source) for every source in order, without the iteration cursor: several threads may
  // walk the list at once.
  template <typename F>
  void ForEach(F&& f) const {
    for (const SourceListNode* node = head; node != tail; node = node->next) f(*node->item);
  }

 private:
  SourceListNode* head;
  SourceListNode* tail;
  SourceListNode* cursor;
  int32_t count = 0;
};
