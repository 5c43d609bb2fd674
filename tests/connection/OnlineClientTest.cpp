// The online client against login peers: going online with a status job, status
// changes, a killed server and the reconnection on shortened timers, a refusal that
// ends the cycle, and the connectivity check.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "connection/UnitBaseSendOvantScrObject.h"
#include "connection/UnitInternetCheck.h"
#include "connection/UnitOnlineClient.h"
#include "connection/UnitOvantProtocol.h"
#include "connection/UnitShortMsgFetchJobs.h"
#include "tests/connection/ProxyProcess.h"
#include "tests/connection/ServerSetFixture.h"

// Shared base of the tests below: each gives the client short timers or a single unreachable or
// scripted peer, then pumps the event loop and judges the client by the events collected in posted
// and by what the peer recorded. Nothing is delivered while a test is not pumping, so an event
// count belongs inside PumpUntil or after it.
class OnlineClient : public ServerSetTest {
 protected:
  // Call it before SetOnlineKey, so that the first attempt already runs on these values. The two
  // reconnect delays differ on purpose: ReconnectTimer().interval() then shows which one the
  // client chose, 100 after a lost connection and 200 after a failed attempt.
  void Shorten(TOnlineClient &c) {
    c.Intervals.AfterLossMs = 100;
    c.Intervals.AfterFailureMs = 200;
    c.Intervals.StartSubscribersMs = 100;
    // -1 is the "cannot tell" answer. It leaves reconnection to the timer, so the tests do not
    // depend on the network state of the machine they run on.
    c.InternetCheck().SystemState = [] { return -1; };
  }
  // Aimed at one server with short timers, and online there.
  bool GoOnline(TOnlineClient &c, std::uint16_t port) {
    Configure(c, {port});
    Shorten(c);
    c.SetOnlineKey(QStringLiteral("OnLine"));
    return PumpUntil([&] { return c.IsOnline(); });
  }
  // Searches from the newest event back. The result points into posted, so use it before pumping
  // again or clearing the list. It is null when the event was not posted, which is why callers
  // that dereference it first wait for a count.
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
  // The first status change belongs to "OnLine", the second to "AWAY". The second one travels on a
  // connection that is already up, so evWentOnline stays at one.
  ASSERT_TRUE(PumpUntil([&] { return CountPosted(evOwnStatusChanged) == 2; }));
  EXPECT_EQ(CountPosted(evWentOnline), 1);

  // Three calls to SetOnlineKey have been made so far, yet the peer must hold two messages: the
  // repeated "OnLine" was swallowed.
  const std::vector<PeerSentMessage> seen = side.Seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].Text, "OnLine");
  EXPECT_EQ(seen[0].Recipient, kSetUser);
  EXPECT_EQ(seen[0].TypeWord, 1);
  EXPECT_EQ(seen[1].Text, "AWAY");

  // An empty key is the request to go offline. The state falls to 0 within the call, while
  // evWentOffline has to be waited for.
  c.SetOnlineKey(QString());
  EXPECT_FALSE(c.IsOnline());
  EXPECT_EQ(c.State(), 0);
  EXPECT_TRUE(PumpUntil([&] { return CountPosted(evWentOffline) == 1; }));
  EXPECT_FALSE(c.KeepAliveWanted());
}

TEST_F(OnlineClient, AKeyWantedWhileGoingOnlineIsSentAfterTheFirstConfirmation) {
  ConfirmingSide side;
  ServerPeer server(200, side.Serve());
  TOnlineClient c;
  Configure(c, {server.peer.Port()});
  Shorten(c);
  c.SetOnlineKey(QStringLiteral("AWAY"));
  // This key replaces the wanted one while "AWAY" is still on its way. It must neither open a
  // second connection nor overtake the first status, so "DND" is looked for at index 1 and
  // evWentOnline is counted once.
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
        // The first session is scripted by hand and later ones go to second, so second.Seen()
        // holds just what was sent after the reconnection.
        if (++sessions == 1) {
          PeerSentMessage m;
          if (ReadSentMessage(s, m)) ConfirmSentMessage(s, m, 1700000000, 0, 1, 1);
          // The 300 ms leave room for the subscribers, which start 100 ms after going online. With
          // a shorter stay the wait for a started subscriber could miss it.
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
  // The subscriber is attached and registered before the client goes online. From then on the
  // client drives it: it leaves kScrIdle when started and returns there when the connection is
  // lost.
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
  // 100 is AfterLossMs. An interval of 200 here would mean that the loss was treated as a failed
  // attempt.
  EXPECT_EQ(c.ReconnectTimer().interval(), 100);
  // A job queued while offline waits for the next connection.
  int done = 0;
  bool ok = false;
  // The callback counts its calls as well as noting success, because the job has to complete
  // exactly once although it was queued with no connection.
  ASSERT_TRUE(c.SendNemb(0, 0, 77, MakeMsgType(4, mbRecord), "while away", 0, [&](TIdJob *j) {
    ++done;
    ok = !j->Failed();
  }));

  // The client shows online before its posted event has been delivered.
  ASSERT_TRUE(
      PumpUntil([&] { return c.IsOnline() && done == 1 && CountPosted(evWentOnline) == 2; }));
  EXPECT_TRUE(ok);
  // Keeps pumping after success, so that a second completion or a repeated message would show up
  // in the checks below.
  Pump(300);
  EXPECT_EQ(done, 1);
  const std::vector<PeerSentMessage> seen = second.Seen();
  // The waiting job opened the connection itself; the timer's status joined it.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].Text, "while away");
  EXPECT_EQ(seen[1].Text, "OnLine");
  c.SetOnlineKey(QString());
}

TEST_F(OnlineClient, AFetchChunkThatDoesNotInflateEndsTheConnection) {
  using namespace PeerUnits;
  const std::int32_t type = MakeMsgType(4, mbRecord);
  // A well-formed record, sent after the broken chunk. A client that went on reading would find it
  // acceptable, so the test can tell ending the connection from merely skipping the bad chunk.
  const Message record{3, 1, 777, type, 1700000001, 0, "the rest of the fetch"};
  std::atomic<int> sessions{0};
  // Starts at -1 so that the final check for 0 also proves that the handler got as far as
  // listening for stray bytes.
  std::atomic<int> sentAfterBadChunk{-1};
  ConfirmingSide second;
  ServerPeer server(
      0,
      [&](PeerSecureSession &s) {
        // From the second session on the peer is an ordinary confirming one, and second records
        // what the client brings to it.
        if (++sessions > 1) return second.Serve()(s);
        PeerSentMessage status;
        if (!ReadSentMessage(s, status)) return;
        ConfirmSentMessage(s, status, 1700000000, 0, 1, 1);
        if (!s.Expect(Cmd(cmdGetInfoT) + Int32(type) + Int32(1650000000))) return;
        s.Send(BrokenChunk(cmdGetInfoT));
        // Whatever the client sends before the rest of the fetch would take that rest
        // for its reply.
        sentAfterBadChunk = static_cast<int>(s.Read(1, 1000).size());
        s.Send(FetchChunk(cmdGetInfoT, {record}) + Ok());
      },
      2);
  TOnlineClient c;
  ASSERT_TRUE(GoOnline(c, server.peer.Port()));

  std::int32_t fetchCode = 0, nextCode = 0;
  int completions = 0;
  // The fetch goes in first and the message behind it. The message must not be written while the
  // fetch is unanswered, or the remaining fetch bytes would be read as its confirmation.
  ASSERT_TRUE(c.AddJob(std::make_unique<TShortMsgJobTime>(
      type, 1650000000, TCustomShortMsgJob::TChunkEvent{},
      [&](std::unique_ptr<TCustomShortMsgJob> &job) {
        ++completions;
        fetchCode = job->ErrorCode();
      })));
  ASSERT_TRUE(c.SendNemb(0, 0, 77, type, "queued behind the fetch", 0, [&](TIdJob *job) {
    ++completions;
    nextCode = job->ErrorCode();
  }));

  // Waits for both completions and for the lost connection, so the codes compared below are final.
  ASSERT_TRUE(PumpUntil([&] { return completions == 2 && CountPosted(evConnectionLost) == 1; }));
  EXPECT_EQ(fetchCode, kUserErrFormat);
  // Handed back with the connection's failure, not answered by the fetch's leftovers.
  EXPECT_EQ(nextCode, kUserErrFormat);
  EXPECT_EQ(Last(evConnectionLost)->WParam, esUser);
  EXPECT_EQ(Last(evConnectionLost)->LParam, kUserErrFormat);
  ASSERT_TRUE(PumpUntil([&] { return CountPosted(evWentOnline) == 2; }));
  c.SetOnlineKey(QString());
  // The peer's session has to be over before its results are read: sentAfterBadChunk and the
  // failure list are filled in by the handler.
  ASSERT_TRUE(server.peer.WaitFinished(8000));
  EXPECT_EQ(sentAfterBadChunk, 0);
  EXPECT_EQ(server.peer.Failures(), "");
  // One message in the second session means that the status was sent again, but neither the failed
  // fetch nor the message queued behind it was.
  ASSERT_EQ(second.Seen().size(), 1u);
  EXPECT_EQ(second.Seen()[0].Text, "OnLine");
}

TEST_F(OnlineClient, ALoginRefusedOverTheServersKeyTellsItsOwnText) {
  std::atomic<int> sessions{0};
  ServerPeer server(
      0,
      [&](PeerSecureSession &s) {
        if (++sessions > 1) return;
        PeerSentMessage m;
        if (!ReadSentMessage(s, m)) return;
        // The first session lets the client get online, then answers its next message with an end
        // code. That leaves an error text behind in the client, which the refusals below must
        // replace with their own.
        ConfirmSentMessage(s, m, 1700000000, 0, 1, 1);
        // An earlier failure, with a text of its own.
        if (ReadSentMessage(s, m)) s.Send(PeerUnits::End(44));
      },
      5);
  TOnlineClient c;
  ASSERT_TRUE(GoOnline(c, server.peer.Port()));
  ASSERT_TRUE(c.SendNemb(0, 0, 77, MakeMsgType(4, mbRecord), "ended", 0));
  ASSERT_TRUE(PumpUntil([&] { return CountPosted(evConnectionLost) == 1; }));
  EXPECT_EQ(Last(evConnectionLost)->LParam, 44);

  const QString address = QStringLiteral("127.0.0.1:%1").arg(server.peer.Port());
  // Each case changes the login options in one way and names the start of the text expected from
  // it. The name goes into the trace, since both cases run through the same checks.
  struct Case {
    const char *name;
    std::function<void(PeerLoginServer::Options &)> refuse;
    QString text;  // how the refusal's text starts
  };
  const Case cases[] = {
      {"changed key", [](PeerLoginServer::Options &o) { o.KeyBlock = QByteArray(128, '\x5A'); },
       QStringLiteral("Ключ сервера %1 не совпадает с сохранённым ранее").arg(address)},
      {"key rounds", [](PeerLoginServer::Options &o) { o.InvalidSKRounds = 1000; },
       QStringLiteral("Сервер 8 раз подряд отклонил ключ сессии, вход прерван")},
  };
  // failures is both the round and the running event total. Round 1 uses cases[0] and waits for
  // one evGoOnlineFailed, round 2 uses cases[1] and waits for two, as posted is not cleared in
  // between.
  for (int failures = 1; failures <= 2; ++failures) {
    const Case &k = cases[failures - 1];
    SCOPED_TRACE(k.name);
    PeerLoginServer::Options o;
    o.ForgetKeys = true;  // the public-key path
    k.refuse(o);
    // The options must be in place before the job is sent, because a job sent without a connection
    // opens one itself.
    server.login.SetOptions(o);
    QString jobText;
    int done = 0;
    ASSERT_TRUE(c.SendNemb(0, 0, 77, MakeMsgType(4, mbRecord), "waiting", 0, [&](TIdJob *j) {
      ++done;
      jobText = j->ErrorText();
    }));
    // The second refusal comes with the status still wanted: only its text is new.
    if (failures == 1) c.SetOnlineKey(QStringLiteral("OnLine"));
    ASSERT_TRUE(PumpUntil([&] { return done == 1 && CountPosted(evGoOnlineFailed) == failures; }));
    EXPECT_TRUE(jobText.startsWith(k.text)) << jobText.toStdString();
    // Kind and code are those of any other failure; the text tells them apart.
    EXPECT_EQ(Last(evGoOnlineFailed)->WParam, esNone);
    EXPECT_EQ(Last(evGoOnlineFailed)->LParam, -1);
    EXPECT_EQ(c.LastErrorText(), jobText);
  }
  // The timer's next attempt is refused the same way: nothing new to tell.
  ASSERT_TRUE(PumpUntil([&] { return server.peer.SessionCount() >= 4; }));
  Pump(100);
  EXPECT_EQ(CountPosted(evGoOnlineFailed), 2);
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
  // 400 ms is twice the failure delay of 200 ms. A retry would have come within it and shown as a
  // second session.
  Pump(400);
  EXPECT_EQ(CountPosted(evGoOnlineFailed), 1);
  EXPECT_EQ(Last(evGoOnlineFailed)->WParam, esServer);
  EXPECT_EQ(Last(evGoOnlineFailed)->LParam, 17);
  EXPECT_FALSE(c.IsOnline());
  EXPECT_TRUE(c.WantedKey().isEmpty());
  EXPECT_FALSE(c.ReconnectTimer().isActive());
  EXPECT_EQ(server.peer.SessionCount(), 1);
}

TEST_F(OnlineClient, OnlyRefusalsThatCannotChangeEndTheCycle) {
  // endsTheCycle is checked from two sides: the wanted key is cleared and the reconnect timer
  // stands still, or the key is kept and the timer runs.
  struct Case {
    const char *name;
    std::function<void(PeerLoginServer &)> refuse;
    const char *password;
    std::int32_t code;
    bool endsTheCycle;
  };
  const auto refuseWith = [](std::int32_t code) {
    return [code](PeerLoginServer &s) {
      PeerLoginServer::Options o;
      o.RefuseWith = code;
      s.SetOptions(o);
    };
  };
  const Case cases[] = {
      {"wrong password", {}, "wrong", 11, true},
      {"online in another connection", refuseWith(44), "secret", 44, true},
      {"no right to go online", refuseWith(45), "secret", 45, true},
      {"outdated build",
       [](PeerLoginServer &s) {
         PeerLoginServer::Options o;
         // One above the 4321 that the client reports below, so the smallest possible shortfall is
         // already refused.
         o.MinimumBuild = 4322;
         s.SetOptions(o);
       },
       "secret", 50, true},
      {"blocked for now", refuseWith(35), "secret", 35, false},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    // The event list outlives a round. Without clearing it the next wait for exactly one failure
    // would be met by the old event, before the new client had tried at all.
    posted.clear();
    ServerPeer server(0, {}, 8);
    if (k.refuse) k.refuse(server.login);
    TOnlineClient c;
    Configure(c, {server.peer.Port()});
    Shorten(c);
    c.SetUser(kSetUser, QString::fromLatin1(k.password));
    c.SetClientBuild(4321);
    c.SetOnlineKey(QStringLiteral("OnLine"));
    ASSERT_TRUE(PumpUntil([&] { return CountPosted(evGoOnlineFailed) == 1; }));
    EXPECT_EQ(Last(evGoOnlineFailed)->WParam, esServer);
    EXPECT_EQ(Last(evGoOnlineFailed)->LParam, k.code);
    EXPECT_EQ(c.LastErrorText(), GetServerErrorText(k.code));
    EXPECT_FALSE(c.IsOnline());
    EXPECT_EQ(c.WantedKey().isEmpty(), k.endsTheCycle);
    EXPECT_EQ(c.ReconnectTimer().isActive(), !k.endsTheCycle);
    // The build number reaches the server even when the login is refused.
    EXPECT_EQ(server.login.GetRecord().ClientBuilds.value(0), 4321);
    c.SetOnlineKey(QString());
  }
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
  // Nothing was pumped since the call, so the key is turned down inside SetOnlineKey and not after
  // a failed attempt.
  EXPECT_EQ(c.State(), 0);
  EXPECT_EQ(c.HandBackCount(), 0);
}

TEST_F(OnlineClient, TheConnectivityCheckWaitsForTheNetworkToComeBack) {
  TInternetCheck check;
  int state = 1;
  int connected = 0;
  // The lambda reads state by reference, so assigning to the variable later changes what the check
  // sees.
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
  // 100 ms cover several ticks of the 20 ms timer. None of them may report a connection while the
  // state is 0.
  Pump(100);
  EXPECT_EQ(connected, 0);
  state = 1;
  ASSERT_TRUE(PumpUntil([&] { return connected == 1; }));
  // The check switches itself off after reporting, so OnConnected comes once for each activation.
  EXPECT_FALSE(check.Active());

  TInternetCheck system;  // whatever this machine says, it is one of the three answers
  const int answer = system.IsConnected();
  EXPECT_TRUE(answer == 1 || answer == 0 || answer == -1);
  // The network module, and Qt Network with it, came with the first check.
  void *network = ::dlopen("libQt6Network.so.6", RTLD_NOW | RTLD_NOLOAD);
  EXPECT_NE(network, nullptr);
  if (network) ::dlclose(network);
}
