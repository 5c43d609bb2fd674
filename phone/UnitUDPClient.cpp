/*
 * Opens, uses and closes a socket that a receive thread shares. The socket, remote address,
 * handler and generation count sit in one shared block under one lock, which lets the thread
 * outlive a close. Opening binds, resolves the remote host and starts the thread last; closing
 * raises the generation, which tells the old thread that it no longer serves. A thread that ends
 * by itself reports back through the client's context object, and the client then closes.
 */
#include "phone/UnitUDPClient.h"

#include "core/UnitErrorGuard.h"
#include "core/base/Exception.h"
#include "phone/UnitLocalAddress.h"

#include <QObject>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

TUDPClient::TUDPClient() : share_(std::make_shared<TUDPSocketShare>()), context_(std::make_unique<QObject>()) {
  share_->receive = &::recvfrom;
}

TUDPClient::~TUDPClient() {
  CloseSocket();
  // The generation moved on under the share's lock, so no thread posts to the context
  // any more: it can go.
  context_.reset();
}

void TUDPClient::SetActive(bool active) {
  if (active == Active()) return;
  if (active) {
    OpenSocket();
  } else {
    CloseSocket();
  }
}

void TUDPClient::Setup(const QString &remoteHost, std::uint16_t remotePort, std::uint16_t localPort,
                       TUDPReceiveEvent handler, bool direct, bool search) {
  CloseSocket();
  remoteHost_ = remoteHost;
  remotePort_ = remotePort;
  remoteIP_.clear();
  LocalPort = localPort;
  Direct = direct;
  SearchPort = search;
  SetOnReceive(std::move(handler));
  const std::lock_guard<std::mutex> hold(share_->lock);
  share_->remoteKnown = false;
}

void TUDPClient::SetRemote(const QString &host, std::uint16_t port) {
  remoteHost_ = host;
  remotePort_ = port;
  remoteIP_.clear();
  {
    // Until the new host is resolved, and also if that fails, SendBuffer refuses to send, so
    // nothing goes to the old address.
    const std::lock_guard<std::mutex> hold(share_->lock);
    share_->remoteKnown = false;
  }
  if (Active() && !host.isEmpty()) ResolveRemote();
}

void TUDPClient::ResolveRemote() {
  const QString ip = ResolveHostIPv4(remoteHost_);
  if (ip.isEmpty()) throw Exception(QStringLiteral("host ip not found"));
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_port = htons(remotePort_);
  inet_pton(AF_INET, ip.toLatin1().constData(), &remote.sin_addr);
  remoteIP_ = ip;
  // Locked only after the lookup, which may be slow; sending and receiving need the same lock.
  const std::lock_guard<std::mutex> hold(share_->lock);
  share_->remote = remote;
  share_->remoteKnown = true;
}

void TUDPClient::SetOnReceive(TUDPReceiveEvent handler) {
  const std::lock_guard<std::mutex> hold(share_->lock);
  share_->handler = std::move(handler);
}

void TUDPClient::SetReceiveCall(TUDPReceiveCall call) {
  const std::lock_guard<std::mutex> hold(share_->lock);
  share_->receive = call ? call : &::recvfrom;
}

void TUDPClient::OpenSocket() {
  if (Active()) CloseSocket();
  int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (socket < 0) throw Exception(QStringLiteral("INVALID_SOCKET"));
  // Whatever throws before the share takes the descriptor (a failed bind, an unknown host, the
  // thread's constructor) gets it closed here; after that CloseSocket owns it.
  bool handedOver = false;
  const TScopeExit closeOnFailure([&] {
    if (!handedOver) close(socket);
  });

  auto bindTo = [socket](std::uint16_t port) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(port);
    return bind(socket, reinterpret_cast<const sockaddr *>(&local), sizeof local) == 0;
  };
  if (SearchPort) {
    bool bound = false;
    for (int attempt = 0; attempt < kPortSearchAttempts && !bound; ++attempt) {
      bound = bindTo(LocalPort);
      // Steps of 2 keep an even port even: from 8000 the search tries 8000, 8002 and so on up to
      // 8200.
      if (!bound) LocalPort = static_cast<std::uint16_t>(LocalPort + 2);
    }
    if (!bound) throw Exception(QStringLiteral("free port not found"));
    SearchPort = false;
  } else if (!bindTo(LocalPort)) {
    throw Exception(QStringLiteral("Bind port already in use"));
  }
  // Port 0 lets the system choose; the owner reads the one it chose.
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  if (getsockname(socket, reinterpret_cast<sockaddr *>(&bound), &length) == 0) {
    LocalPort = ntohs(bound.sin_port);
  }

  if (!remoteHost_.isEmpty()) {
    if (remoteIP_.isEmpty()) {
      ResolveRemote();
    } else {
      // Reopening after a plain close reuses the address found earlier; Setup and SetRemote clear
      // remoteIP_ to force a new lookup.
      const std::lock_guard<std::mutex> hold(share_->lock);
      share_->remoteKnown = true;
    }
  }

  auto thread = std::make_shared<TUDPThread>(this, share_, Direct, context_.get());
  {
    const std::lock_guard<std::mutex> hold(share_->lock);
    share_->socket = socket;
  }
  handedOver = true;
  thread->OnTerminate = [this](TUDPThread *ended, const QString &failure) { ThreadEnded(ended, failure); };
  thread_ = thread;
  active_ = true;
  thread->Start();
}

void TUDPClient::CloseSocket() {
  if (!Active()) return;
  active_ = false;
  std::shared_ptr<TUDPThread> thread = std::move(thread_);
  {
    // Closing under the lock keeps the thread from receiving on a number the system has already
    // given to another descriptor.
    const std::lock_guard<std::mutex> hold(share_->lock);
    ++share_->generation;  // detaches the thread: it serves no handler call from now on
    if (share_->socket >= 0) close(share_->socket);
    share_->socket = -1;
  }
  // Frees a thread waiting in Deliver for a handler call that may no longer be made.
  share_->handled.notify_all();
  if (thread) thread->Stop();
}

bool TUDPClient::SendBuffer(const void *data, int length) {
  if (!Active() || length < 0) return false;
  // Held across sendto, so that the descriptor cannot be closed between the check and the use.
  // True means the system took the datagram, not that it arrived.
  const std::lock_guard<std::mutex> hold(share_->lock);
  if (share_->socket < 0 || !share_->remoteKnown) return false;
  return sendto(share_->socket, data, static_cast<std::size_t>(length), MSG_NOSIGNAL,
                reinterpret_cast<const sockaddr *>(&share_->remote), sizeof share_->remote) >= 0;
}

void TUDPClient::StopThread() {
  // The generation is unchanged, so the ending thread still reports, with an empty failure:
  // ThreadEnded closes the client without calling OnReceiveFailed.
  if (thread_) thread_->Stop();
}

void TUDPClient::ThreadEnded(TUDPThread *thread, const QString &failure) {
  if (thread != thread_.get()) return;  // a thread of an earlier open
  // Dropped first, so CloseSocket has no thread to stop. OnReceiveFailed comes last and finds the
  // client inactive, ready to be opened again.
  thread_.reset();
  if (Active()) CloseSocket();
  if (!failure.isEmpty() && OnReceiveFailed) OnReceiveFailed(this, failure);
}
