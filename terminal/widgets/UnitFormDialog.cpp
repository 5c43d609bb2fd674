/*
 * Builds a fixed-size pop-up around either one edit field or a text with one or two buttons, and
 * sees to its closing. One of the two setup methods lays out the controls; the input box's button
 * leads to OkClick, which holds the dialog open while the completion handler runs and then closes
 * it or releases the hold. While the dialog is shown it filters the events of the whole
 * application, and event() closes it on losing the activation unless it is held or modal.
 */
#include "terminal/widgets/UnitFormDialog.h"

#include <QFontMetrics>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <algorithm>

#include "controls/UnitFlatStyle.h"
#include "core/UnitErrorGuard.h"

namespace {

constexpr int kGap = 6;
constexpr int kEditWidth = 280;
constexpr int kEditMaxLength = 255;
constexpr int kButtonWidth = 75;
constexpr int kMinMessageWidth = 230;
constexpr int kMinOwnerLeft = 10;

}  // namespace

TFormDialog::TFormDialog(QWidget *Owner)
    : QDialog(Owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("FormDialog"));
  setAttribute(Qt::WA_DeleteOnClose);
  // Every way of closing ends in done(): the close button, Esc, the buttons, close().
  connect(this, &QDialog::finished, this, [this] {
    if (OnClose) GuardBoundary("TFormDialog.FormClose", [&] { OnClose(this); }, this);
  });
}

void TFormDialog::SetupInput(const QString &Caption, const QString &Text,
                             TDialogCompleteEvent OnComplete, void *Data) {
  setWindowTitle(Caption);
  onComplete_ = std::move(OnComplete);
  data_ = Data;
  edit_ = new TFSEdit(this);  // owned by the dialog
  edit_->setMaxLength(kEditMaxLength);
  edit_->setText(Text);
  edit_->selectAll();
  edit_->setGeometry(kGap, kGap, kEditWidth, edit_->height());
  // 280 + 2 * 6 gives 292, so the button below starts at (292 - 75) / 2 = 108.
  const int clientWidth = kEditWidth + 2 * kGap;
  firstButton_ = new QPushButton(QStringLiteral("Ок"), this);  // owned by the dialog
  firstButton_->setDefault(true);
  // QRect::bottom() is the last row inside the rectangle, so 1 is added to reach the first free
  // row before the gap.
  firstButton_->setGeometry((clientWidth - kButtonWidth) / 2, edit_->geometry().bottom() + 1 + kGap,
                            kButtonWidth, edit_->height() + 3);
  connect(firstButton_, &QPushButton::clicked, this,
          [this] { GuardBoundary("TFormDialog.OkClick", [&] { OkClick(); }, this); });
  setFixedSize(clientWidth, firstButton_->geometry().bottom() + 1 + kGap);
  edit_->setFocus();
}

void TFormDialog::SetupMessage(const QString &Caption, const QString &Text,
                               const QString &SecondCaption, const QString &FirstCaption) {
  setWindowTitle(Caption);
  label_ = new QLabel(Text, this);  // owned by the dialog
  label_->move(kGap, kGap);
  label_->adjustSize();
  const int clientWidth = std::max(label_->width() + 2 * kGap, kMinMessageWidth);
  // One text line high whatever the text's length, so that a long message keeps
  // ordinary buttons.
  const int buttonHeight = QFontMetrics(label_->font()).height() + 2 * kGap;
  const int top = label_->geometry().bottom() + 1 + kGap;
  int left = (clientWidth - kButtonWidth) / 2;
  // Moving left by half a button and half a gap centres the pair. At the least width of 230 this
  // is 77 - 40 = 37; the second button then ends at 37 + 75 + 6 + 75 = 193, which leaves 37 on the
  // right too.
  if (!SecondCaption.isEmpty()) left -= (kButtonWidth + kGap) / 2;
  firstButton_ = new QPushButton(FirstCaption, this);  // owned by the dialog
  firstButton_->setDefault(true);
  firstButton_->setGeometry(left, top, kButtonWidth, buttonHeight);
  connect(firstButton_, &QPushButton::clicked, this, &QDialog::accept);
  if (!SecondCaption.isEmpty()) {
    secondButton_ = new QPushButton(SecondCaption, this);  // owned by the dialog
    secondButton_->setGeometry(left + kButtonWidth + kGap, top, kButtonWidth, buttonHeight);
    connect(secondButton_, &QPushButton::clicked, this, &QDialog::reject);
  }
  setFixedSize(clientWidth, top + buttonHeight + kGap);
  firstButton_->setFocus();
}

void TFormDialog::CenterOnOwner() {
  const QWidget *owner = parentWidget();
  // The frame of a widget that is no window is relative to its parent, not to the screen, so it
  // cannot serve for centring.
  if (!owner || !owner->isWindow()) return;
  const QRect area = owner->frameGeometry();
  const QSize size = frameGeometry().size();
  const int left = area.left() + (area.width() - size.width()) / 2;
  const int top = area.top() + (area.height() - size.height()) / 2;
  move(std::max(left, kMinOwnerLeft), top);
}

void TFormDialog::SetKeepOpen(bool Keep) {
  if (Keep == keepOpen_) return;
  keepOpen_ = Keep;
  // Makes up for an activation lost during the hold, which event() let pass.
  if (!Keep && isVisible() && !isActiveWindow()) close();
}

void TFormDialog::OkClick() {
  // A window the handler opens takes the activation away; without the hold event() would close the
  // dialog while the handler still runs.
  SetKeepOpen(true);
  bool close = true;
  TScopeExit finally([&] {
    if (close) {
      // The hold stays on along this path, so the deactivation that comes with closing does not
      // call close() again.
      this->close();
    } else {
      SetKeepOpen(false);
    }
  });
  if (onComplete_) onComplete_(data_, this, close);
}

bool TFormDialog::event(QEvent *Event) {
  if (Event->type() == QEvent::WindowDeactivate && isVisible() && !keepOpen_ && !isModal()) {
    close();
  }
  return QDialog::event(Event);
}

void TFormDialog::showEvent(QShowEvent *Event) {
  QDialog::showEvent(Event);
  // An application filter sees the events of other windows as well, hence the check of the target
  // in eventFilter; hideEvent takes it out again.
  qApp->installEventFilter(this);
}

void TFormDialog::hideEvent(QHideEvent *Event) {
  qApp->removeEventFilter(this);
  QDialog::hideEvent(Event);
}

bool TFormDialog::eventFilter(QObject *Watched, QEvent *Event) {
  const QEvent::Type type = Event->type();
  if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
  auto *target = qobject_cast<QWidget *>(Watched);
  // isAncestorOf looks only within the same window, so a message box opened over this dialog keeps
  // its own Esc and F1.
  if (!target || (target != this && !isAncestorOf(target))) return false;
  const int key = static_cast<QKeyEvent *>(Event)->key();
  if (key == Qt::Key_Escape) {
    // Closed when the key comes up, so that its release reaches no other window.
    if (type == QEvent::KeyRelease) close();
    // The press is swallowed as well, since QDialog would otherwise reject on it at once.
    return true;
  }
  if (key == Qt::Key_F1 && type == QEvent::KeyPress && OnHelp) {
    GuardBoundary("TFormDialog.ShowHelp", [&] { OnHelp(this, HelpSubject); }, this);
    return true;
  }
  return false;
}
