/*
 * Turns the fields and numbers of a phone contact into a tagged card text, reads such a text back,
 * and renders the same data as an HTML table. Writing and reading both take their number tags from
 * GetPhoneKindKey, so the tag a kind is written under is the tag it is looked up by. Reading first
 * passes the text through DecodeCardText, then appends to the caller's number list. The HTML path
 * uses FormatPhoneTemplate for e-mails and links and groups the numbers by kind itself. The one
 * shared state is the e-mail link suffix, which affects only cards rendered after it is set.
 */
#include "catalogs/UnitPhoneCard.h"

#include "catalogs/UnitPhoneNumbers.h"
#include "core/base/UnitStrUtils.h"
#include "catalogs/UnitTagText.h"
#include "core/UnitXMLParcer.h"

#include <QStringList>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Returning a reference to the function-local static lets the setter and the getter below share
// one string, created on the first call. Nothing locks it.
QString &EmailLinkSuffix() {
  static QString suffix;  // set once at start, on the GUI thread
  return suffix;
}

QString Html(const QString &value) {
  return value.toHtmlEscaped();
}

// A card stored by an old installation may be UTF-8 with its byte-order mark, read as
// code page 1251; either form of the mark is taken off and the rest decoded.
QString DecodeCardText(const QString &text) {
  // Here the mark survived as one character, so the rest is already proper text and needs no
  // decoding.
  if (text.startsWith(QChar(0xFEFF))) return text.mid(1);
  // The mark's bytes EF BB BF read as code page 1251 give three ordinary characters, so turning
  // the first three back into bytes reveals it.
  if (!HasUtf8Bom(WideToAnsi1251(text.left(3)))) return text;
  // The cut of 3 is made on bytes, after the whole text has been converted back.
  return QString::fromUtf8(WideToAnsi1251(text).mid(3));
}

}  // namespace

void BuildPhoneCardXml(const QString &name, const QString &email, const QString &link,
                       QString &text, const TPhoneNumbers &numbers, int defaultKind) {
  TXMLGen xml(true);
  xml.AddElement(QStringLiteral("name"), name);
  if (!email.isEmpty()) xml.AddElement(QStringLiteral("user_email"), email);
  if (!link.isEmpty()) xml.AddElement(QStringLiteral("user_url"), link);
  QString key;
  // The kind ptOther needs no tag, because PhoneKindOfKey falls back to ptOther for any key it
  // does not know.
  if (defaultKind != ptOther) {
    GetPhoneKindKey(defaultKind, key);
    xml.AddElement(QStringLiteral("defpt"), key);
  }
  for (int kind = 0; kind < kPhoneKindCount; ++kind) {
    QString joined;
    // The comma must stay the separator: AddPhoneNumbersFromList splits on it when the card is
    // read. Two mobile numbers thus share one ptMobile element.
    numbers.GetNumbersOfKind(kind, QStringLiteral(","), joined);
    if (joined.isEmpty()) continue;
    GetPhoneKindKey(kind, key);
    xml.AddElement(key, joined);
  }
  text = xml.GetText();
}

// The list is not cleared first. AddUnique refuses a number already present, so one that stands
// under two kinds keeps the kind read first, and the default kind wins.
void ParsePhoneCardXml(QString &name, QString &email, QString &link, const QString &text,
                       TPhoneNumbers &numbers) {
  const QString card = DecodeCardText(text);
  name = GetTagValue(QStringLiteral("name"), card);
  email = GetTagValue(QStringLiteral("user_email"), card);
  link = GetTagValue(QStringLiteral("user_url"), card);
  const int defaultKind = PhoneKindOfKey(GetTagValue(QStringLiteral("defpt"), card));
  QString key;
  GetPhoneKindKey(defaultKind, key);
  AddPhoneNumbersFromList(GetTagValue(key, card), defaultKind, numbers);
  for (int kind = 0; kind < kPhoneKindCount; ++kind) {
    // With ptMobile as default the reading order is 3, then 0, 1, 2, 4, 5, 6.
    if (kind == defaultKind) continue;
    GetPhoneKindKey(kind, key);
    AddPhoneNumbersFromList(GetTagValue(key, card), kind, numbers);
  }
}

void FormatPhoneTemplate(const QString &pattern, const QString &values, QString &text) {
  QStringList parts;
  for (const QString &item : values.split(QLatin1Char(','))) {
    const QString value = item.trimmed();
    if (value.isEmpty()) continue;
    // A fresh copy each time, since replace changes the string in place. With pattern "<[DATA]>"
    // the values "a, ,b" give "<a>, <b>".
    QString part = pattern;
    parts << part.replace(QStringLiteral("[DATA]"), value);
  }
  text = parts.join(QStringLiteral(", "));
}

void BuildPhoneCardHtml(const QString &name, const QString &emails, const QString &link,
                        const QString &comment, const TPhoneNumbers *numbers, bool withCallLinks,
                        bool withName, bool withComment, QString &text) {
  QStringList lines{QStringLiteral("<HTML><BODY>"), QStringLiteral("<TABLE>")};
  if (withName)
    lines << QStringLiteral("<TR><TD>Имя: </TD><TD>") + Html(name) + QStringLiteral("</TD></TR>");
  QString formatted;
  if (!emails.isEmpty()) {
    lines << QStringLiteral("<TR><TD><i>E-Mail: </i></TD><TD>");
    // Escaping before the split at commas is harmless, as HTML entities contain no comma. The
    // suffix is part of the pattern and is not escaped, so a "[DATA]" inside it also becomes the
    // address.
    FormatPhoneTemplate(
        QStringLiteral("<a href=\"mailto:[DATA]\">[DATA]</a>") + GetPhoneEmailLinkSuffix(),
        Html(emails), formatted);
    lines << formatted << QStringLiteral("</TD></TR>");
  }
  if (!link.isEmpty()) {
    lines << QStringLiteral("<TR><TD><i>Ссылка: </i></TD><TD>");
    FormatPhoneTemplate(QStringLiteral("<a href=\"[DATA]\">[DATA]</a>"), Html(link), formatted);
    lines << formatted << QStringLiteral("</TD></TR>");
  }
  if (numbers && numbers->Count() > 0) {
    lines << QStringLiteral("<TR><TD colspan=1>Номера телефонов: </TD></TR>");
    // One table row per kind in kind order, keeping list order inside it: mobile A, work B, mobile
    // C show as "A, C" and then "B".
    for (int kind = 0; kind < kPhoneKindCount; ++kind) {
      QStringList shown;
      for (int i = 0; i < numbers->Count(); ++i) {
        const TPhoneNumber *item = numbers->GetItem(i);
        if (item->Kind != kind) continue;
        const QString number = Html(item->Number);
        // Fax numbers stay plain text even when call links are wanted.
        shown << (withCallLinks && kind != ptFax
                      ? QStringLiteral("<a href=\"callto:") + number + QStringLiteral("\">") +
                            number + QStringLiteral("</a>")
                      : number);
      }
      if (shown.isEmpty()) continue;
      QString kindText;
      GetPhoneKindText(kind, kindText);
      lines << QStringLiteral("<TR><TD><i>") + kindText + QStringLiteral(": </i></TD><TD>") +
                   shown.join(QStringLiteral(", ")) + QStringLiteral("</TD></TR>");
    }
  } else {
    lines << QStringLiteral("<TR><TD colspan=1>Номера телефонов отсутствуют</TD></TR>");
  }
  // An empty comment gets no row, whereas the name row above depends on its flag alone.
  if (withComment && !comment.isEmpty())
    lines << QStringLiteral("<TR><TD>Комментарий: </TD><TD>") + Html(comment) +
                 QStringLiteral("</TD></TR>");
  lines << QStringLiteral("</TABLE>") << QStringLiteral("</BODY></HTML>");
  text = lines.join(kCrLf);
}

const QString &GetPhoneEmailLinkSuffix() {
  return EmailLinkSuffix();
}

void SetPhoneEmailLinkSuffix(const QString &suffix) {
  EmailLinkSuffix() = suffix;
}
