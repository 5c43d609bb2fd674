// The signed-in user's record: who is active, which listeners hear of a change, the
// rights string, and the counted shared online client.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <stdexcept>

#include "connection/UnitOnlineClient.h"
#include "connection/UnitRegContainer.h"

namespace {

// The id ends up in the name too: Trader(501) carries the string u501 and the two bytes 01 02.
std::unique_ptr<TTrader> Trader(std::int32_t id) {
  return std::make_unique<TTrader>(id, QByteArray("\x01\x02", 2), QStringLiteral("u%1").arg(id));
}

}  // namespace

TEST(RegContainer, UserChangeRefreshAndTheSameTraderAgain) {
  TRegContainer reg;
  EXPECT_EQ(reg.GetUserId(), 10000);
  EXPECT_FALSE(reg.HasRight(QStringLiteral("trade")));
  QStringList seen;
  reg.OnUserChanged = [&](TTrader *t) {
    seen << QStringLiteral("changed %1").arg(t ? t->UserId : 0);
  };
  // Both listeners write a null trader as 0, so setting none leaves the readable entry "refreshed
  // 0".
  reg.OnTraderRefreshed = [&](TTrader *t) {
    seen << QStringLiteral("refreshed %1").arg(t ? t->UserId : 0);
  };
  reg.AddChangeHandler(true, [&](TTrader *) { seen << "handler"; });
  EXPECT_TRUE(seen.isEmpty());  // call-now before any sign-in calls nothing

  reg.SetActiveTrader(nullptr);  // the first, even with none, counts as set
  EXPECT_TRUE(reg.TraderSet());
  EXPECT_EQ(seen, QStringList{"refreshed 0"});  // still user 10000: a refresh, no change
  seen.clear();

  reg.SetActiveTrader(Trader(501));
  // The order counts: OnUserChanged runs before the added handlers, and a change of user does not
  // also report a refresh.
  EXPECT_EQ(seen, (QStringList{"changed 501", "handler"}));
  TTrader *first = reg.ActiveTrader();
  EXPECT_EQ(first->Container, &reg);
  seen.clear();
  // For the length of this call two unique_ptrs hold one address. The container has to recognise
  // its own record and let go of one of them, or the record would be deleted twice.
  reg.SetActiveTrader(std::unique_ptr<TTrader>(first));  // the same object: nothing
  EXPECT_TRUE(seen.isEmpty());
  EXPECT_EQ(reg.ActiveTrader(), first);

  reg.SetActiveTrader(Trader(501));  // a new record of the same user: refresh only
  EXPECT_EQ(seen, QStringList{"refreshed 501"});
  seen.clear();
  // With a user active, call-now runs the handler inside AddChangeHandler, so it may read
  // t->UserId without a null check.
  reg.AddChangeHandler(true, [&](TTrader *t) { seen << QStringLiteral("late %1").arg(t->UserId); });
  EXPECT_EQ(seen, QStringList{"late 501"});
}

TEST(RegContainer, AFailingListenerStopsNoOtherAndRemovedOnesAreNotCalled) {
  TRegContainer reg;
  int calls = 0;
  reg.OnUserChanged = [](TTrader *) { throw std::runtime_error("listener broke"); };
  reg.AddChangeHandler(false, [&](TTrader *) { throw std::runtime_error("handler broke"); });
  // The weights tell the outcomes apart: 1 is right, 101 would mean the removed handler still ran,
  // and 0 that a throw kept the last one from being reached.
  const int gone = reg.AddChangeHandler(false, [&](TTrader *) { calls += 100; });
  reg.AddChangeHandler(false, [&](TTrader *) { ++calls; });
  reg.RemoveChangeHandler(gone);
  reg.SetActiveTrader(Trader(7));
  EXPECT_EQ(calls, 1);
  // The notifying state must be left even when listeners throw, or the container would look busy
  // for good.
  EXPECT_FALSE(reg.Notifying());
}

TEST(RegContainer, TheUserElementIsLookedUpOnlyForRealUsers) {
  QList<std::int32_t> asked;
  // A made-up address is enough because the test only compares the pointer and does not read
  // through it.
  auto *element = reinterpret_cast<TUserElement *>(0x1000);
  TRegContainer reg([&](std::int32_t id) {
    asked << id;
    return element;
  });
  // 10000 is the id an empty container reports, and 0 is no user either. Both records are set
  // without a lookup, so 42 is the only id asked for.
  reg.SetActiveTrader(Trader(10000));
  reg.SetActiveTrader(Trader(0));
  reg.SetActiveTrader(Trader(42));
  EXPECT_EQ(asked, QList<std::int32_t>{42});
  EXPECT_EQ(reg.ActiveTrader()->UserElement, element);
}

TEST(RegContainer, RightsMatchWholeEntryNames) {
  // GetValue gives 0 for a missing entry and also for one without a usable number, so only
  // Contains separates "trade[x]" from "tradeview".
  struct Case {
    const char *rights, *name;
    bool contains;
    int value;
  } cases[] = {
      {"trade[20]view", "trade", true, 20},
      {"trade[20]view", "view", true, 0},  // no bracket
      {"trade[x]", "trade", true, 0},      // not a number
      {"trade[5", "trade", true, 0},       // no closing bracket
      {"tradeview", "trade", false, 0},    // part of another name
      {"xtrade[5]", "trade", false, 0},
      {"a[1]trade[-3]", "trade", true, -3},
      {"", "trade", false, 0},
  };
  for (const Case &c : cases) {
    const TRight r(QString::fromUtf8(c.rights));
    EXPECT_EQ(r.Contains(QString::fromUtf8(c.name)), c.contains) << c.rights << " " << c.name;
    EXPECT_EQ(r.GetValue(QString::fromUtf8(c.name)), c.value) << c.rights << " " << c.name;
  }
  TRegContainer reg;
  auto t = Trader(5);
  // "trade" is the start of this entry's text but not its whole name, so HasRight must refuse it.
  t->Rights = QStringLiteral("tradeview[1]");
  reg.SetActiveTrader(std::move(t));
  EXPECT_FALSE(reg.HasRight(QStringLiteral("trade")));
  EXPECT_TRUE(reg.HasRight(QStringLiteral("tradeview")));
}

TEST(SharedOnlineClient, TheLastReleaseFreesIt) {
  EXPECT_EQ(GetOnlineClient(), nullptr);
  EXPECT_FALSE(IsOnline());
  // Two acquires give one object and a count of 2. The first release leaves 1 and the client
  // alive, the second frees it.
  TOnlineClient *a = AcquireOnlineClient();
  EXPECT_EQ(AcquireOnlineClient(), a);
  ReleaseOnlineClient();
  EXPECT_EQ(GetOnlineClient(), a);
  ReleaseOnlineClient();
  EXPECT_EQ(GetOnlineClient(), nullptr);
  ReleaseOnlineClient();  // one too many: the count stays at 0
  EXPECT_NE(AcquireOnlineClient(), nullptr);
  // The client is shared by the whole process, so the test gives back its last hold and leaves
  // none behind.
  ReleaseOnlineClient();
  EXPECT_EQ(GetOnlineClient(), nullptr);
}
