/*
 * Replaces SQLite's like() on a connection with a match that ignores case for all Unicode letters.
 * SQLite calls LikeFunction, which checks the arguments, converts them and leaves the decision to
 * SqlLikeMatch. That match folds both sides to code points and walks them once, going back only to
 * the last "%".
 */
#include "core/base/UnitSqlLike.h"

#include <QList>
#include <QString>

#include <sqlite3.h>

namespace {

// SQLite's own bound on LIKE patterns, kept so a huge pattern cannot stall a query.
constexpr int kMaxPatternBytes = 50000;

// Code points, not UTF-16 units, so that "_" also stands for one character outside the basic
// plane.
QList<uint> Folded(QStringView text) {
  return text.toString().toCaseFolded().toUcs4();
}

QString ArgText(sqlite3_value *value) {
  // The text must be fetched before its size: this call may convert the value to UTF-8, and the
  // size is that of the converted form.
  const auto *bytes = reinterpret_cast<const char *>(sqlite3_value_text(value));
  return QString::fromUtf8(bytes, sqlite3_value_bytes(value));
}

void LikeFunction(sqlite3_context *context, int argc, sqlite3_value **argv) {
  for (int i = 0; i < argc; ++i) {
    if (sqlite3_value_type(argv[i]) == SQLITE_NULL) return;  // the result stays NULL
  }
  if (sqlite3_value_bytes(argv[0]) > kMaxPatternBytes) {
    sqlite3_result_error(context, "LIKE or GLOB pattern too complex", -1);
    return;
  }
  char32_t escape = 0;
  if (argc == 3) {
    const QList<uint> esc = ArgText(argv[2]).toUcs4();
    if (esc.size() != 1) {
      sqlite3_result_error(context, "ESCAPE expression must be a single character", -1);
      return;
    }
    escape = esc.front();
  }
  // SQLite passes the pattern first: "x LIKE y" arrives as like(y, x).
  sqlite3_result_int(context, SqlLikeMatch(ArgText(argv[0]), ArgText(argv[1]), escape) ? 1 : 0);
}

}  // namespace

bool SqlLikeMatch(QStringView pattern, QStringView text, char32_t escape) {
  const QList<uint> p = Folded(pattern);
  const QList<uint> t = Folded(text);
  // The pattern is already folded, so an escape letter such as "X" must be folded too or it would
  // never be found.
  if (escape != 0) escape = Folded(QString::fromUcs4(&escape, 1)).value(0, escape);
  qsizetype pi = 0, ti = 0;
  qsizetype starP = -1, starT = 0;  // where to resume after the last "%"
  while (ti < t.size()) {
    if (pi < p.size()) {
      const uint c = p[pi];
      if (escape != 0 && c == escape) {
        if (pi + 1 < p.size() && p[pi + 1] == t[ti]) {
          pi += 2;
          ++ti;
          continue;
        }
      } else if (c == '%') {
        starP = ++pi;
        starT = ti;
        continue;
      } else if (c == '_' || c == t[ti]) {
        ++pi;
        ++ti;
        continue;
      }
    }
    if (starP < 0) return false;
    pi = starP;
    // The last "%" takes in one more character and the match restarts behind it. "%ab" on "aab"
    // fails at the second "a", resumes from there and succeeds.
    ti = ++starT;
  }
  while (pi < p.size() && p[pi] == '%') ++pi;
  return pi == p.size();
}

bool RegisterSqlLike(sqlite3 *connection) {
  const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
  return sqlite3_create_function(connection, "like", 2, flags, nullptr, LikeFunction, nullptr,
                                 nullptr) == SQLITE_OK &&
         sqlite3_create_function(connection, "like", 3, flags, nullptr, LikeFunction, nullptr,
                                 nullptr) == SQLITE_OK;
}
