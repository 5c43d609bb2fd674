// The personal phone book over real parts: a catalog client's phone book catalog, the
// stored phone-book object of a container on a real history database made from its
// script, and recording stand-ins for the comment store and the soft-phone.
#pragma once

#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogPhones.h"
#include "catalogs/UnitPhoneBook.h"
#include "catalogs/UnitPhoneBookLinks.h"
#include "connection/UnitOnlineObjContainer.h"
#include "core/base/UnitDbBridges.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <memory>
#include <optional>
#include <vector>

// googletest finds this overload by argument lookup and uses it to print strings when a comparison
// fails.
void PrintTo(const QString &text, std::ostream *os);

class TRecordingComments : public TElementCommentStore {
 public:
  QString GetElementComment(const TBaseElement &element) override {
    // Reading an unknown ID adds an empty entry and returns it, so an element without a comment
    // gives an empty string. The key is the ID alone, without the catalog.
    return Comments[element.ID()];
  }
  void SetElementComment(const TBaseElement &element, const QString &text) override {
    Comments[element.ID()] = text;
  }
  std::map<std::int32_t, QString> Comments;
};

class TRecordingSoftPhone : public TPhoneBookSoftPhone {
 public:
  void RefreshCallHistory() override { ++Refreshes; }
  void AddFavourite(TBaseElement *element) override { Favourites.push_back(element); }
  int Refreshes = 0;
  // Borrowed pointers, kept in the order they were added.
  std::vector<TBaseElement *> Favourites;
};

class PhoneBookFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    Open();
    commentsUp.emplace(ElementCommentStoreUp, comments);
    phoneUp.emplace(PhoneBookSoftPhoneUp, phone);
  }
  void TearDown() override {
    // The sync object outlives TearDown as a member, so the global pointer is cleared before it is
    // destroyed.
    SetPhoneBookSync(nullptr);
    commentsUp.reset();
    phoneUp.reset();
  }

  // The container and the phone book over the database, as after a sign-in.
  void Open() {
    // The sync works on an object owned by the container, and the container uses the bridge, so
    // they are dropped in that order. The catalog client is not rebuilt: contacts already in its
    // catalog are still there after a second Open.
    sync.reset();
    objects.reset();
    // The same path each time, so a later call reads what an earlier one stored.
    db = std::make_unique<TADOSimpleBridge>(dir.filePath(QStringLiteral("history.mdb")));
    db->SetScriptResource(QStringLiteral("SQL_HISTORY"));
    ASSERT_TRUE(db->Open()) << db->LastError().toStdString();
    objects = std::make_unique<TOnlineObjContainer>();
    objects->SetBridge(db.get());
    object = objects->GetObjInfo(OnlineObjId(okPhoneBook));
    sync = std::make_unique<TPhoneBookSync>(object, Catalog());
    SetPhoneBookSync(sync.get());
    sync->SyncPhoneBook();
  }

  // Writes straight to the table, past the container; call Open afterwards to have the row loaded.
  void StoreRow(const QString &text) {
    ASSERT_TRUE(db->Execute(QStringLiteral("INSERT INTO SEROBJ VALUES(?, 0, 7, 0, ?)"),
                            QStringLiteral("SEROBJ"),
                            {static_cast<qint32>(OnlineObjId(okPhoneBook)), text}))
        << db->LastError().toStdString();
  }
  // Reads the database rather than the object in memory, so it proves that a change was really
  // written. No row gives an empty string.
  QString StoredText() {
    TBridgeSelect row(*db);
    row.Open(QStringLiteral("SELECT SO_SERCNT FROM SEROBJ WHERE SO_ID=?"),
             {static_cast<qint32>(OnlineObjId(okPhoneBook))});
    return row.Eof() ? QString() : row.FieldAsString(0);
  }
  static QString Fixture(const char *name) {
    QFile file(QStringLiteral(OVANT_TEST_DATA_DIR "/") + QLatin1String(name));
    // ASSERT cannot be used in a function that returns a value, so a missing file is reported and
    // the text comes back empty.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return QString::fromUtf8(file.readAll());
  }

  TBaseCatalog *Catalog() { return client.GetCatalog(cidPhoneContacts); }
  TPhoneCntElement *Contact(std::int32_t id) {
    // Null both when the ID is unknown and when the element is of another type.
    return dynamic_cast<TPhoneCntElement *>(Catalog()->FindByID(id));
  }
  QString Numbers(const TPhoneCntElement *contact, int kind) {
    QString text;
    contact->Numbers().GetNumbersOfKind(kind, QStringLiteral(","), text);
    return text;
  }
  const TSyncTag *Tag(std::int32_t id) { return object->Tags().FindTag(PhoneBookTagName(id)); }

  // Declared first, so the folder is removed only after the database inside it has been closed.
  QTemporaryDir dir;
  TBaseCatalogClient client;
  std::unique_ptr<TADOSimpleBridge> db;
  std::unique_ptr<TOnlineObjContainer> objects;
  // Owned by the container and fetched anew by each Open; a copy kept from before would dangle.
  TOnlineObjInfo *object = nullptr;
  std::unique_ptr<TPhoneBookSync> sync;
  TRecordingComments comments;
  TRecordingSoftPhone phone;
  std::optional<TWayUpInstall<TElementCommentStore>> commentsUp;
  std::optional<TWayUpInstall<TPhoneBookSoftPhone>> phoneUp;
};
