// libFuzzer target for the login exchange: the input is everything the message server
// sends on a new connection (hello, answers, key, session key), played by a loopback
// peer, while the client logs in through both the stored-key and the public-key path.
// Every input meets a store of server keys with none pinned yet.
#include <cstddef>
#include <cstdint>
#include <memory>

#include <QFile>

#include "connection/UnitAuthJob.h"
#include "connection/UnitIdBaseClient.h"
#include "connection/UnitServerKeyPins.h"
#include "core/base/Exception.h"
#include "tests/connection/fuzz/CannedReplyPeer.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

// The server's bytes are all there or cut short; no read waits for the full time.
constexpr int kReplyWaitMs = 5000;

CannedReplyPeer &Peer() {
  static CannedReplyPeer peer;
  return peer;
}

QString PinsFile() {
  return FuzzTempFolder() + QStringLiteral("/ovant-center.ini");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  QFile::remove(PinsFile());
  Peer().Serve({FuzzBytes(data, size)});
  {
    TIdBaseClient client;
    client.SetHost(QStringLiteral("127.0.0.1"));
    client.SetPort(Peer().Port());
    client.SetProxy(TProxyInfo{});
    client.SetFirstByteTimeout(kReplyWaitMs);
    client.SetReadTimeout(kReplyWaitMs);
    TAuthJob job(501, QStringLiteral("secret"), 1);
    job.KeyPins = std::make_shared<TServerKeyPins>(PinsFile());
    try {
      client.ConnectSocket();
      job.Execute(client);
    } catch (const Exception &) {
      // A cut or malformed exchange ends the login with the connection's own error.
    }
  }
  Peer().Finish();
  return 0;
}
