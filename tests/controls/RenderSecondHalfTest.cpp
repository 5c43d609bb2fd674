// Renders the tab controls, editors, drop box, check and group boxes, colour chooser,
// balloon and link label in their main states into PNG files under the build folder,
// and checks the pixels their painting rules fix.
#include <gtest/gtest.h>

#include <QTest>
#include <QToolTip>

#include "controls/UnitBaseFormDropDown.h"
#include "controls/UnitChooseColor.h"
#include "controls/UnitDropBox.h"
#include "controls/UnitElementPanel.h"
#include "controls/UnitExPopupMenu.h"
#include "controls/UnitPosControls.h"
#include "controls/UnitTimePickComponent.h"
#include "controls/UnitWTBalloonHint.h"
#include "controls/UnitWTCheckBox.h"
#include "controls/UnitWTGroupBox.h"
#include "controls/UnitWTPages.h"
#include "controls/UnitWTSpinEdit.h"
#include "controls/UnitWTSplitButton.h"
#include "controls/UnitWTTabControl.h"
#include "controls/UnitWTTabs.h"
#include "tests/controls/ControlsTestSupport.h"

namespace {

using testsupport::Rgb;
using testsupport::SaveStrip;
using testsupport::Shot;

// Takes the strip through three layouts: four tabs that include a selected and a highlighted one,
// twelve tabs in a single row, and the same twelve in several rows. Colours are checked in the
// first picture only.
TEST(RenderSecondHalf, TabStripRowsCloseButtonsAndHighlight) {
  QWidget host;
  host.resize(420, 80);
  auto *strip = new TWTCustomTabs(&host);
  strip->setGeometry(0, 0, 420, 22);
  strip->SetShowCloseButtons(true);
  for (const char *c : {"Иванов", "Петров Сергей", "Склад", "Бухгалтерия"}) strip->AddTab(c);
  // The highlighted tab is not the selected one, so one picture can show both fills.
  strip->GetTab(2)->SetHighlighted(true);
  strip->SetTabIndex(1);
  std::vector<QImage> states{Shot(*strip)};
  // A copy, not a reference: the later push_back calls may move the vector's elements.
  const QImage one = states.back();
  const QRect sel = strip->TabClientRect(1);
  EXPECT_EQ(one.pixel(sel.center().x(), sel.top() + 1), Rgb(strip->TabFrameColor)) << "outline";
  EXPECT_EQ(one.pixel(sel.left() + 3, sel.center().y()), Rgb(strip->SelectedTabColor));
  const QRect hi = strip->TabClientRect(2);
  EXPECT_EQ(one.pixel(hi.left() + 3, hi.top() + 3), Rgb(0x0A7CE5)) << "highlight fill";
  EXPECT_EQ(one.pixel(5, strip->height() - 1), Rgb(strip->TabFrameColor)) << "bottom line";
  // Brings the strip to twelve tabs within the same 420 pixels, to picture it crowded before the
  // rows are allowed to wrap.
  for (int i = 0; i < 8; ++i) strip->AddTab(QStringLiteral("Контакт %1").arg(i));
  states.push_back(Shot(*strip));
  strip->SetMultiLine(true);
  strip->UpdateLayout();
  // Polls instead of comparing once, so the new height may also arrive through the event loop. The
  // strip was set to 22 pixels and has to grow by itself to fit its rows.
  QTRY_COMPARE(strip->height(), strip->RowCount() * strip->RowHeight());
  // With a single row the height comparison would say nothing about wrapping.
  EXPECT_GT(strip->RowCount(), 1);
  states.push_back(Shot(*strip));
  SaveStrip("TWTCustomTabs", states);
}

// Checks the first tab's top edge and fill and the bar's left border against the bar's own colour
// set, so a changed scheme does not break the test. The modified and disabled tabs are only saved
// for viewing.
TEST(RenderSecondHalf, TabBarSelectedModifiedAndArrows) {
  QWidget host;
  host.resize(300, 40);
  auto *bar = new TWTTabBar(&host);
  bar->setGeometry(0, 0, 300, 23);
  for (const char *c : {"Общий", "Рабочий", "Личный"}) bar->AddTab(c);
  bar->GetItem(1)->SetModified(true);
  bar->GetItem(2)->SetEnabled(false);
  const QImage normal = Shot(*bar);
  const QRect r0 = bar->ItemRect(bar->GetItem(0));
  EXPECT_EQ(normal.pixel(r0.center().x(), r0.top()), Rgb(bar->Colors().ControlDivideColor));
  EXPECT_EQ(normal.pixel(r0.center().x() + 10, r0.top() + 4), Rgb(bar->Colors().TabColor));
  EXPECT_EQ(normal.pixel(0, 5), Rgb(bar->Colors().BorderColor));
  std::vector<QImage> states{normal};
  // Nine tabs in 300 pixels, to picture the bar when it is crowded.
  for (int i = 0; i < 6; ++i) bar->AddTab(QStringLiteral("Стол %1").arg(i));
  states.push_back(Shot(*bar));
  SaveStrip("TWTTabBar", states);
}

// Puts the small editors and boxes on one host and saves them as one strip. Only the frames of the
// two time editors are checked by pixel.
TEST(RenderSecondHalf, EditorsAndBoxes) {
  std::vector<QImage> states;
  QWidget host;
  host.resize(400, 200);
  auto *spin = new TFSSpinEdit(&host);
  spin->setGeometry(0, 0, 80, 22);
  spin->SetValue(42);
  auto *time = new TWTDateEditWithBtn(&host);
  time->setGeometry(0, 30, 60, 22);
  time->setText("13:30");
  auto *timeErr = new TWTDateEditWithBtn(&host);
  timeErr->setGeometry(70, 30, 60, 22);
  timeErr->SetErrorBorder(true);
  auto *drop = new TDropDownBox(&host);
  drop->setGeometry(0, 60, 120, 20);
  drop->SetEmptyText("Все регионы");
  auto *check = new TWTCheckBox(&host);
  check->move(0, 90);
  check->SetCaption("Запускать при входе");
  auto *group = new TWTGroupBox("Прокси-сервер", &host);
  group->setGeometry(200, 0, 180, 90);
  auto *link = new TLinkLabel(&host);
  link->setText("Открыть сайт");
  link->move(0, 120);
  link->SetUrl("https://example.org");
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  // Both editors have the same size and are probed at the same point of the left edge, so the
  // error flag accounts for the different colour.
  const QImage err = Shot(*timeErr);
  EXPECT_EQ(err.pixel(0, 5), Rgb(clRed)) << "error frame";
  const QImage ok = Shot(*time);
  EXPECT_EQ(ok.pixel(0, 5), Rgb(kFlatFrameColor));
  // The list type is spelled out because the elements are pointers to different classes, from
  // which a plain braced list cannot deduce a common type.
  for (QWidget *w : std::initializer_list<QWidget *>{spin, time, timeErr, drop, check, group, link})
    states.push_back(Shot(*w));
  SaveStrip("Editors", states);
}

// Checks that the chosen colour reaches the bar on the button, then pictures the opened palette.
TEST(RenderSecondHalf, ColourChooserButtonAndPalette) {
  QWidget host;
  host.resize(120, 60);
  auto *button = new TWTSplitButton(&host);
  button->setGeometry(0, 0, 40, 22);
  TChooseColor chooser;
  chooser.SetButton(button);
  chooser.SetColor(0x0000FF);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  // Cut out of the host at the button's rectangle, so the image starts at the button's corner and
  // the bar's rectangle applies to it without a shift.
  std::vector<QImage> states{
      host.grab(button->geometry()).toImage().convertToFormat(QImage::Format_RGB32)};
  const QRect bar = chooser.ColorBarRect();
  EXPECT_EQ(states[0].pixel(bar.left() + 2, bar.top() + 1), Rgb(0x0000FF));
  chooser.DropDown();
  // Stops the test if there is no palette, since the next line dereferences it.
  ASSERT_NE(chooser.Palette(), nullptr);
  states.push_back(Shot(*chooser.Palette()));
  chooser.SetMode(1);
  SaveStrip("TChooseColor", states);
}

// Shows two balloons in turn at the same control, one with title and icon and one with bare text.
// The form must be on screen first, as the balloon is placed by the target.
TEST(RenderSecondHalf, BalloonWithHeaderIconAndCloseButton) {
  QWidget form;
  form.resize(300, 300);
  auto *target = new QWidget(&form);
  target->setGeometry(100, 100, 80, 24);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  TWTBalloonHint hint;
  hint.ShowAtControlWithIcon(target, "Абонент не отвечает", 0, "Звонок", ikWarning);
  TWTBalloonWindow *w = hint.Window();
  ASSERT_TRUE(w->isVisible());
  const QImage img = Shot(*w);
  const QPoint mid(5, w->height() / 2);  // left of the text, inside the body
  // Compared with the tool tip palette instead of a fixed colour, so the check holds under any
  // system theme.
  EXPECT_EQ(QColor(img.pixel(mid)), QToolTip::palette().color(QPalette::ToolTipBase));
  std::vector<QImage> states{img};
  hint.ShowAtControl(target, "Коротко", 0, QString());
  // The window is asked for again, so the test does not rely on the second balloon reusing the
  // first one's window.
  states.push_back(Shot(*hint.Window()));
  SaveStrip("TWTBalloonHint", states);
}

// Pictures the panel without a menu, with one, and with the arrow held down.
TEST(RenderSecondHalf, ElementPanelArrowStates) {
  QWidget host;
  host.resize(220, 40);
  auto *panel = new TImageBrdPanel(&host);
  panel->setGeometry(0, 0, 200, 20);
  panel->SetCaption("Петров Сергей");
  TExPopupMenu menu;
  std::vector<QImage> states{Shot(*panel)};
  panel->SetDropDownMenu(&menu);
  states.push_back(Shot(*panel));
  // Read after the menu is set, as the panel is meant to have its arrow only then.
  const QRect a = panel->ArrowRect();
  EXPECT_EQ(states.back().pixel(a.left() + 1, a.top() + 1), Rgb(clWindow));
  EXPECT_EQ(states.back().pixel(0, 5), Rgb(kStandardFrameBlue)) << "frame";
  // Pressed without a release, so that the picture catches the arrow while it is held. The same
  // point that was clWindow before must now be clActiveBorder.
  QTest::mousePress(panel, Qt::LeftButton, {}, a.center());
  states.push_back(Shot(*panel));
  EXPECT_EQ(states.back().pixel(a.left() + 1, a.top() + 1), Rgb(clActiveBorder)) << "pressed";
  SaveStrip("TImageBrdPanel", states);
}

}  // namespace
