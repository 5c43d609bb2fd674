// libFuzzer target for the SIP dialog layer: a stream of datagrams into the user agent
// with calls, registered (or not) with a loopback registrar, with a call of its own
// placed (or not). The agent's own words a far end echoes are put in where the input
// names them, so that the datagrams can meet the agent's dialogs: "%C" its last Call-ID,
// "%B" its last Via branch, "%T" its From tag, "%S" its last CSeq line.
//
// Input: a flags byte (bit 0: enabled, so it registers; bit 1: a call is placed), then
// chunks of a byte of time to pass afterwards (x 40 ms), a 16-bit little-endian length
// and the datagram. Any stream must leave the agent with a bounded set of jobs, and an
// agent that goes must take every job with it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include <QCoreApplication>

#include "phone/UnitNullWaveDevice.h"
#include "phone/UnitSDPObj.h"
#include "phone/UnitSipCalls.h"
#include "phone/UnitSipMsg.h"
#include "phone/UnitTelephonyEvents.h"
#include "phone/UnitWaveDevices.h"
#include "tests/fuzz/FuzzApplication.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/phone/SipTestPeers.h"

namespace {

// The far end: what the agent sends goes here and is only read for its words.
TLoopbackRegistrar &Far() {
  static TLoopbackRegistrar *const far = new TLoopbackRegistrar;
  return *far;
}

struct TEcho {
  QString CallId, Branch, CSeq;
  void Take(const QByteArray &datagram) {
    TSipMsg sent;
    sent.ParseUtf8(datagram);
    if (const QString id = sent.GetHeaderValue(QStringLiteral("Call-ID")); !id.isEmpty())
      CallId = id;
    if (const QString seq = sent.GetHeaderValue(QStringLiteral("CSeq")); !seq.isEmpty()) CSeq = seq;
    const QString via = sent.GetHeaderValue(QStringLiteral("Via"));
    const qsizetype at = via.indexOf(QLatin1String("branch="));
    if (at >= 0) Branch = via.mid(at + 7).section(u';', 0, 0);
  }
};

void Drain(TEcho &echo) {
  for (QByteArray datagram; !(datagram = Far().Receive(0)).isEmpty();) echo.Take(datagram);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  EnsureFuzzApplication();
  static TWaveSystemOverride devices(std::make_unique<TNullWaveSystem>(
      QStringList{QStringLiteral("Микрофон")}, QStringList{QStringLiteral("Динамик")}));
  Far();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size == 0) return 0;
  TManualTime time;
  TEcho echo;
  {
    TSipCallAgent agent(&time);
    agent.UserName = QStringLiteral("trader");
    agent.Password = QStringLiteral("secret");
    agent.SetLocalPort(0);
    agent.LocalSDP().Address = QStringLiteral("127.0.0.1");
    agent.LocalSDP().Port = 41000;
    agent.LocalSDP().AddCodec(0, 1, QStringLiteral("PCMU/8000"));
    agent.LocalSDP().AddCodec(8, 2, QStringLiteral("PCMA/8000"));
    agent.SetRegistrar(Far().Address());
    if (data[0] & 1) agent.SetEnabled(true);
    if (data[0] & 2) agent.PlaceCall(QStringLiteral("sip:far@") + Far().Address(), nullptr);
    Drain(echo);
    for (std::size_t at = 1; at + 3 <= size;) {
      const int pause = data[at];
      const std::size_t length =
          std::min<std::size_t>(data[at + 1] | std::size_t(data[at + 2]) << 8, size - at - 3);
      QString text = QString::fromUtf8(FuzzBytes(data + at + 3, length));
      at += 3 + length;
      text.replace(QLatin1String("%C"), echo.CallId)
          .replace(QLatin1String("%B"), echo.Branch)
          .replace(QLatin1String("%T"), agent.FromTag())
          .replace(QLatin1String("%S"), echo.CSeq);
      TSipMsg msg;
      msg.ParseUtf8(text.toUtf8());
      agent.DispatchSipMessage(msg);
      time.Advance(40LL * pause);
      QCoreApplication::sendPostedEvents();
      Drain(echo);
      FuzzCheck(agent.JobCount() <= 64, "the jobs stay bounded");
    }
    agent.SetEnabled(false);
    QCoreApplication::sendPostedEvents();
  }
  // Finished jobs are freed on the next turn; nothing of the agent may be left to run.
  QCoreApplication::sendPostedEvents();
  Drain(echo);
  return 0;
}
