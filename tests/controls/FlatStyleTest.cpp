/*
 * Checks the flat edit, panel and combo box by their pixels and by their behaviour with focus,
 * clipboard and menus. Shot renders a control and At reads one pixel as a TColor, with red in the
 * low byte. Whether themes are on is a global switch that changes both the frames and the keyboard
 * cues. Tests run with the classic look unless they create a ThemesOn, which switches themes off
 * again when it goes out of scope.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QTest>

#include "controls/UnitFlatStyle.h"
#include "controls/UnitThemeServices.h"
#include "tests/controls/ControlsTestSupport.h"

namespace {

using testsupport::At;
using testsupport::Shot;

// The destructor runs on an early return from a failed assertion too, so later tests get the
// classic look back. It sets the switch to off, not to its earlier value, so two of these must not
// be nested.
class ThemesOn {
 public:
  ThemesOn() { ThemeServices().SetThemesEnabled(true); }
  ~ThemesOn() { ThemeServices().SetThemesEnabled(false); }
};

}  // namespace

TEST(FlatEdit, FrameRingsByModeOnTheClassicFace) {
  struct Case {
    int mode;
    TColor custom;
    TColor outer;
  } cases[] = {{kFrameNormal, clLime, kFlatFrameColor},
               {kFrameError, clLime, 0x0000FF},
               {kFrameCustom, 0x123456, 0x123456}};
  for (const Case &c : cases) {
    TFSEdit edit;
    edit.resize(80, 22);
    edit.SetFrameColor(c.custom);
    edit.SetErrorBorder(c.mode);
    EXPECT_EQ(At(Shot(edit), 0, 0), c.outer) << c.mode;
    // The far corner of an 80 by 22 edit is (79, 21).
    EXPECT_EQ(At(Shot(edit), 79, 21), c.outer);
    EXPECT_EQ(At(Shot(edit), 40, 0), c.outer);
    // Two rings in the edit's own colour inside it.
    EXPECT_EQ(At(Shot(edit), 1, 10), ColorToRGB(clWindow));
    EXPECT_EQ(At(Shot(edit), 2, 10), ColorToRGB(clWindow));
  }
}

TEST(FlatEdit, ThemedNormalKeepsStyleBorderErrorAddsRedRing) {
  ThemesOn themes;
  TFSEdit edit;
  edit.resize(80, 22);
  EXPECT_NE(At(Shot(edit), 40, 0), kFlatFrameColor);
  edit.SetErrorBorder(kFrameError);
  EXPECT_EQ(At(Shot(edit), 40, 0), 0x0000FFu);
  // The red ring is one pixel thick, so the row below the top one is not red.
  EXPECT_NE(At(Shot(edit), 40, 1), ColorToRGB(clWindow) == 0x0000FF ? 0u : 0x0000FFu);
}

TEST(FlatEdit, SingleBorderTwoDimensionalEditGetsNoFlatFrame) {
  TFSEdit edit;
  edit.resize(80, 22);
  // Without the 3D look the edit keeps its single system border, and even the error mode adds no
  // red.
  edit.SetCtl3D(false);
  edit.SetErrorBorder(kFrameError);
  EXPECT_EQ(At(Shot(edit), 40, 0), ColorToRGB(clWindowFrame));
  EXPECT_EQ(At(Shot(edit), 40, 1), ColorToRGB(clWindow));
}

TEST(FlatEdit, EnablingSetsWindowColourDisablingButtonFace) {
  TFSEdit edit;
  // The yellow is not remembered: disabling overwrites it, and enabling sets the window colour
  // instead of bringing it back.
  edit.SetColor(clYellow);
  edit.setEnabled(false);
  EXPECT_EQ(edit.Color(), clBtnFace);
  edit.setEnabled(true);
  EXPECT_EQ(edit.Color(), clWindow);
}

TEST(FlatEdit, PromptWhileEmptySuffixAfterTextWhileItFits) {
  QWidget form;
  TFSEdit edit(&form);
  edit.resize(200, 22);
  edit.SetEmptyCaption("Поиск");
  edit.SetSuffixText("кг");
  EXPECT_TRUE(edit.PromptShowing());
  EXPECT_EQ(edit.SuffixLeft(), -1);  // the prompt takes the place of the note

  edit.setText("12");
  EXPECT_FALSE(edit.PromptShowing());
  // Measured with the default gap, which is 2: raising it to 7 moves the suffix by 5.
  const int withGap2 = edit.SuffixLeft();
  edit.SetSuffixGap(7);
  EXPECT_EQ(edit.SuffixLeft(), withGap2 + 5);
  edit.setText("1234");
  // The suffix moves by exactly the amount the text grows, so its left edge follows the end of the
  // text.
  EXPECT_EQ(edit.SuffixLeft() - (withGap2 + 5),
            QFontMetrics(edit.font()).horizontalAdvance("1234") -
                QFontMetrics(edit.font()).horizontalAdvance("12"));
  // Sixty wide letters fill the 200 pixels, which leaves no room for the suffix, and -1 means it
  // is not shown.
  edit.setText(QString(60, 'W'));
  EXPECT_EQ(edit.SuffixLeft(), -1);
}

TEST(FlatEdit, PasteCheck) {
  QWidget form;
  TFSEdit edit(&form);
  form.show();
  edit.setFocus();
  int asked = 0;
  bool allow = true;
  // The flag arrives as true and the handler may clear it. The lambda reads allow by reference, so
  // the lines below steer its answer without setting a new handler.
  edit.OnNotifyCanPaste = [&](TFSEdit *, const QString &text, bool &a) {
    ++asked;
    EXPECT_EQ(text, "вставка");
    EXPECT_TRUE(a);
    a = allow;
  };
  QApplication::clipboard()->clear();
  QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(asked, 0);  // an empty clipboard blocks without asking
  EXPECT_EQ(edit.text(), "");

  QApplication::clipboard()->setText("вставка");
  allow = false;
  QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(edit.text(), "");
  allow = true;
  edit.Paste();
  EXPECT_EQ(edit.text(), "вставка");

  edit.OnNotifyCanPaste = nullptr;
  QApplication::clipboard()->clear();
  // Without a handler the answer is yes, even with an empty clipboard.
  EXPECT_TRUE(edit.CanPaste());
}

TEST(FlatEdit, ClickIntoUnfocusedEditSelectsAllOnRelease) {
  QWidget form;
  TFSEdit other(&form), edit(&form);
  edit.move(0, 40);
  edit.resize(150, 22);
  edit.setText("пшеница");
  edit.SetSelectAllOnClick(true);
  form.show();
  form.activateWindow();
  // Focus moves between the edits only take effect in an active window, so the test stops here if
  // activation fails.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  other.setFocus();
  QTest::mouseClick(&edit, Qt::LeftButton, {}, QPoint(20, 10));
  EXPECT_EQ(edit.selectedText(), "пшеница");

  // Dragging out a selection of one's own during the entering click keeps it.
  other.setFocus();
  QTest::mousePress(&edit, Qt::LeftButton, {}, QPoint(3, 10));
  // Built by hand so that the move carries the left button as held down; QLineEdit extends a
  // selection only then. The drag from 3 to 30 selects part of the word, and the release must not
  // replace that with the whole text.
  QMouseEvent move(QEvent::MouseMove, QPointF(30, 10), edit.mapToGlobal(QPointF(30, 10)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&edit, &move);
  QTest::mouseRelease(&edit, Qt::LeftButton, {}, QPoint(30, 10));
  EXPECT_FALSE(edit.selectedText().isEmpty());
  EXPECT_NE(edit.selectedText(), "пшеница");

  // A second click into the focused edit does not select.
  QTest::mouseClick(&edit, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_TRUE(edit.selectedText().isEmpty());
}

TEST(FlatEdit, DefaultMenuIsTakenAtCreation) {
  // The default menu is global, so it is cleared first in case an earlier test left one.
  SetDefaultEditPopupMenu(nullptr);
  TFSEdit before;
  auto menu = std::make_unique<QMenu>();
  SetDefaultEditPopupMenu(menu.get());
  TFSEdit after;
  EXPECT_EQ(before.PopupMenu(), nullptr);
  EXPECT_EQ(after.PopupMenu(), menu.get());
  // Deleting the menu clears both the global default and the pointer the edit took, so neither is
  // left dangling.
  menu.reset();
  EXPECT_EQ(DefaultEditPopupMenu(), nullptr);
  EXPECT_EQ(after.PopupMenu(), nullptr);
}

TEST(FlatPanel, EmptyCaptionPaintsBackgroundAndFrame) {
  TFSPanel panel;
  EXPECT_EQ(panel.size(), QSize(185, 41));
  panel.SetColor(0xE0E0E0);
  EXPECT_EQ(At(Shot(panel), 0, 0), kFlatFrameColor);
  EXPECT_EQ(At(Shot(panel), 184, 40), kFlatFrameColor);
  EXPECT_EQ(At(Shot(panel), 92, 20), 0xE0E0E0u);
  // Index 0 colours the left side of the frame, index 1 the right side and the bottom.
  panel.SetColorByIndex(0, clWhite);
  panel.SetColorByIndex(1, 0x99A8AC);
  EXPECT_EQ(At(Shot(panel), 0, 20), clWhite);
  EXPECT_EQ(At(Shot(panel), 184, 20), 0x99A8ACu);
  EXPECT_EQ(At(Shot(panel), 0, 40), 0x99A8ACu);  // the bottom line wins the corner
}

TEST(FlatPanel, TakesParentColourUntilItHasItsOwn) {
  TFSPanel outer;
  outer.SetColor(0x102030);
  TFSPanel inner(&outer);
  EXPECT_EQ(inner.Color(), 0x102030u);
  inner.SetColor(0x405060);
  EXPECT_EQ(inner.Color(), 0x405060u);
}

TEST(KeyboardCues, AppearOnceTheKeyboardIsUsedWhileThemed) {
  QWidget form;
  TFSEdit edit(&form);
  EXPECT_FALSE(KeyboardCuesHidden(&edit, UISF_HIDEFOCUS));  // classic: always shown
  // Lives to the end of the test, so all the checks from here on run with themes.
  ThemesOn themes;
  EXPECT_TRUE(KeyboardCuesHidden(&edit, UISF_HIDEFOCUS));
  EXPECT_TRUE(KeyboardCuesHidden(&edit, UISF_HIDEACCEL));
  // A letter key reveals nothing. An arrow key brings out the focus cue alone, and Alt then adds
  // the accelerator underlines; what has been shown carries over from one call to the next.
  ShowKeyboardCues(&edit, Qt::Key_A);
  EXPECT_TRUE(KeyboardCuesHidden(&edit, UISF_HIDEFOCUS));
  ShowKeyboardCues(&edit, Qt::Key_Down);
  EXPECT_FALSE(KeyboardCuesHidden(&edit, UISF_HIDEFOCUS));
  EXPECT_TRUE(KeyboardCuesHidden(&edit, UISF_HIDEACCEL));
  ShowKeyboardCues(&edit, Qt::Key_Alt);
  EXPECT_FALSE(KeyboardCuesHidden(&edit, UISF_HIDEACCEL));
}

// The combo box follows the same frame colours as the edit, tested at the middle of its top row.
TEST(FlatComboBox, FrameByMode) {
  TFSAltComboBox box;
  box.resize(100, 22);
  EXPECT_EQ(At(Shot(box), 50, 0), kFlatFrameColor);
  box.SetErrorBorder(kFrameError);
  EXPECT_EQ(At(Shot(box), 50, 0), 0x0000FFu);
}
