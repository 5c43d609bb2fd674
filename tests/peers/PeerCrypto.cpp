// Peer-side RC4 and RSA (the RSA through OpenSSL linked into the peer).
#include "tests/peers/PeerCrypto.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <memory>
#include <stdexcept>
#include <utility>

// Enciphers byte streams with RC4 and holds a 1024-bit RSA key pair for the peer. Key sets up the
// 256-byte state from a key that must not be empty, since its size is a divisor, and Apply then
// walks that state, so Key comes first. Both key pair constructors end with key_ owned by the
// object and its modulus cached as bytes. Decrypt and PrivatePem work from key_ and leave it
// unchanged.
void PeerRC4::Key(const QByteArray &key) {
  for (int k = 0; k < 256; ++k) s_[k] = static_cast<std::uint8_t>(k);
  std::uint8_t j = 0;
  for (int k = 0; k < 256; ++k) {
    j = static_cast<std::uint8_t>(j + s_[k] + static_cast<std::uint8_t>(key[k % key.size()]));
    std::swap(s_[k], s_[j]);
  }
  i_ = j_ = 0;
}

// The state carries on between calls, so a call for 1 byte and then one for 4 give the same stream
// as one call for 5. XOR undoes itself, so the same method enciphers and deciphers.
void PeerRC4::Apply(char *data, qsizetype n) {
  for (qsizetype k = 0; k < n; ++k) {
    i_ = static_cast<std::uint8_t>(i_ + 1);
    j_ = static_cast<std::uint8_t>(j_ + s_[i_]);
    std::swap(s_[i_], s_[j_]);
    // The cast wraps the index into the table: 200 + 100 = 300 picks entry 44.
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
  TakeModulus();
}

PeerRsaKeyPair::PeerRsaKeyPair(const QByteArray &privatePem) {
  if (privatePem.isEmpty()) {
    PeerRsaKeyPair fresh;
    // The swap leaves a null key in fresh, so its destructor does not free the pair taken over
    // here.
    std::swap(key_, fresh.key_);
    modulus_ = fresh.modulus_;
    return;
  }
  std::unique_ptr<BIO, decltype(&BIO_free)> in(
      BIO_new_mem_buf(privatePem.constData(), static_cast<int>(privatePem.size())), BIO_free);
  if (!in || !(key_ = PEM_read_bio_PrivateKey(in.get(), nullptr, nullptr, nullptr)) ||
      EVP_PKEY_get_base_id(key_) != EVP_PKEY_RSA || EVP_PKEY_get_bits(key_) != 1024) {
    // A constructor that throws gets no destructor call, so the key is freed here; OpenSSL accepts
    // null if nothing was read.
    EVP_PKEY_free(key_);
    throw std::runtime_error("peer RSA key unreadable");
  }
  TakeModulus();
}

QByteArray PeerRsaKeyPair::PrivatePem() const {
  std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), BIO_free);
  if (!out || PEM_write_bio_PrivateKey(out.get(), key_, nullptr, nullptr, 0, nullptr, nullptr) != 1)
    return {};
  char *data = nullptr;
  // The data pointer leads into the BIO's own memory, so the bytes are copied before out is freed.
  const long size = BIO_get_mem_data(out.get(), &data);
  return QByteArray(data, static_cast<qsizetype>(size));
}

void PeerRsaKeyPair::TakeModulus() {
  BIGNUM *n = nullptr;
  if (EVP_PKEY_get_bn_param(key_, OSSL_PKEY_PARAM_RSA_N, &n) != 1) {
    EVP_PKEY_free(key_);
    throw std::runtime_error("peer RSA modulus unavailable");
  }
  modulus_.resize(128);
  // 1024 bits fill 128 bytes, written high byte first.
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
  // With no output buffer the call reports an upper bound for the size; the second call sets the
  // real one, to which out is cut.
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
