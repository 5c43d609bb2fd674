// The local service's message server: the test peers' login and units, serving every
// connection at once on a thread of its own, with the routing between the users signed
// in: chats pushed or kept for later, presence, stored objects, the demo directory and
// the forum boards, where a demo trader posts a notice now and then.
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
#include "tools/localservice/LocalForums.h"
#include "tools/localservice/LocalTarsk.h"

class TestAccountServer;
class TLocalDirectory;
class TLocalSettings;
class TLocalStore;
class TLocalSipAccounts;

// What every account of the service may do, given at log-in and pushed again when the
// client subscribes to its rights (the push replaces what the log-in gave): trade on the
// grain market in full and read the analytics board.
QByteArray AccountRights();

class TLocalMessageServer {
 public:
  // Listens at once, on the preferred port when it is free, with the key pair of an
  // earlier run (PEM text; a new pair when empty); the settings, store, directory and
  // account server outlive the server. A new notice every noticeEverySeconds (none at 0).
  TLocalMessageServer(const TLocalSettings &settings, TLocalStore &store,
                      const TLocalDirectory &directory, TestAccountServer &accounts,
                      std::uint16_t preferredPort = 0, const QByteArray &keyPem = {},
                      int noticeEverySeconds = 0);
  ~TLocalMessageServer();
  TLocalMessageServer(const TLocalMessageServer &) = delete;
  TLocalMessageServer &operator=(const TLocalMessageServer &) = delete;

  std::uint16_t Port() const { return listener_.Port(); }
  // Where the web ids of the talk server's answers come from; not owned, none: no answer.
  void SetSipAccounts(const TLocalSipAccounts *accounts) { sipAccounts_ = accounts; }
  QByteArray KeyPem() const { return login_.KeyPem(); }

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
  // The boards' subscribers, and the rights of whoever subscribes to his own.
  void Subscribe(TOnlineUser &me, const PeerClientUnit &unit);
  void AnswerBoard(PeerSecureSession &s, const PeerClientUnit &unit);
  // Whoever is signed in and subscribed to the board of the type word.
  std::vector<std::int32_t> SubscribersOf(std::int32_t typeWord);
  // A user's post or withdrawal on the market board, kept and pushed to every subscriber.
  void SentToMarket(TOnlineUser &me, PeerSecureSession &s, const PeerSentMessage &m);
  // Posts a new notice every so often to the boards, and a market event, pushed to
  // whoever is subscribed.
  void PostNotices(int everySeconds);
  // A user's status and public note asked for by (kind, id) pairs.
  void AnswerStatusFetch(PeerSecureSession &s, const std::vector<std::int32_t> &words);
  // keep: stored until acknowledged, for a recipient with an account; else only pushed
  // when he is signed in.
  void Deliver(std::int32_t recipient, const PeerUnits::Message &m, bool keep);
  void BroadcastStatus(std::int32_t user, const QByteArray &key);
  QByteArray PresenceOf(std::int32_t id);  // with mutex_ held

  const TLocalSettings &settings_;
  TLocalStore &store_;
  const TLocalDirectory &directory_;
  const TLocalSipAccounts *sipAccounts_ = nullptr;
  TestAccountServer &accounts_;
  TLocalForums forums_;
  TLocalTarsk tarsk_;
  PeerLoginServer login_;
  PeerListener listener_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;  // guards online_, lastSeen_, liveMessages_, sessions_ and threads_
  std::map<std::int32_t, std::shared_ptr<TOnlineUser>> online_;
  // When each user signed out in this run, and his public note with its date.
  std::map<std::int32_t, std::int32_t> lastSeen_;
  std::map<std::int32_t, std::pair<std::int32_t, QByteArray>> liveMessages_;
  std::vector<std::weak_ptr<PeerSession>> sessions_;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
  std::thread poster_;
};
