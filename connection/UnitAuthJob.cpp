// The login exchange. Nothing is encrypted by the connection until the job has ended;
// the password block and the new key are encrypted here by hand.
#include "connection/UnitAuthJob.h"

#include "connection/UnitIdBaseClient.h"
#include "connection/UnitOvantProtocol.h"
#include "connection/UnitRC4crypt.h"
#include "connection/UnitRSAcrypt.h"
#include "connection/UnitServerKeyPins.h"
#include "core/base/UnitStrUtils.h"

QByteArray MakePasswordBlock(const QString &password) {
  QByteArray block = WideToAnsi1251(password).left(kPasswordBlockSize);
  block.append(QByteArray(kPasswordBlockSize - block.size(), '\0'));
  return block;
}

TAuthJob::TAuthJob(std::int32_t userId, const QString &password, std::int32_t clientBuild)
    : UserId(userId),
      Password(password),
      ClientBuild(clientBuild),
      rsa_(std::make_unique<TRSAcrypt>()) {}

TAuthJob::~TAuthJob() = default;

void TAuthJob::Execute(TIdBaseClient &client) {
  TJob::Execute(client);
  if (!client.WaitForData(client.FirstByteTimeout())) {
    SetUserError(kUserErrTimeout);
    return;
  }
  if (CheckReply(client, client.ReadCmd(), cmdHello)) return;
  const QByteArray hello = client.ReadBytes(kHelloSize, QStringLiteral(" hello"));
  if (OnHelloReceived && !OnHelloReceived(*this, ReadInt32At(hello, 8), ReadInt32At(hello, 12),
                                          ReadInt32At(hello, 16))) {
    client.Disconnect();
    SetUserError(kUserErrCancelled);
    return;
  }

  QByteArray login;
  AppendInt32(login, kProtocolVersion);
  AppendInt32(login, UserId);
  AppendInt32(login, ClientBuild);
  client.SendBuffer(login);
  if (CheckReply(client, client.ReadCmd(), cmdOK)) return;

  const QByteArray passwordBlock = MakePasswordBlock(Password);
  const TRC4crypt &cipher = TRC4crypt::Of(client);
  QByteArray keyId;
  AppendInt32(keyId, cipher.KeyId() != 0 ? cipher.KeyId() : -1);
  client.SendBuffer(keyId);
  const std::uint8_t reply = client.ReadCmd();
  if (reply == cmdOK) {
    ExecuteRc4Path(client, passwordBlock);
  } else if (reply == cmdPublicKey) {
    ExecuteRsaPath(client, passwordBlock);
  } else {
    CheckReply(client, reply, cmdOK);
  }
}

// The server knows the stored key: the password goes under it, and the server may
// hand out a replacement key.
void TAuthJob::ExecuteRc4Path(TIdBaseClient &client, const QByteArray &passwordBlock) {
  TRC4crypt &cipher = TRC4crypt::Of(client);
  cipher.ResetStreams();
  QByteArray sealed = passwordBlock;
  cipher.EncryptOut(sealed.constData(), sealed.data(), sealed.size());
  client.SendBuffer(sealed);
  const std::uint8_t reply = client.ReadCmd();
  if (reply == cmdNewSK) {
    QByteArray fresh = client.ReadBytes(kSessionKeySize + 4, QStringLiteral(" new key"));
    cipher.ResetStreams();
    cipher.DecryptIn(fresh.constData(), fresh.data(), fresh.size());
    cipher.SetSessionKey(fresh.left(kSessionKeySize));
    cipher.SetKeyId(ReadInt32At(fresh, kSessionKeySize));
    cipher.ResetStreams();
    return;
  }
  if (!CheckReply(client, reply, cmdOK)) cipher.ResetStreams();
}

// A new random key and the password under the server's public key, repeated while the
// server refuses the key, but not without end.
void TAuthJob::ExecuteRsaPath(TIdBaseClient &client, const QByteArray &passwordBlock) {
  const std::int32_t n = client.ReadInt32(QStringLiteral(" key length"));
  if (n < kRsaModulusSize || n > kMaxKeyBlockSize) {
    SetUserError(kUserErrFormat);
    return;
  }
  const QByteArray keyBlock = client.ReadBytes(n, QStringLiteral(" public key"));
  if (!KeyIsTrusted(client, keyBlock.left(kRsaModulusSize))) return;
  rsa_->SetPublicKey(keyBlock);

  TRC4crypt &cipher = TRC4crypt::Of(client);
  std::uint8_t reply = cmdInvalidSK;
  for (int round = 0; reply == cmdInvalidSK; ++round) {
    if (round == kMaxInvalidSKRounds) {
      SetError(esNone, -1,
               QStringLiteral("Сервер %1 раз подряд отклонил ключ сессии, вход прерван")
                   .arg(kMaxInvalidSKRounds));
      client.Log(client.GetName() + u' ' + ErrorText());
      return;
    }
    cipher.NewKey();
    QByteArray sealed;
    const int m = rsa_->Encrypt(passwordBlock + cipher.SessionKey(), sealed);
    if (m == 0) {
      SetUserError(kUserErrFormat);
      return;
    }
    QByteArray unit;
    AppendInt32(unit, m);
    client.SendBuffer(unit + sealed);
    reply = client.ReadCmd();
  }
  if (CheckReply(client, reply, cmdHSK)) return;
  cipher.SetKeyId(client.ReadInt32(QStringLiteral(" key id")));
  cipher.ResetStreams();
}

// The protocol does not authenticate the server's key, so the key of the first login
// to an address is remembered and a different one is refused before the password is
// sent under it.
bool TAuthJob::KeyIsTrusted(TIdBaseClient &client, const QByteArray &modulus) {
  if (!KeyPins) KeyPins = std::make_shared<TServerKeyPins>();
  const QString server = client.Host() + u':' + QString::number(client.Port());
  switch (KeyPins->Check(server, modulus)) {
    case TKeyPinResult::kPinnedNow:
    case TKeyPinResult::kMatches:
      return true;
    case TKeyPinResult::kChanged:
      SetError(esNone, -1, TServerKeyPins::ChangedKeyText(server, modulus));
      break;
    case TKeyPinResult::kUnreadable:
      SetError(esNone, -1, TServerKeyPins::UnreadablePinText(server, modulus));
      break;
  }
  client.Log(client.GetName() + u' ' + ErrorText());
  return false;
}
