// The terminal bar's buttons and their caption toggle, and the forum bar's buttons, their
// rights filter and their clicks, on real panels.
#include <gtest/gtest.h>

#include <QAction>
#include <QSignalSpy>
#include <QTest>

#include "controls/UnitExPopupMenu.h"
#include "controls/UnitResImages.h"
#include "terminal/widgets/UnitForumBar.h"
#include "terminal/widgets/UnitTerminalBar.h"

namespace {

class BarsTest : public testing::Test {
 protected:
  void SetUp() override {
    AcquireResourceImages();
    host.resize(700, 60);
    panel = new QWidget(&host);
    panel->setGeometry(300, 2, 187, 24);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  }
  void TearDown() override { ReleaseResourceImages(); }

  QWidget host;
  QWidget *panel = nullptr;
};

int VisibleWidth(const QWidget *panel) {
  int total = 0;
  for (QObject *child : panel->children()) {
    auto *w = qobject_cast<QWidget *>(child);
    if (w && !w->isHidden()) total += w->width();
  }
  return total;
}

TEST_F(BarsTest, TerminalButtonsRunTheirMenuItemAndShowTheirCaptionsOnDemand) {
  TTerminalBar bar(panel);
  EXPECT_TRUE(panel->isHidden());
  EXPECT_EQ(panel->width(), 0);
  bar.Arrange();
  EXPECT_TRUE(panel->isHidden()) << "no buttons, no panel";

  TExMenuItem other(QStringLiteral("Терминал Б"));
  other.setObjectName(QStringLiteral("miTerSecond"));
  other.SetImageIndex(GetResImageIndex(QStringLiteral("BTN_SETTINGS"), 0));
  QSignalSpy runs(&other, &QAction::triggered);
  TWTSpeedButton *button = bar.AddButton(&other);
  ASSERT_NE(button, nullptr);
  ASSERT_NE(bar.ToggleButton(), nullptr);
  EXPECT_EQ(button->objectName(), QStringLiteral("miTerSecondTerButton"));
  EXPECT_EQ(button->Caption(), QStringLiteral("Терминал Б"));
  EXPECT_EQ(button->ImageIndex(), other.ImageIndex());
  EXPECT_EQ(bar.ToggleButton()->width(), 16);
  EXPECT_EQ(bar.ToggleButton()->toolTip(), QStringLiteral("Показать/Скрыть терминалы"));
  EXPECT_EQ(bar.ToggleButton()->ImageIndex(), GetResImageIndex(QStringLiteral("BTN_ARROWS"), 4));

  bar.Arrange();
  EXPECT_FALSE(panel->isHidden());
  EXPECT_EQ(panel->x(), 0);
  EXPECT_EQ(button->x(), 16);
  EXPECT_EQ(panel->width(), VisibleWidth(panel));
  const int wide = button->width();

  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(runs.count(), 1);

  QTest::mouseClick(bar.ToggleButton(), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_FALSE(bar.ShowCaptions());
  EXPECT_FALSE(button->ShowCaption());
  EXPECT_LT(button->width(), wide);
  EXPECT_EQ(bar.ToggleButton()->ImageIndex(), GetResImageIndex(QStringLiteral("BTN_ARROWS"), 5));
  EXPECT_EQ(panel->width(), VisibleWidth(panel));

  // A button added while the captions hide comes without its caption.
  QAction third(QStringLiteral("Терминал В"));
  third.setObjectName(QStringLiteral("miTerThird"));
  EXPECT_FALSE(bar.AddButton(&third)->ShowCaption());
  bar.ToggleCaptions();
  EXPECT_EQ(button->width(), wide);
  EXPECT_EQ(bar.ButtonCount(), 2);

  TTerminalBar none(nullptr);
  EXPECT_EQ(none.AddButton(&third), nullptr);
}

TEST_F(BarsTest, ForumButtonsFollowTheRightsAndTheMainButtonStandsInForNone) {
  TForumBar bar(panel);
  std::vector<QObject *> clicks;
  bar.OnClick = [&](QObject *sender) { clicks.push_back(sender); };
  QFont bold = host.font();
  bold.setBold(true);
  TForumSpeedButton *main = bar.AddButton(QStringLiteral("Форумы"), QString(), true, &bold, 0);
  TForumSpeedButton *grain = bar.AddButton(QStringLiteral("Зерно"), QStringLiteral("TARSK"), false, nullptr, 11);
  TForumSpeedButton *oil = bar.AddButton(QStringLiteral("Масло"), QStringLiteral("OIL, TARSK_VIP"), false, nullptr, 12);
  TForumSpeedButton *open = bar.AddButton(QStringLiteral("Для всех"), QString(), false, nullptr, 13);
  EXPECT_EQ(bar.Count(), 4);
  EXPECT_TRUE(main->font().bold());
  EXPECT_EQ(main->width(), TWTSpeedButton::GetButtonAutoWidth(main) + 2);
  EXPECT_EQ(bar.FindByKey(12), oil);
  EXPECT_EQ(bar.FindByKey(99), nullptr);
  EXPECT_EQ(bar.GetButton(4), nullptr);

  struct Case {
    const char *rights;
    bool grain, oil, open;
  };
  const Case cases[] = {
      {"TARSK[1]", true, false, true},
      {"OIL[2] TARSK_VIP[1]", false, true, true},
      {"XTARSK[1]", false, false, true},  // the key must start a word
      {"TARSK[1] OIL[3]", true, true, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.rights);
    bar.FilterByRights(QString::fromLatin1(c.rights));
    EXPECT_EQ(!grain->isHidden(), c.grain);
    EXPECT_EQ(!oil->isHidden(), c.oil);
    EXPECT_EQ(!open->isHidden(), c.open);
    EXPECT_TRUE(main->isHidden());
    EXPECT_EQ(bar.VisibleCount(), int(c.grain) + int(c.oil) + int(c.open));
    EXPECT_EQ(panel->width(), VisibleWidth(panel));
  }
  // Left to right with no gaps: Зерно and Масло after nothing hidden.
  EXPECT_EQ(grain->x(), 0);
  EXPECT_EQ(oil->x(), grain->width());
  EXPECT_EQ(open->x(), grain->width() + oil->width());

  bar.SetButtonVisible(open, false);
  bar.FilterByRights(QString());
  EXPECT_FALSE(open->isHidden()) << "an empty key list allows the forum";
  bar.SetButtonVisible(open, false);
  EXPECT_FALSE(main->isHidden()) << "only the main button is left to show";
  EXPECT_EQ(main->x(), 0);
  EXPECT_EQ(bar.VisibleCount(), 0);
  EXPECT_EQ(panel->width(), main->width());

  bar.SetButtonVisible(grain, true);
  EXPECT_TRUE(main->isHidden());
  QTest::mouseClick(grain, Qt::LeftButton, {}, QPoint(5, 5));
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0], grain);
}

}  // namespace
