// TXMLGen and TXmlParce, tagged text and the small XML the system writes and reads:
// element contents, server settings, account-server replies, call-history records and
// market requests. Only the lexical machinery lives here; each dialect's tags belong to
// its user.
//
// Element contents go out and come in exactly as they are, with no entity escaping: the
// other installations that read these texts take values verbatim, so an escaped value
// would reach them as "&lt;" and old stored texts would change meaning. A "<" or "&" in a
// value cannot end its element early, since readers look for the literal closing tag.
// Attribute values are double-quoted with inner double quotes doubled.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

// The text between the first "<name>" and the first "</name>" after it; empty when either
// is missing. Names match exactly. This is the reader of tagged text.
QString XmlTagText(const QString &tagName, const QString &text);

// "<name attr1 attr2>value</name>"; empty attribute texts are left out with their blank.
QString XmlMakeElement(const QString &name, const QString &value, const QStringList &attributes);

// name="value" with inner double quotes doubled; empty when the value is empty.
QString XmlAttr(const QString &name, const QString &value);

// XmlAttr of the decimal number; empty when the number is 0.
QString XmlIntAttr(const QString &name, std::int64_t value);

// Builds an indented document line by line: three blanks per open element, CR LF after
// every line.
class TXMLGen {
 public:
  // Without noHeader the document starts with the windows-1251 declaration line.
  explicit TXMLGen(bool noHeader = false);

  // The text may carry attributes after the name.
  void OpenTag(const QString &text);
  void CloseTag(const QString &name);
  void AddElement(const QString &name, const QString &value, const QStringList &attributes = {});
  void AddValue(const QString &name, const QString &value);
  // One entry; every line of a multi-line text starts at the current indent.
  void AddText(const QString &text);
  QString GetText() const;

 private:
  QString indent_;
  QStringList lines_;
};

// Walks a text tag by tag. The typical loop: while not EndReached, look at the current
// tag (for a value element GetInnerText, then SkipElement), then NextTag.
class TXmlParce {
 public:
  static constexpr std::uint8_t kTagOther = 0;  // declaration, processing instruction, junk
  static constexpr std::uint8_t kTagOpen = 1;
  static constexpr std::uint8_t kTagEmpty = 2;  // a name ending in "/", such as <br/>
  static constexpr std::uint8_t kTagClose = 3;

  explicit TXmlParce(const QString &text);

  void NextTag();

  // The attribute's value, quoted with double or single quotes, doubled quotes undone;
  // empty when absent or malformed. Never throws.
  QString GetAttr(const QString &name) const;
  std::int32_t AttrAsInteger(const QString &name, std::int32_t defaultValue) const;
  std::int64_t AttrAsInt64(const QString &name, std::int64_t defaultValue) const;

  // The text up to the first closing tag of the current name (nesting is not counted);
  // empty for "/>" and "?>" tags. Throws Exception when the closing tag is missing.
  QString GetInnerText() const;
  // Moves past the current element's closing tag, which becomes the current tag.
  void SkipElement();

  bool EndReached() const { return endReached_; }
  const QString &Rest() const { return rest_; }
  const QString &TagText() const { return tagText_; }
  const QString &TagName() const { return tagName_; }
  std::uint8_t TagKind() const { return tagKind_; }

 private:
  // Position of the current element's closing tag in the rest; throws when missing.
  // -1 when the current tag has no content.
  qsizetype FindClosingTag() const;

  bool endReached_ = false;
  QString rest_;
  QString tagText_;
  QString tagName_;
  std::uint8_t tagKind_ = kTagOther;
};
