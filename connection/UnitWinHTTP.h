// TWinHTTP and TWinHTTPThread: the program's small HTTP GET client (account sign-in,
// pictures of the HTML view, update downloads) over libcurl, one GET run on a worker
// thread, and the form encoder that puts a login into a URL.
#pragma once

#include <QBuffer>
#include <QString>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class QIODevice;

// Cache options.
inline constexpr std::uint8_t hcoUseCache = 1;
// Together with hcoUseCache: a failed network gives the cached body.
inline constexpr std::uint8_t hcoCacheIfNetFails = 2;

// Caps on an answer's body, by use: a transfer is aborted as soon as its body would pass
// the cap, so that an answer never grows without bound in memory.
inline constexpr std::int64_t kHttpPictureCap = 8 * 1024 * 1024;
inline constexpr std::int64_t kHttpPageCap = 1024 * 1024;  // pages and account answers
inline constexpr std::int64_t kHttpDefaultCap = 32 * 1024 * 1024;

// The URL's scheme as the connection's service.
inline constexpr std::int32_t kServiceHttp = 3;
inline constexpr std::int32_t kServiceHttps = 4;

struct TProxyInfo;

class TWinHTTP {
 public:
  TWinHTTP();
  ~TWinHTTP();
  TWinHTTP(const TWinHTTP &) = delete;
  TWinHTTP &operator=(const TWinHTTP &) = delete;

  // GETs the URL and writes the body into the stream (opened for writing). Failures
  // return false and leave a text in LastError(); nothing throws.
  bool GetToStream(const QString &url, QIODevice &stream);
  // The whole body as text (code page 1251, as the account server answers), capped as
  // a page at the most.
  bool GetToString(const QString &url, QString &text);
  // Ends the connection. From another thread while a transfer runs it only aborts the
  // transfer; the transferring thread closes the handles when its request returns.
  void Disconnect();

  // Settings, filled in before a request.
  std::uint8_t CacheOptions = 0;
  // Bodies longer than this fail without being read further.
  std::int64_t MaxBodySize = kHttpDefaultCap;
  std::function<void(TWinHTTP *sender)> OnProgress;
  QString ProxyHost;            // empty: direct
  std::uint16_t ProxyPort = 0;  // 0: the host alone
  QString ProxyUser;            // sent once when the proxy answers 407
  QString ProxyPassword;
  std::uint8_t ProxyKind = 2;  // 0 SOCKS4, 1 SOCKS5, other: HTTP proxy
  // Takes the proxy of the program's connection settings, with its credentials when it
  // asks for them; a disabled proxy leaves the client going direct.
  void UseProxy(const TProxyInfo &proxy);
  // More trusted authorities for https, besides the system's folder of them; empty: the
  // system's alone.
  QString CaFile;

  // What the last request found.
  bool Connected() const { return connected_; }
  bool Aborted() const { return aborted_; }
  int StatusCode() const { return statusCode_; }
  const QString &ContentType() const { return contentType_; }
  const QString &LastError() const { return lastError_; }
  const QStringList &Headers() const { return headers_; }
  bool LengthKnown() const { return lengthKnown_; }
  std::int64_t ContentLength() const { return contentLength_; }
  std::int64_t BytesRead() const { return bytesRead_; }
  const QString &Url() const { return url_; }
  const QString &Host() const { return host_; }
  const QString &UserName() const { return userName_; }
  const QString &Password() const { return password_; }
  const QString &Path() const { return path_; }
  std::uint16_t Port() const { return port_; }
  std::int32_t Service() const { return service_; }

 private:
  struct Handles;
  struct Transfer;

  friend class TWinHTTPThread;

  bool GetCapped(const QString &url, QIODevice &stream, std::int64_t cap);
  bool DoGet(const QString &url, QIODevice &stream, std::int64_t cap);
  bool Connect(const QString &url);
  void DisconnectNow();
  // Safe from any thread: ends the transfer in progress, or the next one before it
  // starts, until the next Disconnect.
  void RequestAbort();
  bool Stopping() const { return aborted_ || abortRequested_; }
  QString ConnectionKey() const;
  void OpenSession();
  void CloseHandles();
  void ClearReply();
  // Runs the prepared request to its end; the code of the transfer.
  int Perform(Transfer &transfer);
  bool SetError(bool condition, int code, const QString &fallback = {});
  bool FinishFromCache(QIODevice &stream);

  static std::size_t HeaderCallback(char *data, std::size_t size, std::size_t n, void *self);
  static std::size_t WriteCallback(char *data, std::size_t size, std::size_t n, void *self);

  std::unique_ptr<Handles> handles_;
  // Guards transferring_, closeWhenDone_ and handles_ against the wake-up from
  // another thread.
  std::mutex transferLock_;
  bool transferring_ = false;
  bool closeWhenDone_ = false;
  std::atomic<bool> abortRequested_{false};

  std::atomic<bool> connected_{false};
  std::atomic<bool> aborted_{false};
  int statusCode_ = 0;
  QString contentType_;
  QString lastError_;
  QStringList headers_;
  bool lengthKnown_ = false;
  std::int64_t contentLength_ = 0;
  std::int64_t bytesRead_ = 0;
  QString url_;
  QString host_;
  QString userName_;
  QString password_;
  QString path_;
  std::uint16_t port_ = 80;
  std::int32_t service_ = 0;
  QString scheme_;
};

// One GET on a worker thread. OnTerminate runs on the thread that created it once
// the GET has ended; the owner then reads Failed(), Stream() and the client's error.
class TWinHTTPThread : public QThread {
 public:
  // Without a supplied client or stream the thread creates and owns its own; the
  // caller fills in the client's proxy settings before Resume.
  explicit TWinHTTPThread(const QString &url, TWinHTTP *client = nullptr,
                          QBuffer *stream = nullptr);
  // A running GET is aborted first, then the thread is waited for.
  ~TWinHTTPThread() override;

  void Resume() { start(); }

  QString Url;
  std::function<void(TWinHTTPThread *sender)> OnTerminate;

  bool Failed() const { return failed_; }
  bool Running() const { return running_; }
  TWinHTTP &Client() const { return *client_; }
  QBuffer &Stream() const { return *stream_; }

 protected:
  void run() override;
  // Aborts a running GET and waits for the thread. A subclass with a run of its own
  // calls it from its destructor, while its part of the object still exists.
  void AbortAndWait();

 private:
  std::unique_ptr<TWinHTTP> ownClient_;
  std::unique_ptr<QBuffer> ownStream_;
  TWinHTTP *client_;
  QBuffer *stream_;
  std::atomic<bool> failed_{false};
  std::atomic<bool> running_{false};
};

// Form encoding of code page 1251 bytes: blank is "+", A-Z, a-z, 0-9 and "_" stay,
// every other byte is "%" and two upper-case hexadecimal digits.
QString UrlEncode(const QString &text);
