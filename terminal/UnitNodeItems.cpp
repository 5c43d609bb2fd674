/*
 * Keeps a tree of rows with editable values and tells its view what to redraw. Rows are owned by
 * one flat list, and parent and child links are plain pointers into it. Edits of values and check
 * marks travel up to the container, which calls its handlers at once or, inside an update, holds
 * them back until the outermost EndUpdate().
 */
#include "terminal/UnitNodeItems.h"

#include <algorithm>

#include "terminal/UnitPriceText.h"

double ParseNumberText(const QString &text, bool &ok, double defaultValue) {
  double value = 0;
  ok = ParsePriceText(text, value, true);
  return ok ? value : defaultValue;
}

void TNodeSubItem::AddOption(const QString &key, const QString &caption) {
  OptionKeys << key;
  OptionCaptions << caption;
}

bool TNodeSubItem::HasOptions() const {
  // Keys and captions are paired by index, so lists of unequal length count as no options.
  return !OptionKeys.isEmpty() && OptionKeys.size() == OptionCaptions.size();
}

QString TNodeSubItem::GetText() const {
  if (Kind == nkDropList && !Value.isEmpty() && HasOptions()) {
    // A drop list stores the key and shows its caption; a key not among the options is shown as it
    // is.
    const qsizetype i = OptionKeys.indexOf(Value);
    if (i >= 0) return OptionCaptions.at(i);
  }
  return Value;
}

void TNodeSubItem::SetText(const QString &text) {
  // Compared with the shown text, so setting it again neither notifies nor checks anew.
  if (text == GetText()) return;
  Invalid = false;
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) {
    Value.clear();
  } else if (Kind == nkNumber) {
    // Text that is no number is kept as typed and only marked invalid, so the user can correct it.
    Value = text;
    bool ok = false;
    ParseNumberText(text, ok);
    Invalid = !ok;
  } else if (Kind == nkDropList) {
    // With keys "1", "2" and captions "Red", "Blue", the text "Blue" stores "2". The match is
    // exact, surrounding blanks included.
    const qsizetype i = HasOptions() ? OptionCaptions.indexOf(text) : -1;
    if (i >= 0) {
      Value = OptionKeys.at(i);
    } else {
      Value = text;
      Invalid = true;
    }
  } else {
    Value = text;
  }
  // Comes last, so that the handler sees the new value and its validity together.
  if (owner_ && owner_->Owner()) owner_->Owner()->Changed(this);
}

TNodeSubItem *TNodeItem::AddValue(const QString &key, const QString &value, std::uint8_t kind) {
  values_.push_back(std::make_unique<TNodeSubItem>(this, key, value, kind));
  return values_.back().get();
}

void TNodeItem::Show() {
  // Hidden ancestors are shown first. Outside an update each of them causes a rows reset of its
  // own.
  if (parent_ && !parent_->shown_) parent_->Show();
  if (!shown_) {
    shown_ = true;
    owner_->RowsReset();
  } else {
    owner_->RowRefresh(this);
  }
}

void TNodeItem::SetCheckable(bool value) {
  if (checkable_ == value) return;
  checkable_ = value;
  if (shown_) owner_->RowRefresh(this);
}

void TNodeItem::SetChecked(bool value) {
  if (checked_ == value) return;
  checked_ = value;
  if (shown_) owner_->RowRefresh(this);
  // Reported for a hidden row too, since the mark is data; SetCheckable() only redraws.
  owner_->Changed(this);
}

TNodeSubItem *TNodeItem::FindValue(const QString &key) const {
  for (const auto &v : values_)
    if (v->Key == key) return v.get();
  return nullptr;
}

bool TNodeItem::HasInvalidValue() const {
  return std::any_of(values_.begin(), values_.end(), [](const auto &v) { return v->Invalid; });
}

bool TNodeItem::HasCheckedChild() const {
  // Looks at direct children only.
  return std::any_of(children_.begin(), children_.end(),
                     [](const TNodeItem *c) { return c->checked_; });
}

bool TNodeItem::HasAnyValue() const {
  return std::any_of(values_.begin(), values_.end(),
                     [](const auto &v) { return !v->GetText().isEmpty(); });
}

TNodeItem *TNodeItems::Add(TNodeItem *parent, const QString &key, const QString &caption) {
  rows_.push_back(std::make_unique<TNodeItem>(this, key, caption));
  TNodeItem *row = rows_.back().get();
  // The links are set before the reset, so the handler already finds the row in its place. The
  // parent must be a row of this container.
  row->parent_ = parent;
  if (parent) parent->children_.push_back(row);
  RowsReset();
  return row;
}

void TNodeItems::BeginUpdate() {
  ++updateLevel_;
}

void TNodeItems::EndUpdate() {
  if (updateLevel_ == 0) return;
  if (--updateLevel_ > 0) return;
  if (pendingReset_) {
    // Each pending mark is cleared before its handler runs, so that changes the handler makes are
    // not lost. However many edits were held back, each handler is called once, the reset before
    // the change.
    pendingReset_ = false;
    if (OnRowsReset) OnRowsReset();
  }
  if (pendingChanges_ > 0) {
    pendingChanges_ = 0;
    if (OnChange) OnChange(this);
  }
}

void TNodeItems::Clear() {
  // Every row pointer handed out before is dead from here on.
  rows_.clear();
  RowsReset();
}

TNodeItem *TNodeItems::FindByKey(const QString &key) const {
  for (const auto &row : rows_)
    if (row->Key == key) return row.get();
  return nullptr;
}

TNodeSubItem *TNodeItems::FindValue(const QString &rowKey, const QString &valueKey) const {
  // An empty row key searches all rows in the order they were added; otherwise only the first row
  // with that key is looked at.
  if (rowKey.isEmpty()) {
    for (const auto &row : rows_)
      if (TNodeSubItem *v = row->FindValue(valueKey)) return v;
    return nullptr;
  }
  const TNodeItem *row = FindByKey(rowKey);
  return row ? row->FindValue(valueKey) : nullptr;
}

void TNodeItems::Changed(void *) {
  if (updateLevel_ > 0) {
    ++pendingChanges_;
  } else if (OnChange) {
    OnChange(this);
  }
}

std::vector<TNodeItem *> TNodeItems::TopRows() const {
  std::vector<TNodeItem *> top;
  for (const auto &row : rows_)
    if (!row->parent_ && row->shown_) top.push_back(row.get());
  return top;
}

void TNodeItems::RowsReset() {
  if (updateLevel_ > 0) {
    pendingReset_ = true;
  } else if (OnRowsReset) {
    OnRowsReset();
  }
}

void TNodeItems::RowRefresh(TNodeItem *row) {
  if (updateLevel_ > 0) {
    // A held-back refresh becomes a full reset, so no row pointer is kept that Clear() could free
    // meanwhile.
    pendingReset_ = true;
  } else if (OnRowRefresh) {
    OnRowRefresh(row);
  }
}
