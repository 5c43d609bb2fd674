// The server's public key during a login: a 1024-bit modulus as the server sends it and
// the exponent the protocol fixes, used once to carry the password and a new session key.
#pragma once

#include <QByteArray>

struct rsa_st;
struct TCryptoEntries;

inline constexpr int kRsaModulusSize = 128;
inline constexpr unsigned kRsaPublicExponent = 0xFFFF;  // 65535, not the usual 65537

class TRSAcrypt {
 public:
  // Throws Exception when the crypto library cannot be loaded.
  TRSAcrypt();
  ~TRSAcrypt();
  TRSAcrypt(const TRSAcrypt &) = delete;
  TRSAcrypt &operator=(const TRSAcrypt &) = delete;

  bool HasKey() const { return rsa_ != nullptr; }
  // The modulus is the block's first kRsaModulusSize bytes, big-endian; a shorter block
  // sets no key.
  void SetPublicKey(const QByteArray &keyBlock);
  // PKCS#1 v1.5 (block type 2) encryption; the number of bytes written to out
  // (kRsaModulusSize), or 0 without a key or when the input does not fit.
  int Encrypt(const QByteArray &in, QByteArray &out) const;

 private:
  void Clear();

  const TCryptoEntries &crypto_;
  rsa_st *rsa_ = nullptr;
};
