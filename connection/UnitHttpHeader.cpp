// Parsing and writing of the few HTTP headers the proxy exchange needs.
#include "connection/UnitHttpHeader.h"

#include <QStringList>
#include <algorithm>

#include "core/base/UnitStrUtils.h"
#include "core/SDK/base64.h"

namespace {

// Keeps a header as a status line, a list of name and value items in order of arrival, and a body
// text. AddLine gives each item a tag from its name, and the later lookups search by tag through
// IndexOfTag instead of comparing names. The table is indexed by tag, so its order must match the
// ht constants; slot 0 stands for names it does not hold.
const char *const kTagNames[] = {nullptr, "Content-Length", "Proxy-Authenticate",
                                 "Transfer-Encoding", "Proxy-Authorization"};
const QString kSeparator = QStringLiteral(": ");

// The status line's parts: protocol, code, reason (the rest).
QStringList StatusParts(const QString &line) {
  // The result has three parts in every case, so callers index it unchecked. "HTTP/1.0 407 Proxy
  // Authentication Required" splits at the first two blanks only, which keeps the reason whole.
  const qsizetype first = line.indexOf(u' ');
  if (first < 0) return {line, QString(), QString()};
  const qsizetype second = line.indexOf(u' ', first + 1);
  if (second < 0) return {line.left(first), line.mid(first + 1), QString()};
  return {line.left(first), line.mid(first + 1, second - first - 1), line.mid(second + 1)};
}

}  // namespace

std::uint8_t HttpTagOfName(const QString &name) {
  for (std::uint8_t tag = 1; tag <= htProxyAuthorization; ++tag) {
    if (name.compare(QLatin1String(kTagNames[tag]), Qt::CaseInsensitive) == 0) return tag;
  }
  return 0;
}

void THttpHeader::SetStatusLine(const QString &line) { statusLine_ = line; }

QString THttpHeader::Protocol() const { return StatusParts(statusLine_)[0]; }

int THttpHeader::StatusCode() const {
  bool ok = false;
  const int code = StatusParts(statusLine_)[1].toInt(&ok);
  // A missing or non-numeric code reads as 0.
  return ok ? code : 0;
}

QString THttpHeader::ReasonPhrase() const { return StatusParts(statusLine_)[2]; }

void THttpHeader::AddLine(const QString &line) {
  const qsizetype at = line.indexOf(kSeparator);
  if (at < 0) return;
  const QString name = line.left(at);
  // An unknown name is kept with tag 0, so GetText still writes it out.
  items_.push_back({name, line.mid(at + kSeparator.size()), HttpTagOfName(name)});
}

void THttpHeader::AddTag(std::uint8_t tag, const QString &value) {
  // Tag 0 has no name and a higher one would index past the end of kTagNames.
  if (tag < 1 || tag > htProxyAuthorization) return;
  items_.push_back({QLatin1String(kTagNames[tag]), value, tag});
}

int THttpHeader::IndexOfTag(std::uint8_t tag, int start) const {
  // Passing the last hit plus one as start finds the next item with the same tag.
  for (int i = std::max(start, 0); i < static_cast<int>(items_.size()); ++i) {
    if (items_[static_cast<std::size_t>(i)].Tag == tag) return i;
  }
  return -1;
}

std::int64_t THttpHeader::GetContentLength() const {
  const int at = IndexOfTag(htContentLength);
  if (at < 0) return 0;
  bool ok = false;
  const qint64 n = items_[static_cast<std::size_t>(at)].Value.trimmed().toLongLong(&ok);
  // An absent or unreadable length gives 0, so callers cannot tell it from a stated zero.
  return ok ? n : 0;
}

bool THttpHeader::IsChunked() const {
  if (IndexOfTag(htContentLength) >= 0) return false;
  const int at = IndexOfTag(htTransferEncoding);
  return at >= 0 && items_[static_cast<std::size_t>(at)].Value.contains(
                        QLatin1String("chunked"), Qt::CaseInsensitive);
}

QString THttpHeader::GetText(bool hideSecrets) const {
  QString text = statusLine_ + QStringLiteral("\r\n");
  for (const THttpTagVal &item : items_) {
    // The name stays visible and only the value is blanked; Body is written in full either way.
    const bool hidden = hideSecrets && item.Tag == htProxyAuthorization;
    text += item.Name + kSeparator + (hidden ? QString() : item.Value) + QStringLiteral("\r\n");
  }
  return text + QStringLiteral("\r\n") + Body;
}

void THttpHeader::Clear() {
  statusLine_.clear();
  Body.clear();
  items_.clear();
}

QString BuildBasicAuthorization(const QString &challenge, const QString &user,
                                const QString &password) {
  // The challenge's realm is not echoed: credentials are the token alone, and real
  // proxies refuse a value with anything after it.
  Q_UNUSED(challenge);
  // The first colon separates name from password in the token, so colons in the name are dropped:
  // "a:b" with password "c" is encoded as "ab:c".
  QString name = user;
  name.remove(u':');
  return QStringLiteral("Basic ") +
         QString::fromLatin1(Base64Encode(WideToAnsi1251(name + u':' + password)));
}
