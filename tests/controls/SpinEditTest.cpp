// The numeric edit through a real widget: limits, stepping, the key filter per value
// type, reading bad text and the hand-over of Enter to the form.
#include <gtest/gtest.h>

#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "controls/UnitWTSpinEdit.h"
#include "core/base/Exception.h"
#include "tests/core/ProgramLogCapture.h"

namespace {

// One row of the key table: the text in the edit, the key typed at its end and the text that must
// result. A refused key leaves the text as it was.
struct KeyCase {
  TValueType type;
  const char *text;
  char key;
  const char *expected;  // "." stands for the locale's decimal separator
};

class SpinEditKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(SpinEditKeys, FilterByValueType) {
  const KeyCase c = GetParam();
  TFSSpinEdit edit;
  edit.SetValueType(c.type);
  // The separator is replaced in the text and in the expected result but not in the key. That way
  // the rows for '.' and ',' check that either key enters the locale's separator.
  edit.setText(QString::fromLatin1(c.text).replace('.', DecimalSeparator()));
  // Puts the cursor at the end without selecting, so the key is appended instead of replacing the
  // text.
  edit.end(false);
  QTest::keyClick(&edit, c.key);
  EXPECT_EQ(edit.text(), QString::fromLatin1(c.expected).replace('.', DecimalSeparator()))
      << c.text << " + " << c.key;
}

// A float takes one separator and one exponent: "1.5" refuses another '.', and "1E5" refuses 'e'
// although the cases differ. Typed hex digits keep their case, so "F" and 'a' give "Fa".
INSTANTIATE_TEST_SUITE_P(
    Table, SpinEditKeys,
    ::testing::Values(KeyCase{vtInteger, "1", '5', "15"}, KeyCase{vtInteger, "1", 'a', "1"},
                      KeyCase{vtInteger, "1", '.', "1"}, KeyCase{vtInteger, "", '-', "-"},
                      KeyCase{vtFloat, "1", '.', "1."}, KeyCase{vtFloat, "1", ',', "1."},
                      KeyCase{vtFloat, "1.5", '.', "1.5"}, KeyCase{vtFloat, "1", 'e', "1e"},
                      KeyCase{vtFloat, "1E5", 'e', "1E5"}, KeyCase{vtHex, "F", 'a', "Fa"},
                      KeyCase{vtHex, "F", 'g', "F"}, KeyCase{vtHex, "F", '9', "F9"}));

// Before a limit is set, -12345 passes unchanged. With limits of 1 and 10, SetValue pulls 50 down
// to 10 and -3 up to 1.
TEST(SpinEdit, NoLimitsByDefaultAndClampingWithLimits) {
  TFSSpinEdit edit;
  edit.SetValue(-12345);
  EXPECT_EQ(edit.text(), "-12345");
  edit.SetMinValue(1);
  edit.SetMaxValue(10);
  edit.SetValue(50);
  EXPECT_EQ(edit.text(), "10");
  edit.SetValue(-3);
  EXPECT_EQ(edit.text(), "1");
}

TEST(SpinEdit, StepAtLimitFiresTopClickButNoChange) {
  TFSSpinEdit edit;
  edit.SetMinValue(1);
  edit.SetMaxValue(10);
  edit.setText("10");
  int changes = 0, tops = 0;
  // The handlers are attached after setText, so the counters see nothing but the steps.
  edit.OnChange = [&](QObject *) { ++changes; };
  edit.OnTopClick = [&](QObject *) { ++tops; };
  QTest::keyClick(&edit, Qt::Key_Up);
  EXPECT_EQ(edit.text(), "10");
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(tops, 1);
  QTest::keyClick(&edit, Qt::Key_Down);
  EXPECT_EQ(edit.text(), "9");
  EXPECT_EQ(changes, 1) << "a step reports its rewrite once";
  EXPECT_TRUE(edit.isModified());
}

TEST(SpinEdit, AFailingStepHandlerEndsAtTheEventHandlerAndStepsGoOn) {
  struct Case {
    const char *name;
    std::function<void(TFSSpinEdit &)> press;
    const char *sender;
  } cases[] = {
      {"the up button",
       [](TFSSpinEdit &e) {
         // Two pixels below the top edge lies in the upper half of the control, which steps up.
         QTest::mouseClick(e.UpDown(), Qt::LeftButton, {}, QPoint(e.UpDown()->width() / 2, 2));
       },
       "TWTUpDown.mousePressEvent"},
      {"the up key", [](TFSSpinEdit &e) { QTest::keyClick(&e, Qt::Key_Up); },
       "TFSSpinEdit.keyPressEvent"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ProgramLogCapture log;
    ASSERT_TRUE(log.Opened());
    TFSSpinEdit edit;
    edit.resize(80, 24);
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    int tops = 0;
    edit.OnTopClick = [&](QObject *) {
      // Counted before the throw, so tops shows that the handler ran even though it never returns
      // normally.
      ++tops;
      throw Exception(QStringLiteral("сбой обработчика"));
    };
    c.press(edit);
    c.press(edit);  // a button left busy by the first failure would refuse this one
    EXPECT_EQ(tops, 2);
    // The value goes up in spite of the exception: 0, 1, 2 over the two presses.
    EXPECT_EQ(edit.text(), "2");
    // The log has one entry for each press, made of the name of the event handler that caught the
    // exception, a colon and the message.
    EXPECT_EQ(log.Count(QString::fromLatin1(c.sender) + QStringLiteral(": сбой обработчика")), 2)
        << log.Text().toStdString();
  }
}

TEST(SpinEdit, ReadOnlyStepChangesNothing) {
  TFSSpinEdit edit;
  edit.setReadOnly(true);
  int tops = 0;
  edit.OnTopClick = [&](QObject *) { ++tops; };
  // Calls the step directly, past keyboard and mouse, so the read-only check has to sit in the
  // step itself.
  edit.UpClick(&edit);
  EXPECT_EQ(edit.text(), "0");
  EXPECT_EQ(tops, 0);
}

TEST(SpinEdit, HexShowsUpperCaseAndStepsByWholeNumbers) {
  TFSSpinEdit edit;
  edit.SetValueType(vtHex);
  edit.SetValue(255);
  EXPECT_EQ(edit.text(), "FF");
  EXPECT_EQ(edit.GetValue(), 255);
  // 255 + 1 is 256, which is 100 in hex: the step counts in values, not in decimal digits of the
  // text.
  edit.UpClick(&edit);
  EXPECT_EQ(edit.text(), "100");
}

TEST(SpinEdit, TypeSwitchRoundsIncrementAndRereadsText) {
  TFSSpinEdit edit;
  edit.SetValueType(vtFloat);
  edit.SetIncrement(0.4);
  edit.SetValue(2.5);
  edit.SetValueType(vtInteger);
  // Plain rounding would turn 0.4 into 0, and a step of 0 would move nothing; the whole-number
  // increment is 1 instead.
  EXPECT_EQ(edit.Increment(), 1);
  // 2.50 does not read as an integer: the minimum takes its place.
  EXPECT_EQ(edit.text(), "0");
}

// Unreadable text raises no error when it is read: GetValue answers the minimum, 3 here, for
// integers and floats alike.
TEST(SpinEdit, BadTextReadsAsMinimum) {
  TFSSpinEdit edit;
  edit.SetMinValue(3);
  edit.SetMaxValue(9);
  edit.setText("abc");
  EXPECT_EQ(edit.GetValue(), 3);
  edit.SetValueType(vtFloat);
  edit.setText("x");
  EXPECT_EQ(edit.GetValue(), 3);
}

TEST(SpinEdit, LeavingRewritesAnOutOfRangeValue) {
  QWidget host;
  auto *edit = new TFSSpinEdit(&host);
  auto *other = new QPushButton(&host);
  other->move(0, 40);
  edit->SetMaxValue(20);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  edit->setFocus();
  // setText lets 50 stand although the maximum is 20; it is the loss of focus that rewrites the
  // text.
  edit->setText("50");
  other->setFocus();
  EXPECT_EQ(edit->text(), "20");
}

TEST(SpinEdit, EnterPressesTheDefaultButtonAndIsNotInserted) {
  QDialog dialog;
  auto *edit = new TFSSpinEdit(&dialog);
  auto *ok = new QPushButton("OK", &dialog);
  ok->move(0, 40);
  ok->setDefault(true);
  int clicked = 0;
  QObject::connect(ok, &QPushButton::clicked, [&] { ++clicked; });
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  edit->setFocus();
  // Return has to get past the edit to the dialog, which presses its default button. The text
  // stays "0", so the key left nothing behind.
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(clicked, 1);
  EXPECT_EQ(edit->text(), "0");
}

TEST(SpinEdit, NeverLowerThanTheFont) {
  TFSSpinEdit edit;
  // A height of 3 is asked for, but the edit keeps at least the font height plus 5.
  edit.resize(80, 3);
  EXPECT_GE(edit.height(), edit.fontMetrics().height() + 5);
}

TEST(SpinEdit, UpDownClickSteps) {
  QWidget host;
  auto *edit = new TFSSpinEdit(&host);
  edit->resize(80, 24);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  TWTUpDown *ud = edit->UpDown();
  // Clicks near the top edge step up and clicks near the bottom edge step down: 0 to 1, then 0 and
  // -1. With no minimum set, the value may fall below zero.
  QTest::mouseClick(ud, Qt::LeftButton, {}, QPoint(2, 2));
  EXPECT_EQ(edit->text(), "1");
  QTest::mouseClick(ud, Qt::LeftButton, {}, QPoint(2, ud->height() - 2));
  QTest::mouseClick(ud, Qt::LeftButton, {}, QPoint(2, ud->height() - 2));
  EXPECT_EQ(edit->text(), "-1");
}

}  // namespace
