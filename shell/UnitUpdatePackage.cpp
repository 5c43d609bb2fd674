/*
 * Receives an update into a new temporary folder, checks it against a signed manifest and starts
 * it. The calls go in order: construct, write through Output, Seal, Verify, Start; a step refuses
 * when the one it depends on has not succeeded. Verify takes the build and SHA-256 out of the
 * signature file through VerifyUpdateSignature and compares them with the running build and the
 * stored file. From Seal on, one read descriptor stands for the file in hashing, in the mode
 * change and in the start. Failures come back as false, with the text kept in the package.
 */
#include "shell/UnitUpdatePackage.h"

#include "core/MySSL.h"
#include "core/SDK/IniFiles.h"
#include "core/UnitLog.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

constexpr int kEd25519KeyBytes = 32;
constexpr int kEd25519SignatureBytes = 64;
constexpr int kEvpPkeyEd25519 = 1087;  // NID_ED25519
const QByteArray kSignatureField = QByteArrayLiteral("signature: ");

// The few entry points of the system's crypto library that check an Ed25519 signature,
// bound by name as the rest of the program binds it; the types are opaque here.
struct TVerifyEntries {
  void *(*PkeyNewRawPublic)(int type, void *engine, const unsigned char *key, std::size_t length) = nullptr;
  void (*PkeyFree)(void *key) = nullptr;
  void *(*MdCtxNew)() = nullptr;
  void (*MdCtxFree)(void *context) = nullptr;
  int (*DigestVerifyInit)(void *context, void **keyContext, const void *digest, void *engine,
                          void *key) = nullptr;
  int (*DigestVerify)(void *context, const unsigned char *signature, std::size_t signatureLength,
                      const unsigned char *data, std::size_t dataLength) = nullptr;
};

// Binds the entries on first use, once per process even with several threads; a failed attempt is
// not repeated. The result is null unless all the entries were found, so a caller needs just one
// check. The library handle is not closed, because the bound pointers stay in use.
const TVerifyEntries *VerifyEntries() {
  static TVerifyEntries entries;
  static bool bound = false;
  static std::once_flag once;
  std::call_once(once, [] {
    const std::string path = SystemLibraryPath("libcrypto.so.3");
    if (path.empty()) return;
    void *handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return;
    bound = BindLibraryEntry(handle, "EVP_PKEY_new_raw_public_key", entries.PkeyNewRawPublic) &&
            BindLibraryEntry(handle, "EVP_PKEY_free", entries.PkeyFree) &&
            BindLibraryEntry(handle, "EVP_MD_CTX_new", entries.MdCtxNew) &&
            BindLibraryEntry(handle, "EVP_MD_CTX_free", entries.MdCtxFree) &&
            BindLibraryEntry(handle, "EVP_DigestVerifyInit", entries.DigestVerifyInit) &&
            BindLibraryEntry(handle, "EVP_DigestVerify", entries.DigestVerify);
  });
  return bound ? &entries : nullptr;
}

bool Ed25519Verify(const QByteArray &key, const QByteArray &signature, const QByteArray &data,
                   QString &error) {
  const TVerifyEntries *e = VerifyEntries();
  if (!e) {
    error = QStringLiteral("библиотека проверки подписи (libcrypto.so.3) недоступна");
    return false;
  }
  void *pkey = e->PkeyNewRawPublic(kEvpPkeyEd25519, nullptr,
                                   reinterpret_cast<const unsigned char *>(key.constData()),
                                   static_cast<std::size_t>(key.size()));
  // A key the library refuses leaves the context null as well, so both steps below are skipped and
  // the result stays false.
  void *context = pkey ? e->MdCtxNew() : nullptr;
  bool ok = false;
  // The digest argument is null because Ed25519 does its own hashing and takes the whole message
  // in one call.
  if (context && e->DigestVerifyInit(context, nullptr, nullptr, nullptr, pkey) == 1) {
    // The library returns 1 for a match, and 0 or a negative number otherwise, so the result is
    // compared with 1 and not tested for being non-zero.
    ok = e->DigestVerify(context, reinterpret_cast<const unsigned char *>(signature.constData()),
                         static_cast<std::size_t>(signature.size()),
                         reinterpret_cast<const unsigned char *>(data.constData()),
                         static_cast<std::size_t>(data.size())) == 1;
  }
  if (context) e->MdCtxFree(context);
  if (pkey) e->PkeyFree(pkey);
  if (!ok) error = QStringLiteral("подпись обновления неверна");
  return ok;
}

QString ErrnoText(int code) {
  return QString::fromLocal8Bit(std::strerror(code));
}

}  // namespace

// Builds the exact text that VerifyUpdateSignature accepts: the title, "build: 7" for build 7, the
// hash in hex, and a closing newline. That newline belongs to the signed bytes, so a change here
// must be matched in the parser.
QByteArray MakeUpdateManifest(std::int32_t build, const QByteArray &sha256) {
  return QByteArray(kUpdateManifestTitle) + "\nbuild: " + QByteArray::number(build) +
         "\nsha256: " + sha256.toHex() + "\n";
}

// Checks run from cheap to costly, and the manifest's fields are parsed after the signature has
// matched. The manifest may already be partly filled when the last check fails, so its values
// count only when the result is true.
bool VerifyUpdateSignature(const QByteArray &signatureFile, const QByteArray &publicKey,
                           TUpdateManifest &manifest, QString &error) {
  if (signatureFile.isEmpty()) {
    error = QStringLiteral("файл подписи пуст");
    return false;
  }
  if (signatureFile.size() > kUpdateSignatureMaxBytes) {
    error = QStringLiteral("файл подписи слишком велик");
    return false;
  }
  if (publicKey.size() != kEd25519KeyBytes) {
    error = QStringLiteral("ключ проверки подписи не задан или неверен");
    return false;
  }
  // The signature is the last line; what stands before it is what was signed.
  const qsizetype at = signatureFile.lastIndexOf("\n" + kSignatureField);
  if (at < 0) {
    error = QStringLiteral("в файле подписи нет подписи");
    return false;
  }
  // The newline before the field is part of the signed bytes. If it stands at index 100, the
  // signed part is bytes 0 to 100 and the Base64 text starts at 112, after the 11 characters of
  // "signature: ".
  const QByteArray signed_ = signatureFile.left(at + 1);
  const QByteArray signature =
      QByteArray::fromBase64(signatureFile.mid(at + 1 + kSignatureField.size()).trimmed(),
                             QByteArray::AbortOnBase64DecodingErrors);
  // Malformed Base64 decodes to an empty array, so this length check catches it too.
  if (signature.size() != kEd25519SignatureBytes) {
    error = QStringLiteral("подпись в файле подписи неверна");
    return false;
  }
  if (!Ed25519Verify(publicKey, signature, signed_, error)) return false;
  // Only a signed manifest is read, and only in the form the publisher writes it.
  const QList<QByteArray> lines = signed_.split('\n');
  bool buildOk = false;
  // Splitting three lines that each end in a newline gives four parts, the last one empty. An
  // extra line or a missing final newline therefore fails here.
  if (lines.size() == 4 && lines[0] == kUpdateManifestTitle && lines[1].startsWith("build: ") &&
      lines[2].startsWith("sha256: ") && lines[3].isEmpty()) {
    // 7 and 8 are the lengths of the "build: " and "sha256: " prefixes tested above.
    manifest.Build = lines[1].mid(7).toInt(&buildOk);
    manifest.Sha256 = QByteArray::fromHex(lines[2].mid(8));
  }
  if (!buildOk || manifest.Build <= 0 || manifest.Sha256.size() != 32) {
    error = QStringLiteral("описание обновления в файле подписи неверно");
    return false;
  }
  return true;
}

// Reads the key from the settings as Base64, with the built-in value when the setting is absent.
// Text that does not decode to 32 bytes gives an empty key, which VerifyUpdateSignature then
// rejects with its own message.
QByteArray UpdatePublicKey(const QString &iniFileName) {
  const QString text = TIniFile(iniFileName).ReadString(QString::fromLatin1(kUpdateKeySection),
                                                        QString::fromLatin1(kUpdateKeyName),
                                                        QString::fromLatin1(kUpdatePublicKeyDefault));
  const QByteArray key =
      QByteArray::fromBase64(text.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  return key.size() == kEd25519KeyBytes ? key : QByteArray();
}

// ---------------------------------------------------------------------------------------

TUpdatePackage::TUpdatePackage(const QString &tempFolder, const QString &fileName) {
  // The constructor does not throw: a failed step records its text through Fail and leaves
  // Output() null. mkdtemp replaces the six X characters in this buffer, so the folder's real name
  // is read back from it afterwards.
  QByteArray pattern = QFile::encodeName(tempFolder.isEmpty() ? QDir::tempPath() : tempFolder);
  if (!pattern.endsWith('/')) pattern += '/';
  pattern += "ovantcenter-update-XXXXXX";
  // mkdtemp makes the folder with mode 0700: nobody else may enter it to swap the file.
  if (!::mkdtemp(pattern.data())) {
    Fail(QStringLiteral("Не удалось создать папку для обновления: %1").arg(ErrnoText(errno)));
    return;
  }
  folder_ = QFile::decodeName(pattern);
  path_ = folder_ + u'/' + fileName;
  // O_EXCL makes the call fail if the name already exists, so the descriptor belongs to a file
  // created here.
  const int fd = ::open(QFile::encodeName(path_).constData(),
                        O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    Fail(QStringLiteral("Ошибка \"-12\". Нет доступа к файлу \"%1\"").arg(path_));
    return;
  }
  auto file = std::make_unique<QFile>();
  // Once this succeeds the QFile closes the descriptor; until then it has to be closed by hand.
  if (!file->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    Fail(QStringLiteral("Ошибка \"-12\". Нет доступа к файлу \"%1\"").arg(path_));
    return;
  }
  output_ = std::move(file);
}

TUpdatePackage::~TUpdatePackage() {
  // The writer is closed before its file is removed. rmdir removes just an empty folder, so the
  // unlink has to come first.
  output_.reset();
  if (readFd_ >= 0) ::close(readFd_);
  // A started installer keeps its file; anything else goes with the package.
  if (!folder_.isEmpty() && !started_) {
    if (!path_.isEmpty()) ::unlink(QFile::encodeName(path_).constData());
    ::rmdir(QFile::encodeName(folder_).constData());
  }
}

// The package keeps ownership. Seal destroys this device, so a pointer obtained earlier must not
// be used after it.
QIODevice *TUpdatePackage::Output() const {
  return output_.get();
}

// Keeps the first text, since later failures usually follow from it, and returns false so that
// callers can fail in one statement.
bool TUpdatePackage::Fail(const QString &text) {
  if (error_.isEmpty()) error_ = text;
  return false;
}

bool TUpdatePackage::Seal() {
  if (!Ok() || !output_) return Fail(QStringLiteral("Файл обновления не открыт"));
  auto *file = static_cast<QFile *>(output_.get());
  // Data still in QFile's buffer has to reach the file before it is hashed through another
  // descriptor.
  if (!file->flush()) return Fail(QStringLiteral("Не удалось записать файл обновления"));
  // The reading descriptor is opened through the writing one, so that it is the same
  // file whatever the name points at by now.
  const QByteArray self = "/proc/self/fd/" + QByteArray::number(file->handle());
  readFd_ = ::open(self.constData(), O_RDONLY | O_CLOEXEC);
  // Saved at once, because closing the writer below may change errno.
  const int openError = errno;
  // Must come after the open above, which needs the writer's descriptor, and before Start, because
  // Linux refuses to execute a file that is still open for writing.
  output_.reset();
  if (readFd_ < 0) return Fail(QStringLiteral("Не удалось открыть файл обновления: %1").arg(ErrnoText(openError)));
  // Executable for its owner, written by nobody from now on.
  if (::fchmod(readFd_, 0500) != 0)
    return Fail(QStringLiteral("Не удалось защитить файл обновления: %1").arg(ErrnoText(errno)));
  return true;
}

// Reads with explicit offsets, so the descriptor's own position does not matter and the hash can
// be taken again in Start. An empty result stands for both a read error and a file of no bytes.
QByteArray TUpdatePackage::HashContent() {
  QCryptographicHash hash(QCryptographicHash::Sha256);
  char buffer[64 * 1024];
  off_t offset = 0;
  for (;;) {
    const ssize_t got = ::pread(readFd_, buffer, sizeof buffer, offset);
    // A read interrupted by a signal is repeated at the same offset, as nothing was added to the
    // hash.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return {};
    if (got == 0) break;
    hash.addData(QByteArrayView(buffer, got));
    offset += got;
  }
  if (offset == 0) return {};
  return hash.result();
}

bool TUpdatePackage::Verify(const QByteArray &signatureFile, const QByteArray &publicKey,
                            std::uint16_t runningBuild) {
  // Cleared first, so a failed repeat also withdraws an earlier success.
  verified_ = false;
  if (!Ok() || readFd_ < 0) return Fail(QStringLiteral("Файл обновления не получен"));
  TUpdateManifest manifest;
  QString reason;
  if (!VerifyUpdateSignature(signatureFile, publicKey, manifest, reason))
    return Fail(QStringLiteral("Обновление не прошло проверку: %1").arg(reason));
  const QByteArray digest = HashContent();
  if (digest.isEmpty()) return Fail(QStringLiteral("Обновление не прошло проверку: файл пуст или не читается"));
  if (digest != manifest.Sha256)
    return Fail(QStringLiteral("Обновление не прошло проверку: файл не совпадает с подписанным"));
  // The build must be strictly greater: with 300 running, 300 is refused and 301 accepted. This
  // keeps a correctly signed older package from being installed.
  if (manifest.Build <= runningBuild)
    return Fail(QStringLiteral("Обновление не прошло проверку: сборка %1 не новее установленной %2")
                    .arg(manifest.Build)
                    .arg(runningBuild));
  // Kept so that Start can repeat the whole check. Start passes these same members back in, and
  // assigning a QByteArray to itself is harmless.
  signature_ = signatureFile;
  publicKey_ = publicKey;
  runningBuild_ = runningBuild;
  verified_ = true;
  return true;
}

bool TUpdatePackage::Start(const QStringList &arguments) {
  if (!verified_) return Fail(QStringLiteral("Обновление не проверено"));
  // Checked again right before it runs, from the descriptor that is then started.
  if (!Verify(signature_, publicKey_, runningBuild_)) return false;
  // The installer is started through its descriptor, so the started content is the
  // checked one; the descriptor is handed down for that and for nothing else.
  const int flags = ::fcntl(readFd_, F_GETFD);
  // Close-on-exec would drop the descriptor when the installer is executed. The flag is cleared
  // just for the launch and set again after it, whether or not the launch worked.
  if (flags < 0 || ::fcntl(readFd_, F_SETFD, flags & ~FD_CLOEXEC) != 0)
    return Fail(QStringLiteral("Не удалось запустить обновление: %1").arg(ErrnoText(errno)));
  // "self" is resolved in the child process, which inherits the descriptor under the same number.
  const QString program = QStringLiteral("/proc/self/fd/%1").arg(readFd_);
  QProcess process;
  process.setProgram(program);
  process.setArguments(arguments);
  process.setWorkingDirectory(folder_);
  qint64 pid = 0;
  const bool started = process.startDetached(&pid);
  ::fcntl(readFd_, F_SETFD, flags | FD_CLOEXEC);
  if (!started) return Fail(QStringLiteral("Не удалось запустить обновление \"%1\": %2").arg(path_, process.errorString()));
  // From here on the destructor leaves the folder and file in place, since the detached installer
  // may outlive this object.
  started_ = true;
  WriteLog(QStringLiteral("Запущена установка обновления \"%1\" %2").arg(path_, arguments.join(u' ')));
  return true;
}
