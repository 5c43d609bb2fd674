/*
 * Copies a text character by character, writing one CR LF for a lone CR, a lone LF or a CR LF
 * pair.
 */
#include "catalogs/UnitCommentText.h"

QString CommentOfMemoText(const QString &memoText) {
  QString comment;
  comment.reserve(memoText.size());
  for (qsizetype i = 0; i < memoText.size(); ++i) {
    const QChar c = memoText.at(i);
    if (c != u'\r' && c != u'\n') {
      comment += c;
      continue;
    }
    comment += QStringLiteral("\r\n");
    // Skips the LF of a pair, which would otherwise count as a second break.
    if (c == u'\r' && i + 1 < memoText.size() && memoText.at(i + 1) == u'\n') ++i;
  }
  return comment;
}
