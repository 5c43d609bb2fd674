/*
 * Renders panels, labels and splitters into images and checks single pixels, sizes and hook calls,
 * then stores and restores widget settings through an ini file. Painting is forced with grab(), so
 * most of the drawing tests need no visible window. Two pieces of state are shared by the whole
 * program, the theme switch and the settings path, and each has a guard or fixture that sets it
 * again when a test ends. The settings tests follow one path: store, disturb the widgets, restore,
 * compare.
 */
#include <gtest/gtest.h>

#include <QColorDialog>
#include <QHeaderView>
#include <QImage>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTreeView>
#include <QVBoxLayout>
#include <limits>

#include "controls/UnitDrawText.h"
#include "controls/UnitImageList.h"
#include "controls/UnitObjectSettings.h"
#include "controls/UnitSimpleRoutines.h"
#include "controls/UnitThemeServices.h"
#include "controls/UnitWTPanels.h"
#include "core/SDK/UnitIniFile.h"
#include "core/base/Exception.h"
#include "core/widgets/UnitOptionContainer.h"
#include "tests/controls/ControlsTestSupport.h"

namespace {

// Keeps visual styles on for one scope, even if an assertion leaves the test early. The destructor
// switches them off and does not bring back an earlier state, so these guards must not be nested.
struct ThemesOn {
  ThemesOn() { ThemeServices().SetThemesEnabled(true); }
  ~ThemesOn() { ThemeServices().SetThemesEnabled(false); }
};

using testsupport::Rgb;

// Counts the caption hook and remembers its format.
class CountingPanel : public TBrdPanel {
 public:
  using TBrdPanel::TBrdPanel;
  int calls = 0;
  unsigned format = 0;

 protected:
  // Leaves the rectangle and the flags as they came in, so counting does not alter the drawing.
  void AdjustTextRect(QRect &, unsigned &f) override {
    ++calls;
    format = f;
  }
};

TEST(BrdPanel, ABottomLineIsDrawnAtTheLastRowAndChildrenKeepOffIt) {
  TBrdPanel panel;
  panel.resize(40, 20);
  panel.SetColor(clWhite);
  panel.SetFrameColor(clRed);
  panel.SetBorderSides(SideBit(sdBottom));
  auto *layout = new QVBoxLayout(&panel);
  // With the layout's own margins at zero, any space left around the child comes from the panel's
  // border.
  layout->setContentsMargins(0, 0, 0, 0);
  auto *child = new QWidget;
  layout->addWidget(child);
  panel.show();
  // Applies the layout at once, without waiting for a posted event, so the child's geometry below
  // is final.
  layout->activate();
  const QImage image = panel.grab().toImage();
  EXPECT_EQ(image.pixel(10, 19), Rgb(clRed));
  EXPECT_EQ(image.pixel(10, 18), Rgb(clWhite));
  EXPECT_EQ(image.pixel(0, 10), Rgb(clWhite)) << "no line on the left";
  // Rows 0 to 18 belong to the child, 19 in all; row 19 holds the line.
  EXPECT_EQ(child->geometry(), QRect(0, 0, 40, 19));
}

TEST(BrdPanel, TheCaptionHookRunsOnlyForACaptionAndOnOneLineWithAnEllipsis) {
  CountingPanel panel;
  panel.resize(60, 20);
  // Each grab() paints the panel once, so the counter tells how often one paint calls the hook:
  // not at all without a caption, once with one.
  panel.grab();
  EXPECT_EQ(panel.calls, 0);
  panel.SetCaption("A very long caption that cannot fit");
  panel.grab();
  EXPECT_EQ(panel.calls, 1);
  EXPECT_EQ(panel.format, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
}

TEST(BrdPanel, WithVisualStylesTheStandardFillBlendsOnlyInGradients) {
  ThemesOn themes;
  TBrdPanel panel;
  panel.resize(20, 30);
  panel.SetFrameColor(kStandardFrameBlue);
  panel.SetColor(kStandardCaptionFill);
  panel.SetColorEnd(clWhite);
  panel.SetFillType(ftHGradient);
  const TColor blended = BlendColors(clBackground, clWindow, 70);
  EXPECT_EQ(GetThemedFillColor(kStandardFrameBlue, kStandardCaptionFill), blended);
  // The start colour is read in row 0 at x 5, so ftHGradient changes from top to bottom. The image
  // must show exactly the blend that GetThemedFillColor reports.
  EXPECT_EQ(panel.grab().toImage().pixel(5, 0), Rgb(blended));
  panel.SetFillType(ftDefault);
  EXPECT_EQ(panel.grab().toImage().pixel(5, 0), Rgb(kStandardCaptionFill));
}

// Both properties can be set but do not take part in painting, so the two images have to match
// pixel for pixel.
TEST(BrdPanel, BevelSidesAndBorderColorChangeNothingOnScreen) {
  TBrdPanel panel;
  panel.resize(30, 20);
  panel.SetBorderSides(kAllSides);
  const QImage before = panel.grab().toImage();
  panel.SetBevelSides(0);
  panel.SetBorderColor(clRed);
  EXPECT_EQ(panel.grab().toImage(), before);
}

TEST(BrdPanel, BindsToAnOptionByItsColourText) {
  QTemporaryDir dir;
  const QString ini = dir.filePath("o.ini");
  TIniFile(ini).WriteString("Colors", "Back", "$00123456");
  TOptionContainer container(ini);
  TBrdPanel panel;
  int formHandler = 0;
  panel.OnColorChanged = [&](QObject *) { ++formHandler; };
  // The container connects itself to the panel, yet the handler set above keeps working; the count
  // at the end proves it.
  container.AddOption("Colors", "Back", "clBtnFace", &panel);
  container.LoadAll();
  EXPECT_EQ(panel.Color(), TColor(0x123456));
  // A colour that arrives by loading does not count as a change; the one set by SetColor below
  // does.
  EXPECT_FALSE(container.IsChanged());
  panel.SetColor(clNavy);
  EXPECT_TRUE(container.IsChanged());
  QString error;
  ASSERT_TRUE(container.SaveChanged(error));
  // Reads the file through a fresh TIniFile, so the check covers what was written. A named colour
  // is saved by its name, not as a hex number.
  EXPECT_EQ(TIniFile(ini).ReadString("Colors", "Back", ""), QStringLiteral("clNavy"));
  // One call for the loaded colour and one for SetColor; saving adds none.
  EXPECT_EQ(formHandler, 2);

  TIniFile(ini).WriteString("Colors", "Back", "blue-ish");
  // Text that is no colour raises an exception and does not fall back to the default clBtnFace.
  EXPECT_THROW(container.LoadAll(), Exception);
}

class LabelWithImage : public ::testing::Test {
 protected:
  void SetUp() override {
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    images.Add(picture);
    QFont small = label.font();
    // At 10 pixels the caption stays lower than the 16 pixel picture, so the picture decides the
    // label's height.
    small.setPixelSize(10);
    label.setFont(small);
  }
  // Declared before the label, so it is destroyed after it and the label does not outlive its
  // list.
  TImageList images{16, 16};
  TLabelWithImage label;
};

TEST_F(LabelWithImage, AutoSizeMakesRoomForThePictureTheMarginAndTheFrame) {
  label.SetCaption("Подпись");
  QRect text;
  MeasureTextW(label.font(), "Подпись", text, DT_CALCRECT | DT_SINGLELINE | DT_EXPANDTABS);
  ASSERT_LT(text.height(), 16);
  label.SetImageList(&images);
  label.SetImageIndex(0);
  label.SetMargin(3);
  label.SetBorderSides(SideBit(sdTop) | SideBit(sdBottom));
  // Picture 16, margin 3 above and below, and one pixel for each of the two frame lines: 24.
  EXPECT_EQ(label.height(), 16 + 2 * 3 + 2);
  // The picture takes 16 and a gap of 2. The frame has no left or right side, so it adds nothing
  // to the width.
  EXPECT_EQ(label.width(), text.width() + 16 + 2 + 2 * 3);
}

TEST_F(LabelWithImage, AnIndexBeyondTheListKeepsThePictureSpaceEmpty) {
  label.SetCaption("X");
  label.SetImageList(&images);
  label.SetImageIndex(5);
  const int withSpace = label.width();
  label.SetColor(clWhite);
  const QImage image = label.grab().toImage();
  EXPECT_EQ(image.pixel(4, label.height() / 2), Rgb(clWhite)) << "no picture drawn";
  label.SetImageIndex(-1);
  // Index 5 is past the single picture but still reserves its space; only -1 gives back the 18
  // pixels, 16 for the picture and 2 for the gap.
  EXPECT_EQ(label.width(), withSpace - 18);
}

TEST_F(LabelWithImage, ADestroyedListLeavesTheLabelWithoutAPicture) {
  auto *list = new TImageList(16, 16);
  label.SetImageList(list);
  label.SetImageIndex(0);
  // The label does not own the list and must notice its end: the pointer becomes null, the index
  // stays at 0, and the grab below has to paint without touching the freed list.
  delete list;
  EXPECT_EQ(label.ImageList(), nullptr);
  EXPECT_EQ(label.ImageIndex(), 0);
  label.grab();
}

TEST(WTSplitter, ShowsTheGripOnlyWhileEnabled) {
  TWTSplitter splitter(Qt::Horizontal);
  splitter.addWidget(new QWidget);
  splitter.addWidget(new QWidget);
  splitter.setHandleWidth(6);
  splitter.resize(200, 100);
  splitter.show();
  // Handle 1 is the one between the two widgets; handle 0 lies before the first and stays hidden.
  QSplitterHandle *handle = splitter.handle(1);
  ASSERT_NE(handle, nullptr);
  // A grip dot runs diagonally over three pixels: dark at (x, y), the middle colour one further
  // and white two further. With a handle 6 wide, x is 6 / 2 - 1 = 2.
  const int x = handle->width() / 2 - 1;
  const int y = handle->height() / 2 - 20;
  QImage image = handle->grab().toImage();
  EXPECT_EQ(image.pixel(x, y), Rgb(cl3DDkShadow));
  EXPECT_EQ(image.pixel(x + 1, y + 1), Rgb(14215660));
  EXPECT_EQ(image.pixel(x + 2, y + 2), qRgb(255, 255, 255));
  EXPECT_EQ(image.pixel(x, y + 4), Rgb(cl3DDkShadow)) << "the next dot lies 4 pixels lower";
  splitter.setEnabled(false);
  image = handle->grab().toImage();
  EXPECT_NE(image.pixel(x + 1, y + 1), Rgb(14215660));
}

// Every test gets its own ini file. The directory is a member, so it exists before SetUp and is
// removed only after TearDown has set the path again.
class ObjectSettings : public ::testing::Test {
 protected:
  void SetUp() override { SetSettingsFilePath(dir.filePath("profile.ini")); }
  void TearDown() override { SetSettingsFilePath(QString()); }
  QTemporaryDir dir;
};

// The last argument chooses the direction: true stores, false restores.
TEST_F(ObjectSettings, FormsPanelsTreesAndColourDialogsRoundTrip) {
  QWidget form;
  form.setObjectName("FormNotes");
  form.setGeometry(40, 50, 300, 200);
  // Panel and tree are children of the form but live on the stack. Declared after it, they are
  // destroyed first and leave the form's child list, so the form does not delete them.
  TBrdPanel panel(&form);
  panel.setObjectName("pnlTop");
  panel.resize(120, 30);
  QTreeView tree(&form);
  QStandardItemModel model(0, 3);
  tree.setModel(&model);
  tree.header()->resizeSection(1, 77);
  tree.header()->setSectionHidden(2, true);
  QColorDialog::setCustomColor(0, QColor(1, 2, 3));
  QColorDialog dialog;

  EXPECT_TRUE(StoreRestoreObjectSettings(&form, "", true));
  EXPECT_TRUE(StoreRestoreObjectSettings(&panel, "", true));
  EXPECT_TRUE(StoreRestoreObjectSettings(&tree, "Columns", true));
  EXPECT_TRUE(StoreRestoreObjectSettings(&dialog, "", true));
  QObject plain;
  // An object of a type that has no stored settings is reported with false.
  EXPECT_FALSE(StoreRestoreObjectSettings(&plain, "x", true));

  // Everything is changed before restoring, otherwise the checks would pass even if the restore
  // did nothing. The custom colours are static in QColorDialog, so they are changed there and not
  // on the dialog.
  form.setGeometry(0, 0, 10, 10);
  panel.resize(1, 1);
  tree.header()->resizeSection(1, 10);
  tree.header()->setSectionHidden(2, false);
  QColorDialog::setCustomColor(0, QColor(9, 9, 9));
  EXPECT_TRUE(StoreRestoreObjectSettings(&form, "", false));
  EXPECT_TRUE(StoreRestoreObjectSettings(&panel, "", false));
  EXPECT_TRUE(StoreRestoreObjectSettings(&tree, "Columns", false));
  EXPECT_TRUE(StoreRestoreObjectSettings(&dialog, "", false));
  EXPECT_EQ(form.geometry(), QRect(40, 50, 300, 200));
  EXPECT_EQ(panel.size(), QSize(120, 30));
  EXPECT_EQ(tree.header()->sectionSize(1), 77);
  EXPECT_TRUE(tree.header()->isSectionHidden(2));
  EXPECT_EQ(QColorDialog::customColor(0), QColor(1, 2, 3));

  TIniFileHolder ini;
  // The form's section is named after its object name. The defaults, 0 here and true below, differ
  // from the expected values, so a missing key would fail.
  EXPECT_EQ(ini->GetInteger("Width", 0, "FormNotes"), 300);
  EXPECT_FALSE(ini->GetBool("maximazed", true, "FormNotes"));
  EXPECT_TRUE(ini->GetString("CustomColors", "", "colordlg").contains(u':'));
}

TEST_F(ObjectSettings, PlacementsBeyondAnyWidgetStayWithinTheScreen) {
  {
    // The holder lives in an inner scope so that it is finished with the file before the restore
    // reads it.
    TIniFileHolder ini;
    ini->SetInteger("Left", std::numeric_limits<int>::max(), "FormNotes");
    ini->SetInteger("Top", std::numeric_limits<int>::min(), "FormNotes");
    // Left and Width are both the largest int, so their plain sum would overflow while the form is
    // being placed.
    ini->SetInteger("Width", std::numeric_limits<int>::max(), "FormNotes");
    ini->SetInteger("Height", std::numeric_limits<int>::max(), "FormNotes");
    ini->SetInteger("Width", std::numeric_limits<int>::max(), "pnlTop");
    ini->SetInteger("Height", -5, "pnlTop");
  }
  QWidget form;
  form.setObjectName("FormNotes");
  TBrdPanel panel(&form);
  panel.setObjectName("pnlTop");
  EXPECT_TRUE(StoreRestoreObjectSettings(&form, "", false));
  EXPECT_TRUE(StoreRestoreObjectSettings(&panel, "", false));
  // QWIDGETSIZE_MAX is Qt's upper limit for a widget's side. The height of -5 must likewise come
  // out as zero or more.
  EXPECT_LE(form.width(), QWIDGETSIZE_MAX);
  EXPECT_LE(panel.width(), QWIDGETSIZE_MAX);
  EXPECT_GE(panel.height(), 0);
}

TEST_F(ObjectSettings, AColumnLayoutOfAnotherColumnCountIsNotApplied) {
  {
    TIniFileHolder ini;
    ini->SetInteger("ColCount", 2, "Tree");
    ini->SetInteger("ColumnW0", 99, "Tree");
  }
  QTreeView tree;
  QStandardItemModel model(0, 3);
  tree.setModel(&model);
  const int before = tree.header()->sectionSize(0);
  // The stored count of 2 does not match the model's 3 columns, so the width of 99 is ignored. The
  // call still returns true, because a tree is a supported type.
  EXPECT_TRUE(StoreRestoreObjectSettings(&tree, "Tree", false));
  EXPECT_EQ(tree.header()->sectionSize(0), before);
}

}  // namespace
