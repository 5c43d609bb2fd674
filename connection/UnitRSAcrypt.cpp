// RSA through the bound crypto library. The padding is built here from the system's
// random source and the library does only the raw modular step, so the randomness of
// the block never depends on how the library's own generator was seeded.
#include "connection/UnitRSAcrypt.h"

#include "core/base/Exception.h"
#include "core/MySSL.h"
#include "connection/UnitRC4crypt.h"

namespace {

constexpr int kRsaNoPadding = 3;
constexpr int kPkcs1Overhead = 11;  // 00 02, at least 8 padding bytes, 00

// Non-zero random bytes for the padding string.
QByteArray NonZeroRandomBytes(qsizetype n) {
  QByteArray out;
  out.reserve(n);
  while (out.size() < n) {
    for (const char c : SystemRandomBytes(n - out.size())) {
      if (c != 0) out.append(c);
    }
  }
  return out;
}

}  // namespace

TRSAcrypt::TRSAcrypt() : crypto_(BoundCrypto()) {}

TRSAcrypt::~TRSAcrypt() {
  Clear();
}

void TRSAcrypt::Clear() {
  if (rsa_) crypto_.RSA_free(rsa_);
  rsa_ = nullptr;
}

void TRSAcrypt::SetPublicKey(const QByteArray &keyBlock) {
  Clear();
  if (keyBlock.size() < kRsaModulusSize) return;
  const unsigned char exponent[] = {0x00, 0xFF, 0xFF};
  bignum_st *n = crypto_.BN_bin2bn(reinterpret_cast<const unsigned char *>(keyBlock.constData()),
                                   kRsaModulusSize, nullptr);
  bignum_st *e = crypto_.BN_bin2bn(exponent, sizeof exponent, nullptr);
  rsa_st *rsa = crypto_.RSA_new();
  if (n && e && rsa && crypto_.RSA_set0_key(rsa, n, e, nullptr) == 1) {
    rsa_ = rsa;  // owns n and e now
    return;
  }
  if (n) crypto_.BN_free(n);
  if (e) crypto_.BN_free(e);
  if (rsa) crypto_.RSA_free(rsa);
}

int TRSAcrypt::Encrypt(const QByteArray &in, QByteArray &out) const {
  if (!rsa_ || crypto_.RSA_size(rsa_) != kRsaModulusSize) return 0;
  if (in.size() > kRsaModulusSize - kPkcs1Overhead) return 0;
  QByteArray block;
  block.reserve(kRsaModulusSize);
  block.append('\0').append('\2');
  block += NonZeroRandomBytes(kRsaModulusSize - 3 - in.size());
  block.append('\0');
  block += in;
  out.resize(kRsaModulusSize);
  const int n = crypto_.RSA_public_encrypt(
      kRsaModulusSize, reinterpret_cast<const unsigned char *>(block.constData()),
      reinterpret_cast<unsigned char *>(out.data()), rsa_, kRsaNoPadding);
  if (n != kRsaModulusSize) {
    out.clear();
    return 0;
  }
  return n;
}
