// RC4 states of the session and the system random source for its keys.
#include "connection/UnitRC4crypt.h"

#include <sys/random.h>

#include <cerrno>

#include "connection/UnitIdBaseClient.h"
#include "core/base/Exception.h"

// Supplies random bytes, finds the crypto library's entries and runs the two RC4 streams of a
// connection. BoundCrypto loads the library or throws, so a constructed cipher has its entries.
// Key changes take two steps: SetSessionKey stores the bytes, and ResetStreams must follow before
// they affect traffic.
QString CryptoLibraryMissingText() {
  return QStringLiteral("Библиотека Ovantcrypt.dll не найдена.");
}

QByteArray SystemRandomBytes(qsizetype n) {
  QByteArray out(n, Qt::Uninitialized);
  qsizetype done = 0;
  // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
  // continues from what has already arrived.
  while (done < n) {
    const ssize_t got = getrandom(out.data() + done, static_cast<std::size_t>(n - done), 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw Exception(QStringLiteral("Не удалось получить случайные числа. Ошибка %1").arg(errno));
    }
    done += got;
  }
  return out;
}

// The cipher keeps a reference to the table returned here, so the table must outlive it.
const TCryptoEntries &BoundCrypto(TCryptoBinding *binding) {
  if (binding) {
    if (!binding->Load()) throw Exception(CryptoLibraryMissingText());
    return *binding->Entries();
  }
  if (!LoadCryptoLibrary()) throw Exception(CryptoLibraryMissingText());
  return CryptoEntries();
}

TRC4crypt::TRC4crypt(TCryptoBinding *binding) : crypto_(BoundCrypto(binding)) {
  ResetStreams();
}

void TRC4crypt::ResetStreams() {
  crypto_.RC4_set_key(&send_, kSessionKeySize, key_.data());
  crypto_.RC4_set_key(&receive_, kSessionKeySize, key_.data());
}

// Each call moves the send keystream on by length bytes, so data must be encrypted in exactly the
// order it is sent.
void TRC4crypt::EncryptOut(const char *in, char *out, qsizetype length) {
  if (length <= 0) return;
  crypto_.RC4(&send_, static_cast<std::size_t>(length), reinterpret_cast<const unsigned char *>(in),
              reinterpret_cast<unsigned char *>(out));
}

void TRC4crypt::DecryptIn(const char *in, char *out, qsizetype length) {
  if (length <= 0) return;
  crypto_.RC4(&receive_, static_cast<std::size_t>(length),
              reinterpret_cast<const unsigned char *>(in), reinterpret_cast<unsigned char *>(out));
}

void TRC4crypt::NewKey() {
  SetSessionKey(SystemRandomBytes(kSessionKeySize));
  keyId_ = 0;
  ResetStreams();
}

QByteArray TRC4crypt::SessionKey() const {
  return QByteArray(reinterpret_cast<const char *>(key_.data()), kSessionKeySize);
}

void TRC4crypt::SetSessionKey(const QByteArray &key) {
  key_.fill(0);
  const qsizetype n = std::min<qsizetype>(key.size(), kSessionKeySize);
  for (qsizetype i = 0; i < n; ++i)
    key_[static_cast<std::size_t>(i)] = static_cast<unsigned char>(key[i]);
}

TRC4crypt &TRC4crypt::Of(TIdBaseClient &client) {
  // A cipher of another type fails the cast and is replaced, just as a missing one is.
  if (auto *own = dynamic_cast<TRC4crypt *>(client.Cipher())) return *own;
  auto made = std::make_unique<TRC4crypt>();
  // Taken before the move, because made is empty afterwards.
  TRC4crypt &ref = *made;
  client.SetCipher(std::move(made));
  return ref;
}
