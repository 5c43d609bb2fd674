// Download clients of the HTML view: the program's HTTP client with the internet cache
// and the process-wide proxy.
#include "controls/UnitDownloadClient.h"

#include <QBuffer>

#include "connection/UnitProxyInfo.h"
#include "connection/UnitWinHTTP.h"

namespace {

class THttpDownloadClient : public TDownloadClient {
 public:
  THttpDownloadClient() {
    http_.CacheOptions = hcoUseCache | hcoCacheIfNetFails;
    const TProxyInfo proxy = GetProxyInfo();
    if (proxy.Enabled) {
      http_.ProxyHost = proxy.Host;
      http_.ProxyPort = static_cast<std::uint16_t>(proxy.Port);
      http_.ProxyKind = proxy.Kind;
      if (proxy.Authenticate) {
        http_.ProxyUser = proxy.User;
        http_.ProxyPassword = proxy.Password;
      }
    }
  }

  bool GetToStream(const QString &url, QByteArray &body) override {
    body.clear();
    QBuffer buffer(&body);
    buffer.open(QIODevice::WriteOnly);
    return http_.GetToStream(url, buffer);
  }
  int StatusCode() const override { return http_.StatusCode(); }
  QString ContentType() const override { return http_.ContentType(); }
  bool Connected() const override { return http_.Connected(); }
  void Disconnect() override { http_.Disconnect(); }

 private:
  TWinHTTP http_;
};

}  // namespace

std::unique_ptr<TDownloadClient> CreateDownloadClient() {
  return std::make_unique<THttpDownloadClient>();
}
