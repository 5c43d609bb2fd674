// Peer-side RC4 and RSA (the RSA through OpenSSL linked into the peer).
#include "tests/peers/PeerCrypto.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <memory>
#include <stdexcept>
#include <utility>

void PeerRC4::Key(const QByteArray &key) {
  for (int k = 0; k < 256; ++k) s_[k] = static_cast<std::uint8_t>(k);
  std::uint8_t j = 0;
  for (int k = 0; k < 256; ++k) {
    j = static_cast<std::uint8_t>(j + s_[k] + static_cast<std::uint8_t>(key[k % key.size()]));
    std::swap(s_[k], s_[j]);
  }
  i_ = j_ = 0;
}

void PeerRC4::Apply(char *data, qsizetype n) {
  for (qsizetype k = 0; k < n; ++k) {
    i_ = static_cast<std::uint8_t>(i_ + 1);
    j_ = static_cast<std::uint8_t>(j_ + s_[i_]);
    std::swap(s_[i_], s_[j_]);
    data[k] = static_cast<char>(static_cast<std::uint8_t>(data[k]) ^
                                s_[static_cast<std::uint8_t>(s_[i_] + s_[j_])]);
  }
}

PeerRsaKeyPair::PeerRsaKeyPair() {
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
      EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr), EVP_PKEY_CTX_free);
  std::unique_ptr<BIGNUM, decltype(&BN_free)> e(BN_new(), BN_free);
  if (!ctx || !e || BN_set_word(e.get(), 65535) != 1 || EVP_PKEY_keygen_init(ctx.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), 1024) != 1 ||
      EVP_PKEY_CTX_set1_rsa_keygen_pubexp(ctx.get(), e.get()) != 1 ||
      EVP_PKEY_keygen(ctx.get(), &key_) != 1) {
    throw std::runtime_error("peer RSA key generation failed");
  }
  BIGNUM *n = nullptr;
  if (EVP_PKEY_get_bn_param(key_, OSSL_PKEY_PARAM_RSA_N, &n) != 1) {
    EVP_PKEY_free(key_);
    throw std::runtime_error("peer RSA modulus unavailable");
  }
  modulus_.resize(128);
  BN_bn2binpad(n, reinterpret_cast<unsigned char *>(modulus_.data()), 128);
  BN_free(n);
}

PeerRsaKeyPair::~PeerRsaKeyPair() {
  EVP_PKEY_free(key_);
}

QByteArray PeerRsaKeyPair::Decrypt(const QByteArray &block) const {
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(key_, nullptr),
                                                                  EVP_PKEY_CTX_free);
  if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1) {
    return {};
  }
  const auto *in = reinterpret_cast<const unsigned char *>(block.constData());
  std::size_t size = 0;
  if (EVP_PKEY_decrypt(ctx.get(), nullptr, &size, in, static_cast<std::size_t>(block.size())) != 1)
    return {};
  QByteArray out(static_cast<qsizetype>(size), '\0');
  if (EVP_PKEY_decrypt(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &size, in,
                       static_cast<std::size_t>(block.size())) != 1) {
    return {};
  }
  out.truncate(static_cast<qsizetype>(size));
  return out;
}
