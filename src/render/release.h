// Releasing a device object held in a slot and leaving the slot empty.
#pragma once

template <typename T>
void ReleaseAndClear(T*& object) {
  if (object != nullptr) {
    object->Release();
    object = nullptr;
  }
}
