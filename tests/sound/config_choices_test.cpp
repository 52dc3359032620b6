/*
 * Checks the sound set-up from the lists it offers, through the options an accepted choice sets,
 * to the real dialog answered by a script. Choices are indices into lists that grow when the
 * current setting is not a standard one, so an index means something only together with its list.
 * The options are shared by the whole process.
 */
#include <gtest/gtest.h>

#include "platform/clock/clock.h"
#include "platform/options.h"
#include "platform/sound/config_dialog.h"
#include "platform/sound/midas.h"
#include "platform/sound/output_device.h"
#include "platform/sound/sound.h"
#include "platform/win32/automation.h"

namespace {

using platform::sound::MakeSoundConfigChoices;

TEST(SoundConfig, ListsOfferTheSetValuesAndSelectThem) {
  struct Case {
    DWORD rate, buffer;
    std::string device;
    std::vector<DWORD> rates, buffers;
    size_t rateIndex, bufferIndex, deviceIndex;
  };
  // An unlisted rate or length is inserted in order: 44099 lands at index 1, 150 at index 4.
  // Devices start with \"Default\" at 0, so \"Speakers\" is 2, and the absent \"Gone\" follows the
  // two known names as 3.
  const Case cases[] = {
      {44099, 60, "", {22050, 44099, 44100, 48000}, {20, 40, 60, 100, 200}, 1, 2, 0},
      {48000, 20, "Speakers", {22050, 44100, 48000}, {20, 40, 60, 100, 200}, 2, 0, 2},
      {96000, 150, "Gone", {22050, 44100, 48000, 96000}, {20, 40, 60, 100, 150, 200}, 3, 4, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    const auto choices =
        MakeSoundConfigChoices(c.rate, c.buffer, {"Headphones", "Speakers"}, c.device);
    EXPECT_EQ(choices.rates, c.rates);
    EXPECT_EQ(choices.buffersMs, c.buffers);
    EXPECT_EQ(choices.rate, c.rateIndex);
    EXPECT_EQ(choices.buffer, c.bufferIndex);
    EXPECT_EQ(choices.device, c.deviceIndex);
    EXPECT_EQ(choices.devices.front(), "Default");
  }
  EXPECT_EQ(platform::sound::RateLabel(44099), "44099 Hz");
}

TEST(SoundConfig, AcceptedChoicesBecomeTheOptions) {
  auto choices = MakeSoundConfigChoices(44099, 60, {"Headphones"}, "");
  choices.buffer = 4;  // 200 ms
  choices.device = 1;
  platform::sound::ApplySoundConfigChoices(choices);
  EXPECT_EQ(platform::sound::RequestedBufferMs(), 200u);
  EXPECT_EQ(MIDASgetOption(MIDAS_OPTION_MIXRATE), 44099u);
  EXPECT_EQ(platform::sound::OutputDeviceName(), "Headphones");
  // Index 0, the default device, is stored as an empty name.
  choices.device = 0;
  platform::sound::ApplySoundConfigChoices(choices);
  EXPECT_EQ(platform::sound::OutputDeviceName(), "");
}

TEST(SoundConfig, DeviceBufferIsAboutTheChosenLength) {
  struct Case {
    int rate, ms, frames;
  };
  // The exact length goes to the nearest power of two, up or down: 44100 * 20 / 1000 = 882 becomes
  // 1024, and 48000 * 200 / 1000 = 9600 becomes 8192.
  const Case cases[] = {
      {44099, 60, 2048}, {44100, 20, 1024}, {48000, 200, 8192}, {22050, 40, 1024}};
  for (const Case& c : cases)
    EXPECT_EQ(platform::sound::BufferFramesFor(c.rate, c.ms), c.frames) << c.ms;
}

}  // namespace

// A shown run asks before the music starts, while its clock is still virtual: the set-up dialog is
// shown then, and what it accepts is what the library starts with.
TEST(SoundConfig, TheDialogWorksBeforeTheRunInVirtualTime) {
  platform::Options& options = platform::GetOptions();
  const platform::Options saved = options;
  options.headless = false;  // SDL_VIDEODRIVER=dummy stands for the display
  platform::clock::UseVirtualClock(60);
  // 60 is a standard length, so the list keeps its five entries and the index 4 selected below is
  // 200 ms.
  MIDASsetOption(MIDAS_OPTION_MIXBUFLEN, 60);
  // The answer must be in place before MIDASconfig opens the dialog, and is removed afterwards so
  // that it cannot answer a later one.
  platform::win32::SetDialogAutoAnswer(platform::sound::kSoundConfigDialogId, [](HWND dialog) {
    SendDlgItemMessageA(dialog, platform::sound::kSoundConfigBufferList, LB_SETCURSEL, 4, 0);
    platform::win32::SendCommand(dialog, IDOK, BN_CLICKED);
  });
  const BOOL accepted = MIDASconfig();
  platform::win32::SetDialogAutoAnswer(platform::sound::kSoundConfigDialogId, nullptr);
  options = saved;
  EXPECT_TRUE(accepted);
  EXPECT_EQ(platform::sound::RequestedBufferMs(), 200u);
}
