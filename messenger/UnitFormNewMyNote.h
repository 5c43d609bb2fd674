// TFormNewMyNote, the editor window of one note: the rich text with its formatting bar,
// Save and Delete, the attention and reminder buttons and the size indicator. It reads
// and writes the note only through the notes controller and follows the note's changes;
// at most one editor is open per note, and the module keeps the size they share.
//
// Editor:  bound --typing--> changed --Save--> bound
//          bound/changed --newer version, untouched--> bound (reloaded)
//          changed --newer version--> asked: Yes reloads, No keeps the typing, which the
//                                      next Save writes as the newest change
//          any --note deleted, or closed--> gone (freed)
#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class TAttentionOnCmp;
class TBaseCatContainer;
class TFSAltComboBox;
class TOneNote;
class TNoteEditorWindow;
class TReminderCmp;
class TRTFPanel;
class TWTRichEdit;
class TWTSpeedButton;
class TWTSplitButton;

// The largest content a note may be stored with, in bytes of RTF.
inline constexpr std::int64_t kNoteMaxContentSize = 63897;
// Below this the size label stays empty.
inline constexpr std::int64_t kNoteSizeShownFrom = 10240;
inline constexpr int kNoteNameMaxLength = 28;
inline constexpr char kNoteSettingsSection[] = "Notes";
inline constexpr char kNoteNewerVersionQuestion[] =
    "Заметка изменена на другом компьютере. Загрузить новую версию? Ваши несохранённые "
    "изменения будут потеряны.";

// The name a note takes from its text: the first line, shortened to max - 3 characters
// and "..." when longer than max; the current name when the text has no line break or
// begins with one.
QString DeriveNoteName(const QString &text, const QString &currentName, int maxLength);
// The toolbar's colour for a note colour (0 blue .. 4 white, others as blue).
QColor NoteToolbarColor(int colour);
// The first free cascade place for a window of that size on the desktop area, given the
// top-left corners windows already take.
QPoint NoteCascadePosition(const QRect &desktop, const QSize &window,
                           const QList<QPoint> &taken);

class TFormNewMyNote : public QWidget {
 public:
  explicit TFormNewMyNote(TBaseCatContainer *container, QWidget *parent = nullptr);
  ~TFormNewMyNote() override;

  // None once the note is gone.
  TOneNote *Note() const;
  std::int32_t NoteId() const { return noteId_; }
  void BindNote(TOneNote *note);
  void LoadContent();
  // The edit's content as RTF, cut at its first zero byte.
  QByteArray CurrentRtfText() const;
  QString DeriveName(const QString &currentName, int maxLength) const;
  bool IsChanged() const;
  void ShowSize();
  void TimerCheckSizeTimer();
  bool CheckSize();
  bool Save(bool onlyWhenChanged);
  void OnEvent(QObject *sender);
  void RefreshFromNote();
  void UpdateIcon();
  void BringToFront();
  std::int64_t RtfSize() const { return rtfSize_; }
  std::int32_t LoadedModTime() const { return loadedModTime_; }
  // Closed, or closing: no longer the note's editor.
  bool Closing() const { return closing_; }

  TWTRichEdit *Edit() const { return edit_; }
  TWTSpeedButton *SaveButton() const { return sbSave_; }
  TWTSpeedButton *DeleteButton() const { return sbDelete_; }
  TWTSpeedButton *AttentionButton() const { return sbAttentionOn_; }
  TWTSpeedButton *RemindButton() const { return sbRemind_; }
  TWTSpeedButton *BoldButton() const { return sbBold_; }
  TWTSpeedButton *ItalicButton() const { return sbItalic_; }
  TWTSpeedButton *UnderlineButton() const { return sbUnderLine_; }
  QPushButton *OkButton() const { return bOk_; }
  QLabel *SizeLabel() const { return lSize_; }
  TFSAltComboBox *FontSizeBox() const { return cFontSize_; }
  QWidget *Toolbar() const { return brdPTool_; }
  TReminderCmp *Reminder() const { return reminder_; }
  TAttentionOnCmp *Attention() const { return attention_; }
  QTimer &SizeTimer() { return timerCheckSize_; }

  // Asks the newer-version question; the question box unless a test sets it.
  static std::function<bool(QWidget *editor, const QString &question)> ConfirmReload;

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void changeEvent(QEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

 private:
  void FormCreate();
  void BuildForm();
  bool FormCloseQuery();
  void FormClose();
  bool FormKeyPress(QKeyEvent *event);
  bool FormShortCut(QKeyEvent *event);
  void FormResize();
  void ApplyToolbarColor();
  void RemoveReminderNotice();
  void AskAboutNewerVersion();
  bool ReloadWanted();

  TBaseCatContainer *container_;  // not owned
  TOneNote *note_ = nullptr;      // not owned; checked against the controller's list
  std::int32_t noteId_ = 0;
  std::int32_t loadedModTime_ = 0;
  QByteArray snapshot_;
  std::int64_t rtfSize_ = 0;
  std::int64_t enterTick_ = 0;
  bool keyPressInProgress_ = false;
  bool closing_ = false;
  bool askingReload_ = false;
  bool observing_ = false;
  bool imagesAcquired_ = false;
  QTimer timerCheckSize_;
  // Goes before the controls it watches, so it never hears from one being destroyed.
  std::unique_ptr<TRTFPanel> rtfPanel_;
  // Qt children:
  QWidget *pMain_ = nullptr;
  QWidget *brdPTool_ = nullptr;
  QWidget *bpMsg_ = nullptr;
  QWidget *panel2_ = nullptr;
  TWTRichEdit *edit_ = nullptr;
  TWTSpeedButton *sbBold_ = nullptr, *sbItalic_ = nullptr, *sbUnderLine_ = nullptr,
                 *sbStrikeOut_ = nullptr, *sbSave_ = nullptr, *sbDelete_ = nullptr,
                 *sbAttentionOn_ = nullptr, *sbRemind_ = nullptr;
  TWTSplitButton *sbFontColor_ = nullptr, *sbBgColor_ = nullptr;
  TFSAltComboBox *cFontSize_ = nullptr;
  QLabel *lSize_ = nullptr;
  QPushButton *bOk_ = nullptr;
  TAttentionOnCmp *attention_ = nullptr;
  TReminderCmp *reminder_ = nullptr;
};

// The editor of the note: the open one (brought to the front unless background) or a new
// one, placed in the cascade and shown minimised in the background case.
TFormNewMyNote *OpenNoteEditor(TOneNote *note, TBaseCatContainer *container, bool background);
TFormNewMyNote *FindNoteEditor(std::int32_t noteId);
int NoteEditorCount();
TFormNewMyNote *NoteEditor(int index);
// The editor as the notes controller opens its notes in it, with the controller's
// element container; the program installs it.
TNoteEditorWindow &NoteEditorWindow();
// The size the editors share, as read from the settings (-1 before the first read).
int RememberedNoteEditorWidth();
int RememberedNoteEditorHeight();
bool RememberedNoteEditorMaximized();
// Forgets the remembered size, so the next editor reads the settings again.
void ForgetNoteEditorSize();
