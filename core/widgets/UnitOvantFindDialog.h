// Find in every multi-line rich text of the program: Ctrl+F opens the find dialog for the
// focused rich edit or view, F3 finds the next occurrence of the last search text. The
// search text and its options are shared by all windows for the whole run.
#pragma once

#include <QDialog>
#include <QKeyCombination>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;

struct TFindState {
  QString SearchText;
  bool MatchCase = false;
  bool WholeWord = false;
};
TFindState &FindState();

class TOvantFindDialog : public QDialog {
 public:
  explicit TOvantFindDialog(QWidget *parent = nullptr);

  QLineEdit *eSearch;
  QCheckBox *chWholeWord;
  QCheckBox *chMatchCase;
  QLabel *Label1;
  QPushButton *bOk;
  QPushButton *bCancel;

 protected:
  void keyPressEvent(QKeyEvent *event) override;
};

// F3 and Ctrl+F; true whenever the focused control is a find target for those keys.
bool FindKeyHandler(QKeyCombination key);
// The focused rich edit or rich view (a QTextEdit or QTextBrowser), else none.
QTextEdit *FindTarget();
void FindNext();
void ShowFindDialog();
// From the end of the selection, then once more from the start. An editable text is a
// rich edit, a read-only one a rich view; both wrap round once.
void FindInRichEdit(QTextEdit *control);
void FindInRichView(QTextEdit *control);
