// The message server's public key is not authenticated by the protocol, so the client
// remembers the key each server address showed first (in the program-wide settings)
// and refuses a different one until the user accepts it deliberately.
#pragma once

#include <QByteArray>
#include <QString>

inline constexpr char kServerKeysSection[] = "ServerKeys";
inline constexpr char kRefusedServerKeysSection[] = "ServerKeysRefused";

enum class TKeyPinResult {
  kPinnedNow,  // first use of this server: the key is stored
  kMatches,
  kChanged,  // refused; kept as waiting for the user's decision
  // The stored pin cannot be read: refused and kept like a changed key, since a pin
  // that is no key proves nothing about the server.
  kUnreadable,
};

class TServerKeyPins {
 public:
  // Empty: the program-wide settings file.
  explicit TServerKeyPins(QString iniFileName = {});

  const QString &FileName() const { return fileName_; }

  // server is the address the connection goes to ("host:port").
  TKeyPinResult Check(const QString &server, const QByteArray &key);
  QByteArray PinnedKey(const QString &server) const;
  // The key last refused for the server, empty when none waits.
  QByteArray RefusedKey(const QString &server) const;
  // The user's decision: the refused key becomes the pinned one. False when none waits.
  bool AcceptRefusedKey(const QString &server);

  // Short form of a key for people to compare: MD5 in hexadecimal pairs.
  static QString Fingerprint(const QByteArray &key);
  // What the log and the user see when a changed key is refused.
  static QString ChangedKeyText(const QString &server, const QByteArray &key);
  // The same when the stored pin cannot be read.
  static QString UnreadablePinText(const QString &server, const QByteArray &key);

 private:
  QString fileName_;
};
