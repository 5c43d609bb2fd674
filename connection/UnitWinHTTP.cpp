/*
 * Fetches http and https addresses through libcurl into a stream or a string, with an optional
 * proxy, a size cap and revalidation of cached bodies. A get marks itself as transferring, opens
 * or reuses a session, and drives curl on the calling thread while the callbacks parse headers and
 * write the body. The outcome is then judged from the flags the callbacks left before curl's own
 * code is considered. Another thread may ask for a stop, but a session in use is closed by the
 * transferring thread once its request has returned. A worker thread class runs one such get in
 * the background.
 */
#include "connection/UnitWinHTTP.h"

#include <curl/curl.h>
#include <QIODevice>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "connection/UnitHttpCache.h"
#include "connection/UnitProxyInfo.h"
#include "core/MySSL.h"
#include "core/UnitErrorGuard.h"
#include "core/base/UnitStrUtils.h"

namespace {

const char kAgent[] = "Mozilla/3.0 (compatible)";
constexpr qsizetype kBlock = 1024;
constexpr long kConnectTimeoutMs = 60000;
// A transfer that moves no byte for this long has stalled.
constexpr long kStallSeconds = 60;
constexpr int kPollMs = 1000;

// libcurl, with what it brings along (its TLS, Kerberos, LDAP and SSH libraries, some
// twenty in all), is loaded with the first request rather than with the program: a
// start to the login form needs none of it. Every entry point is bound, or none is.
struct TCurlApi {
  // decltype takes each signature from curl's header without referring to the symbol, so the
  // program does not need the library at link time. A new curl call needs a member here and a
  // binding in LoadCurl.
  decltype(&::curl_global_init) global_init = nullptr;
  decltype(&::curl_free) free = nullptr;
  decltype(&::curl_url) url = nullptr;
  decltype(&::curl_url_set) url_set = nullptr;
  decltype(&::curl_url_get) url_get = nullptr;
  decltype(&::curl_url_cleanup) url_cleanup = nullptr;
  decltype(&::curl_easy_init) easy_init = nullptr;
  decltype(&::curl_easy_setopt) easy_setopt = nullptr;
  decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&::curl_easy_strerror) easy_strerror = nullptr;
  decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&::curl_multi_init) multi_init = nullptr;
  decltype(&::curl_multi_add_handle) multi_add_handle = nullptr;
  decltype(&::curl_multi_remove_handle) multi_remove_handle = nullptr;
  decltype(&::curl_multi_perform) multi_perform = nullptr;
  decltype(&::curl_multi_info_read) multi_info_read = nullptr;
  decltype(&::curl_multi_poll) multi_poll = nullptr;
  decltype(&::curl_multi_wakeup) multi_wakeup = nullptr;
  decltype(&::curl_multi_cleanup) multi_cleanup = nullptr;
  decltype(&::curl_slist_append) slist_append = nullptr;
  decltype(&::curl_slist_free_all) slist_free_all = nullptr;
};

constexpr const char *kCurlLibraryName = "libcurl.so.4";

TCurlApi gCurl;                      // written once, before gCurlLoaded is set
std::atomic<bool> gCurlLoaded{false};

// True once the library is loaded and initialised; false for good when it cannot be.
// It stays loaded to the end of the process.
bool LoadCurl() {
  static std::once_flag once;
  // The table is filled in a local copy and published only when complete. The release store,
  // paired with the acquire load below, makes gCurl visible in full to any thread that reads true.
  std::call_once(once, [] {
    void *handle = OpenSystemLibrary(kCurlLibraryName);
    if (!handle) return;
    TCurlApi api;
    bool all = true;
    all &= BindLibraryEntry(handle, "curl_global_init", api.global_init);
    all &= BindLibraryEntry(handle, "curl_free", api.free);
    all &= BindLibraryEntry(handle, "curl_url", api.url);
    all &= BindLibraryEntry(handle, "curl_url_set", api.url_set);
    all &= BindLibraryEntry(handle, "curl_url_get", api.url_get);
    all &= BindLibraryEntry(handle, "curl_url_cleanup", api.url_cleanup);
    all &= BindLibraryEntry(handle, "curl_easy_init", api.easy_init);
    all &= BindLibraryEntry(handle, "curl_easy_setopt", api.easy_setopt);
    all &= BindLibraryEntry(handle, "curl_easy_getinfo", api.easy_getinfo);
    all &= BindLibraryEntry(handle, "curl_easy_strerror", api.easy_strerror);
    all &= BindLibraryEntry(handle, "curl_easy_cleanup", api.easy_cleanup);
    all &= BindLibraryEntry(handle, "curl_multi_init", api.multi_init);
    all &= BindLibraryEntry(handle, "curl_multi_add_handle", api.multi_add_handle);
    all &= BindLibraryEntry(handle, "curl_multi_remove_handle", api.multi_remove_handle);
    all &= BindLibraryEntry(handle, "curl_multi_perform", api.multi_perform);
    all &= BindLibraryEntry(handle, "curl_multi_info_read", api.multi_info_read);
    all &= BindLibraryEntry(handle, "curl_multi_poll", api.multi_poll);
    all &= BindLibraryEntry(handle, "curl_multi_wakeup", api.multi_wakeup);
    all &= BindLibraryEntry(handle, "curl_multi_cleanup", api.multi_cleanup);
    all &= BindLibraryEntry(handle, "curl_slist_append", api.slist_append);
    all &= BindLibraryEntry(handle, "curl_slist_free_all", api.slist_free_all);
    if (!all || api.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return;
    gCurl = api;
    gCurlLoaded.store(true, std::memory_order_release);
  });
  return gCurlLoaded.load(std::memory_order_acquire);
}

// Only after LoadCurl answered true: every session and handle comes after it.
const TCurlApi &Curl() { return gCurl; }

const QString kNoCurl = QStringLiteral("Не удалось загрузить библиотеку HTTP (%1)");

QString Part(CURLU *url, CURLUPart part, unsigned flags = 0) {
  // curl allocates the text, so curl's own free has to release it. A missing part gives a null
  // string.
  char *text = nullptr;
  if (Curl().url_get(url, part, &text, flags) != CURLUE_OK || !text) return {};
  const QString result = QString::fromUtf8(text);
  Curl().free(text);
  return result;
}

QString HeaderValue(const QByteArray &line, const char *name) {
  const qsizetype colon = line.indexOf(':');
  // Gives a null string for a line without a name before the colon or with another name, which is
  // how the caller tells "not this header" from a value. Names match in any letter case.
  if (colon <= 0) return {};
  if (line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) != 0) return {};
  return AnsiToWide1251(line.mid(colon + 1).trimmed());
}

}  // namespace

// The session of one client. Error is the buffer curl writes its messages into, so it has to live
// as long as Easy.
struct TWinHTTP::Handles {
  CURL *Easy = nullptr;
  CURLM *Multi = nullptr;
  char Error[CURL_ERROR_SIZE] = {};
  ~Handles() {
    // The easy handle has to leave the multi handle before either is cleaned up.
    if (Multi && Easy) Curl().multi_remove_handle(Multi, Easy);
    if (Easy) Curl().easy_cleanup(Easy);
    if (Multi) Curl().multi_cleanup(Multi);
  }
};

// The state of one request while curl runs it.
struct TWinHTTP::Transfer {
  TWinHTTP *Client = nullptr;
  QIODevice *Stream = nullptr;
  bool RetryOn407 = false;  // a 407 now is answered by one more request
  bool Deliver = false;     // the body of the answer read now goes to the stream
  bool Started = false;
  bool WriteFailed = false;
  bool TooLarge = false;  // the body passed the cap
  std::int64_t Cap = 0;
  // 0 until a status line has come.
  int Status = 0;
  QString Reason;
  QString ETag;
  QString LastModified;
  // Kept as text, so that no length, a bad length and a length of 0 can be told apart later.
  QString LengthText;
  // Turned off during the transfer once the body outgrows a cache entry; the stream still gets all
  // of it.
  bool KeepCopy = false;
  QByteArray Copy;  // for the cache
};

// --- connecting -------------------------------------------------------------

TWinHTTP::TWinHTTP() = default;

TWinHTTP::~TWinHTTP() {
  CloseHandles();
}

// Identifies what a session is bound to. The path is left out, so two pages of one host share a
// session, while another port, login or scheme opens a new one.
QString TWinHTTP::ConnectionKey() const {
  return host_ + u':' + QString::number(port_) + u':' + userName_ + u':' + password_ + u':' +
         QString::number(service_);
}

bool TWinHTTP::Connect(const QString &url) {
  url_ = url;
  // Taken before the fields below are overwritten, as the key is built from them.
  const QString oldKey = connected_ ? ConnectionKey() : QString();
  if (url.isEmpty()) return SetError(true, 0, QStringLiteral("Не задан Url"));
  if (!LoadCurl()) return SetError(true, 0, kNoCurl.arg(QLatin1String(kCurlLibraryName)));

  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(Curl().url(), Curl().url_cleanup);
  const QByteArray utf8 = url.toUtf8();
  if (!parsed || Curl().url_set(parsed.get(), CURLUPART_URL, utf8.constData(), 0) != CURLUE_OK) {
    return SetError(true, 0, QStringLiteral("Не удалось разобрать Url"));
  }
  // Only web addresses: a received address must not make the client read a file or
  // speak another protocol.
  const QString scheme = Part(parsed.get(), CURLUPART_SCHEME).toLower();
  if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
    return SetError(true, 0, QStringLiteral("Не удалось разобрать Url"));
  }
  scheme_ = scheme;
  host_ = Part(parsed.get(), CURLUPART_HOST);
  userName_ = Part(parsed.get(), CURLUPART_USER, CURLU_URLDECODE);
  password_ = Part(parsed.get(), CURLUPART_PASSWORD, CURLU_URLDECODE);
  // Without a port in the address CURLU_DEFAULT_PORT supplies the scheme's own, 443 for https.
  port_ =
      static_cast<std::uint16_t>(Part(parsed.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT).toUInt());
  service_ = scheme == QLatin1String("https") ? kServiceHttps : kServiceHttp;
  path_ = Part(parsed.get(), CURLUPART_PATH);
  const QString query = Part(parsed.get(), CURLUPART_QUERY);
  if (!query.isEmpty()) path_ += u'?' + query;

  // The same host and login keep the open session, and with it curl's live connections. Only url_
  // and path_ have changed.
  if (connected_ && ConnectionKey() == oldKey) return true;

  DisconnectNow();
  // DisconnectNow has just set aborted_; a new session starts without it.
  aborted_ = false;
  if (host_.isEmpty()) return SetError(true, 0, QStringLiteral("Не задан Host"));
  if (path_.isEmpty()) path_ = QStringLiteral("/");
  OpenSession();
  if (!handles_) return SetError(true, 0);
  connected_ = true;
  return true;
}

// Sets what holds for every request of the session. The proxy address and CaFile are read here
// only, so a change to them takes effect with the next new session, not on a reused one. On
// failure handles_ stays empty, which Connect reports.
void TWinHTTP::OpenSession() {
  auto handles = std::make_unique<Handles>();
  handles->Easy = Curl().easy_init();
  handles->Multi = Curl().multi_init();
  // What was created so far is freed by the destructor of Handles.
  if (!handles->Easy || !handles->Multi) return;
  CURL *easy = handles->Easy;
  // Handles lives on the heap, so this address stays valid when the pointer is moved into handles_
  // below.
  Curl().easy_setopt(easy, CURLOPT_ERRORBUFFER, handles->Error);
  // Keeps curl from using signals for its timeouts, which would not do in a program with several
  // threads.
  Curl().easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  Curl().easy_setopt(easy, CURLOPT_USERAGENT, kAgent);
  Curl().easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are followed, so the limit to web addresses has to hold for their targets too.
  Curl().easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  Curl().easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  Curl().easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
  Curl().easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
  Curl().easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  Curl().easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
  Curl().easy_setopt(easy, CURLOPT_BUFFERSIZE, static_cast<long>(kBlock));
  Curl().easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  Curl().easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!CaFile.isEmpty()) Curl().easy_setopt(easy, CURLOPT_CAINFO, CaFile.toLocal8Bit().constData());
  // The proxy's answer to CONNECT stays out of HeaderCallback, so the status seen there is the
  // server's. DoGet asks for the CONNECT code separately.
  Curl().easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  Curl().easy_setopt(easy, CURLOPT_HEADERFUNCTION, &TWinHTTP::HeaderCallback);
  Curl().easy_setopt(easy, CURLOPT_WRITEFUNCTION, &TWinHTTP::WriteCallback);
  // The settings decide about proxies, never the environment.
  Curl().easy_setopt(easy, CURLOPT_NOPROXY, "");
  if (ProxyHost.isEmpty()) {
    Curl().easy_setopt(easy, CURLOPT_PROXY, "");
  } else {
    QString proxy = ProxyHost;
    if (ProxyPort != 0) proxy += u':' + QString::number(ProxyPort);
    Curl().easy_setopt(easy, CURLOPT_PROXY, proxy.toUtf8().constData());
    // 0 is SOCKS4, 1 is SOCKS5, and any other kind is treated as an HTTP proxy.
    const long type = ProxyKind == 0   ? CURLPROXY_SOCKS4
                      : ProxyKind == 1 ? CURLPROXY_SOCKS5
                                       : CURLPROXY_HTTP;
    Curl().easy_setopt(easy, CURLOPT_PROXYTYPE, type);
  }
  // Other threads read handles_ under this lock to wake the transfer, so it is set and reset under
  // it as well.
  std::lock_guard<std::mutex> lock(transferLock_);
  handles_ = std::move(handles);
}

void TWinHTTP::CloseHandles() {
  std::lock_guard<std::mutex> lock(transferLock_);
  handles_.reset();
}

void TWinHTTP::ClearReply() {
  contentType_.clear();
  lastError_.clear();
  statusCode_ = 0;
  lengthKnown_ = false;
  bytesRead_ = 0;
  contentLength_ = 0;
}

void TWinHTTP::Disconnect() {
  {
    // The test of transferring_ and the request to close are one step under the lock. Otherwise a
    // transfer could end in between and nobody would close the session.
    std::lock_guard<std::mutex> lock(transferLock_);
    aborted_ = true;
    if (transferring_) {
      // The handles belong to the transferring thread until its request returns.
      abortRequested_ = true;
      closeWhenDone_ = true;
      // Cuts short the multi_poll in Perform, which could otherwise sleep for up to kPollMs before
      // it noticed the stop.
      if (handles_ && handles_->Multi) Curl().multi_wakeup(handles_->Multi);
      return;
    }
  }
  DisconnectNow();
}

// Asks for a stop but closes nothing. The request is kept even when no transfer runs, so a get
// that is only about to begin returns at once; DisconnectNow takes it back.
void TWinHTTP::RequestAbort() {
  std::lock_guard<std::mutex> lock(transferLock_);
  aborted_ = true;
  abortRequested_ = true;
  if (transferring_ && handles_ && handles_->Multi) Curl().multi_wakeup(handles_->Multi);
}

// Closes the session on the spot, so it may run only where no other thread is inside a transfer.
// It also clears a pending abort and the data of the last reply, the error text included.
void TWinHTTP::DisconnectNow() {
  connected_ = false;
  aborted_ = true;
  abortRequested_ = false;
  CloseHandles();
  ClearReply();
}

// --- the request --------------------------------------------------------------

bool TWinHTTP::SetError(bool condition, int code, const QString &fallback) {
  // The result is false on both paths, so a caller can return it directly as its own failure.
  if (!condition) return condition;
  QString text;
  if (code != 0) {
    // curl's message for this very transfer says more than the general text of the code, so it
    // comes first. Code 0 skips both and uses the fallback.
    if (handles_ && handles_->Error[0]) text = QString::fromUtf8(handles_->Error);
    if (text.isEmpty() && LoadCurl()) text = QString::fromUtf8(Curl().easy_strerror(static_cast<CURLcode>(code)));
    while (text.endsWith(u'\n') || text.endsWith(u'\r')) text.chop(1);
  }
  if (text.isEmpty()) text = fallback.isEmpty() ? QStringLiteral("Неизвестная ошибка") : fallback;
  lastError_ = text;
  return false;
}

// curl calls this once for each complete header line, with the Transfer that Perform registered.
// Any return other than total makes curl give up the transfer.
std::size_t TWinHTTP::HeaderCallback(char *data, std::size_t size, std::size_t n, void *self) {
  auto &t = *static_cast<Transfer *>(self);
  TWinHTTP &c = *t.Client;
  const std::size_t total = size * n;
  QByteArray line(data, static_cast<qsizetype>(total));
  while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);

  if (line.startsWith("HTTP/")) {
    // A new answer (after a redirect or a 407): only the last one counts.
    c.headers_.clear();
    c.contentType_.clear();
    t.ETag.clear();
    t.LastModified.clear();
    t.LengthText.clear();
    const QList<QByteArray> parts = line.split(' ');
    // "HTTP/1.1 404 Not Found" gives status 404. The reason starts after the second space, at
    // position 12, so it keeps its own spaces: "Not Found".
    t.Status = parts.size() > 1 ? parts[1].toInt() : 0;
    const qsizetype reasonAt = parts.size() > 2 ? line.indexOf(' ', line.indexOf(' ') + 1) : -1;
    t.Reason = reasonAt > 0 ? AnsiToWide1251(line.mid(reasonAt + 1).trimmed()) : QString();
    t.Deliver = false;
  }
  if (line.isEmpty()) {
    // The empty line ends the headers, and only now is it known whether the body is wanted. Bodies
    // of redirects and of a 407 that will be retried are read but dropped, or they would end up in
    // the stream before the real answer.
    const bool redirect = t.Status >= 300 && t.Status < 400 && t.Status != 304;
    t.Deliver = !(redirect || (t.Status == 407 && t.RetryOn407));
    // An announced body beyond the cap is refused before a byte of it is read. A 304
    // may announce the length of the cached body it does not carry.
    bool sized = false;
    // Without a usable length sized stays false, and the cap is enforced by WriteCallback as the
    // bytes come.
    const std::int64_t announced = t.LengthText.toLongLong(&sized);
    if (t.Deliver && t.Status != 304 && sized && announced > t.Cap) {
      t.TooLarge = true;
      return 0;
    }
    return total;
  }
  c.headers_ << AnsiToWide1251(line);
  if (QString v = HeaderValue(line, "Content-Type"); !v.isNull()) c.contentType_ = v;
  if (QString v = HeaderValue(line, "Content-Length"); !v.isNull()) t.LengthText = v;
  if (QString v = HeaderValue(line, "ETag"); !v.isNull()) t.ETag = v;
  if (QString v = HeaderValue(line, "Last-Modified"); !v.isNull()) t.LastModified = v;
  return total;
}

// Passes the body on to the stream. A return of 0 makes curl end with a write error, so the reason
// is left in TooLarge or WriteFailed for DoGet to find.
std::size_t TWinHTTP::WriteCallback(char *data, std::size_t size, std::size_t n, void *self) {
  auto &t = *static_cast<Transfer *>(self);
  TWinHTTP &c = *t.Client;
  const auto total = static_cast<qsizetype>(size * n);
  if (!t.Deliver) return static_cast<std::size_t>(total);
  if (c.Stopping()) return 0;
  // Compared with what is left, so nothing is added that could overflow. With a cap of 1000 and
  // 900 bytes read, a piece of 100 passes and one of 101 is refused whole.
  if (total > t.Cap - c.bytesRead_) {
    t.TooLarge = true;
    return 0;
  }
  if (!t.Started) {
    t.Started = true;
    if (c.OnProgress) c.OnProgress(&c);
  }
  // Written in blocks so that progress is reported and a stop noticed between them: 2500 bytes go
  // as 1024, 1024 and 452.
  for (qsizetype at = 0; at < total; at += kBlock) {
    const qsizetype block = std::min(kBlock, total - at);
    if (t.Stream->write(data + at, block) != block) {
      t.WriteFailed = true;
      return 0;
    }
    if (t.KeepCopy) {
      // A body too large for the cache gives up its copy at once instead of holding the memory to
      // the end.
      if (t.Copy.size() + block <= THttpCache::kMaxEntry) {
        t.Copy.append(data + at, block);
      } else {
        t.KeepCopy = false;
        t.Copy.clear();
      }
    }
    c.bytesRead_ += block;
    if (c.OnProgress) c.OnProgress(&c);
    if (c.Stopping()) return 0;
  }
  return static_cast<std::size_t>(total);
}

// Runs one request to its end on the calling thread and returns curl's result code. The multi
// interface is used because its wait can be woken from another thread.
int TWinHTTP::Perform(Transfer &transfer) {
  CURL *easy = handles_->Easy;
  CURLM *multi = handles_->Multi;
  // The callbacks get a pointer to the caller's Transfer, which has to outlive this call.
  Curl().easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
  Curl().easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
  handles_->Error[0] = 0;
  if (Curl().multi_add_handle(multi, easy) != CURLM_OK) return CURLE_FAILED_INIT;
  CURLcode result = CURLE_OK;
  for (bool done = false; !done;) {
    if (Stopping()) {
      result = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    int running = 0;
    if (Curl().multi_perform(multi, &running) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
    int left = 0;
    while (CURLMsg *message = Curl().multi_info_read(multi, &left)) {
      if (message->msg == CURLMSG_DONE) {
        result = message->data.result;
        done = true;
      }
    }
    // With no transfer running and no result reported, the loop would go on forever, so this
    // counts as a failure.
    if (!done && running == 0) {
      result = CURLE_GOT_NOTHING;
      break;
    }
    if (!done) Curl().multi_poll(multi, nullptr, 0, kPollMs, nullptr);
  }
  // Taken out after every outcome, as a handle still in the multi could not be added again for the
  // retry or the next request.
  Curl().multi_remove_handle(multi, easy);
  return result;
}

// Answers a request with the stored body as if it had just arrived. The entry is looked up afresh,
// and false means there is none or the stream did not take all of it.
bool TWinHTTP::FinishFromCache(QIODevice &stream) {
  const std::optional<THttpCacheEntry> cached = THttpCache::Shared().Find(url_);
  if (!cached) return false;
  if (stream.write(cached->Body) != cached->Body.size()) return false;
  bytesRead_ = cached->Body.size();
  // A type sent with the present reply goes before the stored one.
  if (contentType_.isEmpty()) contentType_ = cached->ContentType;
  if (OnProgress) OnProgress(this);
  return true;
}

bool TWinHTTP::GetToStream(const QString &url, QIODevice &stream) {
  return GetCapped(url, stream, MaxBodySize);
}

// Brackets the request with transferring_, so that a Disconnect from another thread leaves the
// closing to this one.
bool TWinHTTP::GetCapped(const QString &url, QIODevice &stream, std::int64_t cap) {
  {
    std::lock_guard<std::mutex> lock(transferLock_);
    if (abortRequested_) return false;
    transferring_ = true;
    closeWhenDone_ = false;
  }
  const bool ok = DoGet(url, stream, cap);
  bool closeNow;
  {
    std::lock_guard<std::mutex> lock(transferLock_);
    transferring_ = false;
    closeNow = closeWhenDone_;
  }
  // A Disconnect came during the transfer. The close it asked for is done now, and the get counts
  // as failed even if the body was complete.
  if (!closeNow) return ok;
  DisconnectNow();
  return false;
}

// Does the whole request: connects, adds cache headers, performs, retries once for the proxy's
// login, then checks the outcome. The order of the checks matters, as a body that was stopped, too
// large or not written also leaves a curl error, which would hide the real cause.
bool TWinHTTP::DoGet(const QString &url, QIODevice &stream, std::int64_t cap) {
  if (!Connect(url)) return false;
  aborted_ = false;
  // A reused session still carries the length, byte count and error text of the previous answer.
  ClearReply();
  headers_.clear();

  const bool useCache = (CacheOptions & hcoUseCache) != 0;
  const std::optional<THttpCacheEntry> cached =
      useCache ? THttpCache::Shared().Find(url_) : std::nullopt;
  curl_slist *extra = nullptr;
  if (!useCache) {
    extra = Curl().slist_append(extra, "Pragma: no-cache");
    extra = Curl().slist_append(extra, "Cache-Control: no-cache");
  } else if (cached) {
    // The stored validators let the server answer 304 without a body when the copy is still
    // current. Without an entry the request goes out plain.
    if (!cached->ETag.isEmpty()) {
      extra = Curl().slist_append(extra, ("If-None-Match: " + cached->ETag).toUtf8().constData());
    }
    if (!cached->LastModified.isEmpty()) {
      extra = Curl().slist_append(
          extra, ("If-Modified-Since: " + cached->LastModified).toUtf8().constData());
    }
  }
  // curl keeps only a pointer to this list, so it has to live until the transfers are over and the
  // option is reset below.
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> extraGuard(extra,
                                                                         Curl().slist_free_all);
  CURL *easy = handles_->Easy;
  Curl().easy_setopt(easy, CURLOPT_URL, url_.toUtf8().constData());
  Curl().easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  Curl().easy_setopt(easy, CURLOPT_HTTPHEADER, extra);

  Transfer t;
  t.Client = this;
  t.Stream = &stream;
  t.KeepCopy = useCache;
  // A negative cap becomes 0, which lets only empty bodies through.
  t.Cap = std::max<std::int64_t>(cap, 0);
  t.RetryOn407 = !ProxyUser.isEmpty();
  int code = Perform(t);
  // For https through an HTTP proxy the refusal comes in answer to CONNECT and never reaches
  // t.Status, so both codes are tested for 407.
  long connectCode = 0;
  Curl().easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &connectCode);
  if (!Stopping() && t.RetryOn407 && (t.Status == 407 || connectCode == 407)) {
    // The proxy wants credentials: one more request with them, never a third.
    Curl().easy_setopt(easy, CURLOPT_PROXYUSERNAME, ProxyUser.toUtf8().constData());
    Curl().easy_setopt(easy, CURLOPT_PROXYPASSWORD, ProxyPassword.toUtf8().constData());
    Curl().easy_setopt(easy, CURLOPT_PROXYAUTH, CURLAUTH_BASIC | CURLAUTH_DIGEST);
    t.RetryOn407 = false;
    // If the second request fails before any answer, the 407 of the first must not be taken for
    // its status.
    t.Status = 0;
    t.Started = false;
    headers_.clear();
    code = Perform(t);
    Curl().easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &connectCode);
  }
  Curl().easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);

  // The server's status counts when there is one, else what the proxy said to CONNECT.
  statusCode_ = t.Status != 0 ? t.Status : static_cast<int>(connectCode);
  if (!t.LengthText.isEmpty()) {
    bool ok = false;
    contentLength_ = t.LengthText.toLongLong(&ok);
    if (!ok || contentLength_ < 0) {
      contentLength_ = 0;
      return SetError(true, 0, QStringLiteral("Неверная длина ответа: ") + t.LengthText);
    }
    lengthKnown_ = true;
  }
  // A wanted stop returns false without an error text, so this stands before the checks that set
  // one.
  if (Stopping()) return false;
  if (t.TooLarge) {
    return SetError(true, 0,
                    QStringLiteral("Ответ получен не полностью: больше %1 байт").arg(t.Cap));
  }
  if (t.WriteFailed)
    return SetError(true, 0, QStringLiteral("Не удалось записать полученные данные"));
  // A 200 with 1000 bytes announced and 600 received is an error, not a short success. Other
  // statuses are left out of the comparison, since a 304 may announce a length and carry no body.
  if (code == CURLE_PARTIAL_FILE ||
      (code == CURLE_OK && lengthKnown_ && statusCode_ == 200 && bytesRead_ != contentLength_)) {
    return SetError(true, 0,
                    QStringLiteral("Ответ получен не полностью: %1 из %2 байт")
                        .arg(bytesRead_)
                        .arg(contentLength_));
  }
  if (code != CURLE_OK) {
    const bool networkFailed = statusCode_ == 0;
    // The cached copy may stand in only when nobody answered and nothing was written yet;
    // otherwise it would be appended to part of another body.
    if (networkFailed && useCache && (CacheOptions & hcoCacheIfNetFails) && bytesRead_ == 0 &&
        FinishFromCache(stream)) {
      lastError_.clear();
      return true;
    }
    return SetError(true, code);
  }
  if (statusCode_ == 304) {
    // Not modified is a body only when there is one to give.
    if (cached && bytesRead_ == 0 && FinishFromCache(stream)) return true;
    return SetError(true, 0, t.Reason.isEmpty() ? QStringLiteral("304") : t.Reason);
  }
  if (statusCode_ != 200) {
    return SetError(true, 0, t.Reason.isEmpty() ? QString::number(statusCode_) : t.Reason);
  }
  // Reached only by a complete 200, so no partial or error body gets into the cache.
  if (useCache && t.KeepCopy) {
    THttpCache::Shared().Store(url_, {t.Copy, contentType_, t.ETag, t.LastModified});
  }
  return true;
}

// Fetches a page into memory under the smaller of the two caps and reads it as code page 1251,
// whatever type the server named. On failure text keeps its old value.
bool TWinHTTP::GetToString(const QString &url, QString &text) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  if (!GetCapped(url, buffer, std::min(MaxBodySize, kHttpPageCap))) return false;
  text = AnsiToWide1251(buffer.data());
  return true;
}

// --- the worker thread ----------------------------------------------------------

TWinHTTPThread::TWinHTTPThread(const QString &url, TWinHTTP *client, QBuffer *stream)
    : Url(url), client_(client), stream_(stream) {
  // A client or stream passed in is borrowed and must outlive the thread. One that is missing is
  // created here and freed with this object.
  if (!client_) {
    ownClient_ = std::make_unique<TWinHTTP>();
    client_ = ownClient_.get();
  }
  if (!stream_) {
    ownStream_ = std::make_unique<QBuffer>();
    stream_ = ownStream_.get();
  }
  // finished is raised on the worker; the receiver lives here, so the call is queued
  // to this thread and dropped when the thread object is gone.
  connect(this, &QThread::finished, this, [this] {
    if (OnTerminate) OnTerminate(this);
  });
}

TWinHTTPThread::~TWinHTTPThread() { AbortAndWait(); }

// Must be done before the client or stream goes away, as run uses both. The abort is kept by the
// client, so it also stops a thread that has not reached its request yet. Disconnect after the
// wait clears that request, so that the client can be used again.
void TWinHTTPThread::AbortAndWait() {
  const bool abort = isRunning();
  if (abort) client_->RequestAbort();
  wait();
  if (abort) client_->Disconnect();
}

void TWinHTTPThread::run() {
  running_ = true;
  bool ok = false;
  if (!GuardBoundary("TWinHTTPThread.run", [&] {
        // A stream that is already open is used as it stands, at its present position.
        if (!stream_->isOpen()) stream_->open(QIODevice::WriteOnly);
        ok = client_->GetToStream(Url, *stream_);
      }))
    ok = false;
  // The result is stored before running_ drops.
  failed_ = !ok;
  running_ = false;
}

// Encodes a form value in code page 1251, not UTF-8. A space becomes a plus, while ASCII letters,
// digits and the underscore stay: "a b-1" gives "a+b%2D1", since the hyphen is byte 0x2D.
QString UrlEncode(const QString &text) {
  static const char kHex[] = "0123456789ABCDEF";
  const QByteArray bytes = WideToAnsi1251(text);
  QString out;
  // A byte becomes at most three characters, so the string does not grow again.
  out.reserve(bytes.size() * 3);
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b == ' ') {
      out += u'+';
    } else if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
               b == '_') {
      out += QChar(b);
    } else {
      out += u'%';
      out += QChar(kHex[b >> 4]);
      out += QChar(kHex[b & 15]);
    }
  }
  return out;
}

// Copies the settings into the client. A disabled proxy changes nothing, so it does not remove one
// set before, and without authentication the old login stays too. Call it before the first
// request, since an open session keeps the proxy it was opened with.
void TWinHTTP::UseProxy(const TProxyInfo &proxy) {
  if (!proxy.Enabled) return;
  ProxyHost = proxy.Host;
  ProxyPort = static_cast<std::uint16_t>(proxy.Port);
  ProxyKind = proxy.Kind;
  if (proxy.Authenticate) {
    ProxyUser = proxy.User;
    ProxyPassword = proxy.Password;
  }
}
