/*
 * Shows one note per window, lets the user edit it, and stores the result back through the notes
 * controller. The window builds its controls, binds to a note and fills the text, then keeps an
 * RTF snapshot of what it loaded; differences from that snapshot, or from the name derived from
 * the first line, are what count as a change. Button clicks, key presses and controller signals
 * all end in the same few steps: check the size, save, reload or close. A module-wide list holds
 * the editors until they are freed, and one remembered window size is shared between them. The
 * note pointer is not owned, so it has to be looked up again through Note() before use, above all
 * after a dialog.
 */
#include "messenger/UnitFormNewMyNote.h"

#include "controls/UnitChooseColor.h"
#include "controls/UnitColors.h"
#include "controls/UnitFlatStyle.h"
#include "controls/UnitImageList.h"
#include "controls/UnitOvantManager.h"
#include "controls/UnitPlainDropTarget.h"
#include "controls/UnitResImages.h"
#include "controls/UnitRTFPanel.h"
#include "controls/UnitRtfText.h"
#include "controls/UnitWTRichEdit.h"
#include "controls/UnitWTSpeedButton.h"
#include "controls/UnitWTSplitButton.h"
#include "core/SDK/UnitIniFile.h"
#include "core/UnitErrorGuard.h"
#include "core/UnitLog.h"
#include "core/base/UnitStrUtils.h"
#include "core/widgets/UnitExDialogs.h"
#include "core/widgets/UnitHelpHandler.h"
#include "messenger/UnitControlNotepad.h"
#include "messenger/UnitMsgManager.h"
#include "messenger/UnitRemindDropDown.h"
#include "messenger/UnitSyncBlinker.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace {

const QString kNoteEditorHelpTopic = QStringLiteral("::/3.Application_Notes/4.Note_name_window.htm");
const QString kSaveStrip = QStringLiteral("ACT_SOUND_FILE");

// The editors in opening order; each removes itself when it is freed.
std::vector<TFormNewMyNote *> &Editors() {
  static std::vector<TFormNewMyNote *> editors;
  return editors;
}

// The size all editors share; -1 until read from the settings.
struct TRememberedSize {
  int Width = -1;
  int Height = -1;
  bool Maximized = false;
};
TRememberedSize &Remembered() {
  static TRememberedSize size;
  return size;
}

// Reads the settings only while a dimension is still negative. After that the values in memory
// rule, including those FormClose puts there before they reach the settings.
void ReadRememberedSize() {
  TRememberedSize &size = Remembered();
  if (size.Width >= 0 && size.Height >= 0) return;
  TIniFileHolder ini;
  const QString section = QString::fromLatin1(kNoteSettingsSection);
  size.Width = ini->GetInteger(QStringLiteral("typeFormWidth"), 450, section);
  size.Height = ini->GetInteger(QStringLiteral("typeFormHeight"), 400, section);
  size.Maximized = ini->GetBool(QStringLiteral("typeFormMaximized"), false, section);
}

// Writes whatever is remembered, so FormClose fills in the size first; otherwise the -1 markers
// could end up in the settings.
void WriteRememberedSize() {
  const TRememberedSize &size = Remembered();
  TIniFileHolder ini;
  const QString section = QString::fromLatin1(kNoteSettingsSection);
  ini->SetInteger(QStringLiteral("typeFormWidth"), size.Width, section);
  ini->SetInteger(QStringLiteral("typeFormHeight"), size.Height, section);
  ini->SetBool(QStringLiteral("typeFormMaximized"), size.Maximized, section);
}

// The bar above the text: a horizontal gradient from the note's colour to the window's.
class TNoteToolPanel : public QWidget {
 public:
  explicit TNoteToolPanel(QWidget *parent) : QWidget(parent) {}
  void SetColor(const QColor &color) {
    color_ = color;
    update();
  }
  QColor Color() const { return color_; }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    // The gradient spans the current width and is rebuilt on each paint, so it follows a resize
    // without any stored state.
    QLinearGradient gradient(0, 0, width(), 0);
    gradient.setColorAt(0, color_);
    gradient.setColorAt(1, palette().color(QPalette::Window));
    painter.fillRect(rect(), gradient);
  }

 private:
  QColor color_;
};

// The parent owns the button, but placing it in a layout is left to the caller. Only the minimum
// width is set, so a longer caption or an icon can widen the button.
TWTSpeedButton *ToolButton(QWidget *parent, const char *name, const QString &caption) {
  auto *button = new TWTSpeedButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->SetCaption(caption);
  button->SetFlat(true);
  button->setFixedHeight(22);
  button->setMinimumWidth(23);
  return button;
}

}  // namespace

// Empty by default, in which case ReloadWanted shows the real question box.
std::function<bool(QWidget *, const QString &)> TFormNewMyNote::ConfirmReload;

// With a limit of 28, "Milk\nEggs" gives "Milk", a first line of exactly 28 characters stays
// whole, and one of 40 becomes its first 25 characters plus "...", again 28. "Milk" without a line
// break keeps the current name, so a note is not renamed while its first line is still being
// typed.
QString DeriveNoteName(const QString &text, const QString &currentName, int maxLength) {
  qsizetype lineEnd = -1;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    // Plain line ends and the Unicode separators all count, so the result does not depend on how
    // the text was taken from the document.
    if (c == u'\r' || c == u'\n' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator) {
      lineEnd = i;
      break;
    }
  }
  // Covers both cases at once: -1 when no break was found and 0 when the text begins with one,
  // which would give an empty name.
  if (lineEnd <= 0) return currentName;
  const QString line = text.left(lineEnd);
  // The test for more than 3 keeps the cut length positive; with a smaller limit the line is
  // returned uncut.
  if (maxLength > 3 && line.size() > maxLength) return line.left(maxLength - 3) + QStringLiteral("...");
  return line;
}

QColor NoteToolbarColor(int colour) {
  switch (colour) {
    case 1: return QColor(255, 246, 166);
    case 2: return QColor(150, 226, 150);
    case 3: return QColor(255, 167, 167);
    // Taken from the application palette rather than fixed, so this colour follows the current
    // theme.
    case 4: return QApplication::palette().color(QPalette::Button);
    default: return QColor(167, 183, 243);
  }
}

// Each step down a row moves 24 down and 12 right, and each new column starts 24 further right.
// For a 450x400 window on a 1024x768 desktop at 0,0 there are 534 / 24 = 22 columns and 328 / 24 =
// 13 rows, tried as (40,40), (52,64), (64,88) and so on. Only an exact match with a taken corner
// rules a place out.
QPoint NoteCascadePosition(const QRect &desktop, const QSize &window, const QList<QPoint> &taken) {
  const int columns = (desktop.width() - window.width() - 40) / 24;
  const int rows = (desktop.height() - window.height() - 40) / 24;
  for (int i = 0; i < columns; ++i) {
    for (int j = 0; j < rows; ++j) {
      const QPoint candidate(desktop.left() + 40 + 24 * i + 12 * j, desktop.top() + 40 + 24 * j);
      if (!taken.contains(candidate)) return candidate;
    }
  }
  // Reached when every place is taken, or when the window is too large for the desktop and a count
  // is zero or negative, so that no place was tried.
  return desktop.topLeft() + QPoint(40, 40);
}

// ---------------------------------------------------------------------------------------
// TFormNewMyNote

TFormNewMyNote::TFormNewMyNote(TBaseCatContainer *container, QWidget *parent)
    : QWidget(parent, Qt::Window), container_(container) {
  // An accepted close leads Qt to free the window later, from the event loop. Callers must not
  // delete an editor, nor keep its pointer past a close.
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName(QStringLiteral("FormNewMyNote"));
  Editors().push_back(this);
  FormCreate();
}

// Qt deletes the child widgets only after this body has run, so edit_ still exists when it is
// unregistered.
TFormNewMyNote::~TFormNewMyNote() {
  auto &editors = Editors();
  editors.erase(std::remove(editors.begin(), editors.end(), this), editors.end());
  if (edit_) UnregisterRichControl(edit_);
  if (imagesAcquired_) ReleaseResourceImages();
}

// Only creates and lays out the controls; FormCreate connects them afterwards. The Qt parents own
// everything made here.
void TFormNewMyNote::BuildForm() {
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  pMain_ = new QWidget(this);
  pMain_->setObjectName(QStringLiteral("pMain"));
  pMain_->setMinimumSize(200, 200);
  outer->addWidget(pMain_);
  auto *column = new QVBoxLayout(pMain_);
  column->setContentsMargins(3, 3, 3, 3);
  column->setSpacing(2);

  auto *tool = new TNoteToolPanel(pMain_);
  brdPTool_ = tool;
  brdPTool_->setObjectName(QStringLiteral("BrdPTool"));
  brdPTool_->setFixedHeight(28);
  auto *toolRow = new QHBoxLayout(brdPTool_);
  toolRow->setContentsMargins(3, 3, 3, 3);
  toolRow->setSpacing(1);
  sbBold_ = ToolButton(brdPTool_, "sbBold", QStringLiteral("Ж"));
  sbItalic_ = ToolButton(brdPTool_, "sbItalic", QStringLiteral("К"));
  sbUnderLine_ = ToolButton(brdPTool_, "sbUnderLine", QStringLiteral("Ч"));
  sbStrikeOut_ = ToolButton(brdPTool_, "sbStrikeOut", QStringLiteral("З"));
  QFont bold = sbBold_->font();
  bold.setBold(true);
  sbBold_->setFont(bold);
  QFont italic = sbItalic_->font();
  italic.setItalic(true);
  sbItalic_->setFont(italic);
  QFont underline = sbUnderLine_->font();
  underline.setUnderline(true);
  sbUnderLine_->setFont(underline);
  QFont strike = sbStrikeOut_->font();
  strike.setStrikeOut(true);
  sbStrikeOut_->setFont(strike);
  for (TWTSpeedButton *b : {sbBold_, sbItalic_, sbUnderLine_, sbStrikeOut_}) toolRow->addWidget(b);
  toolRow->addSpacing(8);
  sbFontColor_ = new TWTSplitButton(brdPTool_);
  sbFontColor_->setObjectName(QStringLiteral("sbFontColor"));
  sbFontColor_->SetCaption(QStringLiteral("A"));
  sbBgColor_ = new TWTSplitButton(brdPTool_);
  sbBgColor_->setObjectName(QStringLiteral("sbBgColor"));
  sbBgColor_->SetCaption(QStringLiteral("a "));
  for (TWTSplitButton *b : {sbFontColor_, sbBgColor_}) {
    b->setFixedSize(32, 22);
    toolRow->addWidget(b);
  }
  toolRow->addSpacing(8);
  cFontSize_ = new TFSAltComboBox(brdPTool_);
  cFontSize_->setObjectName(QStringLiteral("cFontSize"));
  // An editable box has a line edit of its own, which FormCreate needs because key presses arrive
  // there.
  cFontSize_->setEditable(true);
  cFontSize_->setEditText(QStringLiteral("12"));
  cFontSize_->setFixedWidth(50);
  toolRow->addWidget(cFontSize_);
  // The stretch takes up the spare width, which keeps Save and Delete at the right edge.
  toolRow->addStretch();
  sbSave_ = ToolButton(brdPTool_, "sbSave", QStringLiteral("Сохранить"));
  sbDelete_ = ToolButton(brdPTool_, "sbDelete", QStringLiteral("Удалить"));
  toolRow->addWidget(sbSave_);
  toolRow->addWidget(sbDelete_);
  column->addWidget(brdPTool_);

  // Left empty here: FormCreate adds the rich edit to this layout. The stretch factor of 1 gives
  // it all the extra height when the window grows.
  bpMsg_ = new QWidget(pMain_);
  bpMsg_->setObjectName(QStringLiteral("bpMsg"));
  auto *msgLayout = new QVBoxLayout(bpMsg_);
  msgLayout->setContentsMargins(0, 0, 0, 0);
  column->addWidget(bpMsg_, 1);

  panel2_ = new QWidget(pMain_);
  panel2_->setObjectName(QStringLiteral("Panel2"));
  panel2_->setFixedHeight(30);
  auto *bottomRow = new QHBoxLayout(panel2_);
  bottomRow->setContentsMargins(0, 3, 0, 0);
  sbAttentionOn_ = ToolButton(panel2_, "sbAttentionOn", QStringLiteral("Не забыть"));
  sbRemind_ = ToolButton(panel2_, "sbRemind", QStringLiteral("Напомнить"));
  lSize_ = new QLabel(panel2_);
  lSize_->setObjectName(QStringLiteral("lSize"));
  lSize_->setAlignment(Qt::AlignCenter);
  bOk_ = new QPushButton(QStringLiteral("OK"), panel2_);
  bOk_->setObjectName(QStringLiteral("bOk"));
  bottomRow->addWidget(sbAttentionOn_);
  bottomRow->addWidget(sbRemind_);
  bottomRow->addWidget(lSize_, 1);
  bottomRow->addWidget(bOk_);
  column->addWidget(panel2_);
}

// BuildForm has to come first, since everything below works on the controls it creates. No note is
// known yet; BindNote supplies it later.
void TFormNewMyNote::FormCreate() {
  BuildForm();
  timerCheckSize_.setInterval(500);
  connect(&timerCheckSize_, &QTimer::timeout, this,
          [this] { GuardBoundary("TFormNewMyNote.TimerCheckSizeTimer", [&] { TimerCheckSizeTimer(); }, this); });

  edit_ = new TWTRichEdit(bpMsg_);
  edit_->setObjectName(QStringLiteral("reMsg"));
  edit_->setFrameShape(QFrame::NoFrame);
  // 13 pixels on a 96 dpi screen, in points so the size box can show it.
  QFont font = edit_->font();
  font.setPointSize(10);
  edit_->setFont(font);
  edit_->document()->setDefaultFont(font);
  edit_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  edit_->setTabChangesFocus(false);
  bpMsg_->layout()->addWidget(edit_);
  setTabOrder(edit_, cFontSize_);
  // The window opens with the keyboard in the text; the first focusable widget would
  // be the font size box above it.
  edit_->setFocus(Qt::OtherFocusReason);
  // Starting a running timer restarts it, so the size is measured half a second after the last
  // change and not on each keystroke, which would write the whole document as RTF every time.
  connect(edit_, &QTextEdit::textChanged, this, [this] { timerCheckSize_.start(); });
  edit_->installEventFilter(this);
  // Dropped text goes in as plain text and dropped files as links to them; elements dragged
  // from the directory or the contact list go in as their references (that filter is
  // installed last, so it is asked first).
  (new TNembRichEditCOMDrop(this))->SetRichEdit(edit_);
  WatchElementDrops(edit_);
  lSize_->clear();

  rtfPanel_ = std::make_unique<TRTFPanel>();
  rtfPanel_->Bind(edit_, sbBold_, sbItalic_, sbUnderLine_, sbStrikeOut_, cFontSize_, sbFontColor_,
                  sbBgColor_);
  // After the panel's own filter, so this one runs first and lets the panel go on.
  cFontSize_->installEventFilter(this);
  if (cFontSize_->lineEdit()) cFontSize_->lineEdit()->installEventFilter(this);

  // The images must be acquired before the list is fetched below; the flag makes the destructor
  // release them once.
  AcquireResourceImages();
  imagesAcquired_ = true;
  attention_ = new TAttentionOnCmp(this);
  attention_->SetButton(sbAttentionOn_);
  reminder_ = new TReminderCmp(this);
  reminder_->SetButton(sbRemind_);
  reminder_->SetIconChanger(std::make_unique<TFormIconChanger>(this));
  // The components report through the same handler as the buttons, and OnEvent picks the branch by
  // comparing the sender's pointer.
  attention_->OnChange = [this](QObject *sender) { OnEvent(sender); };
  reminder_->OnChange = [this](QObject *sender) { OnEvent(sender); };

  TImageList *images = GetResImageList();
  sbSave_->setToolTip(QStringLiteral("Сохранить заметку"));
  sbSave_->SetAutoWidth(true);
  sbSave_->SetImages(images);
  sbSave_->SetImageIndex(GetResImageIndex(kSaveStrip, 2));
  sbSave_->SetDisabledImageIndex(GetResImageIndex(kSaveStrip, 3));
  sbDelete_->setToolTip(QStringLiteral("Удалить заметку"));
  sbDelete_->SetAutoWidth(true);
  sbDelete_->SetImages(images);
  sbDelete_->SetImageIndex(GetResImageIndex(QStringLiteral("BTN_DELETE"), 0));
  sbSave_->OnClick = [this](QObject *sender) { OnEvent(sender); };
  sbDelete_->OnClick = [this](QObject *sender) { OnEvent(sender); };
  connect(bOk_, &QPushButton::clicked, this, [this] { OnEvent(bOk_); });

  edit_->SetAutoUrlDetect(true);
  edit_->OnLinkClick = [this](QObject *, bool &handled) {
    // Without a manager the click stays marked as unhandled, leaving it to the edit.
    if (TOvantManager *manager = GetOvantManager()) {
      manager->OpenLink(nullptr, edit_->LinkText());
      handled = true;
    }
  };
  // Pasted text arrives as plain text, whatever the clipboard offers.
  edit_->SetPlainTextClipboard(true);
  // Paired with UnregisterRichControl in the destructor.
  RegisterRichControl(edit_);
  setProperty("HelpTopic", kNoteEditorHelpTopic);
  sbSave_->setEnabled(false);
}

TOneNote *TFormNewMyNote::Note() const {
  if (!note_) return nullptr;
  // The controller frees its notes; only one still in its list is ours to touch.
  TControlNotepad *notepad = ControlNotepad();
  // The lookup uses the stored id and then compares pointers, so note_ is never dereferenced while
  // it may already be freed. Comparing the pointers also rejects a different object that now
  // carries the same id.
  if (!notepad || notepad->Notes().FindById(noteId_) != note_) return nullptr;
  return note_;
}

// The pointer and the id are set before anything else because the colour, icon and content steps
// all go through Note(). A null note leaves the window unbound and its content untouched.
void TFormNewMyNote::BindNote(TOneNote *note) {
  note_ = note;
  noteId_ = note ? note->Id() : 0;
  if (!note) return;
  setWindowTitle(note->Name());
  ApplyToolbarColor();
  GuardBoundary("TFormNewMyNote.BindNote", [&] {
    TControlNotepad *notepad = ControlNotepad();
    // The id serves as the tag name in both stored objects: note 17 finds its attention mark and
    // its reminder under "17".
    const QString tag = QString::number(noteId_);
    attention_->SetStoredObject(notepad ? notepad->AttentionObject() : nullptr);
    attention_->SetTagName(tag);
    reminder_->SetStoredObject(notepad ? notepad->RemindersObject() : nullptr);
    reminder_->SetTagName(tag);
  });
  // Connected only once, even if another note is bound later; a second set of connections would
  // run each handler twice. The handlers read the members when they run, so they follow the note
  // bound at that time.
  if (TControlNotepad *notepad = ControlNotepad(); notepad && !observing_) {
    observing_ = true;
    connect(notepad, &TControlNotepad::NotesChanged, this, [this](const QList<TOneNote *> &notes) {
      // Compares pointers only, so nothing is read from the listed notes. Changes to other notes
      // are ignored.
      const bool listed = std::any_of(notes.begin(), notes.end(),
                                      [this](TOneNote *n) { return n && n == note_; });
      if (listed) GuardBoundary("TFormNewMyNote.RefreshFromNote", [&] { RefreshFromNote(); }, this);
    });
    connect(notepad, &TControlNotepad::NotesCleared, this, [this] {
      // Another user's notes: this one is gone without a question.
      GuardBoundary("TFormNewMyNote.NotesCleared", [&] {
        // With the pointer cleared, Note() gives null and the refresh takes its closing branch.
        note_ = nullptr;
        RefreshFromNote();
      }, this);
    });
    connect(notepad, &TControlNotepad::AttentionChanged, this, [this] {
      GuardBoundary("TFormNewMyNote.AttentionChanged", [&] {
        attention_->LoadMark();
        UpdateIcon();
      }, this);
    });
    connect(notepad, &TControlNotepad::RemindersChanged, this, [this] {
      GuardBoundary("TFormNewMyNote.RemindersChanged", [&] { reminder_->LoadFromObject(); }, this);
    });
  }
  UpdateIcon();
  LoadContent();
}

// The cast holds because BuildForm puts a TNoteToolPanel into brdPTool_. Without a note, colour 0
// gives the blue default.
void TFormNewMyNote::ApplyToolbarColor() {
  TOneNote *note = Note();
  static_cast<TNoteToolPanel *>(brdPTool_)->SetColor(NoteToolbarColor(note ? note->Colour() : 0));
}

void TFormNewMyNote::LoadContent() {
  TOneNote *note = Note();
  TControlNotepad *notepad = ControlNotepad();
  // Taken before the content is read, so a later RefreshFromNote reloads only for a time newer
  // than this one.
  if (note) loadedModTime_ = note->ModTime();
  int contentType = 0;
  QByteArray content;
  if (note && notepad && notepad->LoadNoteContent(noteId_, contentType, content)) {
    // Keeps textChanged from firing while the text is replaced, so that loading does not start the
    // size timer as typing would.
    const QSignalBlocker quiet(edit_);
    if (contentType != kNoteContentRtf) {
      // Every content type other than RTF is taken as text in code page 1251.
      edit_->setPlainText(AnsiToWide1251(content));
    } else {
      try {
        ReadRtf(content, *edit_->document());
      } catch (const ERtfError &error) {
        // What cannot be read as RTF is still the user's text: it is shown as it is
        // stored rather than lost.
        WriteLog(QStringLiteral("Заметка %1: %2").arg(noteId_).arg(QString::fromUtf8(error.what())));
        edit_->setPlainText(AnsiToWide1251(content));
      }
    }
    sbSave_->setEnabled(false);
    edit_->document()->setModified(false);
  }
  edit_->moveCursor(QTextCursor::Start);
  // The snapshot is the document written out again, not the stored bytes. The writer may phrase
  // the same text differently, and a comparison with the stored bytes would then report a change
  // nobody made.
  snapshot_ = CurrentRtfText();
  rtfSize_ = snapshot_.size();
  // Sets the Save button again by IsChanged, so it can be enabled right after loading when the
  // first line gives a name other than the stored one.
  ShowSize();
  // The size has just been measured, so a measurement still pending from earlier typing is
  // dropped.
  timerCheckSize_.stop();
}

// The size check, the change test, the snapshot and the saved content all use this one form, which
// is why their results can be compared with each other. It writes the whole document on each call.
QByteArray TFormNewMyNote::CurrentRtfText() const {
  QByteArray rtf = WriteRtf(*edit_->document());
  const qsizetype zero = rtf.indexOf('\0');
  if (zero >= 0) rtf.truncate(zero);
  return rtf;
}

QString TFormNewMyNote::DeriveName(const QString &currentName, int maxLength) const {
  return DeriveNoteName(edit_->toPlainText(), currentName, maxLength);
}

// The cheaper name test comes first; the document is written as RTF only when the name agrees.
// Without a note the name compared is empty.
bool TFormNewMyNote::IsChanged() const {
  TOneNote *note = Note();
  const QString name = note ? note->Name() : QString();
  return DeriveName(name, kNoteNameMaxLength) != name || CurrentRtfText() != snapshot_;
}

void TFormNewMyNote::ShowSize() {
  QPalette palette = lSize_->palette();
  // 10239 bytes show nothing, 10240 to 63897 are shown in black, and 63898 or more in red together
  // with the mark on the Save button.
  if (rtfSize_ < kNoteSizeShownFrom) {
    lSize_->clear();
  } else {
    lSize_->setText(QStringLiteral("Размер: ") + FormatByteSize(rtfSize_));
    palette.setColor(QPalette::WindowText, rtfSize_ > kNoteMaxContentSize ? QColor(Qt::red) : QColor(Qt::black));
  }
  lSize_->setPalette(palette);
  sbSave_->setEnabled(IsChanged());
  sbSave_->SetOverlayImageIndex(rtfSize_ > kNoteMaxContentSize
                                    ? GetResImageIndex(QStringLiteral("MARK_UNDER"), 4)
                                    : -1);
}

void TFormNewMyNote::TimerCheckSizeTimer() {
  // The timer repeats by nature; stopping it here makes it fire once for each pause in typing.
  timerCheckSize_.stop();
  rtfSize_ = CurrentRtfText().size();
  ShowSize();
}

// Must be called before Save, which does not check the size itself. The limit is inclusive: 63897
// bytes pass.
bool TFormNewMyNote::CheckSize() {
  // A running timer means the text changed after the last measurement, so the size is measured now
  // instead of judging by an old value.
  if (timerCheckSize_.isActive()) TimerCheckSizeTimer();
  if (rtfSize_ <= kNoteMaxContentSize) return true;
  BringToFront();
  ExMessageDlg(this, QStringLiteral("Размер заметки превышает ") + FormatByteSize(kNoteMaxContentSize),
               mtError, MsgButtons(mbOK));
  return false;
}

bool TFormNewMyNote::Save(bool onlyWhenChanged) {
  TOneNote *note = Note();
  TControlNotepad *notepad = ControlNotepad();
  if (!note || !notepad) return false;
  // Nothing to write counts as success, so OK on an unchanged note simply closes the window.
  if (onlyWhenChanged && !IsChanged()) return true;
  // The new time is the later of the clock and the note's own time plus one: with the clock at
  // 1000 and the note at 1005 it becomes 1006. A computer whose clock runs behind therefore still
  // produces the newest version.
  return GuardedValue("TFormNewMyNote.Save", false, [&] {
    // A version kept over a newer one from elsewhere must be the newest when it leaves.
    const std::int32_t time =
        std::max(NoteTimeOf(LocalSecondsOf(QDateTime::currentDateTime())), note->ModTime() + 1);
    const QString name = DeriveName(note->Name(), kNoteNameMaxLength);
    const QByteArray content = CurrentRtfText();
    // The controller tells the editors of the change while it saves: this one already
    // shows that version.
    const std::int32_t previous = loadedModTime_;
    loadedModTime_ = time;
    const bool saved = notepad->UpdateNote(*note, time, true, content, name, kNoteContentRtf);
    if (saved) {
      // Moves only on success; after a failed save the old snapshot stays and the text still
      // counts as changed.
      snapshot_ = content;
    } else {
      // Puts the old time back, since the version announced above was never stored and a newer one
      // must still be noticed.
      loadedModTime_ = previous;
    }
    return saved;
  });
}

// The common handler for the buttons and for the attention and reminder components. For OK and
// Save the order is size check, save, then close.
void TFormNewMyNote::OnEvent(QObject *sender) {
  GuardBoundary("TFormNewMyNote.OnEvent", [&] {
    if (sender == bOk_ || sender == sbSave_) {
      if (!CheckSize()) return;
      if (Save(true)) {
        setProperty("HelpTopic", kNoteEditorHelpTopic);
        sbSave_->setEnabled(false);
        edit_->document()->setModified(false);
      } else {
        ExMessageDlg(this, QStringLiteral("Не удалось сохранить заметку"), mtError, MsgButtons(mbOK));
        return;
      }
      // The flag is set while FormKeyPress runs, so a save set off by the message input keys
      // closes the window as OK does. A mouse click on Save or Ctrl+S leaves it open.
      if (sender == bOk_ || keyPressInProgress_) close();
    } else if (sender == sbDelete_) {
      if (ExMessageDlg(this, QStringLiteral("Удалить заметку?"), mtConfirmation, mbYes | mbNo) != mrYes)
        return;
      // Looked up only after the question, because the note may have gone while the dialog was
      // open.
      TControlNotepad *notepad = ControlNotepad();
      TOneNote *note = Note();
      if (!notepad || !note) return;
      hide();
      reminder_->Clear();
      // The controller reports the deletion and the editor closes from that refresh.
      notepad->DeleteNote(*note, false);
    } else if (sender == attention_) {
      if (TOneNote *note = Note()) note->SetAttention(attention_->MarkLevel());
      UpdateIcon();
    } else if (sender == reminder_) {
      if (TOneNote *note = Note()) note->SetRemindTime(reminder_->Time());
    }
  }, this);
}

bool TFormNewMyNote::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::KeyPress) {
    auto *key = static_cast<QKeyEvent *>(event);
    if (watched == edit_) {
      // Plain Tab is swallowed: it neither enters a tab nor moves the focus. Tab with a modifier
      // goes on to the handling below.
      if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::NoModifier) return true;
      // Shortcuts are tried first, so Ctrl+S does not reach FormKeyPress and its closing flag. A
      // true result keeps the key from the edit.
      return GuardedValue("TFormNewMyNote.FormKeyPress", true,
                          [&] { return FormShortCut(key) || FormKeyPress(key); }, this);
    }
    // The key is not consumed here; it goes on to the filter installed earlier by the formatting
    // panel.
    if ((watched == cFontSize_ || watched == cFontSize_->lineEdit()) && key->key() == Qt::Key_Escape)
      edit_->moveCursor(QTextCursor::Start);
  }
  return QWidget::eventFilter(watched, event);
}

// Called from the event filter for keys typed in the text and from keyPressEvent for keys the
// other controls leave unused. The modifiers must be exactly Ctrl, so Ctrl+Shift+B is not taken.
bool TFormNewMyNote::FormShortCut(QKeyEvent *event) {
  if (event->modifiers() != Qt::ControlModifier) return false;
  TWTSpeedButton *toggle = nullptr;
  switch (event->key()) {
    case Qt::Key_I: toggle = sbItalic_; break;
    case Qt::Key_B: toggle = sbBold_; break;
    case Qt::Key_U: toggle = sbUnderLine_; break;
    case Qt::Key_S:
      // The key counts as handled even when Save is disabled, so the edit never receives it.
      if (sbSave_->isEnabled()) sbSave_->Click();
      return true;
    default: return false;
  }
  // The button is flipped before the click, so the click's handler finds the new state.
  toggle->SetDown(!toggle->Down());
  toggle->Click();
  return true;
}

bool TFormNewMyNote::FormKeyPress(QKeyEvent *event) {
  keyPressInProgress_ = true;
  // Clears the flag on every way out, an exception included. After a close() the object is still
  // there to be written to, because Qt frees it later from the event loop.
  TScopeExit done([this] { keyPressInProgress_ = false; });
  if (event->key() == Qt::Key_Escape) {
    close();
    return true;
  }
  TMsgManager *manager = GetMsgManager();
  if (!manager) return false;
  return manager->HandleInputKey(
      edit_, [this] { return sbSave_->isEnabled(); }, [this] { sbSave_->Click(); }, enterTick_,
      event);
}

void TFormNewMyNote::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  if (GuardedValue("TFormNewMyNote.FormShortCut", false, [&] { return FormShortCut(event); }, this))
    return;
  QWidget::keyPressEvent(event);
}

void TFormNewMyNote::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  FormResize();
}

void TFormNewMyNote::FormResize() {
  // Before the first layout the geometries say nothing.
  if (!sbDelete_->ShowCaption() || !isVisible()) return;
  if (sbDelete_->geometry().left() - 4 < cFontSize_->geometry().right()) {
    sbDelete_->SetShowCaption(false);
    sbSave_->SetShowCaption(false);
  }
}

void TFormNewMyNote::changeEvent(QEvent *event) {
  QWidget::changeEvent(event);
  // The event comes for both gaining and losing activation; the second test picks the gain.
  if (event->type() == QEvent::ActivationChange && isActiveWindow())
    GuardBoundary("TFormNewMyNote.Activate", [&] { RemoveReminderNotice(); }, this);
}

// Tests the pointer without following it and passes on the stored id, so it works even if the note
// has been freed.
void TFormNewMyNote::RemoveReminderNotice() {
  if (note_) RemoveNoteReminderNotice(noteId_);
}

void TFormNewMyNote::BringToFront() {
  // A hidden window has to be shown, and a minimised one has to lose that state too, since raising
  // alone would not restore it.
  if (isHidden()) {
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
  } else if (isMinimized()) {
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
  }
  raise();
  activateWindow();
  // Needed here as well as in changeEvent, because a window that is already active gets no
  // activation change.
  RemoveReminderNotice();
}

// Returns whether the window may close. It may delete the note on the way, and then clears note_
// so that nothing reaches for it afterwards.
bool TFormNewMyNote::FormCloseQuery() {
  TOneNote *note = Note();
  TControlNotepad *notepad = ControlNotepad();
  // A note in state 0 with blank text, no attention mark and no reminder is deleted without a
  // question. Any one of these keeps it.
  if (note && notepad && note->State() == 0 && IsBlankText(edit_->toPlainText()) &&
      note->Attention() == 0 && reminder_->Time() == 0) {
    notepad->DeleteNote(*note, false);
    note_ = nullptr;
    return true;
  }
  // Both tests are needed. The modified flag is cheap and set by editing, while IsChanged drops
  // edits that were undone again. A differing derived name alone asks nothing.
  if (!note || !edit_->document()->isModified() || !IsChanged()) return true;
  // Text over the limit keeps the window open, so it can be shortened instead of being lost.
  if (!CheckSize()) return false;
  BringToFront();
  switch (ExMessageDlg(this, QStringLiteral("Сохранить заметку?"), mtConfirmation, mbYes | mbNo | mbCancel)) {
    case mrYes:
      // IsChanged has just been true, so the test is not repeated.
      if (Save(false)) return true;
      ExMessageDlg(this, QStringLiteral("Не удалось сохранить заметку"), mtError, MsgButtons(mbOK));
      return false;
    case mrNo:
      // The note is looked up again because the dialog let other events run. One in state 0 is
      // deleted along with the refused text; any other stays as last saved.
      if (TOneNote *left = Note(); left && left->State() == 0 && notepad) {
        notepad->DeleteNote(*left, false);
        note_ = nullptr;
      }
      return true;
    // Cancel, or any answer other than Yes and No, keeps the window open.
    default:
      return false;
  }
}

void TFormNewMyNote::FormClose() {
  bool maximized = false;
  QRect normal;
  // The normal rectangle is used even for a maximised window, so restoring a later editor gives a
  // sensible size.
  GetFormPlacement(this, maximized, normal);
  TRememberedSize &size = Remembered();
  size.Width = normal.width();
  size.Height = normal.height();
  size.Maximized = maximized;
  // Closed editors stay in the list until Qt frees them, so they are left out by their flag. With
  // A and B open, closing A only updates the memory; closing B then writes the settings.
  const bool othersOpen = std::any_of(Editors().begin(), Editors().end(), [this](TFormNewMyNote *e) {
    return e != this && !e->closing_;
  });
  if (!othersOpen) WriteRememberedSize();
  hide();
}

void TFormNewMyNote::closeEvent(QCloseEvent *event) {
  // The questions and the size have been dealt with by the first accepted close, so a repeated one
  // passes straight through.
  if (closing_) {
    event->accept();
    return;
  }
  const bool close = GuardedValue("TFormNewMyNote.FormCloseQuery", true, [&] { return FormCloseQuery(); }, this);
  if (!close) {
    event->ignore();
    return;
  }
  // Set before FormClose, and from here on FindNoteEditor passes over this window: opening the
  // note again creates a new editor.
  closing_ = true;
  GuardBoundary("TFormNewMyNote.FormClose", [&] { FormClose(); }, this);
  event->accept();
}

bool TFormNewMyNote::ReloadWanted() {
  if (ConfirmReload) return ConfirmReload(this, QString::fromUtf8(kNoteNewerVersionQuestion));
  return ExMessageDlg(this, QString::fromUtf8(kNoteNewerVersionQuestion), mtConfirmation, mbYes | mbNo) == mrYes;
}

void TFormNewMyNote::AskAboutNewerVersion() {
  // Cleared before the question, so a further change can queue another one.
  askingReload_ = false;
  TOneNote *note = Note();
  // Checked afresh, because the note may have been deleted, saved or reloaded between queuing this
  // call and running it.
  if (!note || closing_ || note->ModTime() <= loadedModTime_) return;
  if (edit_->document()->isModified() && IsChanged() && !ReloadWanted()) {
    // The typing stays; it is compared with the newer version from now on, and the next
    // Save writes it over that version.
    if (TOneNote *still = Note()) loadedModTime_ = still->ModTime();
    return;
  }
  // Reached after Yes, or without a question when there is no typing to lose. The note is checked
  // again since the dialog may have outlived it.
  if (Note()) LoadContent();
}

void TFormNewMyNote::RefreshFromNote() {
  TOneNote *note = Note();
  // A note whose state is 5 or higher is treated like one that is gone.
  if (!note || note->State() >= 5) {
    edit_->document()->setModified(false);
    // With the note forgotten the close asks nothing, and it still keeps the window's
    // size as every other close does.
    note_ = nullptr;
    close();
    return;
  }
  // Equal times mean this version is already shown, as after the editor's own save, which sets the
  // time beforehand.
  if (note->ModTime() > loadedModTime_) {
    if (edit_->document()->isModified() && IsChanged()) {
      // Asked once the controller's update is over, never inside it.
      if (!askingReload_) {
        askingReload_ = true;
        QTimer::singleShot(0, this, [this] {
          GuardBoundary("TFormNewMyNote.AskAboutNewerVersion", [&] { AskAboutNewerVersion(); }, this);
        });
      }
    } else {
      LoadContent();
    }
  }
  // Colour, title and icon follow the note even while the question about its text is still
  // waiting.
  ApplyToolbarColor();
  setWindowTitle(note->Name());
  UpdateIcon();
}

void TFormNewMyNote::UpdateIcon() {
  TOneNote *note = Note();
  if (!note || !reminder_->IconChanger()) return;
  reminder_->IconChanger()->SetIcon(NoteIconName(*note), -1, true);
  reminder_->IconChanger()->SetState(0);
  reminder_->IconChanger()->UpdateIcon();
}

// ---------------------------------------------------------------------------------------
// The module

TFormNewMyNote *FindNoteEditor(std::int32_t noteId) {
  // Skips editors that are closing but not yet freed, so a caller never gets a window about to
  // disappear.
  for (TFormNewMyNote *editor : Editors())
    if (editor->NoteId() == noteId && !editor->Closing()) return editor;
  return nullptr;
}

// Counts closing editors as well until they are freed, so it can exceed the number of windows on
// screen.
int NoteEditorCount() { return static_cast<int>(Editors().size()); }

// An index outside the list gives null. Indexes shift down when an earlier editor is freed, so
// they should not be kept.
TFormNewMyNote *NoteEditor(int index) {
  return index >= 0 && index < NoteEditorCount() ? Editors()[static_cast<std::size_t>(index)] : nullptr;
}

TFormNewMyNote *OpenNoteEditor(TOneNote *note, TBaseCatContainer *container, bool background) {
  if (!note) return nullptr;
  if (TFormNewMyNote *open = FindNoteEditor(note->Id())) {
    if (!background) open->BringToFront();
    return open;
  }
  // Has to run before the size is used, since the first editor would otherwise be resized to -1 by
  // -1.
  ReadRememberedSize();
  const TRememberedSize &size = Remembered();
  auto *editor = new TFormNewMyNote(container);
  // Stays set for a background opening, so the new window does not take the keyboard; the other
  // branch clears it before showing.
  editor->setAttribute(Qt::WA_ShowWithoutActivating, true);
  editor->resize(size.Width, size.Height);
  QRect desktop(0, 0, 1024, 768);
  if (QScreen *screen = QGuiApplication::primaryScreen()) desktop = screen->availableGeometry();
  QList<QPoint> taken;
  // Every visible top-level window of the program counts, not just editors, so a new editor does
  // not cover another window's corner exactly.
  for (QWidget *window : QApplication::topLevelWidgets())
    if (window != editor && window->isVisible()) taken << window->pos();
  editor->move(NoteCascadePosition(desktop, editor->size(), taken));
  // Bound before it is shown, so the window appears with its title, colour and text in place.
  editor->BindNote(note);
  if (background) {
    // Both states together let a minimised window return maximised when it is restored.
    editor->setWindowState(size.Maximized ? (Qt::WindowMinimized | Qt::WindowMaximized) : Qt::WindowMinimized);
    editor->show();
  } else {
    editor->setAttribute(Qt::WA_ShowWithoutActivating, false);
    if (size.Maximized) editor->setWindowState(Qt::WindowMaximized);
    editor->show();
    editor->BringToFront();
  }
  // Runs the pending events, so the window can be drawn before this returns. Other handlers may
  // run inside this call too.
  QCoreApplication::processEvents();
  return editor;
}

TNoteEditorWindow &NoteEditorWindow() {
  static class TEditorWindow : public TNoteEditorWindow {
    QWidget *OpenNoteEditor(TOneNote &note, bool background) override {
      TControlNotepad *notepad = ControlNotepad();
      // The leading :: reaches the free function; without it the name would mean this method,
      // which hides it.
      return ::OpenNoteEditor(&note, notepad ? notepad->ElementContainer() : nullptr, background);
    }
  } window;
  return window;
}

// These getters report the memory only and never read the settings. Once an editor has closed they
// give its size, even while other open editors delay the write.
int RememberedNoteEditorWidth() { return Remembered().Width; }
int RememberedNoteEditorHeight() { return Remembered().Height; }
bool RememberedNoteEditorMaximized() { return Remembered().Maximized; }
void ForgetNoteEditorSize() { Remembered() = TRememberedSize{}; }
