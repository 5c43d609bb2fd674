/*
 * Holds three catalog sets and works out from them, and from the state of the view's buttons,
 * which catalogs are on. The single setters refuse a set that reaches outside the catalogs, while
 * Assign trims it. ComputeActiveIds stores nothing: it asks for each button's state at every call.
 */
#include "catalogs/UnitCatViewCatalogs.h"

bool TCatViewCatalogs::SetCatalogs(const TCatalogIDSet &value) {
  const bool narrows = IsCatalogSubset(value, catalogs_);
  catalogs_ = value;
  if (!narrows) return false;
  // Going from {1, 2, 3} to {1, 2} with {2, 3} enabled leaves {2} enabled.
  if (!IsCatalogSubset(enabled_, value)) enabled_ = IntersectCatalogSets(enabled_, value);
  switchable_ = IntersectCatalogSets(switchable_, value);
  return true;
}

bool TCatViewCatalogs::SetEnabledCatalogs(const TCatalogIDSet &value) {
  if (!IsCatalogSubset(value, catalogs_)) return false;
  enabled_ = value;
  return true;
}

bool TCatViewCatalogs::SetSwitchableCatalogs(const TCatalogIDSet &value) {
  if (!IsCatalogSubset(value, catalogs_)) return false;
  switchable_ = value;
  return true;
}

TIntArray TCatViewCatalogs::ComputeActiveIds(
    const std::function<TButtonState(TCatalogID)> &button) const {
  TIntArray ids;
  for (TCatalogID member : catalogs_.Members()) {
    // Without a callback each catalog counts as having no button. A button that is up switches its
    // catalog off even if it is enabled.
    const TButtonState state = button ? button(member) : bsNoButton;
    const bool on = state == bsNoButton ? enabled_.Contains(member) : state == bsButtonDown;
    if (on) ids.push_back(member);
  }
  return ids;
}

QString GetFavoritesHintFor(const TCatalogIDSet &catalogs) {
  QString word = QStringLiteral("Элементы");
  const std::vector<TCatalogID> members = catalogs.Members();
  const int first = members.empty() ? 0 : members.front();
  // Tested before the switch, so this catalog decides the word wherever it stands in the set.
  // Otherwise only the first member counts, and an empty set gives 0 and keeps the general word.
  if (catalogs.Contains(cidRealtyObjects)) {
    word = QStringLiteral("объекты недвижимости");
  } else {
    switch (first) {
      case 1:
      case 2: word = QStringLiteral("Организации"); break;
      case 3: word = QStringLiteral("Регионы"); break;
      case 10: word = QStringLiteral("Отделы"); break;
      case 19:
      case 20:
      case 46:
      case 47: word = QStringLiteral("Эмитенты"); break;
      case 21:
      case 22:
      case 29:
      case 30: word = QStringLiteral("Признаки"); break;
      case 26:
      case 27:
      case 28: word = QStringLiteral("Облигации"); break;
      case 31:
      case 33: word = QStringLiteral("Инструменты"); break;
      case 36: word = QStringLiteral("объекты недвижимости"); break;
      default: break;
    }
  }
  return QStringLiteral("Избранные ") + word;
}

void TCatViewCatalogs::Assign(const TCatalogIDSet &catalogs, const TCatalogIDSet &enabled,
                              const TCatalogIDSet &switchable) {
  catalogs_ = catalogs;
  // With catalogs {1, 2}, a given {2, 3} becomes {2}; SetEnabledCatalogs would ignore it
  // altogether.
  enabled_ = IntersectCatalogSets(enabled, catalogs);
  switchable_ = IntersectCatalogSets(switchable, catalogs);
}
