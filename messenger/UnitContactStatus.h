// The messenger's presence statuses: the fixed table that ties a user element's status
// byte to the key the online client sends and to the name people read. The byte also
// picks the frame of the "LINE_STATUSES" strip, so the order of the table is fixed.
#pragma once

#include <QString>

#include <array>
#include <cstdint>

inline constexpr int kStatusCount = 6;

// Indexed by status: 0 nothing known, 1 online, 2 offline (empty key), 3 away,
// 4 not available, 5 do not disturb.
extern const std::array<const char *, kStatusCount> StatusKeys;
QString StatusDisplayName(int status);

// An empty text is offline; otherwise the first status whose key begins the text, case
// ignored; any other text counts as online.
int FindStatusByKey(const QString &text);

// Online means neither "nothing known" nor offline.
constexpr bool IsOnlineStatus(int status) {
  return status != 0 && status != 2;
}
