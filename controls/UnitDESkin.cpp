// Description templates.
#include "controls/UnitDESkin.h"

#include <QDate>
#include <QLocale>
#include <QStringList>

#include "controls/UnitBBCodeEx.h"

namespace {

// Shown in place of a date or a choice that is missing or cannot be read.
const QString kNoData = QStringLiteral("Нет Данных");

constexpr const char16_t *kMonthsGenitive[] = {
    u"Января", u"Февраля", u"Марта",    u"Апреля",  u"Мая",    u"Июня",
    u"Июля",   u"Августа", u"Сентября", u"Октября", u"Ноября", u"Декабря"};

// An attribute NAME="value" anywhere in the tag text; the first occurrence wins.
QString AttributeValue(const QString &tag, const QString &name) {
  // The quote is part of the key, so only values in double quotes are found. A value without its
  // closing quote runs to the end of the tag.
  const QString key = name + QStringLiteral("=\"");
  const qsizetype at = tag.indexOf(key, 0, Qt::CaseInsensitive);
  if (at < 0) return QString();
  const qsizetype start = at + key.size();
  const qsizetype end = tag.indexOf(u'"', start);
  return end < 0 ? tag.mid(start) : tag.mid(start, end - start);
}

// Tells an attribute with an empty value from one that is absent; AttributeValue gives empty text
// for both.
bool HasAttribute(const QString &tag, const QString &name) {
  return tag.contains(name + QStringLiteral("=\""), Qt::CaseInsensitive);
}

// "day.month.year" with the month's name.
QString DateText(const QString &value) {
  // "05.03.2024" gives "05 Марта 2024 г.". Only the month is checked, as it picks the name; day
  // and year are copied as they stand. Whatever follows the second dot counts as the year, so a
  // time written after it is kept.
  const QStringList parts = value.split(u'.');
  bool ok = false;
  const int month = parts.size() > 1 ? parts[1].trimmed().toInt(&ok) : 0;
  if (!ok || month < 1 || month > 12) return kNoData;
  const QString year = parts.mid(2).join(u'.');
  return parts[0] + u' ' + QString::fromUtf16(kMonthsGenitive[month - 1]) + u' ' + year +
         QStringLiteral(" г.");
}

// One variable behind both the getter and the setter, created on first use and therefore
// independent of the order in which other statics are set up.
QString &EmailCopyLink() {
  static QString link;  // set once at start, on the GUI thread
  return link;
}

// afterMail: whether each mail address is followed by the e-mail copy link.
QString Links(const QString &value, const QString &prefix, bool afterMail = false) {
  // Splits a comma-separated list and makes one link per item, skipping blank items. The prefix
  // goes into the address only: with "callto:", the item 12 links to callto:12 but is shown as 12.
  // An item that already has the prefix does not get it twice.
  QStringList links;
  for (const QString &part : value.split(u',')) {
    const QString item = part.trimmed();
    if (item.isEmpty()) continue;
    QString address =
        (prefix.isEmpty() || item.startsWith(prefix, Qt::CaseInsensitive)) ? item : prefix + item;
    const bool mail = IsMailToLink(address);
    if (mail) address = MailToLink(address);
    // Address and text are both data, so each is escaped before it goes into the markup.
    QString link = QStringLiteral("<a href=\"") + HtmlEscape(address) +
                   QStringLiteral("\" target=\"_blank\">") + HtmlEscape(item) +
                   QStringLiteral("</a>");
    // The link's text is the program's own; only the address comes from the data.
    if (afterMail && mail && !EmailCopyLink().isEmpty())
      link += QString(EmailCopyLink())
                  .replace(QLatin1String(kEmailCopyLinkValue), HtmlEscape(MailAddressOf(address)));
    links << link;
  }
  return links.join(QStringLiteral(", "));
}

}  // namespace

const QString &GetEmailCopyLink() {
  return EmailCopyLink();
}

void SetEmailCopyLink(const QString &link) {
  EmailCopyLink() = link;
}

QString HtmlEscape(const QString &text) {
  QString result;
  result.reserve(text.size());
  // Each source character is looked at once, so the "&" of an entity just written is not escaped
  // again.
  for (const QChar c : text) {
    switch (c.unicode()) {
      case u'&':
        result += QLatin1String("&amp;");
        break;
      case u'"':
        result += QLatin1String("&quot;");
        break;
      case u'<':
        result += QLatin1String("&lt;");
        break;
      case u'>':
        result += QLatin1String("&gt;");
        break;
      default:
        result += c;
    }
  }
  return result;
}

TDESkin::TDESkin(const QString &text) {
  Parse(text);
}

// Everything before the edit block becomes the template, and the block's fields become the values.
// Values from an earlier text are dropped first. With no block the whole text is the template and
// there are no values.
void TDESkin::Parse(const QString &text) {
  values_.clear();
  const qsizetype edit = text.indexOf(QLatin1String("<edit "));
  hasEditBlock_ = edit >= 0;
  template_ = hasEditBlock_ ? text.left(edit) : text;
  editBlock_.clear();
  if (!hasEditBlock_) return;
  const qsizetype start = edit + 6;
  const qsizetype end = text.indexOf(QLatin1String("</edit"), start);
  editBlock_ = end < 0 ? text.mid(start) : text.mid(start, end - start);

  qsizetype position = 0;
  while (position < editBlock_.size()) {
    const qsizetype lt = editBlock_.indexOf(u'<', position);
    if (lt < 0) break;
    const qsizetype gt = editBlock_.indexOf(u'>', lt + 1);
    if (gt < 0) break;
    const QString name = editBlock_.mid(lt + 1, gt - lt - 1);
    position = gt + 1;
    if (name.isEmpty()) continue;
    const QString closing = QStringLiteral("</") + name + u'>';
    const qsizetype close = editBlock_.indexOf(closing, position);
    // A tag with no closing partner is passed over, and the scan goes on right behind it, so the
    // fields that follow are still found.
    if (close < 0) continue;
    // The text is stored raw, without unescaping. A field that occurs twice keeps its last value.
    SetValue(name, editBlock_.mid(position, close - position));
    position = close + closing.size();
  }
  Delete(QStringLiteral("html"));
}

// SetValue stores names in lower case, so a search that is not exact lowers the key. An exact one
// takes the key as given and misses if it holds a capital.
int TDESkin::Find(const QString &name, bool exact) const {
  const QString key = exact ? name : name.toLower();
  for (int i = 0; i < Count(); ++i) {
    if (values_[static_cast<std::size_t>(i)].Name == key) return i;
  }
  return -1;
}

// A missing field and an empty one look alike to the caller; FieldEmpty calls Find first to handle
// the missing one.
QString TDESkin::GetValue(const QString &name) const {
  const int index = Find(name, false);
  return index < 0 ? QString() : Items(index).Value;
}

// The whole trimmed value must be a number: " 12 " gives 12, while "12 m" gives defaultValue.
int TDESkin::GetValueInt(const QString &name, int defaultValue) const {
  bool ok = false;
  const int value = GetValue(name).trimmed().toInt(&ok);
  return ok ? value : defaultValue;
}

// A known field is changed in place and a new one is added at the end, which keeps the order
// GetEditBlockText writes them in.
void TDESkin::SetValue(const QString &name, const QString &value) {
  const int index = Find(name, false);
  if (index >= 0) {
    values_[static_cast<std::size_t>(index)].Value = value;
  } else {
    values_.push_back({name.toLower(), value});
  }
}

void TDESkin::Delete(const QString &name) {
  const int index = Find(name, false);
  if (index >= 0) values_.erase(values_.begin() + index);
}

QString TDESkin::GetHtmlValue(const QString &name, bool multiLine) const {
  // Escaping has to come first, or the line break tags put in below would be escaped and shown as
  // text.
  QString value = HtmlEscape(GetValue(name));
  if (multiLine) {
    value.replace(u'\r', QLatin1String("<br>"));
    value.remove(u'\n');
  }
  return value;
}

// Writes the form Parse reads. Empty values are left out, so after a round trip such a field is
// missing rather than empty.
QString TDESkin::GetEditBlockText() const {
  QString text = QStringLiteral("<edit Version=\"1.0\">\r\n");
  for (const TDEOneTag &tag : values_) {
    if (tag.Value.isEmpty()) continue;
    text += u'<' + tag.Name + u'>' + tag.Value + QStringLiteral("</") + tag.Name +
            QStringLiteral(">\r\n");
  }
  return text + QStringLiteral("</edit>\r\n");
}

QString TDESkin::RenderHtml() const {
  if (template_.isEmpty()) {
    // With no skin to show them in, the values make no card: an empty page, never the
    // block's markup as text.
    return QStringLiteral("<html><body></body></html>");
  }
  const QString multiplyEnd = QStringLiteral("</MULTIPLY>");
  const QString hideEnd = QStringLiteral("</HIDEIFEMPTY>");
  // out holds finished text only, while text is still to be scanned from at onwards. walked adds
  // up the characters searched or copied for blocks; past its limit the loop stops and the unread
  // rest is not shown.
  QString out;
  QString text = template_;
  // The scan moves on through text instead of cutting off what it has read: a cut per
  // tag would copy the rest of the text once for every tag.
  qsizetype at = 0;
  qsizetype walked = 0;
  int blocks = 0;
  while (at < text.size() && walked <= kMaxDescriptionWalk) {
    const qsizetype lt = text.indexOf(u'<', at);
    if (lt < 0) {
      out += QStringView(text).mid(at);
      break;
    }
    out += QStringView(text).mid(at, lt - at);
    const qsizetype gt = text.indexOf(u'>', lt + 1);
    const QString tag = gt < 0 ? text.mid(lt + 1) : text.mid(lt + 1, gt - lt - 1);
    at = gt < 0 ? text.size() : gt + 1;
    // The two block words match in capitals only, unlike the words RenderTag looks at.
    if (tag.startsWith(QLatin1String("MULTIPLY"))) {
      const qsizetype end = text.indexOf(multiplyEnd, at);
      const qsizetype bodyEnd = end < 0 ? text.size() : end;
      // What the rows may still add: the limit less what is written and what is unread. Beyond the
      // permitted number of blocks it is 0, and the block gives no rows.
      const qsizetype room = ++blocks > kMaxMultiplyBlocks
                                 ? 0
                                 : kMaxDescriptionLength - out.size() - (text.size() - at);
      // The rows replace the block at the front of the unread text, and the scan starts again at
      // 0, so the fields inside the rows are rendered like any others. The part already read is in
      // out and can be let go.
      text = ExpandMultiply(tag, text.mid(at, bodyEnd - at), room) +
             text.mid(end < 0 ? text.size() : end + multiplyEnd.size());
      at = 0;
      walked += bodyEnd + text.size();
    } else if (tag.startsWith(QLatin1String("HIDEIFEMPTY"))) {
      const qsizetype end = text.indexOf(hideEnd, at);
      walked += (end < 0 ? text.size() : end) - at;
      // A hidden block is jumped over with its end tag; without an end tag the rest of the page is
      // hidden. For a shown block only the end tag is cut out, and the scan goes on into the body,
      // so tags inside it are rendered as usual.
      if (FieldEmpty(tag)) {
        at = end < 0 ? text.size() : end + hideEnd.size();
      } else if (end >= 0) {
        text.remove(end, hideEnd.size());
        walked += text.size() - end;
      }
    } else {
      out += RenderTag(tag);
    }
  }
  return out;
}

// Empty means missing, without text, or equal to EMPTYVALUE where the tag has one: with
// EMPTYVALUE="0" a value of "0" hides the block as well.
bool TDESkin::FieldEmpty(const QString &tag) const {
  const QString name = AttributeValue(tag, QStringLiteral("TAGNAME"));
  if (Find(name, false) < 0) return true;
  const QString value = GetValue(name);
  return value.isEmpty() ||
         (HasAttribute(tag, QStringLiteral("EMPTYVALUE")) &&
          value == AttributeValue(tag, QStringLiteral("EMPTYVALUE")));
}

QString TDESkin::ExpandMultiply(const QString &tag, const QString &body, qsizetype room) const {
  const QString name = AttributeValue(tag, QStringLiteral("NAME"));
  const QString type = AttributeValue(tag, QStringLiteral("MULTIPLYTYPE"));
  const QString element =
      (type.isEmpty() || type.compare(QLatin1String("div"), Qt::CaseInsensitive) == 0)
          ? QStringLiteral("div")
          : QStringLiteral("tr");
  // The number of rows comes from the field named count_ plus the block's name. Numbering starts
  // at 0 and normally includes the count itself, so a count of 2 gives rows 0, 1 and 2; the two
  // period blocks stop at 1. With no count an ordinary block still gets row 0.
  const int count = GetValueInt(QStringLiteral("count_") + name, 0);
  const bool periods = name == u"coupon_period" || name == u"ofert_period";
  // The count comes with the data: a wrong one must not make the page endless.
  const int rows = std::min(periods ? count : count + 1, kMaxMultiplyRows);
  QString result;
  if (body.contains(QLatin1String("%d"))) {
    for (int i = 0; i < rows; ++i) {
      // The row number goes in as text; the body is never a format pattern.
      const QString row = QString(body).replace(QLatin1String("%d"), QString::number(i));
      bool complete = true;
      qsizetype position = 0;
      while (complete) {
        const qsizetype lt = row.indexOf(u'<', position);
        if (lt < 0) break;
        const qsizetype gt = row.indexOf(u'>', lt + 1);
        const QString inner = gt < 0 ? row.mid(lt + 1) : row.mid(lt + 1, gt - lt - 1);
        position = gt < 0 ? row.size() : gt + 1;
        // A row is left out as a whole when a field marked MANDATORY in it has no value. The rows
        // after it keep their numbers.
        if (inner.contains(QLatin1String("MANDATORY")) &&
            GetValue(AttributeValue(inner, QStringLiteral("NAME"))).isEmpty()) {
          complete = false;
        }
      }
      if (!complete) continue;
      QString html = i == 0 ? AttributeValue(tag, QStringLiteral("CAPTION")) : QString();
      html += u'<' + element + QStringLiteral(" id=") + name + u'_' + QString::number(i) + u'>' +
              row + QStringLiteral("</") + element + u'>';
      // Rows are added whole or not at all; the first that does not fit ends the block.
      if (result.size() + html.size() > room) break;
      result += html;
    }
  }
  // RenderHtml scans this marker again with the rows. As a hidden input with neither TAGTYPE nor
  // FORMULA it renders as nothing there.
  return result + QStringLiteral("<input type=\"hidden\" disabled NAME=\"Multiply_border_") +
         name + QStringLiteral("\" VALUE=\"end\">");
}

// The word up to the first blank decides, in any case. Tags other than INPUT and TEXT are the
// template's own HTML and go out unchanged.
QString TDESkin::RenderTag(const QString &tag) const {
  const QString word = tag.section(u' ', 0, 0).toUpper();
  if (word == u"INPUT") return RenderInput(tag);
  if (word == u"TEXT") {
    return HtmlEscape(GetValue(AttributeValue(tag, QStringLiteral("NAME"))));
  }
  return u'<' + tag + u'>';
}

// Replaces an input by what a reader should see: its value as text, a link or a picture. Only the
// check box stays a control, and it is disabled. A TYPE not handled here leaves the tag as it was.
QString TDESkin::RenderInput(const QString &tag) const {
  const QString type = AttributeValue(tag, QStringLiteral("TYPE")).toUpper();
  const QString name = AttributeValue(tag, QStringLiteral("NAME"));
  const QString editType = AttributeValue(tag, QStringLiteral("EDITTYPE"));
  if (type == u"TEXT" || type == u"TEXTAREA") {
    const QString kind = editType.toLower();
    if (kind == u"href") return Links(GetValue(name), QString());
    if (kind == u"email") return Links(GetValue(name), QStringLiteral("mailto:"), true);
    if (kind == u"phone") return Links(GetValue(name), QStringLiteral("callto:"));
    return GetHtmlValue(name, type == u"TEXTAREA");
  }
  if (type == u"IMAGE") return QStringLiteral("<img src=\"") + GetHtmlValue(name) + u'"' + u'>';
  if (type == u"SELECT_FROM_CAT" || type == u"LIST") {
    QString value = GetValue(name);
    if (OnGetListValue) OnGetListValue(*this, name, value);
    // Escaped after the callback has run, so whatever it leaves in value is treated as plain text.
    return HtmlEscape(value);
  }
  if (type == u"CHECKBOX") {
    // Any text at all counts as checked.
    return GetValue(name).isEmpty() ? QStringLiteral("<INPUT TYPE=\"checkbox\" disabled>")
                                    : QStringLiteral("<INPUT TYPE=\"checkbox\" checked disabled>");
  }
  if (type == u"DATE" || type == u"DATETIME" || type == u"DATEJS") {
    const QString value = GetHtmlValue(name);
    return value.isEmpty() ? kNoData : DateText(value);
  }
  if (type == u"BUTTON") {
    const QString value = GetValue(name);
    if (editType == u"date_str") {
      return (value.isEmpty() || value == u"0") ? kNoData : HtmlEscape(DateText(value));
    }
    // The value is a day number counted from 30 December 1899: 1 is 31 December 1899 and 36526 is
    // 1 January 2000. Zero, empty and non-numeric values count as no date.
    if (editType == u"date_int") {
      bool ok = false;
      const int days = value.trimmed().toInt(&ok);
      if (value.isEmpty() || value == u"0" || !ok) return kNoData;
      return QLocale(QLocale::Russian)
          .toString(QDate(1899, 12, 30).addDays(days), QLocale::ShortFormat);
    }
    return QString();
  }
  // A fixed text, so neither the value nor its length reaches the page.
  if (type == u"PASSWORD") return QStringLiteral("***********");
  // The order of the tests matters: INWORDS shows the field itself, EDITTYPE then suppresses the
  // output even if there is a FORMULA, and FORMULA names another field whose value is shown
  // instead.
  if (type == u"HIDDEN") {
    if (AttributeValue(tag, QStringLiteral("TAGTYPE")).toUpper() == u"INWORDS") {
      return GetHtmlValue(name);
    }
    if (HasAttribute(tag, QStringLiteral("EDITTYPE"))) return QString();
    if (HasAttribute(tag, QStringLiteral("FORMULA"))) {
      return GetHtmlValue(AttributeValue(tag, QStringLiteral("FORMULA")));
    }
    return QString();
  }
  if (type == u"SUBMIT") return QString();
  if (type == u"SELECT") {
    // VALUES and OPTIONS are paired by position: with "1|2" and "да|нет" a value of 2 shows "нет".
    // Entries beyond the shorter list are ignored, and a value not listed gives kNoData.
    const QStringList values = AttributeValue(tag, QStringLiteral("VALUES")).split(u'|');
    const QStringList options = AttributeValue(tag, QStringLiteral("OPTIONS")).split(u'|');
    const QString value = GetHtmlValue(name);
    for (qsizetype i = 0; i < values.size() && i < options.size(); ++i) {
      if (values[i] == value) return options[i];
    }
    return kNoData;
  }
  return u'<' + tag + u'>';
}
