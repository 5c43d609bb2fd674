// The colour chooser on a split button: the palette of each mode, choosing a square,
// the default entry, the dialog entry (confirmed and cancelled) and the colour bar.
#include <gtest/gtest.h>

#include <QTest>

#include "controls/UnitBaseFormDropDown.h"
#include "controls/UnitChooseColor.h"
#include "controls/UnitWTSplitButton.h"
#include "tests/controls/ControlsTestSupport.h"

namespace {

// Drives the colour chooser through a split button on a shown form. A test opens the drop-down,
// picks a palette entry by number and then looks at the colour and at two counters, one for chosen
// colours and one for the default entry. Entry 0 is the default and entry 1 the dialog, which a
// callback replaces here; the squares start at 2. The remaining tests cover the bar that shows the
// colour on the button and a click on the button's main part.
class ChooseColor : public ::testing::Test {
 protected:
  void SetUp() override {
    host.resize(200, 100);
    button = new TWTSplitButton(&host);
    button->setGeometry(10, 10, 40, 22);
    chooser.SetButton(button);
    chooser.OnSelectColor = [this](QObject *) { ++selected; };
    chooser.OnSelectDefault = [this](QObject *) { ++defaults; };
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  }
  int Squares() const {
    int n = 0;
    // Widgets without a Tag property read as 0, so they drop out together with the default and
    // dialog entries.
    for (QWidget *w : chooser.Palette()->findChildren<QWidget *>())
      if (w->property("Tag").toInt() >= 2) ++n;
    return n;
  }
  QWidget host;
  TWTSplitButton *button = nullptr;
  TChooseColor chooser;
  int selected = 0, defaults = 0;
};

TEST_F(ChooseColor, PaletteOfEachMode) {
  EXPECT_EQ(PaletteIndices(0).size(), 40u);
  EXPECT_EQ(PaletteIndices(1).size(), 15u);
  EXPECT_EQ(PaletteEntry(18).Color, 0x0000FFu);
  chooser.DropDown();
  ASSERT_NE(chooser.Palette(), nullptr);
  EXPECT_EQ(Squares(), 40);
  // Eight columns by five rows for 40 squares: seven steps of 21 across and four down, which gives
  // 172 x 151.
  EXPECT_EQ(chooser.Palette()->size(), QSize(2 + 7 * 21 + 23, 23 + 4 * 21 + 21 + 23));
  // The palette is closed before the mode changes, and the short wait lets the event loop run, so
  // the next DropDown shows the squares of mode 1.
  chooser.DropDownForm()->CloseWithResult(mrCancel);
  QTest::qWait(10);
  chooser.SetMode(1);
  chooser.DropDown();
  ASSERT_NE(chooser.Palette(), nullptr);
  EXPECT_EQ(Squares(), 15);
  // Three rows of five between the first entry and the dialog entry.
  EXPECT_EQ(chooser.Palette()->size(), QSize(2 + 4 * 21 + 23, 23 + 2 * 21 + 21 + 23));
}

TEST_F(ChooseColor, SquareSetsTheColourAndDefaultEntryFiresItsEvent) {
  chooser.DropDown();
  chooser.SelectEntry(18);
  EXPECT_EQ(chooser.Color(), 0x0000FFu);
  EXPECT_EQ(selected, 1);
  chooser.DropDown();
  chooser.SelectEntry(0);
  EXPECT_EQ(defaults, 1);
  EXPECT_EQ(selected, 1);
  EXPECT_EQ(chooser.Color(), 0x0000FFu);
}

TEST_F(ChooseColor, DialogEntryConfirmedOrCancelled) {
  bool ok = false;
  chooser.ExecColorDialog = [&](TColor &c) {
    // The colour is written even when the answer is a refusal, so the cancelled round shows that
    // the chooser drops it.
    c = 0x123456;
    return ok;
  };
  chooser.DropDown();
  chooser.SelectEntry(1);
  EXPECT_EQ(chooser.Color(), clNone);
  EXPECT_EQ(selected, 0);
  // A closed form goes away from the event loop, so the old one has to be gone before the next
  // DropDown.
  EXPECT_TRUE(testsupport::WaitFor([&] { return chooser.DropDownForm() == nullptr; }));
  ok = true;
  chooser.DropDown();
  chooser.SelectEntry(1);
  EXPECT_EQ(chooser.Color(), 0x123456u);
  EXPECT_EQ(selected, 1);
}

TEST_F(ChooseColor, ColourBarOnlyWithAColour) {
  EXPECT_TRUE(chooser.ColorBarRect().isEmpty());
  chooser.SetColor(clRed);
  const QRect bar = chooser.ColorBarRect();
  EXPECT_EQ(bar.height(), 3);
  EXPECT_EQ(bar.left(), 6);
  // 22 - 4 = 18 is the last row inside the bar, which with a height of 3 covers rows 16 to 18.
  EXPECT_EQ(bar.bottom(), button->height() - 4);  // one below the shrunk rectangle
  const QImage img = host.grab(button->geometry()).toImage();
  EXPECT_EQ(img.pixelColor(bar.left() + 1, bar.top() + 1), QColor(255, 0, 0));
  chooser.SetMode(1);
  EXPECT_EQ(chooser.ColorBarRect().top(), 4);
}

TEST_F(ChooseColor, MainPartReappliesTheColour) {
  chooser.SetColor(clGreen);
  // At x = 5 the click hits the main part: the colour is reported once more and no drop-down
  // opens.
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 10));
  EXPECT_EQ(selected, 1);
  EXPECT_EQ(chooser.DropDownForm(), nullptr);
}

}  // namespace
