#include "shell/UnitRunEnd.h"

#include "core/widgets/UnitExDialogs.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QMetaObject>

#include <cassert>

namespace {

TRunEnd *gRunEnd = nullptr;

void PostExit(int exitCode) {
  if (QCoreApplication *app = QCoreApplication::instance()) {
    QMetaObject::invokeMethod(
        app, [exitCode] { QCoreApplication::exit(exitCode); }, Qt::QueuedConnection);
  }
}

}  // namespace

TRunEnd::TRunEnd() {
  assert(gRunEnd == nullptr);
  gRunEnd = this;
}

TRunEnd::~TRunEnd() {
  if (gRunEnd == this) gRunEnd = nullptr;
}

TRunEnd *TRunEnd::Current() {
  return gRunEnd;
}

void TRunEnd::Request(int exitCode) {
  if (!requested_) {
    requested_ = true;
    exitCode_ = exitCode;
  }
  // Closing a box returns from its exec, whose caller then removes it from the list.
  for (const QPointer<QMessageBox> &box : QList<QPointer<QMessageBox>>(boxes_)) {
    if (box) box->reject();
  }
  // Before the loop runs, an exit posted now could only end some nested loop early (a box,
  // a wait of the sign-in); the start sequence sees the request instead.
  if (looping_) PostExit(exitCode_);
}

void TRunEnd::RunLoop(const std::function<void()> &loop) {
  if (requested_ || !loop) return;
  looping_ = true;
  loop();
  looping_ = false;
}

bool TRunEnd::StartupBoxOpen() const {
  for (const QPointer<QMessageBox> &box : boxes_) {
    if (box) return true;
  }
  return false;
}

int TRunEnd::ExecStartupBox(QMessageBox &box) {
  if (requested_) return mrCancel;
  boxes_.append(QPointer<QMessageBox>(&box));
  const int result = RunExMessageDialog(box);
  boxes_.removeAll(QPointer<QMessageBox>(&box));
  return requested_ ? mrCancel : result;
}

void RequestRunEnd(int exitCode) {
  if (gRunEnd) {
    gRunEnd->Request(exitCode);
  } else {
    PostExit(exitCode);
  }
}

bool RunEndRequested() {
  return gRunEnd && gRunEnd->Requested();
}

int ExecStartupBox(QMessageBox &box) {
  return gRunEnd ? gRunEnd->ExecStartupBox(box) : RunExMessageDialog(box);
}
