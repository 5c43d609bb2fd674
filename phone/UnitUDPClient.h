// One UDP socket of the soft-phone, SIP signalling or a call's RTP: bound to a local port
// (searched upward when taken), sending to one remote address, with a receive thread
// that hands each datagram to a handler. Created and driven from one thread (the GUI's).
//
//   Inactive --OpenSocket--> Active --CloseSocket / receive thread ended--> Inactive
//
// A close detaches the receive thread without waiting for it: no handler call starts
// after the close, but one running at that moment may still be finishing.
#pragma once

#include "phone/UnitUDPThread.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class QObject;

class TUDPClient {
 public:
  // Attempts of the port search; the port steps by 2 after each taken one.
  static constexpr int kPortSearchAttempts = 101;

  TUDPClient();
  ~TUDPClient();
  TUDPClient(const TUDPClient &) = delete;
  TUDPClient &operator=(const TUDPClient &) = delete;

  // After a search, the port actually bound.
  std::uint16_t LocalPort = 0;
  // Step the local port until a bind succeeds; cleared by a successful bind, so that a
  // reopen takes the same port or fails.
  bool SearchPort = true;
  // Call the handler on the receive thread instead of on the client's own thread.
  bool Direct = false;

  // Called on the client's thread after the receive thread gave up its service and the
  // client closed itself: why, in words.
  std::function<void(TUDPClient *sender, const QString &failure)> OnReceiveFailed;

  bool Active() const { return active_.load(); }
  void SetActive(bool active);

  // Closes first, then keeps all values and forgets the resolved remote address.
  void Setup(const QString &remoteHost, std::uint16_t remotePort, std::uint16_t localPort,
             TUDPReceiveEvent handler, bool direct, bool search);
  // Keeps the host and port; an active client resolves the host at once and throws
  // "host ip not found" when it does not resolve.
  void SetRemote(const QString &host, std::uint16_t port);
  QString RemoteHost() const { return remoteHost_; }
  std::uint16_t RemotePort() const { return remotePort_; }
  QString RemoteIP() const { return remoteIP_; }
  // Also replaces the handler of the running receive thread.
  void SetOnReceive(TUDPReceiveEvent handler);
  // The system call that receives; a test puts in one that fails.
  void SetReceiveCall(TUDPReceiveCall call);

  // Throws Exception: "INVALID_SOCKET", "free port not found", "Bind port already in
  // use", "host ip not found"; the client then stays inactive.
  void OpenSocket();
  // Does nothing when inactive.
  void CloseSocket();

  // Safe from any thread. False without sending when inactive or with no remote address.
  bool SendBuffer(const void *data, int length);
  bool SendText(const QByteArray &text) { return SendBuffer(text.constData(), static_cast<int>(text.size())); }

  // The receive thread ends and the client then closes itself.
  void StopThread();
  // The running receive thread, or null.
  std::shared_ptr<TUDPThread> ReceiveThread() const { return thread_; }

 private:
  void ResolveRemote();  // the share's lock not held
  void ThreadEnded(TUDPThread *thread, const QString &failure);

  std::atomic<bool> active_{false};
  QString remoteHost_;
  std::uint16_t remotePort_ = 0;
  QString remoteIP_;
  std::shared_ptr<TUDPSocketShare> share_;
  std::shared_ptr<TUDPThread> thread_;
  std::unique_ptr<QObject> context_;  // lives on the client's thread; see TUDPThread
};
