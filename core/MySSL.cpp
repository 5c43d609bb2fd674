/*
 * Finds, loads and binds the OpenSSL crypto library at run time. LoadCryptoLibrary drives the one
 * process-wide TCryptoBinding: its path is looked up once, on first use, then Load opens the file,
 * fills a table of function pointers by name and publishes it through an atomic pointer.
 * CryptoEntries reads that pointer without taking the binding's lock and yields null functions
 * until a load has succeeded.
 */
#include "core/MySSL.h"

#include <dlfcn.h>
#include <openssl/crypto.h>
#include <openssl/rc4.h>
#include <sys/stat.h>

#include <atomic>
#include <cstddef>
#include <mutex>
#include <utility>

// The library's RC4 functions are called with a TRC4Key where they expect an RC4_KEY, so a
// different layout would make them read and write the wrong memory.
static_assert(sizeof(TRC4Key) == sizeof(RC4_KEY) && alignof(TRC4Key) == alignof(RC4_KEY) &&
                  offsetof(TRC4Key, data) == offsetof(RC4_KEY, data),
              "TRC4Key must have the library's RC4 state layout");

namespace {

constexpr const char *kCryptoLibraryName = "libcrypto.so.3";

// Walks the whole list even after a miss, so that what is missing is a question of the
// file and not of the order of the list.
bool BindAll(void *handle, TCryptoEntries &e) {
  bool all = true;
  all &= BindLibraryEntry(handle, "RSA_new", e.RSA_new);
  all &= BindLibraryEntry(handle, "RSA_free", e.RSA_free);
  all &= BindLibraryEntry(handle, "RSA_set0_key", e.RSA_set0_key);
  all &= BindLibraryEntry(handle, "RSA_size", e.RSA_size);
  all &= BindLibraryEntry(handle, "RSA_public_encrypt", e.RSA_public_encrypt);
  all &= BindLibraryEntry(handle, "BN_bin2bn", e.BN_bin2bn);
  all &= BindLibraryEntry(handle, "BN_free", e.BN_free);
  all &= BindLibraryEntry(handle, "RC4_set_key", e.RC4_set_key);
  all &= BindLibraryEntry(handle, "RC4", e.RC4);
  all &= BindLibraryEntry(handle, "MD5", e.MD5);
  all &= BindLibraryEntry(handle, "OPENSSL_init_crypto", e.OPENSSL_init_crypto);
  return all;
}

}  // namespace

void *LibraryEntry(void *handle, const char *name) {
  return ::dlsym(handle, name);
}

void *OpenSystemLibrary(const char *fileName) {
  const std::string path = SystemLibraryPath(fileName);
  return path.empty() ? nullptr : ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

std::string SystemLibraryPath(const char *fileName) {
  const std::string folders[] = {
#ifdef OVANT_LIBRARY_ARCH
      "/usr/lib/" OVANT_LIBRARY_ARCH "/",
      "/lib/" OVANT_LIBRARY_ARCH "/",
#endif
      "/usr/lib64/",
      "/lib64/",
      "/usr/lib/",
      "/lib/",
  };
  // The first match wins, so the architecture's own folders go first. stat follows symbolic links,
  // so a link to a regular file is accepted.
  for (const std::string &folder : folders) {
    const std::string path = folder + fileName;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return path;
  }
  return {};
}

struct TCryptoBinding::TState {
  std::string path;
  std::mutex lock;                              // guards handle and entries while binding
  void *handle = nullptr;                       // held from a successful load to the end
  TCryptoEntries entries;                       // written once, before bound is published
  std::atomic<const TCryptoEntries *> bound{};  // set only after a complete binding
};

TCryptoBinding::TCryptoBinding(std::string libraryPath) : state_(std::make_unique<TState>()) {
  state_->path = std::move(libraryPath);
}

TCryptoBinding::~TCryptoBinding() {
  // Closing the library ends the use of its functions: pointers taken from Entries must not be
  // called after this.
  if (state_->handle != nullptr) ::dlclose(state_->handle);
}

bool TCryptoBinding::Load() {
  if (state_->bound.load(std::memory_order_acquire) != nullptr) return true;
  std::lock_guard guard(state_->lock);
  if (state_->bound.load(std::memory_order_relaxed) != nullptr) return true;
  if (state_->handle != nullptr) return false;  // loaded once already and found incomplete
  if (state_->path.empty()) return false;
  state_->handle = ::dlopen(state_->path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (state_->handle == nullptr) return false;
  // Bound into a local table first, so that an incomplete library leaves state_->entries
  // untouched.
  TCryptoEntries entries;
  if (!BindAll(state_->handle, entries)) return false;
  state_->entries = entries;
  state_->entries.OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
  // The release store pairs with the acquire loads in Load and Entries: a thread that sees the
  // pointer also sees the filled table and the finished initialisation.
  state_->bound.store(&state_->entries, std::memory_order_release);
  return true;
}

const TCryptoEntries *TCryptoBinding::Entries() const {
  return state_->bound.load(std::memory_order_acquire);
}

namespace {

TCryptoBinding &SystemCryptoBinding() {
  static TCryptoBinding binding(SystemLibraryPath(kCryptoLibraryName));
  return binding;
}

}  // namespace

bool LoadCryptoLibrary() {
  return SystemCryptoBinding().Load();
}

const TCryptoEntries &CryptoEntries() {
  // Stands in while nothing is bound, so the returned reference is valid even then, though its
  // functions are null.
  static const TCryptoEntries none;
  const TCryptoEntries *bound = SystemCryptoBinding().Entries();
  return bound != nullptr ? *bound : none;
}
