// One SIP message in memory: the start line, the ordered headers and the body, with the
// rendering that goes on the wire and the parser of received datagrams. The user agent
// builds every request and response on a TSipMsg; the call jobs read headers through it.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class TSipOneTag {
 public:
  TSipOneTag(QString name, QString value) : Name(std::move(name)), Value(std::move(value)) {}

  QString Name;  // kept in the case given
  QString Value;
};

class TSipMsg {
 public:
  // Bounds of what a received text may make us hold: a datagram is at most 64 KiB, and a
  // message with more headers than this is not one any user agent sends.
  static constexpr int kMaxHeaders = 256;

  QString StartLine;
  int StatusCode = 0;  // 0 request, -1 response whose code is not a number
  QString ReasonText;
  std::int32_t CSeqNumber = 0;
  QString CSeqMethod;

  // Appends a header. A CSeq header (any case, compact form excluded: it has none) also
  // sets CSeqNumber and CSeqMethod; a value that does not read leaves them alone.
  TSipOneTag &AddHeader(const QString &name, const QString &value);
  // The first header of that name gets the value; appended as by AddHeader when absent.
  // CSeqNumber and CSeqMethod are not re-read.
  TSipOneTag &SetHeader(const QString &name, const QString &value);
  // Names compare without regard to ASCII case, and a compact form ("i", "f", "l"...)
  // equals its full name, so FindHeader("Call-ID") finds "i: ...".
  TSipOneTag *FindHeader(const QString &name);
  const TSipOneTag *FindHeader(const QString &name) const;
  QString GetHeaderValue(const QString &name, const QString &defaultValue = QString()) const;
  // The value of every header of that name, in order, each split at the commas that
  // separate the entries of a list ("Via: a, b" gives a and b).
  QStringList HeaderValues(const QString &name) const;
  // Sets the CSeq header and the number and method read from it.
  void SetCSeq(std::int32_t number, const QString &method);
  int HeaderCount() const { return static_cast<int>(headers_.size()); }
  const TSipOneTag &Header(int index) const { return *headers_.at(static_cast<std::size_t>(index)); }

  const QString &Body() const { return body_; }
  void SetBody(const QString &body) { body_ = body; }
  // The body becomes the line when empty, else the body, CR LF and the line.
  void AppendBody(const QString &line);

  void Clear();

  // Start line, headers without any Content-Length, the computed Content-Length (the
  // body's length in UTF-8 bytes, which is what the peer counts), the empty line, body.
  QString GetText() const;
  // The wire form of GetText.
  QByteArray GetUtf8Text() const;

  // Replaces the content by what the text holds (see ParseUtf8).
  void ParseText(const QString &text);
  // Replaces the content by what a received datagram holds, decoded from UTF-8. The
  // headers end at the first empty line; the body is what follows it, as many bytes as
  // Content-Length says (any spelling, compact "l" too; never more than there are), or
  // the rest of the datagram when no Content-Length is given.
  void ParseUtf8(const char *data, qsizetype length);
  void ParseUtf8(const QByteArray &data) { ParseUtf8(data.constData(), data.size()); }

 private:
  std::vector<std::unique_ptr<TSipOneTag>> headers_;
  QString body_;
};

// The entries of a header list value, split at commas outside quotes and angle brackets.
QStringList SplitHeaderList(const QString &value);

// The reason phrases of the responses the system sends; "CMD" and the code for others.
QString ReasonPhrase(int code);

// The full name of a compact header name ("i" -> "Call-ID"); any other name unchanged.
QString ExpandHeaderName(const QString &name);
