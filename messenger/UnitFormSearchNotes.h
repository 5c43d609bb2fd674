// TFormSearchNotes, the small dialog of the notepad that finds notes whose name or text
// holds a word. It owns only its widgets and the identifiers of the notes found: the notes
// themselves are looked up again in the notes controller whenever a row is shown or opened,
// so a note deleted or a user switched meanwhile never leaves a row pointing at nothing.
//
// Search button:  idle ("Поиск") --click--> searching ("Стоп") --last note, or a click on
//                 "Стоп" after the current note--> idle
#pragma once

#include <QDialog>
#include <QPointer>

#include <cstdint>
#include <deque>
#include <functional>

class QProgressBar;
class TBrdPanel;
class TExVSTree;
class TFSEdit;
class TNoteDeskTops;
class TNoteList;
class TOneNote;
class TWTButton;
struct TVirtualNode;

class TFormSearchNotes : public QDialog {
 public:
  TFormSearchNotes(TNoteList *notes, TNoteDeskTops *desks, QWidget *parent = nullptr);
  ~TFormSearchNotes() override;

  // Runs a search for the text of eSearch, or stops the running one.
  void btnSearchClick();
  bool Searching() const { return searching_; }
  // The notes found, in list order; notes gone since are left out.
  QList<TOneNote *> Results() const;
  // The note of the focused row, else of the first selected one; none without.
  TOneNote *ChosenNote() const;
  // Opens the editor of the chosen row's note; false when no row names a live note.
  bool OpenChosen();
  void UpdateOk();
  void FitColumns();

  // Between the notes of a search, once each, before the note is looked at. Tests press
  // "Стоп" from here; the window itself needs nothing of it.
  std::function<void(int index)> OnNextNote;

  TBrdPanel *pnlTop = nullptr;
  TFSEdit *eSearch = nullptr;
  TWTButton *btnSearch = nullptr;
  QWidget *pnlResult = nullptr;
  TExVSTree *vtreeResults = nullptr;
  QWidget *pnlProgress = nullptr;
  QProgressBar *progressSearch = nullptr;
  TBrdPanel *pnlControl = nullptr;
  TWTButton *bOk = nullptr;
  TWTButton *bCancel = nullptr;

 protected:
  void showEvent(QShowEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void changeEvent(QEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void Search();
  void ResetSearchButton();
  bool Matches(TOneNote *note, const QString &query) const;
  TOneNote *NoteOf(TVirtualNode *node) const;
  void PlaceTopRow();

  TNoteList *notes_;       // not owned: the controller's list
  TNoteDeskTops *desks_;   // not owned: the controller's desks
  std::deque<std::int32_t> found_;  // node data points here; a deque keeps the addresses
  bool stop_ = false;
  bool searching_ = false;
  bool closeAfterSearch_ = false;
  bool fitting_ = false;
  bool holdsImages_ = false;
};

// Creates the dialog once for the notes and desks, then shows it in front, its button and
// columns updated. Returns the dialog.
TFormSearchNotes *OpenNoteSearch(TNoteList *notes, TNoteDeskTops *desks);
// The open dialog, or none.
TFormSearchNotes *FormSearchNotes();
