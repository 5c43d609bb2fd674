// libFuzzer target for the received RTP packets of a call: the header checks (version,
// payload type, sequence numbers and their gaps, contributing sources, padding, the
// extension) and the decoding and playback behind them. One call, its far end on
// loopback, runs for the whole run; each input's packets meet its media started anew.
//
// Input: chunks of a 16-bit little-endian length and the packet. The call speaks G.711
// mu-law (payload type 0); a packet either goes to the decoder and the playback or is
// refused, and no packet shorter than its header is ever played.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "phone/UnitCodecs.h"
#include "phone/UnitNullWaveDevice.h"
#include "phone/UnitSDPObj.h"
#include "phone/UnitSipCalls.h"
#include "phone/UnitTelephonyEvents.h"
#include "phone/UnitVisualInOut.h"
#include "phone/UnitWaveDevices.h"
#include "tests/fuzz/FuzzApplication.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/phone/SipTestPeers.h"

namespace {

// What the media sends goes to a socket of the run's own; nothing reads it.
struct TCall {
  TCall() {
    job.RemoteSDP->Address = QStringLiteral("127.0.0.1");
    job.RemoteSDP->Port = far.Port();
    job.RemoteSDP->AddCodec(TCodecs::kPayloadPCMU, 1, QStringLiteral("PCMU/8000"));
  }
  TWaveSystemOverride devices{std::make_unique<TNullWaveSystem>(
      QStringList{QStringLiteral("Микрофон")}, QStringList{QStringLiteral("Динамик")})};
  TLoopbackRegistrar far;
  TManualTime time;
  TSipCallAgent agent{&time};
  TSipJobCallOut job{&agent};
};

TCall &Call() {
  static TCall *const call = new TCall;  // let go on purpose, like the application
  return *call;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  EnsureFuzzApplication();
  Call();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  TCall &call = Call();
  TVisualInOut media(&call.job);
  media.Start();
  FuzzCheck(media.PayloadType() == TCodecs::kPayloadPCMU, "the call speaks the negotiated codec");
  for (std::size_t at = 0; at + 2 <= size;) {
    const std::size_t length =
        std::min<std::size_t>(data[at] | std::size_t(data[at + 1]) << 8, size - at - 2);
    const bool decoded = media.ReceivePacket(data + at + 2, static_cast<int>(length));
    FuzzCheck(!decoded || length >= TVisualInOut::kRtpHeaderSize,
              "no packet shorter than its header plays");
    at += 2 + length;
  }
  media.Stop();
  for (QByteArray sent; !(sent = call.far.Receive(0)).isEmpty();) {
  }
  return 0;
}
