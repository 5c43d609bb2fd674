#include "messenger/UnitContactStatus.h"
#include "messenger/UnitMessengerDefaults.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

TEST(ContactStatus, KeyPrefixGivesStatus) {
  struct TCase {
    const char *text;
    int status;
  } cases[] = {
      {"", 2},          {"away", 3},   {"AwAy sipvoip", 3}, {"OnLine", 1}, {"online linebusy", 1},
      {"NA", 4},        {"NAME", 4},   {"dnd", 5},          {"none", 0},   {"Ку-ку", 1},
  };
  for (const TCase &c : cases)
    EXPECT_EQ(FindStatusByKey(QString::fromUtf8(c.text)), c.status) << c.text;
  EXPECT_EQ(StatusDisplayName(4), QStringLiteral("Отошел надолго"));
  EXPECT_FALSE(IsOnlineStatus(0));
  EXPECT_FALSE(IsOnlineStatus(2));
  EXPECT_TRUE(IsOnlineStatus(5));
}

TEST(AgeColor, TintByWholeTenthsOfAnHour) {
  const QDateTime now(QDate(2026, 3, 1), QTime(12, 0));
  const TRowColors &colors = DefaultRowColors();
  struct TCase {
    int minutes;
    bool tinted;
    TColor color;
  } cases[] = {
      {0, true, colors.Msg1Hour},   {59, true, colors.Msg1Hour},  {60, true, colors.Msg2Hour},
      {-90, true, colors.Msg2Hour}, {239, true, colors.Msg4Hour}, {240, true, colors.Msg8Hour},
      {480, true, colors.Msg8Hour}, {485, true, colors.Msg8Hour}, {486, false, 0},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.minutes);
    TColor color = 0;
    EXPECT_EQ(GetAgeColor(color, now.addSecs(-60LL * c.minutes), now), c.tinted);
    EXPECT_EQ(color, c.color);
  }
}

}  // namespace
