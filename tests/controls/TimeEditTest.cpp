// The time editor: nearest half hour, digit rules by caret position, the list opening
// on the right row from the keys and the button, and reading blank places.
#include <gtest/gtest.h>

#include <QTest>

#include "controls/UnitPopupListbox.h"
#include "controls/UnitTimePickComponent.h"

namespace {

// The rows come from a temporary editor, so the tests search the list the control itself offers;
// the returned copy outlives that editor.
QStringList HalfHours() {
  TWTDateEditWithBtn edit;
  return edit.DateStrings();
}

// exact tells whether the time is itself a row, as 10:00 is, and not merely close to one.
struct NearestCase {
  const char *time;
  const char *nearest;
  bool exact;
};

class NearestTime : public ::testing::TestWithParam<NearestCase> {};

TEST_P(NearestTime, HalfHourTable) {
  const NearestCase c = GetParam();
  const QStringList list = HalfHours();
  bool exact = true;
  // exact goes in as true, so every false case proves that the function writes the flag.
  const int i = FindNearestTime(StrToTimeDef(c.time, 0), list, exact);
  EXPECT_EQ(list[i], c.nearest) << c.time;
  EXPECT_EQ(exact, c.exact);
}

// 13:45 is fifteen minutes from both neighbours and the earlier row wins; 13:50 goes up to 14:00.
// 23:50 is nearest to midnight, so it wraps to the 00:00 row, while 23:40 still falls back to
// 23:30.
INSTANTIATE_TEST_SUITE_P(
    Table, NearestTime,
    ::testing::Values(NearestCase{"13:40", "13:30", false}, NearestCase{"13:45", "13:30", false},
                      NearestCase{"13:50", "14:00", false}, NearestCase{"10:00", "10:00", true},
                      NearestCase{"23:50", "00:00", false}, NearestCase{"23:40", "23:30", false},
                      NearestCase{"00:10", "00:00", false}));

// With no rows the result 0 is not a usable index, so a caller has to know that the list is filled
// before reading list[0].
TEST(TimeEdit, EmptyListGivesZeroNotExact) {
  bool exact = true;
  EXPECT_EQ(FindNearestTime(0.5, {}, exact), 0);
  EXPECT_FALSE(exact);
}

// refused means that the key left the text as it was. Accepted cases must therefore type a digit
// other than the one already at the caret.
struct DigitCase {
  const char *text;
  int caret;
  char key;
  bool refused;
};

class TimeDigits : public ::testing::TestWithParam<DigitCase> {};

TEST_P(TimeDigits, RulesByCaretPosition) {
  const DigitCase c = GetParam();
  TWTDateEditWithBtn edit;
  edit.setText(c.text);
  edit.setCursorPosition(c.caret);
  // Read back from the editor, not taken from c.text, so both sides of the comparison have the
  // control's own form.
  const QString before = edit.EditText();
  QTest::keyClick(&edit, c.key);
  EXPECT_EQ(edit.EditText() == before, c.refused) << c.text << " @" << c.caret << " " << c.key;
}

// Carets 0 and 1 are the hour digits, 3 and 4 the minutes. A leading 2 is refused over 14 and 19,
// which would become 24 and 29, but accepted over 13, giving 23. With the hours at 24 no minute
// digit but zero may follow.
INSTANTIATE_TEST_SUITE_P(
    Table, TimeDigits,
    ::testing::Values(DigitCase{"14:00", 0, '2', true}, DigitCase{"19:00", 0, '2', true},
                      DigitCase{"19:00", 0, '0', false}, DigitCase{"13:00", 0, '2', false},
                      DigitCase{"13:00", 0, '3', true}, DigitCase{"20:00", 1, '4', true},
                      DigitCase{"20:00", 1, '3', false}, DigitCase{"10:00", 1, '9', false},
                      DigitCase{"10:00", 1, 'x', true}, DigitCase{"10:00", 3, '6', true},
                      DigitCase{"10:00", 3, '5', false}, DigitCase{"24:00", 3, '1', true},
                      DigitCase{"24:00", 4, '1', true}, DigitCase{"10:00", 4, '7', false}));

// With the caret at 1 the key would erase the leading 1 and shift the other places.
TEST(TimeEdit, BackspaceIsRefusedOnADigitPlace) {
  TWTDateEditWithBtn edit;
  edit.setText("10:30");
  edit.setCursorPosition(1);
  QTest::keyClick(&edit, Qt::Key_Backspace);
  EXPECT_EQ(edit.EditText(), "10:30");
}

TEST(TimeEdit, BlankHoursReadAsZero) {
  TWTDateEditWithBtn edit;
  edit.setText("  :30");
  EXPECT_EQ(FormatTime(edit.GetTimeValue()), "00:30");
  edit.SetTimeValue(StrToTimeDef("07:15", 0));
  EXPECT_EQ(edit.text(), "07:15");
}

// The editor is a child of host, which deletes it; the raw pointer is only a shortcut.
class TimeList : public ::testing::Test {
 protected:
  void SetUp() override {
    host.resize(300, 500);
    edit = new TWTDateEditWithBtn(&host);
    edit->setGeometry(10, 300, 60, 22);
    edit->setText("10:00");
    host.show();
    // The list is placed in screen coordinates, so the window has to be really up. A failure here
    // skips the test body.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    edit->setFocus();
  }
  // An empty string stands for both no list and no selected row.
  QString Selected() const {
    TPopupListbox *l = edit->List();
    return l && l->ItemIndex() >= 0 ? l->item(l->ItemIndex())->text() : QString();
  }
  QWidget host;
  TWTDateEditWithBtn *edit = nullptr;
};

TEST_F(TimeList, UpDownAndButtonOpenOnNeighbourOrExactRow) {
  QTest::keyClick(edit, Qt::Key_Up);
  ASSERT_TRUE(edit->IsDroppedDown());
  EXPECT_EQ(Selected(), "09:30");
  QTest::keyClick(edit, Qt::Key_Escape);
  EXPECT_FALSE(edit->IsDroppedDown());
  EXPECT_EQ(edit->text(), "10:00");

  // The first Down opens the list one row after 10:00; the second moves within the open list, and
  // only Return writes the row to the editor.
  QTest::keyClick(edit, Qt::Key_Down);
  EXPECT_EQ(Selected(), "10:30");
  QTest::keyClick(edit, Qt::Key_Down);
  EXPECT_EQ(Selected(), "11:00");
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_FALSE(edit->IsDroppedDown());
  EXPECT_EQ(edit->text(), "11:00");

  QTest::mouseClick(edit->DropButton(), Qt::LeftButton, {}, QPoint(3, 3));
  EXPECT_EQ(Selected(), "11:00");
}

TEST_F(TimeList, SelectedRowLiesOverTheEdit) {
  edit->DropDownTimes(0);
  TPopupListbox *l = edit->List();
  ASSERT_NE(l, nullptr);
  const int n = l->ItemIndex();
  // Counts the rows from the first visible one through the selected one: row 20 with row 18 on top
  // gives three item heights, below one pixel at the list's upper edge.
  const int rowBottom = l->y() + 1 + (n - l->TopIndex() + 1) * l->ItemHeight();
  EXPECT_EQ(rowBottom, edit->mapToGlobal(QPoint(0, edit->height())).y() - 4);
}

TEST_F(TimeList, ShortenedAboveTheWorkAreaBottom) {
  edit->move(10, host.height() - 24);
  edit->setText("12:00");
  edit->DropDownTimes(0);
  TPopupListbox *l = edit->List();
  ASSERT_NE(l, nullptr);
  // QRect::bottom() is the last row of pixels inside, so one is added to get the edge.
  const int workBottom = edit->screen()->availableGeometry().bottom() + 1;
  EXPECT_LT(l->y() + l->height(), workBottom);
}

}  // namespace
