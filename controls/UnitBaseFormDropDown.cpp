/*
 * Opens a content widget in a borderless window beside a button and closes it on deactivation,
 * Escape or a press of that button. An opening runs from DropDown through CanOpenDropDown to
 * ShowDropDownForm, which adopts the content, ties the form to the anchor and places it. Closing
 * goes through closeEvent, which tells a TBaseDropDownCnt owner the result; the form is deleted
 * afterwards, and its destructor lets the button up. The shared gLastClosingAnchor tells the click
 * that follows a press whether that press has just closed a drop-down.
 */
#include "controls/UnitBaseFormDropDown.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include "controls/UnitHooks.h"
#include "controls/UnitWTButtons.h"
#include "controls/UnitWTSpeedButton.h"
#include "controls/UnitWTSplitButton.h"

namespace {

QPointer<QWidget> gLastClosingAnchor;

QRect DesktopRect() {
  const QScreen *primary = QGuiApplication::primaryScreen();
  return primary ? QRect(QPoint(0, 0), primary->virtualSize()) : QRect();
}

// The monitor nearest to P; the desktop when there is no screen at all.
QRect MonitorNearest(QPoint p) {
  const QScreen *best = QGuiApplication::screenAt(p);
  if (!best) {
    qint64 bestDistance = -1;
    for (const QScreen *screen : QGuiApplication::screens()) {
      const QRect g = screen->geometry();
      // Squared distance to the rectangle, 0 on an axis the point lies within: for a screen
      // spanning x 0 to 1919 and a point at x 2000, dx is 81. A negative bestDistance means that
      // no screen has been measured yet.
      const qint64 dx = std::max({g.left() - p.x(), 0, p.x() - g.right()});
      const qint64 dy = std::max({g.top() - p.y(), 0, p.y() - g.bottom()});
      const qint64 distance = dx * dx + dy * dy;
      if (bestDistance < 0 || distance < bestDistance) {
        bestDistance = distance;
        best = screen;
      }
    }
  }
  return best ? best->geometry() : DesktopRect();
}

}  // namespace

QWidget *LastClosingAnchor() { return gLastClosingAnchor; }

// ---------------------------------------------------------------------------------------
// TFormDropDown

TFormDropDown::TFormDropDown(QObject *Owner, QWidget *Parent)
    : QWidget(Parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      owner_(Owner) {
  setObjectName(QStringLiteral("FormDropDown"));
  setWindowTitle(QStringLiteral("FormDropDown"));
  setAttribute(Qt::WA_DeleteOnClose);
  resize(251, 159);
  // Escape is seen before the focused control sees it.
  qApp->installEventFilter(this);
  // A parent deletes the form as its child; a separate owner needs this connection.
  if (Owner && Owner != Parent) connect(Owner, &QObject::destroyed, this, &QObject::deleteLater);
}

TFormDropDown::~TFormDropDown() {
  destroying_ = true;
  qApp->removeEventFilter(this);
  SetAnchor(nullptr);
}

void TFormDropDown::CloseWithResult(int ModalResult) {
  // The first way of closing is the one reported; a form that is already closing
  // stays with its result.
  if (closed_) return;
  modalResult_ = ModalResult;
  close();
}

void TFormDropDown::closeEvent(QCloseEvent *Event) {
  Event->accept();
  if (closed_) return;
  // Set before hide(), because hiding can deactivate the form and event() would then call
  // CloseWithResult again. CloseUp thus runs at most once, and while the form still exists:
  // WA_DeleteOnClose deletes it later, from the event loop.
  closed_ = true;
  hide();
  if (auto *cnt = dynamic_cast<TBaseDropDownCnt *>(owner_.data())) cnt->CloseUp(modalResult_);
}

void TFormDropDown::ActivationHook(THookComponent &Hook, QObject *, int Index,
                                   THookMessage &Message) {
  // The form under the drop-down keeps its active look while the drop-down has the
  // focus.
  if (Message.Event->type() == QEvent::WindowDeactivate) {
    Message.Result = true;
    return;
  }
  Hook.CallNext(Index, Message);
}

// AnchorAlive is false when the anchor's destroyed signal led here: its widget part is gone, so
// neither its filter nor its pressed state may be touched. anchor_ is cleared before
// OnReleaseAnchor runs, so the handler finds Anchor() null.
void TFormDropDown::ReleaseAnchor(bool AnchorAlive) {
  RemoveWindowProcHook(this, nullptr, HookMethod<&TFormDropDown::ActivationHook>(this));
  disconnect(anchorGone_);
  QWidget *old = anchor_;
  anchor_ = nullptr;
  if (!AnchorAlive || !old) return;
  old->removeEventFilter(this);
  if (OnReleaseAnchor)
    OnReleaseAnchor(this);
  else
    SetAnchorDown(old, false);
}

void TFormDropDown::SetAnchor(QWidget *Anchor) {
  if (Anchor == anchor_) return;
  if (anchor_) ReleaseAnchor(true);
  anchor_ = Anchor;
  if (!Anchor) return;
  if (QWidget *form = Anchor->window(); form && form != Anchor)
    AddWindowProcHook(this, form, HookMethod<&TFormDropDown::ActivationHook>(this));
  SetAnchorDown(Anchor, true);
  anchorGone_ = connect(Anchor, &QObject::destroyed, this, [this] { ReleaseAnchor(false); });
  Anchor->installEventFilter(this);
}

void TFormDropDown::AnchorMouseDown(Qt::MouseButton Button) {
  // Marked even if the form is already closing, since the click that follows must still be
  // recognised as the closing one. Other mouse buttons leave no mark.
  if (Button == Qt::LeftButton) gLastClosingAnchor = anchor_;
  CloseWithResult(mrCancel);
}

bool TFormDropDown::eventFilter(QObject *Watched, QEvent *Event) {
  switch (Event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      // The form filters both the application and the anchor, so one press can arrive here twice;
      // closed_ turns the second close into a no-op.
      if (Watched == anchor_ && anchor_)
        AnchorMouseDown(static_cast<QMouseEvent *>(Event)->button());
      break;
    case QEvent::KeyPress:
      if (auto *w = qobject_cast<QWidget *>(Watched); w && w->window() == this &&
                                                     static_cast<QKeyEvent *>(Event)->key() ==
                                                         Qt::Key_Escape)
        CloseWithResult(mrCancel);
      break;
    default:
      break;
  }
  return QWidget::eventFilter(Watched, Event);
}

bool TFormDropDown::event(QEvent *Event) {
  if (Event->type() == QEvent::WindowDeactivate && keepOpen_ <= 0 && !destroying_)
    CloseWithResult(mrNone);
  return QWidget::event(Event);
}

// ---------------------------------------------------------------------------------------
// Routines

TFormDropDown *ShowDropDownForm(QObject *Owner, QWidget *Anchor, QWidget *Content,
                                const TNotifyEvent &InitProc, int Alignment) {
  gLastClosingAnchor = nullptr;
  QWidget *parentForm = nullptr;
  if (auto *ownerWidget = qobject_cast<QWidget *>(Owner))
    parentForm = ownerWidget->window();
  else
    parentForm = QApplication::activeWindow();
  auto *form = new TFormDropDown(Owner, parentForm);
  // setParent hides a widget, hence the show() below; from here on the content is deleted with the
  // form.
  Content->setParent(form);
  Content->move(0, 0);
  Content->show();
  form->SetAnchor(Anchor);
  // InitProc may resize the content, so the form's size is read after it, and the position is
  // worked out from that size before the form is shown.
  if (InitProc) InitProc(Content);
  form->resize(Content->width(), Content->height());
  PlaceDropDown(form, Anchor, form->width(), form->height(), Alignment);
  form->show();
  form->raise();
  form->activateWindow();
  return form;
}

bool CanOpenDropDown(QWidget *Anchor) {
  // The mark is good for one click: it is cleared whatever the answer, so the next click on the
  // same button opens again. A null Anchor just clears it and gets true.
  const bool closedByThisPress = Anchor && Anchor == gLastClosingAnchor;
  gLastClosingAnchor = nullptr;
  if (closedByThisPress) SetAnchorDown(Anchor, false);
  return !closedByThisPress;
}

QPoint CalcDropDownPos(QPoint AnchorBottomLeft, QSize AnchorSize, int Width, int Height,
                       int Alignment, const QRect &Monitor) {
  QPoint p = AnchorBottomLeft;
  if (Alignment == 0)
    p.rx() += AnchorSize.width() - Width;
  else if (Alignment == 2)
    p.rx() += (AnchorSize.width() - Width) / 2;
  const int monitorRight = Monitor.x() + Monitor.width();
  const int monitorBottom = Monitor.y() + Monitor.height();
  // For an anchor 22 high with its bottom at 1060 and a form 150 high on a monitor ending at 1080,
  // 1210 is too low, so y becomes 1060 - 172 = 888 and the form ends at 1038, the anchor's top.
  if (p.y() + Height > monitorBottom) p.ry() -= AnchorSize.height() + Height;
  if (p.x() < Monitor.x()) p.setX(Monitor.x());
  // Checked last, so the right edge wins: a form wider than the monitor sticks out on the left.
  if (p.x() + Width > monitorRight) p.setX(monitorRight - Width);
  return p;
}

void PlaceDropDown(QWidget *Control, QWidget *Anchor, int Width, int Height, int Alignment) {
  QPoint p;
  if (Anchor) {
    const QPoint bottomLeft = Anchor->mapToGlobal(QPoint(0, Anchor->height()));
    p = CalcDropDownPos(bottomLeft, Anchor->size(), Width, Height, Alignment,
                        MonitorNearest(bottomLeft));
  } else {
    const QRect r = DesktopRect();
    p = QPoint((2 * r.x() + r.width() - Width) / 2, (2 * r.y() + r.height() - Height) / 2);
  }
  Control->setGeometry(p.x(), p.y(), Width, Height);
}

void SetAnchorDown(QWidget *Control, bool Down) {
  if (auto *speed = dynamic_cast<TSpeedButton *>(Control))
    speed->SetDown(Down);
  else if (auto *split = dynamic_cast<TWTSplitButton *>(Control))
    split->SetDroppedDown(Down);
}

void FitClientToChildren(QWidget *Control) {
  int right = 0, bottom = 0;
  for (QObject *child : Control->children()) {
    auto *w = qobject_cast<QWidget *>(child);
    // isHidden, not isVisible: a child that has been shown inside a parent still off screen counts
    // towards the size.
    if (!w || w->isWindow() || w->isHidden()) continue;
    right = std::max(right, w->x() + w->width());
    bottom = std::max(bottom, w->y() + w->height());
  }
  Control->resize(right, bottom);
}

void CloseParentForm(QWidget *Control, int ModalResult) {
  if (!Control) return;
  QWidget *form = Control->window();
  if (!form || form == Control) return;
  // A result of 0 lets the button supply its own. A form that is neither a drop-down nor a dialog
  // just closes, and the result is lost.
  if (ModalResult == 0)
    if (auto *button = dynamic_cast<TWTButton *>(Control)) ModalResult = button->ModalResult();
  if (auto *dropDown = dynamic_cast<TFormDropDown *>(form))
    dropDown->CloseWithResult(ModalResult);
  else if (auto *dialog = qobject_cast<QDialog *>(form))
    dialog->done(ModalResult);
  else
    form->close();
}

// ---------------------------------------------------------------------------------------
// TBaseDropDownCnt

TBaseDropDownCnt::TBaseDropDownCnt(QObject *Owner) : QObject(Owner) {}

TWTSpeedButton *TBaseDropDownCnt::Button() const { return button_; }
void TBaseDropDownCnt::SetButton(TWTSpeedButton *Value) { button_ = Value; }

void TBaseDropDownCnt::DropDown(QObject *) {
  if (!CanOpenDropDown(button_)) return;
  content_ = GetDropDownControl();
  if (!content_) return;
  // Passing this as the owner is what lets closeEvent find CloseUp.
  dropDownForm_ = ShowDropDownForm(
      this, button_, content_, [this](QObject *Sender) { InitDropDown(Sender); }, alignment_);
}

// ---------------------------------------------------------------------------------------
// TDropPanel

TDropPanel::TDropPanel(QWidget *Parent) : QWidget(Parent) {}

void TDropPanel::SetColor(TColor Value) {
  if (color_ == Value) return;
  color_ = Value;
  update();
}

void TDropPanel::paintEvent(QPaintEvent *) {
  QPainter canvas(this);
  // The panel's one-pixel raised bevel lies on its outer ring, which the black frame
  // covers, so the face and the frame are all there is to see.
  canvas.fillRect(rect(), ColorToQColor(color_));
  canvas.setPen(Qt::black);
  canvas.setBrush(Qt::NoBrush);
  // With a one-pixel pen drawRect covers one pixel more than its size, hence the - 1 that keeps
  // the frame inside the panel.
  canvas.drawRect(0, 0, width() - 1, height() - 1);
}
