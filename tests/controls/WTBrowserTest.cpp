// The HTML view against a loopback HTTP server, fetching through the program's own
// downloader: pictures arrive, an oversized one is cut off, and what a download of an
// earlier load reports is dropped.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QTest>

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "connection/UnitHttpCache.h"
#include "controls/UnitWTBrowser.h"
#include "shell/UnitControlsWiring.h"
#include "tests/peers/HttpServerPeer.h"

namespace {

// BMP is stored without loss, so the colour can be compared exactly after decoding. The 4 by 3
// size tells a real picture from the 1 by 1 placeholder.
QByteArray Bitmap(QColor color) {
  QImage image(4, 3, QImage::Format_RGB32);
  image.fill(color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "BMP");
  return bytes;
}

// Serves fixed replies by path; a path can be held back until released.
class TPictureServer {
 public:
  struct Reply {
    QByteArray status = "200 OK";
    QByteArray contentType = "image/bmp";
    QByteArray body;
    bool held = false;
    std::int64_t streamed = 0;  // a body of this many filler bytes instead
  };

  // Lets a handler that is still waiting on a held path leave its loop before the members are
  // destroyed.
  ~TPictureServer() { Release(); }

  QString Url(const QString &path) const {
    return QString::fromLatin1(server_.BaseUrl()) + path;
  }
  // Locked because the server's handler reads the map while the test may still be adding paths.
  void Set(const QByteArray &path, Reply reply) {
    std::lock_guard lock(mutex_);
    replies_[path] = std::move(reply);
  }
  // One way only: after this call, held replies go out without waiting.
  void Release() { released_ = true; }
  int Served() const { return static_cast<int>(server_.Requests().size()); }
  std::int64_t Streamed() const { return server_.BytesStreamed(); }

 private:
  HttpReply Answer(const HttpRequestSeen &request) {
    // The second word of the request line is the path: "GET /red.bmp HTTP/1.1" gives "/red.bmp".
    const QByteArray path = request.RequestLine.split(' ').value(1);
    Reply reply;
    {
      std::lock_guard lock(mutex_);
      // Copied so that the lock is free during the wait below; otherwise one held path would block
      // the others and Set(). A path that was not set gets a 404.
      reply = replies_.count(path) ? replies_[path] : Reply{"404 Not Found", "text/plain", "no"};
    }
    while (reply.held && !released_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (reply.streamed > 0) {
      HttpReply streamed;
      // The header promises the full length, so the client learns the size before the filler bytes
      // come.
      streamed.Bytes = "HTTP/1.1 " + reply.status + "\r\nContent-Type: " + reply.contentType +
                       "\r\nContent-Length: " + QByteArray::number(reply.streamed) + "\r\n\r\n";
      streamed.Stream = reply.streamed;
      return streamed;
    }
    // Splits at the first blank only, so "404 Not Found" becomes 404 and "Not Found".
    const qsizetype blank = reply.status.indexOf(' ');
    return HttpReply::Make(reply.status.left(blank).toInt(), reply.status.mid(blank + 1),
                           reply.body, {"Content-Type: " + reply.contentType});
  }

  std::mutex mutex_;
  std::map<QByteArray, Reply> replies_;  // guarded by mutex_
  std::atomic<bool> released_{false};
  // Last, so the handler finds the mutex, map and flag built, and the server is destroyed before
  // them.
  TestHttpServer server_{[this](const HttpRequestSeen &request) { return Answer(request); }};
};

class WTBrowser : public ::testing::Test {
 protected:
  void SetUp() override {
    // The cache is shared by the whole process; a picture left by an earlier test would change
    // what is requested here.
    THttpCache::Shared().Clear();
    view_.resize(300, 200);
    view_.show();
  }

  // An invalid colour stands for a picture that has not arrived, so a polling comparison keeps
  // waiting instead of reading the placeholder.
  QColor PixelOf(const QString &src) {
    const QImage picture = view_.PictureOf(src);
    return picture.width() == 4 ? picture.pixelColor(0, 0) : QColor();
  }

  // Optional so that a test can take the downloader away. As the first member it is destroyed
  // after the view that downloads through it.
  std::optional<TControlsWiring> wiring_{std::in_place};
  TPictureServer server_;
  TWTBrowser view_;
};

TEST_F(WTBrowser, PicturesArriveOncePerAddress) {
  server_.Set("/red.bmp", {"200 OK", "image/bmp", Bitmap(Qt::red)});
  // An earlier answer sits in the internet cache; the server says it is still good.
  THttpCache::Shared().Store(server_.Url("/not-modified.bmp"), {Bitmap(Qt::green), "image/gif", {}, {}});
  // The reply has no body, so the green picture can only come from the cache entry stored above.
  server_.Set("/not-modified.bmp", {"304 Not Modified", "image/gif", {}});
  server_.Set("/page.html", {"200 OK", "text/html", Bitmap(Qt::blue)});
  // Relative addresses resolve against /dir/, so "../not-modified.bmp" becomes
  // "/not-modified.bmp".
  view_.SetBaseAddress(server_.Url("/dir/card.html"));
  const QString red = server_.Url("/red.bmp");
  view_.LoadHtml("<p>A <img src=\"" + red + "\"> and again <img src=\"" + red + "\"></p>" +
                 "<img src=\"../not-modified.bmp\"><img src=\"/page.html\">"
                 "<img src=\"?res:QUOTE_COPY#1\"><img src=\"?res:NO_SUCH#0\">");
  // Six image tags give three entries: the repeated red address shares one and the two ?res:
  // pictures need no download. The server is accordingly asked three times.
  EXPECT_EQ(view_.Cache().Count(), 3);
  EXPECT_EQ(view_.Cache().Items(1)->URL, server_.Url("/not-modified.bmp"));
  QTRY_COMPARE_WITH_TIMEOUT(PixelOf(red), QColor(Qt::red), 5000);
  QTRY_COMPARE_WITH_TIMEOUT(PixelOf("../not-modified.bmp"), QColor(Qt::green), 5000);
  QTRY_VERIFY_WITH_TIMEOUT(!view_.Downloading(), 5000);
  EXPECT_EQ(server_.Served(), 3);
  EXPECT_EQ(view_.Cache().Items(2)->Status, 200);
  EXPECT_FALSE(view_.Cache().Items(2)->DecodePicture()) << "text/html is no picture";
  EXPECT_EQ(view_.PictureOf("?res:NO_SUCH#0").size(), QSize(1, 1));
}

TEST_F(WTBrowser, NoPicturesNoDownload) {
  view_.LoadHtml("<b>plain</b>");
  EXPECT_FALSE(view_.Downloading());
  EXPECT_EQ(view_.Cache().Count(), 0);
  EXPECT_EQ(view_.toPlainText(), "plain");
}

TEST_F(WTBrowser, StaleGenerationIsDropped) {
  server_.Set("/slow.bmp", {"200 OK", "image/bmp", Bitmap(Qt::red), true});
  server_.Set("/fast.bmp", {"200 OK", "image/bmp", Bitmap(Qt::blue)});
  view_.LoadHtml("<img src=\"" + server_.Url("/slow.bmp") + "\">");
  // Kept to report a picture under the earlier load's number later; the same index 0 is refused
  // for it and accepted for the current load.
  const int first = view_.Generation();
  view_.LoadHtml("<img src=\"" + server_.Url("/fast.bmp") + "\">");
  // Released only after the second load has begun, so the slow reply belongs to a load that is
  // already over.
  server_.Release();
  QTRY_COMPARE_WITH_TIMEOUT(PixelOf(server_.Url("/fast.bmp")), QColor(Qt::blue), 5000);
  EXPECT_TRUE(view_.PictureOf(server_.Url("/slow.bmp")).isNull());
  EXPECT_FALSE(view_.ImageLoaded(first, 0));
  EXPECT_TRUE(view_.ImageLoaded(view_.Generation(), 0));
}

TEST_F(WTBrowser, AnOversizedPictureKeepsItsPlaceholderAndIsNotReadWhole) {
  constexpr std::int64_t kHuge = 256 * 1024 * 1024;
  server_.Set("/huge.bmp", {"200 OK", "image/bmp", {}, false, kHuge});
  server_.Set("/after.bmp", {"200 OK", "image/bmp", Bitmap(Qt::red)});
  const QString huge = server_.Url("/huge.bmp"), after = server_.Url("/after.bmp");
  view_.LoadHtml("<img src=\"" + huge + "\"><img src=\"" + after + "\">");
  QTRY_COMPARE_WITH_TIMEOUT(PixelOf(after), QColor(Qt::red), 5000);
  QTRY_VERIFY_WITH_TIMEOUT(!view_.Downloading(), 5000);
  EXPECT_EQ(view_.PictureOf(huge).size(), QSize(1, 1));
  EXPECT_FALSE(view_.Cache().Items(0)->HasStream);
  // A quarter, 64 MiB, is a wide margin: the server may have handed over more than the client read
  // before the connection was cut.
  EXPECT_LT(server_.Streamed(), kHuge / 4);
}

TEST_F(WTBrowser, WithoutADownloaderPicturesKeepTheirPlaceholders) {
  server_.Set("/red.bmp", {"200 OK", "image/bmp", Bitmap(Qt::red)});
  wiring_.reset();
  view_.LoadHtml("<img src=\"" + server_.Url("/red.bmp") + "\">");
  EXPECT_FALSE(view_.Downloading());
  // The entry is made and stays at status 100, with no request sent.
  EXPECT_EQ(view_.Cache().Items(0)->Status, 100);
  EXPECT_EQ(server_.Served(), 0);
}

// The program's downloader itself: what a reply brings, and that a cancelled one never
// arrives.
class HttpDownloader : public ::testing::Test {
 protected:
  TPictureServer server_;
  std::unique_ptr<TDownloader> downloader_ = CreateHttpDownloader();
};

TEST_F(HttpDownloader, DeliversBodyOrErrorTextOnTheGuiThread) {
  server_.Set("/red.bmp", {"200 OK", "image/bmp", Bitmap(Qt::red)});
  server_.Set("/big.bmp", {"200 OK", "image/bmp", {}, false, 64 * 1024});
  // A failure does not always show in the status: the big reply is a proper 200, yet its 65536
  // bytes exceed the limit of 1024, so it fails with an empty body.
  struct Case {
    const char *path;
    std::int64_t maxBytes;
    bool ok;
    int status;
    QString error;
  } cases[] = {
      {"/red.bmp", 1024, true, 200, {}},
      {"/missing.bmp", 1024, false, 404, "Not Found"},
      {"/big.bmp", 1024, false, 200, "Ответ получен не полностью: больше 1024 байт"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    // Declared before the download and so destroyed after it, because the callback writes to it.
    std::optional<TDownloadReply> reply;
    bool onGui = false;
    const std::unique_ptr<TDownload> download =
        downloader_->Start(server_.Url(c.path), c.maxBytes, [&](TDownloadReply r) {
          onGui = QThread::currentThread() == qApp->thread();
          reply = std::move(r);
        });
    QTRY_VERIFY_WITH_TIMEOUT(reply.has_value(), 5000);
    EXPECT_TRUE(onGui);
    EXPECT_EQ(reply->Ok, c.ok);
    EXPECT_EQ(reply->StatusCode, c.status);
    EXPECT_EQ(reply->ErrorText, c.error);
    if (c.ok) {
      EXPECT_EQ(reply->Body, Bitmap(Qt::red));
      EXPECT_EQ(reply->ContentType, "image/bmp");
    } else {
      EXPECT_TRUE(reply->Body.isEmpty());
    }
  }
}

TEST_F(HttpDownloader, ACancelledDownloadNeverArrives) {
  server_.Set("/held.bmp", {"200 OK", "image/bmp", Bitmap(Qt::red), true});
  bool delivered = false;
  std::unique_ptr<TDownload> download =
      downloader_->Start(server_.Url("/held.bmp"), 1024, [&](TDownloadReply) { delivered = true; });
  // The request must have reached the server, so that the cancelling meets a transfer in progress
  // and not one yet to start.
  QTRY_COMPARE_WITH_TIMEOUT(server_.Served(), 1, 5000);
  // Returns once the worker has ended, and the worker posts the aborted transfer's
  // reply on its way out: the processing below runs that delivery.
  download->Cancel();
  server_.Release();
  QCoreApplication::processEvents();
  EXPECT_FALSE(delivered);
}

TEST(CacheData, DecodesByContentWhenTheLabelLies) {
  TCacheData entry("x");
  entry.Status = 200;
  entry.HasStream = true;
  // The bytes are a BMP under a GIF label with a parameter; decoding succeeds because the content
  // decides.
  entry.ContentType = "image/gif; charset=x";
  entry.Stream = Bitmap(Qt::red);
  ASSERT_TRUE(entry.DecodePicture());
  EXPECT_EQ(entry.Graphic.pixelColor(0, 0), QColor(Qt::red));

  TCacheData broken("y");
  broken.Status = 200;
  broken.HasStream = true;
  broken.ContentType = "image/jpeg";
  // Starts with the two bytes that open a JPEG but holds no picture, so decoding fails and the
  // status changes from 200 to -1.
  broken.Stream = QByteArray("\xFF\xD8 not really a jpeg at all", 28);
  EXPECT_FALSE(broken.DecodePicture());
  EXPECT_EQ(broken.Status, -1);
}

}  // namespace
