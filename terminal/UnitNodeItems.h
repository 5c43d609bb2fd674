// The rows of the property grid: named properties with their value cells (text, number or
// a choice of a drop list), optional check boxes, and the marks of values the user typed
// that were not accepted. Plain data, so that the new request and the filters fill and
// read it without the grid's window; the grid shows it and is told when it changes.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TNodeItem;
class TNodeItems;

// The kinds of a value cell: 0 and 1 are not editable (0: the cell is empty).
inline constexpr std::uint8_t nkEmpty = 0;
inline constexpr std::uint8_t nkFixed = 1;
inline constexpr std::uint8_t nkText = 2;
inline constexpr std::uint8_t nkNumber = 3;
inline constexpr std::uint8_t nkDropList = 4;

class TNodeSubItem {
 public:
  TNodeSubItem(TNodeItem *owner, QString key, QString value, std::uint8_t kind)
      : Value(std::move(value)), Key(std::move(key)), Kind(kind), owner_(owner) {}

  void AddOption(const QString &key, const QString &caption);
  // Both option lists are there and agree in length.
  bool HasOptions() const;
  // The value; for a choice the caption of the chosen option (the value when unknown).
  QString GetText() const;
  // The user's text: a number or a choice that is not accepted is kept as typed and
  // marked invalid; an empty text clears the value.
  void SetText(const QString &text);
  bool IsEditable() const { return Kind > nkFixed; }
  TNodeItem *Owner() const { return owner_; }

  QStringList OptionKeys, OptionCaptions;
  QString Value;  // a choice: the chosen option's key
  QString Key;
  std::uint8_t Kind;
  bool Invalid = false;

 private:
  TNodeItem *owner_;
};

class TNodeItem {
 public:
  TNodeItem(TNodeItems *owner, QString key, QString caption)
      : Caption(std::move(caption)), Key(std::move(key)), owner_(owner) {}

  TNodeSubItem *AddValue(const QString &key, const QString &value, std::uint8_t kind);
  // Makes the row visible in the grid (its parent first), or refreshes it.
  void Show();
  bool Shown() const { return shown_; }
  bool Checkable() const { return checkable_; }
  void SetCheckable(bool value);
  bool Checked() const { return checked_; }
  // A change refreshes the row and counts as a change of the list.
  void SetChecked(bool value);
  TNodeItem *Parent() const { return parent_; }
  int ValueCount() const { return int(values_.size()); }
  TNodeSubItem *Values(int index) const { return values_.at(size_t(index)).get(); }
  int ChildCount() const { return int(children_.size()); }
  TNodeItem *Children(int index) const { return children_.at(size_t(index)); }
  TNodeSubItem *FindValue(const QString &key) const;
  bool HasInvalidValue() const;
  bool HasCheckedChild() const;
  // Some value shows a text.
  bool HasAnyValue() const;
  TNodeItems *Owner() const { return owner_; }

  QString Caption;
  QString Key;

 private:
  friend class TNodeItems;
  TNodeItems *owner_;
  TNodeItem *parent_ = nullptr;
  std::vector<std::unique_ptr<TNodeSubItem>> values_;
  std::vector<TNodeItem *> children_;  // owned by the list
  bool shown_ = false;
  bool checkable_ = false;
  bool checked_ = false;
};

class TNodeItems {
 public:
  TNodeItems() = default;
  TNodeItems(const TNodeItems &) = delete;
  TNodeItems &operator=(const TNodeItems &) = delete;

  // Appends a row; with a parent it becomes the parent's last child.
  TNodeItem *Add(TNodeItem *parent, const QString &key, const QString &caption);
  // Nest; the end of the outermost fires one OnChange for what changed meanwhile, and
  // the grid shows the rows anew once.
  void BeginUpdate();
  void EndUpdate();
  bool Updating() const { return updateLevel_ > 0; }
  void Clear();
  int Count() const { return int(rows_.size()); }
  TNodeItem *Items(int index) const { return rows_.at(size_t(index)).get(); }
  TNodeItem *FindByKey(const QString &key) const;
  // With an empty row key the first value of that key in any row.
  TNodeSubItem *FindValue(const QString &rowKey, const QString &valueKey) const;
  // Counted while updating, else OnChange at once.
  void Changed(void *sender);
  // The visible rows without a parent, in order.
  std::vector<TNodeItem *> TopRows() const;

  std::function<void(TNodeItems *sender)> OnChange;
  // The grid's hooks: the rows are to be shown anew, or one row refreshed.
  std::function<void()> OnRowsReset;
  std::function<void(TNodeItem *row)> OnRowRefresh;

 private:
  friend class TNodeItem;
  void RowsReset();
  void RowRefresh(TNodeItem *row);

  int updateLevel_ = 0;
  int pendingChanges_ = 0;
  bool pendingReset_ = false;
  std::vector<std::unique_ptr<TNodeItem>> rows_;  // children included, in order of adding
};

// A number as the grid reads it: '.' and ',' both as the separator, a sign allowed, an
// empty text 0; the default when it is no number.
double ParseNumberText(const QString &text, bool &ok, double defaultValue = 0);
