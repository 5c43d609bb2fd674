// The local service's message server: the test peers' login and units, serving every
// connection at once on a thread of its own, with the routing between the users signed
// in: chats pushed or kept for later, presence, stored objects and the demo directory.
#pragma once

#include <QByteArray>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/peers/PeerLogin.h"
#include "tests/peers/PeerMessages.h"

class TestAccountServer;
class TLocalDirectory;
class TLocalSettings;
class TLocalStore;

class TLocalMessageServer {
 public:
  // Listens at once; the settings, store, directory and account server outlive the
  // server.
  TLocalMessageServer(const TLocalSettings &settings, TLocalStore &store,
                      const TLocalDirectory &directory, TestAccountServer &accounts);
  ~TLocalMessageServer();
  TLocalMessageServer(const TLocalMessageServer &) = delete;
  TLocalMessageServer &operator=(const TLocalMessageServer &) = delete;

  std::uint16_t Port() const { return listener_.Port(); }

 private:
  struct TOnlineUser;

  void AcceptLoop();
  void Serve(const std::shared_ptr<PeerSession> &raw);
  // False when the session is to end.
  bool Answer(TOnlineUser &me, PeerSecureSession &s, const PeerClientUnit &unit);
  void Sent(TOnlineUser &me, PeerSecureSession &s, const PeerSentMessage &m);
  void AnswerPresence(TOnlineUser &me, const std::vector<std::int32_t> &words);
  void AnswerStoredObjects(TOnlineUser &me, PeerSecureSession &s,
                           const std::vector<std::int32_t> &words);
  void AnswerDirectory(PeerSecureSession &s, const PeerClientUnit &unit);
  // keep: stored until acknowledged, for a recipient with an account; else only pushed
  // when he is signed in.
  void Deliver(std::int32_t recipient, const PeerUnits::Message &m, bool keep);
  void BroadcastStatus(std::int32_t user, const QByteArray &key);
  QByteArray PresenceOf(std::int32_t id);  // with mutex_ held

  const TLocalSettings &settings_;
  TLocalStore &store_;
  const TLocalDirectory &directory_;
  TestAccountServer &accounts_;
  PeerLoginServer login_;
  PeerListener listener_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;  // guards online_, sessions_ and threads_
  std::map<std::int32_t, std::shared_ptr<TOnlineUser>> online_;
  std::vector<std::weak_ptr<PeerSession>> sessions_;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};
