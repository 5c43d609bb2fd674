// TCryptoBinding: run-time binding of the crypto library. The program does not link
// libcrypto: the server connection binds the few entry points it needs (RSA for the
// login, RC4 for the session, MD5 for digests) by name, all or nothing, once per
// process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// The library's own opaque types; declared by tag so that this header needs none of the
// library's headers and stays compatible with them.
struct rsa_st;
struct bignum_st;
struct ossl_init_settings_st;

// RC4 cipher state as the library lays it out (checked against the library's header when
// this unit is compiled); callers own it, one for sending and one for receiving.
struct TRC4Key {
  std::uint32_t x;
  std::uint32_t y;
  std::uint32_t data[256];
};

// PKCS#1 v1.5 padding code of RSA_public_encrypt.
inline constexpr int kRsaPkcs1Padding = 1;

// The bound entry points, with the library's signatures. Every pointer is set, or none is.
struct TCryptoEntries {
  rsa_st *(*RSA_new)() = nullptr;
  void (*RSA_free)(rsa_st *rsa) = nullptr;
  // The library's RSA type is opaque: a public key is set by handing it the modulus and
  // the exponent as numbers, which it then owns.
  int (*RSA_set0_key)(rsa_st *rsa, bignum_st *n, bignum_st *e, bignum_st *d) = nullptr;
  int (*RSA_size)(const rsa_st *rsa) = nullptr;
  int (*RSA_public_encrypt)(int flen, const unsigned char *from, unsigned char *to, rsa_st *rsa,
                            int padding) = nullptr;
  bignum_st *(*BN_bin2bn)(const unsigned char *s, int len, bignum_st *ret) = nullptr;
  void (*BN_free)(bignum_st *a) = nullptr;
  void (*RC4_set_key)(TRC4Key *key, int len, const unsigned char *data) = nullptr;
  void (*RC4)(TRC4Key *key, std::size_t len, const unsigned char *indata,
              unsigned char *outdata) = nullptr;
  unsigned char *(*MD5)(const unsigned char *d, std::size_t n, unsigned char *md) = nullptr;
  // Stands for the old library's error-string loader, called once after a complete binding.
  int (*OPENSSL_init_crypto)(std::uint64_t opts, const ossl_init_settings_st *settings) = nullptr;
};

// One binding of one library file. The process-wide binding below uses the system's
// library; tests make their own on a file of their choice.
class TCryptoBinding {
 public:
  explicit TCryptoBinding(std::string libraryPath);
  ~TCryptoBinding();
  TCryptoBinding(const TCryptoBinding &) = delete;
  TCryptoBinding &operator=(const TCryptoBinding &) = delete;

  // True when every entry is bound. A file that could not be loaded is tried again on
  // the next call; a loaded file is never loaded again, so a file that lacks an entry
  // answers false for good. Safe to call from several threads at once.
  bool Load();

  // The bound entries after Load answered true; null otherwise.
  const TCryptoEntries *Entries() const;

 private:
  struct TState;
  std::unique_ptr<TState> state_;
};

// The file of that name in the system's library folders; empty when none holds it. A
// bare name handed to dlopen would let the loader also search the folders of
// LD_LIBRARY_PATH and of the program's run path, where a planted file would run.
std::string SystemLibraryPath(const char *fileName);

// The library of that name from the system's library folders (SystemLibraryPath),
// loaded with its own symbols kept to itself; null when none is there or it does not load.
void *OpenSystemLibrary(const char *fileName);

// The address of a loaded library's entry point (dlsym); null when it has none.
void *LibraryEntry(void *handle, const char *name);

// Sets slot to the library's entry point of that name; false when it has none.
template <class Fn>
bool BindLibraryEntry(void *handle, const char *name, Fn &slot) {
  // POSIX guarantees that a symbol address from dlsym converts to a function pointer.
  slot = reinterpret_cast<Fn>(LibraryEntry(handle, name));
  return slot != nullptr;
}

// The entry points of the system library of that name (OpenSystemLibrary), for a step
// that loads its library with its first use rather than with the program: bind(handle,
// api) binds them and answers whether every one is there. Empty when the library or one
// of them is missing; a library that was opened stays loaded to the end of the process.
template <class Api, class Bind>
std::optional<Api> BindSystemLibrary(const char *fileName, Bind bind) {
  void *handle = OpenSystemLibrary(fileName);
  Api api;
  if (!handle || !bind(handle, api)) return std::nullopt;
  return api;
}

// Binds the system's crypto library ("libcrypto.so.3", taken from the system's library
// folders only) on first use; cheap after that.
bool LoadCryptoLibrary();

// The process-wide entries; every pointer is null until LoadCryptoLibrary answered true.
const TCryptoEntries &CryptoEntries();
