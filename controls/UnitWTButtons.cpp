/*
 * Turns Qt's clicks and paint events into an owner-drawn push button that can also open a menu. A
 * paint maps widget state to item bits, DrawButton asks DrawButtonFace for the face and the room
 * inside it, then places drop mark, glyph and caption in that room. A click reaches Click, which
 * either runs the plain click or opens the menu in a nested event loop. The flags hot_,
 * mouseDown_, menuDropped_ and clickedDuringMenu_ link the mouse handlers to both paths.
 */
#include "controls/UnitWTButtons.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>

#include "controls/UnitButtonGlyphs.h"
#include "controls/UnitButtonMenus.h"
#include "controls/UnitDrawText.h"
#include "controls/UnitFlatStyle.h"
#include "controls/UnitGraphicControlManager.h"
#include "controls/UnitImageList.h"
#include "controls/UnitSimpleRoutines.h"
#include "controls/UnitThemeServices.h"
#include "controls/UnitWTButtonLayout.h"
#include "core/UnitErrorGuard.h"

namespace {

// Colours of the own face, by state.
struct FaceColors {
  // Rows from the top edge down: top, second, the body gradient from bodyTop to bodyBottom, then
  // lower and bottom. The narrow side bands run from second to lower, so they meet the rows above
  // and below without a seam.
  TColor top, second, bodyTop, bodyBottom, lower, bottom;
  bool sideBands;
};
constexpr FaceColors kPressedFace{0xC1CCD1, 0xCFD8DC, 0xDDE4E5, 0xDAE2E2, 0xE3E9EA, 0xEEF1F2, true};
constexpr FaceColors kHotFace{0xCFF0FF, 0x89D8FD, 0xFBFCFC, 0xE6EBEC, 0x30B3F8, 0x0097E5, true};
constexpr FaceColors kDefaultedFace{0xFFE7CE, 0xF6D4BC, 0xFBFCFC, 0xE6EBEC, 0xE4AD89, 0xEE8269, true};
constexpr FaceColors kNormalFace{0xFFFFFF, 0xFEFEFE, 0xFBFCFC, 0xE6EBEC, 0xD6DFE2, 0xC5D0D6, false};

constexpr TColor kFrameEnabled = 0x743C00;
constexpr TColor kFrameDisabled = 0xBAC7C9;
constexpr TColor kFaceDisabled = 0xEAF4F5;

// QRect::right() is the last column inside, x + width - 1; these two give the edge just past the
// rectangle, which the face arithmetic is built on.
int RightOf(const QRect &r) { return r.x() + r.width(); }
int BottomOf(const QRect &r) { return r.y() + r.height(); }

// A horizontal line from x0 up to, not including, x1.
void HLine(QPainter &c, int x0, int x1, int y, TColor color) {
  // A very narrow button can make x1 fall to x0 or below; nothing is drawn then.
  if (x1 > x0) c.fillRect(QRect(x0, y, x1 - x0, 1), ColorToQColor(color));
}
void Pixel(QPainter &c, int x, int y, TColor color) {
  c.fillRect(QRect(x, y, 1, 1), ColorToQColor(color));
}

// The dotted focus frame, inverted into what is under it.
void DrawFocusRect(QPainter &c, const QRect &r) {
  // Dots go on every second pixel, so a frame 5 wide at x = 3 gets dots at 3, 5 and 7. Because the
  // drawing is XOR, a pixel touched twice would vanish; hence the checks for a one-row or
  // one-column frame and the side runs that leave out the top and bottom rows.
  if (r.width() <= 0 || r.height() <= 0) return;
  c.save();
  c.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  const QColor white(255, 255, 255);
  const int right = RightOf(r) - 1, bottom = BottomOf(r) - 1;
  for (int x = r.x(); x <= right; x += 2) {
    c.fillRect(QRect(x, r.y(), 1, 1), white);
    if (bottom != r.y()) c.fillRect(QRect(x, bottom, 1, 1), white);
  }
  for (int y = r.y() + 2; y < bottom; y += 2) {
    c.fillRect(QRect(r.x(), y, 1, 1), white);
    if (right != r.x()) c.fillRect(QRect(right, y, 1, 1), white);
  }
  c.restore();
}

}  // namespace

// The manager acquired here is released in the destructor, so the two calls must stay paired.
// Clicks arrive through the clicked signal, and the lambda calls the virtual Click, so an override
// in a subclass is honoured.
TWTButton::TWTButton(QWidget *Parent) : QPushButton(Parent) {
  ThemeServices();
  AcquireGraphicControlManager();
  connect(this, &QAbstractButton::clicked, this, [this] { Click(); });
}

TWTButton::~TWTButton() { ReleaseGraphicControlManager(this); }

TImageList *TWTButton::Images() const { return images_; }
// The image list and the menu are held by QPointer: the button owns neither, and either reads as
// null once its object is destroyed.
void TWTButton::SetImages(TImageList *Value) { images_ = Value; }
QMenu *TWTButton::DropDownMenu() const { return dropDownMenu_; }
void TWTButton::SetDropDownMenu(QMenu *Value) { dropDownMenu_ = Value; }

void TWTButton::SetSingleLine(bool Value) {
  if (singleLine_ == Value) return;
  singleLine_ = Value;
  update();
}

void TWTButton::SetImageIndex(int Value) {
  if (imageIndex_ == Value) return;
  imageIndex_ = Value;
  update();
}

void TWTButton::SetMargin(int Value) {
  if (margin_ == Value) return;
  margin_ = Value;
  update();
}

void TWTButton::SetSpacing(int Value) {
  if (spacing_ == Value) return;
  spacing_ = Value;
  update();
}

void TWTButton::SetPaintParentBg(bool Value) {
  if (paintParentBg_ == Value) return;
  paintParentBg_ = Value;
  update();
}

void TWTButton::SetShowDropMark(bool Value) {
  showDropMark_ = Value;
  // The mark adds 10 pixels to the automatic width, so the cached value is dropped.
  autoWidthCache_ = 0;
  update();
}

void TWTButton::SetOverlayImageIndex(int Value) {
  if (overlayImageIndex_ == Value) return;
  overlayImageIndex_ = Value;
  update();
}

void TWTButton::SetColor(TColor Value) {
  if (color_ == Value) return;
  color_ = Value;
  update();
}

int TWTButton::GetAutoWidth() {
  // A caption set through the base class leaves no notice, so the cache also remembers
  // the caption it was computed for.
  if (autoWidthCache_ > 0 && autoWidthCaption_ == text()) return autoWidthCache_;
  // A caption 60 wide with a 16-wide glyph, spacing 4 and the default margin of -1 gives 60 + 16 +
  // 4 + 16 = 96. Spacing counts only between a glyph and a caption, and a negative margin adds
  // nothing.
  int width = GetTextWidth(font(), text()) + 16;
  if (margin_ > 0) width += 2 * margin_;
  if (spacing_ > 0 && !text().isEmpty() && imageIndex_ >= 0) width += spacing_;
  if (showDropMark_) width += 10;
  width += GlyphSizeOf(images_, imageIndex_).x();
  width += extraWidth_;
  autoWidthCache_ = width;
  autoWidthCaption_ = text();
  return width;
}

void TWTButton::PlainClick() {
  // The handler runs before modalResult_ is read, so it can still change or clear the result that
  // closes the dialog. In a window that is not a QDialog the result has no effect.
  if (OnClick) OnClick(this);
  if (modalResult_ != 0)
    if (auto *dialog = qobject_cast<QDialog *>(window())) dialog->done(modalResult_);
}

void TWTButton::Click() {
  // Set by a left press that came while the menu was open. That click counts as a plain one, so
  // clicking the button again closes the menu and runs OnClick instead of opening the menu anew.
  if (clickedDuringMenu_) {
    clickedDuringMenu_ = false;
    PlainClick();
    return;
  }
  if (!dropDownMenu_ || !isEnabled()) {
    PlainClick();
    return;
  }
  // The menu runs a nested event loop in which the button may be deleted; no member may be touched
  // after it until self has been checked.
  const QPointer<TWTButton> self(this);
  menuDropped_ = true;
  update();
  DropMenu();
  // The press that closed the menu is handled before the flag goes.
  QCoreApplication::processEvents();
  if (!self) return;
  menuDropped_ = false;
  // The open menu may have kept enter and leave events from the button, so the hot state is taken
  // afresh from the cursor position.
  hot_ = rect().contains(mapFromGlobal(QCursor::pos()));
  update();
}

// Needs a menu to be set, which Click checks before calling. It returns only when the menu has
// closed.
void TWTButton::DropMenu() {
  const QPointer<QMenu> menu = dropDownMenu_;
  QPoint at = MenuAnchorPoint(this, menu);
  if (dropDownUp_) {
    // The menu's items are brought up to date before it is measured.
    emit menu->aboutToShow();
    if (!menu) return;
    TidyMenuSeparators(menu);
    int menuHeight = 0;
    if (MeasureDropDownMenu(menu, menuHeight)) {
      // Lifts the menu above the button: with the anchor at y = 500, a menu 200 high and a button
      // 25 high, it opens at 275. If that would be negative, the anchor stays where it was.
      const int y = at.y() - menuHeight - height();
      if (y >= 0) at.setY(y);
      const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
      const int desktopRight = desktop.x() + desktop.width();
      if (at.x() >= desktopRight) at.setX(desktopRight - 1);
    }
  }
  // Showing the menu emits aboutToShow once more, so for a menu that opens upwards its handlers
  // must bear running twice.
  menu->exec(at);
}

void TWTButton::paintEvent(QPaintEvent *) {
  QPainter canvas(this);
  canvas.setFont(font());
  unsigned state = 0;
  if (isDown()) state |= ODS_SELECTED;
  if (!isEnabled()) state |= ODS_DISABLED;
  if (hasFocus()) state |= ODS_FOCUS;
  DrawButton(canvas, rect(), state);
}

void TWTButton::DrawButton(QPainter &Canvas, const QRect &Rect, unsigned ItemState) {
  // The parent's background is already under every widget here, so copying it is
  // what leaving the item unfilled does.
  if (!paintParentBg_ && fillBackground_) Canvas.fillRect(Rect, ColorToQColor(color_));

  // An open menu keeps the button looking pressed although the mouse has been released.
  const bool pressed = (ItemState & ODS_SELECTED) || menuDropped_;
  // A focused button stays hot while the mouse is held, even if the pointer leaves it.
  const bool hot = hot_ || ((ItemState & ODS_FOCUS) && mouseDown_);
  const bool defaulted = (ItemState & ODS_FOCUS) || isDefault();
  const bool enabled = !(ItemState & ODS_DISABLED);
  QStyle *theme = ButtonThemesEnabled() ? ThemeServices().Style() : nullptr;

  QRect content;
  DrawButtonFace(Canvas, theme, Rect, content, color_, enabled, defaulted, hot, pressed);

  const TColor textColor = enabled ? QColorToColor(palette().color(QPalette::ButtonText))
                                   : clGrayText;
  if ((ItemState & ODS_FOCUS) && showFocusRect_) DrawFocusRect(Canvas, content);
  if (showDropMark_) {
    // Both corners are inside this rectangle, so the mark is 8 columns wide. If content spans 3 to
    // 76, the mark takes 67 to 74; content then ends at 67, and the one-pixel inset below brings
    // it to 66, just left of the mark.
    const QRect mark(QPoint(RightOf(content) - 10, content.y()),
                     QPoint(RightOf(content) - 3, BottomOf(content) - 1));
    DrawDropArrow(Canvas, mark, ColorToQColor(textColor), 6);
    content.setRight(content.right() - 9);
  }

  const QPoint glyphSize = GlyphSizeOf(images_, imageIndex_);
  content.adjust(1, 0, -1, 0);
  const unsigned flags =
      (singleLine_ ? DT_SINGLELINE : DT_WORDBREAK) | ReadingOrderFlags(this);
  QPoint glyphPos;
  QRect textBounds;
  CalcButtonLayout(font(), content, glyphSize, QPoint(0, 0), text(), blGlyphLeft, margin_,
                   spacing_, glyphPos, textBounds, flags, true);
  // The layout may place the caption partly outside the button; clamping to the widget's own
  // columns lets the ellipsis fall where it can be seen.
  textBounds.setLeft(std::max(textBounds.left(), 0));
  textBounds.setRight(std::min(textBounds.right(), width() - 1));

  // The overlay goes on top of the glyph at the same position, and is drawn only when there is a
  // glyph.
  if (images_ && imageIndex_ >= 0) {
    DrawGlyph(Canvas, images_, imageIndex_, glyphPos, isEnabled());
    DrawGlyph(Canvas, images_, overlayImageIndex_, glyphPos, isEnabled());
  }
  if (!text().isEmpty()) {
    Canvas.setPen(ColorToQColor(textColor));
    Canvas.setBrush(Qt::NoBrush);
    DrawTextW(Canvas, text(), textBounds,
              DT_END_ELLIPSIS | (singleLine_ ? DT_SINGLELINE : DT_WORDBREAK) | ReadingOrderFlags(this));
  }
}

void TWTButton::DrawButtonFace(QPainter &Canvas, QStyle *Theme, const QRect &Rect,
                               QRect &ContentRect, TColor, bool Enabled, bool Defaulted,
                               bool Hot, bool Pressed) {
  if (Theme) {
    QStyleOptionButton option;
    option.initFrom(this);
    option.rect = Rect;
    // initFrom copies the widget's live state. These bits are cleared and set again from the
    // arguments, so the caller alone decides the look; pressed wins over hot, and a disabled
    // button shows neither.
    option.state &= ~(QStyle::State_MouseOver | QStyle::State_Sunken | QStyle::State_Enabled);
    if (Enabled) option.state |= QStyle::State_Enabled;
    if (Enabled && Pressed) option.state |= QStyle::State_Sunken;
    else if (Enabled && Hot) option.state |= QStyle::State_MouseOver;
    if (Enabled && Defaulted) option.features |= QStyleOptionButton::DefaultButton;
    Theme->drawControl(QStyle::CE_PushButtonBevel, &option, &Canvas, this);
    ContentRect = Theme->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    return;
  }
  DrawOwnFace(Canvas, Rect, ContentRect, Enabled, Defaulted, Hot, Pressed);
}

void TWTButton::DrawOwnFace(QPainter &Canvas, const QRect &Rect, QRect &ContentRect, bool Enabled,
                            bool Defaulted, bool Hot, bool Pressed) {
  // One pixel is left free all round. For a Rect of 75 x 25 at the origin, L = 1, T = 1, R = 74
  // and B = 24, where R and B lie just past the last column and row.
  const QRect r = Rect.adjusted(1, 1, -1, -1);
  ContentRect = r;
  const int L = r.x(), T = r.y(), R = RightOf(r), B = BottomOf(r);

  TColor frame = kFrameEnabled;
  if (Enabled) {
    // The first state that holds wins: pressed, then hot, then defaulted.
    const FaceColors &c = Pressed ? kPressedFace
                          : Hot   ? kHotFace
                          : Defaulted ? kDefaultedFace
                                      : kNormalFace;
    HLine(Canvas, L + 2, R - 2, T + 1, c.top);
    HLine(Canvas, L + 1, R - 1, T + 2, c.second);
    HLine(Canvas, L + 1, R - 1, B - 3, c.lower);
    HLine(Canvas, L + 2, R - 2, B - 2, c.bottom);
    // Three rows at each end belong to the frame and the two coloured lines. With T = 1 and B = 24
    // the band is 17 high, rows 4 to 20, and the lower line follows at 21.
    const int bandHeight = B - T - 6;
    DrawGradient(Canvas, R - 3, T + 3, 2, bandHeight, c.second, c.lower, 0);
    // With side bands the body starts after the left one; without them it starts right at the
    // frame. Its width always stops short of the right band, which is painted in every enabled
    // state.
    const int x = c.sideBands ? L + 3 : L + 1;
    DrawGradient(Canvas, x, T + 3, R - x - 3, bandHeight, c.bodyTop, c.bodyBottom, 0);
    // The left band is a copy of the right one; drawing the same gradient gives the
    // same pixels.
    if (c.sideBands) DrawGradient(Canvas, L + 1, T + 3, 2, bandHeight, c.second, c.lower, 0);
  } else {
    // The two points are both inside the fill, so it reaches exactly to the frame.
    Canvas.fillRect(QRect(QPoint(L + 1, T + 1), QPoint(R - 2, B - 2)), ColorToQColor(kFaceDisabled));
    frame = kFrameDisabled;
  }

  // Rounded border with a 5 x 5 corner ellipse: the straight runs, then the corners.
  HLine(Canvas, L + 2, R - 2, T, frame);
  HLine(Canvas, L + 2, R - 2, B - 1, frame);
  Canvas.fillRect(QRect(L, T + 2, 1, B - T - 4), ColorToQColor(frame));
  Canvas.fillRect(QRect(R - 1, T + 2, 1, B - T - 4), ColorToQColor(frame));

  // Two mixed pixels beside each corner and one inside it soften the curve. They mix with color_,
  // and come after the face so that they cover it. The corner pixel itself is left as it was.
  const TColor half = BlendColors(frame, color_, 50);
  Pixel(Canvas, L, T + 1, half);
  Pixel(Canvas, L + 1, T, half);
  Pixel(Canvas, R - 2, T, half);
  Pixel(Canvas, R - 1, T + 1, half);
  Pixel(Canvas, R - 1, B - 2, half);
  Pixel(Canvas, R - 2, B - 1, half);
  Pixel(Canvas, L, B - 2, half);
  Pixel(Canvas, L + 1, B - 1, half);
  const TColor soft = BlendColors(frame, color_, 40);
  Pixel(Canvas, L + 1, T + 1, soft);
  Pixel(Canvas, R - 2, T + 1, soft);
  Pixel(Canvas, L + 1, B - 2, soft);
  Pixel(Canvas, R - 2, B - 2, soft);

  ContentRect.adjust(2, 2, -2, -2);
}

void TWTButton::mousePressEvent(QMouseEvent *Event) {
  // Noted before the base class handles the press, so that the click it leads to finds the flag
  // set in Click.
  if (menuDropped_ && Event->button() == Qt::LeftButton) clickedDuringMenu_ = true;
  mouseDown_ = true;
  QPushButton::mousePressEvent(Event);
}

// The second press of a quick pair is treated as an ordinary press, so it sets the same flags.
void TWTButton::mouseDoubleClickEvent(QMouseEvent *Event) { mousePressEvent(Event); }

void TWTButton::mouseReleaseEvent(QMouseEvent *Event) {
  mouseDown_ = false;
  // The base class emits clicked from inside the release, and a handler may delete the button.
  const QPointer<TWTButton> self(this);
  // A click handler's failure must not leave the button in a half-released state.
  GuardBoundary("TWTButton.mouseReleaseEvent", [&] { QPushButton::mouseReleaseEvent(Event); });
  if (self) update();
}

void TWTButton::enterEvent(QEnterEvent *Event) {
  hot_ = true;
  QPushButton::enterEvent(Event);
  update();
}

void TWTButton::leaveEvent(QEvent *Event) {
  hot_ = false;
  QPushButton::leaveEvent(Event);
  update();
}

void TWTButton::changeEvent(QEvent *Event) {
  // Dropped before the base call, so that nothing it sets off can pick up a width measured in the
  // old font.
  if (Event->type() == QEvent::FontChange) autoWidthCache_ = 0;
  QPushButton::changeEvent(Event);
  if (Event->type() == QEvent::FontChange) update();
}

void TWTButton::keyPressEvent(QKeyEvent *Event) {
  ShowKeyboardCues(this, Event->key());
  QPushButton::keyPressEvent(Event);
}
