#include "core/UnitServiceLinks.h"

#include "core/SDK/IniFiles.h"
#include "core/base/UnitOvantSystem.h"

#include <QUrl>

namespace {

bool EndsAddress(QChar c) {
  return c.isSpace() || c == u'"' || c == u'\'' || c == u'<' || c == u'>';
}

// The address the text's position lies in, or nothing when it lies in none.
QString AddressAround(const QString &text, qsizetype position) {
  qsizetype start = position;
  while (start > 0 && !EndsAddress(text[start - 1])) --start;
  qsizetype end = position;
  while (end < text.size() && !EndsAddress(text[end])) ++end;
  const QString token = text.mid(start, end - start);
  const qsizetype offset = position - start;
  // The first scheme of the token starts the address (an unquoted "href=https://..."); a
  // later one is part of it ("?next=https://...") and must not decide where it leads.
  qsizetype scheme = -1;
  for (const QLatin1String prefix : {QLatin1String("https://"), QLatin1String("http://")}) {
    const qsizetype found = token.indexOf(prefix, 0, Qt::CaseInsensitive);
    if (found >= 0 && found + prefix.size() <= offset && (scheme < 0 || found < scheme)) scheme = found;
  }
  return scheme < 0 ? QString() : token.mid(scheme);
}

}  // namespace

QStringList ReadInfoLinkHosts(const TIniFile &ini) {
  QStringList hosts;
  const QString text = ini.ReadString(kInfoLinkHostsSection, kInfoLinkHostsKey, kInfoLinkHostsDefault);
  for (const QString &item : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    QString host = item.trimmed().toLower();
    while (host.startsWith(QLatin1Char('.'))) host.remove(0, 1);
    if (!host.isEmpty()) hosts << host;
  }
  return hosts;
}

QStringList InfoLinkHosts() { return ReadInfoLinkHosts(TIniFile(GetIniFileName())); }

bool IsServiceLink(const QString &url, const QStringList &hosts) {
  const QUrl parsed(url, QUrl::StrictMode);
  if (!parsed.isValid() || parsed.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive))
    return false;
  const QString host = parsed.host().toLower();
  if (host.isEmpty()) return false;
  for (const QString &allowed : hosts) {
    if (host == allowed || host.endsWith(QLatin1Char('.') + allowed)) return true;
  }
  return false;
}

QString FillSessionId(const QString &text, std::uint32_t sessionId, const QStringList &hosts) {
  if (!text.contains(kSessionPlaceholder)) return text;
  const QString id = QString::number(sessionId);
  QString out;
  out.reserve(text.size());
  qsizetype from = 0;
  for (qsizetype at = text.indexOf(kSessionPlaceholder); at >= 0;
       at = text.indexOf(kSessionPlaceholder, from)) {
    out += QStringView(text).mid(from, at - from);
    // Judged on the address as written, the placeholder standing for any digits.
    QString address = AddressAround(text, at);
    address.replace(kSessionPlaceholder, QLatin1String("0"));
    if (!address.isEmpty() && IsServiceLink(address, hosts)) out += id;
    from = at + kSessionPlaceholder.size();
  }
  out += QStringView(text).mid(from);
  return out;
}
