/*
 * Draws a button of two parts and turns mouse presses into a click or a popup menu. HitTest maps a
 * point to a part; the press stores that part in pressedPart_, the release compares it with the
 * part under the pointer, and Click reads it to choose between OnClick and the menu. Painting uses
 * the same state, so pressedPart_ must last until Click has returned. The width of the drop-down
 * part is measured once and shared by hit testing, painting and the automatic width until the
 * theme changes.
 */
#include "controls/UnitWTSplitButton.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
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

// Used as it is without themes, and as the lower bound of the style's own measure.
constexpr int kMinDropDownWidth = 13;

// The first column past the rectangle; QRect::right() is one less.
int RightOf(const QRect &r) { return r.x() + r.width(); }

}  // namespace

TWTSplitButton::TWTSplitButton(QWidget *Parent) : QWidget(Parent) {
  ThemeServices();
  // The constructor takes a reference to the manager and registers with it; the destructor undoes
  // both in reverse order.
  AcquireGraphicControlManager()->RegisterThemeClient(this);
  resize(36, 22);
}

TWTSplitButton::~TWTSplitButton() {
  if (TGraphicControlManager *manager = GetGraphicControlManager())
    manager->UnregisterThemeClient(this);
  ReleaseGraphicControlManager(this);
}

TImageList *TWTSplitButton::Images() const { return images_; }

void TWTSplitButton::SetImages(TImageList *Value) {
  // Held by a QPointer and not owned: if the list is destroyed, the pointer turns null.
  images_ = Value;
  update();
}

QMenu *TWTSplitButton::DropDownMenu() const { return dropDownMenu_; }
void TWTSplitButton::SetDropDownMenu(QMenu *Value) { dropDownMenu_ = Value; }

void TWTSplitButton::SetCaption(const QString &Value) {
  if (caption_ == Value) return;
  caption_ = Value;
  AdjustWidth();
  update();
}

void TWTSplitButton::SetColor(TColor Value) {
  if (color_ == Value) return;
  color_ = Value;
  update();
}

void TWTSplitButton::SetTransparent(bool Value) {
  transparent_ = Value;
  update();
}

void TWTSplitButton::SetSpacing(int Value) {
  if (spacing_ == Value) return;
  spacing_ = Value;
  update();
}

void TWTSplitButton::SetMargin(int Value) {
  if (margin_ == Value) return;
  margin_ = Value;
  update();
}

void TWTSplitButton::SetImageIndex(int Value) {
  if (imageIndex_ == Value) return;
  // The width depends on whether there is a glyph, not on which one, so changing from image 2 to
  // image 5 needs only a repaint.
  const bool glyphComesOrGoes = imageIndex_ < 0 || Value < 0;
  imageIndex_ = Value;
  if (glyphComesOrGoes && autoWidth_) AdjustWidth();
  update();
}

void TWTSplitButton::SetAutoWidth(bool Value) {
  autoWidth_ = Value;
  if (Value) AdjustWidth();
}

void TWTSplitButton::SetDroppedDown(bool Value) {
  if (droppedDown_ == Value) return;
  // Changes the look alone: both parts are drawn sunken, but no menu opens.
  droppedDown_ = Value;
  update();
}

void TWTSplitButton::SetOverlayImageIndex(int Value) {
  if (overlayImageIndex_ == Value) return;
  overlayImageIndex_ = Value;
  update();
}

int TWTSplitButton::GetDropDownWidth() {
  // A negative width means not yet measured; event() sets it back to -1 when the theme changes.
  if (dropDownWidth_ < 0) {
    dropDownWidth_ = kMinDropDownWidth;
    if (ButtonThemesEnabled()) {
      QStyleOptionToolButton option;
      option.initFrom(this);
      const int measured =
          ThemeServices().Style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, this);
      dropDownWidth_ = std::max(measured, kMinDropDownWidth);
    }
  }
  return dropDownWidth_;
}

int TWTSplitButton::HitTest(int X, int Y) {
  const int d = GetDropDownWidth();
  const QPoint p(X, Y);
  int part = 0;
  // Both corners of these rectangles are inclusive. With a width of 36 and a drop-down part of 13,
  // the main part covers columns 0 to 21, column 22 belongs to neither and the drop-down part
  // covers 23 to 35.
  if (QRect(QPoint(0, 0), QPoint(width() - d - 2, height() - 1)).contains(p))
    part = 1;
  else if (QRect(QPoint(width() - d, 0), QPoint(width() - 1, height() - 1)).contains(p))
    part = 2;
  // Reporting the main part as the drop-down part is enough to make a press anywhere on it open
  // the menu, since Click looks only at the part number.
  if (part == 1 && mainPartIsDropDown_) part = 2;
  return part;
}

// Adds up the content from left to right. A caption ending at 40, a 16-pixel glyph, no margin, a
// spacing of 4 and a drop-down part of 13 give 40 + 3 + 16 + 10 + 13 = 82, to which GetAutoWidth
// adds 1.
void TWTSplitButton::CalcAutoSizeRect(QRect &Rect) {
  QSize size;
  GetTextExtent(caption_, font(), Rect, size);
  int right = RightOf(Rect) + 3;
  Rect.setHeight(Rect.height() + 3);
  const int glyph = GlyphSizeOf(images_, imageIndex_).x();
  right += glyph;
  if (margin_ > 0) right += 2 * margin_;
  if (spacing_ > 0 && glyph > 0) right += caption_.isEmpty() ? spacing_ : 2 * spacing_ + 2;
  right += GetDropDownWidth() + extraWidth_;
  Rect.setWidth(right - Rect.x());
}

int TWTSplitButton::GetAutoWidth() {
  QRect r;
  CalcAutoSizeRect(r);
  return r.width() + 1;
}

void TWTSplitButton::AdjustWidth() {
  if (!autoWidth_ || !parentWidget()) return;
  resize(GetAutoWidth(), height());
  // Makes a surrounding layout ask sizeHint again; the height is left alone.
  updateGeometry();
}

QSize TWTSplitButton::sizeHint() const {
  if (!autoWidth_) return QWidget::sizeHint();
  QRect r;
  // The cast is needed because measuring may fill the cached drop-down width.
  const_cast<TWTSplitButton *>(this)->CalcAutoSizeRect(r);
  return QSize(r.width() + 1, r.height());
}

void TWTSplitButton::Click() {
  // A drop-down part without a menu acts as a plain click, and so does a call from code while no
  // part is pressed.
  if (pressedPart_ != 2 || !dropDownMenu_) {
    if (OnClick) OnClick(this);
    return;
  }
  if (suppressMenu_) {
    // The flag is used up by this one click, so the next press can open the menu again.
    suppressMenu_ = false;
    return;
  }
  // exec runs an event loop in which the button or the menu may be destroyed, so both are held by
  // guarded pointers.
  const QPointer<TWTSplitButton> self(this);
  const QPointer<QMenu> menu = dropDownMenu_;
  const QPoint at = MenuAnchorPoint(this, menu);
  // Lets code that handles the menu find the button it was opened from.
  menu->setProperty("PopupComponent", QVariant::fromValue<QObject *>(this));
  menuShowing_ = true;
  menu->exec(at);
  // The press that closed the menu is handled while the flag still holds, so that it
  // does not open the menu again.
  QCoreApplication::processEvents();
  if (self) menuShowing_ = false;
}

void TWTSplitButton::mousePressEvent(QMouseEvent *Event) {
  const QPoint p = Event->position().toPoint();
  // Worked out anew at each press, so a flag left from an earlier press cannot block a later menu.
  suppressMenu_ = menuShowing_ && HitTest(p.x(), p.y()) == 2;
  QWidget::mousePressEvent(Event);
  if (Event->button() == Qt::LeftButton && isEnabled()) {
    pressedPart_ = HitTest(p.x(), p.y());
    tracking_ = true;
    update();
  }
}

void TWTSplitButton::mouseReleaseEvent(QMouseEvent *Event) {
  const QPointer<TWTSplitButton> self(this);
  if (tracking_) {
    const QPoint p = Event->position().toPoint();
    const int hit = HitTest(p.x(), p.y());
    if (hit != pressedPart_) {
      // Released on another part: the click is dropped, and the code below clears the pressed
      // state.
      pressedPart_ = hit;
      hot_ = hit != 0;
      update();
    } else if (pressedPart_ != 0 && Event->button() == Qt::LeftButton) {
      // pressedPart_ still holds the part here, because Click needs it and the button stays drawn
      // as pressed while its menu is open.
      Click();
    }
  }
  // Click may have destroyed the button; no member may be touched then.
  if (!self) return;
  QWidget::mouseReleaseEvent(Event);
  tracking_ = false;
  // The pointer's present place is asked, not the event's, since it may have moved far while a
  // menu was open.
  const QPoint cursor = mapFromGlobal(QCursor::pos());
  const int hit = HitTest(cursor.x(), cursor.y());
  if (pressedPart_ != 0 || (hit != 0) != hot_) {
    hot_ = hit != 0;
    pressedPart_ = 0;
    update();
  }
}

void TWTSplitButton::SetHot(bool Value) {
  if (hot_ == Value) return;
  hot_ = Value;
  update();
}

void TWTSplitButton::enterEvent(QEnterEvent *Event) {
  QWidget::enterEvent(Event);
  SetHot(true);
  if (TGraphicControlManager *manager = GetGraphicControlManager()) manager->MouseEntered(this);
}

void TWTSplitButton::leaveEvent(QEvent *Event) {
  QWidget::leaveEvent(Event);
  SetHot(false);
  if (TGraphicControlManager *manager = GetGraphicControlManager()) manager->MouseLeft(this);
}

void TWTSplitButton::changeEvent(QEvent *Event) {
  QWidget::changeEvent(Event);
  // The caption's extent changes with the font.
  if (Event->type() == QEvent::FontChange) AdjustWidth();
  if (Event->type() == QEvent::EnabledChange) update();
}

bool TWTSplitButton::event(QEvent *Event) {
  if (Event->type() == CM_WTTHEMECHANGED) {
    // The cached width must go before AdjustWidth, which would otherwise measure with the old
    // theme's value.
    dropDownWidth_ = -1;
    AdjustWidth();
    return true;
  }
  return QWidget::event(Event);
}

// Paints both parts and leaves R cut down to the main part, where the caller then lays out glyph
// and caption. With R 36 wide and a drop-down part of 13, R ends at column 22.
void TWTSplitButton::PaintClassic(QPainter &Canvas, QRect &R, const QColor &TextColor) {
  const int d = GetDropDownWidth();
  const QRect drop(QPoint(RightOf(R) - d, R.y()), QPoint(R.right(), R.bottom()));
  const bool framed = (hot_ && isEnabled()) || droppedDown_ || pressedPart_ != 0;
  // A transparent button leaves out the filled middle, so the background shows through.
  const unsigned flags = BF_RECT | (transparent_ ? 0 : BF_MIDDLE);
  if (framed)
    DrawEdge(Canvas, drop, droppedDown_ || pressedPart_ == 2 ? BDR_SUNKENOUTER : BDR_RAISEDINNER,
             flags);
  // Drawn after the edge, whose filled middle would cover the arrow.
  DrawDropArrow(Canvas, drop, TextColor, 4);
  R.setRight(R.right() - d);
  if (framed)
    DrawEdge(Canvas, R, droppedDown_ || pressedPart_ != 0 ? BDR_SUNKENOUTER : BDR_RAISEDINNER,
             flags);
}

void TWTSplitButton::paintEvent(QPaintEvent *) {
  QPainter canvas(this);
  canvas.setFont(font());
  QRect r = rect();
  if (!transparent_) canvas.fillRect(r, ColorToQColor(color_));
  const QColor textColor =
      isEnabled() ? palette().color(QPalette::ButtonText) : ColorToQColor(clGrayText);

  if (ButtonThemesEnabled()) {
    const int d = GetDropDownWidth();
    const QRect drop(QPoint(RightOf(r) - d, r.y()), QPoint(r.right(), r.bottom()));
    r.setRight(r.right() - d);
    QStyleOptionToolButton main;
    main.initFrom(this);
    // Hover and pressed looks come from hot_ and pressedPart_, as each part needs its own; the
    // state initFrom found holds for the whole widget.
    main.state &= ~(QStyle::State_MouseOver | QStyle::State_Sunken);
    QStyleOptionToolButton part = main;
    if ((hot_ || droppedDown_ || pressedPart_ != 0) && isEnabled()) {
      main.state |= QStyle::State_MouseOver | QStyle::State_Raised;
      part.state |= QStyle::State_MouseOver | QStyle::State_Raised;
      // Pressing either part sinks the main part, but the drop-down part sinks only when it is
      // pressed itself or the button is dropped down.
      if (droppedDown_ || pressedPart_ != 0) main.state |= QStyle::State_Sunken;
      if (droppedDown_ || pressedPart_ == 2) part.state |= QStyle::State_Sunken;
    } else {
      main.state |= QStyle::State_AutoRaise;
      part.state |= QStyle::State_AutoRaise;
    }
    main.rect = r;
    part.rect = drop;
    QStyle *style = ThemeServices().Style();
    style->drawPrimitive(QStyle::PE_PanelButtonTool, &main, &canvas, this);
    style->drawPrimitive(QStyle::PE_PanelButtonTool, &part, &canvas, this);
    part.rect = CenterBox(drop, 7, 7);
    style->drawPrimitive(QStyle::PE_IndicatorArrowDown, &part, &canvas, this);
  } else {
    PaintClassic(canvas, r, textColor);
  }

  // In both branches r now covers only the main part.
  r.setLeft(r.left() + 2);
  // Runs over the finished background and frames but before glyph and caption, which are drawn on
  // top of whatever the handler paints.
  if (OnBeforePaint) OnBeforePaint(this);
  const unsigned flags = DT_SINGLELINE | ReadingOrderFlags(this);
  QPoint glyphPos;
  QRect textBounds;
  CalcButtonLayout(font(), r, GlyphSizeOf(images_, imageIndex_), QPoint(0, 0), caption_,
                   blGlyphLeft, margin_, spacing_, glyphPos, textBounds, flags, true);
  if (images_ && imageIndex_ >= 0) {
    // The overlay is drawn at the same position, so it must come after the glyph.
    DrawGlyph(canvas, images_, imageIndex_, glyphPos, isEnabled());
    if (overlayImageIndex_ > 0) DrawGlyph(canvas, images_, overlayImageIndex_, glyphPos, isEnabled());
  }
  if (!caption_.isEmpty()) {
    canvas.setPen(textColor);
    canvas.setBrush(Qt::NoBrush);
    // A caption too long for its bounds ends in an ellipsis.
    DrawTextW(canvas, caption_, textBounds, flags | DT_END_ELLIPSIS);
  }
  if (OnAfterPaint) OnAfterPaint(this);
}
