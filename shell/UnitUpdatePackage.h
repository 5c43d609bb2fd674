// TUpdatePackage: one downloaded installer, from the moment its file is created until it
// is started at the end of the run. The file lies in a folder of its own that only this
// user may enter, is created afresh (never an existing file), and is kept open: what is
// checked, and what is started, is the content behind that one descriptor, whatever
// happens to the name meanwhile.
//
//   created (empty file open for writing) --Seal--> sealed (read-only descriptor)
//     --Verify ok--> verified --Start (checked again first)--> started
//   any failure: the folder and the file are removed when the package goes
//
// The installer is trusted only through its detached signature: a short manifest naming
// the build and the SHA-256 of the file, signed with Ed25519 by the publisher's key.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

class QIODevice;

// The manifest's first line and the signature file's limit.
inline constexpr char kUpdateManifestTitle[] = "Ovantcenter update";
inline constexpr int kUpdateSignatureMaxBytes = 4096;
// The publisher's key (raw Ed25519, base64); the setting may name another.
inline constexpr char kUpdateKeySection[] = "UPDATE";
inline constexpr char kUpdateKeyName[] = "PublicKey";
inline constexpr char kUpdatePublicKeyDefault[] = "j92n/H7XxS5O4EK1u3tALQRxJwmSnZf8tSkjopwZhFY=";

// What a signature file says once its signature has been checked.
struct TUpdateManifest {
  std::int32_t Build = 0;
  QByteArray Sha256;  // raw, 32 bytes
};

// The signed part of a signature file for that build and digest (raw bytes).
QByteArray MakeUpdateManifest(std::int32_t build, const QByteArray &sha256);
// Checks the signature file against the key (raw 32 bytes); false with the reason in
// Russian on any failure.
bool VerifyUpdateSignature(const QByteArray &signatureFile, const QByteArray &publicKey,
                           TUpdateManifest &manifest, QString &error);
// The key the settings file names, else the one the program carries; empty when the
// setting holds no valid key (nothing is trusted then).
QByteArray UpdatePublicKey(const QString &iniFileName);

class TUpdatePackage {
 public:
  // Makes the private folder under the temporary folder and the empty file fileName in it;
  // on failure Ok() is false and Error() says why.
  TUpdatePackage(const QString &tempFolder, const QString &fileName);
  ~TUpdatePackage();
  TUpdatePackage(const TUpdatePackage &) = delete;
  TUpdatePackage &operator=(const TUpdatePackage &) = delete;

  bool Ok() const { return error_.isEmpty(); }
  const QString &Error() const { return error_; }
  QString Path() const { return path_; }
  // Where the download writes, until Seal.
  QIODevice *Output() const;
  // Ends writing: the file becomes read-only and only a reading descriptor stays open.
  bool Seal();
  // The signature against the file's content, and a build newer than the running one.
  bool Verify(const QByteArray &signatureFile, const QByteArray &publicKey, std::uint16_t runningBuild);
  // Checks the content again and starts it with the arguments, detached; false with
  // Error() on failure (nothing is started then).
  bool Start(const QStringList &arguments);

 private:
  bool Fail(const QString &text);
  QByteArray HashContent();

  QString folder_;
  QString path_;
  int readFd_ = -1;
  std::unique_ptr<QIODevice> output_;
  QByteArray signature_;
  QByteArray publicKey_;
  std::uint16_t runningBuild_ = 0;
  bool verified_ = false;
  bool started_ = false;
  QString error_;
};
