// The pushed-data subscriber base: its life cycle on an online client and the order
// in which a pushed message is offered.
#include <gtest/gtest.h>

#include "connection/UnitBaseSendOvantScrObject.h"
#include "connection/UnitOnlineClient.h"
#include "connection/UnitShortMsgJobs.h"
#include "core/base/Exception.h"
#include "tests/connection/ServerSetFixture.h"
#include "tests/core/ProgramLogCapture.h"

namespace {

// Takes what it is offered when told to, and records it.
class Taker : public TBaseSendOvantScrObject {
 public:
  // The type given here decides which pushes are offered; handles only decides the answer. The job
  // is not moved from, so after NotMine the caller still owns it and can offer it to the next
  // subscriber.
  Taker(std::int32_t type, bool handles) : handles_(handles) { SetAcceptedType(type); }
  TPushOutcome ReceivePushedMessage(std::unique_ptr<TRNembJob> &&) override {
    ++offered;
    return handles_ ? TPushOutcome::Handled : TPushOutcome::NotMine;
  }
  int offered = 0;

 private:
  bool handles_;
};

// Keeps a push, or not, and then raises: the hand-back's boundary must stop it, and the
// job must be freed exactly once by whoever holds it then.
class FailingTaker : public TBaseSendOvantScrObject {
 public:
  explicit FailingTaker(std::int32_t type) { SetAcceptedType(type); }
  // Push 1 is kept and then raises, push 2 raises without being kept, push 3 is kept.
  TPushOutcome ReceivePushedMessage(std::unique_ptr<TRNembJob> &&job) override {
    // The number is copied first because the move on the next line may leave job null. After push
    // 1 the job belongs to kept when the exception leaves; after push 2 it still belongs to the
    // caller.
    const std::int32_t number = job->Number;
    if (number != 2) kept.push_back(std::move(job));
    if (number != 3) throw Exception(QStringLiteral("подписчик сломался"));
    return TPushOutcome::Kept;
  }
  std::vector<std::unique_ptr<TRNembJob>> kept;
};

// Stands for a finished job as the completion calls receive it: without an error, or failed with
// server error 3.
std::unique_ptr<TIdJob> Outcome(bool failed) {
  auto job = std::make_unique<TIdJob>();
  if (failed) job->SetError(esServer, 3);
  return job;
}

}  // namespace

class ScrObject : public ServerSetTest {};

TEST_F(ScrObject, LifeCycleOnAnOnlineClient) {
  // Serve() returns a lambda that points back to this object, so it is declared before the server
  // and outlives it.
  ConfirmingSide side;
  ServerPeer server(0, side.Serve());
  TOnlineClient c;
  Configure(c, {server.peer.Port()});
  c.Intervals.StartSubscribersMs = 60000;  // the test starts them itself

  TBaseSendOvantScrObject offline;
  offline.SetClient(&c);
  EXPECT_FALSE(offline.Start());  // not online yet
  c.SetOnlineKey(QStringLiteral("OnLine"));
  // The client's progress reaches this thread through the Qt event loop, so the wait has to pump
  // events and not just sleep.
  ASSERT_TRUE(PumpUntil([&] { return c.IsOnline(); }));

  struct Case {
    const char *name;
    bool subscribes;
    int pending;
    bool confirmFirst;  // the subscription is confirmed before the first load is done
    bool loadFails;
    int expectedLoads;
    std::uint8_t expectedState;
  } cases[] = {
      {"no subscription loads once", false, 0, false, false, 1, kScrIdle},
      {"late confirmation loads again", true, 2, false, false, 2, kScrSubscribed},
      {"early confirmation loads once", true, 2, true, false, 1, kScrSubscribed},
      {"nothing pending loads once", true, 0, false, false, 1, kScrSubscribed},
      {"a failed load ends idle", true, 0, true, true, 1, kScrIdle},
  };
  // Each row gets a new subscriber on the same online client, and the test plays the server by
  // calling SubscribeDone and LoadDone in the row's order. For "late confirmation", the first load
  // ends with 2 pending while the subscription is still open, so a second load follows and loads
  // becomes 2. With the confirmation first, the same 2 pending cause no second load.
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    TBaseSendOvantScrObject s;
    s.SetClient(&c);
    int loads = 0, ready = 0;
    // Having an OnSubscribe handler, even an empty one, is what makes Start subscribe; without one
    // the state is idle plus the first load.
    if (k.subscribes) s.OnSubscribe = [](TBaseSendOvantScrObject *) {};
    s.OnLoad = [&](TBaseSendOvantScrObject *) { ++loads; };
    s.OnGetPendingCount = [&](TBaseSendOvantScrObject *o, int &result) {
      // The pending-count flag must already be set while the handler is being asked.
      EXPECT_TRUE(o->State() & kScrPendingCount);
      result = k.pending;
    };
    s.OnReady = [&](TBaseSendOvantScrObject *) { ++ready; };
    ASSERT_TRUE(s.Start());
    // The subscription and the first load run side by side, so both show in the state at once.
    EXPECT_EQ(s.State(), k.subscribes ? kScrSubscribing | kScrFirstLoad : kScrIdle | kScrFirstLoad);
    if (k.subscribes && k.confirmFirst) s.SubscribeDone(Outcome(false).get());
    // The temporary job is destroyed at the end of this statement, so the pointer is good only
    // during the call.
    s.LoadDone(Outcome(k.loadFails).get());
    // A second load is finished before the late confirmation below; otherwise its flag would
    // remain and the final state would not match.
    if (s.State() & kScrSecondLoad) s.LoadDone(Outcome(false).get());
    if (k.subscribes && !k.confirmFirst) s.SubscribeDone(Outcome(false).get());
    EXPECT_EQ(loads, k.expectedLoads);
    EXPECT_EQ(s.State(), k.expectedState);
    // Ready is reported in every row, the one with the failed load included.
    EXPECT_GE(ready, 1);
    if (s.IsSubscribed()) {
      EXPECT_FALSE(s.Start());  // a subscribed one sends nothing again
      EXPECT_EQ(loads, k.expectedLoads);
    }
  }

  TBaseSendOvantScrObject refused;
  refused.SetClient(&c);
  refused.OnSubscribe = [](TBaseSendOvantScrObject *) {};
  ASSERT_TRUE(refused.Start());
  // A refused subscription outweighs the good load that follows: the state returns to idle, not
  // subscribed.
  refused.SubscribeDone(Outcome(true).get());
  refused.LoadDone(Outcome(false).get());
  EXPECT_EQ(refused.State(), kScrIdle);  // starts again next time
  c.SetOnlineKey(QString());
}

TEST_F(ScrObject, APushIsOfferedInListOrderThenToTheDispatcher) {
  TOnlineClient c;
  Taker declines(7, false), takes(7, true), other(8, true);
  // The registration order is other, declines, takes. Message 7 passes over other because of its
  // type, is turned down by declines and is handled by takes, so the dispatcher does not see it.
  for (Taker *t : {&other, &declines, &takes}) {
    t->SetClient(&c);
    t->SetRegistered(true);
  }
  takes.SetRegistered(true);  // once only
  EXPECT_EQ(c.ScrObjects().size(), 3u);
  int dispatched = 0;
  c.OnRcvNemb = [&](std::unique_ptr<TRNembJob> &) { ++dispatched; };

  auto seven = std::make_unique<TRNembJob>();
  seven->MessageType = 7;
  c.DispatchPushedMessage(seven);
  EXPECT_EQ(declines.offered, 1);
  EXPECT_EQ(takes.offered, 1);
  EXPECT_EQ(other.offered, 0);
  EXPECT_EQ(dispatched, 0);

  auto nine = std::make_unique<TRNembJob>();
  // No registered subscriber accepts type 9, so the message falls through to OnRcvNemb.
  nine->MessageType = 9;
  c.DispatchPushedMessage(nine);
  EXPECT_EQ(dispatched, 1);

  {
    // The client's list refers to subscribers it does not own. Without removal on destruction, a
    // later push would reach a dead object.
    Taker gone(9, true);
    gone.SetClient(&c);
    gone.SetRegistered(true);
  }  // leaves the list as it goes
  EXPECT_EQ(c.ScrObjects().size(), 3u);
}

TEST_F(ScrObject, ARaiseAfterTakingAPushNeitherLeaksNorFreesTwice) {
  ProgramLogCapture log;
  ASSERT_TRUE(log.Opened());
  std::vector<PeerUnits::Message> pushes;
  // The numbers 1 to 3 select the three behaviours of FailingTaker, and type 6 is the one it
  // accepts.
  for (std::int32_t n = 1; n <= 3; ++n)
    pushes.push_back({5, n, 77, MakeMsgType(6, mbRecord), 1700000000 + n, 0, "push"});
  // Each push waits for the acknowledgement of the one before it, so the order is fixed. The final
  // read keeps the session open until the client leaves.
  ServerPeer pushing(0, [&](PeerSecureSession &s) {
    for (const auto &m : pushes) {
      PushMessage(s, m);
      ExpectAcknowledgement(s, m);
    }
    s.Raw().ReadToEnd(10000);
  });
  TOnlineClient c;
  Configure(c, {pushing.peer.Port()});
  FailingTaker taker(6);
  taker.SetClient(&c);
  taker.SetRegistered(true);
  c.Connect();
  // Two kept jobs are pushes 1 and 3. That push 3 arrives at all shows that the two earlier
  // exceptions did not stop the delivery.
  ASSERT_TRUE(PumpUntil([&] { return taker.kept.size() == 2; }));
  EXPECT_EQ(taker.kept[0]->Number, 1);
  EXPECT_EQ(taker.kept[1]->Number, 3);
  // Pushes 1 and 2 raise, so the hand-back logs twice, whether or not the job had been taken.
  EXPECT_EQ(log.Count(QStringLiteral("SystemError TUnloadJobThread.HandBack: подписчик сломался")),
            2)
      << log.Text().toStdString();
  c.Disconnect();
}

TEST_F(ScrObject, ASubscriberForgetsAClientThatGoesFirst) {
  TBaseSendOvantScrObject s;
  {
    // The client is destroyed first here, the reverse of the other tests. It has to clear the
    // subscriber's pointer, so that Start returns false and does not touch a dead client.
    TOnlineClient c;
    s.SetClient(&c);
    s.SetRegistered(true);
  }
  EXPECT_EQ(s.Client(), nullptr);
  EXPECT_FALSE(s.Start());
}
