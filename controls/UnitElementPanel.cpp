/*
 * Draws a framed one-line panel with an icon and an arrow and turns clicks on it into a popup
 * menu. arrowState_ carries what the arrow shows and whether a press on it is under way; the mouse
 * handlers change it through SetArrowState, which also repaints. A click on the arrow and a plain
 * click elsewhere both end in LeftRelease, which runs the menu and goes on after it has closed.
 * Width measuring, text placement and painting share IconShows and the asHasArrow bit, so they
 * agree on what takes up room.
 */
#include "controls/UnitElementPanel.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>

#include "controls/UnitDrawText.h"
#include "controls/UnitExPopupMenu.h"
#include "controls/UnitGraphicControlManager.h"
#include "controls/UnitImageList.h"

TImageBrdPanel::TImageBrdPanel(QWidget *Parent) : TBrdPanel(Parent) {
  AcquireGraphicControlManager();
  SetBorderSides(kAllSides);
  SetFrameColor(kStandardFrameBlue);
  SetAlignment(taLeftJustify);
  resize(width(), 20);
  SetColor(clWindow);
  setMouseTracking(true);
  // With OnDblClick set, the first click waits here for a possible second one; without it the
  // timer is not started.
  clickTimer_.setSingleShot(true);
  connect(&clickTimer_, &QTimer::timeout, this, [this] { OpenMenuFromClick(); });
}

TImageBrdPanel::~TImageBrdPanel() {
  // From here on SetDropDownMenu just stores its value and leaves the arrow and the repaint alone.
  destroying_ = true;
  ReleaseGraphicControlManager(this);
}

TImageList *TImageBrdPanel::Images() const {
  return images_;
}
TExPopupMenu *TImageBrdPanel::DropDownMenu() const {
  return dropDownMenu_;
}

void TImageBrdPanel::SetTextMargin(int Value) {
  textMargin_ = Value;
  widthValid_ = false;
  update();
}

void TImageBrdPanel::SetImageIndex(int Value) {
  imageIndex_ = Value;
  widthValid_ = false;
  update();
}

void TImageBrdPanel::SetImageMargin(int Value) {
  if (imageMargin_ == Value) return;
  imageMargin_ = Value;
  widthValid_ = false;
  update();
}

void TImageBrdPanel::SetImages(TImageList *Value) {
  images_ = Value;
  widthValid_ = false;
  update();
}

void TImageBrdPanel::SetDropDownMenu(TExPopupMenu *Menu) {
  dropDownMenu_ = Menu;
  if (destroying_) return;
  SetArrowState(Menu ? arrowState_ | asHasArrow : arrowState_ & ~asHasArrow);
}

bool TImageBrdPanel::IconShows() const {
  return images_ && imageIndex_ >= 0 && imageIndex_ < images_->Count();
}

QRect TImageBrdPanel::ClientArea() const {
  const TSides s = BorderSides();
  return rect().adjusted(s & SideBit(sdLeft) ? 1 : 0, s & SideBit(sdTop) ? 1 : 0,
                         s & SideBit(sdRight) ? -1 : 0, s & SideBit(sdBottom) ? -1 : 0);
}

QRect TImageBrdPanel::ArrowRect() const {
  const QRect c = ClientArea();
  // right() is the last column inside, hence the + 1: in a panel 100 wide with all borders the
  // arrow covers columns 86 to 98.
  return QRect(c.right() + 1 - ArrowWidth, c.top(), ArrowWidth, c.height());
}

// All the width apart from the text itself. A caption, both side borders, the arrow and a 16-pixel
// icon with the default margins give 4 + 2 + 13 + 18 = 37.
int TImageBrdPanel::GetExtraWidth() {
  int w = Caption().isEmpty() ? 0 : 2 * textMargin_;
  if (BorderSides() & SideBit(sdLeft)) ++w;
  if (BorderSides() & SideBit(sdRight)) ++w;
  if (arrowState_ & asHasArrow) w += ArrowWidth;
  if (IconShows()) w += imageMargin_ + images_->Width();
  return w;
}

int TImageBrdPanel::GetNaturalWidth() {
  // The caption is compared because the base class keeps it and it can change without clearing
  // widthValid_.
  if (widthValid_ && measuredCaption_ == Caption()) return cachedWidth_;
  int text = 0;
  if (!Caption().isEmpty()) {
    QRect r(0, 0, 10, 10);
    MeasureTextW(font(), Caption(), r, DT_CALCRECT | DT_SINGLELINE);
    text = r.width();
  }
  cachedWidth_ = text + GetExtraWidth();
  measuredCaption_ = Caption();
  widthValid_ = true;
  return cachedWidth_;
}

// The counterpart of GetExtraWidth: it takes off the same borders, margins, icon and arrow. With
// the parts of the example there, a text of 100 has a natural width of 137, and here columns 21 to
// 120 remain, again 100, so no ellipsis is needed.
void TImageBrdPanel::AdjustTextRect(QRect &Rect, unsigned &Format) {
  Rect = ClientArea().adjusted(textMargin_, 0, -textMargin_, 0);
  const unsigned align = Alignment() == taRightJustify ? DT_RIGHT
                         : Alignment() == taCenter     ? DT_CENTER
                                                       : DT_LEFT;
  Format = align | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS;
  if (IconShows()) Rect.setLeft(Rect.left() + imageMargin_ + images_->Width());
  if (arrowState_ & asHasArrow) Rect.setRight(Rect.right() - ArrowWidth);
}

void TImageBrdPanel::paintEvent(QPaintEvent *Event) {
  TBrdPanel::paintEvent(Event);
  QPainter p(this);
  const QRect c = ClientArea();
  if (IconShows())
    images_->Draw(p, c.left() + imageMargin_, (c.top() + c.bottom() + 1 - images_->Height()) / 2,
                  imageIndex_);
  if (!(arrowState_ & asHasArrow)) return;
  TColor fill = Color(), lines = clMenuText;
  // The arrow looks pressed while the pointer is on it or the menu is open; when the mouse is
  // dragged off, it turns plain although asPressed stays set.
  if ((arrowState_ & asPressed) && (arrowState_ & (asHot | asDropped))) {
    fill = clActiveBorder;
    lines = clActiveCaption;
  } else if (arrowState_ & asHot) {
    fill = clHighlight;
    lines = clHighlightText;
  }
  const QRect a = ArrowRect();
  p.fillRect(a, ColorToQColor(fill));
  const int cx = (a.left() + a.right() + 1) / 2, cy = (a.top() + a.bottom() + 1) / 2;
  p.setPen(ColorToQColor(lines));
  // Four V strokes in two pairs make two chevrons pointing down; with cy at 10 their tips lie on
  // rows 9, 10, 13 and 14.
  for (int d : {-2, -1, 2, 3}) {
    const QPoint pts[3] = {QPoint(cx - 2, cy + d - 1), QPoint(cx, cy + d + 1),
                           QPoint(cx + 3, cy + d - 2)};
    p.drawPolyline(pts, 3);
  }
}

void TImageBrdPanel::SetArrowState(unsigned NewState) {
  if (NewState == arrowState_) return;
  const bool had = arrowState_ & asHasArrow;
  arrowState_ = NewState;
  if (had != bool(NewState & asHasArrow)) widthValid_ = false;
  if (had || (NewState & asHasArrow)) update(ArrowRect());
}

void TImageBrdPanel::RecheckHover() {
  if (!(arrowState_ & asHasArrow)) return;
  const QPoint p = mapFromGlobal(QCursor::pos());
  // widgetAt also rules out a point covered by another widget, such as an open menu.
  const bool hot = QApplication::widgetAt(QCursor::pos()) == this && ArrowRect().contains(p);
  SetArrowState(hot ? arrowState_ | asHot : arrowState_ & ~asHot);
}

void TImageBrdPanel::enterEvent(QEnterEvent *Event) {
  TBrdPanel::enterEvent(Event);
  RecheckHover();
  if (TGraphicControlManager *m = GetGraphicControlManager()) m->MouseEntered(this);
}

void TImageBrdPanel::leaveEvent(QEvent *Event) {
  TBrdPanel::leaveEvent(Event);
  if (arrowState_ & asHasArrow) SetArrowState(arrowState_ & ~asHot);
  if (TGraphicControlManager *m = GetGraphicControlManager()) m->MouseLeft(this);
}

void TImageBrdPanel::mousePressEvent(QMouseEvent *Event) {
  if (arrowState_ & asHasArrow) {
    const bool inside = ArrowRect().contains(Event->position().toPoint());
    SetArrowState(inside ? arrowState_ | asHot | asPressed : arrowState_ & ~(asHot | asPressed));
  }
  TBrdPanel::mousePressEvent(Event);
}

void TImageBrdPanel::mouseMoveEvent(QMouseEvent *Event) {
  TBrdPanel::mouseMoveEvent(Event);
  if (arrowState_ & asHasArrow) {
    const bool inside = ArrowRect().contains(Event->position().toPoint());
    SetArrowState(inside ? arrowState_ | asHot : arrowState_ & ~asHot);
  }
}

void TImageBrdPanel::LeftRelease(QPoint Pos) {
  if (!(arrowState_ & asHasArrow)) return;
  if (!ArrowRect().contains(Pos)) {
    SetArrowState(arrowState_ & ~(asHot | asPressed));
    return;
  }
  if (!(arrowState_ & asPressed)) return;
  clickTimer_.stop();
  if (TExPopupMenu *menu = GetDropDownMenu()) {
    // exec runs its own event loop, in which the panel may be deleted; the guarded pointer tells
    // before any member is touched again.
    const QPointer<TImageBrdPanel> self(this);
    SetArrowState(arrowState_ | asHot | asPressed | asDropped);
    // The menu's right edge at the arrow's right edge, below the panel.
    const QPoint corner = mapToGlobal(ArrowRect().bottomRight() + QPoint(1, 1));
    menu->setProperty("PopupComponent", QVariant::fromValue<QObject *>(this));
    menu->exec(QPoint(corner.x() - menu->sizeHint().width(), corner.y()));
    if (!self) return;
    if (destroying_) {
      arrowState_ &= ~asDropped;
      return;
    }
    arrowState_ &= ~asDropped;
  }
  arrowState_ &= ~asPressed;
  update(ArrowRect());
  RecheckHover();
}

void TImageBrdPanel::Click() {
  clickTimer_.stop();
  if (OnDblClick)
    clickTimer_.start(QApplication::doubleClickInterval());
  else
    OpenMenuFromClick();
}

void TImageBrdPanel::OpenMenuFromClick() {
  clickTimer_.stop();
  if (!(arrowState_ & asHasArrow)) return;
  // LeftRelease wants a press under way and a point on the arrow, so both are supplied.
  arrowState_ |= asPressed;
  LeftRelease(ArrowRect().center());
}

void TImageBrdPanel::mouseReleaseEvent(QMouseEvent *Event) {
  TBrdPanel::mouseReleaseEvent(Event);
  if (Event->button() != Qt::LeftButton) return;
  // Click comes before LeftRelease. When it has run the menu at once, asPressed is already cleared
  // and LeftRelease does not open it again; when it has started the timer, a release on the
  // pressed arrow stops it and opens the menu without the wait.
  const QPoint pos = Event->position().toPoint();
  // The release that ends a double click is no click of its own.
  if (rect().contains(pos) && !afterDoubleClick_) Click();
  afterDoubleClick_ = false;
  LeftRelease(pos);
}

void TImageBrdPanel::mouseDoubleClickEvent(QMouseEvent *Event) {
  clickTimer_.stop();
  afterDoubleClick_ = true;
  TBrdPanel::mouseDoubleClickEvent(Event);
  if (OnDblClick) OnDblClick(this);
}
