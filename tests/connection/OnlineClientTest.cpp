// The online client against login peers: going online with a status job, status
// changes, a killed server and the reconnection on shortened timers, a refusal that
// ends the cycle, and the connectivity check.
#include <gtest/gtest.h>

#include "tests/connection/ProxyProcess.h"
#include "tests/connection/ServerSetFixture.h"
#include "connection/UnitBaseSendOvantScrObject.h"
#include "connection/UnitInternetCheck.h"
#include "connection/UnitOnlineClient.h"
#include "connection/UnitOvantProtocol.h"

class OnlineClient : public ServerSetTest {
 protected:
  void Shorten(TOnlineClient &c) {
    c.Intervals.AfterLossMs = 100;
    c.Intervals.AfterFailureMs = 200;
    c.Intervals.StartSubscribersMs = 100;
    c.InternetCheck().SystemState = [] { return -1; };
  }
  const TMessage *Last(std::uint32_t event) const {
    for (auto it = posted.rbegin(); it != posted.rend(); ++it) {
      if (it->Msg == event) return &*it;
    }
    return nullptr;
  }
};

TEST_F(OnlineClient, StatusKeysGoOutOnceEachAndConfirmTheWantedKey) {
  ConfirmingSide side;
  ServerPeer server(0, side.Serve());
  TOnlineClient c;
  Configure(c, {server.peer.Port()});
  Shorten(c);
  c.SetOnlineKey(QStringLiteral("OnLine"));
  c.SetOnlineKey(QStringLiteral("OnLine"));  // already going online: nothing more
  EXPECT_TRUE(c.State() & kOnlineGoingOnline);
  ASSERT_TRUE(PumpUntil([&] { return c.IsOnline(); }));
  EXPECT_EQ(c.GetOnlineKey(), "OnLine");
  EXPECT_TRUE(c.KeepAliveWanted());

  c.SetOnlineKey(QStringLiteral("AWAY"));
  ASSERT_TRUE(PumpUntil([&] { return CountPosted(evOwnStatusChanged) == 2; }));
  EXPECT_EQ(CountPosted(evWentOnline), 1);

  const std::vector<PeerSentMessage> seen = side.Seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].Text, "OnLine");
  EXPECT_EQ(seen[0].Recipient, kSetUser);
  EXPECT_EQ(seen[0].TypeWord, 1);
  EXPECT_EQ(seen[1].Text, "AWAY");

  c.SetOnlineKey(QString());
  EXPECT_FALSE(c.IsOnline());
  EXPECT_EQ(c.State(), 0);
  Pump(50);
  EXPECT_EQ(CountPosted(evWentOffline), 1);
  EXPECT_FALSE(c.KeepAliveWanted());
}

TEST_F(OnlineClient, AKeyWantedWhileGoingOnlineIsSentAfterTheFirstConfirmation) {
  ConfirmingSide side;
  ServerPeer server(200, side.Serve());
  TOnlineClient c;
  Configure(c, {server.peer.Port()});
  Shorten(c);
  c.SetOnlineKey(QStringLiteral("AWAY"));
  c.SetOnlineKey(QStringLiteral("DND"));
  ASSERT_TRUE(
      PumpUntil([&] { return side.Seen().size() == 2 && CountPosted(evOwnStatusChanged); }));
  EXPECT_EQ(side.Seen()[1].Text, "DND");
  EXPECT_EQ(c.SentKey(), "DND");
  EXPECT_EQ(CountPosted(evWentOnline), 1);
}

TEST_F(OnlineClient, AKilledServerTakesItOfflineAndTheTimerBringsItBack) {
  ConfirmingSide second;
  std::atomic<int> sessions{0};
  ServerPeer server(
      0,
      [&](PeerSecureSession &s) {
        if (++sessions == 1) {
          PeerSentMessage m;
          if (ReadSentMessage(s, m)) ConfirmSentMessage(s, m, 1700000000, 0, 1, 1);
          std::this_thread::sleep_for(std::chrono::milliseconds(300));
          s.Raw().Close();  // the server goes away
          return;
        }
        second.Serve()(s);
      },
      2);
  TOnlineClient c;
  Configure(c, {server.peer.Port()});
  Shorten(c);
  TBaseSendOvantScrObject subscriber;
  subscriber.SetClient(&c);
  subscriber.SetRegistered(true);

  c.SetOnlineKey(QStringLiteral("OnLine"));
  ASSERT_TRUE(PumpUntil([&] { return c.IsOnline(); }));
  ASSERT_TRUE(PumpUntil([&] { return subscriber.State() != kScrIdle; }));  // started

  ASSERT_TRUE(PumpUntil([&] { return CountPosted(evConnectionLost) == 1; }));
  EXPECT_FALSE(c.IsOnline());
  EXPECT_EQ(subscriber.State(), kScrIdle);  // reset on the way offline
  EXPECT_EQ(CountPosted(evWentOffline), 1);
  EXPECT_EQ(Last(evConnectionLost)->WParam, esNone);
  EXPECT_EQ(c.ReconnectTimer().interval(), 100);
  // A job queued while offline waits for the next connection.
  int done = 0;
  bool ok = false;
  ASSERT_TRUE(c.SendNemb(0, 0, 77, MakeMsgType(4, mbRecord), "while away", 0, [&](TIdJob *j) {
    ++done;
    ok = !j->Failed();
  }));

  // The client shows online before its posted event has been delivered.
  ASSERT_TRUE(
      PumpUntil([&] { return c.IsOnline() && done == 1 && CountPosted(evWentOnline) == 2; }));
  EXPECT_TRUE(ok);
  Pump(300);
  EXPECT_EQ(done, 1);
  const std::vector<PeerSentMessage> seen = second.Seen();
  // The waiting job opened the connection itself; the timer's status joined it.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].Text, "while away");
  EXPECT_EQ(seen[1].Text, "OnLine");
  c.SetOnlineKey(QString());
}

TEST_F(OnlineClient, ARefusedLoginThatCannotSucceedEndsTheCycle) {
  ServerPeer server(0, {});
  server.login.SetAlreadyOnline(kSetUser);  // server code 17
  TOnlineClient c;
  Configure(c, {server.peer.Port()});
  Shorten(c);
  c.SetOnlineKey(QStringLiteral("OnLine"));
  ASSERT_TRUE(PumpUntil([&] { return CountPosted(evGoOnlineFailed) == 1; }));
  Pump(400);
  EXPECT_EQ(CountPosted(evGoOnlineFailed), 1);
  EXPECT_EQ(Last(evGoOnlineFailed)->WParam, esServer);
  EXPECT_EQ(Last(evGoOnlineFailed)->LParam, 17);
  EXPECT_FALSE(c.IsOnline());
  EXPECT_TRUE(c.WantedKey().isEmpty());
  EXPECT_FALSE(c.ReconnectTimer().isActive());
  EXPECT_EQ(server.peer.SessionCount(), 1);
}

TEST_F(OnlineClient, AnUnreachableServerIsTriedAgainOnTheFailureTimer) {
  TOnlineClient c;
  Configure(c, {FreeLoopbackPort()});
  Shorten(c);
  c.SetOnlineKey(QStringLiteral("OnLine"));
  ASSERT_TRUE(PumpUntil([&] { return CountPosted(evGoOnlineFailed) == 1; }));
  EXPECT_TRUE(c.State() & kOnlineFailed);
  EXPECT_EQ(c.ReconnectTimer().interval(), 200);
  // The same error again is not posted again.
  ASSERT_TRUE(
      PumpUntil([&] { return Log().filter(QStringLiteral("DropAllJobs end")).size() >= 3; }));
  EXPECT_EQ(CountPosted(evGoOnlineFailed), 1);
  c.SetOnlineKey(QString());
  EXPECT_FALSE(c.ReconnectTimer().isActive());
}

TEST_F(OnlineClient, TheDemoUserNeverGoesOnline) {
  TOnlineClient c;
  c.SetUser(kDemoUserId, QString());
  c.SetOnlineKey(QStringLiteral("OnLine"));
  EXPECT_EQ(c.State(), 0);
  EXPECT_EQ(c.HandBackCount(), 0);
}

TEST_F(OnlineClient, TheConnectivityCheckWaitsForTheNetworkToComeBack) {
  TInternetCheck check;
  int state = 1;
  int connected = 0;
  check.SystemState = [&] { return state; };
  check.OnConnected = [&](TInternetCheck *) { ++connected; };
  check.Timer().setInterval(20);
  check.SetActive(true);  // connected: nothing to wait for
  EXPECT_FALSE(check.Active());
  state = -1;  // cannot tell: only the timer reconnects
  check.SetActive(true);
  EXPECT_FALSE(check.Active());
  state = 0;
  check.SetActive(true);
  EXPECT_TRUE(check.Active());
  Pump(100);
  EXPECT_EQ(connected, 0);
  state = 1;
  ASSERT_TRUE(PumpUntil([&] { return connected == 1; }));
  EXPECT_FALSE(check.Active());

  TInternetCheck system;  // whatever this machine says, it is one of the three answers
  const int answer = system.IsConnected();
  EXPECT_TRUE(answer == 1 || answer == 0 || answer == -1);
}
