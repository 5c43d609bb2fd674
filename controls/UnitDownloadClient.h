// The HTTP client the HTML view fetches its pictures with, as the connection layer
// provides it: one client a download thread, used on that thread only, except that
// Disconnect may come from another thread to end a read in progress.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

class TDownloadClient {
 public:
  virtual ~TDownloadClient() = default;
  // True when the reply was complete with status 200 or 304 (a cached copy).
  virtual bool GetToStream(const QString &url, QByteArray &body) = 0;
  virtual int StatusCode() const = 0;
  virtual QString ContentType() const = 0;
  virtual bool Connected() const = 0;
  virtual void Disconnect() = 0;
};

// The connection layer registers the maker of its clients (with the internet cache
// and the proxy settings applied); without one, pictures are not fetched.
using TDownloadClientFactory = std::function<std::unique_ptr<TDownloadClient>()>;
void SetDownloadClientFactory(TDownloadClientFactory factory);
std::unique_ptr<TDownloadClient> CreateDownloadClient();
