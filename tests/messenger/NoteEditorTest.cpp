// The note editor over the real notes controller and a real history database: names
// taken from the first line, the size limit, Save and Delete, what closing does to a new
// note, one editor per note, the shared size, the reminder button, and a newer version
// arriving from another installation.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <optional>

#include "connection/UnitOnlineObjContainer.h"
#include "controls/UnitResImages.h"
#include "controls/UnitWTButtons.h"
#include "controls/UnitRtfText.h"
#include "controls/UnitWTRichEdit.h"
#include "controls/UnitWTSpeedButton.h"
#include "core/base/UnitDbBridges.h"
#include "core/base/UnitStrUtils.h"
#include "messenger/UnitControlNotepad.h"
#include "messenger/UnitFormNewMyNote.h"
#include "messenger/UnitNoteHotMenus.h"
#include "messenger/UnitRemindDropDown.h"
#include "messenger/UnitRemindPanels.h"
#include "messenger/UnitSyncBlinker.h"
#include "core/SDK/UnitIniFile.h"
#include "tests/core/widgets/WidgetTestSupport.h"

namespace {

// Goes through WriteRtf, so a test can hand UpdateNote content of type kNoteContentRtf from plain
// text, with no RTF written by hand.
QByteArray RtfOf(const QString &text) {
  QTextDocument document;
  document.setPlainText(text);
  return WriteRtf(document);
}

// The way back from RtfOf. Comparing the text and not the RTF bytes keeps a check independent of
// how the writer lays out fonts and style groups.
QString TextOfRtf(const QByteArray &rtf) {
  QTextDocument document;
  ReadRtf(rtf, document);
  return document.toPlainText();
}

// Typed key by key: QTest::keyClicks takes Latin letters only.
void Type(QWidget *widget, const QString &text) {
  // Each character goes as a key click that carries only its text, with Key_unknown as the key.
  // Return and the shortcuts need a real key code, so the tests send those with QTest::keyClick.
  for (const QChar ch : text)
    QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// Meant to run inside a WhenModal callback, while the dialog is up. The caption is compared
// exactly, mnemonic ampersand included, so "&Да" matches and "Да" does not. It returns right after
// the click, since the click may close the dialog that owns the listed buttons.
void Answer(QWidget *dialog, const QString &button) {
  for (QAbstractButton *b : dialog->findChildren<QAbstractButton *>()) {
    if (b->text() == button) {
      b->click();
      return;
    }
  }
  // The failure is recorded and the dialog closed as well: left open, it would hold the click that
  // raised it and the test would never go on.
  ADD_FAILURE() << "no button " << button.toStdString();
  dialog->close();
}

// Each test gets a temporary folder with its own settings file and history database. SetUp builds
// from the bridge upwards (bridge, stored objects, controller, then the way editors are opened)
// and TearDown takes it apart from the other end. Tests make notes through the controller and find
// their windows with FindNoteEditor.
class NoteEditorWindow : public ::testing::Test {
 protected:
  QString HistoryFile() const { return dir.filePath(QStringLiteral("history.mdb")); }
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // The settings path belongs to the whole process, so the old one is kept here and put back in
    // TearDown for the tests that run after.
    oldSettings = SettingsFilePath();
    SetSettingsFilePath(dir.filePath(QStringLiteral("profile.ini")));
    // The remembered editor size outlives the editors. It is forgotten before and after a test, so
    // the 510 pixels one test sets cannot become the starting size of the next.
    ForgetNoteEditorSize();
    AcquireResourceImages();
    bridge = std::make_unique<TADOSimpleBridge>(HistoryFile());
    bridge->SetScriptResource(QStringLiteral("SQL_HISTORY"));
    // When this fails, gtest skips the test body but still runs TearDown, which then only resets
    // pointers that are still empty.
    ASSERT_TRUE(bridge->Open()) << bridge->LastError().toStdString();
    objects = std::make_unique<TOnlineObjContainer>();
    objects->SetBridge(bridge.get());
    notepad = std::make_unique<TControlNotepad>(objects.get());
    notepad->SetBridge(bridge.get());
    // Creating a note opens its editor through what is installed here, and NewNote relies on that.
    // The leading :: is needed because inside the fixture the bare name means the fixture class
    // itself.
    editorUp.emplace(NoteEditorUp, ::NoteEditorWindow());
    // Stands in for the dialog about a newer version: the question is recorded and reloadAnswer is
    // the reply. The lambda holds this, so TearDown has to clear it before the fixture goes.
    TFormNewMyNote::ConfirmReload = [this](QWidget *, const QString &question) {
      asked << question;
      return reloadAnswer;
    };
  }
  // The editors go first, while the notes they show still exist. They are deleted and not closed,
  // so unsaved text raises no question. The loop takes editor 0 each time and ends only because a
  // deleted editor leaves the list.
  void TearDown() override {
    while (NoteEditorCount() > 0) delete NoteEditor(0);
    TFormNewMyNote::ConfirmReload = nullptr;
    editorUp.reset();
    notepad.reset();
    objects.reset();
    bridge.reset();
    ReleaseResourceImages();
    ForgetNoteEditorSize();
    SetSettingsFilePath(oldSettings);
  }

  // A new note and the editor it opened in.
  TFormNewMyNote *NewNote(TOneNote *&note) {
    // CreateNote returns the note and not its window, so the editor is looked up by the note's
    // identifier. On failure the checks record it and null comes back, which the callers test for.
    note = notepad->CreateNote(0, 0);
    EXPECT_NE(note, nullptr);
    TFormNewMyNote *editor = note ? FindNoteEditor(note->Id()) : nullptr;
    EXPECT_NE(editor, nullptr);
    return editor;
  }
  // A note saved once with that text, open in its editor.
  TFormNewMyNote *SavedNote(TOneNote *&note, const QString &text) {
    // The timer's handler is called directly after the text is set, so the size is up to date
    // without waiting for the timer. The note ends in state kNoteAdded, which later checks for
    // kNoteChanged start from.
    TFormNewMyNote *editor = NewNote(note);
    if (!editor) return nullptr;
    editor->Edit()->setPlainText(text);
    editor->TimerCheckSizeTimer();
    editor->SaveButton()->Click();
    EXPECT_EQ(RowState(note->Id()), kNoteAdded);
    return editor;
  }
  // Reads the table and not the note in memory, so a test can tell that a state was really stored.
  // A missing row gives -1.
  int RowState(std::int32_t id) {
    return bridge->SelectInteger(QStringLiteral("SELECT NT_STATE FROM NOTES WHERE NT_ID=?"), -1, {id});
  }
  // Tells a removed row from one only marked as deleted: closing a blank new note leaves 0 rows,
  // while Delete on a saved note leaves its row in state kNoteDeleted.
  int RowCount(std::int32_t id) {
    return bridge->SelectInteger(QStringLiteral("SELECT count(*) FROM NOTES WHERE NT_ID=?"), -1, {id});
  }
  // The type starts at -1, so a load that does not set it fails the check below.
  QByteArray RowContent(std::int32_t id) {
    int type = -1;
    QByteArray content;
    EXPECT_TRUE(notepad->LoadNoteContent(id, type, content));
    EXPECT_EQ(type, kNoteContentRtf);
    return content;
  }
  // The version another installation of the user saved, applied as a received record is.
  void ArriveFromElsewhere(TOneNote &note, const QString &text, std::int32_t later = 100) {
    // The time is counted from the note's own, not from the clock, so the arriving version is
    // newer however often this is called. The name is the part before the first line break:
    // "Кукуруза\nцена 11" arrives as "Кукуруза".
    ASSERT_TRUE(notepad->UpdateNote(note, note.ModTime() + later, false, RtfOf(text),
                                    text.section(u'\n', 0, 0), kNoteContentRtf));
  }

  // Declared first and so destroyed last, after the members that use the database file in it.
  QTemporaryDir dir;
  QString oldSettings;
  std::unique_ptr<TADOSimpleBridge> bridge;
  std::unique_ptr<TOnlineObjContainer> objects;
  std::unique_ptr<TControlNotepad> notepad;
  // Optional, so that it can be installed at one point of SetUp and taken out at one point of
  // TearDown.
  std::optional<TWayUpInstall<TNoteEditorWindow>> editorUp;
  // The questions put so far. A question may come after the update has returned, so the tests wait
  // for this list to grow.
  QStringList asked;
  // False answers No, which keeps what was typed.
  bool reloadAnswer = false;
};

TEST(NoteName, TakenFromTheFirstLine) {
  // The cases turn on two things: whether a line break ends a first line that is not empty, and
  // its length. 28 characters stay whole, while 29 are cut to the first 25 plus three dots, which
  // makes 28 again.
  const QString current = QStringLiteral("Новая заметка 1");
  const QString thirty = QString(30, u'ж');
  const QString twentyEight = QString(28, u'щ');
  struct Case {
    QString text, expected;
  } cases[] = {
      {QStringLiteral("Закупка ячменя"), current},  // no line break: the name stays
      {QStringLiteral("\nвторая строка"), current},  // the break comes first
      {QStringLiteral("Закупка ячменя\nподробности"), QStringLiteral("Закупка ячменя")},
      {thirty + QStringLiteral("\nещё"), thirty.left(25) + QStringLiteral("...")},
      {twentyEight + QStringLiteral("\nещё"), twentyEight},
      {QString(29, u'я') + QStringLiteral("\n"), QString(25, u'я') + QStringLiteral("...")},
  };
  for (const Case &c : cases)
    EXPECT_EQ(DeriveNoteName(c.text, current, kNoteNameMaxLength), c.expected) << c.text.toStdString();
  // The cut leaves the maximum less three characters before the dots. With 3 that would be none,
  // so all 30 characters come back.
  EXPECT_EQ(DeriveNoteName(thirty + u'\n', current, 3), thirty) << "a maximum of 3 does not cut";
}

TEST_F(NoteEditorWindow, SaveStoresTheTextAsRtfUnderTheFirstLineAndDeleteRemovesTheNote) {
  // One note goes through its stored states in order: added by the first save, changed by the
  // second, deleted at the end. Each step needs the one before it.
  TOneNote *note = nullptr;
  TFormNewMyNote *editor = NewNote(note);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->windowTitle(), note->Name());
  EXPECT_FALSE(editor->SaveButton()->isEnabled()) << "nothing to save yet";
  Type(editor->Edit(), QStringLiteral("Пшеница 3 класса"));
  QTest::keyClick(editor->Edit(), Qt::Key_Return);
  Type(editor->Edit(), QStringLiteral("отгрузка в пятницу"));
  // The first word in bold, so the stored RTF carries a style too.
  QTextCursor cursor(editor->Edit()->document());
  // The cursor starts at position 0, so this selects the first word alone, positions 0 to 7, and
  // Ctrl+B below acts on that selection.
  cursor.movePosition(QTextCursor::EndOfWord, QTextCursor::KeepAnchor);
  editor->Edit()->setTextCursor(cursor);
  QTest::keyClick(editor->Edit(), Qt::Key_B, Qt::ControlModifier);
  // Save may become enabled only once the event loop has run, so this waits instead of checking
  // once.
  QTRY_VERIFY(editor->SaveButton()->isEnabled());

  editor->SaveButton()->Click();
  EXPECT_FALSE(editor->SaveButton()->isEnabled());
  EXPECT_EQ(note->Name(), QStringLiteral("Пшеница 3 класса"));
  EXPECT_EQ(editor->windowTitle(), note->Name());
  EXPECT_EQ(RowState(note->Id()), kNoteAdded) << "a first save is an added note";
  QTextDocument stored;
  ReadRtf(RowContent(note->Id()), stored);
  EXPECT_EQ(stored.toPlainText(), QStringLiteral("Пшеница 3 класса\nотгрузка в пятницу"));
  QTextCursor first(stored.firstBlock());
  // A cursor's charFormat describes the character before it. Position 2 therefore reads the second
  // letter, which lies inside the bold word.
  first.setPosition(2);
  EXPECT_GE(first.charFormat().fontWeight(), QFont::Bold);
  EXPECT_FALSE(editor->IsChanged());

  // A second save with nothing changed is no change; a changed text is state 3.
  Type(editor->Edit(), QStringLiteral("!"));
  // The first save disabled the button, so its coming back shows that the new typing was noticed.
  QTRY_VERIFY(editor->SaveButton()->isEnabled());
  editor->SaveButton()->Click();
  EXPECT_EQ(RowState(note->Id()), kNoteChanged);

  QString question;
  // The answer has to be arranged before the click, because the click does not return until the
  // dialog is closed. By then question is filled in and can be checked.
  WhenModal([&](QWidget *dialog) {
    question = static_cast<QMessageBox *>(dialog)->text();
    Answer(dialog, QStringLiteral("&Нет"));
  });
  editor->DeleteButton()->Click();
  EXPECT_EQ(question, QStringLiteral("Удалить заметку?"));
  EXPECT_EQ(note->State(), kNoteChanged) << "No keeps the note";
  WhenModal([](QWidget *dialog) { Answer(dialog, QStringLiteral("&Да")); });
  editor->DeleteButton()->Click();
  EXPECT_EQ(note->State(), kNoteDeleted);
  // The row stays and only its state changes. The note object also remains with the controller and
  // can still be read, while the editor pointer is dead from here on.
  EXPECT_EQ(RowState(note->Id()), kNoteDeleted);
  EXPECT_EQ(FindNoteEditor(note->Id()), nullptr) << "the editor closed with its note";
}

TEST_F(NoteEditorWindow, DroppedTextGoesInPlainWhereItIsDropped) {
  TOneNote *note = nullptr;
  TFormNewMyNote *editor = NewNote(note);
  ASSERT_TRUE(editor);
  // The drop point is taken from the layout of the text, so the window is shown before it is
  // measured.
  editor->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
  QTextEdit *edit = editor->Edit();
  edit->setPlainText(QStringLiteral("аб"));
  QTextCursor between(edit->document());
  // Position 1 lies between the two letters, so the dropped word has to split them.
  between.setPosition(1);
  const QPoint at = edit->cursorRect(between).center();
  QMimeData data;
  // Both forms are offered because a plain QTextEdit would take the HTML and its bold with it. The
  // checks at the end show that only the text was used.
  data.setHtml(QStringLiteral("<b>пшеница</b>"));
  data.setText(QStringLiteral("пшеница"));
  // A drop is preceded by an enter event, as in a real drag, and both go to the viewport, which is
  // where a scroll area receives them.
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(edit->viewport(), &enter);
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(edit->viewport(), &drop);
  EXPECT_TRUE(drop.isAccepted());
  EXPECT_EQ(edit->toPlainText(), QStringLiteral("апшеницаб"));
  QTextCursor dropped(edit->document());
  // Position 3 reads the character before it, the second letter of the dropped word, and not one
  // of the two letters that were there already.
  dropped.setPosition(3);
  EXPECT_FALSE(dropped.charFormat().font().bold()) << "the drop's own formatting stays out";
}

TEST_F(NoteEditorWindow, ANewNotesEditorOpensWithTheKeyboardInTheText) {
  TOneNote *note = nullptr;
  TFormNewMyNote *editor = NewNote(note);
  ASSERT_NE(editor, nullptr);
  // The focus is checked only once the window is active, since until then it may not have settled.
  ASSERT_TRUE(QTest::qWaitForWindowActive(editor));
  EXPECT_EQ(editor->focusWidget(), editor->Edit());
}

TEST_F(NoteEditorWindow, ContentOverTheLimitShowsRedAndIsNotSaved) {
  // The note is saved small first, so there is a stored text and name that the refused save must
  // leave alone.
  TOneNote *note = nullptr;
  TFormNewMyNote *editor = SavedNote(note, QStringLiteral("короткая\nзаметка"));
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->SizeLabel()->text().isEmpty()) << "small notes show no size";

  // RTF writes a Cyrillic letter as an escape of several bytes, so 40000 letters pass the limit by
  // far. The assertion on RtfSize below guards that premise.
  editor->Edit()->setPlainText(QStringLiteral("длинная\n") + QString(40000, u'ы'));
  editor->TimerCheckSizeTimer();
  ASSERT_GT(editor->RtfSize(), kNoteMaxContentSize);
  EXPECT_EQ(editor->SizeLabel()->text(), QStringLiteral("Размер: ") + FormatByteSize(editor->RtfSize()));
  EXPECT_EQ(editor->SizeLabel()->palette().color(QPalette::WindowText), QColor(Qt::red));

  QString refusal;
  // Return presses the default button of the refusal, which lets the click on Save come back.
  WhenModal([&](QWidget *dialog) {
    refusal = static_cast<QMessageBox *>(dialog)->text();
    QTest::keyClick(dialog, Qt::Key_Return);
  });
  editor->SaveButton()->Click();
  EXPECT_EQ(refusal, QStringLiteral("Размер заметки превышает ") + FormatByteSize(kNoteMaxContentSize));
  EXPECT_EQ(TextOfRtf(RowContent(note->Id())), QStringLiteral("короткая\nзаметка"));
  EXPECT_EQ(note->Name(), QStringLiteral("короткая"));

  // Within the limit but past 10 KB: shown in black, and saved.
  editor->Edit()->setPlainText(QStringLiteral("средняя\n") + QString(6000, u'ы'));
  editor->TimerCheckSizeTimer();
  // Both bounds are asserted before the colour and the save are checked: a change in how long the
  // written RTF is would otherwise move this text out of the middle range unnoticed.
  ASSERT_GE(editor->RtfSize(), kNoteSizeShownFrom);
  ASSERT_LE(editor->RtfSize(), kNoteMaxContentSize);
  EXPECT_EQ(editor->SizeLabel()->palette().color(QPalette::WindowText), QColor(Qt::black));
  editor->SaveButton()->Click();
  EXPECT_EQ(note->Name(), QStringLiteral("средняя"));
}

TEST_F(NoteEditorWindow, ClosingAnUntouchedOrBlankNewNoteRemovesIt) {
  // The second case types spaces, a tab and a line break: a note of white space alone counts as
  // blank, although its text was changed.
  for (const QString &typed : {QString(), QStringLiteral("  \t ")}) {
    TOneNote *note = nullptr;
    TFormNewMyNote *editor = NewNote(note);
    ASSERT_NE(editor, nullptr);
    const std::int32_t id = note->Id();
    // A new note has its row before the first save, so closing has something to remove.
    ASSERT_EQ(RowCount(id), 1);
    if (!typed.isEmpty()) {
      Type(editor->Edit(), typed);
      QTest::keyClick(editor->Edit(), Qt::Key_Return);
    }
    EXPECT_TRUE(editor->close()) << "no question for a blank new note";
    EXPECT_EQ(RowCount(id), 0);
    // The row is gone but the controller still holds the note, now marked deleted, so FindById
    // does not give null here.
    EXPECT_EQ(notepad->Notes().FindById(id)->State(), kNoteDeleted);
  }
}

TEST_F(NoteEditorWindow, EscapePassesThroughTheSaveQuestion) {
  TOneNote *note = nullptr;
  TFormNewMyNote *editor = SavedNote(note, QStringLiteral("Рожь\nпервая версия"));
  ASSERT_NE(editor, nullptr);
  Type(editor->Edit(), QStringLiteral("правка "));
  QString question;
  WhenModal([&](QWidget *dialog) {
    question = static_cast<QMessageBox *>(dialog)->text();
    Answer(dialog, QStringLiteral("Отмена"));
  });
  QTest::keyClick(editor->Edit(), Qt::Key_Escape);
  EXPECT_EQ(question, QStringLiteral("Сохранить заметку?"));
  // An assertion and not an expectation: the next key goes to this editor, and a closed one would
  // leave the pointer dangling.
  ASSERT_EQ(FindNoteEditor(note->Id()), editor) << "Cancel keeps the window";

  WhenModal([](QWidget *dialog) { Answer(dialog, QStringLiteral("&Нет")); });
  QTest::keyClick(editor->Edit(), Qt::Key_Escape);
  EXPECT_EQ(FindNoteEditor(note->Id()), nullptr);
  // No drops the typing and leaves the stored row as it was. This differs from a blank new note,
  // where closing removes the note itself.
  EXPECT_EQ(TextOfRtf(RowContent(note->Id())), QStringLiteral("Рожь\nпервая версия"));
  EXPECT_EQ(note->State(), kNoteAdded) << "No on a saved note keeps it";
}

TEST_F(NoteEditorWindow, TheSameNoteOpensInOneEditorAndAMissingOneIsTold) {
  TOneNote *note = nullptr;
  TFormNewMyNote *editor = SavedNote(note, QStringLiteral("Овёс\n"));
  ASSERT_NE(editor, nullptr);
  // Three ways of opening are tried on a note that is already open, and each has to hand back the
  // existing window.
  EXPECT_EQ(OpenNoteEditor(note, nullptr, false), editor);
  EXPECT_EQ(OpenNoteById(note->Id(), true), editor);
  EXPECT_EQ(OpenNoteOrTell(note->Id()), editor);
  EXPECT_EQ(NoteEditorCount(), 1);
  // One named from outside that is not there is told, and nothing opens.
  QString told;
  WhenModal([&](QWidget *dialog) {
    told = static_cast<QMessageBox *>(dialog)->text();
    dialog->close();
  });
  // The database holds this one note, so the next identifier is certain to name nothing.
  EXPECT_EQ(OpenNoteOrTell(note->Id() + 1), nullptr);
  EXPECT_EQ(told, QStringLiteral("Заметка под номером \"%1\" не найдена. Возможно она была удалена")
                      .arg(note->Id() + 1));
  EXPECT_EQ(NoteEditorCount(), 1);
}

TEST_F(NoteEditorWindow, TheSharedSizeIsWrittenWhenTheLastEditorCloses) {
  TOneNote *first = nullptr, *second = nullptr;
  TFormNewMyNote *one = SavedNote(first, QStringLiteral("первая\n"));
  TFormNewMyNote *two = SavedNote(second, QStringLiteral("вторая\n"));
  ASSERT_TRUE(one && two);
  EXPECT_NE(one->pos(), two->pos()) << "the second takes the next cascade place";
  // The settings are opened afresh on each call, so a value written in between is seen. The
  // default of -1 means nothing has been written.
  const auto stored = [] {
    TIniFileHolder ini;
    return ini->GetInteger(QStringLiteral("typeFormWidth"), -1, QString::fromLatin1(kNoteSettingsSection));
  };
  // The first close only remembers 510 in memory. The second editor is the last to close, so its
  // 530 by 440 is what reaches the file.
  one->resize(510, 420);
  ASSERT_TRUE(one->close());
  EXPECT_EQ(stored(), -1) << "another editor is still open";
  EXPECT_EQ(RememberedNoteEditorWidth(), 510);
  two->resize(530, 440);
  ASSERT_TRUE(two->close());
  EXPECT_EQ(stored(), 530);
  TIniFileHolder ini;
  EXPECT_EQ(ini->GetInteger(QStringLiteral("typeFormHeight"), -1, QString::fromLatin1(kNoteSettingsSection)), 440);
}

// However the note goes while its editor is open, the editor's size is kept as on a close.
TEST_F(NoteEditorWindow, ADeletedNotesEditorKeepsItsSize) {
  const QString section = QString::fromLatin1(kNoteSettingsSection);
  // Both cases write to the same settings file, so their sizes differ: the second could not pass
  // on what the first one left there.
  const struct {
    const char *how;
    bool fromEditor;
    bool maximized;
    QSize size;
  } cases[] = {
      {"the editor's own Delete", true, false, QSize(520, 430)},
      {"deleted in the notepad or elsewhere", false, true, QSize(560, 410)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.how);
    TOneNote *note = nullptr;
    TFormNewMyNote *editor = SavedNote(note, QStringLiteral("Удаляемая\n"));
    ASSERT_NE(editor, nullptr);
    const std::int32_t id = note->Id();
    // The size is set before the window is maximized, and it is this normal size that must be
    // stored, not that of the maximized window.
    editor->resize(c.size);
    if (c.maximized) editor->setWindowState(Qt::WindowMaximized);
    if (c.fromEditor) {
      WhenModal([](QWidget *dialog) { Answer(dialog, QStringLiteral("&Да")); });
      editor->DeleteButton()->Click();
    } else {
      // Deleted through the controller with no click in the editor, which still has to close and
      // keep its size.
      ASSERT_TRUE(notepad->DeleteNote(*note, false));
    }
    EXPECT_EQ(FindNoteEditor(id), nullptr);
    TIniFileHolder ini;
    EXPECT_EQ(ini->GetInteger(QStringLiteral("typeFormWidth"), -1, section), c.size.width());
    EXPECT_EQ(ini->GetInteger(QStringLiteral("typeFormHeight"), -1, section), c.size.height());
    // The default is the opposite of what is expected, so a key that was never written fails in
    // both cases.
    EXPECT_EQ(ini->GetBool(QStringLiteral("typeFormMaximized"), !c.maximized, section), c.maximized);
  }
}

TEST_F(NoteEditorWindow, TheReminderButtonSetsTheNotesReminder) {
  TOneNote *note = nullptr;
  TFormNewMyNote *editor = SavedNote(note, QStringLiteral("Позвонить элеватору\n"));
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
  QTest::mouseClick(editor->RemindButton(), Qt::LeftButton);
  QTRY_VERIFY(editor->Reminder()->DropDownForm() != nullptr);
  auto *panel = dynamic_cast<TPanelRemindDropDown *>(editor->Reminder()->Content());
  ASSERT_NE(panel, nullptr);
  // Worked out from the clock before the click, while the panel uses the clock at the click. The
  // check below therefore allows 60 seconds.
  const std::int64_t expected = TPanelRemindDropDown::PresetTime(0, QDateTime::currentDateTime());
  QTest::mouseClick(panel->PresetButton(0), Qt::LeftButton);
  QTRY_VERIFY(editor->Reminder()->DropDownForm() == nullptr);
  EXPECT_NEAR(double(note->RemindTime()), double(expected), 60.0);
  EXPECT_GT(note->RemindTime(), 0);
  // The reminder is also kept in the stored object, under the note's identifier written as text.
  EXPECT_EQ(notepad->RemindersObject()->Tags().ReadInt(QString::number(note->Id())), note->RemindTime());
  EXPECT_NE(editor->RemindButton()->Caption(), QStringLiteral("Напомнить")) << "the button shows the time";
}

TEST_F(NoteEditorWindow, ANewerVersionReplacesAnUntouchedEditorAndAsksOverTyping) {
  TOneNote *note = nullptr;
  TFormNewMyNote *editor = SavedNote(note, QStringLiteral("Кукуруза\nцена 10"));
  ASSERT_NE(editor, nullptr);

  ArriveFromElsewhere(*note, QStringLiteral("Кукуруза\nцена 11"));
  EXPECT_EQ(editor->Edit()->toPlainText(), QStringLiteral("Кукуруза\nцена 11"));
  EXPECT_TRUE(asked.isEmpty()) << "nothing typed: nothing to ask";

  // Typing, then a newer version: the question; No keeps the typing.
  editor->Edit()->moveCursor(QTextCursor::End);
  // The caret was moved to the end first, so the typing follows "цена 11" and the expected text
  // can be written out exactly.
  Type(editor->Edit(), QStringLiteral(" моя правка"));
  ArriveFromElsewhere(*note, QStringLiteral("Кукуруза\nцена 12"));
  QTRY_COMPARE(asked.size(), 1);
  EXPECT_EQ(asked.first(), QString::fromUtf8(kNoteNewerVersionQuestion));
  EXPECT_EQ(editor->Edit()->toPlainText(), QStringLiteral("Кукуруза\nцена 11 моя правка"));
  // The arrival already moved the note's time on, although its text was refused. The save must go
  // past that time, or the kept typing would count as older than the version it replaces.
  const std::int32_t newer = note->ModTime();
  editor->SaveButton()->Click();
  EXPECT_GT(note->ModTime(), newer) << "the kept typing is the newest change";
  EXPECT_EQ(TextOfRtf(RowContent(note->Id())), QStringLiteral("Кукуруза\nцена 11 моя правка"));
  EXPECT_EQ(RowState(note->Id()), kNoteChanged);

  // Yes loads the newer version.
  Type(editor->Edit(), QStringLiteral(" ещё"));
  // Set before the version arrives, because the hook reads it at the moment the question is put.
  reloadAnswer = true;
  ArriveFromElsewhere(*note, QStringLiteral("Кукуруза\nцена 13"));
  QTRY_COMPARE(asked.size(), 2);
  QTRY_COMPARE(editor->Edit()->toPlainText(), QStringLiteral("Кукуруза\nцена 13"));
  EXPECT_FALSE(editor->IsChanged());
}

// The Windows installation's rich edit ends a note's one line with a paragraph mark: the
// note opens untouched, with nothing to save, and OK leaves it and its name as they were.
TEST_F(NoteEditorWindow, AOneLineNoteFromTheRichEditOpensUnchanged) {
  TOneNote *note = nullptr;
  // The saved name "Звонок" differs from the text that arrives below, so a name taken anew from
  // the text would show up in the last checks.
  TFormNewMyNote *editor = SavedNote(note, QStringLiteral("Звонок\nэлеватору"));
  ASSERT_NE(editor, nullptr);
  // Closed before the content is replaced, so the opening further down has to load the new
  // content.
  ASSERT_TRUE(editor->close());
  // The closing \par must not turn into an empty second line. With a line break in the text, the
  // name would be derived from the first line and "Звонок" would be lost.
  const QByteArray richEdit =
      "{\\rtf1\\ansi\\ansicpg1251\\deff0\\nouicompat\\deflang1049{\\fonttbl{\\f0\\fnil\\fcharset204 "
      "Calibri;}}\r\n{\\*\\generator Riched20 10.0.19041}\\viewkind4\\uc1 \r\n\\pard\\sa200\\sl276"
      "\\slmult1\\f0\\fs22\\lang1049 \\'cf\\'ee\\'e7\\'e2\\'ee\\'ed\\'e8\\'f2\\'fc\\par\r\n}\r\n";
  ASSERT_TRUE(notepad->UpdateNote(*note, note->ModTime() + 100, false, richEdit,
                                  QStringLiteral("Звонок"), kNoteContentRtf));
  // Time and state are noted before the note is opened, so a needless save by OK would be noticed.
  const std::int32_t modTime = note->ModTime();
  const int state = RowState(note->Id());

  editor = OpenNoteEditor(note, nullptr, false);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->Edit()->toPlainText(), QStringLiteral("Позвонить"));
  EXPECT_FALSE(editor->IsChanged());
  EXPECT_FALSE(editor->SaveButton()->isEnabled());
  editor->OkButton()->click();
  EXPECT_EQ(FindNoteEditor(note->Id()), nullptr);
  EXPECT_EQ(note->Name(), QStringLiteral("Звонок"));
  EXPECT_EQ(note->ModTime(), modTime);
  EXPECT_EQ(RowState(note->Id()), state);
}

TEST_F(NoteEditorWindow, RendersAStyledCyrillicNote) {
  TOneNote *note = nullptr;
  TFormNewMyNote *editor = NewNote(note);
  ASSERT_NE(editor, nullptr);
  editor->resize(450, 400);
  QTextCursor cursor(editor->Edit()->document());
  QTextCharFormat title;
  title.setFontWeight(QFont::Bold);
  title.setFontPointSize(14);
  cursor.insertText(QStringLiteral("Закупка пшеницы"), title);
  cursor.insertBlock();
  // An empty format is passed on purpose: text inserted with it does not carry on the bold 14
  // points of the title.
  QTextCharFormat plain;
  cursor.insertText(QStringLiteral("Элеватор «Северный»: "), plain);
  QTextCharFormat red;
  red.setForeground(QColor(200, 0, 0));
  red.setFontItalic(true);
  cursor.insertText(QStringLiteral("до 15 марта"), red);
  cursor.insertBlock();
  QTextCharFormat marked;
  marked.setBackground(QColor(255, 255, 0));
  marked.setFontUnderline(true);
  cursor.insertText(QStringLiteral("Цена 12 500 ₽ за тонну"), marked);
  editor->TimerCheckSizeTimer();
  editor->SaveButton()->Click();
  ASSERT_EQ(note->Name(), QStringLiteral("Закупка пшеницы"));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
  // Saving an image does not create folders. The picture is only written, for a person to look at;
  // the test does not compare it.
  QDir().mkpath(QStringLiteral(OVANT_TEST_OUTPUT_DIR));
  EXPECT_TRUE(editor->grab().save(QStringLiteral(OVANT_TEST_OUTPUT_DIR "/NoteEditor.png")));
}

}  // namespace
