// TBaseCatalogClient: all catalogs of the directory in memory, one slot per catalog id,
// over the local store they are loaded from; and the signed-in user's element. One
// client lives for the whole run; every model operation runs on the GUI thread.
#pragma once

#include "catalogs/UnitBaseCatalog.h"
#include "catalogs/UnitElementList.h"
#include "catalogs/UnitStoreCatalog.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class TElementCatalogIds;
class TADOSimpleBridge;

class TBaseCatalogClient : public TStoreCatalogClient, public TElementRefResolver {
 public:
  // Catalog ids beyond this are not directory catalogs: a record naming one is refused
  // rather than growing the slot list without bound.
  static constexpr std::int32_t kMaxCatalogID = 0xFFFF;

  explicit TBaseCatalogClient(QObject *owner = nullptr);
  ~TBaseCatalogClient() override;

  virtual TBaseCatalogClass GetCatalogClass(std::int32_t catalogID) const;
  virtual void CreateDefaultCatalogs();
  virtual QString GetElementContent(const TBaseElement *element);

  TBaseCatalog *GetCatalog(std::int32_t catalogID) const;
  // With the base class as the asked class, the client's own class for the id is used.
  TBaseCatalog *GetOrCreateCatalog(std::int32_t catalogID,
                                   TBaseCatalogClass catalogClass = &CreateCatalogOf<TBaseCatalog>);
  TBaseElement *FindElement(std::int32_t elementID, std::int32_t catalogID) const;
  TBaseElement *FindElementByName(const QString &name, std::int32_t catalogID) const;
  TBaseElement *FindElementByRef(const QString &text) const override;
  void ListVisibleElements(TElementList &list, const std::vector<int> &catalogIDs) const;
  void ExpandToCatalogElements(std::int32_t catalogID, TElementList &list) const;
  int SlotCount() const { return int(slots_.size()); }

  void BeginUpdateAll();
  void EndUpdateAll();
  void NotifyViewUpdate(const TApplyList *records);
  void NotifyViewUpdateAll() { NotifyViewUpdate(nullptr); }

  void SetCurrentUserID(std::int32_t id);
  std::int32_t CurrentUserID() const { return currentUserID_; }
  TBaseElement *GetCurrentUser();
  bool ResolveCurrentUser();

  // Filling, applying and searching (the store's rows into the model).
  void LoadCatalogs(const std::vector<int> &linkParentIDs, const std::vector<int> &linkChildIDs,
                    const std::vector<int> &elementIDs);
  void LoadAll();
  void ApplyChanges(const TApplyList &records);
  QString GetTemplateContent(const QString &documentType, std::int32_t catalogID);
  void SearchElements(TElementList &list, const std::vector<int> &catalogIDs, const QString &text);
  void SearchComments(TElementList &list, const std::vector<int> &catalogIDs, const QString &text);

  // Server-side settings by their type: the content of the setting element, one of its
  // tagged values, and whether it changed (asked while evSettingsCatalogChanged runs).
  QString GetSettingText(const QString &settingType);
  QString GetSettingTag(const QString &settingType, const QString &key,
                        const QString &defaultValue = QString());
  bool IsSettingChanged(const QString &settingType) const;

  // The signed-in user's history database, for the comment search; not owned.
  void SetHistoryBridge(TADOSimpleBridge *bridge) { historyBridge_ = bridge; }
  TADOSimpleBridge *HistoryBridge() const { return historyBridge_; }

 private:
  void BindCurrentUser();

  std::vector<std::unique_ptr<TBaseCatalog>> slots_;
  std::int32_t currentUserID_ = 0;
  TBaseElement *currentUser_ = nullptr;  // a TUserElement of the users catalog
  TADOSimpleBridge *historyBridge_ = nullptr;
};

// The process-wide users catalog (cidUsers of the main client, set by its owner) and
// phone book catalog (cidPhoneContacts, set when the client makes its default catalogs).
TBaseCatalog *GetUsersCatalog();
void SetUsersCatalog(TBaseCatalog *catalog);
TBaseCatalog *GetPhoneBookCatalog();

// The catalog of an element as the layers below the catalogs ask for it; the program
// installs it.
TElementCatalogIds &CatalogElementIds();
