/*
 * Turns elements and lists into text, climbs parent links, and parses id and key texts. A missing
 * element gives "nil", an empty text, 0 or false instead of a failure. RestrictCandidates narrows
 * a pick list to the wanted elements and what stands above them: it first settles which wanted
 * elements are candidates, then lets MoveSelectedAncestors pull in their parents and groups.
 */
#include "catalogs/UnitCatalogFuncs.h"

#include "catalogs/UnitBaseCatalog.h"
#include "catalogs/UnitCatalogElement.h"
#include "core/base/UnitStrUtils.h"

#include <QStringList>

#include <algorithm>
#include <unordered_set>

namespace {

bool Contains(const TElementList::TItems &items, const TBaseElement *element) {
  return std::find(items.begin(), items.end(), element) != items.end();
}

bool RemoveFrom(TElementList::TItems &items, const TBaseElement *element) {
  const auto at = std::find(items.begin(), items.end(), element);
  if (at == items.end()) return false;
  items.erase(at);
  return true;
}

}  // namespace

QString GetElementRefText(const TBaseElement *element) {
  if (!element || !element->Catalog()) return QStringLiteral("nil");
  return QString::number(element->GetCatalogID()) + QLatin1Char(':') +
         element->Catalog()->GetElementTextID(*element);
}

QString ElementListToRefText(const TElementList &list, QChar separator) {
  QStringList refs;
  // Null items are left out here, while ElementListCaptions keeps an empty place for them.
  for (int i = 0; i < list.Count(); ++i)
    if (const TBaseElement *element = list.GetItem(i)) refs << GetElementRefText(element);
  return refs.join(separator);
}

void GetElementIDs(const TBaseElement *element, std::int32_t &elementID, std::int32_t &catalogID) {
  elementID = element ? element->ID() : 0;
  catalogID = element ? element->GetCatalogID() : 0;
}

QString GetElementCaption(const TBaseElement *element) {
  return element ? element->GetCaption() : QString();
}

QString GetElementCaptionQuoted(const TBaseElement *element) {
  if (!element) return {};
  const QString caption = element->GetCaption();
  if (caption.contains(QLatin1Char('"'))) return caption;
  return QLatin1Char('"') + caption + QLatin1Char('"');
}

QString GetElementPathCaption(const TBaseElement *element) {
  return element ? element->GetPathText(QStringLiteral("\\")) : QString();
}

QString ElementListCaptions(const TElementList &list, const QString &separator) {
  QStringList captions;
  for (int i = 0; i < list.Count(); ++i) captions << GetElementCaption(list.GetItem(i));
  return captions.join(separator);
}

int CompareElementCaptions(const TBaseElement *a, const TBaseElement *b) {
  return QString::localeAwareCompare(GetElementCaption(a).toLower(),
                                     GetElementCaption(b).toLower());
}

void CollectTreeAncestors(TBaseElement *element, TElementList &list) {
  if (!element) return;
  auto &items = list.GetList();
  // The place stays fixed while the climb goes on: for an element under C, under B, under root A,
  // a list X becomes X C, then X B C, then X A B C.
  std::size_t insertAt = items.size();
  for (TBaseElement *parent = element->GetTreeParent(); parent; parent = parent->GetTreeParent()) {
    if (Contains(items, parent)) break;
    // Each parent goes before the ones already collected, so the root ends up first.
    items.insert(items.begin() + std::ptrdiff_t(insertAt), parent);
  }
}

bool IsTreeAncestor(const TBaseElement *object, const TBaseElement *element) {
  if (!object || !element) return false;
  // Starting with the element itself ends the climb at a loop, and means an element is not its own
  // ancestor.
  std::unordered_set<const TBaseElement *> met{element};
  for (const TBaseElement *parent = element->GetTreeParent(); parent && met.insert(parent).second;
       parent = parent->GetTreeParent())
    if (parent == object) return true;
  return false;
}

bool IsChildOf(const TBaseElement *parent, const TBaseElement *element) {
  if (!parent || !element) return false;
  for (int i = 0; i < parent->ChildCount(); ++i)
    if (parent->GetChild(i) == element) return true;
  return false;
}

void MoveSelectedAncestors(TBaseElement *element, TElementList::TItems &candidates,
                           TElementList &wanted, bool flag) {
  if (!element) return;
  std::vector<TBaseElement *> ancestors;
  // All parents count here, not just the tree parent, and the group as well. An ancestor that is
  // no candidate ends that branch of the walk.
  for (int i = 0; i < element->ParentCount(); ++i) ancestors.push_back(element->GetParent(i));
  if (auto *member = dynamic_cast<TBaseElementCanBeeGrouped *>(element))
    ancestors.push_back(member->Group());
  for (TBaseElement *ancestor : ancestors) {
    // Removing from the candidates first also ends the walk at a loop of parents.
    if (!ancestor || !RemoveFrom(candidates, ancestor)) continue;
    wanted.AddUnique(ancestor);
    MoveSelectedAncestors(ancestor, candidates, wanted, flag);
  }
}

void RestrictCandidates(TElementList::TItems &candidates, TElementList &wanted, bool flag) {
  // Goes backwards, because Delete shifts later items and AddUnique appends: a parent put in here
  // is not visited again, when it would no longer be found among the candidates.
  for (int i = wanted.Count() - 1; i >= 0; --i) {
    TBaseElement *element = wanted.GetItem(i);
    if (RemoveFrom(candidates, element)) continue;
    // With the flag set, a wanted element that is no candidate gives way to its tree parent:
    // candidates P, Q and wanted C under P end as P alone.
    if (!flag) continue;
    wanted.Delete(i);
    TBaseElement *parent = element ? element->GetTreeParent() : nullptr;
    if (parent && RemoveFrom(candidates, parent)) wanted.AddUnique(parent);
  }
  // Taken before the walk appends to the list; what it appends has already been climbed by the
  // recursion.
  const int count = wanted.Count();
  for (int i = 0; i < count; ++i)
    MoveSelectedAncestors(wanted.GetItem(i), candidates, wanted, flag);
  candidates = wanted.GetList();
}

bool IntInArray(int value, const std::vector<int> &array) {
  return std::find(array.begin(), array.end(), value) != array.end();
}

bool AddIntToArray(int value, std::vector<int> &array, bool unique) {
  if (unique && IntInArray(value, array)) return false;
  array.push_back(value);
  return true;
}

void ParseCatalogRefIDs(int catalogID, std::vector<int> &ids, const QString &text) {
  ids.clear();
  const QStringList tokens = SplitIntoRuns(text, QStringLiteral("0123456789:"));
  for (const QString &token : tokens) {
    const qsizetype colon = token.indexOf(QLatin1Char(':'));
    if (colon < 0) continue;
    bool catalogOk = false;
    bool idOk = false;
    const int catalog = token.left(colon).toInt(&catalogOk);
    const QString idText = token.mid(colon + 1);
    const int id = idText.toInt(&idOk);
    // For catalog 10, "10:25" gives 25, while "10:25:3" is dropped because "25:3" is no number. An
    // id too large for int is dropped too; duplicates stay.
    if (catalogOk && catalog == catalogID && !idText.isEmpty() && idOk) ids.push_back(id);
  }
}

bool ContainsAnyBracketKey(const QString &text, const QString &keys) {
  // Blank keys ask for nothing and pass, but "," holds just empty keys and fails.
  if (keys.trimmed().isEmpty()) return true;
  // The added space lets a key at the very start match, since a key must follow a space: "read" is
  // found in "read[1]" but not in "spread[1]".
  const QString spaced = QLatin1Char(' ') + text;
  const QStringList list = keys.split(QLatin1Char(','));
  for (const QString &key : list) {
    const QString trimmed = key.trimmed();
    if (!trimmed.isEmpty() && spaced.contains(QLatin1Char(' ') + trimmed + QLatin1Char('[')))
      return true;
  }
  return false;
}

void SetCommandElementColor(TBaseElement *element) {
  if (!element) return;
  // The catalog look alone is coloured, and a later SetContent without a style text drops the
  // colour.
  TStyleRecord &cat = element->EnsureStyle().Cat;
  cat.HasFontColor = true;
  cat.FontColor = 0x800000;
}
