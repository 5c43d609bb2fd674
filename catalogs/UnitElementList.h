// TElementList, the list that passes selections and search results between windows, and
// TKeyList, the key list of the stocks catalog; neither owns what it lists. Lists are
// filled from reference texts through a TElementRefResolver, so they need no catalogs.
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TBaseElement;
class TElementList;

// Turns a reference text ("catalog:element") into its element, or none; the catalog
// client is one.
class TElementRefResolver {
 public:
  virtual TBaseElement *FindElementByRef(const QString &text) const = 0;

 protected:
  ~TElementRefResolver() = default;
};

// Adds once each element named in the text: references are the runs of digits, ":" and
// "-"; every other character separates them. A lookup that fails adds nothing.
void ParseElementRefs(const TElementRefResolver &client, const QString &text, TElementList &list);

class TElementList {
 public:
  using TItems = std::vector<TBaseElement *>;
  // Negative, zero or positive as a sorts before, with or after b.
  using TCompare = std::function<int(const TBaseElement *a, const TBaseElement *b)>;

  TElementList();
  ~TElementList();
  TElementList(const TElementList &other);
  TElementList &operator=(const TElementList &other);

  int Add(TBaseElement *element, bool unique = false);
  int AddUnique(TBaseElement *element) { return Add(element, true); }
  // Null entries of the plain list are not elements and are skipped.
  int AddFromList(const TItems &list, bool unique);
  void Clear();
  void Delete(int index);
  void Remove(TBaseElement *element);
  int Count() const { return items_ ? int(items_->size()) : 0; }
  TBaseElement *GetItem(int index) const;
  TItems &GetList();
  int IndexOf(const TBaseElement *element) const;
  int IndexOfAny(const TItems &list) const;
  void Sort(const TCompare &compare);
  void LoadRefText(const TElementRefResolver &client, const QString &text);

 private:
  std::unique_ptr<TItems> items_;  // made on first add
};

struct TOneKey {
  QString Key;
  QString Value;
};

class TKeyList {
 public:
  void Add(const QString &key, const QString &value);
  void Clear() { items_.clear(); }
  int Count() const { return int(items_.size()); }
  const TOneKey *FindKey(const QString &key) const;
  QString GetValue(const QString &key, const QString &defaultValue) const;
  const TOneKey *GetItem(int index) const;

 private:
  std::vector<TOneKey> items_;
};
