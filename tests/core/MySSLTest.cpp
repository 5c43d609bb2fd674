/*
 * Checks the run-time binding of the OpenSSL crypto library to a table of function pointers. The
 * system library is held against known MD5 and RC4 results, and its RSA encryption is undone with
 * a key that OpenSSL itself generated. Substitute libraries, copied into temporary folders, then
 * show how a TCryptoBinding moves between states: a missing file may be tried again, a library
 * without some entry fails for good, and a complete binding is kept. The substitutes count their
 * initialization calls, which lets the tests see how often a load really ran.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "core/MySSL.h"

namespace {

QByteArray Md5Hex(const TCryptoEntries &c, const QByteArray &data) {
  unsigned char md[16];
  c.MD5(reinterpret_cast<const unsigned char *>(data.constData()), data.size(), md);
  return QByteArray(reinterpret_cast<const char *>(md), 16).toHex();
}

// Sets up a fresh key state for each call, because RC4 advances the state as it goes. Starting
// from the same point makes a second pass over the output give back the input.
QByteArray Rc4(const TCryptoEntries &c, const QByteArray &key, const QByteArray &data) {
  TRC4Key state;
  c.RC4_set_key(&state, key.size(), reinterpret_cast<const unsigned char *>(key.constData()));
  QByteArray out(data.size(), '\0');
  c.RC4(&state, data.size(), reinterpret_cast<const unsigned char *>(data.constData()),
        reinterpret_cast<unsigned char *>(out.data()));
  return out;
}

int FakeInitCalls(const QString &path) {
  // RTLD_NOLOAD returns a handle just for a library that is already mapped, so asking does not
  // load it. A result of -1 means that it is not mapped or has no counter.
  void *h = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD);
  if (h == nullptr) return -1;
  auto calls = reinterpret_cast<int (*)()>(dlsym(h, "FakeCryptoInitCalls"));
  const int n = calls != nullptr ? calls() : -1;
  // Drops the reference taken by the dlopen above, not the one held by the binding.
  dlclose(h);
  return n;
}

// Puts a copy of a built library at the path; a fresh inode each time, so that the loader
// never mistakes it for a file it has already mapped.
void PlaceLibrary(const char *built, const QString &path) {
  const QString tmp = path + ".new";
  // QFile::copy refuses to overwrite, so a leftover from an earlier run would make it fail.
  QFile::remove(tmp);
  ASSERT_TRUE(QFile::copy(QString::fromUtf8(built), tmp));
  // rename replaces an existing target in one step and leaves the old inode to whoever has it
  // mapped.
  ASSERT_EQ(::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(path).constData()), 0);
}

TEST(CryptoBinding, SystemLibraryGivesKnownDigestsAndKeyStreams) {
  ASSERT_TRUE(LoadCryptoLibrary());
  const TCryptoEntries &c = CryptoEntries();
  EXPECT_EQ(Md5Hex(c, ""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Md5Hex(c, "abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(Md5Hex(c, "The quick brown fox jumps over the lazy dog"),
            "9e107d9d372bb6826bd81d3542a419d6");

  struct Case {
    const char *key, *plain, *cipherHex;
  } const cases[] = {
      {"Key", "Plaintext", "bbf316e8d940af0ad3"},
      {"Wiki", "pedia", "1021bf0420"},
      {"Secret", "Attack at dawn", "4543cb48deea40ac797757fb1333"},
  };
  for (const Case &k : cases) {
    const QByteArray cipher = Rc4(c, k.key, k.plain);
    EXPECT_EQ(cipher.toHex(), k.cipherHex) << k.key;
    EXPECT_EQ(Rc4(c, k.key, cipher), k.plain) << k.key;
  }
}

TEST(CryptoBinding, RsaPublicEncryptionDecryptsWithThePrivateHalf) {
  ASSERT_TRUE(LoadCryptoLibrary());
  const TCryptoEntries &c = CryptoEntries();

  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(EVP_RSA_gen(1024), EVP_PKEY_free);
  ASSERT_TRUE(pkey);
  BIGNUM *n = nullptr, *e = nullptr;
  // The number pointers start as null, so the call allocates them and the test has to free them.
  ASSERT_EQ(EVP_PKEY_get_bn_param(pkey.get(), OSSL_PKEY_PARAM_RSA_N, &n), 1);
  ASSERT_EQ(EVP_PKEY_get_bn_param(pkey.get(), OSSL_PKEY_PARAM_RSA_E, &e), 1);
  std::vector<unsigned char> nBytes(BN_num_bytes(n)), eBytes(BN_num_bytes(e));
  BN_bn2bin(n, nBytes.data());
  BN_bn2bin(e, eBytes.data());
  BN_free(n);
  BN_free(e);

  // The way the login sets the server's key: modulus and exponent as big-endian bytes.
  rsa_st *rsa = c.RSA_new();
  ASSERT_NE(rsa, nullptr);
  bignum_st *bn = c.BN_bin2bn(nBytes.data(), static_cast<int>(nBytes.size()), nullptr);
  bignum_st *be = c.BN_bin2bn(eBytes.data(), static_cast<int>(eBytes.size()), nullptr);
  // On success the key takes over both numbers, and RSA_free releases them with it. Freeing them
  // here as well would be a double free.
  ASSERT_EQ(c.RSA_set0_key(rsa, bn, be, nullptr), 1);
  const QByteArray plain = "session key 0123";
  std::vector<unsigned char> cipher(c.RSA_size(rsa));
  const int len =
      c.RSA_public_encrypt(plain.size(), reinterpret_cast<const unsigned char *>(plain.data()),
                           cipher.data(), rsa, kRsaPkcs1Padding);
  c.RSA_free(rsa);
  // A 1024-bit modulus gives 1024 / 8 = 128 bytes, however short the plain text is.
  ASSERT_EQ(len, 128);

  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
      EVP_PKEY_CTX_new(pkey.get(), nullptr), EVP_PKEY_CTX_free);
  ASSERT_EQ(EVP_PKEY_decrypt_init(ctx.get()), 1);
  ASSERT_EQ(EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING), 1);
  std::vector<unsigned char> out(256);
  // Goes in as the room in the buffer, 256, and comes back as the length of the plain text, 16.
  size_t outLen = out.size();
  ASSERT_EQ(EVP_PKEY_decrypt(ctx.get(), out.data(), &outLen, cipher.data(), len), 1);
  EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(out.data()), outLen), plain);
}

TEST(CryptoBinding, SystemLibraryComesFromTheSystemFoldersNotTheWorkingFolder) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // A decoy with the system library's name. If the loader looked in the working folder, the digest
  // and the path checked below would be the decoy's.
  PlaceLibrary(OVANT_FAKE_CRYPTO, dir.filePath("libcrypto.so.3"));
  const QString before = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(dir.path()));
  const bool loaded = LoadCryptoLibrary();
  // Restored before the result is asserted, so that a failure does not leave later tests in a
  // folder that is about to be deleted.
  QDir::setCurrent(before);
  ASSERT_TRUE(loaded);

  EXPECT_EQ(Md5Hex(CryptoEntries(), "abc"), "900150983cd24fb0d6963f7d28e17f72");
  Dl_info info{};
  ASSERT_NE(dladdr(reinterpret_cast<void *>(CryptoEntries().MD5), &info), 0);
  const QString file = QString::fromUtf8(info.dli_fname);
  EXPECT_TRUE(file.startsWith("/usr/lib") || file.startsWith("/lib")) << file.toStdString();
}

TEST(CryptoBinding, MissingEntryFailsTheWholeBindingForGood) {
  QTemporaryDir dir;
  const QString path = dir.filePath("libpartial.so");
  PlaceLibrary(OVANT_FAKE_CRYPTO_NORC4, path);
  TCryptoBinding binding(QFile::encodeName(path).toStdString());

  EXPECT_FALSE(binding.Load());
  EXPECT_EQ(binding.Entries(), nullptr);
  // 0 and not -1: the library is still mapped after the failed binding, but its initialization was
  // not called.
  EXPECT_EQ(FakeInitCalls(path), 0);

  // A complete file in its place is not looked at: the first load stands.
  PlaceLibrary(OVANT_FAKE_CRYPTO, path);
  EXPECT_FALSE(binding.Load());
  EXPECT_EQ(binding.Entries(), nullptr);
}

TEST(CryptoBinding, FailedLoadIsRetriedAndACompleteBindingHappensOnce) {
  QTemporaryDir dir;
  const QString path = dir.filePath("libfull.so");
  TCryptoBinding binding(QFile::encodeName(path).toStdString());
  // No file stands at the path yet. Unlike a library with a missing entry, this failure does not
  // settle the outcome.
  EXPECT_FALSE(binding.Load());
  EXPECT_FALSE(binding.Load());
  EXPECT_EQ(binding.Entries(), nullptr);

  PlaceLibrary(OVANT_FAKE_CRYPTO, path);
  std::vector<std::thread> threads;
  std::atomic<int> bound{0};
  // Eight threads race for the first load. All must report success, while the initialization may
  // run once.
  for (int i = 0; i < 8; ++i) threads.emplace_back([&] { bound += binding.Load() ? 1 : 0; });
  for (std::thread &t : threads) t.join();
  EXPECT_EQ(bound.load(), 8);
  EXPECT_EQ(FakeInitCalls(path), 1);

  // Held for good: the file may go, the entries stay, nothing is loaded or run again.
  QFile::remove(path);
  EXPECT_TRUE(binding.Load());
  ASSERT_NE(binding.Entries(), nullptr);
  unsigned char md[16] = {};
  binding.Entries()->MD5(nullptr, 0, md);
  // The real MD5 of empty input starts with d4, so this byte shows that the entry still leads into
  // the placed library.
  EXPECT_EQ(md[0], 0xEE);
}

}  // namespace
