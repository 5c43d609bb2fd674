// The publisher's side of the program's update, for the tests and the local service: an
// Ed25519 key pair, the signature file of an installer, and a web server on 127.0.0.1
// that hands out installers (whole, cut short, without a length, not modified) with or
// without their signature files, behind an https front of its own.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>

#include "tests/peers/AccountServerPeer.h"
#include "tests/peers/HttpServerPeer.h"

class UpdateSigner {
 public:
  // A fresh key pair, or the one kept in the PEM file (made there when missing).
  UpdateSigner();
  explicit UpdateSigner(const QString &privateKeyFile);
  ~UpdateSigner();
  UpdateSigner(const UpdateSigner &) = delete;
  UpdateSigner &operator=(const UpdateSigner &) = delete;

  bool Ok() const { return key_ != nullptr; }
  QByteArray PublicKey() const;  // raw 32 bytes
  QString PublicKeyBase64() const { return QString::fromLatin1(PublicKey().toBase64()); }
  // The signature file for the installer's bytes as build.
  QByteArray SignatureFile(const QByteArray &installer, std::int32_t build) const;

 private:
  struct evp_pkey_st *key_ = nullptr;
};

// A small installer: a shell script that appends its arguments, one a line after a
// line "run", to the record file.
QByteArray RecordingInstaller(const QString &recordFile);

// How the server hands out one path.
struct UpdateFile {
  QByteArray Body;
  // NoLength: no Content-Length, the body ends with the connection.
  enum Kind { Whole, CutShort, Chunked, NoLength, NotModified, Empty } How = Whole;
};

class UpdateServer {
 public:
  UpdateServer();
  // Served at "/<name>"; replaced when served already.
  void Serve(const QString &name, UpdateFile file);
  bool Running() const { return tls_->Running(); }
  QString Error() const { return tls_->Error(); }
  QString CaFile() const { return tls_->CaFile(); }
  // "https://127.0.0.1:port/<name>" and its plain twin.
  QString HttpsUrl(const QString &name) const { return tls_->Base() + u'/' + name; }
  QString HttpUrl(const QString &name) const { return QString::fromLatin1(http_->BaseUrl()) + u'/' + name; }
  int Requests(const QString &name) const;

 private:
  HttpReply Answer(const HttpRequestSeen &request);

  mutable std::mutex mutex_;  // guards files_ and counts_
  QMap<QString, UpdateFile> files_;
  QMap<QString, int> counts_;
  std::unique_ptr<TestHttpServer> http_;
  std::unique_ptr<TestTlsFront> tls_;
};
