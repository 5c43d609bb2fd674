// One sent short message end to end over loopback: the job builds the unit, the session
// cipher encrypts it, the test server decrypts, confirms, and the job reads the
// confirmation. Reports the median round trip and the messages per second.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "tests/peers/PeerLogin.h"
#include "tests/peers/PeerMessages.h"
#include "connection/UnitAuthJob.h"
#include "connection/UnitIdBaseClient.h"
#include "connection/UnitOvantProtocol.h"
#include "connection/UnitServerKeyPins.h"
#include "connection/UnitShortMsgJobs.h"

namespace {

void ServeUntilClosed(PeerSecureSession &s) {
  PeerSentMessage m;
  for (std::int32_t n = 1; ReadSentMessage(s, m, 30000); ++n) {
    ConfirmSentMessage(s, m, 1700000000 + n, 0, 1, n);
  }
}

void BM_SentMessageRoundTrip(benchmark::State &state) {
  QTemporaryDir dir;
  PeerLoginServer server;
  server.AddUser(501, "secret");
  TestMessageServer peer(server.Script(ServeUntilClosed));
  TIdBaseClient client;
  client.SetHost(QStringLiteral("127.0.0.1"));
  client.SetPort(peer.Port());
  client.SetProxy(TProxyInfo{});
  client.ConnectSocket();
  TAuthJob login(501, QStringLiteral("secret"), 1);
  login.KeyPins =
      std::make_shared<TServerKeyPins>(dir.filePath(QStringLiteral("ovant-center.ini")));
  login.Execute(client);
  if (login.Failed()) {
    state.SkipWithError(login.ErrorText().toStdString().c_str());
    return;
  }
  client.SetEncryptionOn(true);

  const QByteArray text(state.range(0), 'm');
  std::vector<double> micros;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    TSNembJob job(0, 0, 600, MakeMsgType(4, mbRecord), text, 0);
    job.Execute(client);
    const auto end = std::chrono::steady_clock::now();
    if (job.Failed()) {
      state.SkipWithError(job.ErrorText().toStdString().c_str());
      break;
    }
    micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
  }
  client.Disconnect();
  peer.WaitFinished(5000);
  if (micros.empty()) return;
  std::nth_element(micros.begin(), micros.begin() + micros.size() / 2, micros.end());
  state.counters["median_us"] = micros[micros.size() / 2];
  state.counters["msgs_per_s"] =
      benchmark::Counter(static_cast<double>(micros.size()), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<std::int64_t>(micros.size()) * text.size());
}

}  // namespace

// A chat line, and a body above the compression threshold.
BENCHMARK(BM_SentMessageRoundTrip)->Arg(100)->Arg(20000)->UseRealTime();
