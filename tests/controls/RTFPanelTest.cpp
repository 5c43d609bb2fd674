// The formatting bar over a real message input: effects on the selection or the word at
// the caret, colours and their reset, the size box and its error frame.
#include <gtest/gtest.h>

#include <QTest>
#include <QTextCursor>

#include "controls/UnitChooseColor.h"
#include "controls/UnitFlatStyle.h"
#include "controls/UnitRTFPanel.h"
#include "controls/UnitWTRichEdit.h"
#include "controls/UnitWTSpeedButton.h"
#include "controls/UnitWTSplitButton.h"

namespace {

class RTFPanel : public ::testing::Test {
 protected:
  void SetUp() override {
    host.resize(400, 300);
    edit = new TWTRichEdit(&host);
    edit->setGeometry(0, 40, 400, 200);
    for (auto *&b : buttons) b = new TWTSpeedButton(&host);
    size = new TFSAltComboBox(&host);
    textButton = new TWTSplitButton(&host);
    backButton = new TWTSplitButton(&host);
    panel.Bind(edit, buttons[0], buttons[1], buttons[2], buttons[3], size, textButton, backButton);
    edit->setPlainText("первое второе третье");
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  }
  void Select(int from, int to) {
    QTextCursor c = edit->textCursor();
    c.setPosition(from);
    c.setPosition(to, QTextCursor::KeepAnchor);
    edit->setTextCursor(c);
  }
  QTextCharFormat At(int pos) {
    QTextCursor c(edit->document());
    c.setPosition(pos + 1);
    return c.charFormat();
  }
  void Press(TWTSpeedButton *b) {
    b->SetDown(!b->Down());
    panel.ApplyFormat(b);
  }

  QWidget host;
  TWTRichEdit *edit = nullptr;
  TWTSpeedButton *buttons[4] = {};
  TFSAltComboBox *size = nullptr;
  TWTSplitButton *textButton = nullptr, *backButton = nullptr;
  TRTFPanel panel;
};

TEST_F(RTFPanel, BoldWithoutSelectionTakesTheWordAtTheCaret) {
  QTextCursor c = edit->textCursor();
  c.setPosition(9);  // inside "второе"
  edit->setTextCursor(c);
  Press(buttons[0]);
  EXPECT_GE(At(7).fontWeight(), QFont::Bold);
  EXPECT_GE(At(12).fontWeight(), QFont::Bold);
  EXPECT_LT(At(2).fontWeight(), QFont::Bold);
  EXPECT_LT(At(15).fontWeight(), QFont::Bold);
  Select(7, 12);
  EXPECT_TRUE(buttons[0]->Down()) << "moving the selection shows its format";
  Select(0, 5);
  EXPECT_FALSE(buttons[0]->Down());
}

// Bold on, a word typed, bold off, more typed: the word stays bold, the rest is plain,
// and the word before, whose edge the caret stood at, is left alone.
TEST_F(RTFPanel, BoldTurnedOnAndOffWhileTypingKeepsTheTypedWord) {
  edit->setPlainText("первое");
  edit->setFocus();
  edit->moveCursor(QTextCursor::End);
  Press(buttons[0]);
  QTest::keyClicks(edit, " bold");
  Press(buttons[0]);
  QTest::keyClicks(edit, " plain");
  ASSERT_EQ(edit->toPlainText(), QStringLiteral("первое bold plain"));
  EXPECT_LT(At(2).fontWeight(), QFont::Bold);
  EXPECT_GE(At(8).fontWeight(), QFont::Bold);
  EXPECT_GE(At(10).fontWeight(), QFont::Bold);
  EXPECT_LT(At(13).fontWeight(), QFont::Bold);
}

TEST_F(RTFPanel, EffectsOnASelection) {
  Select(0, 6);
  Press(buttons[1]);
  Press(buttons[3]);
  EXPECT_TRUE(At(2).fontItalic());
  EXPECT_TRUE(At(2).fontStrikeOut());
  Select(0, 14);
  EXPECT_FALSE(buttons[1]->Down()) << "mixed: not shown as on";
}

TEST_F(RTFPanel, ChoosingTheSelectionsOwnColourResetsIt) {
  Select(0, 6);
  panel.TextColor()->SetColor(clRed);
  panel.ApplyFormat(panel.TextColor());
  EXPECT_EQ(At(2).foreground().color(), QColor(255, 0, 0));
  EXPECT_EQ(panel.TextColor()->Color(), clRed) << "the refresh knows the colour";
  panel.ApplyFormat(panel.TextColor());
  EXPECT_FALSE(At(2).hasProperty(QTextFormat::ForegroundBrush)) << "back to automatic";
  panel.BackColor()->SetColor(clYellow);
  panel.ApplyFormat(panel.BackColor());
  EXPECT_EQ(At(2).background().color(), QColor(255, 255, 0));
  panel.ApplyAutoColor(panel.BackColor());
  EXPECT_FALSE(At(2).hasProperty(QTextFormat::BackgroundBrush));
}

TEST_F(RTFPanel, SizeBoxMixedSizesErrorFrameAndEnter) {
  Select(0, 6);
  size->setEditText("18");
  panel.ApplyFormat(size);
  EXPECT_EQ(At(2).fontPointSize(), 18);
  Select(0, 14);
  EXPECT_EQ(size->currentText(), "") << "two sizes: empty";
  EXPECT_EQ(size->ErrorBorder(), kFrameNormal);
  size->setEditText("0");
  EXPECT_EQ(size->ErrorBorder(), kFrameError);
  // Beyond the largest font size: marked and never applied.
  const qreal unsized = At(10).fontPointSize();
  for (const char *tooLarge : {"1639", "99999999"}) {
    size->setEditText(tooLarge);
    EXPECT_EQ(size->ErrorBorder(), kFrameError) << tooLarge;
    panel.ApplyFormat(size);
    EXPECT_EQ(At(10).fontPointSize(), unsized) << tooLarge;
  }
  size->setEditText("14");
  EXPECT_EQ(size->ErrorBorder(), kFrameNormal);
  size->setFocus();
  QTest::keyClick(size, Qt::Key_Return);
  EXPECT_EQ(At(10).fontPointSize(), 14);
  size->setEditText("30");
  QTest::keyClick(size, Qt::Key_Escape);
  EXPECT_EQ(size->currentText(), "14") << "Esc restores the selection's size";
  EXPECT_TRUE(edit->hasFocus());
}

// The panel often lives on after its window has taken the controls down: their last
// events and signals must not reach it as if they were still whole.
TEST(RTFPanelLifetime, ControlsDestroyedFirstLeaveThePanelUsable) {
  TRTFPanel panel;
  {
    QWidget host;
    auto *edit = new TWTRichEdit(&host);
    auto *bold = new TWTSpeedButton(&host);
    auto *size = new TFSAltComboBox(&host);
    auto *textButton = new TWTSplitButton(&host);
    panel.Bind(edit, bold, nullptr, nullptr, nullptr, size, textButton, nullptr);
    edit->setPlainText("первое второе");
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    size->setFocus();
    QTest::keyClick(size, Qt::Key_1);
    delete size;  // the size box alone first, then the rest with the window
    edit->selectAll();
  }
  EXPECT_EQ(panel.Edit(), nullptr);
  panel.Refresh();
  panel.ApplyFormat(panel.TextColor());
  panel.CheckSize(nullptr);
}

TEST(RTFPanelText, RangeText) {
  TWTRichEdit edit;
  edit.setPlainText("ab\ncd");
  QString t;
  GetRichEditRangeText(&edit, 1, 4, t);
  EXPECT_EQ(t, "b\nc");
}

}  // namespace
