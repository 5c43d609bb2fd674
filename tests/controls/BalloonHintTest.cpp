// Balloon hints: sizes and stems, placement near the work area's edges, the close
// button and the display time.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include "controls/UnitWTBalloonHint.h"

namespace {

// Checks balloon hints in two stages. First come the plain calculations, which need no window: the
// metrics from the sizes of text, header and icon, then the position and rectangle from an anchor
// and a work area. After that a real form with a button is shown, and the balloon is opened at the
// button, clicked, timed out and hidden along with the form.
TEST(BalloonMetrics, SmallStemWithoutHeaderAndIconLargeWithAHeader) {
  const TBalloonMetrics small = CalcBalloonMetrics(QSize(100, 14), QSize(), QSize(0, 0), true);
  EXPECT_EQ(small.StemHeight, 8);
  EXPECT_EQ(small.StemOffset, 16);
  EXPECT_EQ(small.Size, QSize(127, 9 + 14 + 8 + 13));
  const TBalloonMetrics large =
      CalcBalloonMetrics(QSize(100, 14), QSize(60, 14), QSize(16, 16), false);
  EXPECT_EQ(large.StemHeight, 16);
  EXPECT_EQ(large.StemOffset, 15);
  EXPECT_EQ(large.HeaderHeight, 27);
  // The header row needs only 60 + 16 + 21 + 12 = 109, so the text's 127 decides the width.
  EXPECT_EQ(large.Size.width(), std::max(127, 60 + 16 + 21 + 12));
  EXPECT_EQ(large.Size.height(), 27 + 14 + 16 + 13);
}

struct PlaceCase {
  const char *name;
  QPoint anchor;
  TWTBalloonPosition expected;
};

class BalloonPlacement : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(BalloonPlacement, AutoAndCorrections) {
  const PlaceCase c = GetParam();
  const QRect work(0, 0, 1000, 700);
  const QSize size(200, 80);
  // The half of the work area that holds the anchor gives the first choice, and lack of room
  // overrides it. At (700, 50) the choice is up, but 80 of balloon and 20 of control need 100
  // above the anchor, so it turns down.
  const TWTBalloonPosition p = ResolveBalloonPosition(bpAuto, c.anchor, size, 15, 20, work);
  EXPECT_EQ(p, c.expected) << c.name;
  const QRect r = BalloonRect(c.anchor, p, size, 15, 20);
  EXPECT_TRUE(work.contains(r)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, BalloonPlacement,
    ::testing::Values(PlaceCase{"upper left", QPoint(300, 200), bpLeftUp},
                      PlaceCase{"upper right", QPoint(700, 200), bpRightUp},
                      PlaceCase{"near the top turns down", QPoint(700, 50), bpRightDown},
                      PlaceCase{"lower left", QPoint(300, 400), bpLeftDown},
                      PlaceCase{"near the bottom turns up", QPoint(300, 650), bpLeftUp},
                      PlaceCase{"near the left edge turns right", QPoint(50, 400), bpRightDown},
                      PlaceCase{"near the right edge stays left", QPoint(980, 400), bpLeftDown}));

TEST(BalloonPlacement, UpwardBalloonRisesByTheControlHeight) {
  const QRect r = BalloonRect(QPoint(300, 650), bpLeftUp, QSize(200, 80), 15, 20);
  // The control's height is left free below the balloon: 650 - 80 - 20 = 550.
  EXPECT_EQ(r.top(), 650 - 80 - 20);
  // QRect::right() is the last column inside, hence the 1 added; the balloon reaches 15 past the
  // anchor.
  EXPECT_EQ(r.right() + 1, 300 + 15);
}

class Balloon : public ::testing::Test {
 protected:
  // The form must be on screen first, because the tests compare global coordinates.
  void SetUp() override {
    form.resize(300, 200);
    button = new QPushButton("Позвонить", &form);
    button->setGeometry(100, 80, 80, 24);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    hint.OnClose = [this](QObject *) { ++closed; };
  }
  QWidget form;
  QPushButton *button = nullptr;
  TWTBalloonHint hint;
  int closed = 0;
};

TEST_F(Balloon, PointsAtTheMiddleOfTheControlsBottomEdge) {
  hint.ShowAtControl(button, "Абонент занят", 0, QString());
  ASSERT_TRUE(hint.Visible());
  TWTBalloonWindow *w = hint.Window();
  EXPECT_TRUE(w->isVisible());
  const QPoint anchor = button->mapToGlobal(QPoint(button->width() / 2, button->height()));
  const QPoint stem = w->StemPoint();
  // Below the button the stem's tip touches the anchor. Above it the balloon is raised by the
  // button's height, so only x can agree.
  if (StemAtTop(w->Position()))
    EXPECT_EQ(stem, anchor);
  else
    EXPECT_EQ(stem.x(), anchor.x());
  QTest::qWait(50);
  EXPECT_TRUE(hint.Visible()) << "display time 0 keeps it";
}

TEST_F(Balloon, CloseButtonAsksAndHides) {
  bool allow = false;
  // The handler reads allow at each click. The first click is refused, and the final count of 1
  // shows that a refusal does not fire OnClose.
  hint.OnCloseBtnClick = [&](QObject *, bool &can) { can = allow; };
  hint.ShowAtControl(button, "Текст", 0, "Заголовок");
  TWTBalloonWindow *w = hint.Window();
  const QPoint c = w->CloseButtonRect().center();
  QTest::mousePress(w, Qt::LeftButton, {}, c);
  QTest::mouseRelease(w, Qt::LeftButton, {}, c);
  EXPECT_TRUE(hint.Visible());
  allow = true;
  QTest::mousePress(w, Qt::LeftButton, {}, c);
  QTest::mouseRelease(w, Qt::LeftButton, {}, c);
  EXPECT_FALSE(hint.Visible());
  EXPECT_EQ(closed, 1);
}

TEST_F(Balloon, DisplayTimeHidesAndClosingTheFormHides) {
  hint.ShowAtControl(button, "Скоро", 30, QString());
  QTRY_VERIFY_WITH_TIMEOUT(!hint.Visible(), 2000);
  // Shown with time 0, so nothing but closing the form can hide it this time.
  hint.ShowAtControlWithIcon(button, "Ошибка", 0, "Звонок", ikError);
  EXPECT_EQ(hint.Window()->Metrics().StemHeight, 16);
  form.close();
  EXPECT_FALSE(hint.Visible());
}

TEST_F(Balloon, ApplicationHintSwitchGoesWithTheLastComponent) {
  // A second component beside the fixture's hint; destroying one of two must leave the switch on.
  auto extra = std::make_unique<TWTBalloonHint>();
  SetUseBalloonAsApplicationHint(true);
  EXPECT_TRUE(UseBalloonAsApplicationHint());
  extra.reset();
  EXPECT_TRUE(UseBalloonAsApplicationHint()) << "the fixture's component remains";
  SetUseBalloonAsApplicationHint(false);
  EXPECT_TRUE(BalloonSoundFile(ikWarning).isEmpty());
}

}  // namespace
