// libFuzzer target for the catalog change records the server sends: they are parsed,
// merged, written to a real catalog database and applied to the model, and the model
// must then be the one a fresh start reads back from that database.
//
// Input: chunks of a flags byte, a 16-bit little-endian length and that many bytes of a
// catalog message (its 4-byte header, then records). A flags byte with bit 7 set puts
// its message into the state the store had before (written, then loaded); the others
// are the batch of changes. The low seven bits are the message's date.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <QStringList>

#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogElement.h"
#include "catalogs/UnitCatalogRecords.h"
#include "core/base/UnitDbBridges.h"
#include "tests/fuzz/FuzzApplication.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

constexpr std::int32_t kFirstDate = 1000;

struct TMessage {
  QByteArray Text;
  std::int32_t Date;
};

void Run(TADOSimpleBridge &bridge, const char *sql) {
  try {
    bridge.ExecuteCount(QString::fromLatin1(sql));
  } catch (const EDbError &e) {
    FuzzFail(QStringLiteral("store: ") + e.Message());
  }
}

// A model over the store made once for the run. The store's file keeps nothing worth a
// sync to the disk: without one, an input costs what its records cost, not the dozen
// flushes of its transactions (on a disk, four inputs a second).
std::unique_ptr<TBaseCatalogClient> OpenClient() {
  auto client = std::make_unique<TBaseCatalogClient>();
  SetUsersCatalog(client->GetOrCreateCatalog(2));
  client->SetDataFolder(FuzzTempFolder());
  if (!client->Bridge().Open()) FuzzFail(QStringLiteral("store: ") + client->Bridge().LastError());
  Run(client->Bridge(), "PRAGMA synchronous=OFF");
  return client;
}

void Merge(TBaseCatalogClient &client, const std::vector<TMessage> &messages) {
  int number = 1;
  for (const TMessage &m : messages)
    client.ParseChangeMessage(1, number++, m.Text.size(), m.Text, 300, m.Date);
  client.MergeRecords();
  int written = 0;
  QStringList errors;
  // Records the store refuses leave the apply list; the batch itself must commit.
  if (!client.WriteMergedRecords(written, errors))
    FuzzFail(QStringLiteral("batch: ") + errors.join(u'\n'));
}

QString Ref(const TBaseElement *element) {
  return element ? QStringLiteral("%1:%2").arg(element->GetCatalogID()).arg(element->ID())
                 : QStringLiteral("-");
}

// Everything of an element that a view shows or a later record relies on. A link's
// new tag is only stored (the model keeps its parents as they were until the next
// start): after one, the order of the parents is not compared.
QString Describe(const TBaseElement &e, bool parentsInAnyOrder) {
  QString text = QStringLiteral("%1 name=[%2] caption=[%3] flags=%4 priority=%5")
                     .arg(Ref(&e), e.Name(), e.GetCaption())
                     .arg(e.Flags())
                     .arg(e.Priority());
  QStringList parents;
  for (int i = 0; i < e.ParentCount(); ++i) parents << Ref(e.GetParent(i));
  if (parentsInAnyOrder) parents.sort();
  text += QStringLiteral(" parents=") + parents.join(u',');
  text += QStringLiteral(" children=");
  for (int i = 0; i < e.ChildCount(); ++i) text += Ref(e.GetChild(i)) + u',';
  if (const auto *member = dynamic_cast<const TBaseElementCanBeeGrouped *>(&e))
    text += QStringLiteral(" group=") + Ref(member->Group());
  return text;
}

QStringList DescribeModel(const TBaseCatalogClient &client, bool parentsInAnyOrder) {
  QStringList lines;
  for (int id = 0; id < client.SlotCount(); ++id) {
    const TBaseCatalog *catalog = client.GetCatalog(id);
    if (!catalog) continue;
    lines << QStringLiteral("catalog %1").arg(id);
    for (int i = 0; i < catalog->Count(); ++i)
      lines << Describe(*catalog->GetItem(i), parentsInAnyOrder);
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  EnsureFuzzApplication();
  // The database file is made once, with its write-ahead log (kept in the file, so
  // every later connection has it); every input starts from its empty tables.
  auto store = OpenClient();
  if (!store->Bridge().Execute(QStringLiteral("PRAGMA journal_mode=WAL"), QStringLiteral("store")))
    FuzzFail(QStringLiteral("store: ") + store->Bridge().LastError());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  std::vector<TMessage> before, changes;
  for (std::size_t at = 0; at + 3 <= size;) {
    const std::uint8_t flags = data[at];
    const std::size_t length = data[at + 1] | std::size_t(data[at + 2]) << 8;
    at += 3;
    const std::size_t taken = std::min(length, size - at);
    TMessage message{FuzzBytes(data + at, taken), kFirstDate + (flags & 0x7F)};
    (flags & 0x80 ? before : changes).push_back(message);
    at += taken;
  }

  auto model = OpenClient();
  TADOSimpleBridge &bridge = model->Bridge();
  {
    const TBridgeBatch clear(bridge);
    for (const char *table : {"CATALOGS", "ELEMENTS", "LINKS", "PHONES"})
      Run(bridge, (QByteArray("DELETE FROM ") + table).constData());
  }

  if (!before.empty()) {
    Merge(*model, before);
    model->ClearRecords();
    // A store written by earlier runs holds links whose ends never came; the model and
    // the store may differ over those until the ends arrive, so the earlier state here
    // has none.
    Run(bridge,
        "DELETE FROM LINKS WHERE NOT EXISTS (SELECT 1 FROM ELEMENTS WHERE "
        "EL_CAT_ID=LINK_CAT_ID_1 AND EL_ID=LINK_EL_ID_1) OR NOT EXISTS (SELECT 1 FROM "
        "ELEMENTS WHERE EL_CAT_ID=LINK_CAT_ID_2 AND EL_ID=LINK_EL_ID_2)");
    model->LoadAll();
  }

  Merge(*model, changes);
  const TStoreCatalogClient::TApplyList &list = model->ApplyList();
  const bool tagsChanged = std::any_of(list.begin(), list.end(), [](const auto *record) {
    return record->Table == ctLink && record->Operation == coUpdate;
  });
  model->BeginUpdateAll();
  model->ApplyChanges(model->ApplyList());
  model->EndUpdateAll();
  model->ClearRecords();
  const QStringList applied = DescribeModel(*model, tagsChanged);
  model.reset();

  auto reloaded = OpenClient();
  reloaded->LoadAll();
  const QStringList read = DescribeModel(*reloaded, tagsChanged);
  if (applied != read) {
    qsizetype i = 0;
    while (i < applied.size() && i < read.size() && applied[i] == read[i]) ++i;
    FuzzFail(QStringLiteral("the model differs from the store after the changes:\napplied: %1\n"
                            "reloaded: %2")
                 .arg(applied.value(i, QStringLiteral("<none>")),
                      read.value(i, QStringLiteral("<none>"))));
  }
  return 0;
}
