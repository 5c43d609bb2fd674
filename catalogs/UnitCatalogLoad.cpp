// Filling the model from the store, applying merged change records to it, reading an
// element's full content with its template, and searching the store by text.
#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogRecords.h"
#include "catalogs/UnitCatalogSkins.h"
#include "catalogs/UnitElementList.h"
#include "catalogs/UnitTagText.h"
#include "core/UnitErrorGuard.h"
#include "core/base/UnitDbBridges.h"

#include <QElapsedTimer>

#include <set>

namespace {

// Parts a content in two: what stands before the mark may come from a template, what follows it is
// the element's own. GetElementContent and SearchElements both split here.
const QString kEditMark = QStringLiteral("<edit ");

QString TrueFalse(bool value) {
  return value ? QStringLiteral("True") : QStringLiteral("False");
}

QString ElapsedSeconds(const QElapsedTimer &timer) {
  return QString::number(double(timer.nsecsElapsed()) / 1e9, 'f', 3);
}

// The element rows of a load, and the catalogs that first appear while the model is in
// its update bracket (they join the bracket, so they too notify once at its end).
class TElementLoader {
 public:
  explicit TElementLoader(TBaseCatalogClient &client) : client_(client) {}

  void Row(const TBridgeSelect &row) {
    const std::int32_t catalogID = row.FieldAsInteger(0);
    const std::int32_t id = row.FieldAsInteger(1);
    if (!GuardBoundary("TElementLoader.Row", [&] {
          // GetCatalog is asked first to tell a catalog already in the bracket from one made here.
          // Only the new one gets its own BeginUpdate; without it EndUpdateAll would end an update
          // that this catalog never began.
          TBaseCatalog *catalog = client_.GetCatalog(catalogID);
          if (!catalog) {
            catalog = client_.GetOrCreateCatalog(catalogID);
            if (!catalog) throw std::out_of_range("catalog id");
            catalog->BeginUpdate();
          }
          TBaseElement *element =
              catalog->AddElement(id, row.FieldAsString(2), 0, row.FieldAsString(3));
          // The queries do not filter on EL_STATE, so deleted elements enter the model too and
          // carry their state from the row.
          element->SetDeleted(row.FieldAsInteger(4));
        }))
      client_.Log(QStringLiteral("Не удалось добавить элемент id=%1").arg(id));
  }

 private:
  TBaseCatalogClient &client_;
};

const QString kElementColumns =
    QStringLiteral("SELECT EL_CAT_ID, EL_ID, EL_NAME, EL_CONTENT, EL_STATE FROM ELEMENTS");
const QString kLinkColumns = QStringLiteral(
    "SELECT LINK_CAT_ID_1, LINK_EL_ID_1, LINK_CAT_ID_2, LINK_EL_ID_2, LINK_TAG FROM LINKS");

// Gives the child of one LINKS row its parent; a missing end is logged and skipped.
void LinkRow(TBaseCatalogClient &client, const TBridgeSelect &row, bool nameMissingEnds) {
  const int cat1 = row.FieldAsInteger(0), el1 = row.FieldAsInteger(1);
  const int cat2 = row.FieldAsInteger(2), el2 = row.FieldAsInteger(3);
  TBaseElement *parent = client.FindElement(el1, cat1);
  TBaseElement *child = client.FindElement(el2, cat2);
  if (parent && child) {
    child->AddParent(parent, row.FieldAsInteger(4) == 1);
    return;
  }
  if (nameMissingEnds && !parent)
    client.Log(QStringLiteral("Не найден элемент CAT1=%1, EL1=%2").arg(cat1).arg(el1));
  if (nameMissingEnds && !child)
    client.Log(QStringLiteral("Не найден элемент CAT2=%1, EL2=%2").arg(cat2).arg(el2));
  client.Log(QStringLiteral("Связь не установлена CAT1=%1, EL1=%2, CAT2=%3, EL2=%4")
                 .arg(cat1)
                 .arg(el1)
                 .arg(cat2)
                 .arg(el2));
}

}  // namespace

// Loads chosen catalogs in one update bracket, elements first, then the links between the two link
// lists. Every named catalog is asked for before BeginUpdateAll, so that it is in the bracket from
// the start. A catalog named only in a link list must have had its elements loaded earlier, or its
// links are logged and skipped.
void TBaseCatalogClient::LoadCatalogs(const std::vector<int> &linkParentIDs,
                                      const std::vector<int> &linkChildIDs,
                                      const std::vector<int> &elementIDs) {
  QElapsedTimer timer;
  timer.start();
  for (const auto *ids : {&linkParentIDs, &linkChildIDs, &elementIDs})
    for (const int id : *ids) GetOrCreateCatalog(id);
  BeginUpdateAll();
  // After the lock is let go, whatever leaves the load.
  const TScopeExit finish([&] {
    EndUpdateAll();
    Log(QStringLiteral("Кэширование каталога %1 сек").arg(ElapsedSeconds(timer)));
  });
  {
    QMutexLocker lock(&BridgeLock());
    if (TADOSimpleBridge::IsOpen(&Bridge()) && !elementIDs.empty()) {
      TSqlParams params;
      // Id order puts each catalog's rows at the end of its index, one append a row.
      const QString sql = kElementColumns + QStringLiteral(" WHERE EL_CAT_ID IN ") +
                          InList(elementIDs, params) + QStringLiteral(" ORDER BY EL_CAT_ID, EL_ID");
      TElementLoader loader(*this);
      TBridgeSelect rows(Bridge());
      for (rows.Open(sql, params); !rows.Eof(); rows.Next()) loader.Row(rows);
    }
    // Links come after the elements because LinkRow needs both ends in the model. An empty list on
    // either side leaves no possible pair, so the query is skipped.
    if (TADOSimpleBridge::IsOpen(&Bridge()) && !linkParentIDs.empty() && !linkChildIDs.empty()) {
      TSqlParams params;
      QString sql =
          kLinkColumns + QStringLiteral(" WHERE LINK_CAT_ID_1 IN ") + InList(linkParentIDs, params);
      sql += QStringLiteral(" AND LINK_CAT_ID_2 IN ") + InList(linkChildIDs, params);
      TBridgeSelect rows(Bridge());
      for (rows.Open(sql, params); !rows.Eof(); rows.Next()) LinkRow(*this, rows, true);
    }
  }
}

// Loads the whole store in three passes: catalogs, elements, links. With the database closed it
// returns at once, without a log line or a view update.
void TBaseCatalogClient::LoadAll() {
  QElapsedTimer timer;
  timer.start();
  QMutexLocker lock(&BridgeLock());
  if (!TADOSimpleBridge::IsOpen(&Bridge())) return;
  {
    TBridgeSelect rows(Bridge());
    for (rows.Open(QStringLiteral("SELECT CAT_ID FROM CATALOGS")); !rows.Eof(); rows.Next())
      GetOrCreateCatalog(rows.FieldAsInteger(0));
  }
  BeginUpdateAll();
  {
    // The bracket covers the elements only: it ends with this block, also on an exception, and the
    // links below are added outside it. NotifyViewUpdateAll at the end tells the views of the
    // finished load.
    const TScopeExit endUpdate([this] { EndUpdateAll(); });
    TElementLoader loader(*this);
    TBridgeSelect rows(Bridge());
    for (rows.Open(kElementColumns + QStringLiteral(" ORDER BY EL_CAT_ID, EL_ID")); !rows.Eof();
         rows.Next())
      loader.Row(rows);
  }
  TBridgeSelect rows(Bridge());
  for (rows.Open(kLinkColumns); !rows.Eof(); rows.Next()) LinkRow(*this, rows, false);
  // rows lives to the end of the method, past the unlock, so it is closed by hand while the
  // bridge's lock is still held.
  rows.Close();
  lock.unlock();
  Log(QStringLiteral("Кэширование каталога %1 сек").arg(ElapsedSeconds(timer)));
  NotifyViewUpdateAll();
}

// Applies the records in list order, telling their kinds apart by cast. A link finds its ends only
// if their elements are already in the model, so their inserts must stand before it. The views are
// told once, after the last record, with the whole list, including records that changed nothing.
void TBaseCatalogClient::ApplyChanges(const TApplyList &records) {
  for (TCustomCatalogStoreObject *record : records) {
    // One bad record must not keep the others from the model.
    GuardBoundary("TBaseCatalogClient.ApplyChanges", [&] {
      if (auto *catalog = dynamic_cast<TCatalogStoreObject *>(record)) {
        if (catalog->Operation == coInsert) GetOrCreateCatalog(catalog->CatalogID);
      } else if (auto *element = dynamic_cast<TElementStoreObject *>(record)) {
        if (element->Operation == coInsert) {
          if (TBaseCatalog *target = GetOrCreateCatalog(element->CatalogID))
            target->AddElement(element->ElementID, element->Name, 0, element->Content)
                ->SetDeleted(element->State);
          return;
        }
        TBaseElement *found = FindElement(element->ElementID, element->CatalogID);
        // An update or delete of an element the model does not hold is dropped without a log line.
        // The return leaves only the lambda, so the loop goes on.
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
        // Shows which end was missing, as catalog id and element id. An insert with parent 10:7
        // present and child 2:5 absent logs El1=[10:7]=True El2=[2:5]=False.
        const QString format =
            link->Operation == coInsert
                ? QStringLiteral("ADD error no Link El1=[%1:%2]=%3 El2=[%4:%5]=%6")
                : QStringLiteral("DEL error no link El1=[%1:%2]=%3 El2=[%4:%5]=%6");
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

// Joins the element's stored content with its template: the template gives the part before the
// edit mark, the element the part after it. When no template is found the content comes back as
// read.
QString TBaseCatalogClient::GetElementContent(const TBaseElement *element) {
  if (!element) return {};
  const QString content = ReadElementContent(element->ID(), element->GetCatalogID());
  const QString documentType = GetTagValue(QStringLiteral("OVANT_DE_DOCUMENT_TYPE"), content);
  const int skinCatalog = GetTagInt(QStringLiteral("skin_cat"), content, -1);
  const int skinID = GetTagInt(QStringLiteral("skin_id"), content, -1);
  QString skin;
  // Both ids must be positive. With skin_id missing the document type decides, searched in
  // skin_cat if that is given and in every skin catalog if it is -1. A named template that reads
  // empty is not replaced by one for the document type.
  if (skinID > 0 && skinCatalog > 0) {
    skin = ReadElementContent(skinID, skinCatalog);
  } else if (!documentType.isEmpty()) {
    skin = GetTemplateContent(documentType, skinCatalog);
  }
  if (skin.isEmpty()) return content;
  const qsizetype skinEdit = skin.indexOf(kEditMark);
  const qsizetype contentEdit = content.indexOf(kEditMark);
  // Writing M for the mark, template T1 M T2 and content C1 M C2 give T1 M C2. A template without
  // the mark is put whole in front of it; a content without the mark adds nothing after it.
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
  // The model is asked first, and the first catalog that knows the type wins. A catalog that is
  // not a TCatalogSkins is passed over here but still takes part in the store search below.
  for (const int id : asked) {
    if (const auto *skins = dynamic_cast<TCatalogSkins *>(GetCatalog(id))) {
      if (const TSkinElement *found = skins->FindByDocumentType(documentType))
        return ReadElementContent(found->ID(), found->GetCatalogID());
    }
  }
  std::int32_t foundCatalog = 0, foundID = 0;
  const QString tag = QStringLiteral("OVANT_DE_DOCUMENT_TYPE");
  // The value has to stand directly between its opening and closing tags, so asking for type 7
  // does not match 17 or 70.
  return FindElementContaining(asked, foundCatalog, foundID,
                               QLatin1Char('<') + tag + QLatin1Char('>') + documentType +
                                   QStringLiteral("</") + tag + QLatin1Char('>'));
}

// Adds to the list from three sources: stored contents, comments and the catalogs in the model.
// The first and last compare in lower case; SearchComments gets the text as typed, since its LIKE
// folds case itself.
void TBaseCatalogClient::SearchElements(TElementList &list, const std::vector<int> &catalogIDs,
                                        const QString &text) {
  if (text.isEmpty() || catalogIDs.empty()) return;
  const QString wanted = text.toLower();
  {
    QMutexLocker lock(&BridgeLock());
    if (TADOSimpleBridge::IsOpen(&Bridge())) {
      try {
        TSqlParams params;
        const QString sql =
            QStringLiteral(
                "SELECT EL_CAT_ID, EL_ID, EL_CONTENT FROM ELEMENTS WHERE EL_STATE=0 "
                "AND EL_CAT_ID IN ") +
            InList(catalogIDs, params);
        TBridgeSelect rows(Bridge());
        // The match is made here and not in SQL, over the id and the part of the content after the
        // edit mark. Typing 42 finds element 42, but also 142 and a content that holds 42.
        for (rows.Open(sql, params); !rows.Eof(); rows.Next()) {
          const std::int32_t id = rows.FieldAsInteger(1);
          const QString content = rows.FieldAsString(2);
          const qsizetype edit = content.indexOf(kEditMark);
          // Plain text, not a pattern: what was typed matches only itself.
          const QString searched = QString::number(id) + QLatin1Char(' ') +
                                   (edit < 0 ? content : content.mid(edit + kEditMark.size()));
          if (!searched.toLower().contains(wanted)) continue;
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

// Adds the elements whose comments contain the text. It reads through HistoryBridge and adds
// nothing without a current user or with that connection closed.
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
  params << EscapeSqlLike(text, true);
  TBridgeSelect rows(*HistoryBridge());
  // Several comments of one element bring several rows, and the store search may have listed the
  // element already, hence AddUnique.
  for (rows.Open(sql, params); !rows.Eof(); rows.Next())
    list.AddUnique(FindElement(rows.FieldAsInteger(0), rows.FieldAsInteger(1)));
}
