// One numbered catalog: its elements sorted by id (owned for the whole run), the update
// bracket that batches change notifications, and the catalog's look in mixed trees.
#pragma once

#include "catalogs/UnitCatalogElement.h"
#include "catalogs/UnitCatalogID.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TBaseCatalog;
class TBaseCatalogClient;
class TElementList;

using TBaseCatalogClass = std::unique_ptr<TBaseCatalog> (*)(TBaseCatalogClient *client,
                                                            std::int32_t catalogID);

template <class T>
std::unique_ptr<TBaseCatalog> CreateCatalogOf(TBaseCatalogClient *client, std::int32_t id) {
  return std::make_unique<T>(client, id);
}

// Ids that the user's installations make for their own local elements and contact groups:
// the local clock's seconds since 2009-11-01 00:00 plus a random part of 16 bits. The clock
// keeps the ids growing; the random part keeps two installations that make one in the same
// second (or within the same 18 hours) from agreeing but once in 65536 times, since a merge
// would take two things of one id for one. Taken says which ids are in use already.
std::int32_t NewClockBasedID(std::int64_t localUnixSeconds, std::uint32_t randomPart,
                             const std::function<bool(std::int32_t)> &Taken);
std::int64_t LocalUnixSecondsNow();
std::uint32_t NewIdRandomPart();

class TBaseCatalog {
 public:
  using TOnChange = std::function<void(TBaseCatalog *sender, const TElementList &changed)>;

  TBaseCatalog(TBaseCatalogClient *client, std::int32_t catalogID);
  virtual ~TBaseCatalog();
  TBaseCatalog(const TBaseCatalog &) = delete;
  TBaseCatalog &operator=(const TBaseCatalog &) = delete;

  virtual TBaseElementClass GetElementClass() const { return elementClass_; }
  virtual QString GetElementTextID(const TBaseElement &element) const;
  virtual TBaseElement *FindByTextID(const QString &text) const;
  virtual void FindElementsByText(TElementList &list, const QString &lowerText);
  virtual void SettingsChanged() {}
  virtual TBaseElement *AddElement(std::int32_t id, const QString &name, int deletedState,
                                   const QString &content);
  virtual TBaseElement *GetOrCreateElement(std::int32_t id, const QString &name = QString());
  virtual TBaseElement *FindByID(std::int32_t id) const;
  virtual TBaseElement *FindByName(const QString &name) const;
  virtual void Changed();

  void SetElementClass(TBaseElementClass elementClass) { elementClass_ = elementClass; }
  TBaseCatalogClient *Client() const { return client_; }
  std::int32_t CatalogID() const { return catalogID_; }
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int index) { imageIndex_ = index; }
  const QString &Text() const { return text_; }
  void SetText(const QString &text) { text_ = text; }
  std::int32_t TreeOrderWeight() const { return treeOrderWeight_; }
  void SetTreeOrderWeight(std::int32_t weight) { treeOrderWeight_ = weight; }

  int Count() const { return int(index_.size() + pending_.size()); }
  TBaseElement *GetItem(int index) const;
  void GetAllElements(TElementList &list) const;

  void BeginUpdate() { ++updateCounter_; }
  TBaseCatalog *EndUpdate();
  int UpdateCounter() const { return updateCounter_; }
  void ElementChanged(TBaseElement *element);
  const TElementList &ChangedElements() const { return *changed_; }

  std::int32_t NewLocalElementID() const;
  // The same from a given local clock reading, counted as Unix seconds, and random part.
  std::int32_t NewLocalElementIDAt(std::int64_t localUnixSeconds,
                                   std::uint32_t randomPart = 0) const;

  TOnChange OnChange;

 private:
  using TIndex = std::vector<std::unique_ptr<TBaseElement>>;

  void Insert(std::unique_ptr<TBaseElement> element);
  void MergePending() const;

  TBaseCatalogClient *client_;
  std::int32_t catalogID_;
  TBaseElementClass elementClass_;
  int imageIndex_ = -1;
  QString text_;
  std::int32_t treeOrderWeight_ = 0;
  // Both sorted by id. New ids that do not go at the end wait in the small pending run,
  // so that a burst of inserts does not shift the large run once per element; the runs
  // are merged before anything reads by position.
  mutable TIndex index_;
  mutable TIndex pending_;
  // The ids of index_, in its order: a search by id reads this compact array, not one
  // element after another far apart in memory (a load looks up both ends of every link).
  mutable std::vector<std::int32_t> indexIds_;
  std::unique_ptr<TElementList> changed_;
  int updateCounter_ = 0;
};
