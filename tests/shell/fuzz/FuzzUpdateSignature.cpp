// libFuzzer target for the reader of an update's signature file. An input whose first
// byte is odd is the rest signed with the fuzzer's own key, so that the manifest reader
// behind the signature check sees every shape of manifest; any other input is a
// signature file as a server might send it, which never passes. What passes names a
// build above 0 and a whole SHA-256.
#include <cstddef>
#include <cstdint>

#include <openssl/evp.h>

#include "shell/UnitUpdatePackage.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

struct TKey {
  EVP_PKEY *key = nullptr;
  QByteArray publicKey;
  TKey() {
    const unsigned char seed[32] = {7};
    key = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed, sizeof seed);
    if (!key) FuzzFail(QStringLiteral("no Ed25519 key"));
    publicKey.resize(32);
    std::size_t length = 32;
    EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char *>(publicKey.data()), &length);
  }
  QByteArray Sign(const QByteArray &data) const {
    QByteArray signature(64, '\0');
    std::size_t length = 64;
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key);
    EVP_DigestSign(context, reinterpret_cast<unsigned char *>(signature.data()), &length,
                   reinterpret_cast<const unsigned char *>(data.constData()), std::size_t(data.size()));
    EVP_MD_CTX_free(context);
    return signature;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const TKey key;
  if (size == 0) return 0;
  QByteArray file = FuzzBytes(data + 1, size - 1);
  const bool signedByUs = (data[0] & 1) != 0;
  if (signedByUs) file += "signature: " + key.Sign(file).toBase64() + "\n";
  TUpdateManifest manifest;
  QString error;
  const bool ok = VerifyUpdateSignature(file, key.publicKey, manifest, error);
  FuzzCheck(ok || !error.isEmpty(), "a refusal says why");
  if (!ok) return 0;
  FuzzCheck(signedByUs, "nothing passes without the key's signature");
  FuzzCheck(manifest.Build > 0, "a build above 0");
  FuzzCheck(manifest.Sha256.size() == 32, "a whole SHA-256");
  return 0;
}
