// Both login paths as the server runs them.
#include "tests/peers/PeerLogin.h"

#include <QRandomGenerator>

using namespace PeerUnits;

namespace {

// Plays the server's part of a login and hands back an RC4 session keyed for both directions.
// Login sends the hello, checks the client's 12-byte unit, and lets the offered key id choose
// between the RC4 path with a stored key and the RSA path with a key the client proposes. Keys
// given out through IssueKey stay in the server, so a later connection can come back with their
// id. Users, options, keys and the record are shared between logins under one mutex, which is held
// for short copies and updates and not during socket traffic.
QByteArray RandomKey() {
  QByteArray key(16, '\0');
  for (char &c : key) c = static_cast<char>(QRandomGenerator::global()->bounded(256));
  return key;
}

}  // namespace

// Bytes 02 03 00 00 give 0x0302, which is 770. The cast to uchar keeps a byte of 0x80 or more from
// spreading its sign over the higher bits.
std::int32_t PeerInt32At(const QByteArray &b, qsizetype at) {
  std::uint32_t u = 0;
  for (int i = 0; i < 4; ++i)
    u |= static_cast<std::uint32_t>(static_cast<uchar>(b[at + i])) << (8 * i);
  return static_cast<std::int32_t>(u);
}

// A 3-byte password gets 29 zero bytes; one longer than 32 bytes is cut, so the bytes after the
// 32nd do not count in the comparison.
QByteArray PeerPasswordBlock(const QByteArray &password) {
  QByteArray block = password.left(32);
  return block + QByteArray(32 - block.size(), '\0');
}

// Each direction has its own state from the same key, so sending does not move the receiving
// position. The session is held by reference and must outlive this object.
PeerSecureSession::PeerSecureSession(PeerSession &session, const QByteArray &key)
    : session_(session) {
  send_.Key(key);
  receive_.Key(key);
}

void PeerSecureSession::Send(const QByteArray &plain) {
  session_.Send(send_.Applied(plain));
}

QByteArray PeerSecureSession::Read(qsizetype n, int timeoutMs) {
  return receive_.Applied(session_.Read(n, timeoutMs));
}

bool PeerSecureSession::Expect(const QByteArray &plain, int timeoutMs) {
  // A short read also lands in the failure below, as fewer bytes cannot equal plain.
  const QByteArray got = Read(plain.size(), timeoutMs);
  if (got == plain) return true;
  session_.Fail(QStringLiteral("expected %1, got %2")
                    .arg(QString::fromLatin1(plain.toHex()), QString::fromLatin1(got.toHex())));
  return false;
}

PeerLoginServer::PeerLoginServer() = default;

PeerLoginServer::PeerLoginServer(const QByteArray &keyPem) : key_(keyPem) {}

void PeerLoginServer::AddUser(std::int32_t id, const QByteArray &password) {
  std::lock_guard<std::mutex> lock(mutex_);
  passwords_[id] = password;
}

void PeerLoginServer::SetAlreadyOnline(std::int32_t id) {
  std::lock_guard<std::mutex> lock(mutex_);
  online_.insert(id);
}

void PeerLoginServer::SetOptions(const Options &options) {
  std::lock_guard<std::mutex> lock(mutex_);
  options_ = options;
}

PeerLoginServer::Record PeerLoginServer::GetRecord() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return record_;
}

// Takes the mutex itself, so a caller must not hold it. Ids count up from 7001, and the key is
// stored before the caller can send its id.
std::int32_t PeerLoginServer::IssueKey(const QByteArray &key) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::int32_t id = nextKeyId_++;
  sessionKeys_[id] = key;
  record_.IssuedKeyIds << id;
  return id;
}

// Returns null so that a login step can send the refusal and end in one statement.
std::unique_ptr<PeerSecureSession> PeerLoginServer::FailLogin(PeerSession &s, std::int32_t code) {
  s.Send(Err(code));
  s.Expect(Cmd(2) + Int32(code), 3000);
  return nullptr;
}

std::unique_ptr<PeerSecureSession> PeerLoginServer::Login(PeerSession &s) {
  Options o;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // One copy serves the whole login, so SetOptions during it affects later logins.
    o = options_;
  }
  s.Send(Hello(o.ServerTime, 3, 4));
  const QByteArray login = s.Read(12);
  if (login.size() < 12) return nullptr;
  const std::int32_t version = PeerInt32At(login, 0);
  const std::int32_t user = PeerInt32At(login, 4);
  const std::int32_t build = PeerInt32At(login, 8);
  QByteArray password;
  bool known = false, online = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    record_.ClientBuilds << build;
    // An unknown user gives an empty password as well, so known is what tells him from a user
    // whose password is empty.
    known = passwords_.contains(user);
    password = passwords_.value(user);
    online = online_.contains(user);
  }
  // The first check that fails picks the code: an unknown user with a wrong version gets 10, not
  // 12.
  if (version != o.Version) return FailLogin(s, 10);
  if (!known) return FailLogin(s, 12);
  if (online) return FailLogin(s, 17);
  if (build < o.MinimumBuild) return FailLogin(s, 50);
  if (o.RefuseWith != 0) return FailLogin(s, o.RefuseWith);
  s.Send(Ok());

  const QByteArray keyIdBytes = s.Read(4);
  if (keyIdBytes.size() < 4) return nullptr;
  const std::int32_t keyId = PeerInt32At(keyIdBytes, 0);
  QByteArray storedKey;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    record_.OfferedKeyIds << keyId;
    // An id without a stored key gives an empty array, which leads to the RSA path just as
    // ForgetKeys does.
    if (!o.ForgetKeys) storedKey = sessionKeys_.value(keyId);
  }
  if (keyId != -1 && !storedKey.isEmpty()) {
    s.Send(Ok());
    return Rc4Path(s, password, storedKey, o);
  }
  return RsaPath(s, password, o);
}

std::unique_ptr<PeerSecureSession> PeerLoginServer::Rc4Path(PeerSession &s,
                                                            const QByteArray &password,
                                                            const QByteArray &key,
                                                            const Options &o) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++record_.Rc4Logins;
  }
  // This state serves the password block alone. The session returned below keys new states, so its
  // streams start at position 0 again, not at 32.
  PeerRC4 in;
  in.Key(key);
  const QByteArray sealed = s.Read(32);
  if (sealed.size() < 32) return nullptr;
  if (in.Applied(sealed) != PeerPasswordBlock(password)) return FailLogin(s, 11);
  if (!o.RenewKey) {
    s.Send(Ok());
    return std::make_unique<PeerSecureSession>(s, key);
  }
  // The replacement goes under the old key's send stream from position 0.
  const QByteArray fresh = RandomKey();
  PeerRC4 out;
  out.Key(key);
  // The sealed part is 20 bytes, the 16 of the new key and the 4 of its id.
  s.Send(Cmd(5) + out.Applied(fresh + Int32(IssueKey(fresh))));
  return std::make_unique<PeerSecureSession>(s, fresh);
}

std::unique_ptr<PeerSecureSession> PeerLoginServer::RsaPath(PeerSession &s,
                                                            const QByteArray &password,
                                                            const Options &o) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++record_.RsaLogins;
  }
  const QByteArray block = o.KeyBlock.isEmpty() ? key_.Modulus() : o.KeyBlock;
  s.Send(Cmd(6) + Int32(static_cast<std::int32_t>(block.size())) + block);
  if (block != key_.Modulus()) {
    // Nothing under a key the peer cannot decrypt is expected; whatever comes is kept.
    s.ReadToEnd(1000);
    return nullptr;
  }
  for (int round = 0;; ++round) {
    const QByteArray head = s.Read(4);
    if (head.size() < 4) return nullptr;
    if (PeerInt32At(head, 0) != 128) {
      s.Fail(QStringLiteral("RSA block of %1 bytes").arg(PeerInt32At(head, 0)));
      return nullptr;
    }
    const QByteArray plain = key_.Decrypt(s.Read(128));
    // The plaintext must be the 32-byte password block followed by a 16-byte session key.
    if (plain.size() != 48) return FailLogin(s, 13);
    const QByteArray proposed = plain.mid(32);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      record_.ProposedKeys << proposed;
    }
    // With InvalidSKRounds at 2, rounds 0 and 1 are answered with command 7 and round 2 goes on.
    // The password is not compared in the rejected rounds, though their keys are recorded.
    if (round < o.InvalidSKRounds) {
      s.Send(Cmd(7));
      continue;
    }
    if (plain.left(32) != PeerPasswordBlock(password)) return FailLogin(s, 11);
    s.Send(Cmd(8) + Int32(IssueKey(proposed)));
    return std::make_unique<PeerSecureSession>(s, proposed);
  }
}

// The script captures this, so the server must outlive it. The secure session ends when afterLogin
// returns, so afterLogin must not keep a reference to it.
PeerScript PeerLoginServer::Script(std::function<void(PeerSecureSession &)> afterLogin) {
  return [this, afterLogin = std::move(afterLogin)](PeerSession &s) {
    std::unique_ptr<PeerSecureSession> secure = Login(s);
    if (secure && afterLogin) afterLogin(*secure);
  };
}
