/*
 * Checks how a second start of the program finds the running one and hands its message over. A
 * lock in the instance folder decides who may listen, the holder serves a local socket there, and
 * a client sends one encoded message and waits for the dispatcher's result. The tests run both
 * ends in one process, with the blocking client on another thread while the test's thread turns
 * the event loop. Stale sockets, broken messages, the peer's user and the wire format are covered
 * as well.
 */
#include "shell/UnitOvantFormMessages.h"
#include "shell/UnitSingleInstance.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <future>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

class SingleInstance : public testing::Test {
 protected:
  // The folder is new for each test, so locks and sockets cannot collide with those of a running
  // program or of another test.
  TInstanceAddress Address() const { return {dir_.path(), QStringLiteral("instance")}; }

  // The client blocks, so it runs beside the event loop that serves the answer.
  THandOverResult SendAndServe(const TInstanceMessage &message, int timeoutMs = 5000) {
    auto sent = std::async(std::launch::async, [this, message, timeoutMs] {
      return SendInstanceMessage(Address(), message, timeoutMs);
    });
    // Polls without blocking and lets the server work for 5 ms at a time. Waiting on the future
    // directly would stop the event loop, and the client would run into its timeout.
    while (sent.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
      QTest::qWait(5);
    }
    return sent.get();
  }

  QTemporaryDir dir_;
};

// A socket file that its process left behind when it died: bound, never unlinked.
void LeaveStaleSocket(const QString &path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  // Zeroed so that the copied path ends with a zero byte; the path must be shorter than sun_path.
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray name = path.toLocal8Bit();
  std::memcpy(address.sun_path, name.constData(), name.size());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
  ::close(fd);
}

}  // namespace

// The second lock is tried while the first still exists. After the block both are destroyed, and
// the address can be taken again.
TEST_F(SingleInstance, LockIsHeldByOneHolderAtATimeAndFreedWithIt) {
  {
    const TSingleInstanceLock first(Address());
    ASSERT_EQ(first.State(), TSingleInstanceLock::lsTaken) << first.ErrorText().toStdString();
    const TSingleInstanceLock second(Address());
    EXPECT_EQ(second.State(), TSingleInstanceLock::lsHeldElsewhere);
  }
  const TSingleInstanceLock again(Address());
  EXPECT_EQ(again.State(), TSingleInstanceLock::lsTaken);
}

// A lock that cannot be created must not look like one held elsewhere, or the program would take
// itself for a second instance.
TEST_F(SingleInstance, LockInAMissingFolderFailsWithoutClaimingAnotherInstance) {
  const TSingleInstanceLock lock({dir_.path() + QStringLiteral("/absent"), QStringLiteral("x")});
  EXPECT_EQ(lock.State(), TSingleInstanceLock::lsFailed);
  EXPECT_FALSE(lock.ErrorText().isEmpty());
}

TEST_F(SingleInstance, ServerAnswersEachMessageWithTheDispatchersResult) {
  const TSingleInstanceLock lock(Address());
  TOvantFormMessages table;
  TInstanceServer server([&](const TInstanceMessage &m) { return table.Dispatch(m); });
  ASSERT_TRUE(server.Listen(lock, Address())) << server.ErrorText().toStdString();

  // The trailing blank and the Cyrillic letters must arrive unchanged.
  const QString text = QStringLiteral("-CONTACTS Зерно ");
  const THandOverResult handed = SendAndServe(MakeCommandLineRecord(text));
  EXPECT_EQ(handed.Outcome, hoAnswered);
  EXPECT_EQ(handed.Result, UM_COMMANDLINE);
  EXPECT_EQ(table.PendingCommandLine(), text);

  TInstanceMessage other;
  other.Msg = 3000;
  // A message nobody handles is still answered, with 0, so the sender can tell it from a missing
  // answer.
  const THandOverResult ignored = SendAndServe(other);
  EXPECT_EQ(ignored.Outcome, hoAnswered);
  EXPECT_EQ(ignored.Result, 0);
}

// Tried first with no socket file and then with a dead one. Nobody would answer either call, so no
// event loop is needed.
TEST_F(SingleInstance, NobodyListeningIsToldApartFromNoAnswer) {
  EXPECT_EQ(SendInstanceMessage(Address(), MakeCommandLineRecord(QString()), 1000).Outcome,
            hoNotListening);
  LeaveStaleSocket(Address().SocketPath());
  EXPECT_EQ(SendInstanceMessage(Address(), MakeCommandLineRecord(QString()), 1000).Outcome,
            hoNotListening);
}

TEST_F(SingleInstance, OnlyTheLockHolderReplacesAStaleSocket) {
  LeaveStaleSocket(Address().SocketPath());
  const TSingleInstanceLock held(Address());
  // Fails to take the lock because the line above already holds it, so Listen has to refuse and
  // leave the existing file in place.
  const TSingleInstanceLock notHeld(Address());
  TInstanceServer intruder([](const TInstanceMessage &) { return 7; });
  EXPECT_FALSE(intruder.Listen(notHeld, Address()));
  EXPECT_TRUE(QFileInfo::exists(Address().SocketPath()));

  TInstanceServer server([](const TInstanceMessage &) { return 7; });
  ASSERT_TRUE(server.Listen(held, Address())) << server.ErrorText().toStdString();
  EXPECT_EQ(SendAndServe(TInstanceMessage{}).Result, 7);
}

TEST_F(SingleInstance, OversizedSlowOrAbandonedMessagesAreNotDispatched) {
  const TSingleInstanceLock lock(Address());
  int dispatched = 0;
  TInstanceServer server([&](const TInstanceMessage &) { return ++dispatched; });
  // Much shorter than the client's 3000 ms wait, so the server gives up on an unfinished message
  // first.
  server.SetReadTimeout(300);
  ASSERT_TRUE(server.Listen(lock, Address()));

  auto rawExchange = [this](const QByteArray &bytes) {
    QLocalSocket socket;
    socket.connectToServer(Address().SocketPath());
    EXPECT_TRUE(socket.waitForConnected(1000));
    socket.write(bytes);
    socket.waitForBytesWritten(1000);
    // The server closes the connection without a word.
    return socket.waitForReadyRead(3000) ? socket.readAll() : QByteArray();
  };
  auto ask = [&](const QByteArray &bytes) {
    auto answer = std::async(std::launch::async, rawExchange, bytes);
    while (answer.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
      QTest::qWait(5);
    }
    return answer.get();
  };
  QByteArray oversized = EncodeInstanceMessage(TInstanceMessage{});
  // Overwrites the size field at byte 12 of the header with one more than the limit; no such data
  // follows.
  qToLittleEndian<std::uint32_t>(kMaxInstanceDataSize + 1, oversized.data() + 12);
  EXPECT_TRUE(ask(oversized).isEmpty());
  const QByteArray whole = EncodeInstanceMessage(MakeCommandLineRecord(QStringLiteral("-A ")));
  EXPECT_TRUE(ask(whole.left(whole.size() - 1)).isEmpty());  // never completed

  // Whole, but its sender gave up before the instance got to it.
  {
    QLocalSocket socket;
    socket.connectToServer(Address().SocketPath());
    ASSERT_TRUE(socket.waitForConnected(1000));
    socket.write(whole);
    ASSERT_TRUE(socket.waitForBytesWritten(1000));
    socket.abort();
  }
  // The server's events are handled only now, after the sender has already dropped the connection.
  QTest::qWait(300);
  EXPECT_EQ(dispatched, 0);
}

TEST(SingleInstancePeer, OnlyTheSameUserIsAccepted) {
  const std::uint32_t own = CurrentUserId();
  EXPECT_TRUE(IsPeerUserAccepted(own, own));
  EXPECT_FALSE(IsPeerUserAccepted(own + 1, own));
  // User 0 is refused as well. If the tests run as user 0 themselves, 1000 takes the place of the
  // own id so that the two still differ.
  EXPECT_FALSE(IsPeerUserAccepted(0, own == 0 ? 1000 : own));
}

TEST(SingleInstancePeer, PeerOfAConnectedSocketIsThisUser) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  // Preset to a value that is not expected as a user id, so a match shows that the call filled it
  // in.
  std::uint32_t uid = 0xFFFFFFFF;
  EXPECT_TRUE(GetPeerUserId(pair[0], uid));
  EXPECT_EQ(uid, CurrentUserId());
  ::close(pair[0]);
  ::close(pair[1]);
  EXPECT_FALSE(GetPeerUserId(-1, uid));
}

TEST(SingleInstanceWire, DecodingWaitsForTheWholeMessageAndBoundsItsSize) {
  TInstanceMessage sent = MakeCommandLineRecord(QStringLiteral("Привет "));
  // A negative number shows that the sign survives encoding.
  sent.LParam = -5;
  const QByteArray bytes = EncodeInstanceMessage(sent);
  TInstanceMessage read;
  // One byte short of the header and one byte short of the whole are the two edges where decoding
  // must still wait.
  EXPECT_EQ(DecodeInstanceMessage(bytes.left(kInstanceHeaderSize - 1), read), dsIncomplete);
  EXPECT_EQ(DecodeInstanceMessage(bytes.left(bytes.size() - 1), read), dsIncomplete);
  ASSERT_EQ(DecodeInstanceMessage(bytes, read), dsComplete);
  EXPECT_EQ(read.Msg, WM_COPYDATA);
  EXPECT_EQ(read.WParam, UM_COMMANDLINE);
  EXPECT_EQ(read.LParam, -5);
  EXPECT_EQ(read.Data, sent.Data);
}
