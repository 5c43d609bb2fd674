// RFC 2617 response computation and the challenge parser.
#include "connection/UnitDigestAuth.h"

#include <QStringList>
#include <chrono>
#include <map>
#include <mutex>

#include "core/MySSL.h"
#include "connection/UnitConnectionExceptions.h"
#include "core/base/UnitStrUtils.h"

namespace {

// Answers a digest challenge: ParseChallenge splits it into named values, BuildDigestAuthorization
// chooses algorithm and qop from them, hashes the parts through Md5Hex and assembles the header
// value. The nonce count outlives the single call and grows by one under g_counterLock for each
// answer that uses a qop. Refusals happen before the count is touched, so a challenge that cannot
// be answered uses up no number.
std::mutex g_counterLock;  // guards g_nonceCount
unsigned g_nonceCount = 0;

// name=value pairs; a blank or comma outside quotes ends a pair, a closing quote
// too; what is pending at the end of the text is a pair as well.
std::map<QString, QString> ParseChallenge(const QString &challenge) {
  std::map<QString, QString> pairs;
  QString name, value;
  bool inName = true, quoted = false;
  auto finish = [&] {
    // Names are stored in lower case because the lookups use lower-case keys; a name that occurs
    // twice keeps its last value.
    if (!name.isEmpty()) pairs[name.trimmed().toLower()] = value;
    name.clear();
    value.clear();
    inName = true;
  };
  // For realm="a, b", qop=auth the quoted comma and blank go into the value, the closing quote
  // stores realm, the comma and blank after it find no name pending, and the final finish() stores
  // qop.
  for (const QChar c : challenge) {
    if (quoted) {
      if (c == u'"') {
        quoted = false;
        finish();
      } else {
        value += c;
      }
    } else if (c == u'"') {
      quoted = true;
      inName = false;
    } else if (c == u' ' || c == u',') {
      if (!inName || !name.isEmpty()) finish();
    } else if (c == u'=' && inName) {
      inName = false;
    } else if (inName) {
      name += c;
    } else {
      value += c;
    }
  }
  finish();
  return pairs;
}

// The first comma-separated entry that is one of the accepted values (lower case).
QString ChooseEntry(const QString &list, const QStringList &accepted, bool keepCase) {
  for (const QString &raw : list.split(u',')) {
    const QString entry = raw.trimmed();
    // The order of the server's list decides, not that of accepted: "auth-int,auth" gives
    // auth-int. With keepCase the server's own spelling is returned, so it can be echoed.
    if (accepted.contains(entry.toLower())) return keepCase ? entry : entry.toLower();
  }
  return QString();
}

QString Md5Hex(const QByteArray &bytes) {
  // The MD5 entry comes from a library bound at run time, so loading has to succeed before
  // CryptoEntries() is used.
  if (!LoadCryptoLibrary()) throw EIdException(QStringLiteral("myssl not loaded"));
  unsigned char digest[16];
  CryptoEntries().MD5(reinterpret_cast<const unsigned char *>(bytes.constData()),
                      static_cast<std::size_t>(bytes.size()), digest);
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), 16).toHex());
}

QString Md5Hex(const QString &text) { return Md5Hex(WideToAnsi1251(text)); }

// The tick count (milliseconds since boot), made recognisable as ours.
QString ClientNonce() {
  const auto ticks = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now().time_since_epoch())
                         .count();
  // Padding to eight characters also makes sure that positions 1 and 3 exist: 51234 becomes
  // 11151234 and then 1a1f1234.
  QString cnonce = QString::number(ticks);
  while (cnonce.size() < 8) cnonce.prepend(u'1');
  cnonce[1] = u'a';
  cnonce[3] = u'f';
  return cnonce;
}

}  // namespace

void ResetDigestNonceCount(unsigned value) {
  std::lock_guard<std::mutex> lock(g_counterLock);
  g_nonceCount = value;
}

bool BuildDigestAuthorization(const QString &challenge, const QString &user,
                              const QString &password, int &attempts,
                              const QByteArray &entityBody, const QString &method,
                              const QString &uri, QString &value) {
  const std::map<QString, QString> pairs = ParseChallenge(challenge);
  auto get = [&](const char *key) {
    const auto it = pairs.find(QLatin1String(key));
    return it == pairs.end() ? QString() : it->second;
  };
  const QString realm = get("realm"), nonce = get("nonce"), opaque = get("opaque");
  // Lowered before the test, so a caller arriving with 2 is still answered when the challenge is
  // stale and refused when it is not.
  if (get("stale").toLower() == QLatin1String("true")) --attempts;
  if (attempts > 1) return false;

  QString algorithm, qop;
  // An absent algorithm means plain MD5 and is not mentioned in the answer; one that is named but
  // not supported refuses the challenge. The qop below follows the same pattern.
  if (pairs.count(QStringLiteral("algorithm"))) {
    algorithm = ChooseEntry(get("algorithm"), {QStringLiteral("md5"), QStringLiteral("md5-sess")},
                            true);
    if (algorithm.isEmpty()) return false;
  }
  if (pairs.count(QStringLiteral("qop"))) {
    qop = ChooseEntry(get("qop"), {QStringLiteral("auth"), QStringLiteral("auth-int")}, false);
    if (qop.isEmpty()) return false;
  }

  QString nc, cnonce;
  if (!qop.isEmpty()) {
    unsigned count;
    {
      std::lock_guard<std::mutex> lock(g_counterLock);
      count = ++g_nonceCount;
    }
    // Eight hexadecimal digits with leading zeros: a count of 26 is written as 0000001a.
    nc = QStringLiteral("%1").arg(count, 8, 16, QChar(u'0'));
    cnonce = ClientNonce();
  }

  QString ha1 = Md5Hex(user + u':' + realm + u':' + password);
  // The session variant hashes the first digest again together with both nonces.
  if (algorithm.toLower() == QLatin1String("md5-sess")) {
    ha1 = Md5Hex(ha1 + u':' + nonce + u':' + cnonce);
  }
  const QString ha2 =
      qop == QLatin1String("auth-int")
          ? Md5Hex(method + u':' + uri + u':' + Md5Hex(entityBody))
          : Md5Hex(method + u':' + uri);
  // Without a qop the shorter form is hashed. With one, nc, cnonce and qop enter the hash exactly
  // as they are written to the header below, since the server recomputes it from those texts.
  const QString response =
      qop.isEmpty() ? Md5Hex(ha1 + u':' + nonce + u':' + ha2)
                    : Md5Hex(ha1 + u':' + nonce + u':' + nc + u':' + cnonce + u':' + qop + u':' +
                             ha2);

  // One arg() call fills all the places in a single pass, so a "%1" inside the realm or user name
  // is not replaced in turn.
  value = QStringLiteral("Digest username=\"%1\", realm=\"%2\", nonce=\"%3\", uri=\"%4\", "
                         "response=\"%5\"")
              .arg(user, realm, nonce, uri, response);
  if (!algorithm.isEmpty()) value += QStringLiteral(", algorithm=%1").arg(algorithm);
  if (!qop.isEmpty()) {
    value += QStringLiteral(", qop=%1, nc=%2, cnonce=\"%3\"").arg(qop, nc, cnonce);
  }
  if (!opaque.isEmpty()) value += QStringLiteral(", opaque=\"%1\"").arg(opaque);
  return true;
}
