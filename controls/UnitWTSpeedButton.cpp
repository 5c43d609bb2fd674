/*
 * Draws and sizes a tool button that takes its pictures from an image list and can open a menu.
 * Setters that affect the width end in AdjustWidth(), which applies the size computed by
 * CalcAutoSizeRect() while automatic width is on; sizeHint() uses the same calculation. Painting
 * first brings the button state in line with the enabled flag, then draws a classic or themed
 * background, and last the arrow, glyph and caption. The themed look depends on ThemeState(),
 * which combines the button state with the mouse tracking done in MouseEnter() and MouseLeave().
 * Click() runs a nested event loop while the menu is open, guarded by menuShowing_.
 */
#include "controls/UnitWTSpeedButton.h"

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include "controls/UnitButtonGlyphs.h"
#include "controls/UnitButtonMenus.h"
#include "controls/UnitDrawEdge.h"
#include "controls/UnitDrawText.h"
#include "controls/UnitGraphicControlManager.h"
#include "controls/UnitImageList.h"
#include "controls/UnitThemeServices.h"
#include "controls/UnitWTButtonLayout.h"

namespace {

// One past the last pixel, unlike QRect::right(): for x 0 and width 10 this gives 10, not 9.
int RightOf(const QRect &r) { return r.x() + r.width(); }

// The dither of a down button of a group: Color and the highlight in a checkerboard.
QBrush DitherBrush(TColor color) {
  // A brush repeats its image, so two pixels of each colour on the diagonals are enough for the
  // whole checkerboard.
  QImage pattern(2, 2, QImage::Format_RGB32);
  const QRgb a = ColorToQColor(color).rgb(), b = ColorToQColor(clBtnHighlight).rgb();
  pattern.setPixel(0, 0, a);
  pattern.setPixel(1, 1, a);
  pattern.setPixel(1, 0, b);
  pattern.setPixel(0, 1, b);
  return QBrush(pattern);
}

QStyle::State ToolbarStyleState(TToolbarButtonState state) {
  switch (state) {
    case TS_DISABLED:
      return QStyle::State_None;
    case TS_PRESSED:
      return QStyle::State_Enabled | QStyle::State_Sunken | QStyle::State_MouseOver;
    case TS_HOTCHECKED:
      return QStyle::State_Enabled | QStyle::State_On | QStyle::State_MouseOver;
    case TS_CHECKED:
      return QStyle::State_Enabled | QStyle::State_On;
    case TS_HOT:
      return QStyle::State_Enabled | QStyle::State_Raised | QStyle::State_MouseOver;
    case TS_NORMAL:
      break;
  }
  // TS_NORMAL ends here. Its auto-raise flag without the raised one asks the style for a button
  // that shows no frame until hovered.
  return QStyle::State_Enabled | QStyle::State_AutoRaise;
}

}  // namespace

TWTSpeedButton::TWTSpeedButton(QWidget *Parent) : TSpeedButton(Parent) {
  ThemeServices();
  // Paired with the release in the destructor.
  AcquireGraphicControlManager();
}

TWTSpeedButton::~TWTSpeedButton() {
  images_ = nullptr;
  ReleaseGraphicControlManager(this);
}

TImageList *TWTSpeedButton::Images() const { return images_; }

void TWTSpeedButton::SetImages(TImageList *Value) {
  images_ = Value;
  AdjustWidth();
}

QMenu *TWTSpeedButton::DropDownMenu() const { return dropDownMenu_; }
void TWTSpeedButton::SetDropDownMenu(QMenu *Value) { dropDownMenu_ = Value; }

void TWTSpeedButton::SetImageIndex(int Value) {
  if (imageIndex_ == Value) return;
  imageIndex_ = Value;
  update();
  AdjustWidth();
}

void TWTSpeedButton::SetDownImageIndex(int Value) {
  if (downImageIndex_ == Value) return;
  downImageIndex_ = Value;
  // paintEvent() reads this index only while the button is down, so otherwise nothing visible
  // changes.
  if (Down()) update();
}

void TWTSpeedButton::SetDisabledImageIndex(int Value) {
  if (disabledImageIndex_ == Value) return;
  disabledImageIndex_ = Value;
  // This picture is used only while the button is disabled, so an enabled one needs no repaint.
  if (!isEnabled()) update();
}

void TWTSpeedButton::SetOverlayImageIndex(int Value) {
  if (overlayImageIndex_ == Value) return;
  overlayImageIndex_ = Value;
  update();
}

void TWTSpeedButton::SetAutoWidth(bool Value) {
  if (autoWidth_ == Value) return;
  autoWidth_ = Value;
  if (Value) AdjustWidth();
}

void TWTSpeedButton::SetAdjustAddSpace(int Value) {
  if (adjustAddSpace_ == Value) return;
  adjustAddSpace_ = Value;
  if (autoWidth_) AdjustWidth();
}

void TWTSpeedButton::SetThemed(bool Value) {
  if (themed_ == Value) return;
  themed_ = Value;
  update();
}

void TWTSpeedButton::SetShowCaption(bool Value) {
  if (showCaption_ == Value) return;
  showCaption_ = Value;
  if (!Caption().isEmpty()) AdjustWidth();
}

void TWTSpeedButton::SetShowDropArrow(bool Value) {
  if (showDropArrow_ == Value) return;
  showDropArrow_ = Value;
  AdjustWidth();
  update();
}

void TWTSpeedButton::SetFramed(bool Value) {
  if (framed_ == Value) return;
  framed_ = Value;
  // Framed implies flat. Turning the frame off again leaves the button flat.
  if (Value) SetFlat(true);
  update();
}

void TWTSpeedButton::SetUniqueGroupIndex(int Value) {
  if (!parentWidget()) return;
  // Searches upward from the wanted number. With 3 and 4 taken among the parent's children, asking
  // for 3 gives 4 + 1 = 5.
  int n = Value;
  while (IsGroupIndexUsed(n, parentWidget())) ++n;
  SetGroupIndex(n);
}

bool TWTSpeedButton::IsGroupIndexUsed(int N, const QWidget *Parent) {
  // Index 0 means no group, so it counts as used and SetUniqueGroupIndex() never hands it out.
  if (N == 0) return true;
  if (!Parent) return false;
  for (const QObject *child : Parent->children()) {
    const auto *button = dynamic_cast<const TSpeedButton *>(child);
    if (button && button->GroupIndex() == N) return true;
  }
  return false;
}

int TWTSpeedButton::GetButtonAutoWidth(TWTSpeedButton *Button) {
  QRect r;
  Button->CalcAutoSizeRect(r);
  return r.width() + 1;
}

void TWTSpeedButton::CalcAutoSizeRect(QRect &Rect) {
  QSize size;
  GetTextExtent(ShownCaption(), font(), Rect, size);
  // A raised frame takes two pixels on each side, a flat one one.
  int right = RightOf(Rect) + (Flat() ? 1 : 4);
  // Example for a flat button with a 40 pixel text starting at 0, a 16 pixel glyph on the left,
  // spacing 4 and no margin: 40 + 1 + 16 + (2 * 4 + 2) = 67. A drop arrow makes it 80, and
  // GetButtonAutoWidth() adds one for 81.
  const QPoint glyph = GlyphSizeOf(images_, imageIndex_);
  // With the glyph above or below the text, its width, the margin and the spacing are not added.
  if (Layout() == blGlyphLeft || Layout() == blGlyphRight) {
    right += glyph.x();
    if (Margin() > 0) right += 2 * Margin();
    if (Spacing() > 0 && glyph.x() > 0)
      right += ShownCaption().isEmpty() ? Spacing() : 2 * Spacing() + 2;
  }
  if (showDropArrow_) right += 13;
  right += adjustAddSpace_;
  Rect.setWidth(right - Rect.x());
  Rect.setHeight(Rect.height() + (Flat() ? 1 : 3));
}

void TWTSpeedButton::AdjustWidth() {
  // Callers need not test for automatic width themselves; without it, or without a parent, the
  // size stays as it is.
  if (!autoWidth_ || !parentWidget()) return;
  resize(GetButtonAutoWidth(this), height());
  updateGeometry();
}

QSize TWTSpeedButton::sizeHint() const {
  if (!autoWidth_) return TSpeedButton::sizeHint();
  QRect r;
  const_cast<TWTSpeedButton *>(this)->CalcAutoSizeRect(r);
  // Adds the same extra pixel as GetButtonAutoWidth(), so a layout and AdjustWidth() agree on the
  // width.
  return QSize(r.width() + 1, r.height());
}

void TWTSpeedButton::TextChanged() {
  if (showCaption_) AdjustWidth();
}

void TWTSpeedButton::FontChanged() { AdjustWidth(); }

void TWTSpeedButton::MouseEnter() {
  hot_ = true;
  TSpeedButton::MouseEnter();
  // ThemeState() reads hot_ for raised buttons, so a themed one has to repaint when the mouse
  // comes or goes. The classic raised frame looks the same either way.
  if (!Flat() && themed_ && ButtonThemesEnabled()) update();
  if (TGraphicControlManager *manager = GetGraphicControlManager()) manager->MouseEntered(this);
}

void TWTSpeedButton::MouseLeave() {
  hot_ = false;
  TSpeedButton::MouseLeave();
  if (!Flat() && themed_ && ButtonThemesEnabled()) update();
  if (TGraphicControlManager *manager = GetGraphicControlManager()) manager->MouseLeft(this);
}

void TWTSpeedButton::Click() {
  // Without a menu, or while it is showing, this is an ordinary click.
  if (!dropDownMenu_ || menuShowing_) {
    TSpeedButton::Click();
    return;
  }
  // exec() runs its own event loop, in which the button can be destroyed; the guarded pointer
  // tells afterwards whether the flag may still be written.
  const QPointer<TWTSpeedButton> self(this);
  const QPointer<QMenu> menu = dropDownMenu_;
  const QPoint at = MenuAnchorPoint(this, menu);
  menuShowing_ = true;
  // Lets the handlers of a menu shared by several buttons find the one that opened it.
  menu->setProperty("PopupComponent", QVariant::fromValue<QObject *>(this));
  menu->exec(at);
  // A press on the button that closed the menu is handled while the flag still holds,
  // so it runs the plain click instead of opening the menu again.
  QCoreApplication::processEvents();
  if (self) menuShowing_ = false;
}

bool TWTSpeedButton::ThemedPainting() const { return themed_ && ButtonThemesEnabled(); }

TToolbarButtonState TWTSpeedButton::ThemeState() const {
  if (!isEnabled()) return TS_DISABLED;
  const TButtonState state = State();
  const bool downOrExclusive = state == bsDown || state == bsExclusive;
  // An up button of this kind reports TS_HOT even without the mouse, because that maps to the
  // raised state and keeps its frame visible. The mouse only matters once the button is down.
  if (!Flat() || framed_) {
    if (hot_ && state == bsDown) return TS_PRESSED;
    if (hot_ && state == bsExclusive) return TS_HOTCHECKED;
    if (!hot_ && downOrExclusive) return TS_CHECKED;
    return TS_HOT;
  }
  if (MouseInControl()) {
    if (state == bsDown) return TS_PRESSED;
    if (state == bsExclusive) return TS_HOTCHECKED;
    if (state == bsDisabled) return TS_NORMAL;
    return TS_HOT;
  }
  return downOrExclusive ? TS_CHECKED : TS_NORMAL;
}

void TWTSpeedButton::paintEvent(QPaintEvent *) {
  if (!isEnabled()) {
    SetState(bsDisabled);
  } else if (State() == bsDisabled) {
    // A button enabled again returns to the held state if it is down within a group, otherwise to
    // up.
    SetState(Down() && GroupIndex() != 0 ? bsExclusive : bsUp);
  }
  QPainter canvas(this);
  canvas.setFont(font());
  QRect paintRect = rect();
  const TButtonState state = State();
  const bool downOrExclusive = state == bsDown || state == bsExclusive;
  QPoint offset(0, 0);

  if (!ThemedPainting()) {
    if (Flat()) {
      if (downOrExclusive || (MouseInControl() && state != bsDisabled) || framed_) {
        DrawEdge(canvas, paintRect, downOrExclusive ? BDR_SUNKENOUTER : BDR_RAISEDINNER,
                 BF_RECT | (Transparent() ? 0 : BF_MIDDLE));
      } else if (!Transparent()) {
        canvas.fillRect(paintRect, ColorToQColor(Color()));
      }
      // Done whether or not an edge was drawn, so the contents do not jump when hovering brings
      // the edge up.
      paintRect.adjust(1, 1, -1, -1);
    } else {
      DrawPushButtonFrame(canvas, paintRect, downOrExclusive);
    }
    if (downOrExclusive) {
      // The contents move with the pressed look: one pixel right and down here, only one to the
      // right in the themed branch.
      offset = QPoint(1, 1);
      // The checkerboard marks the held button of a group. A flat one loses it while the mouse is
      // over it.
      if (state == bsExclusive && (!Flat() || !MouseInControl()))
        canvas.fillRect(paintRect, DitherBrush(Color()));
    }
  } else {
    if (!Transparent()) canvas.fillRect(paintRect, ColorToQColor(Color()));
    QStyleOptionToolButton option;
    option.initFrom(this);
    option.rect = paintRect;
    option.state = ToolbarStyleState(ThemeState());
    canvas.save();
    canvas.setClipRect(paintRect);
    ThemeServices().Style()->drawPrimitive(QStyle::PE_PanelButtonTool, &option, &canvas, this);
    canvas.restore();
    if (downOrExclusive) offset = QPoint(1, 0);
  }

  // Runs after the background and before the arrow, glyph and caption.
  if (OnBeforePaint) OnBeforePaint(this);

  const TColor textColor =
      isEnabled() ? QColorToColor(palette().color(QPalette::ButtonText)) : clGrayText;
  if (showDropArrow_) {
    // For a rectangle from 0 to 99 without offset, the arrow box is 87 to 99, moved left to 85 to
    // 97. The contents are then laid out in 0 to 86; the 13 pixels match those added in
    // CalcAutoSizeRect().
    const QRect arrow = QRect(QPoint(RightOf(paintRect) - 13, paintRect.y()),
                              QPoint(RightOf(paintRect) - 1, paintRect.bottom()))
                            .translated(offset.x() - 2, offset.y());
    paintRect.setRight(paintRect.right() - 13);
    DrawDropArrow(canvas, arrow, ColorToQColor(textColor), 4);
  }

  const QString caption = ShownCaption();
  const QPoint glyphSize = GlyphSizeOf(images_, imageIndex_);
  QPoint glyphPos;
  QRect textBounds;
  CalcButtonLayout(font(), paintRect, glyphSize, offset, caption, Layout(), Margin(), Spacing(),
                   glyphPos, textBounds, ReadingOrderFlags(this), true);
  // Keeps the text rectangle inside the button, so that a long caption is shortened with an
  // ellipsis instead of being cut at the edge.
  textBounds.setLeft(std::max(textBounds.left(), 0));
  textBounds.setRight(std::min(textBounds.right(), width() - 1));

  // Without a main picture the overlay is not drawn either.
  if (imageIndex_ >= 0) {
    if (isEnabled() || disabledImageIndex_ < 0) {
      const int index = Down() && downImageIndex_ >= 0 ? downImageIndex_ : imageIndex_;
      DrawGlyph(canvas, images_, index, glyphPos, isEnabled());
    } else {
      // A picture made for the disabled state is drawn as if enabled, so it is not greyed a second
      // time.
      DrawGlyph(canvas, images_, disabledImageIndex_, glyphPos, true);
    }
    DrawGlyph(canvas, images_, overlayImageIndex_, glyphPos, isEnabled());
  }

  if (!caption.isEmpty()) {
    canvas.setBrush(Qt::NoBrush);
    const unsigned flags = DT_END_ELLIPSIS | DT_SINGLELINE | ReadingOrderFlags(this);
    if (state == bsDisabled) {
      // Disabled text looks engraved: a highlight copy one pixel right and down, then the
      // shadow-coloured text over it. The grey in textColor serves only the arrow here.
      QRect embossed = textBounds.translated(1, 1);
      canvas.setPen(ColorToQColor(clBtnHighlight));
      DrawTextW(canvas, caption, embossed, flags);
      canvas.setPen(ColorToQColor(clBtnShadow));
    } else {
      canvas.setPen(ColorToQColor(textColor));
    }
    DrawTextW(canvas, caption, textBounds, flags);
  }

  if (OnAfterPaint) OnAfterPaint(this);
}
