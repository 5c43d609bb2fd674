// The list that passes selections and search results between windows, and the key list
// of the stocks catalog. Neither owns the elements it lists.
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TBaseCatalogClient;
class TBaseElement;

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
  void LoadRefText(TBaseCatalogClient &client, const QString &text);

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
