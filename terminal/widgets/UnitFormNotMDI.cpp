/*
 * Shows one frame in a top-level window that handles keys before the frame's controls get them.
 * WatchKeys puts the window's event filter on the frame, on the widgets inside it and on those
 * added later; HandleKey tries each key, and what it leaves unaccepted goes on to the control.
 * JobDone gets the outcome of a sent request as text from JobDoneText, shows it if there is one,
 * then closes the window or enables the default button again.
 */
#include "terminal/widgets/UnitFormNotMDI.h"

#include <QAbstractButton>
#include <QApplication>
#include <QChildEvent>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "connection/UnitJobs.h"
#include "core/widgets/UnitExDialogs.h"

TFormNotMDI::TFormNotMDI(QWidget *owner) : QWidget(owner, Qt::Window) {
  setWindowTitle(QStringLiteral("FormNotMDI"));
  resize(578, 391);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
}

void TFormNotMDI::SetFrame(QWidget *frame) {
  frame_ = frame;
  frame->setParent(this);
  layout()->addWidget(frame);
  WatchKeys(frame);
}

QString TFormNotMDI::JobDoneText(const TIdJob &job, bool &close) {
  // A failure of kind "none" is a failure too: only a job without error code succeeded.
  const auto *group = dynamic_cast<const TGroupOfJobs *>(&job);
  if (group ? !group->HasError() : !job.Failed()) {
    close = true;
    return {};
  }
  // Stays false for a failed single job and for a group in which no job succeeded, so the window
  // remains for another try.
  close = false;
  QString error;
  if (group) {
    error = group->GetErrorText();
    // A child that went out means the new request was posted; only the withdrawal of
    // the old one failed.
    if (group->SucceededCount() > 0) {
      close = true;
      return QStringLiteral("Не удалось удалить исходную заявку. \r\nОшибка \"%1\"").arg(error);
    }
  } else {
    error = job.ErrorText();
  }
  return QStringLiteral("Не удалось отправить заявку. \r\nОшибка \"%1\"").arg(error);
}

void TFormNotMDI::JobDone(TIdJob *job) {
  if (!job) return;
  bool close = false;
  const QString text = JobDoneText(*job, close);
  if (!text.isEmpty()) ExMessageDlg(this, text, mtError, MsgButtons(mbOK));
  if (close) {
    this->close();
  } else if (defaultButton_) {
    defaultButton_->setEnabled(true);
  }
}

void TFormNotMDI::closeEvent(QCloseEvent *event) {
  if (OnClose) {
    // A set handler takes over completely: hiding, freeing and accepting or refusing the event are
    // then its task.
    OnClose(this, event);
    return;
  }
  hide();
  // Left to the event loop, as the object is still handling its own close event.
  deleteLater();
  event->accept();
}

void TFormNotMDI::FormKeyDown(QKeyEvent *event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (event->key() == Qt::Key_Escape) {
    close();
  } else if (enter && (event->modifiers() & Qt::ControlModifier) && defaultButton_) {
    // A disabled button is not clicked, yet the key counts as handled and goes no further.
    if (defaultButton_->isEnabled()) defaultButton_->click();
  } else {
    event->ignore();
    return;
  }
  event->accept();
}

void TFormNotMDI::HandleKey(QKeyEvent *event) {
  // A key event arrives accepted. Clearing that first lets isAccepted() tell afterwards whether
  // the handler took the key, so a replaced handler has to accept what it uses.
  event->ignore();
  if (OnKeyDown) {
    OnKeyDown(this, event);
  } else {
    FormKeyDown(event);
  }
  // F1 goes to the owner window, which shows its help.
  if (!event->isAccepted() && event->key() == Qt::Key_F1 && parentWidget()) {
    QKeyEvent copy(QEvent::KeyPress, event->key(), event->modifiers());
    copy.ignore();
    QApplication::sendEvent(parentWidget()->window(), &copy);
    if (copy.isAccepted()) event->accept();
  }
}

void TFormNotMDI::keyPressEvent(QKeyEvent *event) {
  HandleKey(event);
  if (!event->isAccepted()) QWidget::keyPressEvent(event);
}

bool TFormNotMDI::eventFilter(QObject *watched, QEvent *event) {
  // The window sees the keys before the frame's controls do.
  if (event->type() == QEvent::KeyPress && watched != this) {
    auto *key = static_cast<QKeyEvent *>(event);
    HandleKey(key);
    if (key->isAccepted()) return true;
    // The flag HandleKey cleared is set again, so the control gets the event in the state in which
    // it was sent.
    key->accept();
  } else if (event->type() == QEvent::ChildAdded) {
    // Catches controls made after SetFrame; WatchKeys passes over children that are not widgets.
    WatchKeys(static_cast<QChildEvent *>(event)->child());
  }
  return QWidget::eventFilter(watched, event);
}

void TFormNotMDI::WatchKeys(QObject *object) {
  if (!object->isWidgetType()) return;
  // Qt keeps a filter once per object, so a widget met twice still reports each key once.
  object->installEventFilter(this);
  for (QObject *child : object->children()) WatchKeys(child);
}
