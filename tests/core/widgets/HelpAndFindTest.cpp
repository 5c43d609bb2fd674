/*
 * Checks the help system and the text search on real widgets. Both rest on process-wide state: the
 * help system is shared through counted AcquireHelpSystem and ReleaseHelpSystem calls, and
 * FindState() hands out the current search by reference, so the fixtures start both afresh for
 * each test. Help tests write small pages into a temporary folder and look at which one the viewer
 * loads. Search tests work on the focused edit, so the form has to be active before a key or
 * FindNext is sent.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTextEdit>
#include <QVBoxLayout>

#include "core/widgets/UnitHelpHandler.h"
#include "core/widgets/UnitOvantFindDialog.h"
#include "tests/core/widgets/WidgetTestSupport.h"

namespace {

// The folders are made first, since QFile creates none. A failed ASSERT returns from this helper
// alone, not from the calling test.
void WritePage(const QString &path) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("<html><body>page</body></html>");
}

class Help : public ::testing::Test {
 protected:
  void SetUp() override {
    help = AcquireHelpSystem();
    help->SetBaseFolder(dir.path());
  }
  void TearDown() override { ReleaseHelpSystem(); }
  QTemporaryDir dir;
  THelpSystem *help = nullptr;
};

TEST_F(Help, TopicsAndFilesGetStableNumbers) {
  const int contact = RegisterHelpTopic("::/004_Contact_list.htm", 0);
  EXPECT_GT(contact, 0);
  EXPECT_EQ(RegisterHelpTopic("::/004_Contact_list.htm", 0), contact);
  EXPECT_NE(RegisterHelpTopic("::/004_Contact_list.htm", 1), contact);
  EXPECT_NE(RegisterHelpTopic("::/004_contact_list.htm", 0), contact) << "topics match exactly";
  EXPECT_EQ(RegisterHelpFile("HELP/dodo_didizovuvudi.CHM"), 0) << "files match in any case";
  const int terminal = RegisterHelpFile("Help\\Terminal.chm");
  // Number 0 belongs to the general help file, so the first new one gets 1. This relies on a help
  // system started afresh for the test.
  EXPECT_EQ(terminal, 1);
  // The help file's name loses its extension and becomes a folder: Help\Terminal.chm with
  // ::/3.Orders/1.New.htm gives Help/Terminal/3.Orders/1.New.htm under the base folder.
  EXPECT_EQ(help->PagePath(RegisterHelpTopic("::/3.Orders/1.New.htm", terminal)),
            dir.path() + "/Help/Terminal/3.Orders/1.New.htm");
}

TEST_F(Help, F1OpensTheNearestRegisteredTopicOrTheGeneralOne) {
  WritePage(dir.filePath("Help/Dodo_didizovuvudi/001_Common.htm"));
  WritePage(dir.filePath("Help/Dodo_didizovuvudi/004_Contact_list.htm"));
  QWidget form;
  auto *panel = new QWidget(&form);
  auto *edit = new QLineEdit(panel);
  SetHelpContext(panel, RegisterHelpTopic("::/004_Contact_list.htm"));
  // The edit has no number of its own, so the search climbs to its parent, panel. The form has
  // none either and yields 0, which opens the general page below.
  EXPECT_EQ(FindHelpContext(edit), GetHelpContext(panel));
  EXPECT_EQ(FindHelpContext(&form), 0);
  EXPECT_EQ(FindHelpContext(nullptr), 0);

  ShowHelpFor(edit);
  ASSERT_NE(help->Viewer(), nullptr);
  EXPECT_TRUE(help->Viewer()->source().toLocalFile().endsWith("/004_Contact_list.htm"));
  ShowHelpFor(&form);
  EXPECT_TRUE(help->Viewer()->source().toLocalFile().endsWith("/001_Common.htm"));
}

// A user can do nothing with a path: what is missing is said in a plain sentence.
TEST_F(Help, AMissingHelpFolderOrPageIsToldInAPlainSentence) {
  QString text;
  const auto answer = [&](QWidget *dialog) {
    text = static_cast<QMessageBox *>(dialog)->text();
    ClickButton(dialog, QStringLiteral("ОК"));
  };
  WhenModal(answer);
  EXPECT_FALSE(help->HelpFileExists());
  ShowHelpFor(nullptr);
  EXPECT_EQ(text, QStringLiteral("Справка не установлена вместе с программой."));
  EXPECT_EQ(help->Viewer(), nullptr);

  // With the general page in place the help counts as installed; the page asked for next is still
  // missing, which leads to the other message.
  WritePage(dir.filePath("Help/Dodo_didizovuvudi/001_Common.htm"));
  EXPECT_TRUE(help->HelpFileExists());
  QWidget form;
  SetHelpContext(&form, RegisterHelpTopic("::/099_No_such_page.htm"));
  WhenModal(answer);
  ShowHelpFor(&form);
  EXPECT_EQ(text, QStringLiteral("Для этого окна страницы справки пока нет."));
  EXPECT_FALSE(text.contains(dir.path()));
  EXPECT_EQ(help->Viewer(), nullptr);
}

TEST(HelpSystem, NoHelpSystemGivesTheGeneralNumber) {
  // Holds once earlier acquires have all been released, as the fixture above does in TearDown.
  ASSERT_EQ(HelpSystem(), nullptr);
  EXPECT_EQ(RegisterHelpTopic("::/x.htm"), 0);
  EXPECT_EQ(RegisterHelpFile("x.chm"), 0);
  // Two acquires share one object, and it lasts until the second release.
  THelpSystem *first = AcquireHelpSystem();
  EXPECT_EQ(AcquireHelpSystem(), first);
  ReleaseHelpSystem();
  EXPECT_EQ(HelpSystem(), first);
  ReleaseHelpSystem();
  EXPECT_EQ(HelpSystem(), nullptr);
}

class Find : public ::testing::Test {
 protected:
  void SetUp() override {
    // The search state outlives a test, so whatever the previous one left is cleared.
    FindState() = TFindState();
    form.setLayout(new QVBoxLayout);
    form.layout()->addWidget(line = new QLineEdit);
    form.layout()->addWidget(text = new QTextEdit);
    // Match positions used below: grain at 0 and 22, wheat at 6, graincorn at 12.
    text->setPlainText("grain wheat graincorn grain");
    form.show();
    form.activateWindow();
    // Keyboard focus takes effect in an active window, so setFocus comes after this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    text->setFocus();
  }
  // The offscreen platform has no window manager to give the form back its activation
  // when a dialog closes.
  void Reactivate() {
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  }
  int SelectionStart() const { return text->textCursor().selectionStart(); }
  QWidget form;
  QLineEdit *line = nullptr;
  QTextEdit *text = nullptr;
};

TEST_F(Find, F3BeforeAnySearchDoesNothingAndCtrlFInASingleLineEditPassesOn) {
  // True means the key was used up, even with no text to search for yet; false lets it pass on to
  // the focused control.
  EXPECT_TRUE(FindKeyHandler(QKeyCombination(Qt::Key_F3)));
  EXPECT_FALSE(text->textCursor().hasSelection());
  line->setFocus();
  EXPECT_FALSE(FindKeyHandler(QKeyCombination(Qt::ControlModifier, Qt::Key_F)));
  EXPECT_FALSE(FindKeyHandler(QKeyCombination(Qt::Key_F3)));
  text->setFocus();
  EXPECT_FALSE(FindKeyHandler(QKeyCombination(Qt::Key_A)));
}

TEST_F(Find, TheDialogSetsTheSearchAndF3FindsTheNextAndWrapsRound) {
  WhenModal([](QWidget *dialog) {
    auto *find = static_cast<TOvantFindDialog *>(dialog);
    EXPECT_EQ(find->windowTitle(), QStringLiteral("Искать"));
    find->eSearch->setText("grain");
    find->chWholeWord->setChecked(true);
    QTest::keyClick(find, Qt::Key_Return);
  });
  // The call blocks until the dialog is accepted and then makes the first search itself, which
  // ends at the word at 0.
  EXPECT_TRUE(FindKeyHandler(QKeyCombination(Qt::ControlModifier, Qt::Key_F)));
  EXPECT_EQ(FindState().SearchText, QStringLiteral("grain"));
  EXPECT_EQ(SelectionStart(), 0);
  Reactivate();
  EXPECT_EQ(FindTarget(), text);
  FindNext();  // "graincorn" is no whole word
  EXPECT_EQ(SelectionStart(), 22);
  FindNext();
  EXPECT_EQ(SelectionStart(), 0) << "wrapped round";
}

TEST_F(Find, CancellingKeepsThePreviousSearchAndNotFoundLeavesTheSelection) {
  FindState().SearchText = "wheat";
  FindState().MatchCase = true;
  WhenModal([](QWidget *dialog) {
    auto *find = static_cast<TOvantFindDialog *>(dialog);
    EXPECT_EQ(find->eSearch->text(), QStringLiteral("wheat"));
    EXPECT_TRUE(find->chMatchCase->isChecked());
    find->eSearch->setText("other");
    QTest::keyClick(find, Qt::Key_Escape);
  });
  ShowFindDialog();
  Reactivate();
  EXPECT_EQ(FindState().SearchText, QStringLiteral("wheat"));
  FindNext();
  EXPECT_EQ(SelectionStart(), 6);

  // MatchCase is still on from above, so WHEAT does not match wheat; the message quotes the text
  // and the selection stays at 6.
  FindState().SearchText = "WHEAT";
  QString message;
  WhenModal([&](QWidget *dialog) {
    message = static_cast<QMessageBox *>(dialog)->text();
    ClickButton(dialog, QStringLiteral("ОК"));
  });
  FindNext();
  EXPECT_EQ(message, QStringLiteral("Строка \"WHEAT\" не найдена"));
  EXPECT_EQ(SelectionStart(), 6);
}

TEST_F(Find, AReadOnlyViewIsSearchedToo) {
  auto *view = new QTextBrowser;
  form.layout()->addWidget(view);
  view->setPlainText("one two one");
  view->show();
  view->setFocus();
  // Nothing lies ahead of the end, so F3 wraps to the match at 0 and the next search goes on to 8.
  view->moveCursor(QTextCursor::End);
  FindState().SearchText = "one";
  EXPECT_TRUE(FindKeyHandler(QKeyCombination(Qt::Key_F3)));
  EXPECT_EQ(view->textCursor().selectionStart(), 0) << "from the end round to the start";
  FindNext();
  EXPECT_EQ(view->textCursor().selectionStart(), 8);
}

}  // namespace
