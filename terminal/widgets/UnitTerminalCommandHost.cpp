// The host's default questions and messages: the terminal's own dialog form, modal over the
// host window.
#include "terminal/widgets/UnitTerminalCommandHost.h"

#include <QApplication>
#include <QCursor>
#include <QPointer>

#include "core/widgets/UnitExDialogs.h"
#include "terminal/widgets/UnitFormDialog.h"

namespace {

const QString kAttention = QStringLiteral("Внимание");

// The dialog deletes itself on closing; the answer is read before that.
bool RunMessage(QWidget *owner, const QString &text, const QString &second, const QString &first,
                QWidget *below = nullptr) {
  QPointer<TFormDialog> dialog = new TFormDialog(owner);
  dialog->SetupMessage(kAttention, text, second, first);
  // QRect::bottom() is the last row inside the frame, so one more is the first row below it: a
  // frame at top 100 and 30 high has its bottom at 129, and the dialog starts at 130.
  if (below)
    dialog->move(below->frameGeometry().left(), below->frameGeometry().bottom() + 1);
  else
    dialog->CenterOnOwner();
  // Every result but Accepted counts as a refusal.
  return dialog->exec() == QDialog::Accepted;
}

}  // namespace

bool TTerminalCommandHost::AskYesNo(const QString &text) {
  return RunMessage(HostWidget(), text, QStringLiteral("Нет"), QStringLiteral("Да"));
}

bool TTerminalCommandHost::AskOverwrite(const QString &text, QWidget *below) {
  return RunMessage(HostWidget(), text, QStringLiteral("Отмена"), QStringLiteral("Да"), below);
}

void TTerminalCommandHost::ShowError(const QString &text) {
  // There is nothing to decide here, so the second caption stays empty and the answer is dropped.
  RunMessage(HostWidget(), text, QString(), QStringLiteral("ОК"));
}

bool TTerminalCommandHost::InputQuery(const QString &caption, const QString &prompt,
                                      QString &value) {
  return ExInputQuery(HostWidget(), caption, prompt, value);
}

void TTerminalCommandHost::SetBusyCursor(bool busy) {
  // Qt keeps override cursors on a stack, so each call with true needs exactly one with false; a
  // missing one leaves the hourglass on.
  if (busy)
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  else
    QApplication::restoreOverrideCursor();
}
