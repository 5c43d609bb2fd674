/*
 * Makes signed update files and serves them over HTTP with chosen delivery faults. A signer holds
 * one Ed25519 key and turns an installer's bytes and build number into a manifest with its
 * signature appended. The server keeps replies by path; requests reach Answer through the plain
 * HTTP server, whose port the TLS front is given. Serve, Requests and Answer share the maps under
 * one mutex.
 */
#include "tests/peers/UpdatePeer.h"

#include <QCryptographicHash>
#include <QFile>

#include <openssl/evp.h>
#include <openssl/pem.h>

UpdateSigner::UpdateSigner() {
  // If any step here fails, key_ stays null and Ok() reports it; nothing is thrown.
  EVP_PKEY_CTX *context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
  if (context && EVP_PKEY_keygen_init(context) == 1) EVP_PKEY_keygen(context, &key_);
  EVP_PKEY_CTX_free(context);
}

UpdateSigner::UpdateSigner(const QString &privateKeyFile) {
  QFile file(privateKeyFile);
  if (file.open(QIODevice::ReadOnly)) {
    const QByteArray pem = file.read(64 * 1024);
    // The BIO reads straight from pem's memory without copying it, so pem has to outlive it.
    BIO *bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    key_ = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    // A file that opens but holds no readable key falls through like a missing one: a new key is
    // made and replaces its contents.
    if (key_) return;
  }
  EVP_PKEY_CTX *context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
  if (context && EVP_PKEY_keygen_init(context) == 1) EVP_PKEY_keygen(context, &key_);
  EVP_PKEY_CTX_free(context);
  if (!key_) return;
  BIO *bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(bio, key_, nullptr, nullptr, 0, nullptr, nullptr);
  char *data = nullptr;
  // data points into the BIO's own buffer, so the BIO is freed only after the write.
  const long size = BIO_get_mem_data(bio, &data);
  // The private key: readable by its owner only.
  QFile out(privateKeyFile);
  if (out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    out.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    out.write(data, size);
  }
  BIO_free(bio);
}

UpdateSigner::~UpdateSigner() {
  EVP_PKEY_free(key_);
}

QByteArray UpdateSigner::PublicKey() const {
  if (!key_) return {};
  QByteArray raw(32, '\0');
  // Goes in as the buffer's capacity and comes back as the number of bytes written.
  std::size_t length = raw.size();
  if (EVP_PKEY_get_raw_public_key(key_, reinterpret_cast<unsigned char *>(raw.data()), &length) != 1) return {};
  raw.resize(qsizetype(length));
  return raw;
}

QByteArray UpdateSigner::SignatureFile(const QByteArray &installer, std::int32_t build) const {
  // The publisher's manifest, written here as the publisher writes it.
  const QByteArray manifest = "Ovantcenter update\nbuild: " + QByteArray::number(build) + "\nsha256: " +
                              QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex() + "\n";
  QByteArray signature(64, '\0');
  std::size_t length = signature.size();
  EVP_MD_CTX *context = EVP_MD_CTX_new();
  // Ed25519 hashes internally, so no digest is named and the whole message is signed in one call.
  // The signed bytes are the manifest up to and including the newline after sha256; the signature
  // line is not covered.
  const bool ok = context && EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key_) == 1 &&
                  EVP_DigestSign(context, reinterpret_cast<unsigned char *>(signature.data()), &length,
                                 reinterpret_cast<const unsigned char *>(manifest.constData()),
                                 std::size_t(manifest.size())) == 1;
  EVP_MD_CTX_free(context);
  if (!ok) return {};
  return manifest + "signature: " + signature.toBase64() + "\n";
}

QByteArray RecordingInstaller(const QString &recordFile) {
  QByteArray quoted = QFile::encodeName(recordFile);
  // Inside single quotes the shell treats only the quote itself specially, so each one closes the
  // string, adds an escaped quote and reopens it: it's becomes it'\''s.
  quoted.replace('\'', "'\\''");
  return "#!/bin/sh\n"
         "record='" + quoted + "'\n"
         "echo run >>\"$record\"\n"
         "for a in \"$@\"; do printf '%s\\n' \"$a\" >>\"$record\"; done\n";
}

UpdateServer::UpdateServer() {
  // http_ must exist first because the front needs its port. On destruction the reverse member
  // order drops the front, then http_, while the maps that Answer uses still exist.
  http_ = std::make_unique<TestHttpServer>([this](const HttpRequestSeen &request) { return Answer(request); });
  tls_ = std::make_unique<TestTlsFront>(http_->Port());
}

void UpdateServer::Serve(const QString &name, UpdateFile file) {
  const std::lock_guard lock(mutex_);
  files_[u'/' + name] = std::move(file);
}

int UpdateServer::Requests(const QString &name) const {
  const std::lock_guard lock(mutex_);
  return counts_.value(u'/' + name);
}

HttpReply UpdateServer::Answer(const HttpRequestSeen &request) {
  const QList<QByteArray> parts = request.RequestLine.split(' ');
  const QString path = parts.size() >= 2 ? QString::fromUtf8(parts[1]) : QString();
  UpdateFile file;
  {
    const std::lock_guard lock(mutex_);
    // Counted before the lookup, so requests answered with 404 count too.
    ++counts_[path];
    if (!files_.contains(path)) return HttpReply::Make(404, "Not Found", "no such file");
    // Copied out so that the reply is built without the lock, and a concurrent Serve cannot change
    // it midway.
    file = files_.value(path);
  }
  HttpReply reply;
  switch (file.How) {
    case UpdateFile::Whole:
      return HttpReply::Make(200, "OK", file.Body, {"Content-Type: application/octet-stream"});
    case UpdateFile::Empty:
      return HttpReply::Make(200, "OK", QByteArray());
    case UpdateFile::NotModified:
      reply.Bytes = "HTTP/1.1 304 Not Modified\r\nContent-Length: 0\r\n\r\n";
      return reply;
    case UpdateFile::CutShort:
      // Promises twice what is sent: a 100-byte body announces 200, and the connection closes
      // after 100.
      reply.Bytes = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(file.Body.size() * 2) +
                    "\r\n\r\n" + file.Body;
      reply.Close = true;
      return reply;
    case UpdateFile::NoLength:
      reply.Bytes = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + file.Body;
      reply.Close = true;
      return reply;
    case UpdateFile::Chunked: {
      reply.Bytes = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
      for (qsizetype at = 0; at < file.Body.size(); at += 16) {
        const QByteArray piece = file.Body.mid(at, 16);
        // Chunk sizes are hexadecimal: a 40-byte body goes out as chunks marked 10, 10 and 8, then
        // the closing 0. An empty body sends just the closing chunk.
        reply.Bytes += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
      }
      reply.Bytes += "0\r\n\r\n";
      return reply;
    }
  }
  return HttpReply::Make(500, "Internal Server Error", QByteArray());
}
