// Rich views, the message input and the shared manager on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextTable>
#include <QTimer>
#include <QUrl>

#include "tests/controls/RichTextTestSupport.h"
#include "controls/UnitBBCodeEx.h"
#include "controls/UnitBBCodeRender.h"
#include "controls/UnitExPopupMenu.h"
#include "core/UnitOvantHandler.h"
#include "controls/UnitOvantManager.h"
#include "controls/UnitPlainDropTarget.h"
#include "controls/UnitShellLinks.h"
#include "controls/UnitSmiles.h"
#include "controls/UnitWTRichEdit.h"
#include "controls/UnitWTRichView.h"

namespace {

// Events are processed before returning so that the layout and the scroll bar's range have caught
// up with the new lines when the caller reads them.
void AppendLines(TWTRichView &view, int count) {
  for (int i = 0; i < count; ++i) AddRichText(view.RVData(), "line", 0, true, 0);
  QApplication::processEvents();
}

// A range above zero is required because a view whose text fits has value and maximum both 0, and
// the equality alone would then pass without any scrolling.
bool AtEnd(const TWTRichView &view) {
  const QScrollBar *bar = view.verticalScrollBar();
  return bar->maximum() > 0 && bar->value() == bar->maximum();
}

TEST(RichView, StaysAtItsEndUntilTheUserScrollsUp) {
  TWTRichView view;
  view.resize(200, 100);
  view.show();
  AppendLines(view, 30);
  view.ScrollToEnd();
  AppendLines(view, 30);
  EXPECT_TRUE(AtEnd(view));
  EXPECT_TRUE(view.PinnedToEnd());

  // triggerAction takes the path of a click on the scroll bar's trough and emits actionTriggered,
  // which a plain setValue would not do, so it stands in for the user here.
  view.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
  QApplication::processEvents();
  EXPECT_FALSE(view.PinnedToEnd());
  // Taken after the page up. The next thirty lines raise the maximum, but an unpinned view has to
  // leave this value alone.
  const int kept = view.verticalScrollBar()->value();
  AppendLines(view, 30);
  EXPECT_EQ(view.verticalScrollBar()->value(), kept);

  view.ScrollToEnd();
  // Shrinking the view raises the maximum as well, so the pin has to hold through a resize and the
  // lines that follow it.
  view.resize(200, 80);
  AppendLines(view, 5);
  EXPECT_TRUE(AtEnd(view));
}

TEST(RichView, CopyingSmileyGivesItsCode) {
  // Paired with ReleaseSmiles at the end. The check between them is an EXPECT, so a failure there
  // still reaches the release.
  AcquireSmiles();
  TWTRichView view;
  AddBBCodeToRichView(view.RVData(), "hi :-) [b]there[/b]\r\nnext;)", 0, -1, false, bboAll, true);
  view.selectAll();
  view.copy();
  // The smiley pictures come back as their codes, the bold text loses its tags, and the \r\n of
  // the input is a single \n on the clipboard.
  EXPECT_EQ(QApplication::clipboard()->text(), "hi :-) there\nnext;)");
  ReleaseSmiles();
}

TEST(RichView, FindsCheckpointInTableCell) {
  TWTRichView view;
  view.resize(200, 60);
  view.show();
  // Forty lines overflow the 60 pixel view, so the table inserted after them lies out of sight and
  // reaching it has to move the scroll bar.
  AppendLines(view, 40);
  QTextCursor cursor(view.document());
  cursor.movePosition(QTextCursor::End);
  QTextTable *table = cursor.insertTable(1, 2);
  // Built over one cell, so the checkpoint and the text land in the second column instead of at
  // the end of the document.
  TCustomRVData cell(view.document(), view.Style(), table->cellAt(0, 1));
  cell.AddNamedCheckpoint("#far");
  cell.AddTextItem("target", 0, -1);
  view.verticalScrollBar()->setValue(0);
  // An unknown name has to be reported as false, which shows that the true below comes from
  // finding the checkpoint inside the cell.
  EXPECT_FALSE(GoToCheckpoint(&view, "#near"));
  EXPECT_TRUE(GoToCheckpoint(&view, "#far"));
  EXPECT_GT(view.verticalScrollBar()->value(), 0);
}

TEST(RichViewAutoHeight, FitsUpToMaxLines) {
  TWTRichViewAutoHeight view;
  view.resize(300, 200);
  view.show();
  AddRichText(view.RVData(), "one", 0, false, 0);
  view.UpdateHeight();
  const int oneLine = view.height();
  EXPECT_EQ(view.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

  view.Clear();
  // Five lines against a limit of three: LineCount still reports all five, while the height stops
  // at the limit and the scroll bar appears.
  AddRichText(view.RVData(), "1\r\n2\r\n3\r\n4\r\n5", 0, false, 0);
  view.UpdateHeight();
  EXPECT_EQ(view.LineCount(), 5);
  EXPECT_EQ(view.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  const int threeLines = view.height();
  // The bounds are loose because the height also holds a fixed part for frame and margins. With 15
  // pixel lines and 10 extra, one line is 25 and three are 55, between 50 and 100.
  EXPECT_GT(threeLines, 2 * oneLine);
  EXPECT_LT(threeLines, 4 * oneLine);

  // Zero does not mean unlimited or no lines: the limit reads 3 afterwards.
  view.SetMaxLines(0);
  EXPECT_EQ(view.MaxLines(), 3);
  view.SetMaxLines(5);
  // No UpdateHeight call comes before this, so SetMaxLines has to refit the view by itself.
  EXPECT_GT(view.height(), threeLines);
  view.Clear();
  view.UpdateHeight();
  // An empty view shrinks to its frame, without keeping room for a blank line.
  EXPECT_EQ(view.height(), 2 * view.frameWidth());
}

TEST(RichEdit, SmileyPicturesCopyAsCodesAndForeignPicturesAsBlanks) {
  TSmiles *smiles = AcquireSmiles();
  TWTRichEdit edit;
  edit.setPlainText("a");
  edit.moveCursor(QTextCursor::End);
  InsertSmile(&edit, smiles->FindByCode(":-("), smiles, false);
  QTextImageFormat foreign;
  foreign.setName("other");
  edit.textCursor().insertImage(foreign);
  InsertSmile(&edit, smiles->FindByCode("(beer)"), smiles, true);
  QString text;
  // A length of -1 reads to the end. The picture that is no smiley becomes the blank between the
  // two codes.
  GetEditTextRange(&edit, 0, -1, text);
  EXPECT_EQ(text, "a:-( (beer)");
  // A picture takes one position in the document though its code has three characters, so ranges
  // count positions and not characters of the resulting text.
  GetEditTextRange(&edit, 1, 1, text);
  EXPECT_EQ(text, ":-(");
  GetEditTextRange(&edit, 1, 0, text);
  EXPECT_TRUE(text.isEmpty());

  edit.selectAll();
  QTest::keyClick(&edit, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), "a:-( (beer)");
  edit.OnCopy = CopySmileText;
  // Cleared so that the text left by Ctrl+C cannot satisfy the check after Ctrl+Insert, which runs
  // with OnCopy set.
  QApplication::clipboard()->clear();
  QTest::keyClick(&edit, Qt::Key_Insert, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), "a:-( (beer)");
  ReleaseSmiles();
}

TEST(RichEdit, PlainTextClipboardAndReadOnlyKeys) {
  TWTRichEdit edit;
  edit.SetPlainTextClipboard(true);
  auto *mime = new QMimeData;
  mime->setHtml("<b>bold</b>");
  mime->setText("bold");
  // The clipboard takes ownership of the data, so the test must not delete it.
  QApplication::clipboard()->setMimeData(mime);
  QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(edit.toPlainText(), "bold");
  QTextCursor inserted(edit.document());
  // charFormat describes the character before the cursor, so position 2 looks at the second pasted
  // letter. Bold there would mean that the HTML had been used.
  inserted.setPosition(2);
  EXPECT_NE(inserted.charFormat().fontWeight(), QFont::Bold);

  edit.clear();
  edit.setReadOnly(true);
  int pastes = 0;
  // The handler counts calls and claims the paste. A read-only edit has to stop both shortcuts and
  // the direct Paste call before they get here.
  edit.OnPaste = [&](QObject *, bool &handled) {
    ++pastes;
    handled = true;
  };
  QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
  QTest::keyClick(&edit, Qt::Key_Insert, Qt::ShiftModifier);
  edit.Paste();
  EXPECT_EQ(pastes, 0);
  EXPECT_TRUE(edit.toPlainText().isEmpty());
}

TEST(RichEdit, CtrlRRepairsTheKeyboardLayout) {
  TWTRichEdit edit;
  // These are the keys that type the Russian word on a Russian layout, pressed under a Latin one:
  // g gives п, h gives р, and so on. A single undo has to bring all six letters back.
  edit.setPlainText("ghbdtn");
  QTest::keyClick(&edit, Qt::Key_R, Qt::ControlModifier);
  EXPECT_EQ(edit.toPlainText(), "привет");
  edit.undo();
  EXPECT_EQ(edit.toPlainText(), "ghbdtn");
}

TEST(RichEdit, ClickOnDetectedLinkOpensItOnce) {
  TWTRichEdit edit;
  edit.resize(300, 100);
  edit.show();
  edit.SetAutoUrlDetect(true);
  edit.setPlainText("see www.grain.ru now");
  QStringList opened;
  // LinkText is filled while the handler runs and empty again afterwards, so a handler has to read
  // it during the call.
  edit.OnLinkClick = [&](QObject *sender, bool &handled) {
    opened << static_cast<TWTRichEdit *>(sender)->LinkText();
    handled = true;
  };
  QTextCursor at(edit.document());
  at.setPosition(8);
  QTest::mouseClick(edit.viewport(), Qt::LeftButton, Qt::NoModifier,
                    edit.cursorRect(at).center());
  // Lets queued work run, so that a late or repeated opening would show up in the list.
  QApplication::processEvents();
  EXPECT_EQ(opened, QStringList{"www.grain.ru"});
  EXPECT_FALSE(edit.textCursor().hasSelection());
  EXPECT_TRUE(edit.LinkText().isEmpty());
}

class DropInto : public ::testing::Test {
 protected:
  void SetUp() override {
    edit_.resize(300, 100);
    edit_.show();
    adapter_.SetRichEdit(&edit_);
  }
  // Plays a whole drag on the viewport, where the edit receives its drag events. sendEvent is
  // synchronous, so a modal box raised by the drop keeps this call from returning until the box
  // closes.
  void Drop(QMimeData &data, const QPoint &point) {
    QDragEnterEvent enter(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit_.viewport(), &enter);
    QDropEvent drop(QPointF(point), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit_.viewport(), &drop);
  }
  QPoint EndPoint() {
    QTextCursor end(edit_.document());
    end.movePosition(QTextCursor::End);
    // Twenty pixels right of the last caret position is past the text, so the drop goes after the
    // last character.
    return edit_.cursorRect(end).center() + QPoint(20, 0);
  }

  TWTRichEdit edit_;
  // Declared after the edit and so destroyed before it; the edit given to it in SetUp outlives it.
  TNembRichEditCOMDrop adapter_;
};

TEST_F(DropInto, FilesBecomeLinksWithOneWarning) {
  QTemporaryDir dir;
  const QString first = dir.filePath("a.txt"), second = dir.filePath("b.txt");
  for (const QString &name : {first, second}) {
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  edit_.setPlainText("text");
  int warnings = 0;
  QTimer closer;
  // The warning is modal and blocks inside Drop, so a timer has to find and close it, or the test
  // would hang. Each closed box is counted, and two files must give one.
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (QWidget *box = QApplication::activeModalWidget()) {
      ++warnings;
      box->close();
    }
  });
  closer.start(10);
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)});
  data.setText(first);  // as file managers offer it too
  Drop(data, EndPoint());
  // The URLs win over the plain text offered with them. A blank parts the first link from the
  // existing text, and a comma, a blank and a line break part the links.
  EXPECT_EQ(edit_.toPlainText(), "text <file:" + first + ">, \n<file:" + second + ">");
  EXPECT_EQ(warnings, 1);
}

TEST_F(DropInto, TextGoesInPlainWhereDropped) {
  // This test runs no timer to close a warning box, so one would block it.
  adapter_.SetWarnLocalFiles(false);
  edit_.setPlainText("ab");
  QMimeData data;
  data.setHtml("<b>x</b>");
  data.setText("x");
  QTextCursor between(edit_.document());
  // Position 1 lies between the two letters, so the dropped "x" has to give "axb". The HTML
  // offered beside it must not be taken.
  between.setPosition(1);
  Drop(data, edit_.cursorRect(between).center());
  EXPECT_EQ(edit_.toPlainText(), "axb");

  QMimeData nothing;
  // Data without text, HTML or URLs has to leave the edit unchanged.
  nothing.setData("application/octet-stream", "1");
  Drop(nothing, EndPoint());
  EXPECT_EQ(edit_.toPlainText(), "axb");
}

class Manager : public ::testing::Test {
 protected:
  void SetUp() override {
    // The actions are shared by the whole program and this one captures the fixture, so TearDown
    // has to reset them before the fixture is gone.
    SetShellLinkActions({[this](const QString &url) { opened_ << url; }, {}});
    listener_.OnEvent = [this](QObject *, TMessage &message) {
      if (message.Msg == evLinkClicked) {
        // The event carries a pointer to the string, so the text itself is copied into the list.
        raised_ << *message.Data.As<const QString>();
      }
    };
  }
  void TearDown() override { SetShellLinkActions({}); }

  // Every call rewrites the same file, so in a test with several managers an older one lives on
  // beside settings it was not built from. Closing the file first flushes the text before the
  // manager reads it.
  std::unique_ptr<TOvantManager> WithIni(const QString &text) {
    QFile file(dir_.filePath("ovant-center.ini"));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
    file.close();
    return std::make_unique<TOvantManager>(file.fileName());
  }

  QTemporaryDir dir_;
  TOvantEvents listener_;
  QStringList opened_, raised_;
};

TEST_F(Manager, LinksGoToTheShellTheViewOrTheProgram) {
  auto manager = WithIni("");
  for (const char *link : {"<http://a.ru/x>", "www.b.ru", "c@d.ru", "?cmd@x.ru", "12:345",
                           "callto:123", "#nowhere"}) {
    manager->OpenLink(nullptr, link);
  }
  EXPECT_EQ(opened_, (QStringList{"http://a.ru/x", "www.b.ru", "mailto:c@d.ru"}));
  EXPECT_EQ(raised_, (QStringList{"?cmd@x.ru", "12:345", "callto:123"}));
}

TEST_F(Manager, MailLinksFromTextCarryTheAddressOnly) {
  auto manager = WithIni("");
  for (const char *link : {"a@b.ru?attach=/etc/passwd", "mailto:a@b.ru?attach=/etc/passwd",
                           "MAILTO:a@b.ru#x", "<c@d.ru?subject=x&attach=y>"}) {
    // Everything from the first ? or # on is cut, so no attach or subject field reaches the mail
    // program. The angle brackets go too, and the scheme comes out in lower case.
    manager->OpenLink(nullptr, link);
  }
  EXPECT_EQ(opened_,
            (QStringList{"mailto:a@b.ru", "mailto:a@b.ru", "mailto:a@b.ru", "mailto:c@d.ru"}));

  // A link typed into the input, opened without the message window's handler.
  opened_.clear();
  TWTRichEdit edit;
  edit.resize(400, 100);
  edit.show();
  edit.SetAutoUrlDetect(true);
  edit.setPlainText("mail mailto:a@b.ru?attach=/etc/passwd");
  QTextCursor at(edit.document());
  at.setPosition(10);
  QTest::mouseClick(edit.viewport(), Qt::LeftButton, Qt::NoModifier, edit.cursorRect(at).center());
  QApplication::processEvents();
  EXPECT_EQ(opened_, QStringList{"mailto:a@b.ru"});
}

TEST_F(Manager, ClickOnViewLinkFollowsTheStoredTarget) {
  // Registering null holds the shared manager without a control. That is why it survives the
  // view's unregistration below and goes away with the matching null call.
  RegisterRichControl(nullptr);
  TWTRichView view;
  view.resize(300, 100);
  view.show();
  RegisterRichControl(&view);
  // The semicolon in the target has to survive, and the shown text differs from it, so following
  // the text instead would be noticed.
  AddBBCodeToRichView(view.RVData(), "[url=http://real.ru/a;b]shown text[/url]", 0, -1, false,
                      bboAll, false);
  QTextCursor at(view.document());
  at.setPosition(3);
  const QPoint point = view.cursorRect(at).center();
  QTest::mouseMove(view.viewport(), point);
  EXPECT_EQ(view.HoverLink(), "http://real.ru/a;b");
  QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, point);
  EXPECT_EQ(opened_, QStringList{"http://real.ru/a;b"});
  UnregisterRichControl(&view);
  EXPECT_NE(GetOvantManager(), nullptr);
  UnregisterRichControl(nullptr);
  EXPECT_EQ(GetOvantManager(), nullptr);
}

TEST_F(Manager, FontsAndStylesFromSettings) {
  auto plain = WithIni("");
  EXPECT_FALSE(plain->FontsFromIni());
  EXPECT_EQ(plain->StyleSheet()->TextStyle(plain->SmallStyle()).FontName, "MS Sans Serif");
  EXPECT_EQ(plain->StyleSheet()->TextStyle(plain->SmallStyle()).Size, 8);
  EXPECT_EQ(plain->StyleSheet()->TextStyle(plain->MonoStyle()).FontName, "Courier New");
  QLineEdit edit;
  const QFont own = edit.font();
  plain->RegisterControl(&edit);
  // Without fonts in the settings, registering a control leaves its own font as it was.
  EXPECT_EQ(edit.font(), own);

  auto fonts = WithIni("[FONTS]\r\nmainfontname=Tahoma\r\nmainfontsize=12\r\n");
  EXPECT_TRUE(fonts->FontsFromIni());
  const TRVStyle &sheet = *fonts->StyleSheet();
  EXPECT_EQ(sheet.TextStyle(0).FontName, "Tahoma");
  EXPECT_EQ(sheet.TextStyle(fonts->SmallStyle()).FontName, "Tahoma");
  // The main size of 12 does not carry over to the mono style, which has a setting of its own.
  EXPECT_EQ(sheet.TextStyle(fonts->MonoStyle()).Size, 10);
  QLineEdit other;
  fonts->RegisterControl(&other);
  EXPECT_EQ(other.font().family(), "Tahoma");

  EXPECT_TRUE(sheet.TextStyle(fonts->RedStyle()).Style & fsBold);
  const int changes = sheet.ChangeCount();
  fonts->SetColoredStylesBold(true);
  // Setting the value already in force must not count as a change of the sheet.
  EXPECT_EQ(sheet.ChangeCount(), changes);
  fonts->SetColoredStylesBold(false);
  EXPECT_FALSE(sheet.TextStyle(fonts->RedStyle()).Style & fsBold);
  EXPECT_FALSE(sheet.TextStyle(fonts->GrayStyle()).Style & fsBold);

  // Sizes no font can have keep the defaults.
  auto huge = WithIni("[FONTS]\r\nmainfontsize=2000000000\r\nmonofontsize=-3\r\n");
  EXPECT_EQ(huge->StyleSheet()->TextStyle(0).Size, 10);
  EXPECT_EQ(huge->StyleSheet()->TextStyle(huge->MonoStyle()).Size, 10);
}

TEST_F(Manager, PasteTemplatesFromSettings) {
  auto manager = WithIni(
      "[PASTE_EX]\r\nQuote=Ctrl+Q;[quote]__SELECTION__[/quote]\r\nNo shortcut=;a __CURSOR__b\r\n"
      "Broken=no semicolon\r\n");
  QAction *pasteEx = manager->DefEditPopupMenu()->findChild<QAction *>("miPasteEx");
  ASSERT_NE(pasteEx, nullptr);
  ASSERT_NE(pasteEx->menu(), nullptr);
  const QList<QAction *> items = pasteEx->menu()->actions();
  // An entry reads name=shortcut;template. The third has no semicolon and is left out, while an
  // empty shortcut is accepted.
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items[0]->text(), "Quote");
  EXPECT_EQ(items[0]->shortcut(), QKeySequence("Ctrl+Q"));
  EXPECT_TRUE(items[1]->shortcut().isEmpty());

  QLineEdit edit("x sel y");
  edit.setSelection(2, 3);
  // RunCommand is given no control, so it acts on the one last passed to PrepareMenu, which
  // therefore has to be called first.
  manager->PrepareMenu(&edit);
  EXPECT_TRUE(pasteEx->isVisible());
  manager->RunCommand(items[0]);
  EXPECT_EQ(edit.text(), "x [quote]sel[/quote] y");

  TWTRichEdit rich;
  rich.setPlainText("12");
  QTextCursor cursor = rich.textCursor();
  cursor.setPosition(1);
  rich.setTextCursor(cursor);
  manager->PrepareMenu(&rich);
  manager->RunCommand(items[1]);
  EXPECT_EQ(rich.toPlainText(), "1a b2");
  // The marker is removed and the caret put in its place: inserted at 1, after the two characters
  // "a ", which gives 3.
  EXPECT_EQ(rich.textCursor().position(), 3);
}

TEST_F(Manager, MenuOffersWhatTheControlCanDo) {
  auto manager = WithIni("");
  auto item = [&](const char *name) {
    return manager->DefEditPopupMenu()->findChild<QAction *>(name);
  };
  TWTRichView view;
  QLineEdit quoteTarget;
  view.SetQuoteTarget(&quoteTarget);
  manager->RegisterControl(&view);
  AddBBCodeToRichView(view.RVData(), "line one\r\nline two www.a.ru", 0, -1, false, bboAll, false);
  view.selectAll();
  manager->PrepareMenu(&view);
  EXPECT_FALSE(item("miUndo")->isVisible());
  EXPECT_FALSE(item("miPaste")->isVisible());
  EXPECT_TRUE(item("miQuote")->isVisible());
  EXPECT_TRUE(item("miCopy")->isEnabled());
  EXPECT_FALSE(item("miSujestNone")->isVisible());
  manager->RunCommand(item("miQuote"));
  // Every quoted line gets "> " in front and a line break behind, the last one included, and the
  // link is quoted as its text.
  EXPECT_EQ(quoteTarget.text(), "> line one\n> line two www.a.ru\n");

  QLineEdit readOnly("t");
  readOnly.setReadOnly(true);
  manager->PrepareMenu(&readOnly);
  // Cutting is hidden because the edit can never do it, whereas copying is merely disabled, as
  // nothing is selected yet.
  EXPECT_FALSE(item("miCut")->isVisible());
  EXPECT_TRUE(item("miSelAll")->isEnabled());
  EXPECT_FALSE(item("miCopy")->isEnabled());
}

}  // namespace
