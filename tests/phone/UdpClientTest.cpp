#include "core/base/Exception.h"
#include "phone/UnitLocalAddress.h"
#include "phone/UnitUDPClient.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

#include <poll.h>
#include <sys/syscall.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace {

// What a handler saw, filled on whichever thread the handler runs.
struct TReceived {
  std::mutex lock;
  QByteArray data;
  QString address;
  std::uint16_t port = 0;
  std::atomic<int> count{0};
  std::thread::id thread;

  TUDPReceiveEvent Handler() {
    return [this](TUDPClient *, const unsigned char *bytes, int length, const QString &from,
                  std::uint16_t fromPort) {
      const std::lock_guard<std::mutex> hold(lock);
      data = QByteArray(reinterpret_cast<const char *>(bytes), length);
      address = from;
      port = fromPort;
      thread = std::this_thread::get_id();
      ++count;
    };
  }
};

// Holds a loopback port the way another program would.
struct TTakenPort {
  int socket = ::socket(AF_INET, SOCK_DGRAM, 0);
  std::uint16_t port = 0;
  explicit TTakenPort(std::uint16_t wanted = 0) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(wanted);
    if (bind(socket, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) return;
    socklen_t length = sizeof address;
    getsockname(socket, reinterpret_cast<sockaddr *>(&address), &length);
    port = ntohs(address.sin_port);
  }
  ~TTakenPort() { close(socket); }
};

// The loopback port a descriptor is bound to; 0 for anything else.
std::uint16_t BoundPort(int fd) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0 || address.sin_family != AF_INET) return 0;
  return ntohs(address.sin_port);
}

// The time-out (ms, -1 for none) of the poll() a thread of ours sleeps in on the socket
// bound to the port, as the kernel records each thread's system call; none while no
// thread sleeps there. The poll set lives on that thread's stack in our own memory, and
// stays valid while the thread sleeps.
std::optional<int> PollTimeoutOn(std::uint16_t port) {
  const QDir tasks(QStringLiteral("/proc/self/task"));
  for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile file(tasks.filePath(task + QStringLiteral("/syscall")));
    if (!file.open(QIODevice::ReadOnly)) continue;
    const QList<QByteArray> words = file.readAll().simplified().split(' ');
    if (words.size() < 4) continue;
    const long call = words[0].toLong();
    if (call != SYS_poll && call != SYS_ppoll) continue;
    bool ok = false;
    const auto *fds = reinterpret_cast<const pollfd *>(words[1].toULongLong(&ok, 16));
    const unsigned long long count = words[2].toULongLong(nullptr, 16);
    const unsigned long long third = words[3].toULongLong(nullptr, 16);
    if (!ok || fds == nullptr || count == 0 || count > 8) continue;
    bool ours = false;
    for (unsigned long long i = 0; i < count; ++i) ours = ours || BoundPort(fds[i].fd) == port;
    if (!ours) continue;
    if (call == SYS_poll) return static_cast<int>(static_cast<std::int32_t>(third));
    const auto *limit = reinterpret_cast<const timespec *>(third);
    return limit == nullptr ? -1 : static_cast<int>(limit->tv_sec * 1000 + limit->tv_nsec / 1000000);
  }
  return std::nullopt;
}

TEST(UDPClient, TwoClientsOnLoopbackExchangeDatagrams) {
  TReceived atA, atB;
  TUDPClient a, b;
  a.Setup(QString(), 0, 0, atA.Handler(), true, true);
  a.OpenSocket();
  // b answers on its own thread's turn: the handler is handed to the client's thread.
  b.Setup(QStringLiteral("127.0.0.1"), a.LocalPort, 0, atB.Handler(), false, true);
  b.OpenSocket();
  ASSERT_TRUE(a.Active() && b.Active());
  EXPECT_FALSE(a.SendText("no remote yet"));  // a only receives until it has a remote end

  ASSERT_TRUE(b.SendText("INVITE"));
  QTRY_COMPARE(atA.count.load(), 1);
  {
    const std::lock_guard<std::mutex> hold(atA.lock);
    EXPECT_EQ(atA.data, QByteArray("INVITE"));
    EXPECT_EQ(atA.address, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(atA.port, b.LocalPort);
    EXPECT_NE(atA.thread, std::this_thread::get_id());
  }

  a.SetRemote(QStringLiteral("127.0.0.1"), b.LocalPort);
  EXPECT_EQ(a.RemoteIP(), QStringLiteral("127.0.0.1"));
  // The largest datagram IPv4 carries arrives whole.
  const QByteArray large(65507, 'x');
  ASSERT_TRUE(a.SendText(large));
  QTRY_COMPARE(atB.count.load(), 1);
  const std::lock_guard<std::mutex> hold(atB.lock);
  EXPECT_EQ(atB.data.size(), large.size());
  EXPECT_EQ(atB.thread, std::this_thread::get_id());
}

TEST(UDPClient, PortSearchSkipsATakenPortAndIsNotRepeated) {
  std::unique_ptr<TUDPClient> client;
  std::unique_ptr<TTakenPort> takenAgain;
  std::uint16_t found = 0;
  // The port found is let go and taken here again; another test may take it in between,
  // and then the search starts over.
  for (int attempt = 0; attempt < 5 && !takenAgain; ++attempt) {
    TTakenPort taken;
    ASSERT_NE(taken.port, 0);
    client = std::make_unique<TUDPClient>();
    client->Setup(QString(), 0, taken.port, {}, true, true);
    client->OpenSocket();
    EXPECT_GT(client->LocalPort, taken.port);
    EXPECT_EQ((client->LocalPort - taken.port) % 2, 0);
    EXPECT_FALSE(client->SearchPort);
    found = client->LocalPort;
    client->CloseSocket();
    auto again = std::make_unique<TTakenPort>(found);
    if (again->port == found) takenAgain = std::move(again);
  }
  ASSERT_TRUE(takenAgain) << "the port found could not be taken again";
  try {
    client->OpenSocket();
    FAIL() << "reopen searched again";
  } catch (const Exception &error) {
    EXPECT_EQ(error.Message(), QStringLiteral("Bind port already in use"));
  }
  EXPECT_FALSE(client->Active());
  EXPECT_EQ(client->LocalPort, found);
}

TEST(UDPClient, CloseWakesTheBlockedReceiveAndNothingIsHandedOnAfter) {
  TReceived received;
  TUDPClient client;
  client.Setup(QString(), 0, 0, received.Handler(), true, true);
  client.OpenSocket();
  std::shared_ptr<TUDPThread> thread = client.ReceiveThread();
  ASSERT_TRUE(thread);
  ASSERT_TRUE(QTest::qWaitFor([&] { return PollTimeoutOn(client.LocalPort).has_value(); }, 5000));
  EXPECT_FALSE(thread->WaitFinished(0));  // blocked in its wait
  client.CloseSocket();
  EXPECT_TRUE(thread->WaitFinished(2000));
  EXPECT_FALSE(client.Active());
  EXPECT_EQ(client.ReceiveThread(), nullptr);
  client.CloseSocket();  // twice: nothing
  EXPECT_FALSE(client.SendText("x"));
  EXPECT_EQ(received.count.load(), 0);
}

TEST(UDPClient, StopThreadEndsTheServiceAndClosesTheClient) {
  TUDPClient client;
  client.Setup(QString(), 0, 0, {}, true, true);
  client.OpenSocket();
  std::shared_ptr<TUDPThread> thread = client.ReceiveThread();
  client.StopThread();
  EXPECT_TRUE(thread->WaitFinished(2000));
  QTRY_VERIFY(!client.Active());
}

// A thread that polled with a short time-out would burn processor time while idle: it
// sleeps until a datagram or the wake-up comes.
TEST(UDPClient, IdleReceiveThreadSleepsWithoutATimeOut) {
  TUDPClient client;
  client.Setup(QString(), 0, 0, {}, true, true);
  client.OpenSocket();
  std::optional<int> timeout;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (timeout = PollTimeoutOn(client.LocalPort)).has_value(); }, 5000));
  EXPECT_EQ(*timeout, -1);
}

std::atomic<int> failuresLeft{0};

ssize_t FailingReceive(int socket, void *buffer, std::size_t length, int flags, sockaddr *from,
                       socklen_t *fromLength) {
  if (failuresLeft.load() != 0) {
    if (failuresLeft.load() > 0) --failuresLeft;
    // Take the datagram away, as a failing stack would lose it.
    char discard[16];
    recv(socket, discard, sizeof discard, MSG_DONTWAIT);
    errno = ENOBUFS;
    return -1;
  }
  return recvfrom(socket, buffer, length, flags, from, fromLength);
}

TEST(UDPClient, FailedReceivesAreRetriedAndPersistentFailureIsReported) {
  TReceived received;
  TUDPClient client;
  QString reported;
  client.OnReceiveFailed = [&](TUDPClient *, const QString &failure) { reported = failure; };
  client.Setup(QString(), 0, 0, received.Handler(), true, true);
  client.SetReceiveCall(&FailingReceive);
  client.OpenSocket();
  TUDPClient sender;
  sender.Setup(QStringLiteral("127.0.0.1"), client.LocalPort, 0, {}, true, true);
  sender.OpenSocket();

  failuresLeft = 2;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(sender.SendText("REGISTER"));
  QTRY_COMPARE(received.count.load(), 1);
  EXPECT_TRUE(client.Active());

  failuresLeft = -1;  // for good
  for (int i = 0; i < TUDPThread::kMaxFailures; ++i) ASSERT_TRUE(sender.SendText("lost"));
  QTRY_VERIFY_WITH_TIMEOUT(!reported.isEmpty(), 10000);
  EXPECT_TRUE(reported.contains(QString::number(client.LocalPort))) << reported.toStdString();
  EXPECT_FALSE(client.Active());
  failuresLeft = 0;
}

TEST(LocalAddress, RouteToTheRegistrarNamesTheLocalAddress) {
  EXPECT_EQ(GetLocalIP(QStringLiteral("127.0.0.1"), 5060), QStringLiteral("127.0.0.1"));
  EXPECT_EQ(GetLocalIP(QString(), 5060), QString());
  EXPECT_EQ(ResolveHostIPv4(QStringLiteral("127.0.0.1")), QStringLiteral("127.0.0.1"));
}

}  // namespace
