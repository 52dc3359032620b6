/*
 * Checks the drawing side of the dialogs: what PaintDialog puts on a canvas, how dialog units
 * become pixels, how text wraps and how Canvas clips. The paint test needs no window: it runs
 * headless, and the auto-answer callback fills the list, paints the live dialog into its own
 * Canvas and ends the dialog. Its checks count the pixels of one colour in a control's rectangle,
 * against a minimum where text must show.
 */
#include "dialog_fixture.h"
#include "platform/win32/automation.h"
#include "platform/win32/canvas.h"
#include "platform/win32/dialog_view.h"
#include "platform/win32/sdl_window.h"

namespace {

using namespace dialog_test;
using platform::win32::Canvas;
namespace detail = platform::win32::detail;

// How many pixels of a control's rectangle have the colour.
int Count(const Canvas& canvas, const RECT& r, uint32_t color) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y) {
    for (int x = r.left; x < r.right; ++x) n += canvas.At(x, y) == color ? 1 : 0;
  }
  return n;
}

TEST(DialogPaintTest, ShowsWhatIsVisibleAndGreysWhatIsDisabled) {
  platform::GetOptions().headless = true;
  RegisterTemplates();
  bool painted = false;
  platform::win32::SetDialogAutoAnswer(kDialogId, [&](HWND dialog) {
    FillList(dialog, 2);
    SendDlgItemMessageA(dialog, kHiddenBox, BM_SETCHECK, BST_CHECKED, 0);
    Canvas canvas(platform::win32::DialogUnitsToPixelsX(200),
                  platform::win32::DialogUnitsToPixelsY(150), 0);
    detail::PaintDialog(dialog, canvas);
    painted = true;
    auto rect = [&](int id) { return platform::win32::GetControlRect(GetDlgItem(dialog, id)); };

    const RECT hidden = rect(kHiddenBox);
    const int area = (hidden.right - hidden.left) * (hidden.bottom - hidden.top);
    EXPECT_EQ(Count(canvas, hidden, detail::kFaceColor), area) << "hidden controls are not drawn";

    const RECT visible = rect(kVisibleBox);
    const RECT disabled = rect(kDisabledBox);
    const RECT visibleText{visible.left + 16, visible.top, visible.right, visible.bottom};
    const RECT disabledText{disabled.left + 16, disabled.top, disabled.right, disabled.bottom};
    EXPECT_GT(Count(canvas, visibleText, detail::kTextColor), 20);
    EXPECT_EQ(Count(canvas, disabledText, detail::kTextColor), 0);
    EXPECT_GT(Count(canvas, disabledText, 0xFF808080u), 20) << "disabled text is grey";

    // The selected row (row 2 of the rows shown) is highlighted, and only it.
    const RECT list = rect(kList);
    // Rows are 12 pixels high inside a 2-pixel border, so row 2 starts at 2 + 24. The 16 pixels
    // taken off the right are the border and the 14-pixel scroll bar. That leaves 132 x 12 = 1584
    // pixels, some of them covered by text, so 500 is a loose minimum.
    const RECT row2{list.left + 2, list.top + 2 + 24, list.right - 16, list.top + 2 + 36};
    const RECT row0{list.left + 2, list.top + 2, list.right - 16, list.top + 2 + 12};
    EXPECT_GT(Count(canvas, row2, detail::kSelectionColor), 500);
    EXPECT_EQ(Count(canvas, row0, detail::kSelectionColor), 0);
    EXPECT_GT(Count(canvas, row0, detail::kTextColor), 10);

    // The default button is framed in black; the disabled one's label is grey.
    const RECT ok = rect(kOk);
    EXPECT_EQ(canvas.At(ok.left, ok.top), detail::kDarkColor);
    const RECT okInside{ok.left + 3, ok.top + 3, ok.right - 3, ok.bottom - 3};
    EXPECT_EQ(Count(canvas, okInside, detail::kTextColor), 0);
    EXPECT_GT(Count(canvas, rect(kCancel), detail::kTextColor), 20);
    EndDialog(dialog, 1);
  });
  EXPECT_EQ(Show(), 1);
  EXPECT_TRUE(painted);
  // The callback holds a reference to the local painted, so it must not stay registered after this
  // test. The headless option is shared state and goes back too.
  platform::win32::SetDialogAutoAnswer(kDialogId, nullptr);
  platform::GetOptions().headless = false;
}

TEST(DialogPaintTest, DialogUnitsFollowTheFontCell) {
  // The configuration dialog: 182 x 207 units; its list box 107 x 25.
  EXPECT_EQ(platform::win32::DialogUnitsToPixelsX(182), 273);
  // Both axes scale by 1.5 and drop the fraction: 207 gives 310.5, so 310, and 107 gives 160.5, so
  // 160.
  EXPECT_EQ(platform::win32::DialogUnitsToPixelsY(207), 310);
  EXPECT_EQ(platform::win32::DialogUnitsToPixelsX(107), 160);
  EXPECT_EQ(platform::win32::DialogUnitsToPixelsY(25), 37);
}

TEST(DialogPaintTest, TextWrapsAtSpacesLineBreaksAndOverlongWords) {
  struct Case {
    const char* text;
    int columns;
    std::vector<std::string_view> lines;
  };
  // At 10 columns "a year of" takes 9, while "late nights" would take 11 and is split. Empty text
  // still gives one empty line, not none.
  const Case cases[] = {
      {"Code: Velgrim\nMusic: Kestrel", 40, {"Code: Velgrim", "Music: Kestrel"}},
      {"a year of late nights", 10, {"a year of", "late", "nights"}},
      {"abcdefghijkl", 5, {"abcde", "fghij", "kl"}},
      {"one\n\ntwo", 10, {"one", "", "two"}},
      {"", 10, {""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::win32::WrapText(c.text, c.columns), c.lines) << c.text;
  }
}

TEST(DialogPaintTest, CanvasClipsDrawingAndBitmapsKeepTheirColours) {
  Canvas canvas(8, 4, 0);
  // The right edge of the clip is exclusive: columns 2 to 5 take the fill and column 6 stays 0.
  canvas.SetClip(RECT{2, 0, 6, 4});
  canvas.Fill(-10, -10, 100, 100, 0xFF112233u);
  EXPECT_EQ(canvas.At(1, 1), 0u);
  EXPECT_EQ(canvas.At(2, 1), 0xFF112233u);
  EXPECT_EQ(canvas.At(6, 1), 0u);
  canvas.ResetClip();
  const uint8_t rgb[] = {0x10, 0x20, 0x30, 0xFF, 0x00, 0x80};
  // The clip had to go first, since columns 6 and 7 lie outside it. The source bytes are red,
  // green, blue and come out as opaque 0xFFRRGGBB values.
  canvas.Bitmap(6, 3, BitmapResource{1, 2, 1, rgb});
  EXPECT_EQ(canvas.At(6, 3), 0xFF102030u);
  EXPECT_EQ(canvas.At(7, 3), 0xFFFF0080u);
  EXPECT_EQ(canvas.At(8, 3), 0u) << "outside the canvas";
}

}  // namespace
