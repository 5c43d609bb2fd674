// TTarskPropertyConditions: the property grid of the products filter as data: one node per
// property definition of the chosen products, with its check, its value cells (a text, or
// a minimum and a maximum) and, for a drop list, one checkable node per option. It writes
// and reads its part of the filter's saved state, fills itself from a dragged request and
// turns its checked nodes into the conditions of TTarskFilters. The grid widget shows it.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class TTarskFilters;
class TTarskRequest;

namespace UnitKeyValue {
class TKeyList;
struct TKeyObj;
}  // namespace UnitKeyValue

inline constexpr char kPropCheckedKey[] = "propChecked";
inline constexpr char kPropMinSuffix[] = "_min";
inline constexpr char kPropMaxSuffix[] = "_max";

struct TPropertyOptionNode {
  QString Key;  // the option's name
  QString Caption;
  bool Checked = false;
};

struct TPropertyNode {
  const UnitKeyValue::TKeyObj *Key = nullptr;  // the products catalog's definition
  bool Checked = false;
  QString Text;      // text kind
  QString Min, Max;  // interval kind, as the user typed them
  std::vector<TPropertyOptionNode> Options;  // drop-list kind

  QString Name() const;
  QString Caption() const;
  std::uint8_t Kind() const;
};

class TTarskPropertyConditions {
 public:
  // The options of the drop list of that name; none when there is no such list.
  using TFindDropList = std::function<const UnitKeyValue::TKeyList *(const QString &name)>;

  // One node per definition, in definition order; drop lists get their options.
  void Fill(const UnitKeyValue::TKeyList &definitions, const TFindDropList &findDropList);
  void Clear() { nodes_.clear(); }
  int Count() const { return int(nodes_.size()); }
  TPropertyNode &Node(int index) { return nodes_.at(size_t(index)); }
  const TPropertyNode &Node(int index) const { return nodes_.at(size_t(index)); }
  TPropertyNode *FindNode(const QString &name);
  // Some node is checked: there is a condition to apply.
  bool AnyChecked() const;

  // "propChecked:" with the checked nodes' keys and ";" (when any), then "key:text;" for
  // every value cell with a text.
  void SaveState(QString &text) const;
  // "propChecked" checks the listed nodes; any other key fills the value cell of that key.
  // False when no cell has that key.
  bool LoadStateValue(const QString &key, const QString &value);

  // A request dropped on the grid: every node takes the request's value (an interval's
  // minimum, or its maximum when toMax, the other bound cleared) and is checked; a node
  // whose request has no value is unchecked.
  void FillFromRequest(const TTarskRequest &request, bool toMax);

  // The conditions of the checked nodes, in grid order.
  void AddTo(TTarskFilters &filters) const;

 private:
  std::vector<TPropertyNode> nodes_;
};
