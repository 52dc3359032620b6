// How a dialog looks: a light grey face, bevelled buttons, sunken list and check boxes, etched
// group frames, and a dotted rectangle on the control that has the keyboard.
#include <algorithm>
#include <string>

#include "platform/win32/bitmap_font.h"
#include "platform/win32/dialog_controls.h"
#include "platform/win32/dialog_view.h"

namespace platform::win32::detail {
namespace {

constexpr uint32_t kDisabledTextColor = kShadowColor;

RECT RectOf(const WindowObject& control) {
  return RECT{control.x, control.y, control.x + control.width, control.y + control.height};
}

// Greyed text is embossed: a light copy one pixel down and right, the grey on top.
void Label(Canvas& canvas, int x, int y, const std::string& text, bool enabled) {
  if (enabled) {
    canvas.Text(x, y, text, kTextColor);
    return;
  }
  canvas.Text(x + 1, y + 1, text, kLightColor);
  canvas.Text(x, y, text, kDisabledTextColor);
}

// Draws the dark edges after the light ones and at full length, so they own the top right and
// bottom left corners. The shadow lines sit one pixel further in, making the lower right edge two
// pixels thick.
void Raised(Canvas& canvas, int x, int y, int w, int h) {
  canvas.Fill(x, y, w, h, kFaceColor);
  canvas.HorizontalLine(x, y, w - 1, kLightColor);
  canvas.VerticalLine(x, y, h - 1, kLightColor);
  canvas.HorizontalLine(x, y + h - 1, w, kDarkColor);
  canvas.VerticalLine(x + w - 1, y, h, kDarkColor);
  canvas.HorizontalLine(x + 1, y + h - 2, w - 2, kShadowColor);
  canvas.VerticalLine(x + w - 2, y + 1, h - 2, kShadowColor);
}

// The edge is two pixels thick on all sides, the same as the kListBorder inset in LayoutList, so
// list rows never paint over it.
void Sunken(Canvas& canvas, int x, int y, int w, int h, uint32_t inside) {
  canvas.Fill(x, y, w, h, inside);
  canvas.HorizontalLine(x, y, w - 1, kShadowColor);
  canvas.VerticalLine(x, y, h - 1, kShadowColor);
  canvas.HorizontalLine(x, y + h - 1, w, kLightColor);
  canvas.VerticalLine(x + w - 1, y, h, kLightColor);
  canvas.HorizontalLine(x + 1, y + 1, w - 3, kDarkColor);
  canvas.VerticalLine(x + 1, y + 1, h - 3, kDarkColor);
  canvas.HorizontalLine(x + 1, y + h - 2, w - 2, kFaceColor);
  canvas.VerticalLine(x + w - 2, y + 1, h - 2, kFaceColor);
}

// A small filled triangle pointing up or down, centred in the rectangle.
void Arrow(Canvas& canvas, const RECT& r, bool up, bool enabled) {
  const int cx = (r.left + r.right) / 2;
  const int cy = (r.top + r.bottom) / 2;
  for (int row = 0; row < 4; ++row) {
    // The four rows are 1, 3, 5 and 7 pixels wide pointing up, and the reverse pointing down.
    const int half = up ? row : 3 - row;
    const int y = cy - 2 + row;
    // This light line falls on the next row, whose grey line is drawn later and covers it where
    // they overlap, leaving light only along the lower right.
    if (!enabled) canvas.HorizontalLine(cx - half + 1, y + 1, half * 2 + 1, kLightColor);
    canvas.HorizontalLine(cx - half, y, half * 2 + 1, enabled ? kTextColor : kDisabledTextColor);
  }
}

void PaintButton(const DialogState& state, HWND control, Canvas& canvas) {
  const WindowObject& button = *control;
  int x = button.x, y = button.y, w = button.width, h = button.height;
  const bool isDefault = button.controlKind == ControlKind::DefPushButton;
  // A held button looks pushed only while the pointer is over it, which shows whether letting go
  // would click.
  const bool pushed = state.pressed == control && state.pressedInside;
  if (isDefault && w > 2 && h > 2) {
    canvas.Frame(x, y, w, h, kDarkColor);
    // The default button's dark frame takes one pixel on each side, so a 75 by 23 button has its
    // bevel drawn 73 by 21. The size test above keeps the remainder positive.
    ++x, ++y, w -= 2, h -= 2;
  }
  if (pushed) {
    canvas.Fill(x, y, w, h, kFaceColor);
    canvas.Frame(x, y, w, h, kShadowColor);
  } else {
    Raised(canvas, x, y, w, h);
  }
  // A pushed button's label and dotted rectangle move one pixel down and right along with its
  // face.
  const int shift = pushed ? 1 : 0;
  // A title wider than the button gives a negative offset, so it overhangs both sides and the clip
  // set by PaintDialog trims it.
  const int textX = x + (w - TextWidth(button.title)) / 2 + shift;
  const int textY = y + (h - font::kCellHeight) / 2 + shift;
  Label(canvas, textX, textY, button.title, button.enabled);
  if (state.focus == control && button.enabled) {
    canvas.DottedFrame(x + 3 + shift, y + 3 + shift, w - 6, h - 6, kDarkColor);
  }
}

void PaintCheckBox(const DialogState& state, HWND control, Canvas& canvas) {
  const WindowObject& box = *control;
  // Centres the box in the control's height: a control 20 high puts the 12-pixel box 4 down.
  const int boxY = box.y + (box.height - kCheckBoxSize) / 2;
  Sunken(canvas, box.x, boxY, kCheckBoxSize, kCheckBoxSize,
         box.enabled ? kWindowColor : kFaceColor);
  if (box.checked) {
    const uint32_t ink = box.enabled ? kTextColor : kDisabledTextColor;
    // A tick: down from the left, then up to the right, two pixels thick.
    for (int i = 0; i < 3; ++i) canvas.VerticalLine(box.x + 3 + i, boxY + 5 + i, 2, ink);
    // Carries on from the low point in column 5: columns 6 to 9 start at rows 6, 5, 4 and 3. The
    // whole tick stays within columns and rows 2 to 9, clear of the two-pixel edge.
    for (int i = 0; i < 4; ++i) canvas.VerticalLine(box.x + 6 + i, boxY + 6 - i, 2, ink);
  }
  const int textX = box.x + kCheckBoxSize + 4;
  const int textY = box.y + (box.height - font::kCellHeight) / 2;
  Label(canvas, textX, textY, box.title, box.enabled);
  if (state.focus == control && box.enabled) {
    // The dotted rectangle goes round the label, not the box.
    canvas.DottedFrame(textX - 2, textY + 1, TextWidth(box.title) + 3, font::kCellHeight - 1,
                       kDarkColor);
  }
}

void PaintGroupBox(HWND control, Canvas& canvas) {
  const WindowObject& group = *control;
  // Starts the frame half a text line down, so its top edge runs through the middle of the title.
  const int top = group.y + font::kCellHeight / 2;
  const int h = group.height - font::kCellHeight / 2;
  canvas.Frame(group.x, top, group.width - 1, h - 1, kShadowColor);
  // The light frame, one pixel down and right of the dark one, makes the line look etched. Both
  // are drawn one pixel smaller than the group so that the pair fits inside it.
  canvas.Frame(group.x + 1, top + 1, group.width - 1, h - 1, kLightColor);
  if (!group.title.empty()) {
    // Must follow the frames, as it wipes out the part of the top edge behind the title, with 2
    // pixels to spare on either side of the text.
    canvas.Fill(group.x + 6, group.y, TextWidth(group.title) + 4, font::kCellHeight, kFaceColor);
    Label(canvas, group.x + 8, group.y, group.title, group.enabled);
  }
}

void PaintStaticText(HWND control, Canvas& canvas) {
  const WindowObject& text = *control;
  // The wrap width is in characters: if a cell is 8 wide, a control 100 wide gives 12. Lines that
  // run past the control's height are cut off by the clip set in PaintDialog.
  const auto lines = WrapText(text.title, text.width / font::kCellWidth);
  int y = text.y;
  for (const auto line : lines) {
    Label(canvas, text.x, y, std::string(line), text.enabled);
    y += font::kCellHeight;
  }
}

void PaintBitmap(HWND control, Canvas& canvas) {
  // A picture control shows its bitmap at its own size, as the old platform sized it.
  if (const BitmapResource* bitmap = FindBitmapResource(control->bitmapId)) {
    canvas.Bitmap(control->x, control->y, *bitmap);
  }
}

void PaintList(const DialogState& state, HWND control, Canvas& canvas) {
  const WindowObject& list = *control;
  if ((list.controlStyle & kControlBorder) != 0) {
    Sunken(canvas, list.x, list.y, list.width, list.height,
           list.enabled ? kWindowColor : kFaceColor);
  } else {
    canvas.Fill(list.x, list.y, list.width, list.height, list.enabled ? kWindowColor : kFaceColor);
  }
  const ListGeometry g = LayoutList(list);
  // Confines the rows to their own area, so long text cannot run into the border or scroll bar and
  // a last row that only partly fits is cut off at the bottom.
  canvas.SetClip(g.items);
  const int count = static_cast<int>(list.items.size());
  for (int row = list.topIndex; row < count; ++row) {
    const int y = g.items.top + (row - list.topIndex) * g.rowHeight;
    // Tests the row's top, so a partly visible row is still drawn even though pageRows counts
    // whole rows only.
    if (y >= g.items.bottom) break;
    const std::string& text = list.items[static_cast<size_t>(row)].text;
    // A disabled list draws its selected row like the others, in greyed text.
    if (row == list.selection && list.enabled) {
      canvas.Fill(g.items.left, y, g.items.right - g.items.left, g.rowHeight, kSelectionColor);
      canvas.Text(g.items.left + 2, y, text, kSelectionTextColor);
    } else {
      Label(canvas, g.items.left + 2, y, text, list.enabled);
    }
  }
  if (state.focus == control && list.enabled) {
    // With no selection the dotted rectangle marks the top row shown. A selection scrolled out of
    // view gives a y outside the rows, and the clip hides it.
    const int caret = list.selection >= 0 ? list.selection : list.topIndex;
    const int y = g.items.top + (caret - list.topIndex) * g.rowHeight;
    const uint32_t ink = caret == list.selection ? kSelectionTextColor : kDarkColor;
    canvas.DottedFrame(g.items.left, y, g.items.right - g.items.left, g.rowHeight, ink);
  }
  canvas.ResetClip();
  // The row clip is already lifted here, so this early return leaves none of it behind.
  if (!g.hasScrollBar) return;

  canvas.SetClip(RECT{g.track.left, g.upArrow.top, g.track.right, g.downArrow.bottom});
  canvas.Fill(g.track.left, g.track.top, g.track.right - g.track.left, g.track.bottom - g.track.top,
              kTrackColor);
  // An arrow is greyed when it has nothing to do: both when all rows fit, the upper one at the
  // start, the lower one at maxTop.
  const bool scrolls = list.enabled && g.maxTop > 0;
  for (const RECT* arrow : {&g.upArrow, &g.downArrow}) {
    Raised(canvas, arrow->left, arrow->top, arrow->right - arrow->left, arrow->bottom - arrow->top);
  }
  Arrow(canvas, g.upArrow, true, scrolls && list.topIndex > 0);
  Arrow(canvas, g.downArrow, false, scrolls && list.topIndex < g.maxTop);
  // A disabled list keeps its track and greyed arrows but shows no thumb.
  if (g.hasThumb && list.enabled) {
    Raised(canvas, g.thumb.left, g.thumb.top, g.thumb.right - g.thumb.left,
           g.thumb.bottom - g.thumb.top);
  }
  canvas.ResetClip();
}

}  // namespace

// Paints the whole dialog afresh, with controls in list order, so a later one covers an earlier
// one where they overlap. It only reads the dialog's state.
void PaintDialog(HWND dialog, Canvas& canvas) {
  const DialogState& state = *dialog->dialog;
  // The background fill has to reach the whole canvas, so a clip left from earlier drawing is
  // dropped first.
  canvas.ResetClip();
  canvas.Fill(0, 0, canvas.Width(), canvas.Height(), kFaceColor);
  for (HWND control : state.controls) {
    const WindowObject& object = *control;
    if (!object.visible || Live(control) == nullptr) continue;
    // Bitmaps are exempt because they are drawn at their own size, which may exceed the control's
    // rectangle.
    if (object.controlKind != ControlKind::StaticBitmap) canvas.SetClip(RectOf(object));
    switch (object.controlKind) {
      case ControlKind::DefPushButton:
      case ControlKind::PushButton:
        PaintButton(state, control, canvas);
        break;
      case ControlKind::AutoCheckBox:
        PaintCheckBox(state, control, canvas);
        break;
      case ControlKind::GroupBox:
        PaintGroupBox(control, canvas);
        break;
      case ControlKind::StaticText:
        PaintStaticText(control, canvas);
        break;
      case ControlKind::StaticBitmap:
        PaintBitmap(control, canvas);
        break;
      case ControlKind::ListBox:
        PaintList(state, control, canvas);
        break;
    }
    // Needed after each control: a bitmap sets no clip, so it would otherwise be cut to the
    // rectangle of the control before it.
    canvas.ResetClip();
  }
}

}  // namespace platform::win32::detail
