// A stand-in crypto library for the binding's tests: it exports the entry points the
// binding looks up (built once complete and once without "RC4") and counts how often the
// error-string loader ran. Its functions do nothing useful: a call proves it was bound.
#include <cstddef>
#include <cstdint>

namespace {
int init_calls = 0;
}

extern "C" {

__attribute__((visibility("default"))) int FakeCryptoInitCalls() {
  return init_calls;
}

__attribute__((visibility("default"))) int OPENSSL_init_crypto(std::uint64_t, const void *) {
  ++init_calls;
  return 1;
}

__attribute__((visibility("default"))) void *RSA_new() {
  return nullptr;
}
__attribute__((visibility("default"))) void RSA_free(void *) {}
__attribute__((visibility("default"))) int RSA_set0_key(void *, void *, void *, void *) {
  return 0;
}
__attribute__((visibility("default"))) int RSA_size(const void *) {
  return 0;
}
__attribute__((visibility("default"))) int RSA_public_encrypt(int, const unsigned char *,
                                                              unsigned char *, void *, int) {
  return -1;
}
__attribute__((visibility("default"))) void *BN_bin2bn(const unsigned char *, int, void *) {
  return nullptr;
}
__attribute__((visibility("default"))) void BN_free(void *) {}
__attribute__((visibility("default"))) void RC4_set_key(void *, int, const unsigned char *) {}
#ifndef FAKE_CRYPTO_WITHOUT_RC4
__attribute__((visibility("default"))) void RC4(void *, std::size_t, const unsigned char *,
                                                unsigned char *) {}
#endif
// A fixed, recognisable digest: a test that gets it knows the fake was loaded.
__attribute__((visibility("default"))) unsigned char *MD5(const unsigned char *, std::size_t,
                                                          unsigned char *md) {
  for (int i = 0; i < 16; ++i) md[i] = 0xEE;
  return md;
}
}
