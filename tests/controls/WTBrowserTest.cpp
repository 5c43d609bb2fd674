// The HTML view against a loopback HTTP server: pictures arrive, and what a download
// of an earlier load reports is dropped.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QTest>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "UnitDownloadClient.h"
#include "UnitWTBrowser.h"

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

  TPictureServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length);
    port_ = ntohs(address.sin_port);
    ::listen(listener_, 8);
    thread_ = std::thread([this] { Serve(); });
  }
  ~TPictureServer() {
    stop_ = true;
    Release();
    thread_.join();
    ::close(listener_);
  }

  QString Url(const QString &path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
  }
  void Set(const QByteArray &path, Reply reply) {
    std::lock_guard lock(mutex_);
    replies_[path] = std::move(reply);
  }
  void Release() { released_ = true; }
  int Served() const { return served_; }

 private:
  void Serve() {
    while (!stop_) {
      pollfd wait{listener_, POLLIN, 0};
      if (::poll(&wait, 1, 50) <= 0) continue;
      const int client = ::accept(listener_, nullptr, nullptr);
      if (client < 0) continue;
      QByteArray request;
      char chunk[1024];
      while (!request.contains("\r\n\r\n")) {
        const ssize_t got = ::recv(client, chunk, sizeof chunk, 0);
        if (got <= 0) break;
        request.append(chunk, got);
      }
      const QByteArray path = request.split(' ').value(1);
      Reply reply;
      {
        std::lock_guard lock(mutex_);
        reply = replies_.count(path) ? replies_[path] : Reply{"404 Not Found", "text/plain", "no"};
      }
      while (reply.held && !released_ && !stop_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      const QByteArray head = "HTTP/1.0 " + reply.status + "\r\nContent-Type: " + reply.contentType +
                              "\r\nContent-Length: " + QByteArray::number(reply.body.size()) +
                              "\r\n\r\n";
      ::send(client, head.constData(), head.size(), MSG_NOSIGNAL);
      ::send(client, reply.body.constData(), reply.body.size(), MSG_NOSIGNAL);
      ::close(client);
      ++served_;
    }
  }

  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::map<QByteArray, Reply> replies_;  // guarded by mutex_
  std::atomic<bool> stop_{false};
  std::atomic<bool> released_{false};
  std::atomic<int> served_{0};
};

// A plain HTTP/1.0 GET over a socket, ended early by Disconnect from any thread.
class TLoopbackClient : public TDownloadClient {
 public:
  bool GetToStream(const QString &url, QByteArray &body) override {
    status_ = 0;
    contentType_.clear();
    const QUrl parsed(url);
    if (parsed.host() != u"127.0.0.1") return false;
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(parsed.port(80)));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
      ::close(s);
      return false;
    }
    connected_ = true;
    const QByteArray request = "GET " + parsed.path().toUtf8() + " HTTP/1.0\r\n\r\n";
    ::send(s, request.constData(), request.size(), MSG_NOSIGNAL);
    QByteArray reply;
    char chunk[1024];
    while (!stopped_) {
      pollfd wait{s, POLLIN, 0};
      if (::poll(&wait, 1, 20) <= 0) continue;
      const ssize_t got = ::recv(s, chunk, sizeof chunk, 0);
      if (got <= 0) break;
      reply.append(chunk, got);
    }
    ::close(s);
    connected_ = false;
    const qsizetype split = reply.indexOf("\r\n\r\n");
    if (stopped_ || split < 0) return false;
    const QList<QByteArray> lines = reply.left(split).split('\n');
    status_ = lines.value(0).split(' ').value(1).toInt();
    for (const QByteArray &line : lines) {
      if (line.toLower().startsWith("content-type:")) contentType_ = line.mid(13).trimmed();
    }
    body = reply.mid(split + 4);
    return status_ == 200 || status_ == 304;
  }
  int StatusCode() const override { return status_; }
  QString ContentType() const override { return contentType_; }
  bool Connected() const override { return connected_; }
  void Disconnect() override { stopped_ = true; }

 private:
  std::atomic<bool> stopped_{false};
  std::atomic<bool> connected_{false};
  int status_ = 0;
  QString contentType_;
};

class WTBrowser : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDownloadClientFactory([] { return std::make_unique<TLoopbackClient>(); });
    view_.resize(300, 200);
    view_.show();
  }
  void TearDown() override { SetDownloadClientFactory({}); }

  QColor PixelOf(const QString &src) {
    const QImage picture = view_.PictureOf(src);
    return picture.width() == 4 ? picture.pixelColor(0, 0) : QColor();
  }

  TPictureServer server_;
  TWTBrowser view_;
};

TEST_F(WTBrowser, PicturesArriveOncePerAddress) {
  server_.Set("/red.bmp", {"200 OK", "image/bmp", Bitmap(Qt::red)});
  server_.Set("/not-modified.bmp", {"304 Not Modified", "image/gif", Bitmap(Qt::green)});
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
