/*
 * Runs one shared search over the focused QTextEdit. FindKeyHandler turns a key press into either
 * an immediate search or a modal dialog, which is filled from FindState() and written back to it
 * only when accepted. Both paths end in FindNextIn, which branches on read-only, yet either branch
 * reaches the same FindWrapping. The position is not stored: the control's own selection marks
 * where the next search begins.
 */
#include "core/widgets/UnitOvantFindDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QTextEdit>

#include "core/widgets/UnitExDialogs.h"

namespace {

QTextDocument::FindFlags SearchFlags() {
  QTextDocument::FindFlags flags;
  if (FindState().MatchCase) flags |= QTextDocument::FindCaseSensitively;
  if (FindState().WholeWord) flags |= QTextDocument::FindWholeWords;
  return flags;
}

void ReportNotFound(QTextEdit *control) {
  ExMessageDlg(control->window(),
               QStringLiteral("Строка \"%1\" не найдена").arg(FindState().SearchText), mtWarning,
               MsgButtons(mbOK));
}

// Searches on from where the selection ends and, unless it started at the very beginning,
// once more from the start; the selection stays as it was when nothing is found.
void FindWrapping(QTextEdit *control) {
  const QString &text = FindState().SearchText;
  QTextDocument *doc = control->document();
  // Starting at the selection's end keeps a repeated search from finding the current hit again. In
  // "ab cab", searching "ab" selects 0..2, then from 2 selects 4..6, then from 6 finds nothing and
  // wraps to 0.
  const int from = control->textCursor().selectionEnd();
  QTextCursor found = doc->find(text, from, SearchFlags());
  // The second pass covers the whole text, so a sole occurrence that is already selected is found
  // again and no warning appears.
  if (found.isNull() && from > 0) found = doc->find(text, 0, SearchFlags());
  if (found.isNull()) {
    ReportNotFound(control);
    return;
  }
  control->setTextCursor(found);
  control->ensureCursorVisible();
}

void FindNextIn(QTextEdit *target) {
  // An empty search text ends here silently, so F3 before the first search shows no message.
  if (target == nullptr || FindState().SearchText.isEmpty()) return;
  if (target->isReadOnly()) {
    FindInRichView(target);
  } else {
    FindInRichEdit(target);
  }
}

}  // namespace

TFindState &FindState() {
  static TFindState state;
  return state;
}

TOvantFindDialog::TOvantFindDialog(QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName(QStringLiteral("OvantFindDialog"));
  setWindowTitle(QStringLiteral("Искать"));
  setFixedSize(369, 77);
  eSearch = new QLineEdit(this);
  eSearch->setObjectName(QStringLiteral("eSearch"));
  eSearch->setGeometry(8, 9, 273, 21);
  eSearch->setMaxLength(255);
  chWholeWord = new QCheckBox(QStringLiteral("Слово целиком"), this);
  chWholeWord->setObjectName(QStringLiteral("chWholeWord"));
  chWholeWord->setGeometry(8, 37, 129, 17);
  chMatchCase = new QCheckBox(QStringLiteral("Учесть регистр"), this);
  chMatchCase->setObjectName(QStringLiteral("chMatchCase"));
  chMatchCase->setGeometry(8, 56, 129, 17);
  Label1 = new QLabel(QStringLiteral("F3 - Найти далее"), this);
  Label1->setGeometry(152, 38, 85, 13);
  bOk = new QPushButton(QStringLiteral("Найти"), this);
  bOk->setObjectName(QStringLiteral("bOk"));
  bOk->setGeometry(289, 7, 75, 25);
  bOk->setDefault(true);
  bCancel = new QPushButton(QStringLiteral("Отмена"), this);
  bCancel->setObjectName(QStringLiteral("bCancel"));
  bCancel->setGeometry(289, 36, 75, 25);
  connect(bOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TOvantFindDialog::keyPressEvent(QKeyEvent *event) {
  // Both keys go through click(), so they take the same connections as the mouse.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    bOk->click();
  } else if (event->key() == Qt::Key_Escape) {
    bCancel->click();
  } else {
    QDialog::keyPressEvent(event);
    return;
  }
  event->accept();
}

bool FindKeyHandler(QKeyCombination key) {
  // The comparison includes modifiers, so Shift+F3 is not taken.
  const bool findNext = key == QKeyCombination(Qt::Key_F3);
  const bool findDialog = key == QKeyCombination(Qt::ControlModifier, Qt::Key_F);
  if (!findNext && !findDialog) return false;
  if (FindTarget() == nullptr) return false;
  if (findNext) {
    FindNext();
  } else {
    ShowFindDialog();
  }
  return true;
}

QTextEdit *FindTarget() {
  return qobject_cast<QTextEdit *>(QApplication::focusWidget());
}

void FindNext() {
  FindNextIn(FindTarget());
}

void ShowFindDialog() {
  // The target must be fetched before the dialog opens, because FindTarget() goes by focus and the
  // dialog takes it.
  QTextEdit *target = FindTarget();
  if (target == nullptr || target->window() == target) return;
  QWidget *form = target->window();
  TOvantFindDialog dialog(form);
  dialog.eSearch->setText(FindState().SearchText);
  dialog.eSearch->selectAll();
  dialog.chWholeWord->setChecked(FindState().WholeWord);
  dialog.chMatchCase->setChecked(FindState().MatchCase);
  // Centres on the owner's frame: with left 100 and width 800, x is 100 + (800 - 369) / 2 = 315.
  dialog.move(form->frameGeometry().left() + (form->frameGeometry().width() - dialog.width()) / 2,
              form->frameGeometry().top() + (form->frameGeometry().height() - dialog.height()) / 2);
  // Cancelling leaves the shared text and options as they were.
  if (dialog.exec() != QDialog::Accepted) return;
  FindState().WholeWord = dialog.chWholeWord->isChecked();
  FindState().MatchCase = dialog.chMatchCase->isChecked();
  FindState().SearchText = dialog.eSearch->text();
  FindNextIn(target);
}

void FindInRichEdit(QTextEdit *control) {
  FindWrapping(control);
}

void FindInRichView(QTextEdit *control) {
  FindWrapping(control);
}
