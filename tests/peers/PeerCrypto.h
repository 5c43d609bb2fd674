// The test message server's own ciphers: RC4 written here from its definition, so the
// client's binding is checked against an independent implementation, and an RSA key
// pair made when the peer starts (1024 bits, exponent 65535, as the service uses).
#pragma once

#include <QByteArray>
#include <array>
#include <cstdint>

struct evp_pkey_st;

class PeerRC4 {
 public:
  void Key(const QByteArray &key);
  void Apply(char *data, qsizetype n);
  QByteArray Applied(QByteArray data) {
    Apply(data.data(), data.size());
    return data;
  }

 private:
  std::array<std::uint8_t, 256> s_{};
  std::uint8_t i_ = 0, j_ = 0;
};

class PeerRsaKeyPair {
 public:
  PeerRsaKeyPair();  // throws std::runtime_error when the key cannot be made
  // A pair kept from an earlier run, as PrivatePem wrote it; a new one when the text is
  // empty. Throws std::runtime_error when the text is no 1024-bit RSA key.
  explicit PeerRsaKeyPair(const QByteArray &privatePem);
  ~PeerRsaKeyPair();
  PeerRsaKeyPair(const PeerRsaKeyPair &) = delete;
  PeerRsaKeyPair &operator=(const PeerRsaKeyPair &) = delete;

  // The modulus, 128 bytes big-endian: the key block the peer sends.
  const QByteArray &Modulus() const { return modulus_; }
  // PKCS#1 v1.5 decryption; empty when the block is not valid.
  QByteArray Decrypt(const QByteArray &block) const;
  // The private key as PEM text, to be kept where only its owner reads it.
  QByteArray PrivatePem() const;

 private:
  void TakeModulus();

  evp_pkey_st *key_ = nullptr;
  QByteArray modulus_;
};
