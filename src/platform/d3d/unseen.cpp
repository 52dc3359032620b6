/*
 * Keeps process-wide switches and a counter in atomics, so threads can use them without a lock.
 * Relaxed order orders no other memory, so other data must not be published through them.
 */
#include "platform/d3d/unseen.h"

#include <atomic>

namespace platform::d3d {
namespace {

std::atomic<bool> drawing{true};
std::atomic<bool> showing{true};
std::atomic<bool> rough{false};
std::atomic<uint64_t> frontReads{0};
std::atomic<bool> cleared{false};

}  // namespace

void SetDrawing(bool value) { drawing.store(value, std::memory_order_relaxed); }
bool Drawing() { return drawing.load(std::memory_order_relaxed); }
void SetRoughUnseen(bool value) { rough.store(value, std::memory_order_relaxed); }
bool RoughUnseen() { return rough.load(std::memory_order_relaxed); }
void SetShowing(bool value) { showing.store(value, std::memory_order_relaxed); }
bool Showing() { return showing.load(std::memory_order_relaxed); }
uint64_t FrontReads() { return frontReads.load(std::memory_order_relaxed); }
void CountFrontRead() { frontReads.fetch_add(1, std::memory_order_relaxed); }
void NotePictureCleared() { cleared.store(true, std::memory_order_relaxed); }
void NotePicturePresented() { cleared.store(false, std::memory_order_relaxed); }
// The first call while cleared is false counts one and sets the flag; later calls add nothing
// until a present resets it. The single exchange keeps two threads from both counting.
void NoteDrawing() {
  // Once per present is enough to say the frame builds on an older one.
  if (!cleared.exchange(true, std::memory_order_relaxed)) CountFrontRead();
}

}  // namespace platform::d3d
