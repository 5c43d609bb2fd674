// TTcpConnection, one TCP stream over a POSIX socket with a receive buffer: the
// transport under a message-server connection and its proxy exchanges. Waits are poll()
// calls of a caller-given length, so a stop request is noticed between them.
#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>

// A wake-up that another thread gives a connection thread waiting on its socket: an
// eventfd that stays readable from Signal until Clear. Without one from the system
// (descriptors exhausted) the waits still end at their time limit.
class TWakeEvent {
 public:
  TWakeEvent();
  ~TWakeEvent();
  TWakeEvent(const TWakeEvent &) = delete;
  TWakeEvent &operator=(const TWakeEvent &) = delete;

  void Signal();  // from any thread
  void Clear();
  int Fd() const { return fd_; }

 private:
  int fd_ = -1;
};

enum class TWaitResult { Data, Woken, TimedOut };

class TTcpConnection {
 public:
  TTcpConnection() = default;
  ~TTcpConnection();
  TTcpConnection(const TTcpConnection &) = delete;
  TTcpConnection &operator=(const TTcpConnection &) = delete;

  // Resolves and connects, waiting in 50 ms steps until the system gives a result or
  // cancel becomes true. Raises EIdSocketError.
  void Connect(const QString &host, int port, const std::atomic<bool> *cancel);
  bool IsOpen() const { return fd_ >= 0; }
  // Notices an orderly close by the peer without raising; keeps bytes that came.
  void CheckForDisconnect();
  // Closes the socket; bytes already buffered stay readable until DiscardBuffer or
  // the next Connect.
  void Close();
  void DiscardBuffer();

  qsizetype Buffered() const { return buffer_.size() - offset_; }
  // Waits up to timeoutMs for more bytes and buffers what arrives; false when none
  // came. Raises EIdConnClosedGracefully when the peer closed, EIdSocketError on a
  // socket failure.
  bool Fill(int timeoutMs);
  // The same wait that also ends when the wake event is signalled (it is not cleared
  // here). Data when bytes were buffered, else Woken or TimedOut.
  TWaitResult FillOrWake(int timeoutMs, const TWakeEvent &wake);
  // Takes n buffered bytes (caller checked Buffered() >= n).
  QByteArray Take(qsizetype n);
  // The same n bytes handed to use(const char *bytes), read in place.
  template <class Use>
  void TakeWith(qsizetype n, Use &&use) {
    use(buffer_.constData() + offset_);
    Consumed(n);
  }
  // Position of the first LF in the buffer, -1 when none.
  qsizetype IndexOfLineEnd() const;

  // Exactly n bytes, each wait up to timeoutMs in 50 ms steps; raises
  // TReadTimeOutException when nothing arrives in time or cancel became true.
  QByteArray ReadExact(qsizetype n, int timeoutMs, const std::atomic<bool> *cancel);

  // Writes every byte with one send where the system allows. Raises EIdSocketError.
  void Write(const QByteArray &bytes);

 private:
  // Reads what the socket has after poll said it is readable; false when nothing was
  // there after all.
  bool ReadAvailable();
  void Consumed(qsizetype n);
  void EmptyBuffer();

  int fd_ = -1;
  QByteArray buffer_;
  qsizetype offset_ = 0;
};
