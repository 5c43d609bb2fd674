// The suggestion edit with a real popup list: opening and closing by typing, the list
// keys, its height and applying a choice.
#include <gtest/gtest.h>

#include <QTest>

#include "controls/UnitEditLastList.h"
#include "controls/UnitPopupListbox.h"

namespace {

// Sets up an edit whose suggestions are the entries of words that start with the typed text. With
// the default words, "a" finds three, "b" two and "x" none, and an empty text finds nothing
// either.
class SuggestionEdit : public ::testing::Test {
 protected:
  void SetUp() override {
    host.resize(300, 300);
    edit = new TDDEdit(&host);
    edit->setGeometry(10, 10, 150, 22);
    // Reads words and the text at the time of the call, so a test can exchange the words before it
    // types.
    edit->OnGetItems = [this](QStringList &items) {
      for (const QString &s : words)
        if (!edit->text().isEmpty() && s.startsWith(edit->text())) items << s;
    };
    edit->OnCloseUp = [this](QObject *, bool accept) { closes.push_back(accept); };
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    edit->setFocus();
  }
  // Tells two empty states apart: -2 when there is no list, -1 when a list exists but no row is
  // selected.
  int Selected() const { return edit->List() ? edit->List()->ItemIndex() : -2; }

  // Before the host: the edit reports its closing while the host takes it down.
  QStringList words{"ab", "abc", "abd", "b1", "b2"};
  std::vector<bool> closes;
  QWidget host;
  TDDEdit *edit = nullptr;
};

TEST_F(SuggestionEdit, TypingOpensBelowAndNoMatchCloses) {
  QTest::keyClicks(edit, "x");
  EXPECT_FALSE(edit->IsDroppedDown());
  edit->SetText("");
  QTest::keyClicks(edit, "a");
  ASSERT_TRUE(edit->IsDroppedDown());
  EXPECT_EQ(edit->List()->count(), 3);
  EXPECT_EQ(edit->List()->y(), edit->mapToGlobal(QPoint(0, 0)).y() + edit->height());
  // Three rows plus 2 pixels in height.
  EXPECT_EQ(edit->List()->height(), 3 * edit->List()->ItemHeight() + 2);
  QTest::keyClicks(edit, "z");
  EXPECT_FALSE(edit->IsDroppedDown());
  // Exactly one closing is recorded: the "x" that found nothing opened no list and so reported
  // none.
  ASSERT_EQ(closes.size(), 1u);
  EXPECT_FALSE(closes[0]);
}

TEST_F(SuggestionEdit, DownAndUpOnAClosedListSelectFirstAndLast) {
  edit->SetText("a");
  QTest::keyClick(edit, Qt::Key_Down);
  ASSERT_TRUE(edit->IsDroppedDown());
  EXPECT_EQ(Selected(), 0);
  QTest::keyClick(edit, Qt::Key_Escape);
  EXPECT_FALSE(edit->IsDroppedDown());
  QTest::keyClick(edit, Qt::Key_Up);
  EXPECT_EQ(Selected(), 2);
}

TEST_F(SuggestionEdit, WalkingPastTheEndsPassesThroughNoSelection) {
  edit->SetText("a");
  // Up on the closed list selects row 2, the last of three. From there Down goes to -1, then to 0,
  // and Up from 0 goes back to -1.
  QTest::keyClick(edit, Qt::Key_Up);
  QTest::keyClick(edit, Qt::Key_Down);
  EXPECT_EQ(Selected(), -1) << "after the last row comes no selection";
  QTest::keyClick(edit, Qt::Key_Down);
  EXPECT_EQ(Selected(), 0);
  QTest::keyClick(edit, Qt::Key_Up);
  EXPECT_EQ(Selected(), -1);
  // Enter with nothing selected closes without applying, and the key stays in the list.
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_FALSE(edit->IsDroppedDown());
  EXPECT_EQ(edit->text(), "a");
  ASSERT_FALSE(closes.empty());
  // The flag is true although nothing was applied, so a handler cannot take it as proof that the
  // text has changed.
  EXPECT_TRUE(closes.back());
}

TEST_F(SuggestionEdit, EnterAppliesTheSelectedSuggestion) {
  edit->SetText("a");
  QTest::keyClick(edit, Qt::Key_Down);
  QTest::keyClick(edit, Qt::Key_Down);
  QTest::keyClick(edit, Qt::Key_Return);
  // The first Down opens the list on "ab", the second moves on to "abc".
  EXPECT_EQ(edit->text(), "abc");
  EXPECT_EQ(edit->cursorPosition(), 0);
}

TEST_F(SuggestionEdit, TenRowsAtMost) {
  words.clear();
  // Eleven matches, w0 to w10, one more than the list shows at a time.
  for (int i = 0; i < 11; ++i) words << QStringLiteral("w%1").arg(i);
  QTest::keyClicks(edit, "w");
  ASSERT_TRUE(edit->IsDroppedDown());
  EXPECT_EQ(edit->List()->height(), 10 * edit->List()->ItemHeight() + 2);
}

TEST_F(SuggestionEdit, EmptyTextFromCodeCloses) {
  QTest::keyClicks(edit, "b");
  ASSERT_TRUE(edit->IsDroppedDown());
  edit->SetText("");
  EXPECT_FALSE(edit->IsDroppedDown());
}

TEST_F(SuggestionEdit, ReleaseOutsideTheListClosesWithoutApplying) {
  QTest::keyClicks(edit, "b");
  TPopupListbox *list = edit->List();
  ASSERT_TRUE(edit->IsDroppedDown());
  // Selects "b2", so there is a choice that could be applied by mistake.
  list->SetItemIndex(1);
  // Built by hand because the two positions disagree: the local one lies inside the list, the
  // global one 20 pixels below it. The list has to judge by the global position.
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5),
                      list->mapToGlobal(QPointF(5, list->height() + 20)), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(list->viewport(), &release);
  EXPECT_FALSE(edit->IsDroppedDown());
  EXPECT_EQ(edit->text(), "b");
}

}  // namespace
