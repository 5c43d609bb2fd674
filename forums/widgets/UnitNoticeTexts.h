// The texts around a notice that the editor and the board view make: the subject and
// quote of an answer, the one-line preview without the quote header, the checks a notice
// must pass before it goes, the count phrase of the remove and renew questions and the
// lines of an export. Plain functions, so that the windows keep no rules of their own.
#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>

// What the editor was opened for.
enum TNoticeMode : std::uint8_t { nmNew = 0, nmEdit = 1, nmReply = 2 };

inline constexpr int kNoticeSubjectLimit = 255;
inline constexpr int kNoticeTextLimit = 4000;

// "Re: " in front of a subject, once.
QString MakeReplySubject(const QString &subject);
// The body without the "<To: ...>" header an answer starts with.
QString StripQuoteHeader(const QString &body);
// The header an answer's body starts with: "<To: first last hh:nn[ dd.mm.yy]>".
QString ReplyQuoteHeader(const QString &firstName, const QString &lastName,
                         const QDateTime &posted, const QDateTime &now);

// Why a notice may not go, and the control to put right; empty when it may.
struct TNoticeCheck {
  enum TField { fNone, fSubject, fBody } Field = fNone;
  QString Text;
  bool Ok() const { return Field == fNone; }
};
TNoticeCheck CheckNotice(TNoticeMode mode, const QString &subject, const QString &body,
                         const QString &initialBody);

// "объявление" for one, else "N объявлений" with the Russian ending for N.
QString NoticeCountPhrase(int count);

// One exported notice: "time author: subject", a line break and the body.
QString BoardExportLine(std::int32_t posted, const QString &author, const QString &subject,
                        const QString &body, const QDateTime &now);
