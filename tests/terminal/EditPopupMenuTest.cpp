// The edit fields' context menu on real edits: it is handed to every edit below a frame,
// offers what the edit it opened on allows, and acts on the focused edit. Also the
// review pictures of the dialog and the bars.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QTest>

#include "controls/UnitResImages.h"
#include "terminal/widgets/UnitDefaultEditPopupMenu.h"
#include "terminal/widgets/UnitFormDialog.h"
#include "terminal/widgets/UnitForumBar.h"
#include "terminal/widgets/UnitTerminalBar.h"
#include "terminal/widgets/UnitWindowBar.h"
#include "tests/controls/ControlsTestSupport.h"

using testsupport::WaitFor;

namespace {

// The frame holds one edit two levels down, inside a plain widget, and a memo directly below it,
// so the tests see whether the menu reaches both depths. Both are handed the menu by a single
// AssignEditPopupMenu call on the frame.
class EditPopupMenuTest : public testing::Test {
 protected:
  void SetUp() override {
    frame.resize(300, 200);
    auto *inner = new QWidget(&frame);
    edit = new TFSEdit(inner);
    edit->setGeometry(10, 10, 200, 22);
    memo = new QPlainTextEdit(&frame);
    memo->setGeometry(10, 50, 200, 100);
    AssignEditPopupMenu(&menu, &frame);
    frame.show();
    // The items act on the focused edit, and a widget gets the keyboard focus only in an active
    // window, so SetUp waits for exposure and then for activation before a test may call setFocus.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    frame.activateWindow();
    ASSERT_TRUE(WaitFor([&] { return frame.isActiveWindow(); }));
  }
  // A test may end with the menu still popped up by its last OpenOn; it is closed before the
  // widgets it refers to are destroyed.
  void TearDown() override { menu.hide(); }

  // Opens the menu by a real context menu event and succeeds only if it shows and names the given
  // control as its component. The old popup is hidden first, otherwise its visibility would
  // satisfy the wait at once.
  bool OpenOn(QWidget *control) {
    menu.hide();
    // A scroll area takes mouse and context menu events on its viewport, so the memo's event goes
    // there, while PopupComponent must still name the memo itself.
    QWidget *target = control == memo ? memo->viewport() : control;
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), target->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(target, &event);
    return WaitFor([&] { return menu.isVisible(); }) && menu.PopupComponent() == control;
  }

  // The six flags come in the menu's own order without its separators: undo, copy, paste, cut,
  // delete, select all. The expected vectors below depend on this order.
  std::vector<bool> Enabled() const {
    return {menu.NUndo->isEnabled(), menu.NCopy->isEnabled(),   menu.NPaste->isEnabled(),
            menu.NCut->isEnabled(),  menu.NDelete->isEnabled(), menu.NSelAll->isEnabled()};
  }

  // Declared before the frame, so it is destroyed after the frame and the edits that were given
  // this menu.
  TDefaultEditPopupMenu menu;
  QWidget frame;
  TFSEdit *edit = nullptr;
  QPlainTextEdit *memo = nullptr;
};

TEST_F(EditPopupMenuTest, ItemsInTheirOrderWithShortcuts) {
  QStringList captions;
  // Separators are written as "-", so six items and two separators give eight captions and a
  // misplaced separator fails the comparison too.
  for (QAction *item : menu.actions()) captions << (item->isSeparator() ? QStringLiteral("-") : item->text());
  EXPECT_EQ(captions, (QStringList{"Отменить", "-", "Копировать", "Вставить", "Вырезать", "Удалить",
                                   "-", "Выделить все"}));
  EXPECT_EQ(menu.NUndo->shortcut(), QKeySequence(QStringLiteral("Ctrl+Z")));
  EXPECT_TRUE(menu.NDelete->shortcut().isEmpty());
  // The edit is a grandchild of the frame, so this holds only if the assignment goes below the
  // direct children.
  EXPECT_EQ(edit->PopupMenu(), &menu);
}

TEST_F(EditPopupMenuTest, OffersWhatTheEditAllows) {
  struct Case {
    const char *name;
    bool readOnly;
    const char *text;
    int selectFrom, selectLength, caret;
    bool clipboard;
    // undo, copy, paste, cut, delete, select all
    std::vector<bool> enabled;
  };
  // Undo is off in every row because the text is set by the program and not typed. In "abc" with
  // the caret at 3 nothing follows, so Delete is off; at 1 the "b" follows, so it is on. Read-only
  // leaves just Copy and Select all, even with a filled clipboard.
  const std::vector<Case> cases = {
      {"caret at the end, nothing selected", false, "abc", 0, 0, 3, true,
       {false, false, true, false, false, true}},
      {"caret inside", false, "abc", 0, 0, 1, false, {false, false, false, false, true, true}},
      {"selection", false, "abc", 0, 2, -1, true, {false, true, true, true, true, true}},
      {"read-only with selection", true, "abc", 0, 2, -1, true,
       {false, true, false, false, false, true}},
      {"empty", false, "", 0, 0, 0, false, {false, false, false, false, false, false}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The clipboard outlives each case, so it is set every time, to an empty text where Paste must
    // be off.
    QApplication::clipboard()->setText(c.clipboard ? QStringLiteral("x") : QString());
    edit->setReadOnly(c.readOnly);
    edit->setText(QString::fromLatin1(c.text));
    // A caret of -1 marks the rows with a selection, where it is not used: setting a cursor
    // position would drop the selection.
    if (c.selectLength > 0) {
      edit->setSelection(c.selectFrom, c.selectLength);
    } else {
      edit->setCursorPosition(c.caret);
    }
    ASSERT_TRUE(OpenOn(edit));
    EXPECT_EQ(Enabled(), c.enabled);
  }
  // Typing leaves something to undo.
  edit->setReadOnly(false);
  edit->setFocus();
  QTest::keyClicks(edit, QStringLiteral("z"));
  ASSERT_TRUE(OpenOn(edit));
  EXPECT_TRUE(menu.NUndo->isEnabled());

  // Anything but an edit gets a menu with nothing to do.
  menu.SetPopupComponent(&frame);
  // With the menu itself as sender, DoPopup works the states out from the component, and a frame
  // is no edit.
  menu.DoPopup(&menu);
  EXPECT_EQ(Enabled(), std::vector<bool>(6, false));
  // With an item as sender it turns all six on, though the component is still the frame.
  menu.DoPopup(menu.NCopy);
  EXPECT_EQ(Enabled(), std::vector<bool>(6, true));
}

TEST_F(EditPopupMenuTest, ItemsActOnTheFocusedEdit) {
  edit->setText(QStringLiteral("Пшеница"));
  edit->setFocus();
  ASSERT_TRUE(WaitFor([&] { return edit->hasFocus(); }));
  edit->setCursorPosition(0);
  menu.NDelete->trigger();  // nothing selected: the character after the caret goes
  EXPECT_EQ(edit->text(), QStringLiteral("шеница"));
  menu.NSelAll->trigger();
  EXPECT_EQ(edit->selectedText(), QStringLiteral("шеница"));
  menu.NCut->trigger();
  EXPECT_EQ(edit->text(), QString());
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("шеница"));
  // The clipboard still holds the six letters that were cut. Two pastes give twelve, and one undo
  // must take back just the second paste.
  menu.NPaste->trigger();
  menu.NPaste->trigger();
  EXPECT_EQ(edit->text(), QStringLiteral("шеницашеница"));
  menu.NUndo->trigger();
  EXPECT_EQ(edit->text(), QStringLiteral("шеница"));

  memo->setPlainText(QStringLiteral("ab\ncd"));
  memo->moveCursor(QTextCursor::End);
  memo->setFocus();
  ASSERT_TRUE(WaitFor([&] { return memo->hasFocus(); }));
  ASSERT_TRUE(OpenOn(memo));
  EXPECT_FALSE(menu.NDelete->isEnabled()) << "caret at the end";
  menu.hide();
  // textCursor() returns a copy, so the moved cursor has to be set back. Position 1 lies between
  // "a" and "b", and deleting there turns "ab" into "a" without touching the second line.
  QTextCursor cursor = memo->textCursor();
  cursor.setPosition(1);
  memo->setTextCursor(cursor);
  ASSERT_TRUE(OpenOn(memo));
  EXPECT_TRUE(menu.NDelete->isEnabled());
  menu.NDelete->trigger();
  EXPECT_EQ(memo->toPlainText(), QStringLiteral("a\ncd"));
  EXPECT_EQ(edit->text(), QStringLiteral("шеница")) << "only the focused edit changes";
}

// Pictures for review: a message box, an input box and a terminal window's bottom bar.
TEST(TerminalRender, DialogsAndBarsForReview) {
  // The bars look up their pictures by resource name below, so the images are held until the sheet
  // has been saved.
  AcquireResourceImages();
  testsupport::Sheet sheet;
  {
    auto *box = new TFormDialog;
    box->SetupMessage(QStringLiteral("Заявка"), QStringLiteral("Снять заявку с торгов?"),
                      QStringLiteral("Отмена"), QStringLiteral("Да"));
    sheet.Add(QStringLiteral("message"), testsupport::Shot(*box));
    auto *input = new TFormDialog;
    input->SetupInput(QStringLiteral("Введите название фильтра"), QStringLiteral("Пшеница 3 класс"),
                      {}, nullptr);
    sheet.Add(QStringLiteral("input"), testsupport::Shot(*input));
    // deleteLater only queues the deletion, so both dialogs are still alive while their pictures
    // are taken.
    box->deleteLater();
    input->deleteLater();
  }
  {
    QWidget host;
    host.resize(640, 30);
    auto *area = new QMdiArea(&host);
    // The area gets no height: it is there to own the child windows, and only the bar's panels
    // should show in the picture.
    area->setGeometry(0, 0, 640, 0);
    auto *panel = new QWidget(&host);
    panel->setGeometry(0, 3, 400, 24);
    auto *terminals = new QWidget(&host);
    terminals->setGeometry(400, 3, 240, 24);
    TWindowBar bar(area, terminals, panel);
    QAction other(QStringLiteral("Терминал Б"));
    other.setObjectName(QStringLiteral("miTerOther"));
    bar.TerminalBar()->AddButton(&other);
    bar.TerminalBar()->Arrange();
    terminals->move(400, 3);
    for (const char16_t *caption : {u"Мои заявки", u"Выставленные заявки", u"Архив"}) {
      auto *w = area->addSubWindow(new QWidget);
      w->setWindowTitle(QString::fromUtf16(caption));
      w->show();
      bar.AddWindow(w, GetResImageIndex(QStringLiteral("TERMINAL_CHILDFORMS"), 0));
    }
    // One button is pressed so that the picture shows both looks side by side.
    bar.GetButton(1)->SetDown(true);
    sheet.Add(QStringLiteral("window bar"), testsupport::Shot(host));

    QWidget toolBar;
    toolBar.resize(300, 24);
    auto *forums = new QWidget(&toolBar);
    forums->setGeometry(0, 0, 300, 24);
    TForumBar forumBar(forums);
    forumBar.SetImageIndex(GetResImageIndex(QStringLiteral("FORUM_IMAGES"), 0));
    forumBar.AddButton(QStringLiteral("Форумы"), QString(), true, nullptr, 0);
    forumBar.AddButton(QStringLiteral("Зерно"), QString(), false, nullptr, 1);
    forumBar.AddButton(QStringLiteral("Масло"), QString(), false, nullptr, 2);
    sheet.Add(QStringLiteral("forum bar"), testsupport::Shot(toolBar));
  }
  sheet.Save(QStringLiteral("terminal_dialogs_and_bars"));
  ReleaseResourceImages();
  EXPECT_TRUE(QFile::exists(QStringLiteral(OVANT_TEST_OUTPUT_DIR "/terminal_dialogs_and_bars.png")));
}

}  // namespace
