/*
 * Drives one client directly from the test against a scripted peer on the loopback address, and
 * checks the bytes on the wire, the log lines and the errors raised. A test connects first,
 * switches encryption on where it needs it, and then reads or sends units. The peer works
 * alongside the test, so its failures are read after WaitFinished, when its script is over.
 * Time-outs, stops, refused connections and bad lengths are provoked on purpose to see how each
 * one reaches the caller.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <thread>

#include "tests/connection/ClientFixture.h"
#include "tests/peers/MessageServerPeer.h"
#include "connection/UnitJobs.h"
#include "connection/UnitOvantProtocol.h"

using namespace PeerUnits;

TEST(IdBaseClient, ReadsHelloAndLogsEachUnit) {
  TestMessageServer peer(ScriptOf({PeerStep::Send(Hello(1700000000, 3, 4)),
                                   PeerStep::Expect(Ok()), PeerStep::Drain(200)}));
  ClientFixture f(peer.Port());
  f.client.ConnectSocket();
  ASSERT_TRUE(f.client.WaitForData(f.client.FirstByteTimeout()));
  EXPECT_EQ(f.ReadHello(), 1700000000);
  f.client.SendCmd(cmdOK);
  ASSERT_TRUE(peer.WaitFinished(5000));
  EXPECT_EQ(peer.Failures(), "");
  // In the log "-->" marks what the client received and "<--" what it sent. The hello takes two
  // lines because its command byte and its 20 bytes are read separately.
  EXPECT_EQ(f.Log(), QStringList({"--> cmdHello", "--> 20 bytes hello", "<-- cmdOK"}));
}

TEST(IdBaseClient, EncryptedUnitGoesOutAsOneRunAndIsLoggedByName) {
  const QByteArray data("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
  QByteArray expected = Cmd(cmdEND) + data;
  unsigned counter = 0;
  // The counter runs on from the command byte into the data, so bytes encrypted twice or out of
  // order would not match what the peer expects.
  CountingXorCipher::Apply(expected.constData(), expected.data(), expected.size(), counter);
  TestMessageServer peer(ScriptOf({PeerStep::Expect(expected)}));
  ClientFixture f(peer.Port());
  f.client.SetCipher(std::make_unique<CountingXorCipher>());
  f.client.ConnectSocket();
  f.client.SetEncryptionOn(true);
  f.client.SendCmdData(cmdEND, data, QStringLiteral("bye"));
  ASSERT_TRUE(peer.WaitFinished(5000));
  EXPECT_EQ(peer.Failures(), "");
  EXPECT_EQ(f.Log(), QStringList({"<-- cmdEND 8 bytes bye"}));
  f.client.Disconnect();
  // Disconnect switches encryption off, so a later connection has to switch it on again.
  EXPECT_FALSE(f.client.EncryptionOn());
}

// The hello is read in two steps that share one running counter: the command byte is undone with
// 0x5A and the first body byte with 0x5B. A counter started afresh for the body would spoil the
// value 77.
TEST(IdBaseClient, EncryptedReadsDecryptInOrder) {
  QByteArray wire = Hello(77);
  unsigned counter = 0;
  CountingXorCipher::Apply(wire.constData(), wire.data(), wire.size(), counter);
  TestMessageServer peer(ScriptOf({PeerStep::Send(wire), PeerStep::Drain(300)}));
  ClientFixture f(peer.Port());
  f.client.SetCipher(std::make_unique<CountingXorCipher>());
  f.client.ConnectSocket();
  f.client.SetEncryptionOn(true);
  EXPECT_EQ(f.ReadHello(), 77);
}

// The receive buffer is read in place and keeps its storage between units: units cut
// at any place of the stream, several in one write, and a large one that leaves its
// storage behind all come out whole and decrypted in order.
TEST(IdBaseClient, UnitsComeOutWholeWhereverTheStreamIsCut) {
  struct Case {
    const char *name;
    std::vector<qsizetype> bodies;
    qsizetype cut;  // bytes sent before the client's cmdOK; -1 for all of them
  };
  // A unit is one command byte and its body. In the second case the cut at 19 lets the first unit
  // through whole (11 bytes), then the second command byte and 7 of its 20 body bytes. In the
  // third case the cut at 12 falls right after the second command byte.
  const std::vector<Case> cases = {
      {"several in one write", {10, 20, 0, 5}, -1},
      {"cut inside a body", {10, 20, 5}, 1 + 10 + 1 + 7},
      {"cut after a command byte", {10, 20}, 1 + 10 + 1},
      {"large then small in one write", {300000, 8, 8}, -1},
      {"large cut midway, small after", {300000, 8}, 1 + 200000},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QByteArray plain;
    std::vector<qsizetype> ends;  // where each unit ends in the stream
    for (std::size_t i = 0; i < c.bodies.size(); ++i) {
      plain += static_cast<char>(0x40 + i);
      // The fill depends on both the position and the unit, so a shifted or swapped piece shows up
      // as a difference.
      for (qsizetype k = 0; k < c.bodies[i]; ++k) plain += static_cast<char>((k * 7 + i) & 0xFF);
      ends.push_back(plain.size());
    }
    QByteArray wire = plain;
    // Each direction has its own counter, as in the client's cipher: one for the stream the peer
    // sends, one for the client's cmdOK.
    unsigned in = 0, out = 0;
    CountingXorCipher::Apply(wire.constData(), wire.data(), wire.size(), in);
    QByteArray ok = Ok();
    CountingXorCipher::Apply(ok.constData(), ok.data(), ok.size(), out);
    // With -1 the whole stream goes out before the cmdOK, and the second send is left with
    // nothing.
    const qsizetype cut = c.cut < 0 ? wire.size() : c.cut;
    TestMessageServer peer(ScriptOf({PeerStep::Send(wire.left(cut)), PeerStep::Expect(ok),
                                     PeerStep::Send(wire.mid(cut)), PeerStep::Drain(300)}));
    ClientFixture f(peer.Port());
    f.client.SetCipher(std::make_unique<CountingXorCipher>());
    f.client.ConnectSocket();
    f.client.SetEncryptionOn(true);
    bool okSent = false;
    QByteArray got;
    for (std::size_t i = 0; i < c.bodies.size(); ++i) {
      // The rest of the stream comes only after the cmdOK, so a unit it cuts is read
      // from what is left in the buffer and what arrives later.
      if (!okSent && ends[i] > cut) {
        // With the cut at 12 and units ending at 11 and 32, the first is read at once and the
        // second needs the cmdOK first. Reading on without it would wait for bytes that the peer
        // is still holding back.
        f.client.SendCmd(cmdOK);
        okSent = true;
      }
      got += static_cast<char>(f.client.ReadCmd());
      got += f.client.ReadBytes(c.bodies[i], QString());
    }
    // The peer's script expects the cmdOK even when no unit crossed the cut.
    if (!okSent) f.client.SendCmd(cmdOK);
    // Reports the first differing position instead of printing up to 300000 bytes.
    EXPECT_TRUE(got == plain) << "differs at " << [&] {
      qsizetype at = 0;
      while (at < got.size() && at < plain.size() && got[at] == plain[at]) ++at;
      return at;
    }();
    f.client.Disconnect();  // ends the peer's drain
    ASSERT_TRUE(peer.WaitFinished(5000));
    EXPECT_EQ(peer.Failures(), "");
  }
}

TEST(IdBaseClient, SendCmdIntDataLogsTheValueUnsigned) {
  // The value travels as four 0xFF bytes and is logged as 4294967295, the same bits read unsigned.
  // The two data bytes follow it directly, with no length of their own.
  TestMessageServer peer(ScriptOf({PeerStep::Expect(Cmd(14) + Int32(-1) + "ab")}));
  ClientFixture f(peer.Port());
  f.client.ConnectSocket();
  f.client.SendCmdIntData(cmdHTTP, -1, QStringLiteral("url"), "ab");
  ASSERT_TRUE(peer.WaitFinished(5000));
  EXPECT_EQ(peer.Failures(), "");
  EXPECT_EQ(f.Log(), QStringList({"<-- cmdHTTP 4294967295 2 bytes url"}));
}

TEST(IdBaseClient, FirstByteAndReadTimeOutsFollowTheSettings) {
  // The peer stays silent for 1500 ms, which covers both waits below, 200 and 300 ms one after the
  // other.
  TestMessageServer peer(ScriptOf({PeerStep::Pause(1500)}));
  ClientFixture f(peer.Port());
  f.client.SetFirstByteTimeout(200);
  f.client.SetReadTimeout(300);
  f.client.ConnectSocket();
  QElapsedTimer t;
  t.start();
  EXPECT_FALSE(f.client.WaitForData(f.client.FirstByteTimeout()));
  // The lower bounds lie 10 ms under the settings to allow for coarse timers. A wait that runs out
  // returns false, while a read that runs out throws.
  EXPECT_GE(t.elapsed(), 190);
  EXPECT_LT(t.elapsed(), 1000);
  t.restart();
  try {
    f.client.ReadCmd();
    FAIL() << "no time-out";
  } catch (const TReadTimeOutException &e) {
    EXPECT_GE(t.elapsed(), 290);
    EXPECT_EQ(e.Message(), "read timeout");
    // Handling the error turns it into a kind and code, and the checks below show its other
    // effects: a log line under the client's name, the kept text and a closed connection.
    const TFailure failure = f.client.HandleThreadError(e);
    EXPECT_EQ(failure.Kind, esUser);
    EXPECT_EQ(failure.Code, 7);
  }
  EXPECT_EQ(f.Log().last(), "127.0.0.1:" + QString::number(peer.Port()) + " read timeout");
  EXPECT_EQ(f.client.LastFailureText(), "read timeout");
  EXPECT_FALSE(f.client.Connected());
}

TEST(IdBaseClient, StopRequestEndsAWaitWithinAStep) {
  TestMessageServer peer(ScriptOf({PeerStep::Pause(1500)}));
  ClientFixture f(peer.Port());
  f.client.ConnectSocket();
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    f.client.StopThread(false);
  });
  QElapsedTimer t;
  t.start();
  // The wait is set to a minute and the stop comes after 100 ms from another thread, so the wait
  // has to notice the request while it is still running.
  EXPECT_FALSE(f.client.WaitForData(60000));
  EXPECT_LT(t.elapsed(), 1000);
  // The thread uses f, so it is joined before f is destroyed.
  stopper.join();
}

TEST(IdBaseClient, ClosedAndRefusedConnectionsMapToTheirErrors) {
  {
    TestMessageServer peer(ScriptOf({PeerStep::Close()}));
    ClientFixture f(peer.Port());
    f.client.ConnectSocket();
    EXPECT_THROW(f.client.ReadCmd(), EIdConnClosedGracefully);
  }
  std::uint16_t closedPort;
  {
    // The listener is opened only to learn a free port. It closes at the end of this block, so
    // nothing listens there when the client connects.
    PeerListener probe;
    closedPort = probe.Port();
  }
  ClientFixture f(closedPort);
  try {
    f.client.ConnectSocket();
    FAIL() << "connected to a closed port";
  } catch (const EIdSocketError &e) {
    EXPECT_EQ(e.Code(), 10061);
    EXPECT_EQ(e.Message(), "сервер не отвечает");
    EXPECT_EQ(f.client.HandleThreadError(e).Kind, esClient);
  }
  // The top-level name "invalid" is reserved and never resolves, so this fails in the name lookup,
  // before any connection.
  f.client.SetHost(QStringLiteral("name.invalid"));
  try {
    f.client.ConnectSocket();
    FAIL() << "resolved an invalid name";
  } catch (const EIdSocketError &e) {
    EXPECT_EQ(e.Code(), 11001);
  }
}

TEST(IdBaseClient, NamesAndJobCount) {
  TIdBaseClient client;
  client.SetHost(QStringLiteral("10.1.2.3"));
  client.SetPort(8123);
  EXPECT_EQ(client.GetName(), "10.1.2.3:8123");
  client.SetDisplayName(QStringLiteral("Основной"));
  EXPECT_EQ(client.GetName(), "Основной:8123");
  EXPECT_EQ(client.GetJobCount(), 0);
  client.QueueJob(std::make_unique<TCustomJob>());
  client.QueueJob(std::make_unique<TCustomJob>());
  EXPECT_EQ(client.GetJobCount(), 2);
  std::unique_ptr<TCustomJob> current = client.TakeNextJob();
  client.SetCurrentJob(current.get());
  // The count covers jobs still in the queue. Of the two queued, the one taken out and made
  // current is no longer counted.
  EXPECT_EQ(client.GetJobCount(), 1);
}

TEST(IdBaseClient, HostileLengthsAreFormatErrors) {
  // Both lengths are sent as bare words with no bodies behind them, so the client has to refuse on
  // the number alone instead of waiting for data.
  TestMessageServer peer(ScriptOf({PeerStep::Send(Int32(0x7FFFFFFF) + Int32(-8)),
                                   PeerStep::Drain(500)}));
  ClientFixture f(peer.Port());
  f.client.ConnectSocket();
  QByteArray body;
  EXPECT_THROW(f.client.ReadLengthAndBody(body, {}), TFormatException);
  // The first failure consumed just its own four bytes, so the next word read here is the -8.
  EXPECT_THROW(f.client.ReadBytes(f.client.ReadInt32({}), {}), TFormatException);
}
