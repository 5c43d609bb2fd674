// The HTML view against a loopback HTTP server: pictures arrive, and what a download
// of an earlier load reports is dropped.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QTest>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "tests/peers/HttpServerPeer.h"
#include "connection/UnitHttpCache.h"
#include "controls/UnitWTBrowser.h"

namespace {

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
  };

  ~TPictureServer() { Release(); }

  QString Url(const QString &path) const {
    return QString::fromLatin1(server_.BaseUrl()) + path;
  }
  void Set(const QByteArray &path, Reply reply) {
    std::lock_guard lock(mutex_);
    replies_[path] = std::move(reply);
  }
  void Release() { released_ = true; }
  int Served() const { return static_cast<int>(server_.Requests().size()); }

 private:
  HttpReply Answer(const HttpRequestSeen &request) {
    const QByteArray path = request.RequestLine.split(' ').value(1);
    Reply reply;
    {
      std::lock_guard lock(mutex_);
      reply = replies_.count(path) ? replies_[path] : Reply{"404 Not Found", "text/plain", "no"};
    }
    while (reply.held && !released_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const qsizetype blank = reply.status.indexOf(' ');
    return HttpReply::Make(reply.status.left(blank).toInt(), reply.status.mid(blank + 1),
                           reply.body, {"Content-Type: " + reply.contentType});
  }

  std::mutex mutex_;
  std::map<QByteArray, Reply> replies_;  // guarded by mutex_
  std::atomic<bool> released_{false};
  TestHttpServer server_{[this](const HttpRequestSeen &request) { return Answer(request); }};
};

class WTBrowser : public ::testing::Test {
 protected:
  void SetUp() override {
    THttpCache::Shared().Clear();
    view_.resize(300, 200);
    view_.show();
  }

  QColor PixelOf(const QString &src) {
    const QImage picture = view_.PictureOf(src);
    return picture.width() == 4 ? picture.pixelColor(0, 0) : QColor();
  }

  TPictureServer server_;
  TWTBrowser view_;
};

TEST_F(WTBrowser, PicturesArriveOncePerAddress) {
  server_.Set("/red.bmp", {"200 OK", "image/bmp", Bitmap(Qt::red)});
  // An earlier answer sits in the internet cache; the server says it is still good.
  THttpCache::Shared().Store(server_.Url("/not-modified.bmp"), {Bitmap(Qt::green), "image/gif", {}, {}});
  server_.Set("/not-modified.bmp", {"304 Not Modified", "image/gif", {}});
  server_.Set("/page.html", {"200 OK", "text/html", Bitmap(Qt::blue)});
  view_.SetBaseAddress(server_.Url("/dir/card.html"));
  const QString red = server_.Url("/red.bmp");
  view_.LoadHtml("<p>A <img src=\"" + red + "\"> and again <img src=\"" + red + "\"></p>" +
                 "<img src=\"../not-modified.bmp\"><img src=\"/page.html\">"
                 "<img src=\"?res:QUOTE_COPY#1\"><img src=\"?res:NO_SUCH#0\">");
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
  const int first = view_.Generation();
  view_.LoadHtml("<img src=\"" + server_.Url("/fast.bmp") + "\">");
  server_.Release();
  QTRY_COMPARE_WITH_TIMEOUT(PixelOf(server_.Url("/fast.bmp")), QColor(Qt::blue), 5000);
  EXPECT_TRUE(view_.PictureOf(server_.Url("/slow.bmp")).isNull());
  EXPECT_FALSE(view_.ImageLoaded(first, 0));
  EXPECT_TRUE(view_.ImageLoaded(view_.Generation(), 0));
}

TEST(CacheData, DecodesByContentWhenTheLabelLies) {
  TCacheData entry("x");
  entry.Status = 200;
  entry.HasStream = true;
  entry.ContentType = "image/gif; charset=x";
  entry.Stream = Bitmap(Qt::red);
  ASSERT_TRUE(entry.DecodePicture());
  EXPECT_EQ(entry.Graphic.pixelColor(0, 0), QColor(Qt::red));

  TCacheData broken("y");
  broken.Status = 200;
  broken.HasStream = true;
  broken.ContentType = "image/jpeg";
  broken.Stream = QByteArray("\xFF\xD8 not really a jpeg at all", 28);
  EXPECT_FALSE(broken.DecodePicture());
  EXPECT_EQ(broken.Status, -1);
}

}  // namespace
