/*
 * Feeds a catalog client raw change messages and checks the result twice, in the model in memory
 * and in the rows of a real database in a temporary folder. The fixture's Receive takes a batch
 * the whole way: parse, merge, write, then apply to the model what was written. Tests that look
 * between those steps call them one by one in the same order. Reopen puts a new client on the same
 * folder, which shows what the store alone can bring back. A derived fixture adds a few users
 * whose texts differ just enough to tell the search rules apart.
 */
#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogFuncs.h"
#include "catalogs/UnitCatalogRecords.h"
#include "catalogs/UnitCatalogUsers.h"
#include "catalogs/UnitElementList.h"
#include "core/UnitOvantHandler.h"
#include "core/base/UnitDbBridges.h"
#include "tests/catalogs/CatalogMessageBuilder.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the global
// namespace, where QString is declared. Moved into the anonymous namespace below, it would no
// longer be picked up and failed comparisons would not print as quoted text.
void PrintTo(const QString &text, std::ostream *os) {
  *os << '"' << text.toStdString() << '"';
}

namespace {

using B = CatalogMessageBuilder;

// GoogleTest builds a new fixture object for every test, so a folder, its database and the
// collected log lines belong to one test and cannot leak into the next.
class CatalogStore : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here or inside Reopen makes GoogleTest skip the test body, so no test runs
    // without its folder or with a closed database.
    ASSERT_TRUE(dir.isValid());
    Reopen();
  }

  // The new client starts with no elements in its model; a test that wants them back calls
  // LoadCatalogs. SetUsersCatalog is a free function, not a member, so it has to be told the
  // catalog again for each new client. When a test body calls Reopen, a failed ASSERT leaves this
  // function but not the test.
  void Reopen() {
    client = std::make_unique<TBaseCatalogClient>();
    client->OnLog = [this](QObject *, const QString &text) { log << text; };
    SetUsersCatalog(client->GetOrCreateCatalog(cidUsers));
    client->SetDataFolder(dir.path());
    ASSERT_TRUE(client->Bridge().Open()) << client->Bridge().LastError().toStdString();
  }

  // What the receiver's worker does with one batch, then the hand-back to the model.
  int Receive(const QByteArray &text, std::int32_t number = 1, std::int32_t date = 1000) {
    // The first two arguments come back in the log as MSG=1:number. The last one is the date that
    // ranks records of the same element and ends up in EL_DATE.
    client->ParseChangeMessage(1, number, text.size(), text, 1001, date);
    client->MergeRecords();
    int written = 0;
    QStringList errors;
    client->WriteMergedRecords(written, errors);
    // Gathered over all calls, so that a wrong count can be printed together with the causes.
    writeErrors << errors;
    // After the write ApplyList holds the records that went into the store, so the model is never
    // ahead of the database. With nothing written the model is left alone and the records are not
    // cleared here, which lets a failed batch wait for the next one.
    if (written > 0 && !client->ApplyList().empty()) {
      client->BeginUpdateAll();
      client->ApplyChanges(client->ApplyList());
      client->EndUpdateAll();
      // ApplyList hands out pointers to records, so clearing has to wait until they have been
      // applied.
      client->ClearRecords();
    }
    return written;
  }

  int Count(const QString &sql) { return client->Bridge().SelectInteger(sql, -1); }

  // What a window sees of the model: names, flags, the ordered parents and the set of
  // children (their order follows the order links arrived in, which trees do not show).
  QString Snapshot(const std::vector<int> &catalogs) {
    // A catalog the client does not have adds no lines, because the loop tests the pointer before
    // asking for Count. Elements keep the catalog's own index order, so two snapshots are equal
    // only if that order is equal too.
    QStringList lines;
    for (const int id : catalogs) {
      const TBaseCatalog *catalog = client->GetCatalog(id);
      for (int i = 0; catalog && i < catalog->Count(); ++i) {
        const TBaseElement *e = catalog->GetItem(i);
        QStringList parents, children;
        for (int p = 0; p < e->ParentCount(); ++p) parents << GetElementRefText(e->GetParent(p));
        for (int c = 0; c < e->ChildCount(); ++c) children << GetElementRefText(e->GetChild(c));
        children.sort();
        lines << QStringLiteral("%1 %2 del=%3 vis=%4 pri=%5 P[%6] C[%7]")
                     .arg(GetElementRefText(e), e->Name(), QString::number(e->IsDeleted()),
                          QString::number(e->IsVisible()), QString::number(e->Priority()),
                          parents.join(','), children.join(','));
      }
    }
    return lines.join(QLatin1Char('\n'));
  }

  // Declared before the client and therefore destroyed after it: the folder is still there while
  // the client goes away.
  QTemporaryDir dir;
  std::unique_ptr<TBaseCatalogClient> client;
  QStringList log;
  QStringList writeErrors;
};

TEST_F(CatalogStore, MessageIsParsedMergedWrittenAppliedAndReloaded) {
  B first;
  first.Catalog(B::Insert, cidRegions, QStringLiteral("Регионы"))
      .Element(B::Insert, cidRegions, 1, QStringLiteral("Омская обл."))
      .Element(B::Insert, cidRegions, 2, QStringLiteral("Тара"))
      .Element(B::Insert, cidOrgs, 10, QStringLiteral("Элеватор"),
               QStringLiteral("<phone>123-45-67</phone>"))
      .Element(B::Insert, cidOrgs, 11, QStringLiteral("Мельница"))
      .Link(B::Insert, cidRegions, 1, cidRegions, 2, 1)
      .Link(B::Insert, cidRegions, 2, cidOrgs, 10, 1)
      .Link(B::Insert, cidRegions, 1, cidOrgs, 11, 1);
  // One catalog, four elements and three links make eight rows.
  EXPECT_EQ(Receive(first.Text()), 8);

  B second;
  second
      .Element(B::Update, cidOrgs, 10, QStringLiteral("Элеватор №1"),
               QStringLiteral("<phone>123-45-67</phone><hide></hide>"))
      .Element(B::Delete, cidOrgs, 11)
      .Catalog(B::Delete, cidRegions)
      .Link(B::Delete, cidRegions, 1, cidOrgs, 11, 1)
      .Link(B::Insert, cidRegions, 1, cidOrgs, 10, 0);
  // Five records go in and four are written. The one left out is the deletion of the catalog,
  // whose row is still counted below.
  EXPECT_EQ(Receive(second.Text(), 2, 2000), 4) << writeErrors.join('\n').toStdString();

  TBaseElement *elevator = client->FindElement(10, cidOrgs);
  ASSERT_NE(elevator, nullptr);
  EXPECT_EQ(elevator->Name(), QStringLiteral("Элеватор №1"));
  // Both links stand, but the new one to region 1 was sent with 0 as its last number and the older
  // one to region 2 with 1. The tree goes on placing the element under region 2.
  EXPECT_EQ(elevator->GetTreeParent(), client->FindElement(2, cidRegions));
  EXPECT_EQ(elevator->ParentCount(), 2);
  EXPECT_TRUE(client->FindElement(11, cidOrgs)->IsDeleted());
  EXPECT_EQ(client->FindElement(11, cidOrgs)->ParentCount(), 0);
  EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM CATALOGS")), 1) << "deletions never written";
  // Deleting an element sets EL_STATE to 1 in its row, while deleting a link takes the parent away
  // from the model.
  EXPECT_EQ(Count(QStringLiteral("SELECT EL_STATE FROM ELEMENTS WHERE EL_ID=11")), 1);
  EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM ELEMENTS")), 4) << "rows are never removed";
  // The phone 123-45-67 from the content is stored as its digits.
  EXPECT_EQ(Count(QStringLiteral("SELECT PH_NUMB FROM PHONES WHERE PH_ELID=10")), 1234567);

  // This state was built by applying changes one after another; the state after Reopen is built
  // from rows. Equal snapshots show that both ways lead to the same model.
  const QString before = Snapshot({cidOrgs, cidRegions});
  Reopen();
  client->LoadCatalogs({cidRegions}, {cidOrgs, cidRegions}, {cidOrgs, cidRegions});
  EXPECT_EQ(Snapshot({cidOrgs, cidRegions}), before);
  // The first list passed to LoadCatalogs names one catalog, and one caching line is expected for
  // it.
  EXPECT_TRUE(log.filter(QStringLiteral("Кэширование каталога")).size() == 1);
}

TEST_F(CatalogStore, TruncatedOrGarbledRecordsLeaveTheStoreUntouched) {
  B good;
  good.Element(B::Insert, cidRegions, 1, QStringLiteral("Омск"));
  ASSERT_EQ(Receive(good.Text()), 1);

  B garbled;  // a name length that runs past its body, and an operation that does not exist
  // The first body gives id 5, catalog 3 and a name length of 1000, yet two bytes follow. The
  // second is complete but carries operation 9.
  garbled.Raw(B::Insert, 2, B::Int(5) + B::Int(3) + B::Int(1000) + B::Int(0) + "ab")
      .Raw(9, 2, B::Int(6) + B::Int(3) + B::Int(0) + B::Int(0));
  EXPECT_EQ(Receive(garbled.Text(), 2), 0);
  B cut;
  cut.Element(B::Insert, cidRegions, 7, QStringLiteral("обрезанный"));
  QByteArray truncated = cut.Text();
  // Three bytes off the end leave the single record shorter than it was built, and it must be
  // dropped whole, not stored with a shortened name.
  truncated.chop(3);
  EXPECT_EQ(Receive(truncated, 3), 0);
  B unknownTable;
  // The element behind the unknown table is well formed, and still nothing is written: after a
  // table it does not know, the client takes no more from that message.
  unknownTable.Raw(B::Insert, 7, B::Int(1))
      .Element(B::Insert, cidRegions, 8, QStringLiteral("после"));
  EXPECT_EQ(Receive(unknownTable.Text(), 4), 0);
  EXPECT_EQ(Receive(QByteArray("HD"), 5), 0) << "shorter than the header";

  // The row is the one from the good message. An empty record list shows that dropped records do
  // not wait to be tried with the next batch.
  EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM ELEMENTS")), 1);
  EXPECT_EQ(client->RecordCount(), 0);
  // The log is not emptied between messages, so each filter counts over the whole test and expects
  // its own line once.
  EXPECT_EQ(log.filter(QStringLiteral("dropped with message=Длина строки превышает")).size(), 1);
  EXPECT_EQ(log.filter(QStringLiteral("MSG=1:3 Class=TElementStoreObject dropped")).size(), 1);
  EXPECT_EQ(log.filter(QStringLiteral("MSG=1:4 Class=UNKNOWN dropped Header.opTable=7")).size(), 1);
}

TEST_F(CatalogStore, CoalescingKeepsOneRecordPerElementWithItsLastState) {
  B batch;
  batch
      .Element(B::Insert, cidUsers, 5, QStringLiteral("Иванов"),
               QStringLiteral("<cellular>8 913 1</cellular>"))
      .Element(B::Delete, cidUsers, 5)  // insert then delete: one insert, stored deleted
      .Element(B::Insert, cidRegions, 1, QStringLiteral("старое"))
      .Element(B::Update, cidRegions, 1, QStringLiteral("новое"),
               QStringLiteral("<el_priority>4</el_priority>"))
      .Element(B::Delete, cidRegions, 2)
      .Element(B::Update, cidRegions, 2, QStringLiteral("после удаления"));
  // The steps are called by hand because the merged records must be looked at before the write,
  // which cuts ApplyList down to what was stored.
  client->ParseChangeMessage(1, 1, batch.Text().size(), batch.Text(), 1001, 1000);
  ASSERT_EQ(client->RecordCount(), 6);
  ASSERT_EQ(client->MergeRecords(), 3);
  // The indexes rely on merged records keeping the order in which their elements first arrived:
  // user 5, region 1, region 2.
  const auto *deletedUser = dynamic_cast<TElementStoreObject *>(client->ApplyList()[0]);
  ASSERT_NE(deletedUser, nullptr);
  EXPECT_EQ(deletedUser->Operation, coInsert);
  EXPECT_EQ(deletedUser->State, 1);
  const auto *updated = dynamic_cast<TElementStoreObject *>(client->ApplyList()[1]);
  // An insert followed by an update stays an insert, since the store has no row to update yet, but
  // takes the later name.
  EXPECT_EQ(updated->Operation, coInsert);
  EXPECT_EQ(updated->Name, QStringLiteral("новое"));
  EXPECT_EQ(client->ApplyList()[2]->Operation, coDelete)
      << "the update after the delete is dropped";

  int written = 0;
  QStringList errors;
  // True means that the batch was committed, not that every record went in; a refused record shows
  // in the count and in errors.
  EXPECT_TRUE(client->WriteMergedRecords(written, errors));
  EXPECT_EQ(written, 2) << "a delete of a row the store never had is refused";
  EXPECT_EQ(Count(QStringLiteral("SELECT EL_STATE FROM ELEMENTS WHERE EL_CAT_ID=2 AND EL_ID=5")),
            1);
  // The deletion reaches the user's phone rows as well, though it was merged into an insert.
  EXPECT_EQ(Count(QStringLiteral("SELECT PH_DELST FROM PHONES WHERE PH_ELID=5")), 1);
  EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM ELEMENTS WHERE EL_NAME='новое'")), 1);
}

TEST_F(CatalogStore, UpdateMergedWithADeleteShowsDeleted) {
  B insert;
  insert.Element(B::Insert, cidRegions, 1, QStringLiteral("Омск"));
  ASSERT_EQ(Receive(insert.Text()), 1);
  B batch;
  // Here the row is already stored, so the pair must end as one write that marks it deleted, in
  // the store and in the model alike.
  batch.Element(B::Update, cidRegions, 1, QStringLiteral("Омск-2"))
      .Element(B::Delete, cidRegions, 1);
  ASSERT_EQ(Receive(batch.Text(), 2), 1);
  EXPECT_EQ(Count(QStringLiteral("SELECT EL_STATE FROM ELEMENTS WHERE EL_ID=1")), 1);
  EXPECT_TRUE(client->FindElement(1, cidRegions)->IsDeleted());
}

TEST_F(CatalogStore, FailedStatementsReportTheirCause) {
  B batch;
  batch.Link(B::Insert, cidRegions, 1, cidRegions, 2, 1)
      .Link(B::Insert, cidRegions, 1, cidRegions, 2, 1)
      .Element(B::Update, cidRegions, 99, QStringLiteral("x"));
  client->ParseChangeMessage(1, 1, batch.Text().size(), batch.Text(), 1001, 1000);
  // The two equal links are not merged with each other; the second is left for the store's unique
  // key to refuse.
  ASSERT_EQ(client->MergeRecords(), 3);
  int written = 0;
  QStringList errors;
  EXPECT_TRUE(client->WriteMergedRecords(written, errors));
  EXPECT_EQ(written, 1);
  ASSERT_EQ(errors.size(), 2);
  // The element arrived last but its error comes first, so elements are written before links.
  EXPECT_TRUE(errors[0].contains(QStringLiteral("UpdateCount=0"))) << errors[0].toStdString();
  EXPECT_TRUE(errors[1].contains(QStringLiteral("UNIQUE"))) << errors[1].toStdString();
  EXPECT_EQ(client->ApplyList().size(), 1u);
}

TEST_F(CatalogStore, BatchThatCannotCommitLeavesTheStoreAsItWas) {
  // RAISE(ROLLBACK) makes SQLite end the whole transaction inside the statement. The row of
  // element 1, inserted before it, is lost with it, and element 900 must not slip in afterwards on
  // its own.
  ASSERT_TRUE(client->Bridge().Execute(
      QStringLiteral("CREATE TRIGGER fail_batch BEFORE INSERT ON ELEMENTS WHEN NEW.EL_ID=666 "
                     "BEGIN SELECT RAISE(ROLLBACK, 'disk gone'); END"),
      QStringLiteral("test")));
  B batch;
  batch.Element(B::Insert, cidRegions, 1, QStringLiteral("до"))
      .Element(B::Insert, cidRegions, 666, QStringLiteral("сбой"))
      .Element(B::Insert, cidRegions, 900, QStringLiteral("после"));
  client->ParseChangeMessage(1, 1, batch.Text().size(), batch.Text(), 1001, 1000);
  client->MergeRecords();
  int written = 0;
  QStringList errors;
  EXPECT_FALSE(client->WriteMergedRecords(written, errors));
  EXPECT_EQ(written, 0);
  EXPECT_TRUE(client->ApplyList().empty()) << "nothing may reach the model";
  EXPECT_EQ(client->RecordCount(), 3) << "kept for the next batch";
  EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM ELEMENTS")), 0);

  ASSERT_TRUE(
      client->Bridge().Execute(QStringLiteral("DROP TRIGGER fail_batch"), QStringLiteral("test")));
  // This message brings no records of its own, so the three rows written are the ones kept from
  // the failed batch.
  EXPECT_EQ(Receive(QByteArray("HDR!"), 2), 3)
      << "the next batch writes them together with its own";
  EXPECT_NE(client->FindElement(900, cidRegions), nullptr);
}

TEST_F(CatalogStore, UserPhonesAreWrittenDefaultKindFirst) {
  struct Case {
    std::int32_t id;
    const char *content;
    QStringList rows;  // PH_IID PH_TYPE PH_NUMB PH_NUMB7 PH_DELST
  };
  // In the first case 8-905-765 43 21 becomes 89057654321, and its last seven digits, 7654321,
  // fill PH_NUMB7. An extension follows a # and does not count towards those seven. A number as
  // short as 2001 stays as it is, and 0000002 keeps its leading zeros.
  const Case cases[] = {
      {77,
       "<defaultphone>cellular</defaultphone><cellular>+7 (913) 123-45-67, 8-905-765 43 21"
       "</cellular><user_phone>1234567 доб. 89</user_phone>",
       {"0 3 79131234567 1234567 0", "1 3 89057654321 7654321 0", "2 4 1234567#89 1234567 0"}},
      // The default key comes late in the key order: it still goes first.
      {78,
       "<short_pellmar>2001</short_pellmar><cellular>89131112233</cellular>"
       "<home_phone>8 3812 44-55-66</home_phone><defaultphone>home_phone</defaultphone>",
       {"0 5 83812445566 2445566 0", "1 1 2001 2001 0", "2 3 89131112233 1112233 0"}},
      // A key of no phone kind is read as the default all the same, as "other".
      {79,
       "<defaultphone>dacha</defaultphone><user_phone>3812000001</user_phone>"
       "<dacha>89130000002</dacha>",
       {"0 0 89130000002 0000002 0", "1 4 3812000001 2000001 0"}},
  };
  B batch;
  for (const Case &c : cases)
    batch.Element(B::Insert, cidUsers, c.id, QStringLiteral("Петров"), QString::fromUtf8(c.content));
  // The count is of element records: three, although eight phone rows come out of them.
  ASSERT_EQ(Receive(batch.Text()), int(std::size(cases)));
  for (const Case &c : cases) {
    TBridgeSelect rows(client->Bridge());
    rows.Open(QStringLiteral("SELECT PH_IID, PH_TYPE, PH_NUMB, PH_NUMB7, PH_DELST FROM PHONES "
                             "WHERE PH_ELID=? ORDER BY PH_IID"),
              {c.id});
    QStringList got;
    for (; !rows.Eof(); rows.Next())
      got << QStringLiteral("%1 %2 %3 %4 %5")
                 .arg(rows.FieldAsString(0), rows.FieldAsString(1), rows.FieldAsString(2),
                      rows.FieldAsString(3), rows.FieldAsString(4));
    // Joined into one text, so that a missing, extra or misplaced row shows against the full
    // expected list.
    EXPECT_EQ(got.join(QStringLiteral(" | ")), c.rows.join(QStringLiteral(" | "))) << c.content;
  }
}

TEST_F(CatalogStore, NewestRecordOfAnElementWinsWhateverTheArrivalOrder) {
  B before;
  // Elements 2 and 3 get rows in advance and element 1 does not, which gives the merge both
  // situations to deal with.
  before.Element(B::Insert, cidRegions, 2, QStringLiteral("было"))
      .Element(B::Insert, cidRegions, 3, QStringLiteral("было"));
  ASSERT_EQ(Receive(before.Text(), 1, 500), 2);

  // One batch of two messages; the later one (by date) arrives first.
  B newer, older;
  newer.Element(B::Update, cidRegions, 1, QStringLiteral("новое"))
      .Element(B::Update, cidRegions, 2, QStringLiteral("новое"))
      .Element(B::Delete, cidRegions, 3);
  older.Element(B::Insert, cidRegions, 1, QStringLiteral("старое"))
      .Element(B::Update, cidRegions, 2, QStringLiteral("старое"))
      .Element(B::Update, cidRegions, 3, QStringLiteral("старое"));
  // This message is only parsed; its records wait until Receive parses the older one and merges
  // both.
  client->ParseChangeMessage(1, 3, newer.Text().size(), newer.Text(), 1001, 2000);
  EXPECT_EQ(Receive(older.Text(), 2, 1000), 3) << writeErrors.join('\n').toStdString();

  // The older insert and the newer update of element 1 must give a new row with the newer name,
  // although no row was there to update.
  EXPECT_EQ(client->FindElement(1, cidRegions)->Name(), QStringLiteral("новое"));
  EXPECT_EQ(client->FindElement(2, cidRegions)->Name(), QStringLiteral("новое"));
  EXPECT_TRUE(client->FindElement(3, cidRegions)->IsDeleted());
  EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM ELEMENTS WHERE EL_NAME='новое' AND "
                                 "EL_DATE=2000")),
            2);
  EXPECT_EQ(Count(QStringLiteral("SELECT EL_STATE FROM ELEMENTS WHERE EL_ID=3")), 1);
  Reopen();
  // The third list alone is enough to bring the elements back from their rows.
  client->LoadCatalogs({}, {}, {cidRegions});
  EXPECT_EQ(client->FindElement(1, cidRegions)->Name(), QStringLiteral("новое"));
  EXPECT_TRUE(client->FindElement(3, cidRegions)->IsDeleted());
}

TEST_F(CatalogStore, ApplyingSkipsWhatTheModelLacks) {
  B batch;
  batch.Link(B::Insert, cidRegions, 50, cidRegions, 51, 1)
      .Element(B::Update, cidRegions, 52, QStringLiteral("нет"));
  client->ParseChangeMessage(1, 1, batch.Text().size(), batch.Text(), 1001, 1000);
  client->MergeRecords();
  // The write is skipped because it would refuse the update of element 52, which has no row,
  // before the model ever saw it. The link is reported with the presence of both its ends, and the
  // update does not create an element.
  client->ApplyChanges(client->ApplyList());
  EXPECT_EQ(client->FindElement(52, cidRegions), nullptr);
  EXPECT_EQ(
      log.filter(QStringLiteral("ADD error no Link El1=[3:50]=False El2=[3:51]=False")).size(), 1);
}

TEST_F(CatalogStore, ContentIsReadWithItsTemplate) {
  B batch;
  batch
      .Element(B::Insert, cidRegSkins, 1, QStringLiteral("шаблон"),
               QStringLiteral(
                   "<OVANT_DE_DOCUMENT_TYPE>ORG</OVANT_DE_DOCUMENT_TYPE><html>head<edit a=1>"))
      .Element(B::Insert, cidSkins, 2, QStringLiteral("другой"),
               QStringLiteral("<p>other<edit b=2>"))
      .Element(B::Insert, cidOrgs, 10, QStringLiteral("типом"),
               QStringLiteral("<OVANT_DE_DOCUMENT_TYPE>ORG</OVANT_DE_DOCUMENT_TYPE>"))
      .Element(B::Insert, cidOrgs, 11, QStringLiteral("ссылкой"),
               QStringLiteral(
                   "<OVANT_DE_DOCUMENT_TYPE>ORG</OVANT_DE_DOCUMENT_TYPE><skin_cat>14</skin_cat>"
                   "<skin_id>2</skin_id>x<edit v=3>"))
      .Element(B::Insert, cidOrgs, 12, QStringLiteral("без"), QStringLiteral("plain"));
  ASSERT_EQ(Receive(batch.Text()), 5);
  // The template is found by the shared document type. Its text is kept up to the opening of its
  // edit part, and what follows comes from the element; this element has no edit part, so nothing
  // follows.
  EXPECT_EQ(client->GetElementContent(client->FindElement(10, cidOrgs)),
            QStringLiteral("<OVANT_DE_DOCUMENT_TYPE>ORG</OVANT_DE_DOCUMENT_TYPE><html>head<edit "));
  // The skin tags name the template directly and win over the document type. The template gives
  // the text before the edit part, the element gives v=3, and the element's own x before it is
  // dropped.
  EXPECT_EQ(client->GetElementContent(client->FindElement(11, cidOrgs)),
            QStringLiteral("<p>other<edit v=3>"));
  EXPECT_EQ(client->GetElementContent(client->FindElement(12, cidOrgs)), QStringLiteral("plain"));
  EXPECT_EQ(client->GetElementContent(nullptr), QString());
  EXPECT_EQ(client->GetTemplateContent(QStringLiteral("NONE"), -1), QString());

  Reopen();  // no model: the template is found in the store alone
  EXPECT_EQ(client->GetTemplateContent(QStringLiteral("ORG"), 4).left(6), QStringLiteral("<OVANT"));
}

class CatalogSearch : public CatalogStore {
 protected:
  void SetUp() override {
    // The base must run first, since Receive needs the client it creates.
    CatalogStore::SetUp();
    B batch;
    batch
        .Element(B::Insert, cidUsers, 501, QStringLiteral("ИВАНОВ И.И."),
                 QStringLiteral("<fio>ИВАНОВ Иван</fio>"))
        .Element(B::Insert, cidUsers, 502, QStringLiteral("Скидка"),
                 QStringLiteral("скидка 50% на_всё"))
        .Element(B::Insert, cidUsers, 503, QStringLiteral("Похожий"),
                 QStringLiteral("скидка 50 процентов наXвсё"))
        .Element(B::Insert, cidUsers, 504, QStringLiteral("Скрытый"),
                 QStringLiteral("<hide>1</hide>ИВАНОВ"))
        .Element(B::Insert, cidUsers, 505, QStringLiteral("Шаблонный"),
                 QStringLiteral("Иванов<edit только петров>"));
    ASSERT_EQ(Receive(batch.Text()), 5);
  }

  // Ids are sorted so that the expectations do not depend on the order in which the search lists
  // its hits.
  std::vector<int> Found(const QString &text) {
    TElementList list;
    client->SearchElements(list, {cidUsers}, text);
    std::vector<int> ids;
    for (int i = 0; i < list.Count(); ++i) ids.push_back(list.GetItem(i)->ID());
    std::sort(ids.begin(), ids.end());
    return ids;
  }
};

TEST_F(CatalogSearch, CyrillicCaseFoldsAndWildcardsAreLiteral) {
  // User 504 holds the name too but is hidden, and user 505 has it before the edit part, where it
  // is not searched.
  EXPECT_EQ(Found(QStringLiteral("иван")), std::vector<int>{501});
  // As an SQL wildcard, 50% would also match the 50 процентов of user 503, and the underscore
  // below would match its X.
  EXPECT_EQ(Found(QStringLiteral("50%")), std::vector<int>{502});
  EXPECT_EQ(Found(QStringLiteral("на_всё")), std::vector<int>{502});
  EXPECT_EQ(Found(QStringLiteral("%")), std::vector<int>{502});
  EXPECT_EQ(Found(QStringLiteral("503")), std::vector<int>{503}) << "the id is searched too";
  EXPECT_EQ(Found(QStringLiteral("петров")), std::vector<int>{505});
  EXPECT_TRUE(Found(QString()).empty());
}

TEST_F(CatalogSearch, CommentsMatchCaseInsensitiveAndLiterally) {
  TADOSimpleBridge history(dir.filePath(QStringLiteral("history.mdb")));
  ASSERT_TRUE(history.Open());
  // The bridge is opened on a fresh file, so the test has to create the table that the search
  // reads.
  ASSERT_TRUE(history.Execute(
      QStringLiteral("CREATE TABLE COMMENTS (CM_ELID INTEGER, CM_CATID INTEGER, CM_SER_ID INTEGER, "
                     "CM_NUM_ID INTEGER, CM_SYSID INTEGER, CM_CONTENT TEXT)"),
      QStringLiteral("test")));
  const struct {
    int id;
    const char *text;
  } comments[] = {{503, "звонил ИВАНОВУ"}, {502, "100% надёжен"}, {502, "ещё раз 100%"}};
  for (const auto &c : comments)
    ASSERT_TRUE(history.Execute(QStringLiteral("INSERT INTO COMMENTS VALUES (?, 2, 0, 0, 0, ?)"),
                                QStringLiteral("test"), {c.id, QString::fromUtf8(c.text)}));
  client->SetHistoryBridge(&history);
  client->SetCurrentUserID(501);

  auto comments_of = [&](const char *text) {
    TElementList list;
    client->SearchComments(list, {cidUsers}, QString::fromUtf8(text));
    std::vector<int> ids;
    for (int i = 0; i < list.Count(); ++i) ids.push_back(list.GetItem(i)->ID());
    return ids;
  };
  EXPECT_EQ(comments_of("иванову"), std::vector<int>{503});
  // Two comments of user 502 match, but the list is one of elements.
  EXPECT_EQ(comments_of("100%"), std::vector<int>{502}) << "listed once";
  // With the underscore as a wildcard, 1_0 would match 100%.
  EXPECT_TRUE(comments_of("1_0").empty());
  // The text stands in a comment on user 503 and not in his card, so the element search looks
  // through the comments as well.
  EXPECT_EQ(Found(QStringLiteral("иванову")), std::vector<int>{503});
  // The history database is a local and is destroyed before the fixture's client, which must not
  // keep a pointer to it.
  client->SetHistoryBridge(nullptr);
}

}  // namespace
