// One short message through the whole client stack: queued on the GUI thread (a Qt
// event loop on the bench's main thread), sent by the connection thread, confirmed by
// the test server, completed on the GUI thread. Measured after idle gaps, against the
// raw loopback round trip of the same bytes to a trivial echo in the same program, and
// as a burst queued at once.
// Target: one message after an idle gap within 3 x the raw round trip.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

#include "benchmarks/SideBySide.h"
#include "connection/UnitClientContainer.h"
#include "connection/UnitIdBaseClient.h"
#include "connection/UnitOvantProtocol.h"
#include "connection/UnitServerKeyPins.h"
#include "connection/UnitShortMsgJobs.h"
#include "tests/peers/PeerLogin.h"
#include "tests/peers/PeerMessages.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kIdleGap = std::chrono::milliseconds(2);
constexpr std::int32_t kUser = 501;

QCoreApplication &App() {
  static int argc = 1;
  static char name[] = "bench";
  static char *argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

// Sends back every byte it reads, on one connection.
class TEchoPeer {
 public:
  TEchoPeer() {
    thread_ = std::thread([this] {
      const int fd = listener_.Accept(10000);
      if (fd < 0) return;
      PeerConnection connection(fd);
      char buffer[65536];
      for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0 || !connection.Send(QByteArray(buffer, n))) return;
      }
    });
    fd_ = PeerConnectTo(listener_.Port());
  }
  ~TEchoPeer() {
    if (fd_ >= 0) ::close(fd_);
    thread_.join();
  }
  bool Ok() const { return fd_ >= 0; }
  // Writes the bytes with one send and reads as many back; seconds taken.
  double RoundTrip(const QByteArray &bytes) {
    const auto start = Clock::now();
    ::send(fd_, bytes.constData(), bytes.size(), MSG_NOSIGNAL);
    char buffer[65536];
    for (qsizetype got = 0; got < bytes.size();) {
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) return 0;
      got += n;
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
  }

 private:
  PeerListener listener_;
  int fd_ = -1;
  std::thread thread_;
};

// A logged-in container aimed at the test server, which confirms every sent message
// and notes how many bytes the first one took on the wire.
class TStack {
 public:
  TStack()
      : pins_(std::make_shared<TServerKeyPins>(dir_.filePath(QStringLiteral("ovant-center.ini")))),
        peer_(login_.Script([this](PeerSecureSession &s) { Serve(s); })) {
    login_.AddUser(kUser, "secret");
    container_.KeyPins = pins_;
    container_.SetUser(kUser, QStringLiteral("secret"));
    TIdBaseClient *client = container_.AddClient();
    client->SetHost(QStringLiteral("127.0.0.1"));
    client->SetPort(peer_.Port());
    client->SetProxy(TProxyInfo{});
    container_.Connect();
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!container_.IsConnected() && Clock::now() < deadline) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
  }
  ~TStack() {
    container_.Disconnect();
    peer_.WaitFinished(5000);
  }
  bool Ok() const { return container_.IsConnected(); }
  qsizetype SentUnitSize() const { return 1 + firstWireSize_; }

  // Queues count messages at once and runs the GUI thread's event loop until every one
  // is completed; false when any failed.
  bool Send(int count, const QByteArray &text) {
    QEventLoop loop;
    int left = count;
    bool failed = false;
    for (int i = 0; i < count; ++i) {
      auto job = std::make_unique<TSNembJob>(0, 0, 600, MakeMsgType(4, mbRecord), text, 0,
                                             [&](TIdJob *done) {
                                               failed = failed || done->Failed();
                                               if (--left == 0) loop.quit();
                                             });
      container_.AddJob(std::move(job));
    }
    loop.exec();
    return !failed;
  }

 private:
  void Serve(PeerSecureSession &s) {
    PeerSentMessage m;
    for (std::int32_t n = 1; ReadSentMessage(s, m, 60000); ++n) {
      if (n == 1) firstWireSize_ = m.WireSize;
      ConfirmSentMessage(s, m, 1700000000 + n, 0, 1, n);
    }
  }

  QTemporaryDir dir_;
  std::shared_ptr<TServerKeyPins> pins_;
  PeerLoginServer login_;
  std::atomic<qsizetype> firstWireSize_{0};
  TestMessageServer peer_;
  TClientContainer container_;
};

// Each iteration: an idle gap, one raw echo of the sent unit's bytes, another gap, one
// message through the stack. Reports both medians and their ratio.
void BM_IdleMessageAgainstRawLoopback(benchmark::State &state) {
  App();
  TStack stack;
  TEchoPeer echo;
  const QByteArray text(static_cast<qsizetype>(state.range(0)), 'm');
  if (!stack.Ok() || !echo.Ok() || !stack.Send(1, text)) {
    state.SkipWithError("no logged-in connection");
    return;
  }
  const QByteArray raw(stack.SentUnitSize(), 'r');
  bench::TSideBySide figures{bench::TGoal::TimeAtMost, 3.0};
  for (auto _ : state) {
    std::this_thread::sleep_for(kIdleGap);
    figures.AnchorMs.push_back(echo.RoundTrip(raw) * 1e3);
    std::this_thread::sleep_for(kIdleGap);
    const auto start = Clock::now();
    if (!stack.Send(1, text)) {
      state.SkipWithError("a message failed");
      return;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    figures.ProgramMs.push_back(seconds * 1e3);
    state.SetIterationTime(seconds);
  }
  figures.Report(state, "us", 1e3);
  state.counters["wire_bytes"] = static_cast<double>(raw.size());
}

// Each iteration queues a burst at once and waits for its last completion.
void BM_MessageBurst(benchmark::State &state) {
  App();
  TStack stack;
  const QByteArray text(100, 'm');
  const int burst = static_cast<int>(state.range(0));
  if (!stack.Ok() || !stack.Send(1, text)) {
    state.SkipWithError("no logged-in connection");
    return;
  }
  std::vector<double> rates;
  for (auto _ : state) {
    const auto start = Clock::now();
    if (!stack.Send(burst, text)) {
      state.SkipWithError("a message failed");
      return;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    rates.push_back(burst / seconds);
    state.SetIterationTime(seconds);
  }
  state.counters["median_msgs_per_s"] = bench::Median(rates);
}

}  // namespace

// A chat line.
BENCHMARK(BM_IdleMessageAgainstRawLoopback)->Arg(100)->Iterations(1000)->UseManualTime();
BENCHMARK(BM_MessageBurst)->Arg(5000)->Iterations(7)->UseManualTime();
