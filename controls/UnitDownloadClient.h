// The HTTP client the HTML view fetches its pictures with: one client a download thread, used on that thread only, except that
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

// A client with the internet cache and the process-wide proxy applied.
std::unique_ptr<TDownloadClient> CreateDownloadClient();
