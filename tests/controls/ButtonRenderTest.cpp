// Renders every button and drop-down control in its main states into one PNG per class
// under the build folder, so they can be looked at, and checks the pixels the painting
// rules fix.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>

#include "controls/UnitBaseFormDropDown.h"
#include "controls/UnitColors.h"
#include "controls/UnitImageList.h"
#include "controls/UnitSmileButton.h"
#include "controls/UnitWTButtons.h"
#include "controls/UnitWTSpeedButton.h"
#include "controls/UnitWTSplitButton.h"
#include "controls/UnitWTSystemButton.h"
#include "tests/controls/ControlsTestSupport.h"

namespace {

using testsupport::Rgb;
using testsupport::SaveStrip;
using testsupport::Shot;

// Paints buttons, drop panels and the smiley picker in one state after another, keeps the shots as
// images and saves them as a strip per class. On the way single pixels are compared with the
// colours the painting rules demand, so the geometry set in a test and the coordinates it reads
// belong together. The states build on each other within a test, and one that would hide the next
// is undone first. The glyph list used by the button tests is made here: a green disc on a
// transparent ground, drawn at the first call and shared afterwards, so index 0 is valid for the
// callers.
TImageList &Glyphs() {
  static TImageList list(16, 16);
  if (list.Count() == 0) {
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2E, 0x7D, 0x32));
    p.drawEllipse(2, 2, 12, 12);
    p.end();
    list.Add(img);
  }
  return list;
}

TEST(ButtonRender, PushButtonFacesByState) {
  QWidget host;
  auto *b = new TWTButton(&host);
  b->setGeometry(0, 0, 80, 24);
  b->setText(QStringLiteral("Готово"));
  std::vector<QImage> states;

  const QImage normal = Shot(*b);
  states.push_back(normal);
  // Column 3 is read from top to bottom through a face 24 high: frame in row 1, light line in row
  // 2, body gradient from row 4 to row 19, closing line in row 21. Another button height would
  // move the lower rows.
  EXPECT_EQ(normal.pixel(3, 1), Rgb(0x743C00)) << "frame";
  EXPECT_EQ(normal.pixel(3, 2), Rgb(0xFFFFFF)) << "top line";
  EXPECT_EQ(normal.pixel(3, 4), Rgb(0xFBFCFC)) << "body gradient start";
  EXPECT_EQ(normal.pixel(3, 19), Rgb(0xE6EBEC)) << "body gradient end";
  EXPECT_EQ(normal.pixel(3, 21), Rgb(0xC5D0D6)) << "bottom line";

  testsupport::SendEnter(b);
  const QImage hot = Shot(*b);
  states.push_back(hot);
  EXPECT_EQ(hot.pixel(3, 2), Rgb(0xCFF0FF));
  EXPECT_EQ(hot.pixel(3, 21), Rgb(0x0097E5));
  // The hot state has to end here, because hot and default both show in the bottom line at (3,
  // 21), and the next check wants the default colour there.
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(b, &leave);

  b->setDefault(true);
  states.push_back(Shot(*b));
  EXPECT_EQ(states.back().pixel(3, 21), Rgb(0xEE8269));
  b->setDefault(false);

  b->setDown(true);
  states.push_back(Shot(*b));
  EXPECT_EQ(states.back().pixel(3, 2), Rgb(0xC1CCD1));
  b->setDown(false);

  // Image and drop mark are there for the eye and have no pixel check of their own. They stay on
  // for the disabled shot that follows.
  b->SetImages(&Glyphs());
  b->SetImageIndex(0);
  b->SetShowDropMark(true);
  states.push_back(Shot(*b));

  b->setEnabled(false);
  const QImage disabled = Shot(*b);
  states.push_back(disabled);
  EXPECT_EQ(disabled.pixel(3, 1), Rgb(0xBAC7C9)) << "disabled frame";
  EXPECT_EQ(disabled.pixel(3, 4), Rgb(0xEAF4F5)) << "disabled face";
  SaveStrip(QStringLiteral("TWTButton"), states);
}

TEST(ButtonRender, SpeedButtonStates) {
  QWidget host;
  auto *b = new TWTSpeedButton(&host);
  b->setGeometry(0, 0, 90, 24);
  b->SetCaption(QStringLiteral("Найти"));
  b->SetImages(&Glyphs());
  b->SetImageIndex(0);
  // Painted opaque, so the corner pixel read below is the button's own face or edge and not what
  // lies behind it.
  b->SetTransparent(false);
  std::vector<QImage> states;
  states.push_back(Shot(*b));  // classic push frame
  b->SetFlat(true);
  states.push_back(Shot(*b));  // flat at rest: no edge
  // The corner (0, 0) tells the edge in these checks: face colour means no edge, highlight a
  // raised one and shadow a sunken one.
  EXPECT_EQ(states.back().pixel(0, 0), Rgb(ColorToRGB(clBtnFace)));
  b->SetFramed(true);
  states.push_back(Shot(*b));  // framed: raised edge at rest
  EXPECT_EQ(states.back().pixel(0, 0), Rgb(ColorToRGB(clBtnHighlight)));
  b->SetGroupIndex(1);
  b->SetDown(true);
  states.push_back(Shot(*b));  // down: sunken edge
  EXPECT_EQ(states.back().pixel(0, 0), Rgb(ColorToRGB(clBtnShadow)));
  b->SetAllowAllUp(true);
  b->SetDown(false);
  b->SetShowDropArrow(true);
  states.push_back(Shot(*b));
  b->setEnabled(false);
  states.push_back(Shot(*b));
  SaveStrip(QStringLiteral("TWTSpeedButton"), states);
}

TEST(ButtonRender, SplitButtonStates) {
  QWidget host;
  auto *b = new TWTSplitButton(&host);
  b->setGeometry(0, 0, 100, 22);
  b->SetCaption(QStringLiteral("Цвет"));
  b->SetImages(&Glyphs());
  b->SetImageIndex(0);
  std::vector<QImage> states;
  states.push_back(Shot(*b));
  testsupport::SendEnter(b);
  states.push_back(Shot(*b));
  // Hot: the drop-down part is raised, its left column highlighted.
  EXPECT_EQ(states.back().pixel(87, 5), Rgb(ColorToRGB(clBtnHighlight)));
  // Column 87 opens the last 13 of the 100 columns. It must go from highlight to shadow, which
  // shows the drop-down part sinking while it is open.
  b->SetDroppedDown(true);
  states.push_back(Shot(*b));
  EXPECT_EQ(states.back().pixel(87, 5), Rgb(ColorToRGB(clBtnShadow)));
  SaveStrip(QStringLiteral("TWTSplitButton"), states);
}

TEST(ButtonRender, SystemButtonKindsAndStates) {
  QWidget host;
  std::vector<QImage> states;
  // Every kind gets a fresh button, so no state carries over, and goes through rest, hot, pressed
  // and disabled: 16 shots in the strip. The host owns the buttons.
  for (TSysButtonType kind : {sbtTooltipClose, sbtDivider, sbtScrollLeft, sbtScrollRight}) {
    auto *b = new TWTSystemButton(&host);
    b->SetSysBtnType(kind);
    b->SetTransparent(false);
    states.push_back(Shot(*b));
    testsupport::SendEnter(b);
    states.push_back(Shot(*b));
    if (kind == sbtTooltipClose) {
      // The close box of 16 x 15 sits at (1, 1); its gradient runs one pixel inside.
      const QImage &hot = states.back();
      EXPECT_EQ(hot.pixel(1, 1), Rgb(clNavy));
      EXPECT_EQ(hot.pixel(2, 2), Rgb(0xCCF4FF)) << "gradient start";
      // The box covers rows 1 to 15, so one pixel inside the gradient runs from row 2 to row 14.
      EXPECT_EQ(hot.pixel(2, 14), Rgb(0x91D0FF)) << "gradient end";
    }
    if (kind == sbtScrollLeft) {
      EXPECT_EQ(states.back().pixel(2, 2), Rgb(0xFBCCAF));
    }
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(9, 9));
    states.push_back(Shot(*b));
    if (kind == sbtTooltipClose) {
      // The same two ends of the gradient as in the hot state, now in the pressed colours.
      EXPECT_EQ(states.back().pixel(2, 2), Rgb(0x4E91FE));
      EXPECT_EQ(states.back().pixel(2, 14), Rgb(0x8ED3FF));
    }
    // Let go at (30, 30), outside the 16 x 15 box, so the press is over before the disabled state
    // is taken.
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(30, 30));
    b->setEnabled(false);
    states.push_back(Shot(*b));
  }
  SaveStrip(QStringLiteral("TWTSystemButton"), states);
}

TEST(ButtonRender, DropPanelHasBlackFrame) {
  TDropPanel panel;
  panel.resize(120, 60);
  auto *ok = new TWTButton(&panel);
  ok->setText(QStringLiteral("OK"));
  ok->setGeometry(10, 20, 60, 24);
  const QImage img = Shot(panel);
  EXPECT_EQ(img.pixel(0, 0), qRgb(0, 0, 0));
  EXPECT_EQ(img.pixel(119, 59), qRgb(0, 0, 0));
  // Face colour at (1, 1) already, so the black frame is one pixel thick.
  EXPECT_EQ(img.pixel(1, 1), Rgb(ColorToRGB(clBtnFace)));
  SaveStrip(QStringLiteral("TDropPanel"), {img});
}

TEST(ButtonRender, SmilePickerWithAndWithoutItsExtraColumns) {
  QWidget host;
  auto *button = new TWTSpeedButton(&host);
  button->resize(40, 24);
  TSmileButton picker;
  picker.SetButton(button);
  // The button's own shot takes index 0, so the panel without the extra columns is states[1] and
  // the one with them states[2]. The width check at the end counts on this order.
  std::vector<QImage> states{Shot(*button)};
  for (bool extra : {false, true}) {
    TSmilePanel panel(&picker, extra);
    // The panel has to be filled before it is shot, and the search for its first smiley button
    // below would fail on an empty list.
    panel.BuildPanel(*picker.Smiles());
    states.push_back(Shot(panel));
    const QImage &img = states.back();
    // The frame stays whole around the parts and the toggle.
    for (QPoint p : {QPoint(0, 0), QPoint(img.width() - 1, img.height() - 1),
                     QPoint(img.width() - 1, img.height() / 2)})
      EXPECT_EQ(img.pixel(p), qRgb(0, 0, 0)) << extra << " " << p.x() << "," << p.y();
    // The first smiley sits on the face inside the frame.
    const QRect first = panel.MainPart()->findChildren<TWTSpeedButton *>().front()->geometry();
    // The button's geometry is relative to the main part, while the image covers the whole panel,
    // so the point is moved into the panel's coordinates.
    const QPoint centre = panel.MainPart()->mapToParent(first.center());
    EXPECT_NE(img.pixel(centre), Rgb(ColorToRGB(clBtnFace)));
  }
  EXPECT_GT(states[2].width(), states[1].width());
  SaveStrip(QStringLiteral("TSmilePanel"), states);
}

}  // namespace
