/*
 * Downloads a URL on a worker thread and hands the reply back on the thread where the downloader's
 * receiver object was made. THttpDownloader starts a THttpDownload, which owns the
 * TDownloadThread; the thread posts its reply to the receiver, and Deliver calls the callback. The
 * shared TDelivery record links both sides: a queued reply keeps it alive after the download is
 * gone, and its Cancelled flag then silences that reply. Cancel and destruction belong on the
 * delivering thread, as the record has no lock.
 */
#include "shell/UnitControlsWiring.h"

#include <QMetaObject>
#include <QObject>

#include "connection/UnitProxyInfo.h"
#include "connection/UnitWinHTTP.h"
#include "core/UnitErrorGuard.h"

namespace {

// What a download and its delivery share; touched on the delivering thread only.
struct TDelivery {
  bool Cancelled = false;
  TDownloader::TOnDone OnDone;
};

void Deliver(TDelivery &delivery, TDownloadReply &reply) {
  if (delivery.Cancelled || !delivery.OnDone) return;
  // Taken out first: the receiver may destroy the download, and with it the delivery's
  // other owner.
  const TDownloader::TOnDone done = std::move(delivery.OnDone);
  // A moved-from std::function has an unspecified state, so it is emptied explicitly; a second
  // delivery then finds nothing to call.
  delivery.OnDone = nullptr;
  GuardBoundary("TDownloader.Deliver", [&] { done(std::move(reply)); });
}

class TDownloadThread : public TWinHTTPThread {
 public:
  TDownloadThread(const QString &url, QObject *receiver, std::shared_ptr<TDelivery> delivery)
      : TWinHTTPThread(url), receiver_(receiver), delivery_(std::move(delivery)) {}
  // The thread has to stop here, while delivery_ and receiver_ still exist, because run() uses
  // both at its end.
  ~TDownloadThread() override { AbortAndWait(); }

 protected:
  void run() override {
    TWinHTTPThread::run();
    TDownloadReply reply;
    reply.Ok = !Failed();
    reply.StatusCode = Client().StatusCode();
    if (reply.Ok) {
      reply.ContentType = Client().ContentType();
      reply.Body = Stream().buffer();
    } else {
      reply.ErrorText = Client().LastError();
    }
    // Queued, so the callback runs from the receiver's event loop and not on this worker thread.
    // The lambda is mutable because Deliver moves the reply on.
    QMetaObject::invokeMethod(
        receiver_,
        [delivery = delivery_, reply = std::move(reply)]() mutable { Deliver(*delivery, reply); },
        Qt::QueuedConnection);
  }

 private:
  QObject *receiver_;  // outlives the thread: its download holds it
  std::shared_ptr<TDelivery> delivery_;
};

class THttpDownload : public TDownload {
 public:
  THttpDownload(const QString &url, std::int64_t maxBytes, TDownloader::TOnDone onDone,
                std::shared_ptr<QObject> receiver)
      : receiver_(std::move(receiver)), delivery_(std::make_shared<TDelivery>()) {
    delivery_->OnDone = std::move(onDone);
    thread_ = std::make_unique<TDownloadThread>(url, receiver_.get(), delivery_);
    // The client is set up before Resume(), while the thread is not yet using it.
    TWinHTTP &http = thread_->Client();
    http.CacheOptions = hcoUseCache | hcoCacheIfNetFails;
    http.MaxBodySize = maxBytes;
    http.UseProxy(GetProxyInfo());
    thread_->Resume();
  }
  ~THttpDownload() override { Cancel(); }

  void Cancel() override {
    // The flag is set before the wait: a reply posted while the thread winds down is then dropped
    // by Deliver. Calling Cancel again, as the destructor does, is harmless.
    delivery_->Cancelled = true;
    delivery_->OnDone = nullptr;
    thread_.reset();  // aborts a transfer in progress and waits for the thread
  }

 private:
  std::shared_ptr<QObject> receiver_;
  std::shared_ptr<TDelivery> delivery_;
  std::unique_ptr<TDownloadThread> thread_;
};

class THttpDownloader : public TDownloader {
 public:
  std::unique_ptr<TDownload> Start(const QString &url, std::int64_t maxBytes,
                                   TOnDone onDone) override {
    return std::make_unique<THttpDownload>(url, maxBytes, std::move(onDone), receiver_);
  }

 private:
  // Lives as long as any download still delivers to it.
  std::shared_ptr<QObject> receiver_ = std::make_shared<QObject>();
};

}  // namespace

std::unique_ptr<TDownloader> CreateHttpDownloader() {
  return std::make_unique<THttpDownloader>();
}

// downloader_ is declared before installed_, so it exists when installed and is destroyed after
// the installation is withdrawn.
TControlsWiring::TControlsWiring()
    : downloader_(CreateHttpDownloader()), installed_(DownloaderUp, *downloader_) {}

TControlsWiring::~TControlsWiring() = default;
