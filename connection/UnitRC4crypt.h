// The session cipher of a message-server connection: one RC4 state a direction, both
// keyed from one 16-byte session key that the server identifies by a key id. The key
// and its id live as long as the connection object, so a reconnection can offer them.
#pragma once

#include <QByteArray>
#include <array>
#include <cstdint>

#include "connection/UnitSessionCipher.h"
#include "core/MySSL.h"

class TIdBaseClient;

inline constexpr int kSessionKeySize = 16;

// The text every user of the crypto library raises when it cannot be loaded.
QString CryptoLibraryMissingText();

// n bytes from the system's random source (getrandom); throws Exception when it fails.
QByteArray SystemRandomBytes(qsizetype n);

// The entries of binding, the system's library when null; throws Exception with
// CryptoLibraryMissingText when the library cannot be loaded.
const TCryptoEntries &BoundCrypto(TCryptoBinding *binding = nullptr);

class TRC4crypt : public TSessionCipher {
 public:
  // Bound to binding (the system's library when null); throws Exception when the
  // library cannot be loaded.
  explicit TRC4crypt(TCryptoBinding *binding = nullptr);

  // Keys both directions afresh from the session key: keystream position 0 in each.
  void ResetStreams();
  void EncryptOut(const char *in, char *out, qsizetype length) override;
  void DecryptIn(const char *in, char *out, qsizetype length) override;
  // A fresh random key with id 0, both states reset.
  void NewKey();

  QByteArray SessionKey() const;
  // Takes the first kSessionKeySize bytes (zero-filled when fewer); states untouched.
  void SetSessionKey(const QByteArray &key);
  std::int32_t KeyId() const { return keyId_; }
  void SetKeyId(std::int32_t id) { keyId_ = id; }

  // The connection's cipher; one is made (and kept with the connection) when it has
  // none yet. Throws like the constructor.
  static TRC4crypt &Of(TIdBaseClient &client);

 private:
  const TCryptoEntries &crypto_;
  TRC4Key send_{};
  TRC4Key receive_{};
  std::array<unsigned char, kSessionKeySize> key_{};
  std::int32_t keyId_ = 0;
};
