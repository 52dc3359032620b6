/*
 * Each source measures the offset from itself to the sample point, turns the distance into a value
 * by its own falloff law, and shares one helper for direction and colour. Evaluation writes only
 * locals, so threads may run it together. The list owns its sources and ends in an empty node that
 * the next append fills.
 */
#include "effects/blobs/field_source.h"

#include <algorithm>
#include <cmath>

namespace {

// A sample point that falls exactly on a source (or on a ring's circle) would divide by zero; it
// is treated as lying this close instead, which keeps every sum finite.
constexpr float kMinDistance = 1e-4f;

struct Offset {
  float d[3];
  float r;
};

Offset OffsetFrom(const Vector3& position, const float p[3]) {
  Offset o{{p[0] - position.x, p[1] - position.y, p[2] - position.z}, 0.0f};
  o.r = std::max(std::sqrt(o.d[0] * o.d[0] + o.d[1] * o.d[1] + o.d[2] * o.d[2]), kMinDistance);
  return o;
}

// Colour is weighted by 1 / r whatever law the value follows. Where r was raised to the minimum,
// the direction is shorter than a unit vector, and zero exactly on the source.
void FillPointLike(FieldContribution& result, const Offset& o, const float color[3], float value) {
  const float inverse = 1.0f / o.r;
  result.value = value;
  for (int a = 0; a < 3; ++a) {
    result.direction[a] = o.d[a] * inverse;
    result.color[a] = color[a] * inverse;
  }
}

}  // namespace

FieldContribution PointSource::Evaluate(const float p[3]) const {
  const Offset o = OffsetFrom(position, p);
  FieldContribution result;
  FillPointLike(result, o, color, strength / o.r);
  return result;
}

FieldContribution BiasedPointSource::Evaluate(const float p[3]) const {
  const Offset o = OffsetFrom(position, p);
  FieldContribution result;
  FillPointLike(result, o, color, strength / o.r);
  // Replaces the unit direction: at (12, 10, 10), a source at (10, 10, 10) gives 2 * 2 + 2 = 6
  // along i.
  for (int a = 0; a < 3; ++a) result.direction[a] = o.d[a] * o.r + (p[a] - 10.0f);
  return result;
}

FieldContribution DropSource::Evaluate(const float p[3]) const {
  const Offset o = OffsetFrom(position, p);
  const float share = radius / o.r;
  FieldContribution result;
  FillPointLike(result, o, color, share * share);
  return result;
}

void RingSource::SetAxis(float x, float y, float z) {
  axis.Set(x, y, z);
  axis.Normalize();  // a zero axis stays zero: the ring becomes a spherical shell of its radius
}

FieldContribution RingSource::Evaluate(const float p[3]) const {
  const Offset o = OffsetFrom(position, p);
  const float h = o.d[0] * axis.x + o.d[1] * axis.y + o.d[2] * axis.z;  // c · r
  const float c = h / o.r;
  // Distance from the axis less the radius; rounding can push c * c past 1, hence the max. With
  // radius 3, 5 off the axis and h = 2, q is 2 and the squared distance 8.
  const float q = o.r * std::sqrt(std::max(1.0f - c * c, 0.0f)) - radius;
  const float distanceSquared = std::max(h * h + q * q, kMinDistance * kMinDistance);
  FieldContribution result;
  FillPointLike(result, o, color, strength / distanceSquared);
  return result;
}

SourceList::SourceList() : head(new SourceListNode), tail(head), cursor(head) {}

SourceList::~SourceList() {
  Clear();
  delete head;
}

void SourceList::Append(FieldSource* source) {
  tail->item = source;
  tail->next = new SourceListNode;
  tail = tail->next;
  ++count;
}

void SourceList::Clear() {
  SourceListNode* node = head;
  while (node != tail) {
    SourceListNode* next = node->next;
    delete node->item;
    delete node;
    node = next;
  }
  // The old tail survives as the empty node, and the cursor must leave the freed ones.
  head = cursor = tail;
  tail->item = nullptr;
  tail->next = nullptr;
  count = 0;
}

FieldSource* SourceList::Next() {
  if (cursor == tail) return nullptr;
  FieldSource* item = cursor->item;
  cursor = cursor->next;
  return item;
}
