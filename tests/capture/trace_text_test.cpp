// The pieces traces are written in: every state and value name reads back to what was written,
// floats round-trip bit for bit, and the strict readers refuse what they should.
#include "platform/capture/trace_text.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/capture/trace_names.h"

namespace {

using namespace platform::capture;

// Both loops run up to the state counts, so a state added without a name stops the test at the
// ASSERT, with its number in the message.
TEST(TraceNames, EveryStateAndEveryNamedValueRoundTrips) {
  for (DWORD s = 0; s < kRenderStateCount; ++s) {
    const auto state = static_cast<D3DRENDERSTATETYPE>(s);
    const std::string_view name = RenderStateName(state);
    ASSERT_FALSE(name.empty()) << s;
    EXPECT_EQ(RenderStateFromName(name), state);
    // Values 0 to 11 are tried on each state whether or not it names them, so a value without a
    // name must still be written as text that reads back to the same number.
    for (DWORD value = 0; value < 12; ++value) {
      const std::string text = RenderStateValueText(state, value);
      EXPECT_EQ(RenderStateValueFromText(state, text), value) << name << " " << text;
    }
  }
  for (DWORD s = 0; s < kStageStateCount; ++s) {
    const auto state = static_cast<D3DTEXTURESTAGESTATETYPE>(s);
    const std::string_view name = StageStateName(state);
    ASSERT_FALSE(name.empty()) << s;
    EXPECT_EQ(StageStateFromName(name), state);
    for (DWORD value = 0; value < 12; ++value) {
      const std::string text = StageStateValueText(state, value);
      EXPECT_EQ(StageStateValueFromText(state, text), value) << name << " " << text;
    }
  }
}

TEST(TraceNames, ValuesAreWrittenByTheNamesTheCodeUses) {
  EXPECT_EQ(RenderStateValueText(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE), "D3DCULL_NONE");
  EXPECT_EQ(RenderStateValueText(D3DRENDERSTATE_ZENABLE, 1), "1");
  EXPECT_EQ(RenderStateValueText(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA),
            "D3DBLEND_INVSRCALPHA");
  EXPECT_EQ(StageStateValueText(D3DTSS_COLOROP, D3DTOP_ADD), "D3DTOP_ADD");
  EXPECT_EQ(StageStateValueText(D3DTSS_COLORARG1, D3DTA_TEXTURE), "D3DTA_TEXTURE");
  EXPECT_EQ(StageStateValueText(D3DTSS_MAGFILTER, D3DTFG_LINEAR), "D3DTFG_LINEAR");
  EXPECT_EQ(StageStateValueText(D3DTSS_TEXCOORDINDEX, 1), "1");
  // A name of another enumeration is no value of this state.
  EXPECT_FALSE(RenderStateValueFromText(D3DRENDERSTATE_CULLMODE, "D3DTOP_ADD"));
  // The number has to fill the whole text: the trailing x refuses it instead of leaving 1.
  EXPECT_FALSE(RenderStateValueFromText(D3DRENDERSTATE_ZENABLE, "1x"));
  EXPECT_FALSE(RenderStateFromName("D3DRENDERSTATE_FOG"));
  EXPECT_EQ(PrimitiveFromName(PrimitiveName(D3DPT_TRIANGLEFAN)), D3DPT_TRIANGLEFAN);
  EXPECT_EQ(VertexFormatFromName("TEX2"), D3DFVF_TLVERTEX2);
  EXPECT_EQ(TextureFormatFromName("A4R4G4B4"), raster::PixelFormat::A4R4G4B4);
  // An empty name marks a format that traces have no word for.
  EXPECT_TRUE(TextureFormatName(raster::PixelFormat::X8R8G8B8).empty());
}

TEST(TraceText, FloatsRoundTripExactly) {
  // 1/3 and 639.4999 have no exact short decimal and 3.4028235e38 is the largest finite float, so
  // the text needs enough digits to pick out one float and no other.
  for (float f : {0.0f, -0.5f, 1.0f / 3.0f, 639.4999f, 1e-30f, 3.4028235e38f, 0.99f}) {
    const auto back = ParseFloat(FloatText(f));
    ASSERT_TRUE(back) << FloatText(f);
    // Bits are compared, not values: == would also accept -0.0 for 0.0.
    EXPECT_EQ(std::memcmp(&*back, &f, 4), 0) << FloatText(f);
  }
  EXPECT_FALSE(ParseFloat("nan"));
  EXPECT_FALSE(ParseFloat("inf"));
  EXPECT_FALSE(ParseFloat("1.0f"));
  EXPECT_FALSE(ParseFloat(""));
}

TEST(TraceText, HexColoursAndFieldsAreReadStrictly) {
  std::string hex;
  const uint8_t bytes[] = {0x00, 0x7f, 0xab, 0xff};
  // Each byte gives two digits, high half first and zeros kept, so 0x00 is 00 and 0x7f is 7f.
  AppendHex(hex, bytes, 4);
  EXPECT_EQ(hex, "007fabff");
  std::vector<uint8_t> out;
  // The count is in bytes, so 4 asks for exactly 8 digits.
  EXPECT_TRUE(DecodeHex(hex, 4, out));
  EXPECT_EQ(out, std::vector<uint8_t>(bytes, bytes + 4));
  EXPECT_FALSE(DecodeHex(hex, 3, out));         // length must match exactly
  EXPECT_FALSE(DecodeHex("007fabf", 4, out));   // truncated
  EXPECT_FALSE(DecodeHex("007FABFF", 4, out));  // lower case only
  // The length is right here, so the refusal comes from the g alone.
  EXPECT_FALSE(DecodeHex("007fabgf", 4, out));

  EXPECT_EQ(ColorText(0xFF00CC01), "ff00cc01");
  EXPECT_EQ(ParseColor("ff00cc01"), 0xFF00CC01u);
  EXPECT_FALSE(ParseColor("ff00cc0"));
  EXPECT_FALSE(ParseColor("ff00cc0z"));

  // One space parts two fields. A doubled, leading or trailing space would make an empty field,
  // and the whole line is refused for it.
  EXPECT_EQ(SplitFields("bind 0 none"), (std::vector<std::string_view>{"bind", "0", "none"}));
  EXPECT_FALSE(SplitFields("bind  0"));
  EXPECT_FALSE(SplitFields("bind 0 "));
  EXPECT_FALSE(SplitFields(" bind"));
  EXPECT_EQ(ParseInteger("-12"), -12);
  EXPECT_FALSE(ParseInteger("12.5"));
}

}  // namespace
