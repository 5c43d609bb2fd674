// The client container against two and three login peers at once: the first hello
// wins, jobs go out on the winner one at a time in queue order, come back on the GUI
// thread in order, and every job is completed exactly once, also when it is dropped
// while its connection thread still runs it.
#include <gtest/gtest.h>

#include <QThread>
#include <atomic>

#include "connection/UnitOvantProtocol.h"
#include "connection/UnitRC4crypt.h"
#include "connection/UnitShortMsgJobs.h"
#include "tests/connection/ProxyProcess.h"
#include "tests/connection/ServerSetFixture.h"
#include "tests/peers/DigestProxyPeer.h"

using namespace PeerUnits;

namespace {

struct Completion {
  int Recipient;
  TErrorSource Kind;
  int Code;
  QString Text;
};

// A send job that tells whether its exchange is still running when it completes.
class TracedJob : public TSNembJob {
 public:
  TracedJob(std::int32_t recipient, std::vector<Completion> &done, std::vector<int> &order,
            int &completions, bool &completedMidExchange)
      : TSNembJob(0, 0, recipient, MakeMsgType(4, mbRecord), "text", 0) {
    OnDone = [this, &done, &order, &completions, &completedMidExchange](TIdJob *) {
      done.push_back({Peer, ErrorKind(), ErrorCode(), ErrorText()});
      order.push_back(Peer);
      ++completions;
      if (inExecute_) completedMidExchange = true;
      if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
        completedMidExchange = true;
      }
    };
  }
  void Execute(TIdBaseClient &client) override {
    struct Running {
      std::atomic<bool> &flag;
      ~Running() { flag = false; }
    } running{inExecute_};
    inExecute_ = true;
    TSNembJob::Execute(client);  // a dropped connection ends it by an exception
  }

 private:
  std::atomic<bool> inExecute_{false};
};

}  // namespace

class ClientContainer : public ServerSetTest {
 protected:
  std::vector<int> order;
  int completions = 0;
  bool midExchange = false;
  std::vector<Completion> done;  // in completion order

  void Queue(TClientContainer &c, std::int32_t recipient) {
    auto job = std::make_unique<TracedJob>(recipient, done, order, completions, midExchange);
    ASSERT_TRUE(c.AddJob(std::move(job)));
  }
};

TEST_F(ClientContainer, FirstHelloWinsAndTheQueuedJobsGoOutOnItInOrder) {
  ConfirmingSide winner;
  ServerPeer slowA(400, {}), fastB(0, winner.Serve()), slowC(400, {});
  TClientContainer c;
  Configure(c, {slowA.peer.Port(), fastB.peer.Port(), slowC.peer.Port()});
  for (int r = 11; r <= 13; ++r) Queue(c, r);  // the first one starts the attempts

  ASSERT_TRUE(PumpUntil([&] { return completions == 3; }));
  EXPECT_EQ(order, (std::vector<int>{11, 12, 13}));
  EXPECT_FALSE(midExchange);
  for (const Completion &d : done) EXPECT_EQ(d.Code, 0) << d.Text.toStdString();
  EXPECT_EQ(c.ActiveClient(), c.Client(1));
  EXPECT_TRUE(c.IsConnected());

  const std::vector<PeerSentMessage> seen = winner.Seen();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].Recipient, 11);
  EXPECT_EQ(seen[2].Recipient, 13);
  // The late servers see their hello answered by a close and nothing else.
  EXPECT_TRUE(slowA.peer.WaitFinished(5000));
  EXPECT_TRUE(slowC.peer.WaitFinished(5000));
  EXPECT_TRUE(slowA.peer.Received(0).isEmpty());
  EXPECT_TRUE(slowC.peer.Received(0).isEmpty());
  const QStringList lines = Log();
  EXPECT_TRUE(lines.contains(
      QStringLiteral("УСТАНОВЛЕН АКТИВНЫЙ КЛИЕНТ 127.0.0.1:%1").arg(fastB.peer.Port())));
  EXPECT_EQ(lines.filter(QStringLiteral("Client RCV Hello message")).size(), 2);

  Pump(200);
  EXPECT_EQ(completions, 3);  // nothing completed twice
}

TEST_F(ClientContainer, AllServersUnreachableFailThePendingJobsWithTheLastError) {
  const std::uint16_t closedA = FreeLoopbackPort(), closedB = FreeLoopbackPort();
  TClientContainer c;
  Configure(c, {closedA, closedB});
  Queue(c, 21);
  Queue(c, 22);
  ASSERT_TRUE(PumpUntil([&] { return completions == 2; }));
  EXPECT_EQ(order, (std::vector<int>{21, 22}));
  EXPECT_EQ(done[0].Kind, esClient);
  EXPECT_NE(done[0].Code, 0);
  EXPECT_FALSE(c.Connecting());
  EXPECT_EQ(c.ActiveClient(), nullptr);

  TClientContainer none;  // no server at all
  Configure(none, {});
  Queue(none, 23);
  ASSERT_TRUE(PumpUntil([&] { return completions == 3; }));
  EXPECT_EQ(done[2].Kind, esUser);
  EXPECT_EQ(done[2].Code, kUserErrNoServerAddress);
}

TEST_F(ClientContainer, AFailureBeforeAnyHelloTellsThePendingJobsItsText) {
  TestDigestProxy proxy({});
  ServerPeer server(0, {});
  TClientContainer c;
  Configure(c, {server.peer.Port()});
  TProxyInfo http;  // asks for credentials that are not set
  http.Enabled = true;
  http.Kind = pkHttp;
  http.Host = QStringLiteral("127.0.0.1");
  http.Port = proxy.Port();
  c.Client(0)->SetProxy(http);
  Queue(c, 24);
  ASSERT_TRUE(PumpUntil([&] { return completions == 1; }));
  EXPECT_EQ(done[0].Kind, esNone);
  EXPECT_EQ(done[0].Text.toStdString(), "HTTPS Proxy Error 407");
}

TEST_F(ClientContainer, WithoutTheCryptoLibraryNoServerIsAdded) {
  TCryptoBinding missing(dir.filePath(QStringLiteral("libcrypto.so.3")).toStdString());
  TClientContainer c;
  c.CryptoBinding = &missing;
  try {
    c.AddClient();
    ADD_FAILURE() << "a server was added without the crypto library";
  } catch (const Exception &e) {
    EXPECT_EQ(e.Message().toStdString(), "Библиотека Ovantcrypt.dll не найдена.");
  }
  EXPECT_EQ(c.ClientCount(), 0);

  // With the library, the connection object comes with its session cipher.
  c.CryptoBinding = nullptr;
  TIdBaseClient *client = c.AddClient();
  EXPECT_EQ(c.ClientCount(), 1);
  EXPECT_NE(dynamic_cast<TRC4crypt *>(client->Cipher()), nullptr);
}

TEST_F(ClientContainer, DisconnectHandsARunningJobBackOnceAfterItsExchange) {
  std::atomic<bool> requestRead{false};
  ServerPeer silent(0, [&](PeerSecureSession &s) {
    PeerSentMessage m;
    if (ReadSentMessage(s, m)) requestRead = true;
    s.Raw().ReadToEnd(10000);  // never answers; waits for the close
  });
  TClientContainer c;
  Configure(c, {silent.peer.Port()});
  Queue(c, 31);
  ASSERT_TRUE(PumpUntil([&] { return requestRead.load(); }));
  Queue(c, 32);
  Queue(c, 33);
  c.Disconnect();
  ASSERT_TRUE(PumpUntil([&] { return completions == 3; }));
  EXPECT_EQ(order, (std::vector<int>{31, 32, 33}));
  EXPECT_FALSE(midExchange);
  for (const Completion &d : done) {
    EXPECT_EQ(d.Kind, esUser);
    EXPECT_EQ(d.Code, kUserErrCancelled);
  }
  EXPECT_TRUE(silent.peer.WaitFinished(5000));
  Pump(200);
  EXPECT_EQ(completions, 3);
}

TEST_F(ClientContainer, ServerEndWhileAJobWaitsFailsItWithTheServerCode) {
  ServerPeer ending(0, [](PeerSecureSession &s) {
    PeerSentMessage m;
    if (ReadSentMessage(s, m)) s.Send(End(44));
  });
  TClientContainer c;
  Configure(c, {ending.peer.Port()});
  Queue(c, 41);
  Queue(c, 42);
  ASSERT_TRUE(PumpUntil([&] { return completions == 2; }));
  for (const Completion &d : done) {
    EXPECT_EQ(d.Kind, esServer);
    EXPECT_EQ(d.Code, 44);
  }
  EXPECT_EQ(c.ActiveClient(), nullptr);
}

TEST_F(ClientContainer, AStrayCommandWhileIdleEndsTheConnection) {
  std::atomic<bool> closed{false};
  ServerPeer stray(0, [&](PeerSecureSession &s) {
    s.Send(QByteArray(1, static_cast<char>(0x77)));
    s.Raw().ReadToEnd(10000);
    closed = true;
  });
  TClientContainer c;
  Configure(c, {stray.peer.Port()});
  c.Connect();
  ASSERT_TRUE(PumpUntil([&] { return closed.load(); }));
  ASSERT_TRUE(PumpUntil([&] { return c.ActiveClient() == nullptr; }));
}

TEST_F(ClientContainer, PushedMessagesReachTheDispatchOnTheGuiThreadAcknowledged) {
  const Message pushed{5, 9, 77, MakeMsgType(3, mbRecord), 1700000001, 0, "pushed text"};
  std::atomic<bool> acknowledged{false};
  ServerPeer pushing(0, [&](PeerSecureSession &s) {
    PushMessage(s, pushed);
    acknowledged = ExpectAcknowledgement(s, pushed);
    s.Raw().ReadToEnd(10000);
  });
  TClientContainer c;
  Configure(c, {pushing.peer.Port()});
  std::unique_ptr<TRNembJob> kept;
  bool onGui = false;
  c.OnRcvNemb = [&](std::unique_ptr<TRNembJob> &job) {
    onGui = QThread::currentThread() == qApp->thread();
    kept = std::move(job);  // the receiver keeps it
  };
  c.Connect();
  ASSERT_TRUE(PumpUntil([&] { return kept != nullptr; }));
  EXPECT_TRUE(onGui);
  EXPECT_EQ(kept->Text, "pushed text");
  EXPECT_EQ(kept->Peer, 77);
  EXPECT_EQ(kept->MessageType, 3);
  EXPECT_TRUE(PumpUntil([&] { return acknowledged.load(); }));
  c.Disconnect();
}

TEST_F(ClientContainer, AJobQueuedWhileIdleGoesOutAtOnceAndAStopEndsTheIdleWait) {
  ConfirmingSide side;
  ServerPeer server(0, side.Serve());
  auto c = std::make_unique<TClientContainer>();
  Configure(*c, {server.peer.Port()});
  // Long enough that a job or a stop waiting for the idle wait's end would fail here.
  constexpr int kIdleWaitMs = 30000;
  c->Client(0)->SetIdleWait(kIdleWaitMs);
  Queue(*c, 51);
  ASSERT_TRUE(PumpUntil([&] { return completions == 1; }));
  // The thread took its last job before this one was queued, so it waits idle now.
  QElapsedTimer t;
  t.start();
  Queue(*c, 52);
  ASSERT_TRUE(PumpUntil([&] { return completions == 2; }, kIdleWaitMs));
  EXPECT_LT(t.elapsed(), kIdleWaitMs / 10);
  EXPECT_EQ(done[1].Code, 0) << done[1].Text.toStdString();
  EXPECT_EQ(side.Seen().size(), 2u);

  t.restart();
  c.reset();  // stops the idle thread and waits for it
  EXPECT_LT(t.elapsed(), kIdleWaitMs / 10);
}

TEST_F(ClientContainer, UnitLinesAreWrittenWhileTheLogHasASinkAndOnlyThen) {
  ConfirmingSide side;
  ServerPeer server(0, side.Serve());
  TClientContainer c;
  Configure(c, {server.peer.Port()});
  const auto sink = c.OnLog;
  c.OnLog = nullptr;
  Queue(c, 61);
  ASSERT_TRUE(PumpUntil([&] { return completions == 1; }));
  EXPECT_TRUE(Log().filter(QStringLiteral("cmdSNemb")).isEmpty());

  // A sink set later hears the units of the next exchange, described as before.
  c.OnLog = sink;
  Queue(c, 62);
  ASSERT_TRUE(PumpUntil([&] { return completions == 2; }));
  const QStringList sent = Log().filter(QStringLiteral("<-- cmdSNemb"));
  ASSERT_EQ(sent.size(), 1) << Log().join(u'\n').toStdString();
  EXPECT_TRUE(sent[0].contains(QStringLiteral("Class=TracedJob Job=cmdSNemb")))
      << sent[0].toStdString();
  EXPECT_EQ(Log().filter(QStringLiteral("--> cmdCNemb")).size(), 1);
  EXPECT_EQ(side.Seen().size(), 2u);
  for (const Completion &d : done) EXPECT_EQ(d.Code, 0) << d.Text.toStdString();
}
