// The login that opens every connection: hello, the user's credentials, then either
// the stored session key (RC4 path) or a new key sent under the server's public key
// (RSA path). On success both cipher states are freshly keyed for the session.
#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "connection/UnitJobs.h"

class TRSAcrypt;
class TServerKeyPins;

inline constexpr std::int32_t kProtocolVersion = 770;
inline constexpr int kPasswordBlockSize = 32;
inline constexpr int kHelloSize = 20;
// A server that keeps refusing fresh keys is not answered for ever.
inline constexpr int kMaxInvalidSKRounds = 8;
// The key block carries the 128-byte modulus first; anything far longer is not a key.
inline constexpr std::int32_t kMaxKeyBlockSize = 4096;

// The password's code-page bytes in a 32-byte block, zero-filled; a longer password
// keeps its first 32 bytes, as the block has no room for more.
QByteArray MakePasswordBlock(const QString &password);

class TAuthJob : public TJob {
 public:
  // Throws Exception when the crypto library cannot be loaded.
  TAuthJob(std::int32_t userId, const QString &password, std::int32_t clientBuild);
  ~TAuthJob() override;

  std::int32_t UserId;
  QString Password;
  std::int32_t ClientBuild;

  // Tells the connection owner that this client's hello arrived, with the hello's
  // third, fourth and fifth (server time) words. False: another client already serves,
  // so this one gives up.
  std::function<bool(TAuthJob &job, std::int32_t third, std::int32_t fourth,
                     std::int32_t serverTime)>
      OnHelloReceived;
  // Where the servers' keys are pinned; the program-wide settings when not set.
  std::shared_ptr<TServerKeyPins> KeyPins;

  void Execute(TIdBaseClient &client) override;

 private:
  void ExecuteRc4Path(TIdBaseClient &client, const QByteArray &passwordBlock);
  void ExecuteRsaPath(TIdBaseClient &client, const QByteArray &passwordBlock);
  bool KeyIsTrusted(TIdBaseClient &client, const QByteArray &modulus);

  std::unique_ptr<TRSAcrypt> rsa_;
};
