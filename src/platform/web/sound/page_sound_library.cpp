// The page's sound library keeps one state for the page's whole life (the page's thread reaches it
// until the end, web_sound.cpp): a library object names that one and owns nothing of its own.
#include "platform/sound/sound_library.h"

namespace platform::sound {

struct SoundState {};

SoundLibrary::SoundLibrary() = default;
SoundLibrary::~SoundLibrary() = default;

void InstallSoundLibrary(SoundLibrary*) {}

}  // namespace platform::sound
