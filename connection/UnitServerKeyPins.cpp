// Server key pins in their own sections of the settings file.
#include "connection/UnitServerKeyPins.h"

#include <QStringList>
#include <mutex>

#include "core/SDK/IniFiles.h"
#include "core/MySSL.h"
#include "core/base/UnitOvantSystem.h"

namespace {

// Several connection threads may log in at once; each read-modify-write of the pins
// goes through this lock so that two first uses never overwrite each other.
std::mutex &PinFileLock() {
  static std::mutex lock;
  // One lock for the whole process, not one per object: separate TServerKeyPins objects on the
  // same file must exclude each other too.
  return lock;
}

enum class TStoredKey { kNone, kKey, kUnreadable };

// Tells an absent key from a damaged one. The key is filled only for kKey; the two other results
// leave it empty.
TStoredKey ReadStoredKey(const TIniFile &ini, const char *section, const QString &server,
                         QByteArray &key) {
  key.clear();
  const QString text = ini.ReadString(QString::fromLatin1(section), server, QString()).trimmed();
  if (text.isEmpty()) return TStoredKey::kNone;
  // Each byte takes two hex digits, so a text such as "abc" is damaged and is refused before it is
  // decoded.
  if (text.size() % 2 != 0 || !HexToStr(text, key)) {
    // Removes whatever was decoded before the bad digit.
    key.clear();
    return TStoredKey::kUnreadable;
  }
  return TStoredKey::kKey;
}

// An unreadable key reads as none here: only Check must tell the two apart.
QByteArray ReadKey(const TIniFile &ini, const char *section, const QString &server) {
  QByteArray key;
  ReadStoredKey(ini, section, server, key);
  return key;
}

}  // namespace

TServerKeyPins::TServerKeyPins(QString iniFileName)
    : fileName_(iniFileName.isEmpty() ? GetIniFileName() : std::move(iniFileName)) {}

// Compares the shown key with the pin, all under the lock from the read to the write. Only a
// matching key or a first use lets the caller go on; in the two other cases the pin stays as it
// was.
TKeyPinResult TServerKeyPins::Check(const QString &server, const QByteArray &key) {
  std::lock_guard<std::mutex> lock(PinFileLock());
  TIniFile ini(fileName_);
  QByteArray pinned;
  const TStoredKey stored = ReadStoredKey(ini, kServerKeysSection, server, pinned);
  // Only a truly absent pin counts as first use. If a damaged one did too, whichever key came next
  // would be pinned without the user's decision.
  if (stored == TStoredKey::kNone) {
    ini.WriteString(QString::fromLatin1(kServerKeysSection), server, StrToHex(key));
    return TKeyPinResult::kPinnedNow;
  }
  if (stored == TStoredKey::kKey && pinned == key) return TKeyPinResult::kMatches;
  // One key waits per server: with A pinned, showing B and then C leaves A pinned and C waiting.
  ini.WriteString(QString::fromLatin1(kRefusedServerKeysSection), server, StrToHex(key));
  return stored == TStoredKey::kKey ? TKeyPinResult::kChanged : TKeyPinResult::kUnreadable;
}

QByteArray TServerKeyPins::PinnedKey(const QString &server) const {
  std::lock_guard<std::mutex> lock(PinFileLock());
  return ReadKey(TIniFile(fileName_), kServerKeysSection, server);
}

QByteArray TServerKeyPins::RefusedKey(const QString &server) const {
  std::lock_guard<std::mutex> lock(PinFileLock());
  return ReadKey(TIniFile(fileName_), kRefusedServerKeysSection, server);
}

bool TServerKeyPins::AcceptRefusedKey(const QString &server) {
  std::lock_guard<std::mutex> lock(PinFileLock());
  TIniFile ini(fileName_);
  // Reads through ReadKey because RefusedKey takes the same lock, which is not recursive, and
  // would block here forever. A waiting key that cannot be read counts as none.
  const QByteArray refused = ReadKey(ini, kRefusedServerKeysSection, server);
  if (refused.isEmpty()) return false;
  // Pinned before the waiting entry is deleted, so the key is in the file at every moment between
  // the two steps.
  ini.WriteString(QString::fromLatin1(kServerKeysSection), server, StrToHex(refused));
  ini.DeleteKey(QString::fromLatin1(kRefusedServerKeysSection), server);
  return true;
}

QString TServerKeyPins::Fingerprint(const QByteArray &key) {
  // Without the crypto library the fingerprint is empty, and the texts below then show empty
  // brackets' content rather than failing.
  if (!LoadCryptoLibrary()) return QString();
  unsigned char digest[16];
  CryptoEntries().MD5(reinterpret_cast<const unsigned char *>(key.constData()),
                      static_cast<std::size_t>(key.size()), digest);
  QStringList pairs;
  // Padded to two digits, so bytes 10 and 255 give "0a:ff"; the whole digest makes 47 characters.
  for (const unsigned char b : digest) pairs << QStringLiteral("%1").arg(b, 2, 16, QChar(u'0'));
  return pairs.join(u':');
}

QString TServerKeyPins::ChangedKeyText(const QString &server, const QByteArray &key) {
  return QStringLiteral(
             "Ключ сервера %1 не совпадает с сохранённым ранее (отпечаток нового ключа %2). "
             "Вход отменён: соединение может быть перехвачено. Примите новый ключ, только "
             "если знаете, что ключ сервера действительно сменился.")
      .arg(server, Fingerprint(key));
}

// Worded apart from the changed-key text, since with a damaged pin nobody can tell whether the
// server's key changed.
QString TServerKeyPins::UnreadablePinText(const QString &server, const QByteArray &key) {
  return QStringLiteral(
             "Сохранённый ключ сервера %1 повреждён (отпечаток предъявленного ключа %2). "
             "Вход отменён: соединение может быть перехвачено. Примите предъявленный ключ, "
             "только если знаете, что это действительно ключ сервера.")
      .arg(server, Fingerprint(key));
}
