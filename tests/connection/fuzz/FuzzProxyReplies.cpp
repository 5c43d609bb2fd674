// libFuzzer target for what a proxy answers while a message-server connection is opened
// through it: the SOCKS4 and SOCKS5 replies, and the HTTP CONNECT response heads,
// bodies and Basic or Digest challenges. A loopback peer plays the proxy.
//
// Input: one byte of settings, then the proxy's replies. Bits 0-1 pick the proxy
// (SOCKS4, SOCKS5, HTTP), bit 2 gives it a user and password, bit 3 names the target by
// address rather than by name. An HTTP proxy answers each connection with the next piece
// of the replies cut at "|next|".
#include <cstddef>
#include <cstdint>

#include "connection/UnitIdBaseClient.h"
#include "connection/UnitProxyInfo.h"
#include "core/base/Exception.h"
#include "tests/connection/fuzz/CannedReplyPeer.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

// Replies are all there or cut short; no read waits for the full time.
constexpr int kReplyWaitMs = 5000;

CannedReplyPeer &Peer() {
  static CannedReplyPeer peer;
  return peer;
}

QList<QByteArray> SplitReplies(const QByteArray &bytes) {
  static const QByteArray kNext("|next|");
  QList<QByteArray> pieces;
  qsizetype from = 0;
  for (qsizetype at; (at = bytes.indexOf(kNext, from)) >= 0; from = at + kNext.size())
    pieces << bytes.mid(from, at - from);
  pieces << bytes.mid(from);
  return pieces;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t settings = data[0];
  const QByteArray replies = FuzzBytes(data + 1, size - 1);

  TProxyInfo proxy;
  proxy.Enabled = true;
  proxy.Kind = std::min<std::uint8_t>(settings & 3, pkHttp);
  proxy.Host = QStringLiteral("127.0.0.1");
  proxy.Port = Peer().Port();
  proxy.Authenticate = settings & 4;
  if (proxy.Authenticate) {
    proxy.User = QStringLiteral("user");
    proxy.Password = QStringLiteral("secret");
  }

  Peer().Serve(proxy.Kind == pkHttp ? SplitReplies(replies) : QList<QByteArray>{replies});
  {
    TIdBaseClient client;
    // A SOCKS4 proxy is given an address; a name is looked up only for it.
    client.SetHost(settings & 8 || proxy.Kind == pkSocks4 ? QStringLiteral("127.0.0.1")
                                                          : QStringLiteral("server.invalid"));
    client.SetPort(7070);
    client.SetProxy(proxy);
    client.SetReadTimeout(kReplyWaitMs);
    try {
      client.ConnectSocket();
    } catch (const Exception &) {
      // Refusals, cut replies and malformed answers: the connection reports them.
    }
  }
  Peer().Finish();
  return 0;
}
