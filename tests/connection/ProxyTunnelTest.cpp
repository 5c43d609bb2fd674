/*
 * Connects the client through real SOCKS and HTTP proxies, and through a test proxy with digest
 * authentication, to a test message server whose hello proves that the tunnel carries data.
 * ConnectThrough makes one attempt with a fresh client and returns the outcome, the failure and
 * the log together. The tests then compare the failure's kind, code and text for each way a proxy
 * can refuse, and check that credentials stay out of the log. Those that need an installed program
 * skip without it.
 */
#include <gtest/gtest.h>

#include "tests/connection/ClientFixture.h"
#include "tests/peers/DigestProxyPeer.h"
#include "tests/peers/MessageServerPeer.h"
#include "tests/connection/ProxyProcess.h"

using namespace PeerUnits;

namespace {

TProxyInfo Proxy(std::uint8_t kind, std::uint16_t port, const QString &user = {},
                 const QString &password = {}) {
  TProxyInfo p;
  p.Enabled = true;
  p.Kind = kind;
  p.Host = QStringLiteral("127.0.0.1");
  p.Port = port;
  // Authentication is on exactly when a user name is given, so a call with only kind and port
  // makes an anonymous proxy.
  p.Authenticate = !user.isEmpty();
  p.User = user;
  p.Password = password;
  return p;
}

// Connects through the proxy and reads the peer's hello; the failure when it fails.
struct Attempt {
  bool ok = false;
  // Filled only when an exception was caught; a hello with another number leaves ok false and the
  // failure at its default.
  TFailure failure;
  QString text;
  QStringList log;
};

Attempt ConnectThrough(const TProxyInfo &proxy, std::uint16_t serverPort) {
  ClientFixture f(serverPort);
  f.client.SetProxy(proxy);
  f.client.SetReadTimeout(5000);
  Attempt a;
  try {
    f.client.ConnectSocket();
    a.ok = f.ReadHello() == 4242;
  } catch (const std::exception &e) {
    // The exception has to go through HandleThreadError first, as the text read next belongs to
    // the failure it records.
    a.failure = f.client.HandleThreadError(e);
    a.text = f.client.LastFailureText();
  }
  // Taken on both paths, and before the fixture is destroyed on return.
  a.log = f.Log();
  return a;
}

// The number has to be the one ConnectThrough compares with.
PeerScript HelloScript() { return ScriptOf({PeerStep::Send(Hello(4242)), PeerStep::Drain(300)}); }

// Nothing listens on this port, so a proxy told to connect there is refused.
std::uint16_t ClosedPort() { return FreeLoopbackPort(); }

// A macro, because GTEST_SKIP returns from the function it stands in; inside a helper function the
// test itself would go on.
#define REQUIRE_PROGRAM(name) \
  if (!ProxyProcess::Installed(name)) GTEST_SKIP() << name << " is not installed"

}  // namespace

TEST(ProxyTunnel, Socks5WithUserAndPasswordThroughMicrosocks) {
  REQUIRE_PROGRAM("microsocks");
  auto proxy = ProxyProcess::Microsocks(QStringLiteral("trader"), QStringLiteral("pw-1"));
  ASSERT_TRUE(proxy->Running()) << proxy->Output().toStdString();
  TestMessageServer peer(HelloScript());
  const Attempt good =
      ConnectThrough(Proxy(pkSocks5, proxy->Port(), "trader", "pw-1"), peer.Port());
  EXPECT_TRUE(good.ok) << good.text.toStdString();

  const Attempt bad =
      ConnectThrough(Proxy(pkSocks5, proxy->Port(), "trader", "wrong"), peer.Port());
  EXPECT_FALSE(bad.ok);
  // A refusal by a SOCKS proxy has a kind of its own, and the text names the protocol version, so
  // that a wrong proxy password is not mistaken for a wrong server login.
  EXPECT_EQ(bad.failure.Kind, esProxy);
  EXPECT_EQ(bad.failure.Code, 10);
  EXPECT_EQ(bad.text, "SOCKS5: Неверный логин/пароль");
  EXPECT_FALSE(bad.log.join('\n').contains("wrong"));
}

TEST(ProxyTunnel, Socks4AndSocks5ThroughDante) {
  REQUIRE_PROGRAM("danted");
  // Chosen before the proxy starts, since the port is written into its config.
  const std::uint16_t blocked = ClosedPort();
  auto proxy = ProxyProcess::Dante(blocked);
  ASSERT_TRUE(proxy->Running()) << proxy->Output().toStdString();
  // Two attempts get through to this server, one for each SOCKS version, hence the 2; the refused
  // ones below aim at other ports.
  TestMessageServer peer(HelloScript(), 2);
  EXPECT_TRUE(ConnectThrough(Proxy(pkSocks4, proxy->Port()), peer.Port()).ok);
  EXPECT_TRUE(ConnectThrough(Proxy(pkSocks5, proxy->Port()), peer.Port()).ok);

  const std::uint16_t closed = ClosedPort();
  const Attempt refused4 = ConnectThrough(Proxy(pkSocks4, proxy->Port()), closed);
  EXPECT_EQ(refused4.failure.Kind, esProxy);
  // SOCKS4 has just this general code for a refused connection, where SOCKS5 below tells a refusal
  // by the target, 5, from one by rule, 2.
  EXPECT_EQ(refused4.failure.Code, 91);
  EXPECT_EQ(refused4.text, "SOCKS4: Запрос отклонен SOCKS сервером");

  const Attempt refused5 = ConnectThrough(Proxy(pkSocks5, proxy->Port()), closed);
  EXPECT_EQ(refused5.failure.Kind, esProxy);
  EXPECT_EQ(refused5.failure.Code, 5);
  EXPECT_EQ(refused5.text, "SOCKS5: Отказ в соединении");

  // Neither port has a listener, so getting 2 here instead of 5 shows that the block rule answered
  // and not the target.
  const Attempt ruled = ConnectThrough(Proxy(pkSocks5, proxy->Port()), blocked);
  EXPECT_EQ(ruled.failure.Kind, esProxy);
  EXPECT_EQ(ruled.failure.Code, 2);
  EXPECT_EQ(ruled.text, "SOCKS5: Соединение запрещено набором правил");
}

TEST(ProxyTunnel, HttpConnectWithBasicThroughTinyproxy) {
  REQUIRE_PROGRAM("tinyproxy");
  auto proxy = ProxyProcess::Tinyproxy(QStringLiteral("trader"), QStringLiteral("pw-2"));
  ASSERT_TRUE(proxy->Running()) << proxy->Output().toStdString();
  TestMessageServer peer(HelloScript());
  const Attempt good =
      ConnectThrough(Proxy(pkHttp, proxy->Port(), "trader", "pw-2"), peer.Port());
  EXPECT_TRUE(good.ok) << good.text.toStdString() << good.log.join('\n').toStdString();
  // The request is logged, its credentials are not.
  const QString log = good.log.join('\n');
  EXPECT_TRUE(log.contains("CONNECT 127.0.0.1:")) << log.toStdString();
  // The header's name stays in the log with its value removed, so one can still see that
  // credentials were sent.
  EXPECT_TRUE(log.contains("Proxy-Authorization: \r\n"));
  EXPECT_FALSE(log.contains("Basic dHJh"));

  const Attempt bad = ConnectThrough(Proxy(pkHttp, proxy->Port(), "trader", "no"), peer.Port());
  EXPECT_FALSE(bad.ok);
  // Unlike a SOCKS refusal, one over HTTP has no kind or code of its own, so only the text tells
  // what went wrong.
  EXPECT_EQ(bad.failure.Kind, esNone);
  EXPECT_EQ(bad.failure.Code, -1);
  // tinyproxy answers wrong credentials with 401; the text is the proxy's status line.
  EXPECT_EQ(bad.text, "401 Unauthorized");

  const Attempt none = ConnectThrough(Proxy(pkHttp, proxy->Port()), peer.Port());
  EXPECT_EQ(none.failure.Kind, esNone);
  // With no user there is nothing to answer the 407 with, and the text is the client's own message
  // with the status number instead of the proxy's status line.
  EXPECT_EQ(none.text, "HTTPS Proxy Error 407");
}

TEST(DigestTunnel, RightCredentialsOpenTheTunnel) {
  struct Case {
    const char *name;
    bool chunked, extensions;
    // What the log must show as the body: the chunks joined together, without their sizes,
    // extensions or trailer.
    const char *body;
  };
  const Case cases[] = {
      {"content length", false, false, "denied"},
      {"chunked", true, false, "firstsecond"},
      {"chunk extensions and a trailer", true, true, "firstabcdefghijklmnopqrstuvwxyz"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TestDigestProxy::Options o;
    o.ChunkedBody = c.chunked;
    o.ChunkExtensions = c.extensions;
    TestDigestProxy proxy(o);
    TestMessageServer peer(HelloScript());
    const Attempt a = ConnectThrough(Proxy(pkHttp, proxy.Port(), o.User, o.Password), peer.Port());
    EXPECT_TRUE(a.ok) << a.text.toStdString();
    // Read whole, the 407 leaves nothing behind, so one proxy connection serves both.
    EXPECT_FALSE(a.log.join('\n').contains("***************"));
    EXPECT_TRUE(a.log.join('\n').contains(QString::fromLatin1("\r\n\r\n") + c.body));
    // The first request goes out without credentials and is answered with 407; the second carries
    // the digest, which is why just one authorization was seen.
    EXPECT_EQ(proxy.RequestCount(), 2);
    ASSERT_EQ(proxy.Authorizations().size(), 1);
    EXPECT_TRUE(proxy.Authorizations()[0].contains("qop=auth-int"));
    EXPECT_FALSE(a.log.join('\n').contains(o.Password));
  }
}

TEST(DigestTunnel, WrongPasswordIsRetriedTwiceAndStaleOnceMore) {
  for (const bool stale : {false, true}) {
    TestDigestProxy::Options o;
    o.StaleOnFirstRetry = stale;
    TestDigestProxy proxy(o);
    TestMessageServer peer(HelloScript());
    const Attempt a = ConnectThrough(Proxy(pkHttp, proxy.Port(), o.User, "bad"), peer.Port());
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.failure.Kind, esNone);
    // Here credentials were given and turned down, so the text is the proxy's status line, unlike
    // the message for a missing user.
    EXPECT_EQ(a.text, "407 Proxy Authentication Required");
    // One request without credentials and two tries with the wrong password make three. A stale
    // answer to the first try is not held against the password, so one more is allowed and the
    // count is four.
    EXPECT_EQ(proxy.RequestCount(), stale ? 4 : 3);
  }
}
