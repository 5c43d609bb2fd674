/*
 * Ties a status number to its key and its display name through two arrays indexed alike.
 */
#include "messenger/UnitContactStatus.h"

const std::array<const char *, kStatusCount> StatusKeys = {"NONE", "OnLine", "", "AWAY", "NA",
                                                          "DND"};

QString StatusDisplayName(int status) {
  static const std::array<const char *, kStatusCount> names = {
      "Не в Сети", "В Сети", "Не в Сети", "Отошел", "Отошел надолго", "Не беспокоить"};
  if (status < 0 || status >= kStatusCount) return {};
  return QString::fromUtf8(names[std::size_t(status)]);
}

int FindStatusByKey(const QString &text) {
  if (text.isEmpty()) return 2;
  for (int i = 0; i < kStatusCount; ++i) {
    const QLatin1String key(StatusKeys[std::size_t(i)]);
    // An empty key begins every text, so without this check "DND" would stop at 2 and not reach 5.
    if (!key.isEmpty() && text.startsWith(key, Qt::CaseInsensitive)) return i;
  }
  return 1;
}
