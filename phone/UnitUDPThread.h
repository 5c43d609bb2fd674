// The receive thread of one UDP socket: it sleeps in poll() on the socket and on a wake-up
// descriptor, hands each datagram to the socket's handler and survives failed receives,
// giving up (and saying so) only when they persist. It frees itself when it ends.
#pragma once

#include <QString>

#include <sys/socket.h>
#include <sys/types.h>

#include <netinet/in.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QObject;
class TUDPClient;

// sender client, data, length in bytes, sender address as dotted text, sender port.
using TUDPReceiveEvent = std::function<void(TUDPClient *sender, const unsigned char *data,
                                            int length, const QString &address,
                                            std::uint16_t port)>;
// The system call that receives one datagram; recvfrom unless a test puts in its own.
using TUDPReceiveCall = ssize_t (*)(int socket, void *buffer, std::size_t length, int flags,
                                    sockaddr *from, socklen_t *fromLength);

// What a client and its receive threads share. Each open of the client is one
// generation; a thread serves only the generation it was started for, so that a close
// (which moves the generation on) detaches it without waiting for it.
struct TUDPSocketShare {
  std::mutex lock;  // guards every field below
  int socket = -1;  // the client's socket, closed by the client only
  std::uint64_t generation = 0;
  TUDPReceiveEvent handler;
  TUDPReceiveCall receive = nullptr;
  sockaddr_in remote{};
  bool remoteKnown = false;
  std::condition_variable handled;  // a handler call run on the client's thread is done
};

class TUDPThread : public std::enable_shared_from_this<TUDPThread> {
 public:
  static constexpr int kBufferSize = 65536;
  // Failed receives in a row after which the socket's service is given up.
  static constexpr int kMaxFailures = 10;
  static constexpr int kRetryPauseMs = 200;

  // context: an object living on the client's thread, for the calls made there (the
  // handler unless direct, and the end of the thread). The client keeps it alive until
  // it has moved the generation on.
  TUDPThread(TUDPClient *client, std::shared_ptr<TUDPSocketShare> share, bool direct,
             QObject *context);
  ~TUDPThread();
  TUDPThread(const TUDPThread &) = delete;
  TUDPThread &operator=(const TUDPThread &) = delete;

  // The thread keeps itself alive until its loop ends.
  void Start();
  // Wakes the loop; a thread whose generation is over then ends.
  void Stop();
  bool WaitFinished(int milliseconds);
  std::thread::native_handle_type NativeHandle() const { return handle_; }

  // Called on the client's thread when the loop ended while its generation was still
  // current; the text says why the service was given up, empty when it was told to stop.
  std::function<void(TUDPThread *thread, const QString &failure)> OnTerminate;

 private:
  void Execute();
  // False once the generation is over (the lock held).
  bool Current() const { return share_->generation == generation_; }
  // Sleeps on the wake-up descriptor only; false when woken for shutdown.
  bool Pause(int milliseconds);
  void Deliver(int length, const sockaddr_in &from);

  TUDPClient *client_;
  std::shared_ptr<TUDPSocketShare> share_;
  std::uint64_t generation_;
  bool direct_;
  QObject *context_;
  int wake_ = -1;  // eventfd; owned
  std::vector<unsigned char> buffer_;
  std::thread::native_handle_type handle_{};
  std::mutex finishLock_;  // guards finished_
  std::condition_variable finishedChanged_;
  bool finished_ = false;
};
