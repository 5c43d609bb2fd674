#include "catalogs/UnitCatalogClient.h"

#include "core/widgets/UnitExActions.h"

#include "catalogs/UnitCatalogBasis.h"
#include "catalogs/UnitCatalogBonds.h"
#include "catalogs/UnitCatalogCurrencies.h"
#include "catalogs/UnitCatalogForums.h"
#include "catalogs/UnitCatalogOrgs.h"
#include "catalogs/UnitCatalogPhones.h"
#include "catalogs/UnitCatalogSettings.h"
#include "catalogs/UnitCatalogSkins.h"
#include "catalogs/UnitCatalogStocks.h"
#include "catalogs/UnitCatalogUsers.h"
#include "catalogs/UnitElementList.h"
#include "core/UnitErrorGuard.h"
#include "core/UnitOvantHandler.h"

#include <unordered_set>

namespace {

constexpr int kInitialSlots = 59;
constexpr std::int32_t kDemoUserID = TCatalogUsers::kDemoUserID;

TBaseCatalog *gUsersCatalog = nullptr;      // not owned: catalog 2 of the main client
TBaseCatalog *gPhoneBookCatalog = nullptr;  // not owned: catalog 24 of the main client

}  // namespace

TBaseCatalog *GetUsersCatalog() {
  return gUsersCatalog;
}

void SetUsersCatalog(TBaseCatalog *catalog) {
  gUsersCatalog = catalog;
}

TBaseCatalog *GetPhoneBookCatalog() {
  return gPhoneBookCatalog;
}

TBaseCatalogClient::TBaseCatalogClient(QObject *owner) : TStoreCatalogClient(owner) {
  slots_.resize(kInitialSlots);
  CreateDefaultCatalogs();
  // Named actions pick held elements by catalog; they sit below the catalogs and reach
  // the id through this reader.
  SetElementCatalogIdReader([](const TBaseElement *element) { return element->GetCatalogID(); });
}

TBaseCatalogClient::~TBaseCatalogClient() {
  // The process-wide references must not outlive the catalogs they point at.
  for (const auto &catalog : slots_) {
    if (!catalog) continue;
    if (gPhoneBookCatalog == catalog.get()) gPhoneBookCatalog = nullptr;
    if (gUsersCatalog == catalog.get()) gUsersCatalog = nullptr;
  }
  currentUser_ = nullptr;
  slots_.clear();
}

TBaseCatalogClass TBaseCatalogClient::GetCatalogClass(std::int32_t catalogID) const {
  switch (catalogID) {
    case 2:
      return &CreateCatalogOf<TCatalogUsers>;
    case 4:
    case 14:
      return &CreateCatalogOf<TCatalogSkins>;
    case 5:
      return &CreateCatalogOf<TCatalogCurrencies>;
    case TCatalogSettings::kCatalogID:
      return &CreateCatalogOf<TCatalogSettings>;
    case 9:
      return &CreateCatalogOf<TCatalogForums>;
    case 28:
      return &CreateCatalogOf<TCatalogBonds>;
    case 47:
      return &CreateCatalogOf<TCatalogStocks>;
    default:
      return &CreateCatalogOf<TBaseCatalog>;
  }
}

void TBaseCatalogClient::CreateDefaultCatalogs() {
  GetOrCreateCatalog(3)->SetTreeOrderWeight(10);
  GetOrCreateCatalog(1)->SetTreeOrderWeight(5);
  gPhoneBookCatalog =
      GetOrCreateCatalog(TPhoneCntCatalog::kCatalogID, &CreateCatalogOf<TPhoneCntCatalog>);
  GetOrCreateCatalog(18)->SetElementClass(&CreateElementOf<TBasisElement>);
  // Nothing else gives the sections their kind, and their chiefs are read from it.
  GetOrCreateCatalog(10)->SetElementClass(&CreateElementOf<TSectionElement>);
}

TBaseCatalog *TBaseCatalogClient::GetCatalog(std::int32_t catalogID) const {
  if (catalogID < 0 || catalogID >= SlotCount()) return nullptr;
  return slots_[std::size_t(catalogID)].get();
}

TBaseCatalog *TBaseCatalogClient::GetOrCreateCatalog(std::int32_t catalogID,
                                                     TBaseCatalogClass catalogClass) {
  if (TBaseCatalog *existing = GetCatalog(catalogID)) return existing;
  if (catalogID < 0 || catalogID > kMaxCatalogID) return nullptr;
  if (catalogID >= SlotCount()) slots_.resize(std::size_t(catalogID) + 1);
  if (!catalogClass || catalogClass == &CreateCatalogOf<TBaseCatalog>)
    catalogClass = GetCatalogClass(catalogID);
  auto &slot = slots_[std::size_t(catalogID)];
  slot = catalogClass(this, catalogID);
  return slot.get();
}

TBaseElement *TBaseCatalogClient::FindElement(std::int32_t elementID,
                                              std::int32_t catalogID) const {
  const TBaseCatalog *catalog = GetCatalog(catalogID);
  return catalog ? catalog->FindByID(elementID) : nullptr;
}

TBaseElement *TBaseCatalogClient::FindElementByName(const QString &name,
                                                    std::int32_t catalogID) const {
  const TBaseCatalog *catalog = GetCatalog(catalogID);
  return catalog ? catalog->FindByName(name) : nullptr;
}

TBaseElement *TBaseCatalogClient::FindElementByRef(const QString &text) const {
  const qsizetype colon = text.indexOf(QLatin1Char(':'));
  if (colon < 1) return nullptr;
  bool ok = false;
  const int catalogID = text.left(colon).toInt(&ok);
  if (!ok) return nullptr;
  const TBaseCatalog *catalog = GetCatalog(catalogID);
  return catalog ? catalog->FindByTextID(text.mid(colon + 1)) : nullptr;
}

void TBaseCatalogClient::ListVisibleElements(TElementList &list,
                                             const std::vector<int> &catalogIDs) const {
  for (const int id : catalogIDs) {
    const TBaseCatalog *catalog = GetCatalog(id);
    if (!catalog) continue;
    for (int i = 0; i < catalog->Count(); ++i) {
      TBaseElement *element = catalog->GetItem(i);
      if (element->IsVisible()) list.Add(element);
    }
  }
}

void TBaseCatalogClient::ExpandToCatalogElements(std::int32_t catalogID, TElementList &list) const {
  const TElementList::TItems copied = list.GetList();
  list.Clear();
  std::unordered_set<const TBaseElement *> listed;
  std::unordered_set<const TBaseElement *> visited;
  auto add = [&](TBaseElement *element) {
    list.Add(element);
    listed.insert(element);
  };
  std::vector<TBaseElement *> stack;
  for (TBaseElement *item : copied) {
    if (!item) continue;
    if (item->ChildCount() == 0) {
      add(item);
      continue;
    }
    // Depth-first without recursion: a deep tree must not exhaust the stack.
    stack.push_back(item);
    while (!stack.empty()) {
      TBaseElement *walked = stack.back();
      stack.pop_back();
      if (walked->GetCatalogID() == catalogID && !listed.count(walked)) add(walked);
      if (walked->ChildCount() == 0 || !visited.insert(walked).second) continue;
      for (int i = walked->ChildCount() - 1; i >= 0; --i) {
        TBaseElement *child = walked->GetChild(i);
        if (!listed.count(child)) stack.push_back(child);
      }
    }
  }
  auto &items = list.GetList();
  std::erase_if(items, [catalogID](const TBaseElement *e) {
    return e->GetCatalogID() != catalogID || e->IsDeleted();
  });
}

void TBaseCatalogClient::BeginUpdateAll() {
  for (const auto &catalog : slots_)
    if (catalog) catalog->BeginUpdate();
}

void TBaseCatalogClient::EndUpdateAll() {
  for (const auto &catalog : slots_)
    if (catalog) catalog->EndUpdate();
}

void TBaseCatalogClient::NotifyViewUpdate(const TApplyList *records) {
  SendAppEvent(evCatalogStoreChanged, reinterpret_cast<std::intptr_t>(records), 0);
}

void TBaseCatalogClient::BindCurrentUser() {
  currentUser_ = nullptr;
  if (currentUserID_ <= 0 || !gUsersCatalog) return;
  currentUser_ = gUsersCatalog->GetOrCreateElement(currentUserID_);
  if (currentUserID_ == kDemoUserID) {
    currentUser_->SetHidden(true);
    currentUser_->SetName(QStringLiteral("Демо режим"));
  }
}

void TBaseCatalogClient::SetCurrentUserID(std::int32_t id) {
  currentUserID_ = id;
  BindCurrentUser();
}

bool TBaseCatalogClient::ResolveCurrentUser() {
  return GuardedValue("TBaseCatalogClient.ResolveCurrentUser", false, [this] {
    if (dynamic_cast<TUserElement *>(currentUser_) && currentUser_->ID() == currentUserID_)
      return true;
    BindCurrentUser();
    return dynamic_cast<TUserElement *>(currentUser_) != nullptr;
  });
}

TBaseElement *TBaseCatalogClient::GetCurrentUser() {
  return ResolveCurrentUser() ? currentUser_ : nullptr;
}
