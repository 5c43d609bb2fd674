/*
 * Builds and checks notice texts purely from the values passed in; no state is kept between calls.
 * One function writes the quote header of an answer and another cuts it off, so the opening "<To:
 * " and the closing ">" must stay matched in both. Times are shown in local time, and the date is
 * left out when it is the same local day as the given now.
 */
#include "forums/widgets/UnitNoticeTexts.h"

#include "controls/UnitBBCodeEx.h"

namespace {

bool IsBlankText(const QString &text) { return text.trimmed().isEmpty(); }

QDateTime LocalTime(std::int32_t posted) {
  return QDateTime::fromSecsSinceEpoch(posted).toLocalTime();
}

}  // namespace

QString MakeReplySubject(const QString &subject) {
  // Leading spaces go and one old prefix is folded in any case: "  re:Price" and "RE: Price" both
  // become "Re: Price". A subject of spaces alone gives an empty one.
  qsizetype start = 0;
  while (start < subject.size() && subject.at(start) == u' ') ++start;
  const QString text = subject.mid(start);
  if (text.isEmpty()) return {};
  QString rest = text.left(3).compare(QLatin1String("RE:"), Qt::CaseInsensitive) == 0 ? text.mid(3)
                                                                                      : text;
  if (!rest.isEmpty() && !rest.startsWith(u' ')) rest.prepend(u' ');
  return QStringLiteral("Re:") + rest;
}

QString StripQuoteHeader(const QString &body) {
  if (body.size() <= 4) return body;
  // Gives the position after the first '>' and one CRLF directly behind it, or -1 without a '>',
  // in which case the body is returned whole.
  const auto cut = [&body](qsizetype from) -> qsizetype {
    const qsizetype close = body.indexOf(u'>', from);
    if (close < 0) return -1;
    qsizetype after = close + 1;
    if (body.mid(after, 2) == QLatin1String("\r\n")) after += 2;
    return after;
  };
  if (body.startsWith(QLatin1String("<TO: "), Qt::CaseInsensitive)) {
    const qsizetype after = cut(4);
    return after < 0 ? body : body.mid(after);
  }
  if (body.startsWith(QLatin1String("RE: <TO: "), Qt::CaseInsensitive)) {
    // Index 4 is the '<' behind "RE: ", so "RE: <To: A B 10:15>\r\nHi" becomes "Re: Hi".
    const qsizetype after = cut(4);
    return after < 0 ? body : QStringLiteral("Re: ") + body.mid(after);
  }
  return body;
}

QString ReplyQuoteHeader(const QString &firstName, const QString &lastName,
                         const QDateTime &posted, const QDateTime &now) {
  const QDateTime local = posted.toLocalTime();
  const QString when = local.date() == now.toLocalTime().date()
                           ? local.toString(QStringLiteral("hh:mm"))
                           : local.toString(QStringLiteral("hh:mm dd.MM.yy"));
  return QStringLiteral("<To: %1 %2>").arg(firstName + u' ' + lastName, when);
}

TNoticeCheck CheckNotice(TNoticeMode mode, const QString &subject, const QString &body,
                         const QString &initialBody) {
  const bool bodyEmpty = IsBBCodeTextEmpty(body);
  // An answer needs text of its own: a filled subject does not help when the body is still the
  // initial one. The other modes pass with either subject or body.
  if (mode == nmReply && (body.trimmed() == initialBody.trimmed() || bodyEmpty))
    return {TNoticeCheck::fBody, QStringLiteral("Укажите текст объявления.")};
  if (IsBlankText(subject) && bodyEmpty)
    return {TNoticeCheck::fBody, QStringLiteral("Необходимо заполнить тему или тело сообщения.")};
  if (subject.size() > kNoticeSubjectLimit)
    return {TNoticeCheck::fSubject, QStringLiteral("Тема объявления не может превышать\r\n%1 символов.")
                                        .arg(kNoticeSubjectLimit)};
  if (body.size() > kNoticeTextLimit)
    return {TNoticeCheck::fBody, QStringLiteral("Текст объявления не может \r\nпревышать %1 символов.")
                                     .arg(kNoticeTextLimit)};
  return {};
}

QString NoticeCountPhrase(int count) {
  if (count == 1) return QStringLiteral("объявление");
  if (count < 0) return QStringLiteral("объявлений");
  const int last = count % 10;
  // The tens digit decides first: 11 and 112 take "ий", while 21 takes "ие" and 22 takes "ия".
  const int tens = count / 10 % 10;
  const char *ending = "ий";
  if (tens != 1 && last == 1) ending = "ие";
  else if (tens != 1 && last >= 2 && last <= 4) ending = "ия";
  return QStringLiteral("%1 объявлен").arg(count) + QString::fromUtf8(ending);
}

QString BoardExportLine(std::int32_t posted, const QString &author, const QString &subject,
                        const QString &body, const QDateTime &now) {
  const QDateTime time = LocalTime(posted);
  const QString when = time.date() == now.toLocalTime().date()
                           ? time.toString(QStringLiteral("hh:mm"))
                           : time.toString(QStringLiteral("dd.MM hh:mm"));
  // All values go in through one arg call, so a "%1" inside the body is kept as text.
  return QStringLiteral("%1 %2: %3\r\n%4").arg(when, author, subject, body);
}
