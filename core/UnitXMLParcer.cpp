#include "core/UnitXMLParcer.h"
#include "core/base/Exception.h"

#include <stdexcept>

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kIndentStep = QStringLiteral("   ");

QString OpeningTag(const QString &name) {
  return u'<' + name + u'>';
}
QString ClosingTag(const QString &name) {
  return QStringLiteral("</") + name + u'>';
}

bool IsQuote(QChar c) {
  return c == u'"' || c == u'\'';
}

// A tag that ends in a quote and ">" gets a blank after the quote, so that every quoted
// value is followed by a blank or by the end of the text.
QString WithBlankAfterLastQuote(QString tag) {
  for (qsizetype i = tag.size() - 1; i >= 0; --i) {
    if (tag[i] == u' ') break;
    if (IsQuote(tag[i])) {
      tag.insert(i + 1, u' ');
      break;
    }
  }
  return tag;
}

// Reads a value that starts after its opening quote at pos. A doubled quote stands for
// one quote; a single quote ends the value when a blank or the end follows, and is kept
// as text otherwise (as writers that did not double it left it). Sets closed.
QString ReadQuotedValue(const QString &t, qsizetype &pos, QChar quote, bool &closed) {
  QString value;
  closed = false;
  while (pos < t.size()) {
    if (t[pos] == quote) {
      if (pos + 1 < t.size() && t[pos + 1] == quote) {
        value += quote;
        pos += 2;
        continue;
      }
      if (pos + 1 == t.size() || t[pos + 1] == u' ') {
        ++pos;
        closed = true;
        return value;
      }
    }
    value += t[pos++];
  }
  return value;
}

}  // namespace

QString XmlTagText(const QString &tagName, const QString &text) {
  const QString open = OpeningTag(tagName);
  const qsizetype start = text.indexOf(open);
  if (start < 0) return {};
  const qsizetype from = start + open.size();
  const qsizetype end = text.indexOf(ClosingTag(tagName), from);
  if (end < 0) return {};
  return text.mid(from, end - from);
}

QString XmlMakeElement(const QString &name, const QString &value, const QStringList &attributes) {
  QString result = u'<' + name;
  for (const QString &attr : attributes) {
    if (!attr.isEmpty()) result += u' ' + attr;
  }
  return result + u'>' + value + ClosingTag(name);
}

QString XmlAttr(const QString &name, const QString &value) {
  if (value.isEmpty()) return {};
  QString quoted = value;
  quoted.replace(u'"', QStringLiteral("\"\""));
  return name + QStringLiteral("=\"") + quoted + u'"';
}

QString XmlIntAttr(const QString &name, std::int64_t value) {
  if (value == 0) return {};
  return XmlAttr(name, QString::number(value));
}

TXMLGen::TXMLGen(bool noHeader) {
  if (!noHeader) lines_ << QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\" ?>");
}

void TXMLGen::OpenTag(const QString &text) {
  lines_ << indent_ + OpeningTag(text);
  indent_ += kIndentStep;
}

void TXMLGen::CloseTag(const QString &name) {
  if (indent_.size() > 2) indent_.chop(kIndentStep.size());
  lines_ << indent_ + ClosingTag(name);
}

void TXMLGen::AddElement(const QString &name, const QString &value, const QStringList &attributes) {
  lines_ << indent_ + XmlMakeElement(name, value, attributes);
}

void TXMLGen::AddValue(const QString &name, const QString &value) {
  AddText(OpeningTag(name) + value + ClosingTag(name));
}

void TXMLGen::AddText(const QString &text) {
  QString body = text;
  if (body.endsWith(kCrLf)) body.chop(kCrLf.size());
  body.replace(kCrLf, kCrLf + indent_);
  lines_ << indent_ + body;
}

QString TXMLGen::GetText() const {
  QString text;
  for (const QString &line : lines_) text += line + kCrLf;
  return text;
}

TXmlParce::TXmlParce(const QString &text) : rest_(text) {
  NextTag();
}

void TXmlParce::NextTag() {
  tagText_.clear();
  tagName_.clear();
  qsizetype i = 0;
  bool inTag = false;
  int quotes = 0;  // double quotes seen inside the tag: a ">" within a value does not end it
  while (i < rest_.size()) {
    const QChar c = rest_[i++];
    if (!inTag) {
      if (c == u'<') {
        inTag = true;
        tagText_ += c;
      } else if (c == u'>') {
        tagText_ = c;
        break;
      }
      continue;
    }
    tagText_ += c;
    if (c == u'"') {
      ++quotes;
    } else if (c == u'>' && quotes % 2 == 0) {
      break;
    }
  }
  rest_.remove(0, i);
  endReached_ = tagText_.isEmpty();

  const qsizetype blank = tagText_.indexOf(u' ');
  for (const QChar c : QStringView(tagText_).left(blank < 0 ? tagText_.size() : blank)) {
    if (c != u'<' && c != u'>') tagName_ += c;
  }
  if (tagName_.isEmpty()) {
    tagKind_ = kTagOther;
  } else if (tagName_.startsWith(u'/')) {
    tagKind_ = kTagClose;
  } else if (tagName_.endsWith(u'/')) {
    tagKind_ = kTagEmpty;
  } else if (tagName_.startsWith(u'?') || tagName_.endsWith(u'?')) {
    tagKind_ = kTagOther;
  } else {
    tagKind_ = kTagOpen;
  }
}

// Walks the attributes in order rather than searching the tag text for the name, so that
// a value such as "a"" b" (a quote followed by a blank, doubled by the writer) reads back
// whole and text inside another attribute's value is never taken for an attribute.
QString TXmlParce::GetAttr(const QString &name) const {
  const QString t = WithBlankAfterLastQuote(tagText_);
  qsizetype pos = t.indexOf(u' ');
  if (pos < 0) return {};
  QString doubleQuoted;
  QString singleQuoted;
  bool haveDouble = false;
  bool haveSingle = false;
  while (pos < t.size()) {
    if (t[pos] == u' ') {
      ++pos;
      continue;
    }
    const qsizetype start = pos;
    while (pos < t.size() && t[pos] != u'=' && t[pos] != u' ') ++pos;
    const QStringView attrName = QStringView(t).mid(start, pos - start);
    if (pos + 1 >= t.size() || t[pos] != u'=' || !IsQuote(t[pos + 1])) {
      // A name without a quoted value: skip to the next blank.
      while (pos < t.size() && t[pos] != u' ') ++pos;
      continue;
    }
    const QChar quote = t[pos + 1];
    pos += 2;
    bool closed = false;
    const QString value = ReadQuotedValue(t, pos, quote, closed);
    if (!closed || attrName != name) continue;
    if (quote == u'"' && !haveDouble) {
      doubleQuoted = value;
      haveDouble = true;
    } else if (quote == u'\'' && !haveSingle) {
      singleQuoted = value;
      haveSingle = true;
    }
  }
  return doubleQuoted.isEmpty() ? singleQuoted : doubleQuoted;
}

std::int32_t TXmlParce::AttrAsInteger(const QString &name, std::int32_t defaultValue) const {
  bool ok = false;
  const std::int32_t value = GetAttr(name).toInt(&ok, 10);
  return ok ? value : defaultValue;
}

std::int64_t TXmlParce::AttrAsInt64(const QString &name, std::int64_t defaultValue) const {
  bool ok = false;
  const std::int64_t value = GetAttr(name).toLongLong(&ok, 10);
  return ok ? value : defaultValue;
}

qsizetype TXmlParce::FindClosingTag() const {
  if (tagText_.isEmpty() || tagText_.endsWith(QStringLiteral("/>")) ||
      tagText_.endsWith(QStringLiteral("?>"))) {
    return -1;
  }
  const qsizetype pos = rest_.indexOf(ClosingTag(tagName_));
  if (pos < 0) {
    const QString message = QStringLiteral("Ошибка формата хмл. Таг \"") + OpeningTag(tagName_) +
                            QStringLiteral("\" не закрыт");
    throw Exception(message);
  }
  return pos;
}

QString TXmlParce::GetInnerText() const {
  const qsizetype pos = FindClosingTag();
  return pos < 0 ? QString() : rest_.left(pos);
}

void TXmlParce::SkipElement() {
  const qsizetype pos = FindClosingTag();
  if (pos < 0) return;
  const QString closing = ClosingTag(tagName_);
  rest_.remove(0, pos + closing.size());
  tagText_ = closing;
  tagName_ = u'/' + tagName_;
}
