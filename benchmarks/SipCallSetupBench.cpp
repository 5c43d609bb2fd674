// Call set-up against a real far phone on loopback: the time from our INVITE leaving to
// its 200 OK being handled (the call talking), with baresip answering at once, beside
// sipp's own response time for the same INVITE to the same baresip.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <memory>

#include "phone/UnitNullWaveDevice.h"
#include "phone/UnitSDPObj.h"
#include "phone/UnitSipCalls.h"
#include "phone/UnitTelephonyEvents.h"
#include "tests/phone/SipProgramPeers.h"

namespace {

QCoreApplication &App() {
  static int argc = 1;
  static char name[] = "SipCallSetupBench";
  static char *argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

// One baresip that answers every call at once, for all the runs of a process.
TBaresipPeer *FarPhone() {
  static std::unique_ptr<TBaresipPeer> far = [] {
    App();
    auto peer = std::make_unique<TBaresipPeer>();
    if (!peer->Start("<sip:2001@127.0.0.1>;regint=0;answermode=auto;audio_codecs=PCMU")) peer.reset();
    return peer;
  }();
  return far.get();
}

void BM_InviteTo200OkOurAgent(benchmark::State &state) {
  TBaresipPeer *far = FarPhone();
  if (!far) {
    state.SkipWithError("baresip did not start");
    return;
  }
  const TWaveSystemOverride devices(std::make_unique<TNullWaveSystem>(QStringList{QStringLiteral("Микрофон")},
                                                                      QStringList{QStringLiteral("Динамик")}));
  TSipCallAgent agent;
  agent.UserName = QStringLiteral("trader");
  agent.UserAgent = QStringLiteral("Ovantcenter");
  agent.SetLocalPort(0);
  agent.LocalSDP().Address = QStringLiteral("127.0.0.1");
  agent.LocalSDP().Port = 45000;
  agent.LocalSDP().AddCodec(0, 1, QStringLiteral("PCMU/8000"));
  QElapsedTimer clock;
  qint64 sentAt = -1, answeredAt = -1;
  agent.OnMessageSent = [&](const TSipMsg &msg) {
    if (sentAt < 0 && msg.StartLine.startsWith(QLatin1String("INVITE "))) sentAt = clock.nsecsElapsed();
  };
  int finished = 0;
  agent.OnJobFinished = [&](TSipJob *job) {
    if (dynamic_cast<TSipJobCallBase *>(job)) ++finished;
  };
  agent.Telephony().OnStateChanged = [&](TTelephonyEvents *) {
    if (agent.Telephony().State() == tsTalking && answeredAt < 0) answeredAt = clock.nsecsElapsed();
    agent.TelephonyStateChanged();
  };
  agent.SetRegistrar(QStringLiteral("127.0.0.1:") + QString::number(far->SipPort()));
  agent.SetEnabled(true);
  clock.start();
  for (auto _ : state) {
    sentAt = answeredAt = -1;
    const int before = finished;
    agent.PlaceCall(QStringLiteral("sip:2001@127.0.0.1"), nullptr);
    // The 200 is handled on this thread's loop: nothing but the loop runs meanwhile.
    while (answeredAt < 0 && clock.nsecsElapsed() - sentAt < 5'000'000'000LL)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    if (answeredAt < 0 || sentAt < 0) {
      state.SkipWithError("the far phone did not answer");
      return;
    }
    state.SetIterationTime(static_cast<double>(answeredAt - sentAt) / 1e9);
    agent.CurrentCall()->Hangup();
    if (!QTest::qWaitFor([&] { return finished > before; }, 5000)) {
      state.SkipWithError("the call did not end");
      return;
    }
    agent.Telephony().SetState(tsReady);
  }
}
BENCHMARK(BM_InviteTo200OkOurAgent)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);

// sipp's built-in caller scenario measures the same span (INVITE sent to 200 received)
// as its response time; its per-call figures are read back from its trace.
void BM_InviteTo200OkSipp(benchmark::State &state) {
  TBaresipPeer *far = FarPhone();
  if (!far || TSippPeer::Program().isEmpty()) {
    state.SkipWithError("baresip or sipp is not there");
    return;
  }
  QTemporaryDir dir;
  const std::uint16_t port = FreeLoopbackPort();
  for (auto _ : state) {
    QProcess sipp;
    sipp.setWorkingDirectory(dir.path());
    sipp.start(TSippPeer::Program(),
               {QStringLiteral("127.0.0.1:") + QString::number(far->SipPort()), QStringLiteral("-sn"),
                QStringLiteral("uac"), QStringLiteral("-s"), QStringLiteral("2001"), QStringLiteral("-i"),
                QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(port), QStringLiteral("-m"),
                QStringLiteral("1"), QStringLiteral("-d"), QStringLiteral("0"), QStringLiteral("-trace_rtt"),
                QStringLiteral("-rtt_freq"), QStringLiteral("1"), QStringLiteral("-nostdin")});
    sipp.waitForFinished(15000);
    // Its trace is complete once the file has its one line of figures.
    QString rtt;
    (void)QTest::qWaitFor([&] {
      for (const QString &name : QDir(dir.path()).entryList({QStringLiteral("*_rtt.csv")})) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly)) {
          const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
          if (lines.size() >= 2) rtt = QString::fromLatin1(lines.last());
        }
        QFile::remove(dir.filePath(name));
      }
      return !rtt.isEmpty();
    }, 15000);
    // Date_ms;response_time_ms;rtd_no: whole milliseconds, so the mean of many calls tells.
    const QStringList fields = rtt.split(u';');
    if (fields.size() < 3) {
      state.SkipWithError("sipp left no response time");
      return;
    }
    state.SetIterationTime(fields[1].toDouble() / 1000.0);
  }
}
BENCHMARK(BM_InviteTo200OkSipp)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
