// The HTTP client against a loopback web server of the test's own, directly and
// through tinyproxy with Basic authentication, and against a TLS server whose
// certificate nobody vouches for.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <memory>

#include "connection/UnitHttpCache.h"
#include "connection/UnitWinHTTP.h"
#include "tests/connection/ProxyProcess.h"
#include "tests/peers/HttpServerPeer.h"

namespace {

// The path is appended as it stands, so it has to bring its own leading slash.
QString Url(const TestHttpServer &server, const char *path) {
  return QString::fromLatin1(server.BaseUrl() + path);
}

// Hands back whatever the client wrote before it stopped, also when the transfer failed. Success
// goes out through ok, so a test can check a partial body and the failure side by side.
QByteArray Get(TWinHTTP &http, const QString &url, bool *ok) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  *ok = http.GetToStream(url, buffer);
  return buffer.data();
}

// Answers by path, so one server serves every case of a test.
HttpReply ByPath(const HttpRequestSeen &r) {
  const QByteArray target = r.RequestLine.split(' ').value(1);
  const QByteArray path = target.mid(target.indexOf('/', target.indexOf("//") + 2));
  if (path.startsWith("/missing")) return HttpReply::Make(404, "Not Found", "no such page");
  if (path.startsWith("/short")) {
    return {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + QByteArray(40, 'x'), true};
  }
  if (path.startsWith("/unsized")) {
    return {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nuntil the end", true};
  }
  if (path.startsWith("/notmodified")) return {"HTTP/1.1 304 Not Modified\r\n\r\n"};
  if (path.startsWith("/tagged")) {
    // The quotes are part of an entity tag, so they are compared too.
    if (r.Header("If-None-Match") == "\"v1\"") return {"HTTP/1.1 304 Not Modified\r\n\r\n"};
    return HttpReply::Make(200, "OK", "cached body", {"ETag: \"v1\""});
  }
  if (path.startsWith("/stall"))
    return {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nab", false, true};
  return HttpReply::Make(200, "OK", "hello " + path, {"Content-Type: text/plain"});
}

}  // namespace

// One client visits two servers that differ by port alone, so the connection counts show when a
// connection is kept and when it is replaced.
TEST(WinHTTP, GetsBodyAndReplyAndReusesTheConnectionPerKey) {
  TestHttpServer server(ByPath);
  TestHttpServer other(ByPath);
  TWinHTTP http;
  int progress = 0;
  http.OnProgress = [&](TWinHTTP *) { ++progress; };

  bool ok = false;
  EXPECT_EQ(Get(http, Url(server, "/a?login=x+y"), &ok), "hello /a?login=x+y");
  ASSERT_TRUE(ok) << http.LastError().toStdString();
  EXPECT_EQ(http.StatusCode(), 200);
  EXPECT_EQ(http.ContentType(), "text/plain");
  EXPECT_TRUE(http.LengthKnown());
  // "hello " is 6 bytes and "/a?login=x+y" is 12, and the server echoes the query along with the
  // path.
  EXPECT_EQ(http.ContentLength(), 18);
  EXPECT_EQ(http.BytesRead(), 18);
  EXPECT_GE(progress, 2);
  EXPECT_TRUE(http.Headers().contains("Content-Type: text/plain"));
  EXPECT_EQ(http.Host(), "127.0.0.1");
  EXPECT_EQ(http.Port(), server.Port());
  EXPECT_EQ(http.Path(), "/a?login=x+y");
  EXPECT_EQ(http.Service(), kServiceHttp);
  EXPECT_TRUE(http.Connected());

  Get(http, Url(server, "/b"), &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(server.ConnectionCount(), 1);  // same key: same connection
  Get(http, Url(other, "/c"), &ok);
  EXPECT_TRUE(ok);
  Get(http, Url(server, "/d"), &ok);
  EXPECT_TRUE(ok);
  // Requests /a and /b shared the first connection; /d needed a second one because /c had gone to
  // the other port.
  EXPECT_EQ(server.ConnectionCount(), 2);  // another key in between closed it

  const std::vector<HttpRequestSeen> seen = server.Requests();
  // These are /a, /b and /d; /c was seen by the other server.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].RequestLine, "GET /a?login=x+y HTTP/1.1");
  EXPECT_EQ(seen[0].Header("User-Agent"), "Mozilla/3.0 (compatible)");
  EXPECT_EQ(seen[0].Header("Pragma"), "no-cache");

  // Disconnecting also clears what the last reply left behind, so the status and content type must
  // not be read after it.
  http.Disconnect();
  EXPECT_FALSE(http.Connected());
  EXPECT_EQ(http.StatusCode(), 0);
  EXPECT_TRUE(http.ContentType().isEmpty());
}

TEST(WinHTTP, FailuresLeaveTheirTexts) {
  TestHttpServer server(ByPath);
  struct Case {
    QString url;
    bool ok;
    // An empty prefix matches any text, so for the refused connection the check comes down to the
    // error not being empty.
    QString error;  // start of the text
    // Expected on failures as well: the 404 page and the 40 bytes of the short answer still reach
    // the caller's stream.
    QByteArray body;
  } cases[] = {
      {QString(), false, "Не задан Url", {}},
      {"not a url at all", false, "Не удалось разобрать Url", {}},
      {"file:///etc/hostname", false, "Не удалось разобрать Url", {}},
      {Url(server, "/missing"), false, "Not Found", "no such page"},
      {Url(server, "/short"), false, "Ответ получен не полностью: 40 из 100 байт",
       QByteArray(40, 'x')},
      {Url(server, "/unsized"), true, {}, "until the end"},
      {Url(server, "/notmodified"), false, "Not Modified", {}},
      {"http://127.0.0.1:1/", false, {}, {}},  // refused: the library's own text
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.url.toStdString());
    // A fresh client for each row, so no error text or open connection carries over from the row
    // before.
    TWinHTTP http;
    bool ok = false;
    const QByteArray body = Get(http, c.url, &ok);
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(body, c.body);
    if (c.ok) {
      EXPECT_TRUE(http.LastError().isEmpty());
    } else {
      EXPECT_FALSE(http.LastError().isEmpty());
      EXPECT_TRUE(http.LastError().startsWith(c.error)) << http.LastError().toStdString();
    }
  }
}

// Covers the ways a body can be framed: by a length, by the close of the connection and by chunks.
// A body of exactly the cap passes, and a longer one fails with the same text however it is
// framed.
TEST(WinHTTP, AnAnswerPastTheCapIsCutOffThere) {
  constexpr std::int64_t kCap = 256 * 1024;
  // Far more than the socket buffers on both sides hold, so a server that got it all
  // out was read to the end.
  constexpr std::int64_t kHuge = 64 * 1024 * 1024;
  TestHttpServer server([&](const HttpRequestSeen &r) {
    const QByteArray path = r.RequestLine.split(' ').value(1);
    HttpReply reply;
    if (path == "/exact") {
      reply.Bytes = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(kCap) + "\r\n\r\n";
      reply.Stream = kCap;
    } else if (path == "/announced") {
      reply.Bytes = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(kHuge) + "\r\n\r\n";
      reply.Stream = kHuge;
    } else if (path == "/unsized") {
      reply.Bytes = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
      reply.Stream = kHuge;
      reply.Close = true;
    } else {  // one chunk as large as the rest
      // Chunk sizes are written in hexadecimal, so 67108864 goes out as "4000000".
      reply.Bytes = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" +
                    QByteArray::number(kHuge, 16) + "\r\n";
      reply.Stream = kHuge;
    }
    return reply;
  });
  const QString tooLarge = QStringLiteral("Ответ получен не полностью: больше %1 байт").arg(kCap);
  struct Case {
    const char *path;
    bool ok;
    std::int64_t maxRead;  // of the body, at the most
  } cases[] = {
      {"/exact", true, kCap},
      {"/announced", false, 0},  // refused before a byte of the body
      {"/unsized", false, kCap},
      {"/chunked", false, kCap},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    // The server's counter runs on across the rows, so each row is judged by the difference from
    // here.
    const std::int64_t streamedBefore = server.BytesStreamed();
    TWinHTTP http;
    http.MaxBodySize = kCap;
    bool ok = false;
    const QByteArray body = Get(http, Url(server, c.path), &ok);
    EXPECT_EQ(ok, c.ok);
    EXPECT_LE(http.BytesRead(), c.maxRead);
    // The count and the stream must agree, also when the transfer is cut off.
    EXPECT_EQ(body.size(), http.BytesRead());
    if (c.ok) {
      EXPECT_EQ(body.size(), kCap);
    } else {
      EXPECT_EQ(http.LastError(), tooLarge);
      // Less than 32 of the 64 MiB went out, which shows that the client stopped reading and did
      // not just discard the excess.
      EXPECT_LT(server.BytesStreamed() - streamedBefore, kHuge / 2);
    }
  }

  // Text answers are capped as pages whatever the client's own cap.
  TestHttpServer pages([](const HttpRequestSeen &) {
    HttpReply reply;
    reply.Bytes = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
    // One byte over the cap is the smallest body that has to fail.
    reply.Stream = kHttpPageCap + 1;
    reply.Close = true;
    return reply;
  });
  TWinHTTP http;
  QString text;
  EXPECT_FALSE(http.GetToString(Url(pages, "/page"), text));
  EXPECT_EQ(http.LastError(),
            QStringLiteral("Ответ получен не полностью: больше %1 байт").arg(kHttpPageCap));
  // Unlike the stream variant, which keeps the partial body, a failed text request leaves the
  // string empty.
  EXPECT_TRUE(text.isEmpty());
}

TEST(WinHTTP, NotModifiedGivesTheCachedBodyAndTheCacheServesWhenTheNetworkFails) {
  // The cache is shared by the whole process; an entry left from elsewhere could turn the first
  // request into a conditional one.
  THttpCache::Shared().Clear();
  // Held by pointer so that the server can be taken down in the middle of the test.
  auto server = std::make_unique<TestHttpServer>(ByPath);
  const QString url = Url(*server, "/tagged");
  TWinHTTP http;
  http.CacheOptions = hcoUseCache | hcoCacheIfNetFails;
  bool ok = false;
  EXPECT_EQ(Get(http, url, &ok), "cached body");
  EXPECT_TRUE(ok);
  EXPECT_EQ(Get(http, url, &ok), "cached body");
  EXPECT_TRUE(ok) << http.LastError().toStdString();
  // The status stays that of the server's real answer, although the call succeeds and the body
  // comes from the cache.
  EXPECT_EQ(http.StatusCode(), 304);
  const std::vector<HttpRequestSeen> seen = server->Requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].Header("If-None-Match"), "\"v1\"");
  EXPECT_TRUE(seen[1].Header("Pragma").isEmpty());

  server.reset();
  // Drops the kept connection, so the next request has to connect anew and meets a port where the
  // test's server no longer listens.
  http.Disconnect();
  EXPECT_EQ(Get(http, url, &ok), "cached body");
  EXPECT_TRUE(ok);

  TWinHTTP uncached;  // without the cache options nothing comes from the cache
  Get(uncached, url, &ok);
  EXPECT_FALSE(ok);
}

TEST(WinHTTP, ThroughTinyproxyTheCredentialsGoOnceAfter407) {
  if (!ProxyProcess::Installed(QStringLiteral("tinyproxy"))) GTEST_SKIP() << "no tinyproxy";
  auto proxy = ProxyProcess::Tinyproxy(QStringLiteral("trader"), QStringLiteral("s3cret"));
  ASSERT_TRUE(proxy->Running()) << proxy->Output().toStdString();
  TestHttpServer server(ByPath);

  struct Case {
    QString user, password;
    bool ok;
    int status;
    QString error;
  } cases[] = {
      {"trader", "s3cret", true, 200, {}},
      {QString(), QString(), false, 407, "Proxy Authentication Required"},  // final
      // tinyproxy refuses wrong credentials with 401; nothing is tried a third time.
      {"trader", "wrong", false, 401, "Unauthorized"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.user.toStdString() + "/" + c.password.toStdString());
    TWinHTTP http;
    http.ProxyHost = QStringLiteral("127.0.0.1");
    http.ProxyPort = proxy->Port();
    http.ProxyKind = 2;
    http.ProxyUser = c.user;
    http.ProxyPassword = c.password;
    bool ok = false;
    const QByteArray body = Get(http, Url(server, "/via"), &ok);
    EXPECT_EQ(ok, c.ok) << http.LastError().toStdString();
    EXPECT_EQ(http.StatusCode(), c.status);
    // With the retry the first refusal's page is not part of the body.
    if (c.ok) {
      // The refused rows carry the proxy's own error page, whose wording is not the client's
      // concern.
      EXPECT_EQ(body, "hello /via");
    }
    EXPECT_EQ(http.LastError(), c.error);
  }
  const std::vector<HttpRequestSeen> seen = server.Requests();
  // Of the three rows one gets through, and its first try without credentials ended at the proxy,
  // so the server sees a single request.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_FALSE(seen[0].Header("Via").isEmpty());  // it came through the proxy
}

TEST(WinHTTP, HttpsRefusesACertificateNobodyVouchesFor) {
  const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
  if (openssl.isEmpty()) GTEST_SKIP() << "no openssl";
  QTemporaryDir dir;
  const QString key = dir.filePath(QStringLiteral("key.pem"));
  const QString cert = dir.filePath(QStringLiteral("cert.pem"));
  QProcess req;
  // The -x509 option makes the certificate self-signed, and -nodes leaves the key unencrypted so
  // that the server can start without asking for a passphrase.
  req.start(openssl, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1",
                      "-days", "1", "-keyout", key, "-out", cert});
  ASSERT_TRUE(req.waitForFinished(30000));
  ASSERT_EQ(req.exitCode(), 0) << req.readAll().toStdString();
  const std::uint16_t port = FreeLoopbackPort();
  QProcess tls;
  // With both channels merged, the wait below finds ACCEPT whichever one it is printed on.
  tls.setProcessChannelMode(QProcess::MergedChannels);
  tls.start(openssl, {"s_server", "-accept", QStringLiteral("127.0.0.1:%1").arg(port), "-cert",
                      cert, "-key", key, "-www"});
  ASSERT_TRUE(tls.waitForStarted());
  // The server says ACCEPT once it listens.
  QByteArray said;
  const QDeadlineTimer listening(30000);
  while (!said.contains("ACCEPT") && tls.state() == QProcess::Running && !listening.hasExpired())
    if (tls.waitForReadyRead(int(listening.remainingTime()))) said += tls.readAll();
  ASSERT_TRUE(said.contains("ACCEPT")) << said.toStdString();
  TWinHTTP http;
  // Starts as true, so the false expected below has to come from the request itself.
  bool ok = true;
  const QByteArray body = Get(http, QStringLiteral("https://127.0.0.1:%1/").arg(port), &ok);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(body.isEmpty());
  EXPECT_EQ(http.Service(), kServiceHttps);
  EXPECT_TRUE(http.LastError().contains(QStringLiteral("certificate"), Qt::CaseInsensitive))
      << http.LastError().toStdString();
  // The server runs until it is killed; waiting afterwards lets the process end before its object
  // and the key files go away.
  tls.kill();
  tls.waitForFinished();
}

TEST(WinHTTP, UrlEncodeKeepsLettersDigitsAndUnderscore) {
  EXPECT_EQ(UrlEncode(QStringLiteral("a b-c")), "a+b%2Dc");
  EXPECT_EQ(UrlEncode(QStringLiteral("Zz_09")), "Zz_09");
  // The letter я is the single byte FF in 1251; in UTF-8 it would have become two escapes, %D1%8F.
  EXPECT_EQ(UrlEncode(QStringLiteral("я@.")), "%FF%40%2E");  // 1251 bytes
  EXPECT_EQ(UrlEncode(QString()), "");
}

TEST(WinHTTPThread, ReportsOnTheCreatingThreadWithTheBody) {
  TestHttpServer server(ByPath);
  TWinHTTPThread thread(Url(server, "/threaded"));
  bool done = false, onGui = false;
  // Set before Resume, so that the thread cannot finish without it.
  thread.OnTerminate = [&](TWinHTTPThread *t) {
    done = true;
    onGui = QThread::currentThread() == qApp->thread();
    EXPECT_FALSE(t->Failed());
    EXPECT_EQ(t->Stream().data(), "hello /threaded");
  };
  thread.Resume();
  QElapsedTimer timer;
  timer.start();
  // The report arrives through this thread's event loop, so events have to be processed while
  // waiting; a plain wait() here would not deliver it.
  while (!done && timer.elapsed() < 10000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_TRUE(done);
  EXPECT_TRUE(onGui);

  TWinHTTPThread failing(Url(server, "/missing"));
  failing.Resume();
  // No events are processed here: the result and the error text can be read as soon as the thread
  // has ended.
  failing.wait();
  EXPECT_TRUE(failing.Failed());
  EXPECT_EQ(failing.Client().LastError(), "Not Found");
}

TEST(WinHTTPThread, DestroyingARunningThreadEndsTheTransfer) {
  TestHttpServer server(ByPath);
  TWinHTTP client;  // supplied: it outlives the thread and stays usable
  // Atomic because the progress callback sets it on the worker thread while the test thread polls
  // it.
  std::atomic<bool> bodyStarted = false;
  client.OnProgress = [&](TWinHTTP *sender) {
    // Progress may be reported before any of the body is in, so the byte count decides.
    if (sender->BytesRead() > 0) bodyStarted = true;
  };
  QElapsedTimer timer;
  {
    TWinHTTPThread thread(Url(server, "/stall"), &client);
    thread.Resume();
    // The head and the first bytes are in: the transfer is under way and stalls.
    const QDeadlineTimer started(10000);
    while (!bodyStarted && !started.hasExpired()) QThread::msleep(1);
    ASSERT_TRUE(bodyStarted);
    // Started as the last step of the block, so the time measured is that of the thread's
    // destructor.
    timer.start();
  }
  // Cleared once the thread is gone, so nothing can be calling it at that moment.
  client.OnProgress = nullptr;
  // The stalled server still owes 8 of its 10 bytes, so a destructor that waited for the body
  // would overrun this.
  EXPECT_LT(timer.elapsed(), 3000);
  EXPECT_FALSE(client.Connected());
  bool ok = false;
  // The interrupted transfer must not spoil the client: it connects again and reads a whole new
  // answer.
  EXPECT_EQ(Get(client, Url(server, "/after"), &ok), "hello /after");
  EXPECT_TRUE(ok);
}
