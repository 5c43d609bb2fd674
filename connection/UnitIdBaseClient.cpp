// The connection's primitives, its job queue and the opening of its socket.
#include "connection/UnitIdBaseClient.h"

#include <QList>

#include "connection/UnitDigestAuth.h"
#include "connection/UnitHttpHeader.h"
#include "connection/UnitJobs.h"
#include "connection/UnitOvantProtocol.h"
#include "connection/UnitSessionCipher.h"
#include "connection/UnitSocksProxy.h"
#include "connection/UnitTcpConnection.h"
#include "core/UnitErrorGuard.h"
#include "core/base/UnitStrUtils.h"

namespace {

// Outside input on the proxy connection is bounded like the protocol's.
constexpr qsizetype kMaxHttpLine = 16 * 1024;
// Bounds the header lines of an answer and, separately, the trailer lines after a chunked body.
constexpr std::size_t kMaxHttpItems = 256;
// Shorter than one wait step, so WaitForBytes makes a single try: 40 / 50 + 1 = 1 step of up to 50
// ms.
constexpr int kStrayInputWaitMs = 40;

// The hexadecimal size at the start of a chunk-size line; an extension after ";" is
// not ours to read and must not make the size unreadable.
qint64 ChunkSize(const QByteArray &line, bool &ok) {
  const qsizetype semicolon = line.indexOf(';');
  const QByteArray size = (semicolon < 0 ? line : line.left(semicolon)).trimmed();
  // "1A;name=x" gives 26. An empty or non-hexadecimal line clears ok, which ends the chunk loop in
  // ReadHttpResponse.
  return size.split(' ').value(0).toLongLong(&ok, 16);
}

}  // namespace

TIdBaseClient::TIdBaseClient()
    : socket_(std::make_unique<TTcpConnection>()), wake_(std::make_unique<TWakeEvent>()) {}

TIdBaseClient::~TIdBaseClient() {
  // Unlike stopRequested_, which ClearStop can reset, this flag stays set, so waits keep giving up
  // during destruction.
  destroying_ = true;
  StopThread(true);
}

void TIdBaseClient::SetCipher(std::unique_ptr<TSessionCipher> cipher) {
  cipher_ = std::move(cipher);
}

QString TIdBaseClient::GetServerName() const {
  return displayName_.isEmpty() ? host_ : displayName_;
}

QString TIdBaseClient::GetName() const {
  return GetServerName() + u':' + QString::number(port_);
}

void TIdBaseClient::Log(const QString &text) {
  if (!OwnerLog) return;
  GuardBoundary("TIdBaseClient.Log", [&] { OwnerLog(text); });
}

bool TIdBaseClient::Connected() const { return socket_->IsOpen(); }

void TIdBaseClient::Disconnect() {
  socket_->Close();
  // Bytes left from the old connection would otherwise be taken for the start of the next one.
  socket_->DiscardBuffer();
  encryptionOn_ = false;
}

// Without disconnect this is safe from another thread: only the flag is touched, and
// the connection thread closes the socket (which switches encryption off) when it
// sees it. Switching encryption off under a running exchange would send its next
// unit in the clear.
void TIdBaseClient::StopThread(bool disconnect) {
  // Set before the signal, so the thread that wakes up already finds the request.
  stopRequested_ = true;
  wake_->Signal();
  if (disconnect) Disconnect();
}

void TIdBaseClient::SetProxy(const TProxyInfo &proxy) {
  proxy_ = proxy;
  proxySet_ = true;
}

// --- reads ------------------------------------------------------------------

bool TIdBaseClient::WaitForBytes(qsizetype n, int timeoutMs) {
  // Steps of 50 ms, so a stop request is seen quickly; every byte that arrives
  // starts the count afresh.
  const int steps = timeoutMs / kWaitStepMs + 1;
  // Counts the quiet steps in a row. A limit of 65000 ms gives 1301 of them, and a limit of 0
  // still gives one.
  int step = 0;
  while (socket_->Buffered() < n) {
    // Checked only while bytes are missing: a unit that is already buffered can still be read
    // after a stop request.
    if (destroying_ || stopRequested_ || step >= steps) return false;
    if (socket_->Fill(kWaitStepMs)) {
      step = 0;
    } else {
      ++step;
    }
  }
  return true;
}

bool TIdBaseClient::WaitForData(int timeoutMs) { return WaitForBytes(1, timeoutMs); }

TIdleWake TIdBaseClient::WaitIdle(int timeoutMs) {
  // Bytes that came in together with an earlier unit already sit in the buffer, and waiting on the
  // socket would not report them again.
  if (socket_->Buffered() > 0) return TIdleWake::Data;
  if (destroying_ || stopRequested_) return TIdleWake::Woken;
  switch (socket_->FillOrWake(timeoutMs, *wake_)) {
    case TWaitResult::Data:
      return TIdleWake::Data;
    case TWaitResult::Woken:
      // Cleared before the queue is looked at, so a job queued from now on signals anew.
      wake_->Clear();
      return TIdleWake::Woken;
    case TWaitResult::TimedOut:
      break;
  }
  return TIdleWake::TimedOut;
}

void TIdBaseClient::RequireBytes(qsizetype n) {
  // A stop request ends the wait with the same exception as a timeout. TIdClientThread::Execute
  // tells them apart by asking Stopping() and reports no failure for a stop.
  if (!WaitForBytes(n, readTimeoutMs_)) throw TReadTimeOutException();
}

// Decrypted straight out of the receive buffer, without a copy of its own.
void TIdBaseClient::TakeDecrypted(char *out, qsizetype n) {
  // All n bytes must be there before the cipher sees the first one, so a timeout leaves the buffer
  // untouched and nothing half decrypted.
  RequireBytes(n);
  socket_->TakeWith(n, [&](const char *in) {
    if (encryptionOn_ && cipher_) {
      cipher_->DecryptIn(in, out, n);
    } else {
      std::copy(in, in + n, out);
    }
  });
}

void TIdBaseClient::ReadBuffer(char *buffer, qsizetype n, const QString &description) {
  TakeDecrypted(buffer, n);
  if (LogWanted()) Log(QStringLiteral("--> %1 bytes%2").arg(n).arg(description));
}

QByteArray TIdBaseClient::ReadBytes(qsizetype n, const QString &description) {
  // The length may come from the other side, so it is checked before memory is reserved for it.
  CheckWireLength(n);
  QByteArray out(n, Qt::Uninitialized);
  if (n > 0) ReadBuffer(out.data(), n, description);
  return out;
}

std::int32_t TIdBaseClient::ReadInt32(const QString &description) {
  return ReadInt32At(ReadBytes(4, description), 0);
}

std::uint8_t TIdBaseClient::ReadCmd() {
  char byte = 0;
  TakeDecrypted(&byte, 1);
  const auto cmd = static_cast<std::uint8_t>(byte);
  if (LogWanted()) Log(QStringLiteral("--> ") + GetCmdName(cmd));
  return cmd;
}

bool TIdBaseClient::ReadLengthAndBody(QByteArray &body, const QString &description) {
  // One word carries both the size of the body and the flag that it is compressed.
  const TBodyLength length = DecodeBodyLength(ReadInt32(QStringLiteral(" length")));
  const QByteArray raw = ReadBytes(length.Size, description);
  if (!length.Compressed) {
    body = raw;
    return true;
  }
  return InflateBody(raw, body);
}

// --- writes -----------------------------------------------------------------

void TIdBaseClient::Transmit(QByteArray bytes) {
  // The parameter may still share its data with the caller's array, as in SendBuffer. The
  // non-const data() detaches it first, so the caller's bytes stay unencrypted.
  if (encryptionOn_ && cipher_) cipher_->EncryptOut(bytes.constData(), bytes.data(), bytes.size());
  socket_->Write(bytes);
}

void TIdBaseClient::SendBuffer(const QByteArray &buffer) {
  Transmit(buffer);
  if (LogWanted()) Log(QStringLiteral("<-- %1 bytes").arg(buffer.size()));
}

void TIdBaseClient::SendCmd(std::uint8_t cmd) {
  Transmit(QByteArray(1, static_cast<char>(cmd)));
  if (LogWanted()) Log(QStringLiteral("<-- ") + GetCmdName(cmd));
}

void TIdBaseClient::SendCmdData(std::uint8_t cmd, const QByteArray &data,
                                const QString &description) {
  // One block for the whole unit: it is encrypted in place and sent as it is.
  QByteArray unit;
  unit.reserve(1 + data.size());
  unit.append(static_cast<char>(cmd)).append(data);
  // Moved, so nobody else shares the block and encrypting it needs no copy. The log line below
  // therefore takes its size from data, without the command byte.
  Transmit(std::move(unit));
  if (!LogWanted()) return;
  Log(QStringLiteral("<-- %1 %2 bytes %3").arg(GetCmdName(cmd)).arg(data.size()).arg(description));
}

void TIdBaseClient::SendCmdIntData(std::uint8_t cmd, std::int32_t value,
                                   const QString &description, const QByteArray &data) {
  QByteArray unit(1, static_cast<char>(cmd));
  AppendInt32(unit, value);
  Transmit(unit + data);
  if (!LogWanted()) return;
  // The value is logged unsigned, so -1 shows as 4294967295.
  Log(QStringLiteral("<-- %1 %2 %3 bytes %4")
          .arg(GetCmdName(cmd))
          .arg(static_cast<std::uint32_t>(value))
          .arg(data.size())
          .arg(description));
}

void TIdBaseClient::SendCompressible(std::uint8_t cmd, const QByteArray &unit,
                                     const QString &description) {
  SendCmdData(cmd, PackCompressibleUnit(unit), description);
}

// --- job queue ----------------------------------------------------------------

// Only a job that finds the queue empty signals: the thread takes jobs until the queue
// is empty before it waits idle, so a non-empty queue already has its wake-up pending
// or is being served.
void TIdBaseClient::QueueJob(std::unique_ptr<TCustomJob> job) {
  bool wasEmpty;
  {
    // The test for emptiness and the push share one lock. Otherwise the thread could take the last
    // job between them, and the new job would wait without a signal.
    std::lock_guard<std::mutex> lock(queueLock_);
    wasEmpty = jobs_.empty();
    jobs_.push_back(std::move(job));
  }
  if (wasEmpty) wake_->Signal();
}

void TIdBaseClient::QueueJobs(std::vector<std::unique_ptr<TCustomJob>> jobs) {
  // Without this, an empty batch on an empty queue would wake the thread for nothing.
  if (jobs.empty()) return;
  bool wasEmpty;
  {
    std::lock_guard<std::mutex> lock(queueLock_);
    wasEmpty = jobs_.empty();
    // The batch goes in under one lock, so its jobs stay together and in order, and one signal
    // serves them all.
    for (auto &job : jobs) jobs_.push_back(std::move(job));
  }
  if (wasEmpty) wake_->Signal();
}

int TIdBaseClient::GetJobCount() const {
  // While a job is current the answer is 1, however many are queued. TIdClientThread::TakeNextJob
  // therefore asks before it sets the current job, to learn how many still wait.
  if (currentJob_) return 1;
  std::lock_guard<std::mutex> lock(queueLock_);
  return static_cast<int>(jobs_.size());
}

std::unique_ptr<TCustomJob> TIdBaseClient::TakeNextJob() {
  std::lock_guard<std::mutex> lock(queueLock_);
  if (jobs_.empty()) return nullptr;
  std::unique_ptr<TCustomJob> job = std::move(jobs_.front());
  jobs_.pop_front();
  return job;
}

// Hands over ownership of the queued jobs in their order. The current job has already left the
// queue and is not among them.
std::vector<std::unique_ptr<TCustomJob>> TIdBaseClient::TakeAllJobs() {
  std::lock_guard<std::mutex> lock(queueLock_);
  std::vector<std::unique_ptr<TCustomJob>> all;
  for (auto &job : jobs_) all.push_back(std::move(job));
  jobs_.clear();
  return all;
}

// --- opening the socket ---------------------------------------------------------

void TIdBaseClient::OpenDirect(const QString &host, int port) {
  socket_->Connect(host, port, &stopRequested_);
}

void TIdBaseClient::ConnectSocket() {
  if (Connected()) Disconnect();
  // Disconnect runs only on an open socket, so the flag is cleared here as well. A proxy answer's
  // body is read through ReadBytes, which would decrypt it if the flag were still on.
  encryptionOn_ = false;
  // Fetched anew for each connection, so a changed process-wide setting takes effect at the next
  // connect, unless SetProxy has fixed a record.
  if (!proxySet_) proxy_ = GetProxyInfo();
  if (proxy_.Enabled && proxy_.Kind == pkHttp) {
    int attempts = 0;
    const int status = ProxyConnect(QString(), attempts);
    // A 407 is returned here when there are no credentials to answer it with. Other refusals have
    // already been thrown by ProxyConnect.
    if (status != 0 && status != 200) {
      throw EInternalErrorGet(QStringLiteral("HTTPS Proxy Error %1").arg(status));
    }
  } else if (proxy_.Enabled) {
    SocksConnect(*socket_, proxy_, host_, port_, readTimeoutMs_, &stopRequested_);
  } else {
    OpenDirect(host_, port_);
  }
}

// --- HTTP CONNECT tunnel ----------------------------------------------------------

QByteArray TIdBaseClient::ReadLine() {
  qsizetype eol;
  while ((eol = socket_->IndexOfLineEnd()) < 0) {
    if (socket_->Buffered() > kMaxHttpLine) throw TFormatException();
    // Asks for just one byte more than is buffered, as the length of the line is unknown until its
    // end arrives.
    if (!WaitForBytes(socket_->Buffered() + 1, readTimeoutMs_)) throw TReadTimeOutException();
  }
  // For "ABC" CR LF the end is at index 4: five bytes are taken, then LF and CR are cut off. A
  // line ended by LF alone is accepted too.
  QByteArray line = socket_->Take(eol + 1);
  line.chop(1);
  if (line.endsWith('\r')) line.chop(1);
  return line;
}

void TIdBaseClient::SendHttpRequest(const THttpHeader &header) {
  socket_->CheckForDisconnect();
  if (Connected() || socket_->Buffered() > 0) {
    // What is left of an earlier answer would be read as the next one.
    if (socket_->Buffered() > 0 || WaitForBytes(1, kStrayInputWaitMs)) {
      const QByteArray stray = socket_->Take(socket_->Buffered());
      Log(QStringLiteral("\r\n***************") + AnsiToWide1251(stray) +
          QStringLiteral("\r\n****************"));
      // The rest of the old answer may still be on its way, so the connection is dropped instead
      // of only emptying the buffer.
      Disconnect();
    }
  }
  // Reached on the first request, after stray input, and when the proxy closed the connection
  // after its 407. The repeated request then goes out on a new connection.
  if (!Connected()) OpenDirect(proxy_.Host, proxy_.Port);
  socket_->Write(WideToAnsi1251(header.GetText()));
  // The logged text leaves out the proxy credentials that the line above has sent.
  Log(QStringLiteral("HTTP ") + GetServerName() + QStringLiteral("--> \r\n") +
      header.GetText(true));
}

void TIdBaseClient::ReadHttpResponse(THttpHeader &header) {
  header.SetStatusLine(AnsiToWide1251(ReadLine()));
  for (;;) {
    const QByteArray line = ReadLine();
    if (line.isEmpty()) break;
    if (header.Items().size() > kMaxHttpItems) throw TFormatException();
    header.AddLine(AnsiToWide1251(line));
  }
  QByteArray body;
  const std::int64_t length = header.GetContentLength();
  // A positive Content-Length takes precedence over chunks. With neither, no body is read, and
  // what follows stays in the buffer: after a 200 it belongs to the tunnel.
  if (length > 0) {
    body = ReadBytes(CheckWireLength(length), QString());
  } else if (header.IsChunked()) {
    qint64 size = 0;
    bool ok = false;
    for (;;) {
      size = ChunkSize(ReadLine(), ok);
      if (!ok || size <= 0) break;
      // Written as a subtraction because body.size() + size could overflow with a huge size from
      // the proxy.
      if (size > kMaxWireLength - body.size()) throw TFormatException();
      body += ReadBytes(size, QString());
      // Consumes the line end behind the chunk's data, which would otherwise be read as the next
      // size line.
      ReadLine();
    }
    if (ok && size == 0) {
      // The last chunk may be followed by trailer lines; an empty line ends them.
      std::size_t trailers = 0;
      while (!ReadLine().isEmpty()) {
        if (++trailers > kMaxHttpItems) throw TFormatException();
      }
    } else {
      ReadLine();
    }
  }
  header.Body = AnsiToWide1251(body);
  Log(QStringLiteral("HTTP ") + GetServerName() + QStringLiteral("<-- \r\n") + header.GetText());
}

// Sends one CONNECT and, on a 407, calls itself with an authorization. The shared attempts counter
// ends this for Basic: the plain request leaves it at 0, the repeated one raises it to 1, and a
// second 407 then finds no further try and is thrown.
int TIdBaseClient::ProxyConnect(const QString &authorization, int &attempts) {
  THttpHeader header;
  header.SetStatusLine(QStringLiteral("CONNECT %1:%2 HTTP/1.0").arg(host_).arg(port_));
  if (!authorization.isEmpty()) {
    header.AddTag(htProxyAuthorization, authorization);
    ++attempts;
  }
  SendHttpRequest(header);
  // The same object receives the answer, so the request's Proxy-Authorization item must not remain
  // among the answer's items.
  header.Clear();
  ReadHttpResponse(header);
  int status = header.StatusCode();
  if (status == 0 || status == 200) return 200;
  if (status == 407) {
    if (!proxy_.Authenticate || proxy_.User.isEmpty() || proxy_.Password.isEmpty()) return 407;
    // The proxy may offer several schemes, one per line. They are tried in its order, and unknown
    // ones are passed over.
    for (int at = header.IndexOfTag(htProxyAuthenticate); at >= 0;
         at = header.IndexOfTag(htProxyAuthenticate, at + 1)) {
      const QString offer = header.Items()[static_cast<std::size_t>(at)].Value.trimmed();
      const qsizetype blank = offer.indexOf(u' ');
      // The offer Digest realm="x" splits into the scheme "digest" and the challenge realm="x".
      const QString scheme = (blank < 0 ? offer : offer.left(blank)).toLower();
      const QString challenge = blank < 0 ? QString() : offer.mid(blank + 1);
      if (scheme == QLatin1String("basic")) {
        if (attempts <= 0) {
          status = ProxyConnect(BuildBasicAuthorization(challenge, proxy_.User, proxy_.Password),
                                attempts);
        }
        break;
      }
      if (scheme == QLatin1String("digest")) {
        QString value;
        // When no authorization can be built from this challenge, the loop goes on to the next
        // offer.
        if (BuildDigestAuthorization(challenge, proxy_.User, proxy_.Password, attempts,
                                     QByteArray(), QStringLiteral("CONNECT"), QStringLiteral("/"),
                                     value)) {
          status = ProxyConnect(value, attempts);
          break;
        }
      }
    }
    if (status == 0 || status == 200) return 200;
  }
  throw EIdException(QStringLiteral("%1 %2").arg(status).arg(header.ReasonPhrase()));
}

// --- failures --------------------------------------------------------------------

TFailure TIdBaseClient::HandleThreadError(const std::exception &failure) {
  const auto *own = dynamic_cast<const EIdException *>(&failure);
  // Our own exceptions carry their text as a QString; what() of others is read as UTF-8.
  const QString message = own ? own->Message() : QString::fromUtf8(failure.what());
  Log(GetName() + u' ' + message);
  {
    std::lock_guard<std::mutex> lock(failureLock_);
    lastFailure_ = message;
  }
  // Comes after the text is stored, so the reason is already available once the connection is seen
  // closed.
  if (Connected()) Disconnect();
  return GetFailureKindAndCode(failure);
}

QString TIdBaseClient::LastFailureText() const {
  // The text is copied while the lock is held, as another thread may replace it.
  std::lock_guard<std::mutex> lock(failureLock_);
  return lastFailure_;
}

void TIdBaseClient::SetLastFailureText(const QString &text) {
  std::lock_guard<std::mutex> lock(failureLock_);
  lastFailure_ = text;
}
