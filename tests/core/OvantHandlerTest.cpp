/*
 * Checks the process-wide event bus, its listeners and their timers. Creating a TOvantEvents
 * attaches it to the bus, making one if there is none, and the bus goes away when its references
 * are used up. Sending calls the listeners at once in the order they joined, while posting goes
 * through the event loop of the GUI thread. The fixture records deliveries in Got and demands that
 * no bus exists before or after a test, so a test must release what it attached. Timer and hour
 * tests replace the clock and work out the expected intervals from it.
 */
#include <gtest/gtest.h>

#include <QtCore/qtestsupport_core.h>
#include <QCoreApplication>
#include <QDateTime>
#include <QThread>
#include <QTimer>

#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/UnitOvantHandler.h"
#include "tests/core/ProgramLogCapture.h"

namespace {

// PostAppEvent returns false when there is no bus to take the event, which makes its result a
// probe.
bool BusExists() {
  return PostAppEvent(0, 0, 0);
}  // number 0 reaches nobody

QDateTime Local(int Day, int Hour, int Minute, int Second, int Ms = 0) {
  return QDateTime(QDate(2024, 3, Day), QTime(Hour, Minute, Second, Ms), Qt::LocalTime);
}

// Reads the local wall-clock time as if it were UTC, so the number does not depend on the zone of
// the machine: noon is 43200 seconds into its day everywhere.
std::uint32_t LocalSeconds(const QDateTime &Time) {
  return static_cast<std::uint32_t>(
      QDateTime(Time.date(), Time.time(), Qt::UTC).toSecsSinceEpoch());
}

// One call of one listener. The values are copied out, so a test can look at them after the
// delivery has ended and even after the listener is gone.
struct Delivery {
  int Listener;
  std::uint32_t Msg;
  std::intptr_t WParam;
  std::intptr_t LParam;
  QObject *Sender;
  QThread *Thread;
};

class OvantHandler : public testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(BusExists()) << "a test left the bus alive"; }
  void TearDown() override {
    // The listeners hold references to the bus, so they must go before the check that it is gone.
    Listeners.clear();
    // An empty function takes away the clock a test has set, so it does not carry over into the
    // next test.
    SetAppEventClock({});
    EXPECT_FALSE(BusExists());
  }

  // A listener that records what it gets and then runs Action.
  TOvantEvents *AddListener(std::function<void(TMessage &)> Action = {}) {
    auto listener = std::make_unique<TOvantEvents>();
    // Ids count from 1 by place in the list. A listener that is reset leaves an empty slot, so the
    // ids of the others stay as they are.
    const int id = static_cast<int>(Listeners.size()) + 1;
    listener->OnEvent = [this, id, Action](QObject *Sender, TMessage &Message) {
      // Recorded before the action runs. A raise made inside the action is therefore listed after
      // the event that caused it, and an action that throws still leaves its record.
      Got.push_back(
          {id, Message.Msg, Message.WParam, Message.LParam, Sender, QThread::currentThread()});
      if (Action) Action(Message);
    };
    Listeners.push_back(std::move(listener));
    return Listeners.back().get();
  }

  std::vector<int> WhoGot(std::uint32_t Msg) const {
    std::vector<int> ids;
    for (const Delivery &d : Got) {
      if (d.Msg == Msg) ids.push_back(d.Listener);
    }
    return ids;
  }

  std::vector<std::unique_ptr<TOvantEvents>> Listeners;
  std::vector<Delivery> Got;
};

TEST_F(OvantHandler, SendDeliversInOrderAndResultsAccumulate) {
  AddListener([](TMessage &m) {
    // One message passes through all listeners, so each adds to what the earlier ones left: 1, 2,
    // 3. The inner raise has a message of its own and does not add to this sum.
    m.Result += 1;
    if (m.Msg == evFillHotMenu) SendAppEvent(evRightsChanged, 0, 0);  // re-entrant raise
  });
  AddListener([](TMessage &m) { m.Result += 1; });
  AddListener([](TMessage &m) { m.Result += 1; });

  EXPECT_EQ(SendAppEvent(evFillHotMenu, 10, 0), 3);
  // Three deliveries of the outer event and three of the inner one.
  ASSERT_EQ(Got.size(), 6u);
  // The inner raise runs to its end before the outer one goes on.
  const std::vector<std::pair<int, std::uint32_t>> order = {
      {1, evFillHotMenu},   {1, evRightsChanged}, {2, evRightsChanged},
      {3, evRightsChanged}, {2, evFillHotMenu},   {3, evFillHotMenu}};
  for (std::size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(Got[i].Listener, order[i].first) << i;
    EXPECT_EQ(Got[i].Msg, order[i].second) << i;
    EXPECT_EQ(Got[i].Sender, nullptr);
  }
  EXPECT_EQ(Got[0].WParam, 10);
}

// The object an event carries comes back only as the type it was sent as: another type,
// or a const object asked for as mutable, is a miss rather than a bad cast.
TEST_F(OvantHandler, DataComesBackOnlyAsTheTypeItWasSentAs) {
  struct Menu {
    int items = 0;
  } menu;
  const QString link = QStringLiteral("?showhstrfrom=7001");
  std::vector<std::pair<const QString *, Menu *>> seen;
  AddListener([&](TMessage &m) {
    // As gives a pointer into the raiser's own object, so the increment is seen in `menu` after
    // the call.
    if (Menu *filled = m.Data.As<Menu>()) ++filled->items;
    seen.emplace_back(m.Data.As<const QString>(), m.Data.As<Menu>());
    EXPECT_EQ(m.Data.As<QString>(), nullptr) << "a const text is not handed out as mutable";
    EXPECT_EQ(m.Data.As<int>(), nullptr);
  });
  SendAppEvent(evLinkClicked, 0, 0, TEventData::Of(link));
  SendAppEventUntilHandled(evFillHotMenu, 1, 0, TEventData::Of(menu));
  SendAppEvent(evAllClosed, 0, 0);
  ASSERT_EQ(seen.size(), 3u);
  // Addresses are compared here, which proves that no copy of the object travels with the event.
  EXPECT_EQ(seen[0], std::make_pair(&link, static_cast<Menu *>(nullptr)));
  EXPECT_EQ(seen[1], std::make_pair(static_cast<const QString *>(nullptr), &menu));
  EXPECT_EQ(seen[2], std::make_pair(static_cast<const QString *>(nullptr), static_cast<Menu *>(nullptr)));
  EXPECT_EQ(menu.items, 1);
  EXPECT_NE(TEventData::Of(menu).As<const Menu>(), nullptr) << "a mutable object may be read";
}

TEST_F(OvantHandler, ThrowingHandlerNeitherStopsDeliveryNorReachesRaiser) {
  ProgramLogCapture log;
  ASSERT_TRUE(log.Opened());
  AddListener([](TMessage &m) { m.Result = 5; });
  // The result is set before the throw and is kept: 7 replaces the 5 of the first listener, and
  // the third one leaves it alone.
  AddListener([](TMessage &m) {
    m.Result = 7;
    throw std::runtime_error("listener failed");
  });
  AddListener();
  std::intptr_t result = 0;
  EXPECT_NO_THROW(result = SendAppEvent(evAllClosed, 0, 0));
  EXPECT_EQ(result, 7);
  EXPECT_EQ(WhoGot(evAllClosed), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(log.Count(QStringLiteral("SystemError TOvantHandler.Deliver: listener failed")), 1)
      << log.Text().toStdString();
}

TEST_F(OvantHandler, UntilHandledStopsAtFirstListenerThatSetsResult) {
  AddListener();
  AddListener([](TMessage &m) {
    // WParam chooses the behaviour: 1 answers normally, 2 answers and throws, and 0 leaves the
    // result at 0.
    if (m.WParam == 1) m.Result = 1;
    if (m.WParam == 2) {
      m.Result = 9;  // set, but the throw skips the check for this listener
      throw std::runtime_error("listener failed");
    }
  });
  AddListener([](TMessage &m) { m.Result = 2; });
  AddListener([](TMessage &m) { m.Result = 3; });

  // The first listener leaves the result at 0, the second answers 1, and the other two are not
  // asked.
  EXPECT_EQ(SendAppEventUntilHandled(evQueryCloseAll, 1, 0), 1);
  EXPECT_EQ(WhoGot(evQueryCloseAll), (std::vector<int>{1, 2}));

  Got.clear();
  // The 9 does not end the round because its listener threw. The third listener overwrites it with
  // 2 and stops the delivery before the fourth.
  EXPECT_EQ(SendAppEventUntilHandled(evQueryCloseAll, 2, 0), 2);
  EXPECT_EQ(WhoGot(evQueryCloseAll), (std::vector<int>{1, 2, 3}));

  Got.clear();
  // With the first listener alone left, nobody answers and the raise returns 0.
  Listeners.erase(Listeners.begin() + 1, Listeners.end());
  EXPECT_EQ(SendAppEventUntilHandled(evInformerClicked, 0, 0), 0);
  EXPECT_EQ(WhoGot(evInformerClicked), (std::vector<int>{1}));
}

TEST_F(OvantHandler, WithoutBusRaisesReturnNothingAndPostsAreLost) {
  EXPECT_EQ(SendAppEvent(evAllClosed, 0, 0), 0);
  EXPECT_EQ(SendAppEventUntilHandled(evQueryCloseAll, 0, 0), 0);
  EXPECT_FALSE(PostAppEvent(evWentOnline, 1, 0));
  // A listener that joins now makes a bus, but the post from before is not waiting for it.
  AddListener();
  QCoreApplication::processEvents();
  EXPECT_TRUE(Got.empty());
}

TEST_F(OvantHandler, PostFromWorkerArrivesOnGuiThreadOnlyInsideRange) {
  AddListener();
  AddListener();
  bool posted = true;
  std::thread worker([&posted] {
    // 3023 and 7024 are the two ends of the range that gets through. 3022 and 7025 lie just
    // outside, and posting them still reports true although nobody receives them.
    for (const std::uint32_t msg : {3022u, 3023u, 7025u, evOpenAttentionItems, 7024u}) {
      // The call stands to the left of &&, so one failed post does not keep the later ones from
      // being made.
      posted = PostAppEvent(msg, static_cast<std::intptr_t>(msg) + 1, 42) && posted;
    }
  });
  worker.join();
  EXPECT_TRUE(posted);
  EXPECT_TRUE(Got.empty()) << "posted events wait for the event loop";
  // Posted events keep their order, so the last in-range one arriving means all did.
  ASSERT_TRUE(QTest::qWaitFor([this] { return WhoGot(7024).size() == 2; }));
  QCoreApplication::processEvents();

  std::vector<std::uint32_t> numbers;
  for (const Delivery &d : Got) {
    EXPECT_EQ(d.Thread, QCoreApplication::instance()->thread());
    EXPECT_EQ(d.Sender, nullptr);
    EXPECT_EQ(d.WParam, static_cast<std::intptr_t>(d.Msg) + 1);
    EXPECT_EQ(d.LParam, 42);
    // Both listeners get each event, so the order is read from the first one alone.
    if (d.Listener == 1) numbers.push_back(d.Msg);
  }
  EXPECT_EQ(numbers, (std::vector<std::uint32_t>{3023, evOpenAttentionItems, 7024}));
}

TEST_F(OvantHandler, ListenersRemovedOrAddedDuringDeliveryAreNotCalled) {
  AddListener();
  AddListener([this](TMessage &) {
    // Slots are reset, not erased, so the indexes and ids hold. Listener 1 has been served, 2 is
    // running, 3 is gone, 4 still gets the event, and the new 5 has to wait for the next one.
    Listeners[2].reset();  // the next listener goes away mid-delivery
    Listeners[0].reset();  // and so does one that already had it
    AddListener();         // joins after the count was taken
  });
  AddListener();
  AddListener();
  SendAppEvent(evOptionsApplied, 1, 0);
  EXPECT_EQ(WhoGot(evOptionsApplied), (std::vector<int>{1, 2, 4}));

  Got.clear();
  // A listener without a handler stays attached but is passed over. This also keeps the removal
  // from running again in the second raise.
  Listeners[1]->OnEvent = {};
  SendAppEvent(evOptionsApplied, 2, 0);
  EXPECT_EQ(WhoGot(evOptionsApplied), (std::vector<int>{4, 5}));
}

TEST_F(OvantHandler, BusAndListenersOutliveEachOther) {
  TOvantEvents *first = AddListener();
  TOvantHandler *bus = first->Handler();
  ASSERT_NE(bus, nullptr);
  // Attaching null adds a reference without a listener, which takes the count from 1 to 2.
  EXPECT_EQ(TOvantEvents::AttachHandler(nullptr), bus);  // a holder, not a listener
  EXPECT_EQ(bus->RefCount(), 2);
  AddListener();
  EXPECT_EQ(bus->RefCount(), 3);

  // Dropping references below the listeners' count frees the bus under them.
  for (int i = 0; i < 3; ++i) TOvantEvents::DetachHandler(nullptr);
  EXPECT_FALSE(BusExists());
  EXPECT_EQ(first->Handler(), nullptr);
  Listeners.clear();  // must not touch the freed bus

  // The bus freed by a handler mid-delivery goes when the delivery ends, and the
  // delivery calls nobody further.
  AddListener([this](TMessage &) {
    // Three listeners give a count of 3. This leaves 2, and the two calls that follow bring it to
    // 0 while the delivery is still on the stack.
    Listeners[1].reset();
    TOvantEvents::DetachHandler(nullptr);  // over-released: the count drops to 0
    TOvantEvents::DetachHandler(nullptr);
  });
  AddListener();
  AddListener();
  EXPECT_EQ(SendAppEvent(evAllClosed, 0, 0), 0);
  EXPECT_EQ(WhoGot(evAllClosed), (std::vector<int>{1}));
  EXPECT_FALSE(BusExists());
  EXPECT_EQ(Listeners[0]->Handler(), nullptr);
  Got.clear();
  TOvantEvents *fresh = AddListener();  // a listener with no bus makes a new one
  EXPECT_NE(fresh->Handler(), nullptr);
  SendAppEvent(evAllClosed, 0, 0);
  // The first and third listeners still exist but do not join the new bus by themselves. The new
  // one sits in the fourth slot, hence id 4.
  EXPECT_EQ(WhoGot(evAllClosed), (std::vector<int>{4}));
}

TEST_F(OvantHandler, KeyedTimerRestartsAndCreatesNothingOnStop) {
  TOvantEventsEx listener;
  listener.StartTimer(11, 800);
  // With false as second argument the call just looks the key up, and an unknown key gives null,
  // as 12 does below.
  QTimer *timer = listener.FindTimer(11, false);
  ASSERT_NE(timer, nullptr);
  listener.StartTimer(11, 800);
  // Starting the same key again reuses its timer and begins the interval anew.
  EXPECT_EQ(listener.FindTimer(11, false), timer);
  EXPECT_TRUE(timer->isActive());
  EXPECT_EQ(timer->interval(), 800);
  // Leaves 100 ms of slack for a slow machine between the start and this check.
  EXPECT_GE(timer->remainingTime(), 700);
  listener.StopTimer(12);
  EXPECT_EQ(listener.FindTimer(12, false), nullptr);
  listener.StopTimer(11);
  EXPECT_FALSE(timer->isActive());
}

TEST_F(OvantHandler, TimerTickResultDecidesTheRearm) {
  // The answer to a tick decides what follows: 1 repeats with the old interval, a larger number
  // such as 250 becomes the new interval, and 0 or a negative number stops the timer.
  struct Case {
    std::intptr_t Answer;
    bool RunsAgain;
    int Interval;
  };
  for (const Case c :
       {Case{1, true, 5}, Case{250, true, 250}, Case{0, false, 5}, Case{-3, false, 5}}) {
    TOvantEventsEx listener;
    TOvantEvents other;  // ticks are the own listener's alone
    int ticks = 0, others = 0;
    listener.OnEvent = [&](QObject *Sender, TMessage &m) {
      ASSERT_EQ(m.Msg, evTimerTick);
      EXPECT_EQ(Sender, &listener);
      EXPECT_EQ(m.WParam, 7);
      // The first tick gives the answer under test and later ones give 0, so a timer that runs
      // again stops after its second tick.
      m.Result = ticks++ == 0 ? c.Answer : 0;
    };
    other.OnEvent = [&](QObject *, TMessage &) { ++others; };
    listener.StartTimer(7, 5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks >= 1; }, 2000)) << c.Answer;
    QTimer *timer = listener.FindTimer(7, false);
    if (c.RunsAgain) {
      EXPECT_TRUE(QTest::qWaitFor([&] { return ticks == 2; }, 2000)) << c.Answer;
    } else {
      // Ten times the interval of 5 ms, enough for a wrongly restarted timer to show itself.
      QTest::qWait(50);
      EXPECT_EQ(ticks, 1) << c.Answer;
    }
    EXPECT_EQ(timer->interval(), c.Interval) << c.Answer;
    EXPECT_FALSE(timer->isActive()) << c.Answer;  // every later tick answered 0
    EXPECT_EQ(others, 0);
  }
}

TEST_F(OvantHandler, ListenerFreedByItsOwnTickIsLeftAlone) {
  auto listener = std::make_unique<TOvantEventsEx>();
  listener->OnEvent = [&](QObject *, TMessage &m) {
    // The answer asks for another tick, but the listener is freed before anyone can act on it. The
    // timer code must notice that and not touch the freed object.
    m.Result = 1;
    listener.reset();
  };
  listener->StartTimer(3, 1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return listener == nullptr; }, 2000));
}

TEST(OvantClockInterval, WakesAtLeastEveryTwoHours) {
  struct Case {
    std::uint32_t Now, Next, Expected;
  };
  // Takes seconds and gives milliseconds. A next time that is not after now gives 59000. A gap of
  // up to 7200 seconds gets one second added, so 100 to 101 gives 2000 and 0 to 7200 gives
  // 7201000. A longer gap is cut to 7200000. The last case has a gap of 15 seconds at the top of
  // the unsigned range and must give 16000 without wrapping.
  for (const Case c :
       {Case{100, 100, 59000}, Case{200, 100, 59000}, Case{100, 101, 2000}, Case{0, 7200, 7201000},
        Case{0, 7201, 7200000}, Case{0xFFFFFFF0u, 0xFFFFFFFFu, 16000}}) {
    EXPECT_EQ(ClockInterval(c.Now, c.Next), c.Expected) << c.Now << " " << c.Next;
  }
}

TEST_F(OvantHandler, ClockTimerAsksForNextAlarm) {
  const QDateTime now = Local(10, 12, 0, 0);
  SetAppEventClock([now] { return now; });
  TOvantEventsEx listener;
  std::uint32_t asked = 0;
  // Three hours are 10800 seconds, more than the two-hour limit, so the interval expected below is
  // 7200000.
  std::uint32_t answerAhead = 3 * 3600;
  listener.OnEvent = [&](QObject *, TMessage &m) {
    ASSERT_EQ(m.Msg, evQueryNextAlarm);
    asked = static_cast<std::uint32_t>(m.WParam);
    m.Result = static_cast<std::intptr_t>(asked + answerAhead);
  };
  listener.StartClockTimer(0);
  QTimer *clock = listener.FindTimer(0, false);
  ASSERT_NE(clock, nullptr);
  // The first question comes half a second after the start. The listener's answer sets the
  // interval after that.
  EXPECT_EQ(clock->interval(), 500);
  ASSERT_TRUE(QTest::qWaitFor([&] { return asked != 0; }, 3000));
  EXPECT_EQ(asked, LocalSeconds(now));
  EXPECT_TRUE(clock->isActive());
  EXPECT_EQ(clock->interval(), 7200000);

  // An answer not after now leaves the clock stopped until started again.
  asked = 0;
  // The handler holds this by reference, so its next answer equals the time it was asked at.
  answerAhead = 0;
  listener.StartClockTimer(0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return asked != 0; }, 3000));
  EXPECT_FALSE(clock->isActive());
  listener.StopClockTimer();
  EXPECT_FALSE(clock->isActive());
}

TEST(OvantHourTick, IntervalEndsFiveSecondsAfterNextFullHour) {
  EXPECT_EQ(HourTickInterval(Local(10, 23, 0, 0)), 3605000);         // 00:00:05 of the 11th
  // Milliseconds are dropped: from 23:30:20 to 00:00:05 are 29 minutes 45 seconds, or 1785
  // seconds.
  EXPECT_EQ(HourTickInterval(Local(31, 23, 30, 20, 700)), 1785000);  // month end
  EXPECT_EQ(HourTickInterval(Local(10, 0, 0, 0)), 3605000);
  EXPECT_EQ(HourTickInterval(Local(10, 9, 59, 59, 999)), 6000);
  // The current hour's tick at 10:00:05 is passed over: 10:00:03 aims at 11:00:05, 3602 seconds
  // away.
  EXPECT_EQ(HourTickInterval(Local(10, 10, 0, 3)), 3602000);
}

TEST(OvantHourTick, DayRuleMarksTicksOfOneToFive) {
  for (int hour = 0; hour < 24; ++hour) {
    const QDateTime now = Local(11, hour, 0, 5);
    const QDateTime last = now.addSecs(-3600);
    // The tick of hour 0 gives 0 although the one before it, at 23:00:05, fell on the previous
    // day. The mark comes with the ticks of hours 1 to 5.
    EXPECT_EQ(HourTickDayFlag(now, last), hour >= 1 && hour <= 5 ? 1 : 0) << hour;
  }
  // After a long pause the day has changed whatever the hour.
  EXPECT_EQ(HourTickDayFlag(Local(12, 14, 0, 5), Local(11, 14, 0, 5)), 1);
}

TEST_F(OvantHandler, BusTicksHourlyFromItsClock) {
  QDateTime now = Local(10, 23, 0, 0);
  // Held by reference, so the test moves the clock by assigning to `now`.
  SetAppEventClock([&now] { return now; });
  TOvantEvents *listener = AddListener();
  TOvantHandler *bus = listener->Handler();
  QTimer *timer = bus->HourTimer();
  EXPECT_TRUE(timer->isActive());
  EXPECT_EQ(timer->interval(), 3605000);
  EXPECT_TRUE(Got.empty()) << "the run at creation only arms the timer";

  now = Local(11, 0, 0, 5);
  bus->HourTimerTick(listener);  // not the bus's timer: ignored
  EXPECT_TRUE(Got.empty());
  // Ticks are made by calling the slot directly, so the test need not wait an hour. At 00:00:05
  // both numbers of the event are 0, and at 01:00:05 both are 1.
  bus->HourTimerTick(timer);
  now = Local(11, 1, 0, 5);
  bus->HourTimerTick(timer);
  ASSERT_EQ(Got.size(), 2u);
  EXPECT_EQ(Got[0].Msg, evHourTick);
  EXPECT_EQ(Got[0].Sender, bus);
  EXPECT_EQ(Got[0].WParam, 0);
  EXPECT_EQ(Got[0].LParam, 0);
  EXPECT_EQ(Got[1].WParam, 1);
  EXPECT_EQ(Got[1].LParam, 1);
  // After a tick at exactly five seconds past, the next one is a full hour away: 01:00:05 to
  // 02:00:05.
  EXPECT_EQ(timer->interval(), 3600000);
}

}  // namespace
