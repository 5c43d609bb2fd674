// One connection to one configured message server: the protocol's read and write
// primitives (session cipher, a log line per unit), the client's job queue, and the
// opening of the socket directly or through a SOCKS4, SOCKS5 or HTTP proxy.
#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "connection/UnitConnectionExceptions.h"
#include "connection/UnitProxyInfo.h"

class TCustomJob;
class THttpHeader;
class TSessionCipher;
class TTcpConnection;
class TWakeEvent;

inline constexpr int kFirstByteTimeoutMs = 60000;
inline constexpr int kReadTimeoutMs = 65000;
inline constexpr int kWaitStepMs = 50;
// The idle connection thread's wait between its checks for a stall and a keep-alive;
// a queued job, a stop and pushed bytes end it at once.
inline constexpr int kIdleWaitMs = 40;

enum class TIdleWake { Data, Woken, TimedOut };

class TIdBaseClient {
 public:
  TIdBaseClient();
  virtual ~TIdBaseClient();
  TIdBaseClient(const TIdBaseClient &) = delete;
  TIdBaseClient &operator=(const TIdBaseClient &) = delete;

  // Where and what.
  QString Host() const { return host_; }
  void SetHost(const QString &host) { host_ = host; }
  int Port() const { return port_; }
  void SetPort(int port) { port_ = port; }
  QString DisplayName() const { return displayName_; }
  void SetDisplayName(const QString &name) { displayName_ = name; }
  std::int32_t ProtocolVersion() const { return 770; }
  QString GetServerName() const;
  QString GetName() const;  // server name ":" port, in every log line about a client

  // Time limits of the waits; the tests shorten them.
  int FirstByteTimeout() const { return firstByteTimeoutMs_; }
  void SetFirstByteTimeout(int ms) { firstByteTimeoutMs_ = ms; }
  int ReadTimeout() const { return readTimeoutMs_; }
  void SetReadTimeout(int ms) { readTimeoutMs_ = ms; }
  int IdleWait() const { return idleWaitMs_; }
  void SetIdleWait(int ms) { idleWaitMs_ = ms; }

  // Session cipher; encryption stays off until a login completes.
  bool EncryptionOn() const { return encryptionOn_; }
  void SetEncryptionOn(bool on) { encryptionOn_ = on; }
  TSessionCipher *Cipher() const { return cipher_.get(); }
  void SetCipher(std::unique_ptr<TSessionCipher> cipher);

  // The owner's log; errors of the sink are ignored, nothing without one.
  std::function<void(const QString &)> OwnerLog;
  // Whether the owner's log has a sink at the moment (unset: it has). The lines of
  // every unit read and sent are not even formatted while it has none: formatting them
  // costs a message after an idle gap a good part of its round trip.
  std::function<bool()> OwnerLogWanted;
  bool LogWanted() const { return OwnerLog && (!OwnerLogWanted || OwnerLogWanted()); }
  virtual void Log(const QString &text);

  // Transport.
  void ConnectSocket();
  bool Connected() const;
  virtual void Disconnect();
  // Tells waits to give up and, when asked, closes the connection. The connection
  // thread that runs the client's jobs watches StopRequested().
  void StopThread(bool disconnect);
  bool StopRequested() const { return stopRequested_; }
  void ClearStop() { stopRequested_ = false; }

  // Protocol primitives; run on the connection thread only.
  bool WaitForData(int timeoutMs);
  // The idle wait of the connection thread: Data as soon as bytes are buffered, Woken
  // when a job was queued or a stop asked for, TimedOut after timeoutMs. A closed
  // connection raises as a read does.
  TIdleWake WaitIdle(int timeoutMs);
  void ReadBuffer(char *buffer, qsizetype n, const QString &description);
  QByteArray ReadBytes(qsizetype n, const QString &description);  // n bounded
  std::int32_t ReadInt32(const QString &description);
  std::uint8_t ReadCmd();
  void SendBuffer(const QByteArray &buffer);
  void SendCmd(std::uint8_t cmd);
  void SendCmdData(std::uint8_t cmd, const QByteArray &data, const QString &description);
  void SendCmdIntData(std::uint8_t cmd, std::int32_t value, const QString &description,
                      const QByteArray &data);
  // A length word and its body, inflated when flagged. False when a flagged body does
  // not inflate (its bytes are consumed, so the stream stays in step). Raises
  // TFormatException when the length is beyond the limit.
  bool ReadLengthAndBody(QByteArray &body, const QString &description);
  // A compressible unit (length word first) after the command byte, deflated when
  // longer than the compression threshold; one write.
  void SendCompressible(std::uint8_t cmd, const QByteArray &unit, const QString &description);

  // Job queue, shared with the GUI thread under its own lock. Queued jobs are owned;
  // queueing wakes the idle connection thread.
  void QueueJob(std::unique_ptr<TCustomJob> job);
  void QueueJobs(std::vector<std::unique_ptr<TCustomJob>> jobs);
  int GetJobCount() const;
  std::unique_ptr<TCustomJob> TakeNextJob();
  std::vector<std::unique_ptr<TCustomJob>> TakeAllJobs();
  TCustomJob *CurrentJob() const { return currentJob_; }
  void SetCurrentJob(TCustomJob *job) { currentJob_ = job; }

  // The proxy record used for the next ConnectSocket (the process-wide one unless set).
  void SetProxy(const TProxyInfo &proxy);

  // HTTP CONNECT tunnel.
  int ProxyConnect(const QString &authorization, int &attempts);
  void SendHttpRequest(const THttpHeader &header);
  void ReadHttpResponse(THttpHeader &header);

  // Maps a failure that ended the connection to (kind, code), logs it and keeps its
  // text as the last connection failure.
  TFailure HandleThreadError(const std::exception &failure);
  QString LastFailureText() const;
  // A failure that ended the connection without an exception (a refused login).
  void SetLastFailureText(const QString &text);

 private:
  bool WaitForBytes(qsizetype n, int timeoutMs);
  void RequireBytes(qsizetype n);
  void TakeDecrypted(char *out, qsizetype n);
  QByteArray ReadLine();
  void Transmit(QByteArray bytes);
  void OpenDirect(const QString &host, int port);

  QString host_;
  int port_ = 0;
  QString displayName_;
  int firstByteTimeoutMs_ = kFirstByteTimeoutMs;
  int readTimeoutMs_ = kReadTimeoutMs;
  int idleWaitMs_ = kIdleWaitMs;
  bool encryptionOn_ = false;
  std::unique_ptr<TSessionCipher> cipher_;
  std::unique_ptr<TTcpConnection> socket_;
  std::unique_ptr<TWakeEvent> wake_;  // signalled by the queue and by a stop
  std::atomic<bool> stopRequested_{false};
  std::atomic<bool> destroying_{false};
  bool proxySet_ = false;
  TProxyInfo proxy_;

  mutable std::mutex queueLock_;  // guards jobs_
  std::deque<std::unique_ptr<TCustomJob>> jobs_;
  std::atomic<TCustomJob *> currentJob_{nullptr};

  mutable std::mutex failureLock_;  // guards lastFailure_
  QString lastFailure_;
};
