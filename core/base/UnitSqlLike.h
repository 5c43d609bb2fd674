// LIKE as the system's searches expect it: SQLite's own LIKE folds only ASCII letters, so
// a search for "иван" would miss "Иван". This unit replaces like() on a connection by a
// match that folds the case of every Unicode letter.
#pragma once

#include <QStringView>

struct sqlite3;

// Whether text matches the LIKE pattern ("%" any run, "_" one character), ignoring case;
// the character after escape (when escape is not 0) is taken literally.
bool SqlLikeMatch(QStringView pattern, QStringView text, char32_t escape);

// Installs SqlLikeMatch as like(pattern, text) and like(pattern, text, escape).
bool RegisterSqlLike(sqlite3 *connection);
