// The login side of the test message server: users and passwords, both login paths
// with their RC4 keying as the service's servers do it, the session keys it handed
// out (kept across connections), and the encrypted session that follows.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSet>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "tests/peers/MessageServerPeer.h"
#include "tests/peers/PeerCrypto.h"

// The session after a login: every byte both ways passes the peer's RC4 states.
class PeerSecureSession {
 public:
  PeerSecureSession(PeerSession &session, const QByteArray &key);

  void Send(const QByteArray &plain);
  // Exactly n plain bytes; fewer on time-out or close.
  QByteArray Read(qsizetype n, int timeoutMs = 10000);
  bool Expect(const QByteArray &plain, int timeoutMs = 10000);
  PeerSession &Raw() { return session_; }

 private:
  PeerSession &session_;
  PeerRC4 send_, receive_;
};

class PeerLoginServer {
 public:
  PeerLoginServer();  // makes the server's key pair
  // With the key pair of an earlier run (PEM text; a new pair when empty).
  explicit PeerLoginServer(const QByteArray &keyPem);
  QByteArray KeyPem() const { return key_.PrivatePem(); }

  void AddUser(std::int32_t id, const QByteArray &password);
  // A user already signed in elsewhere: his login ends with server code 17.
  void SetAlreadyOnline(std::int32_t id);

  // Behaviour of the following logins.
  struct Options {
    std::int32_t ServerTime = 1700000000;
    std::int32_t Version = 770;  // the protocol version the server accepts
    int InvalidSKRounds = 0;     // cmdInvalidSK this many times before accepting a key
    bool RenewKey = false;       // the RC4 path answers cmdNewSK with a fresh key
    bool ForgetKeys = false;     // stored key ids are not recognised
    QByteArray KeyBlock;         // sent instead of the modulus when not empty
    std::int32_t MinimumBuild = 0;  // an older client build is refused with code 50
    std::int32_t RefuseWith = 0;    // when not 0, every login is refused with this code
  };
  void SetOptions(const Options &options);

  // Runs hello and the login. Null when the login ended with a server error (sent, and
  // its echo read) or the client went away.
  std::unique_ptr<PeerSecureSession> Login(PeerSession &session);
  // A script: the login, then what follows it when the login succeeded.
  PeerScript Script(std::function<void(PeerSecureSession &)> afterLogin = {});

  const QByteArray &Modulus() const { return key_.Modulus(); }

  // What the logins saw.
  struct Record {
    int RsaLogins = 0;
    int Rc4Logins = 0;
    QList<std::int32_t> ClientBuilds;   // the build each login unit carried
    QList<std::int32_t> OfferedKeyIds;  // the key id each login offered
    QList<QByteArray> ProposedKeys;     // every session key a client sent under RSA
    QList<std::int32_t> IssuedKeyIds;   // cmdHSK and cmdNewSK ids handed out
  };
  Record GetRecord() const;

 private:
  // Sends the server error and reads the client's echo of it.
  std::unique_ptr<PeerSecureSession> FailLogin(PeerSession &s, std::int32_t code);
  std::unique_ptr<PeerSecureSession> RsaPath(PeerSession &s, const QByteArray &password,
                                             const Options &o);
  std::unique_ptr<PeerSecureSession> Rc4Path(PeerSession &s, const QByteArray &password,
                                             const QByteArray &key, const Options &o);
  std::int32_t IssueKey(const QByteArray &key);

  PeerRsaKeyPair key_;
  mutable std::mutex mutex_;  // guards everything below
  QMap<std::int32_t, QByteArray> passwords_;
  QSet<std::int32_t> online_;
  Options options_;
  QMap<std::int32_t, QByteArray> sessionKeys_;  // key id -> key
  std::int32_t nextKeyId_ = 7001;
  Record record_;
};

// The 32-byte password block the server compares with.
QByteArray PeerPasswordBlock(const QByteArray &password);
// The little-endian int32 at an offset; the caller makes sure four bytes are there.
std::int32_t PeerInt32At(const QByteArray &bytes, qsizetype at);
