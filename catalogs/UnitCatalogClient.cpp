/*
 * Keeps the directory's catalogs in slots indexed by catalog id and fills them from the local
 * store. A load copies rows out under the bridge lock, releases it, adds the elements inside an
 * update bracket and then links children to parents. Later change records go through ApplyChanges,
 * which edits the same model and then tells the views. Full element texts and text searches go
 * back to the store. The users and phone book catalogs are also reachable through process-wide
 * pointers, which the destructor clears if they point into this client.
 */
#include "catalogs/UnitCatalogClient.h"

#include "catalogs/UnitCatalogKinds.h"
#include "catalogs/UnitCatalogRecords.h"
#include "catalogs/UnitCatalogSkins.h"
#include "catalogs/UnitCatalogUsers.h"
#include "catalogs/UnitElementList.h"
#include "catalogs/UnitTagText.h"
#include "connection/UnitProgressThread.h"
#include "core/UnitElementCatalogID.h"
#include "core/UnitErrorGuard.h"
#include "core/UnitOvantHandler.h"
#include "core/base/UnitDbBridges.h"

#include <QElapsedTimer>
#include <QScopeGuard>

#include <set>
#include <unordered_set>

namespace {

// At the start ids 0 to 58 have a slot; GetOrCreateCatalog grows the list for a higher id.
constexpr int kInitialSlots = 59;
constexpr std::int32_t kDemoUserID = TCatalogUsers::kDemoUserID;

TBaseCatalog *gUsersCatalog = nullptr;      // not owned: the users of the main client
TBaseCatalog *gPhoneBookCatalog = nullptr;  // not owned: its phone book

}  // namespace

TBaseCatalog *GetUsersCatalog() {
  return gUsersCatalog;
}

void SetUsersCatalog(TBaseCatalog *catalog) {
  gUsersCatalog = catalog;
}

// One shared instance, made on the first call, lets layers that see only TElementCatalogIds ask
// for an element's catalog.
TElementCatalogIds &CatalogElementIds() {
  static class TElementIds : public TElementCatalogIds {
    std::int32_t CatalogOf(const TBaseElement &element) const override {
      return element.GetCatalogID();
    }
  } ids;
  return ids;
}

TBaseCatalog *GetPhoneBookCatalog() {
  return gPhoneBookCatalog;
}

TBaseCatalogClient::TBaseCatalogClient(QObject *owner) : TStoreCatalogClient(owner) {
  slots_.resize(kInitialSlots);
  // During construction a virtual call resolves to this class's version, so a derived class's
  // override of CreateDefaultCatalogs or GetCatalogClass takes no part here.
  CreateDefaultCatalogs();
}

TBaseCatalogClient::~TBaseCatalogClient() {
  // The process-wide references must not outlive the catalogs they point at.
  for (const auto &catalog : slots_) {
    if (!catalog) continue;
    if (gPhoneBookCatalog == catalog.get()) gPhoneBookCatalog = nullptr;
    if (gUsersCatalog == catalog.get()) gUsersCatalog = nullptr;
  }
  // Dropped before the slots, because the element may belong to a catalog destroyed by the next
  // line.
  currentUser_ = nullptr;
  slots_.clear();
}

// An id with no registered kind, or a kind without a catalog class, still gets a plain
// TBaseCatalog, so rows of an unknown catalog can be loaded.
TBaseCatalogClass TBaseCatalogClient::GetCatalogClass(std::int32_t catalogID) const {
  const TCatalogKind *kind = FindCatalogKind(catalogID);
  return kind && kind->CatalogClass ? kind->CatalogClass : &CreateCatalogOf<TBaseCatalog>;
}

void TBaseCatalogClient::CreateDefaultCatalogs() {
  for (const std::int32_t id : DefaultCatalogIDs()) GetOrCreateCatalog(id);
  gPhoneBookCatalog = GetCatalog(cidPhoneContacts);
}

TBaseCatalog *TBaseCatalogClient::GetCatalog(std::int32_t catalogID) const {
  if (catalogID < 0 || catalogID >= SlotCount()) return nullptr;
  return slots_[std::size_t(catalogID)].get();
}

// Returns an existing catalog whatever class is asked for; an id below 0 or above kMaxCatalogID
// gives null. With 59 slots, id 70 resizes the list to 71 and leaves the slots between empty,
// which is why loops over slots_ test for null.
TBaseCatalog *TBaseCatalogClient::GetOrCreateCatalog(std::int32_t catalogID,
                                                     TBaseCatalogClass catalogClass) {
  if (TBaseCatalog *existing = GetCatalog(catalogID)) return existing;
  if (catalogID < 0 || catalogID > kMaxCatalogID) return nullptr;
  if (catalogID >= SlotCount()) slots_.resize(std::size_t(catalogID) + 1);
  if (!catalogClass || catalogClass == &CreateCatalogOf<TBaseCatalog>)
    catalogClass = GetCatalogClass(catalogID);
  // The reference is taken after the resize, which may move the slots.
  auto &slot = slots_[std::size_t(catalogID)];
  slot = catalogClass(this, catalogID);
  if (const TCatalogKind *kind = FindCatalogKind(catalogID)) {
    // Applied after construction, so a registered element class replaces the one the catalog's
    // constructor chose; a null class or zero weight leaves the catalog's own value.
    if (kind->ElementClass) slot->SetElementClass(kind->ElementClass);
    if (kind->TreeOrderWeight) slot->SetTreeOrderWeight(kind->TreeOrderWeight);
  }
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

// For "12:345" the colon is at 2, so catalog 12 is asked for text id "345". A missing colon (-1),
// an empty catalog part (0), a catalog part that is not a number or an absent catalog gives null.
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

// Replaces the list with the elements of one catalog found among its items and their descendants.
// The items are copied first because the list is refilled in place. Other catalogs and deleted
// elements are filtered out at the end, so the children of a deleted element are still reached.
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
      // An element with several parents, or one in a cycle, can be popped again; the visited set
      // expands it once, which keeps the walk finite.
      if (walked->ChildCount() == 0 || !visited.insert(walked).second) continue;
      // Pushed in reverse, so children a, b, c are popped as a, b, c and the walk follows the tree
      // order.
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

// Pair with EndUpdateAll over the same catalogs: one created between the two calls would get an
// end without a begin, which is why AddElementRow opens the bracket for a catalog it creates.
void TBaseCatalogClient::BeginUpdateAll() {
  for (const auto &catalog : slots_)
    if (catalog) catalog->BeginUpdate();
}

void TBaseCatalogClient::EndUpdateAll() {
  for (const auto &catalog : slots_)
    if (catalog) catalog->EndUpdate();
}

void TBaseCatalogClient::NotifyViewUpdate(const TApplyList *records) {
  // Without records every view is rebuilt.
  SendAppEvent(evCatalogStoreChanged, 0, 0, records ? TEventData::Of(*records) : TEventData());
}

void TBaseCatalogClient::BindCurrentUser() {
  currentUser_ = nullptr;
  if (currentUserID_ <= 0 || !gUsersCatalog) return;
  // Makes the user's element if the model has none yet, so an id set before the users are loaded
  // can still be bound.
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
    // The cached element is kept only while it is a TUserElement with the current id; otherwise,
    // for instance when the users catalog was set after the id, it is bound again.
    if (dynamic_cast<TUserElement *>(currentUser_) && currentUser_->ID() == currentUserID_)
      return true;
    BindCurrentUser();
    return dynamic_cast<TUserElement *>(currentUser_) != nullptr;
  });
}

TBaseElement *TBaseCatalogClient::GetCurrentUser() {
  return ResolveCurrentUser() ? currentUser_ : nullptr;
}

// Filling the model from the store, applying merged change records to it, reading an
// element's full content with its template, and searching the store by text.

namespace {

// GetElementContent takes the text before this mark from the template; SearchElements looks only
// at the text after it, when the mark is present.
const QString kEditMark = QStringLiteral("<edit ");

QString TrueFalse(bool value) {
  return value ? QStringLiteral("True") : QStringLiteral("False");
}

QString ElapsedSeconds(const QElapsedTimer &timer) {
  // Three decimals: 1234567890 ns is logged as 1.235.
  return QString::number(double(timer.nsecsElapsed()) / 1e9, 'f', 3);
}

// The rows of a load, read under the bridge lock and built into the model after it is
// released: building calls out of the store (a stock reads its template, a view told of
// the change reads a bond's style setting), and those calls take the lock again.
struct TElementRow {
  std::int32_t CatalogID;
  std::int32_t ID;
  QString Name;
  QString Content;
  int State;
};

struct TLinkRow {
  std::int32_t CatalogID1, ElementID1, CatalogID2, ElementID2, Tag;
};

const QString kElementColumns =
    QStringLiteral("SELECT EL_CAT_ID, EL_ID, EL_NAME, EL_CONTENT, EL_STATE FROM ELEMENTS");
const QString kLinkColumns = QStringLiteral(
    "SELECT LINK_CAT_ID_1, LINK_EL_ID_1, LINK_CAT_ID_2, LINK_EL_ID_2, LINK_TAG FROM LINKS");

// Raises EDbError as the bridge does; the caller holds the bridge lock.
void ReadElementRows(TADOSimpleBridge &bridge, const QString &sql, const TSqlParams &params,
                     std::vector<TElementRow> &rows) {
  TBridgeSelect select(bridge);
  for (select.Open(sql, params); !select.Eof(); select.Next())
    rows.push_back({select.FieldAsInteger(0), select.FieldAsInteger(1), select.FieldAsString(2),
                    select.FieldAsString(3), select.FieldAsInteger(4)});
}

void ReadLinkRows(TADOSimpleBridge &bridge, const QString &sql, const TSqlParams &params,
                  std::vector<TLinkRow> &rows) {
  TBridgeSelect select(bridge);
  for (select.Open(sql, params); !select.Eof(); select.Next())
    rows.push_back({select.FieldAsInteger(0), select.FieldAsInteger(1), select.FieldAsInteger(2),
                    select.FieldAsInteger(3), select.FieldAsInteger(4)});
}

// Adds the element of one row. A catalog that first appears while the model is in its
// update bracket joins the bracket, so that it too notifies once at its end.
void AddElementRow(TBaseCatalogClient &client, TElementRow &row) {
  if (!GuardBoundary("TElementLoader.Row", [&] {
        TBaseCatalog *catalog = client.GetCatalog(row.CatalogID);
        if (!catalog) {
          catalog = client.GetOrCreateCatalog(row.CatalogID);
          // The throw ends only this row's guarded block, so an id out of range is logged below
          // and the load goes on with the next row.
          if (!catalog) throw std::out_of_range("catalog id");
          catalog->BeginUpdate();
        }
        TBaseElement *element = catalog->AddElement(row.ID, row.Name, 0, row.Content);
        element->SetDeleted(row.State);
      }))
    client.Log(QStringLiteral("Не удалось добавить элемент id=%1").arg(row.ID));
  // The model keeps no contents: free each as soon as its element has read it.
  row.Content = QString();
}

// Gives the child of each LINKS row its parent; a missing end is logged and skipped.
class TLinkBuilder {
 public:
  TLinkBuilder(TBaseCatalogClient &client, bool nameMissingEnds)
      : client_(client), nameMissingEnds_(nameMissingEnds) {}

  void Add(const TLinkRow &row) {
    // The rows come in key order: a parent's children follow each other.
    if (!hasParent_ || row.CatalogID1 != parentCatalog_ || row.ElementID1 != parentID_) {
      // A missing parent is remembered as null too, so a run of its links costs one lookup.
      parent_ = client_.FindElement(row.ElementID1, row.CatalogID1);
      parentCatalog_ = row.CatalogID1;
      parentID_ = row.ElementID1;
      hasParent_ = true;
    }
    TBaseElement *child = client_.FindElement(row.ElementID2, row.CatalogID2);
    if (parent_ && child) {
      child->AddParent(parent_, row.Tag == 1);
      return;
    }
    if (nameMissingEnds_ && !parent_)
      client_.Log(QStringLiteral("Не найден элемент CAT1=%1, EL1=%2")
                      .arg(row.CatalogID1)
                      .arg(row.ElementID1));
    if (nameMissingEnds_ && !child)
      client_.Log(QStringLiteral("Не найден элемент CAT2=%1, EL2=%2")
                      .arg(row.CatalogID2)
                      .arg(row.ElementID2));
    client_.Log(QStringLiteral("Связь не установлена CAT1=%1, EL1=%2, CAT2=%3, EL2=%4")
                    .arg(row.CatalogID1)
                    .arg(row.ElementID1)
                    .arg(row.CatalogID2)
                    .arg(row.ElementID2));
  }

 private:
  TBaseCatalogClient &client_;
  const bool nameMissingEnds_;
  bool hasParent_ = false;
  std::int32_t parentCatalog_ = 0, parentID_ = 0;
  TBaseElement *parent_ = nullptr;  // the model's; elements are not removed during a load
};

}  // namespace

// Loads the elements of the named catalogs and the links whose parent and child catalogs are both
// listed. Link ends outside elementIDs must already be in the model, or the link is logged and
// skipped. An empty elementIDs skips the elements, and an empty parent or child list skips the
// links.
void TBaseCatalogClient::LoadCatalogs(const std::vector<int> &linkParentIDs,
                                      const std::vector<int> &linkChildIDs,
                                      const std::vector<int> &elementIDs) {
  QElapsedTimer timer;
  timer.start();
  // Catalogs are made before the bracket opens, so they take part in it, and one without rows
  // still exists.
  for (const auto *ids : {&linkParentIDs, &linkChildIDs, &elementIDs})
    for (const int id : *ids) GetOrCreateCatalog(id);
  std::vector<TElementRow> elements;
  std::vector<TLinkRow> links;
  {
    const TStoreLock lock(BridgeLock());
    if (TADOSimpleBridge::IsOpen(&Bridge()) && !elementIDs.empty()) {
      TSqlParams params;
      // Id order puts each catalog's rows at the end of its index, one append a row.
      const QString sql = kElementColumns + QStringLiteral(" WHERE EL_CAT_ID IN ") +
                          InList(elementIDs, params) + QStringLiteral(" ORDER BY EL_CAT_ID, EL_ID");
      ReadElementRows(Bridge(), sql, params, elements);
    }
    if (TADOSimpleBridge::IsOpen(&Bridge()) && !linkParentIDs.empty() && !linkChildIDs.empty()) {
      TSqlParams params;
      QString sql =
          kLinkColumns + QStringLiteral(" WHERE LINK_CAT_ID_1 IN ") + InList(linkParentIDs, params);
      // Both lists fill the same params, so they are added in the order they stand in the SQL.
      sql += QStringLiteral(" AND LINK_CAT_ID_2 IN ") + InList(linkChildIDs, params);
      ReadLinkRows(Bridge(), sql, params, links);
    }
  }
  BeginUpdateAll();
  {
    // Runs on an exception as well, so no catalog is left with its update open.
    auto finish = qScopeGuard([&] {
      EndUpdateAll();
      Log(QStringLiteral("Кэширование каталога %1 сек").arg(ElapsedSeconds(timer)));
    });
    for (TElementRow &row : elements) AddElementRow(*this, row);
    TLinkBuilder linker(*this, true);
    for (const TLinkRow &row : links) linker.Add(row);
  }
}

// Reads the whole store: catalogs, elements and links. With a closed bridge it returns before
// touching the model or the views. The bracket covers only the elements; the links are attached
// after it, and one full view rebuild follows at the end.
void TBaseCatalogClient::LoadAll() {
  QElapsedTimer timer;
  timer.start();
  std::vector<int> catalogIDs;
  std::vector<TElementRow> elements;
  std::vector<TLinkRow> links;
  {
    const TStoreLock lock(BridgeLock());
    if (!TADOSimpleBridge::IsOpen(&Bridge())) return;
    TBridgeSelect rows(Bridge());
    for (rows.Open(QStringLiteral("SELECT CAT_ID FROM CATALOGS")); !rows.Eof(); rows.Next())
      catalogIDs.push_back(rows.FieldAsInteger(0));
    rows.Close();
    ReadElementRows(Bridge(), kElementColumns + QStringLiteral(" ORDER BY EL_CAT_ID, EL_ID"), {},
                    elements);
    ReadLinkRows(Bridge(), kLinkColumns, {}, links);
  }
  for (const int id : catalogIDs) GetOrCreateCatalog(id);
  BeginUpdateAll();
  {
    auto finish = qScopeGuard([&] { EndUpdateAll(); });
    for (TElementRow &row : elements) AddElementRow(*this, row);
  }
  TLinkBuilder linker(*this, false);
  for (const TLinkRow &row : links) linker.Add(row);
  Log(QStringLiteral("Кэширование каталога %1 сек").arg(ElapsedSeconds(timer)));
  NotifyViewUpdateAll();
}

// Applies the records in the given order. A link needs both ends in the model, so it must follow
// the inserts of its elements; otherwise it is logged and dropped. The returns inside leave only
// the current record, and the views are notified once, after the last.
void TBaseCatalogClient::ApplyChanges(const TApplyList &records) {
  for (TCustomCatalogStoreObject *record : records) {
    // One bad record must not keep the others from the model.
    GuardBoundary("TBaseCatalogClient.ApplyChanges", [&] {
      if (auto *catalog = dynamic_cast<TCatalogStoreObject *>(record)) {
        if (catalog->Operation == coInsert) GetOrCreateCatalog(catalog->CatalogID);
      } else if (auto *element = dynamic_cast<TElementStoreObject *>(record)) {
        if (element->Operation == coInsert) {
          // The element does not depend on an earlier catalog record: its catalog is made here if
          // absent, and a refused catalog id adds nothing.
          if (TBaseCatalog *target = GetOrCreateCatalog(element->CatalogID))
            target->AddElement(element->ElementID, element->Name, 0, element->Content)
                ->SetDeleted(element->State);
          return;
        }
        TBaseElement *found = FindElement(element->ElementID, element->CatalogID);
        if (!found) return;
        if (element->Operation == coUpdate) {
          found->UpdateNameContent(element->Name, element->Content);
          // An update merged with a later delete is stored deleted: show it so.
          if (element->State == 1) found->MarkDeleted();
        } else if (element->Operation == coDelete) {
          found->MarkDeleted();
        }
      } else if (auto *link = dynamic_cast<TLinkStoreObject *>(record)) {
        if (link->Operation == coUpdate) return;
        TBaseElement *parent = FindElement(link->ElementID1, link->CatalogID1);
        TBaseElement *child = FindElement(link->ElementID2, link->CatalogID2);
        if (parent && child) {
          if (link->Operation == coInsert) child->AddParent(parent, link->Tag == 1);
          if (link->Operation == coDelete) child->RemoveParent(parent);
          return;
        }
        const QString format =
            link->Operation == coInsert
                ? QStringLiteral("ADD error no Link El1=[%1:%2]=%3 El2=[%4:%5]=%6")
                : QStringLiteral("DEL error no link El1=[%1:%2]=%3 El2=[%4:%5]=%6");
        // For example, [5:10]=True with [7:3]=False says that the parent was found and the child
        // was not.
        Log(format.arg(QString::number(link->CatalogID1), QString::number(link->ElementID1),
                       TrueFalse(parent), QString::number(link->CatalogID2),
                       QString::number(link->ElementID2), TrueFalse(child)));
      }
    });
  }
  Log(QStringLiteral("Start view update"));
  NotifyViewUpdate(&records);
  Log(QStringLiteral("End view update"));
}

// Joins the template with the element's own text: template T, mark, x and content C, mark, y give
// T, mark, y. Without a template the content is returned as stored. A template without a mark is
// used whole, and content without a mark leaves nothing after the mark.
QString TBaseCatalogClient::GetElementContent(const TBaseElement *element) {
  if (!element) return {};
  const QString content = ReadElementContent(element->ID(), element->GetCatalogID());
  const QString documentType = GetTagValue(QStringLiteral("OVANT_DE_DOCUMENT_TYPE"), content);
  const int skinCatalog = GetTagInt(QStringLiteral("skin_cat"), content, -1);
  const int skinID = GetTagInt(QStringLiteral("skin_id"), content, -1);
  QString skin;
  // An explicit template reference wins over the document type. When skin_cat is absent, its
  // default of -1 makes GetTemplateContent ask each TCatalogSkins in the slots.
  if (skinID > 0 && skinCatalog > 0) {
    skin = ReadElementContent(skinID, skinCatalog);
  } else if (!documentType.isEmpty()) {
    skin = GetTemplateContent(documentType, skinCatalog);
  }
  if (skin.isEmpty()) return content;
  const qsizetype skinEdit = skin.indexOf(kEditMark);
  const qsizetype contentEdit = content.indexOf(kEditMark);
  return (skinEdit < 0 ? skin : skin.left(skinEdit)) + kEditMark +
         (contentEdit < 0 ? QString() : content.mid(contentEdit + kEditMark.size()));
}

QString TBaseCatalogClient::GetTemplateContent(const QString &documentType,
                                               std::int32_t catalogID) {
  if (documentType.isEmpty()) return {};
  std::vector<int> asked;
  if (catalogID < 0) {
    for (int id = 0; id < SlotCount(); ++id)
      if (dynamic_cast<TCatalogSkins *>(GetCatalog(id))) asked.push_back(id);
  } else {
    asked.push_back(catalogID);
  }
  // The loaded catalogs are asked first; the store is searched for the literal tag text only when
  // none of them knows the type.
  for (const int id : asked) {
    if (const auto *skins = dynamic_cast<TCatalogSkins *>(GetCatalog(id))) {
      if (const TSkinElement *found = skins->FindByDocumentType(documentType))
        return ReadElementContent(found->ID(), found->GetCatalogID());
    }
  }
  std::int32_t foundCatalog = 0, foundID = 0;
  const QString tag = QStringLiteral("OVANT_DE_DOCUMENT_TYPE");
  return FindElementContaining(asked, foundCatalog, foundID,
                               QLatin1Char('<') + tag + QLatin1Char('>') + documentType +
                                   QStringLiteral("</") + tag + QLatin1Char('>'));
}

// Collects matches from three sources: stored contents, comments and the catalogs' own search. The
// lock taken here covers only the first and is released before the others run. The first and third
// get the text in lower case, the comments get it as typed.
void TBaseCatalogClient::SearchElements(TElementList &list, const std::vector<int> &catalogIDs,
                                        const QString &text) {
  if (text.isEmpty() || catalogIDs.empty()) return;
  const QString wanted = text.toLower();
  {
    const TStoreLock lock(BridgeLock());
    if (TADOSimpleBridge::IsOpen(&Bridge())) {
      try {
        TSqlParams params;
        const QString sql =
            QStringLiteral(
                "SELECT EL_CAT_ID, EL_ID, EL_CONTENT FROM ELEMENTS WHERE EL_STATE=0 "
                "AND EL_CAT_ID IN ") +
            InList(catalogIDs, params);
        TBridgeSelect rows(Bridge());
        for (rows.Open(sql, params); !rows.Eof(); rows.Next()) {
          const std::int32_t id = rows.FieldAsInteger(1);
          const QString content = rows.FieldAsString(2);
          const qsizetype edit = content.indexOf(kEditMark);
          // Plain text, not a pattern: what was typed matches only itself.
          const QString searched = QString::number(id) + QLatin1Char(' ') +
                                   (edit < 0 ? content : content.mid(edit + kEditMark.size()));
          if (!searched.toLower().contains(wanted)) continue;
          // A row counts only if its element is in the model and visible, since the list holds
          // model elements.
          TBaseElement *element = FindElement(id, rows.FieldAsInteger(0));
          if (element && element->IsVisible()) list.Add(element);
        }
      } catch (const EDbError &e) {
        Log(e.Message());
      }
    }
  }
  // Each source adds what it finds; one that fails keeps none from the others.
  GuardBoundary("TBaseCatalogClient.SearchElements",
                [&] { SearchComments(list, catalogIDs, text); });
  for (const int id : catalogIDs) {
    GuardBoundary("TBaseCatalogClient.SearchElements", [&] {
      if (TBaseCatalog *catalog = GetCatalog(id)) catalog->FindElementsByText(list, wanted);
    });
  }
}

// Looks through the history database and adds nothing without a signed-in user or an open
// database. A database exception goes to the caller, which is why SearchElements guards the call.
void TBaseCatalogClient::SearchComments(TElementList &list, const std::vector<int> &catalogIDs,
                                        const QString &text) {
  if (text.isEmpty() || catalogIDs.empty() || !ResolveCurrentUser() ||
      !TADOSimpleBridge::IsOpen(HistoryBridge()))
    return;
  TSqlParams params;
  QString sql = QStringLiteral(
                    "SELECT CM_ELID, CM_CATID FROM COMMENTS WHERE CM_SER_ID=0 AND CM_NUM_ID=0 AND "
                    "CM_SYSID=0 AND CM_CATID IN ") +
                InList(catalogIDs, params);
  // The connection's LIKE folds every letter's case; the escaped pattern is bound.
  sql += QStringLiteral(" AND CM_CONTENT LIKE ?") + QLatin1String(kSqlLikeEscapeClause);
  // The pattern's placeholder stands after those of InList, so it is bound last.
  params << EscapeSqlLike(text, true);
  TBridgeSelect rows(*HistoryBridge());
  for (rows.Open(sql, params); !rows.Eof(); rows.Next())
    list.AddUnique(FindElement(rows.FieldAsInteger(0), rows.FieldAsInteger(1)));
}
