/*
 * Parses received SIP text into a start line, ordered headers and a body, and renders such a
 * message back to text. ParseUtf8 walks the raw bytes with NextLine, trims and decodes each piece,
 * and passes the headers to AddHeader, which also picks the number and method out of a CSeq.
 * Lookups compare names through SameHeaderName, so compact and full names are interchangeable.
 * GetText writes the headers in stored order but replaces a stored Content-Length with one counted
 * from the body.
 */
#include "phone/UnitSipMsg.h"

#include <QStringView>

#include <array>
#include <cstring>
#include <utility>

namespace {

const QString kContentLength = QStringLiteral("Content-Length");
const QString kCSeq = QStringLiteral("CSeq");

struct TCompactName {
  char letter;
  const char *name;
};

// The one-letter forms user agents may send in place of the full names.
constexpr std::array<TCompactName, 20> kCompactNames{{
    {'a', "Accept-Contact"}, {'b', "Referred-By"},   {'c', "Content-Type"},
    {'d', "Request-Disposition"}, {'e', "Content-Encoding"}, {'f', "From"},
    {'i', "Call-ID"},        {'j', "Reject-Contact"}, {'k', "Supported"},
    {'l', "Content-Length"}, {'m', "Contact"},        {'n', "Identity-Info"},
    {'o', "Event"},          {'r', "Refer-To"},       {'s', "Subject"},
    {'t', "To"},             {'u', "Allow-Events"},   {'v', "Via"},
    {'x', "Session-Expires"}, {'y', "Identity"},
}};

// Changes ASCII letters alone, 'i' (105) to 'I' (73) for instance, so the comparison depends
// neither on the locale nor on Unicode case rules.
char16_t AsciiUpper(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; }

bool SameAsciiNoCase(QStringView a, QStringView b) {
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i].unicode()) != AsciiUpper(b[i].unicode())) return false;
  }
  return true;
}

bool SameHeaderName(const QString &a, const QString &b) {
  if (SameAsciiNoCase(a, b)) return true;
  // Only a one-letter name can be a compact form.
  if (a.size() != 1 && b.size() != 1) return false;
  // "i" and "call-id" meet here as "Call-ID". A letter missing from the table expands to itself
  // and so matches just the same letter.
  return SameAsciiNoCase(ExpandHeaderName(a), ExpandHeaderName(b));
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// One line of the received bytes: [begin, end) without its terminator.
struct TLine {
  // Offsets into the caller's buffer; nothing is copied, so a line is usable only while that
  // buffer lives.
  qsizetype begin = 0;
  qsizetype end = 0;
  bool Empty() const { return begin == end; }
};

// Lines end at CR LF, at a lone CR and at a lone LF. False at the end of the data.
bool NextLine(const char *data, qsizetype length, qsizetype &at, TLine &line) {
  if (at >= length) return false;
  line.begin = at;
  while (at < length && data[at] != '\r' && data[at] != '\n') ++at;
  line.end = at;
  if (at < length) {
    // CR LF must count as one terminator, or an empty line would follow every header and end them
    // early. For "a\r\n\r\nb" the lines are [0,1), [3,3) and [5,6).
    if (data[at] == '\r' && at + 1 < length && data[at + 1] == '\n') ++at;
    ++at;
  }
  return true;
}

// Without the white space QString::trimmed takes off at either end.
TLine Trimmed(const char *data, TLine line) {
  const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (line.begin < line.end && space(data[line.begin])) ++line.begin;
  while (line.end > line.begin && space(data[line.end - 1])) --line.end;
  return line;
}

QString Decode(const char *data, const TLine &line) {
  return QString::fromUtf8(data + line.begin, line.end - line.begin);
}

}  // namespace

QString ExpandHeaderName(const QString &name) {
  if (name.size() != 1) return name;
  const char16_t letter = name[0].toLower().unicode();
  for (const TCompactName &compact : kCompactNames) {
    if (letter == static_cast<char16_t>(compact.letter)) return QString::fromLatin1(compact.name);
  }
  return name;
}

TSipOneTag &TSipMsg::AddHeader(const QString &name, const QString &value) {
  // Headers are held by pointer, so a returned reference stays valid when the vector grows;
  // ParseUtf8 relies on this to extend the last header with folded lines.
  headers_.push_back(std::make_unique<TSipOneTag>(name, value));
  if (SameAsciiNoCase(name, kCSeq)) {
    const QString trimmed = value.trimmed();
    qsizetype blank = 0;
    while (blank < trimmed.size() && trimmed[blank] != u' ' && trimmed[blank] != u'\t') ++blank;
    bool ok = false;
    // "314 INVITE" has its blank at 3, which gives the number 314 and the method "INVITE". If the
    // first word is not a number, both fields keep what they had.
    const std::int32_t number = QStringView(trimmed).left(blank).toInt(&ok);
    if (ok) {
      CSeqNumber = number;
      CSeqMethod = trimmed.mid(blank).trimmed();
    }
  }
  return *headers_.back();
}

TSipOneTag &TSipMsg::SetHeader(const QString &name, const QString &value) {
  if (TSipOneTag *found = FindHeader(name)) {
    found->Value = value;
    return *found;
  }
  return AddHeader(name, value);
}

TSipOneTag *TSipMsg::FindHeader(const QString &name) {
  for (auto &header : headers_) {
    if (SameHeaderName(header->Name, name)) return header.get();
  }
  return nullptr;
}

const TSipOneTag *TSipMsg::FindHeader(const QString &name) const {
  // The other overload changes nothing itself, so the cast merely lets both share one loop.
  return const_cast<TSipMsg *>(this)->FindHeader(name);
}

QString TSipMsg::GetHeaderValue(const QString &name, const QString &defaultValue) const {
  const TSipOneTag *found = FindHeader(name);
  // The default stands for a missing header only; a header present with an empty value returns the
  // empty string.
  return found ? found->Value : defaultValue;
}

QStringList TSipMsg::HeaderValues(const QString &name) const {
  QStringList values;
  for (const auto &header : headers_) {
    if (SameHeaderName(header->Name, name)) values += SplitHeaderList(header->Value);
  }
  return values;
}

void TSipMsg::SetCSeq(std::int32_t number, const QString &method) {
  SetHeader(kCSeq, QString::number(number) + u' ' + method);
  // SetHeader does not re-read the fields when it replaces an existing CSeq, so they are set here
  // to keep header and fields in step.
  CSeqNumber = number;
  CSeqMethod = method;
}

// For example, "A, B" <sip:1@x>, <sip:2@x> gives two entries: the first comma lies inside quotes
// and the second one separates. Empty entries are dropped, so a,,b gives a and b.
QStringList SplitHeaderList(const QString &value) {
  QStringList entries;
  bool quoted = false;
  int angle = 0;
  qsizetype start = 0;
  for (qsizetype i = 0; i < value.size(); ++i) {
    const QChar c = value[i];
    if (quoted) {
      if (c == u'\\') {
        // Skips the escaped character, so \" inside a quoted name does not end the quotes.
        ++i;
      } else if (c == u'"') {
        quoted = false;
      }
    } else if (c == u'"') {
      quoted = true;
    } else if (c == u'<') {
      ++angle;
    } else if (c == u'>') {
      // A stray '>' must not take the depth below zero, as commas would then no longer be seen as
      // separators.
      if (angle > 0) --angle;
    } else if (c == u',' && angle == 0) {
      const QString entry = value.mid(start, i - start).trimmed();
      if (!entry.isEmpty()) entries.append(entry);
      start = i + 1;
    }
  }
  const QString last = value.mid(start).trimmed();
  if (!last.isEmpty()) entries.append(last);
  return entries;
}

void TSipMsg::AppendBody(const QString &line) {
  if (body_.isEmpty()) {
    body_ = line;
  } else {
    body_ += QStringLiteral("\r\n") + line;
  }
}

void TSipMsg::Clear() {
  StartLine.clear();
  ReasonText.clear();
  StatusCode = 0;
  CSeqNumber = 0;
  CSeqMethod.clear();
  body_.clear();
  headers_.clear();
}

QString TSipMsg::GetText() const {
  const QString crlf = QStringLiteral("\r\n");
  QString text;
  if (!StartLine.isEmpty()) text += StartLine + crlf;
  for (const auto &header : headers_) {
    if (SameHeaderName(header->Name, kContentLength)) continue;
    text += header->Name + QStringLiteral(": ") + header->Value + crlf;
  }
  // Bytes, not characters: a body of six Cyrillic letters counts as 12.
  text += kContentLength + QStringLiteral(": ") + QString::number(body_.toUtf8().size()) + crlf;
  text += crlf;
  text += body_;
  return text;
}

QByteArray TSipMsg::GetUtf8Text() const { return GetText().toUtf8(); }

// Goes through bytes so that Content-Length, a byte count, cuts the body correctly for text as
// well.
void TSipMsg::ParseText(const QString &text) { ParseUtf8(text.toUtf8()); }

void TSipMsg::ParseUtf8(const char *data, qsizetype length) {
  Clear();
  if (!data || length <= 0) return;
  headers_.reserve(16);  // what a call's requests carry, in one allocation
  qsizetype at = 0;
  TLine line;
  if (!NextLine(data, length, at, line)) return;
  StartLine = Decode(data, line);
  if (StartLine.startsWith(QStringLiteral("SIP"))) {
    // "SIP/2.0 180 Ringing": the second word is the code, the rest the reason.
    const QString rest = StartLine.section(QLatin1Char(' '), 1, -1, QString::SectionSkipEmpty);
    const qsizetype blank = rest.indexOf(QLatin1Char(' '));
    bool ok = false;
    StatusCode = QStringView(rest).left(blank < 0 ? rest.size() : blank).toInt(&ok);
    // Keeps an unreadable response apart from a request, whose code stays 0.
    if (!ok) StatusCode = -1;
    ReasonText = blank < 0 ? QString() : rest.mid(blank + 1).trimmed();
  }

  std::int64_t contentLength = -1;  // -1: none given
  bool ended = false;               // the empty line that ends the headers was seen
  TSipOneTag *last = nullptr;
  while (NextLine(data, length, at, line)) {
    if (line.Empty()) {
      ended = true;
      break;
    }
    if (IsBlank(data[line.begin])) {
      // A folded header: the line continues the value of the one before it.
      if (last) last->Value = (last->Value + QLatin1Char(' ') + Decode(data, line).trimmed()).trimmed();
      continue;
    }
    if (HeaderCount() >= kMaxHeaders) {
      // Headers past the limit are dropped, but the loop runs on to the empty line so that the
      // body is still found. Clearing last keeps the folded lines of a dropped header from being
      // added to the last one kept.
      last = nullptr;
      continue;
    }
    // Name and value are cut from the bytes and each decoded once: the colon and the
    // blanks around them are ASCII, never part of a UTF-8 sequence.
    const char *colon = static_cast<const char *>(
        std::memchr(data + line.begin, ':', std::size_t(line.end - line.begin)));
    // The first colon divides, so "To: sip:1@x" keeps the second in its value. A line without a
    // colon becomes a name with an empty value.
    const qsizetype nameEnd = colon ? colon - data : line.end;
    const QString name = Decode(data, Trimmed(data, {line.begin, nameEnd}));
    const QString value =
        colon ? Decode(data, Trimmed(data, {nameEnd + 1, line.end})) : QString();
    last = &AddHeader(name, value);
    if (contentLength < 0 && SameHeaderName(name, kContentLength)) {
      bool ok = false;
      const qint64 number = value.toLongLong(&ok);
      // A negative or unreadable length counts as 0, an empty body, and not as absent, which would
      // take the rest of the datagram. Once a value is stored, further Content-Length headers are
      // ignored.
      contentLength = (ok && number > 0) ? number : 0;
    }
  }
  // Data that stops before the empty line keeps its headers and has no body.
  if (!ended) return;
  const qsizetype available = length - at;
  // With 120 bytes left, a Content-Length of 500 takes 120, one of 50 takes 50, and none at all
  // takes 120.
  const qsizetype take = contentLength < 0 ? available
                                           : static_cast<qsizetype>(std::min<std::int64_t>(contentLength, available));
  body_ = QString::fromUtf8(data + at, take);
}

QString ReasonPhrase(int code) {
  switch (code) {
    case 100: return QStringLiteral("Trying");
    case 180: return QStringLiteral("Ringing");
    case 183: return QStringLiteral("Session Progress");
    case 200: return QStringLiteral("OK");
    case 202: return QStringLiteral("Accepted");
    case 486: return QStringLiteral("Busy Here");
    case 488: return QStringLiteral("Not Acceptable Here");
    default: return QStringLiteral("CMD") + QString::number(code);
  }
}
