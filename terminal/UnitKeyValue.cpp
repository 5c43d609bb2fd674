/*
 * Keeps lists of property definitions and looks up or prints a request's values for them. A key
 * list works on plain pointers, while a separate store holds the definitions it must keep alive,
 * so lists can share them. Values are matched to definitions by pointer first and by name second.
 */
#include "terminal/UnitKeyValue.h"

#include <QStringList>

#include <algorithm>

namespace UnitKeyValue {

TKeyList::~TKeyList() = default;

void TKeyList::Add(TKeyObj *key) {
  if (key) items_.push_back(key);
}

// The raw pointer is taken before the move, which leaves the argument empty.
void TKeyList::Add(std::unique_ptr<TKeyObj> key) {
  if (!key) return;
  items_.push_back(key.get());
  owned_.push_back(std::move(key));
}

void TKeyList::AssignFrom(const TKeyList &other) {
  if (&other == this) return;
  owning_ = false;
  items_ = other.items_;
}

// Compares pointers, not names, and keeps the order; a list intersected with itself keeps its
// items but still stops owning.
void TKeyList::IntersectWith(const TKeyList &other) {
  owning_ = false;
  if (&other == this) return;
  items_.erase(std::remove_if(items_.begin(), items_.end(),
                              [&other](TKeyObj *key) {
                                return std::find(other.items_.begin(), other.items_.end(),
                                                 key) == other.items_.end();
                              }),
               items_.end());
}

void TKeyList::Clear() {
  items_.clear();
  if (owning_) owned_.clear();
}

TKeyObj *TKeyList::FindByName(const QString &name) const {
  for (TKeyObj *key : items_)
    if (key->Name == name) return key;
  return nullptr;
}

QString TKeyValue::GetText() const {
  return DisplayText.isEmpty() ? AsString() : DisplayText;
}

// A text value must use a decimal point: "12.5" gives 12.5, "12,5" gives 0.
double TKeyValue::AsFloat() const {
  bool ok = false;
  const double number = Value.toDouble(&ok);
  return ok ? number : 0.0;
}

QString TKeyValue::AsString() const {
  return Value.canConvert<QString>() ? Value.toString() : QString();
}

TKeyValue *TKeyValueList::FindByKey(const TKeyObj *key) const {
  if (!key) return nullptr;
  // The whole list is searched for the pointer before names are tried, so an earlier namesake
  // cannot hide the exact match.
  for (const auto &value : items_)
    if (value->Key == key) return value.get();
  for (const auto &value : items_)
    if (value->Key && value->Key->Name == key->Name) return value.get();
  return nullptr;
}

QString TKeyValueList::Join(const QString &separator) const {
  QStringList pairs;
  for (const auto &value : items_) {
    const QString text = value->GetText();
    if (text.isEmpty()) continue;
    pairs << (value->Key ? value->Key->Caption : QString()) + u'=' + text;
  }
  return pairs.join(separator);
}

}  // namespace UnitKeyValue
