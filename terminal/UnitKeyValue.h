// The product properties of the market's requests: a property definition or drop-list
// option (TKeyObj), lists of definitions (TKeyList), and a request's values of them
// (TKeyValue, TKeyValueList). The catalogs have a TKeyList of their own, a different
// class, so these live in the unit's namespace.
#pragma once

#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <vector>

namespace UnitKeyValue {

inline constexpr std::uint8_t kKeyText = 0;      // free text, and every drop-list option
inline constexpr std::uint8_t kKeyInterval = 1;  // a number, bounded in filters
inline constexpr std::uint8_t kKeyDropList = 2;

struct TKeyObj {
  QString Name;  // unique within its list
  std::uint8_t Kind = kKeyText;
  QString DropListName;  // kind 2: the drop list that holds the allowed values
  QString Caption;
};

// A list of definitions, owning them or only referring to the owner's.
class TKeyList {
 public:
  explicit TKeyList(bool owning = false) : owning_(owning) {}
  ~TKeyList();
  TKeyList(const TKeyList &) = delete;
  TKeyList &operator=(const TKeyList &) = delete;

  // A reference to a definition another list owns.
  void Add(TKeyObj *key);
  // A definition this list keeps alive (the owning list's own).
  void Add(std::unique_ptr<TKeyObj> key);
  // This list stops owning and refers to the other's items.
  void AssignFrom(const TKeyList &other);
  // Stops owning and keeps only the items the other list holds too.
  void IntersectWith(const TKeyList &other);
  void Clear();
  int Count() const { return int(items_.size()); }
  TKeyObj *Items(int index) const { return items_.at(size_t(index)); }
  bool Owning() const { return owning_; }
  // Exact, case-sensitive; none when absent.
  TKeyObj *FindByName(const QString &name) const;

 private:
  bool owning_;
  std::vector<TKeyObj *> items_;
  // What the list keeps alive. Once it stops owning, its former items stay alive with it
  // (freed with the list, not before): other lists may still refer to them.
  std::vector<std::unique_ptr<TKeyObj>> owned_;
};

// One value of a request for one definition.
class TKeyValue {
 public:
  TKeyValue() = default;
  TKeyValue(TKeyObj *key, QVariant value, QString displayText)
      : Key(key), Value(std::move(value)), DisplayText(std::move(displayText)) {}
  TKeyValue(const TKeyValue &) = delete;
  TKeyValue &operator=(const TKeyValue &) = delete;

  // The display text, else the value as text.
  QString GetText() const;
  // 0 when the value is no number.
  double AsFloat() const;
  // Empty when the value cannot be text.
  QString AsString() const;

  // The value owns its definition (freed with it); nothing here needs that.
  void SetOwnedKey(std::unique_ptr<TKeyObj> key) {
    ownedKey_ = std::move(key);
    Key = ownedKey_.get();
  }
  bool OwnsKey() const { return ownedKey_ != nullptr; }

  TKeyObj *Key = nullptr;
  QVariant Value;  // unassigned at first
  QString DisplayText;

 private:
  std::unique_ptr<TKeyObj> ownedKey_;
};

class TKeyValueList {
 public:
  void Add(std::unique_ptr<TKeyValue> value) { items_.push_back(std::move(value)); }
  int Count() const { return int(items_.size()); }
  TKeyValue *Items(int index) const { return items_.at(size_t(index)).get(); }
  void Clear() { items_.clear(); }
  // The value of that very definition, else the first of a definition of its name.
  TKeyValue *FindByKey(const TKeyObj *key) const;
  // "caption=text" of every value with a text, joined by the separator.
  QString Join(const QString &separator) const;

 private:
  std::vector<std::unique_ptr<TKeyValue>> items_;
};

}  // namespace UnitKeyValue
