// Element descriptions: an optional HTML skin followed by an edit block of named
// values, read into values and rendered into HTML in which the skin's special tags
// (MULTIPLY, HIDEIFEMPTY, INPUT, TEXT) show the values. Values are data: whatever they
// hold is shown as text, never taken as markup. Without a skin the page is empty.
#pragma once

#include <QString>
#include <functional>
#include <vector>

struct TDEOneTag {
  QString Name;  // lower case
  QString Value;
};

class TDESkin {
 public:
  explicit TDESkin(const QString &text = QString());

  void Parse(const QString &text);

  QString GetValue(const QString &name) const;
  int GetValueInt(const QString &name, int defaultValue) const;
  void SetValue(const QString &name, const QString &value);
  void Delete(const QString &name);
  int Count() const { return static_cast<int>(values_.size()); }
  const TDEOneTag &Items(int index) const { return values_[static_cast<std::size_t>(index)]; }
  int Find(const QString &name, bool exact) const;

  // The value escaped for HTML; with multiLine CR becomes "<br>" and LF is dropped.
  QString GetHtmlValue(const QString &name, bool multiLine = false) const;
  // The edit block written anew; entries with an empty value are left out.
  QString GetEditBlockText() const;
  QString RenderHtml() const;

  const QString &Template() const { return template_; }
  const QString &EditBlock() const { return editBlock_; }
  bool HasEditBlock() const { return hasEditBlock_; }

  // Turns stored list and catalog selections into display text.
  std::function<void(const TDESkin &sender, const QString &name, QString &value)> OnGetListValue;

 private:
  // The rows that fit in room characters, then the block's end marker.
  QString ExpandMultiply(const QString &tag, const QString &body, qsizetype room) const;
  bool FieldEmpty(const QString &tag) const;
  QString RenderTag(const QString &tag) const;
  QString RenderInput(const QString &tag) const;

  std::vector<TDEOneTag> values_;
  QString editBlock_;
  QString template_;
  bool hasEditBlock_ = false;
};

// The HTML put after each address of an "email" input; kEmailCopyLinkValue in it stands
// for the address, HTML-escaped. Empty (the default): nothing follows the address.
inline constexpr char kEmailCopyLinkValue[] = "__TAG_VALUE__";
const QString &GetEmailCopyLink();
void SetEmailCopyLink(const QString &link);

// The four characters that matter in HTML text and double-quoted attributes, "&" first.
QString HtmlEscape(const QString &text);
// Rows a MULTIPLY block produces at most, whatever count the values give.
inline constexpr int kMaxMultiplyRows = 1000;
// Rows may hold blocks again, and each level multiplies the page by its row count: a
// description expands this many blocks and grows to this many characters at most, rows
// that do not fit left out. Its searches walk the text at most kMaxDescriptionWalk
// characters in all; what is left then is not shown.
inline constexpr int kMaxMultiplyBlocks = 64;
inline constexpr qsizetype kMaxDescriptionLength = qsizetype(1) << 20;
inline constexpr qsizetype kMaxDescriptionWalk = qsizetype(64) << 20;
