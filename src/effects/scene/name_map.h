// The two containers of the scene loader: a hashed map from text to a value (texture file name to
// texture slot, material name to material) and a growable list of pointers.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

// The classic shift-and-fold text hash, taken modulo the bucket count.
uint32_t NameHash(const char* key);

template <typename Value>
class NameMap {
 public:
  static constexpr uint32_t kBucketCount = 2039;

  NameMap() : buckets(new Node*[kBucketCount]()) {}
  ~NameMap() {
    for (uint32_t b = 0; b < kBucketCount; ++b) {
      for (Node* node = buckets[b]; node != nullptr;) {
        Node* next = node->next;
        delete node;
        node = next;
      }
    }
  }
  NameMap(const NameMap&) = delete;
  NameMap& operator=(const NameMap&) = delete;

  // The value stored for key, or null.
  const Value* Find(const char* key) const {
    for (const Node* node = buckets[NameHash(key) % kBucketCount]; node != nullptr;
         node = node->next) {
      if (std::strcmp(node->key.get(), key) == 0) return &node->value;
    }
    return nullptr;
  }

  // Stores value under key unless the key is present, in which case the old value stays. New
  // keys go to the front of their chain. Returns whether the key was new.
  bool Insert(const char* key, const Value& value) {
    if (Find(key) != nullptr) return false;
    Node*& head = buckets[NameHash(key) % kBucketCount];
    const size_t length = std::strlen(key);
    auto copy = std::make_unique<char[]>(length + 1);
    std::memcpy(copy.get(), key, length + 1);
    head = new Node{value, std::move(copy), head};
    ++count;
    return true;
  }

  uint32_t Count() const { return count; }
  // The first node of a bucket's chain (for tests of the chain order).
  const char* FrontKey(uint32_t bucket) const {
    return buckets[bucket] != nullptr ? buckets[bucket]->key.get() : nullptr;
  }

 private:
  struct Node {
    Value value;
    std::unique_ptr<char[]> key;
    Node* next;
  };
  std::unique_ptr<Node*[]> buckets;
  uint32_t count = 0;
};

// A growable array of pointers: room for 32 at first, 32 more each time it fills.
template <typename T>
class PtrList {
 public:
  static constexpr uint32_t kGrowth = 32;

  void Append(T* item) {
    if (count == capacity) {
      auto grown = std::make_unique<T*[]>(capacity + kGrowth);
      for (uint32_t k = 0; k < count; ++k) grown[k] = items[k];
      items = std::move(grown);
      capacity += kGrowth;
    }
    items[count++] = item;
  }
  uint32_t Count() const { return count; }
  uint32_t Capacity() const { return capacity; }
  T* operator[](uint32_t k) const { return items[k]; }
  T* const* begin() const { return items.get(); }
  T* const* end() const { return items.get() + count; }

 private:
  std::unique_ptr<T*[]> items = std::make_unique<T*[]>(kGrowth);
  uint32_t count = 0;
  uint32_t capacity = kGrowth;
};
