// The phone book and its stored object: the mapping of tags to contacts, the rebuild after
// the object changed, and local saves and deletions reaching the tags and SEROBJ.
#include "catalogs/UnitPhoneCard.h"
#include "catalogs/UnitPhoneNumbers.h"
#include "tests/catalogs/PhoneBookFixture.h"

#include <QRegularExpression>

namespace {

class PhoneBookSync : public PhoneBookFixture {
 protected:
  // The stored row of the data folder, as another installation left it.
  void LoadFixtureObject() {
    StoreRow(Fixture("phonebook_serobj.txt"));
    Open();
  }
  int SyncNotices() {
    int notices = 0;
    Catalog()->OnChange = [&](TBaseCatalog *, const TElementList &) { ++notices; };
    sync->SyncPhoneBook();
    Catalog()->OnChange = nullptr;
    return notices;
  }
};

TEST_F(PhoneBookSync, StoredObjectMapsToContactsAndBackUnchanged) {
  LoadFixtureObject();
  ASSERT_EQ(Catalog()->Count(), 2);  // the tags "abc" and "0" name no contact
  const TPhoneCntElement *ivanov = Contact(1001);
  ASSERT_NE(ivanov, nullptr);
  EXPECT_EQ(ivanov->Name(), QStringLiteral("Иванов Пётр Сергеевич"));
  EXPECT_EQ(ivanov->Email(), QStringLiteral("ivanov@agro.ru"));
  EXPECT_EQ(ivanov->Link(), QStringLiteral("http://agro.ru/?a=1&b=2"));
  EXPECT_EQ(ivanov->GetDefaultPhoneKind(), ptWork);
  EXPECT_EQ(Numbers(ivanov, ptMobile), QStringLiteral("+79131112233,+79134445566"));
  EXPECT_EQ(Numbers(ivanov, ptWork), QStringLiteral("83832123456"));
  EXPECT_EQ(Numbers(ivanov, ptFax), QStringLiteral("83832123457"));
  EXPECT_TRUE(ivanov->IsVisible());
  EXPECT_FALSE(ivanov->IsPlaceholder());
  const TPhoneCntElement *sidorova = Contact(1002);
  ASSERT_NE(sidorova, nullptr);
  EXPECT_EQ(sidorova->Name(), QStringLiteral("Сидорова Анна"));
  EXPECT_EQ(sidorova->GetDefaultPhoneKind(), ptOther);
  EXPECT_EQ(Numbers(sidorova, ptInner), QStringLiteral("205"));
  EXPECT_EQ(Numbers(sidorova, ptHome), QStringLiteral("+73832000000"));

  // Each contact's card gives back its tag's value byte for byte, so saving an unchanged
  // contact writes nothing and uploads nothing.
  for (const std::int32_t id : {1001, 1002}) {
    QString card;
    Contact(id)->GetContentXml(card);
    EXPECT_EQ(EncodePhoneBookValue(card), Tag(id)->Value) << id;
  }
  EXPECT_FALSE(object->UploadPending());
  EXPECT_EQ(SyncNotices(), 0);  // nothing changed: no notice either
}

TEST_F(PhoneBookSync, NewerServerCopyUpdatesAddsAndRemovesInOneNotice) {
  LoadFixtureObject();
  const auto encode = [](const QString &name, const QString &mobile) {
    TPhoneNumbers numbers;
    numbers.Add(mobile, ptMobile);
    QString card;
    BuildPhoneCardXml(name, QString(), QString(), card, numbers, ptMobile);
    return EncodePhoneBookValue(card);
  };
  // 1001 changed elsewhere, 1002 removed elsewhere, 1003 new.
  object->ApplyServerCopy(
      100, QStringLiteral("<1001>%1</1001>\r\n<1003>%2</1003>\r\n")
               .arg(encode(QStringLiteral("Иванов П. С."), QStringLiteral("+79130000001")),
                    encode(QStringLiteral("Ёлкин"), QStringLiteral("+79130000003"))));
  EXPECT_EQ(SyncNotices(), 1);
  EXPECT_EQ(Contact(1001)->Name(), QStringLiteral("Иванов П. С."));
  EXPECT_EQ(Numbers(Contact(1001), ptMobile), QStringLiteral("+79130000001"));
  EXPECT_EQ(Numbers(Contact(1001), ptFax), QString());
  EXPECT_TRUE(Contact(1002)->IsDeleted());
  ASSERT_NE(Contact(1003), nullptr);
  EXPECT_EQ(Contact(1003)->Name(), QStringLiteral("Ёлкин"));
  EXPECT_TRUE(Contact(1003)->IsVisible());
  EXPECT_FALSE(Contact(1003)->IsPlaceholder());

  // Saved again on another installation with another card, a removed contact comes back.
  object->ApplyServerCopy(200, QStringLiteral("<1002>%1</1002>\r\n")
                                   .arg(encode(QStringLiteral("Сидорова А."),
                                               QStringLiteral("+79130000002"))));
  sync->SyncPhoneBook();
  EXPECT_TRUE(Contact(1002)->IsVisible());
  EXPECT_EQ(Contact(1002)->Name(), QStringLiteral("Сидорова А."));
  EXPECT_TRUE(Contact(1001)->IsDeleted());
  EXPECT_TRUE(Contact(1003)->IsDeleted());
}

TEST_F(PhoneBookSync, OutsizedOrUndecodableTagsChangeNothingTheyShouldNot) {
  LoadFixtureObject();
  // A card beyond the bound is not taken, and its contact is not taken for deleted.
  object->Tags().WriteString(QStringLiteral("1001"),
                             QString(TPhoneBookSync::kMaxTagValueLength + 1, QLatin1Char('A')));
  // Junk that is no Base64 gives an empty card, not a crash.
  object->Tags().WriteString(QStringLiteral("1004"), QStringLiteral("<<&&>>"));
  sync->SyncPhoneBook();
  EXPECT_EQ(Contact(1001)->Name(), QStringLiteral("Иванов Пётр Сергеевич"));
  EXPECT_TRUE(Contact(1001)->IsVisible());
  ASSERT_NE(Contact(1004), nullptr);
  EXPECT_EQ(Contact(1004)->Numbers().Count(), 0);
}

TEST_F(PhoneBookSync, SaveAndDeleteWriteDatedTagsThatReachSerobjAndSurviveARestart) {
  TPhoneNumbers numbers;
  AddPhoneNumbersFromList(QStringLiteral("+7 913 111-22-33, 8 (383) 212-34-56"), ptMobile,
                          numbers);
  TPhoneContactData data;
  data.Name = QStringLiteral("Петров Иван");
  data.Email = QStringLiteral("petrov@mail.ru");
  data.Comment = QStringLiteral("звонить после 10   \n ");
  data.Numbers = &numbers;
  data.DefaultKind = ptMobile;
  TPhoneCntElement *saved = sync->SaveContact(nullptr, data);
  ASSERT_NE(saved, nullptr);
  const std::int32_t id = saved->ID();
  EXPECT_GT(id, 1000);
  EXPECT_EQ(Numbers(saved, ptMobile), QStringLiteral("+79131112233,83832123456"));
  EXPECT_EQ(comments.Comments[id], QStringLiteral("звонить после 10"));
  ASSERT_NE(Tag(id), nullptr);
  EXPECT_GT(Tag(id)->Date, 0u);
  QString card;
  saved->GetContentXml(card);
  EXPECT_EQ(DecodePhoneBookValue(Tag(id)->Value), card);
  EXPECT_TRUE(object->UploadPending());
  EXPECT_TRUE(StoredText().contains(QStringLiteral("<%1 date=\"%2\">%3</%1>")
                                        .arg(id)
                                        .arg(Tag(id)->Date)
                                        .arg(Tag(id)->Value)));

  // An empty name is saved as a new contact's name, not as nothing.
  data.Name = QStringLiteral("  ");
  EXPECT_EQ(sync->SaveContact(nullptr, data)->Name(), QStringLiteral("Новый контакт"));

  Open();  // the next start: the contact comes from SEROBJ
  ASSERT_NE(Contact(id), nullptr);
  EXPECT_EQ(Contact(id)->Name(), QStringLiteral("Петров Иван"));
  EXPECT_TRUE(Contact(id)->IsVisible());

  object->Tags().AddTag(PhoneBookTagName(id), Tag(id)->Value, 5);  // an old date, to see it move
  EXPECT_TRUE(DeletePhoneContact(Contact(id)));
  EXPECT_TRUE(Contact(id)->IsDeleted());
  EXPECT_EQ(Tag(id)->Value, QString());
  EXPECT_GT(Tag(id)->Date, 5u);
  EXPECT_EQ(comments.Comments[id], QString());
  EXPECT_EQ(phone.Refreshes, 1);
  EXPECT_TRUE(StoredText().contains(QStringLiteral("<%1 date=\"%2\"></%1>").arg(id).arg(Tag(id)->Date)));
  // The emptied tag waits for its upload; a rebuild meanwhile keeps the contact deleted.
  sync->SyncPhoneBook();
  EXPECT_TRUE(Contact(id)->IsDeleted());
  Open();
  EXPECT_TRUE(Contact(id)->IsDeleted());
}

TEST_F(PhoneBookSync, DeleteRefusesWhatIsNoContactOfThePhoneBook) {
  TBaseElement *user = client.GetOrCreateCatalog(cidUsers)->AddElement(1001, "Иванов", 0, {});
  EXPECT_FALSE(DeletePhoneContact(nullptr));
  EXPECT_FALSE(DeletePhoneContact(user));
  EXPECT_FALSE(user->IsDeleted());
  EXPECT_EQ(object->Tags().GetCount(), 0);
  TPhoneContactData data;
  data.Name = QStringLiteral("Контакт");
  TPhoneCntElement *contact = sync->SaveContact(nullptr, data);
  SetPhoneBookSync(nullptr);  // no directory viewer
  EXPECT_FALSE(DeletePhoneContact(contact));
  EXPECT_FALSE(contact->IsDeleted());
}

}  // namespace
