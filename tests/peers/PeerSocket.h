// Small blocking socket helpers of the test peers: a listener on 127.0.0.1 with a
// port of the system's choosing, and reads that give up after a time limit.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <mutex>

class PeerListener {
 public:
  // Binds 127.0.0.1 and listens: on the preferred port when it is free, else on a port
  // of the system's choosing.
  explicit PeerListener(std::uint16_t preferredPort = 0);
  ~PeerListener();
  PeerListener(const PeerListener &) = delete;
  PeerListener &operator=(const PeerListener &) = delete;

  std::uint16_t Port() const { return port_; }
  // A connected socket, or -1 when nothing arrived in time or the listener closed.
  int Accept(int timeoutMs);
  void Close();

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// One accepted connection; owns its descriptor. Its own thread reads, writes and closes
// it; Shutdown may come from any other thread to wake a blocked read.
class PeerConnection {
 public:
  explicit PeerConnection(int fd) : fd_(fd) {}
  ~PeerConnection();
  PeerConnection(const PeerConnection &) = delete;
  PeerConnection &operator=(const PeerConnection &) = delete;

  bool Send(const QByteArray &bytes);
  // Exactly n bytes; false on time-out or end of stream (what came is still appended).
  bool Read(qsizetype n, QByteArray &out, int timeoutMs);
  // One line without its CR LF; false on time-out or end of stream.
  bool ReadLine(QByteArray &line, int timeoutMs);
  // Everything until the other side closes or the time runs out.
  QByteArray ReadToEnd(int timeoutMs);
  void Close();
  void Shutdown();
  bool IsOpen() const { return fd_ >= 0; }
  // The other side closed (or the connection broke): no read will bring more.
  bool Ended() const { return ended_ || fd_ < 0; }
  int Fd() const { return fd_; }

 private:
  bool Fill(int timeoutMs);
  // Written only by Close, on the owning thread, under closeLock_; Shutdown from another
  // thread reads it under the same lock, so it never acts on a descriptor that was
  // closed and perhaps already reused for another socket.
  int fd_;
  std::mutex closeLock_;
  bool ended_ = false;
  QByteArray pending_;
};

// A client connection from a peer to another peer (a proxy's upstream).
int PeerConnectTo(std::uint16_t port);
