/*
 * Receives datagrams in a loop and hands them over one at a time. The loop waits on the socket and
 * on a wake-up descriptor, reads under the share's lock, and passes each datagram straight to the
 * handler or through the client's event loop. Since the client may close without waiting, the
 * thread checks again after blocking that its generation still serves. Failures in a row are
 * logged and retried after a pause, until a limit ends the service and the client is told.
 */
#include "phone/UnitUDPThread.h"

#include "core/UnitErrorGuard.h"
#include "core/UnitLog.h"

#include <QMetaObject>
#include <QObject>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>
#include <chrono>

namespace {

QString DottedAddress(const sockaddr_in &address) {
  char text[INET_ADDRSTRLEN] = {};
  return inet_ntop(AF_INET, &address.sin_addr, text, sizeof text) ? QString::fromLatin1(text)
                                                                  : QString();
}

}  // namespace

TUDPThread::TUDPThread(TUDPClient *client, std::shared_ptr<TUDPSocketShare> share, bool direct,
                       QObject *context)
    : client_(client),
      share_(std::move(share)),
      direct_(direct),
      context_(context),
      buffer_(kBufferSize) {
  {
    const std::lock_guard<std::mutex> hold(share_->lock);
    generation_ = share_->generation;
  }
  wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
}

TUDPThread::~TUDPThread() {
  if (wake_ >= 0) close(wake_);
}

void TUDPThread::Start() {
  // The object must already be owned by a shared_ptr. The worker's copy keeps the buffer and the
  // wake-up descriptor alive until Execute returns, even if the client has let go.
  std::shared_ptr<TUDPThread> self = shared_from_this();
  std::thread worker([self] { self->Execute(); });
  // Read before detach, after which the std::thread no longer has a handle.
  handle_ = worker.native_handle();
  // The thread owns itself through self: a close does not wait for it.
  worker.detach();
}

// No code here reads the counter back, so one write lasts: it also ends a Pause, or the first wait
// of a thread stopped before it started.
void TUDPThread::Stop() {
  const std::uint64_t one = 1;
  // A full counter already wakes the loop, so a failed write changes nothing.
  [[maybe_unused]] const ssize_t written = write(wake_, &one, sizeof one);
}

bool TUDPThread::WaitFinished(int milliseconds) {
  std::unique_lock<std::mutex> hold(finishLock_);
  return finishedChanged_.wait_for(hold, std::chrono::milliseconds(milliseconds),
                                   [this] { return finished_; });
}

bool TUDPThread::Pause(int milliseconds) {
  pollfd wake{wake_, POLLIN, 0};
  return poll(&wake, 1, milliseconds) == 0;
}

void TUDPThread::Execute() {
  QString failure;
  int failures = 0;
  int localPort = 0;
  {
    const std::lock_guard<std::mutex> hold(share_->lock);
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (share_->socket >= 0 &&
        getsockname(share_->socket, reinterpret_cast<sockaddr *>(&local), &length) == 0) {
      localPort = ntohs(local.sin_port);
    }
  }
  for (;;) {
    int socket = -1;
    {
      const std::lock_guard<std::mutex> hold(share_->lock);
      if (!Current() || share_->socket < 0) break;
      // Copied out, because holding the lock through poll would block sending and closing.
      socket = share_->socket;
    }
    // No time-out: the socket or the wake-up descriptor ends the wait.
    pollfd waits[2] = {{socket, POLLIN, 0}, {wake_, POLLIN, 0}};
    int error = 0;
    if (poll(waits, 2, -1) < 0) {
      error = errno;
      if (error == EINTR) continue;
    } else {
      if (waits[1].revents != 0) break;
      if (waits[0].revents == 0) continue;
      sockaddr_in from{};
      socklen_t fromLength = sizeof from;
      ssize_t got = -1;
      {
        // Checked again, as the client may have closed during poll. MSG_DONTWAIT matters because
        // poll can report data that is then not there, and a blocking read would hold the lock
        // against SendBuffer and CloseSocket.
        const std::lock_guard<std::mutex> hold(share_->lock);
        if (!Current()) break;
        got = share_->receive(share_->socket, buffer_.data(), buffer_.size(), MSG_DONTWAIT,
                              reinterpret_cast<sockaddr *>(&from), &fromLength);
        if (got < 0) error = errno;
      }
      if (got >= 0) {
        // Only failures in a row count; one datagram, even an empty one, starts the count again.
        failures = 0;
        // An empty datagram is legal and carries nothing to hand on.
        if (got > 0) Deliver(static_cast<int>(got), from);
        continue;
      }
      if (error == EAGAIN || error == EWOULDBLOCK || error == EINTR) continue;
    }
    ++failures;
    WriteLog(QStringLiteral("UDP: ошибка приёма на порту %1: %2 (%3 подряд)")
                 .arg(localPort)
                 .arg(qt_error_string(error))
                 .arg(failures));
    if (failures >= kMaxFailures) {
      failure = QStringLiteral("Приём UDP на порту %1 прекращён после %2 ошибок подряд: %3")
                    .arg(localPort)
                    .arg(failures)
                    .arg(qt_error_string(error));
      WriteLog(failure);
      break;
    }
    if (!Pause(kRetryPauseMs)) break;
  }
  {
    // Held until the call is posted: the client's destructor needs this lock in CloseSocket before
    // it frees the context. An empty failure stands for an ordinary stop.
    const std::lock_guard<std::mutex> hold(share_->lock);
    // Only a thread still serving its generation tells the client; after a close the
    // client no longer waits to hear of it (and its context may be gone).
    if (Current()) {
      std::shared_ptr<TUDPThread> self = shared_from_this();
      QMetaObject::invokeMethod(
          context_,
          [self, failure] {
            if (self->OnTerminate) {
              GuardBoundary("TUDPThread.OnTerminate",
                            [&] { self->OnTerminate(self.get(), failure); });
            }
          },
          Qt::QueuedConnection);
    }
  }
  {
    const std::lock_guard<std::mutex> hold(finishLock_);
    finished_ = true;
  }
  finishedChanged_.notify_all();
}

void TUDPThread::Deliver(int length, const sockaddr_in &from) {
  const QString address = DottedAddress(from);
  const std::uint16_t port = ntohs(from.sin_port);
  if (direct_) {
    TUDPReceiveEvent handler;
    {
      const std::lock_guard<std::mutex> hold(share_->lock);
      if (!Current()) return;
      // Copied so that the call runs without the lock: a handler may itself call SendBuffer or
      // SetOnReceive, which take it.
      handler = share_->handler;
    }
    // A datagram its handler cannot take must not end the socket's service.
    if (handler) {
      GuardBoundary("TUDPThread.Execute",
                    [&] { handler(client_, buffer_.data(), length, address, port); });
    }
    return;
  }
  // Run on the client's thread and wait there for it, so that the buffer stays as it is.
  std::unique_lock<std::mutex> hold(share_->lock);
  if (!Current() || !share_->handler) return;
  // Shared with the posted call, which can still be in the queue after a close has released this
  // thread.
  auto done = std::make_shared<bool>(false);  // guarded by the share's lock
  std::shared_ptr<TUDPThread> self = shared_from_this();
  QMetaObject::invokeMethod(
      context_,
      [self, done, length, address, port] {
        TUDPReceiveEvent handler;
        {
          const std::lock_guard<std::mutex> inner(self->share_->lock);
          // The flag can stay false here: the close that moved the generation on has already ended
          // the wait.
          if (!self->Current()) return;
          handler = self->share_->handler;
        }
        if (handler) {
          GuardBoundary("TUDPThread.Execute", [&] {
            handler(self->client_, self->buffer_.data(), length, address, port);
          });
        }
        {
          const std::lock_guard<std::mutex> inner(self->share_->lock);
          *done = true;
        }
        self->share_->handled.notify_all();
      },
      Qt::QueuedConnection);
  // The wait gives up the lock, so that the posted call can take it. After a close the handler may
  // still be using the buffer; self keeps it alive, and the loop ends without receiving into it
  // again.
  share_->handled.wait(hold, [&] { return *done || !Current(); });
}
