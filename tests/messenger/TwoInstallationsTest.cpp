// Two installations of one user against one message service on loopback keep his element
// comments, his call history and his phone book in step: what one of them writes arrives
// at the other through the service, and what anybody else addressed to him does not
// change his data.
#include "catalogs/UnitCatalogID.h"
#include "catalogs/UnitFormPhoneContact.h"
#include "catalogs/UnitPhoneBook.h"
#include "catalogs/UnitPhoneBookLinks.h"
#include "catalogs/UnitPhoneNumbers.h"
#include "controls/UnitFlatStyle.h"
#include "controls/UnitWTButtons.h"
#include "core/UnitErrorGuard.h"
#include "core/UnitOvantHandler.h"
#include "core/base/UnitStrUtils.h"
#include "tests/messenger/SyncServiceFixture.h"

#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using PeerUnits::Message;

QByteArray CommentText(std::int32_t elementId, std::int32_t catalogId, const QString &text) {
  return BuildCommentRecord(
      TCommentRecord{elementId, catalogId, 0, 0, 0, WideToAnsi1251(text)});
}

TEST(TwoInstallations, CommentWrittenOnOneIsShownOnTheOtherAndAStrangersIsKeptAside) {
  SyncService service;
  Installation here(service);  // made first: its comments serve the directory window
  Installation there(service);
  ASSERT_EQ(GetControlComments(), &here.comments);
  TElementCommentStore *store = GetElementCommentStore();
  ASSERT_TRUE(store);
  TBaseElement *partner = here.catalogs.GetOrCreateCatalog(cidUsers)->AddElement(
      1001, QStringLiteral("Иванов"), 0, QString());
  ASSERT_TRUE(partner);
  ASSERT_TRUE(here.SyncComments());
  ASSERT_TRUE(there.SyncComments());

  const QString text = QStringLiteral("Надёжный партнёр, платит в срок");
  ASSERT_TRUE(there.comments.SetComment(1001, cidUsers, text));
  ASSERT_TRUE(PumpUntil([&] { return there.comments.Pending().empty(); }))
      << there.peer.Failures().toStdString();
  EXPECT_EQ(service.RecordCount(rtComments), 1u);
  // Somebody else's comments addressed to this user: on an element of his own and on
  // one he has none for.
  service.AddRecord(Message{2, 70, kSyncStranger, rtComments, service.LastDate(), 0,
                            CommentText(1001, cidUsers, QStringLiteral("чужой"))});
  service.AddRecord(Message{2, 71, kSyncStranger, rtComments, service.LastDate(), 0,
                            CommentText(1002, cidUsers, QStringLiteral("тоже чужой"))});
  EXPECT_EQ(store->GetElementComment(*partner), QString());

  ASSERT_TRUE(here.SyncComments());
  EXPECT_EQ(store->GetElementComment(*partner), text);
  EXPECT_EQ(here.Count(QStringLiteral("SELECT count(*) FROM COMMENTS")), 1);
  EXPECT_EQ(here.Count(QStringLiteral("SELECT count(*) FROM COMMENTS WHERE CM_ELID=1001 AND "
                                      "CM_CATID=? AND CM_STATE=0"),
                       {cidUsers}),
            1);
  EXPECT_EQ(here.Count(QStringLiteral("SELECT count(*) FROM UNKNOWNMSGS WHERE UN_SENDER=? AND "
                                      "UN_TYPE=?"),
                       {kSyncStranger, rtComments}),
            2);

  // Changed through the directory window's store, it goes back the other way and
  // replaces the version the service held.
  store->SetElementComment(*partner, QStringLiteral("Сменил банк"));
  ASSERT_TRUE(PumpUntil([&] { return here.comments.Pending().empty(); }))
      << here.peer.Failures().toStdString();
  ASSERT_TRUE(PumpUntil([&] { return !service.Deleted().empty(); }));
  EXPECT_EQ(service.Deleted(), (std::vector<std::pair<std::int32_t, std::int32_t>>{{1, 101}}));
  ASSERT_TRUE(there.SyncComments());
  EXPECT_EQ(there.comments.GetComment(1001, cidUsers), QStringLiteral("Сменил банк"));
  EXPECT_EQ(there.Count(QStringLiteral("SELECT count(*) FROM COMMENTS")), 1);
  EXPECT_TRUE(here.peer.Failures().isEmpty()) << here.peer.Failures().toStdString();
  EXPECT_TRUE(there.peer.Failures().isEmpty()) << there.peer.Failures().toStdString();
}

// The installation holds that many comments, all in step, and has nothing to send; the
// service holds that many comment records.
void ExpectCommentsInStep(Installation &at, int rows, SyncService &service, std::size_t records) {
  EXPECT_EQ(at.Count(QStringLiteral("SELECT count(*) FROM COMMENTS")), rows);
  EXPECT_EQ(at.Count(QStringLiteral("SELECT count(*) FROM COMMENTS WHERE CM_STATE=0")), rows);
  EXPECT_TRUE(at.comments.Pending().empty());
  EXPECT_EQ(service.RecordCount(rtComments), records);
}

TEST(TwoInstallations, CommentStoredWithinTheNewestSecondHeldComesAndTheHeldOneIsNotAppliedAgain) {
  SyncService service;
  Installation here(service);
  Installation there(service);
  ASSERT_TRUE(here.SyncComments());
  ASSERT_TRUE(there.SyncComments());
  const auto sentFromThere = [&] {
    return PumpUntil([&] { return there.comments.Pending().empty(); });
  };
  ASSERT_TRUE(there.comments.SetComment(1001, cidUsers, QStringLiteral("первый")));
  ASSERT_TRUE(sentFromThere()) << there.peer.Failures().toStdString();
  const std::int32_t second = service.LastDate();
  ASSERT_TRUE(here.SyncComments());
  ASSERT_EQ(here.comments.GetComment(1001, cidUsers), QStringLiteral("первый"));

  // Here the comment is changed within that second before the next sign-in; there
  // another one is stored within it too.
  here.comments.Reset();
  ASSERT_TRUE(here.comments.SetComment(1001, cidUsers, QStringLiteral("здесь"), second));
  service.KeepSecond();
  ASSERT_TRUE(there.comments.SetComment(1002, cidUsers, QStringLiteral("второй")));
  ASSERT_TRUE(sentFromThere()) << there.peer.Failures().toStdString();
  ASSERT_EQ(service.LastDate(), second);

  ASSERT_TRUE(here.SyncComments());
  EXPECT_EQ(service.Starts(rtComments).back(), second);
  EXPECT_EQ(here.comments.GetComment(1002, cidUsers), QStringLiteral("второй"));
  // The held record came again and was skipped, so the change made here stands and goes
  // out in place of it.
  EXPECT_EQ(here.comments.GetComment(1001, cidUsers), QStringLiteral("здесь"));
  ASSERT_TRUE(PumpUntil([&] { return here.comments.Pending().empty(); }))
      << here.peer.Failures().toStdString();
  ASSERT_TRUE(PumpUntil([&] { return !service.Deleted().empty(); }));
  EXPECT_EQ(service.Deleted(), (std::vector<std::pair<std::int32_t, std::int32_t>>{{1, 101}}));
  EXPECT_EQ(service.RecordCount(rtComments), 2u);

  // Fetched again from the newest second downloaded: its own record comes back, and
  // nothing is added, changed or sent.
  ASSERT_TRUE(here.SyncComments());
  EXPECT_EQ(service.Starts(rtComments).back(), second);
  ExpectCommentsInStep(here, 2, service, 2);
  ASSERT_TRUE(there.SyncComments());
  EXPECT_EQ(there.comments.GetComment(1001, cidUsers), QStringLiteral("здесь"));
  EXPECT_TRUE(here.peer.Failures().isEmpty()) << here.peer.Failures().toStdString();
  EXPECT_TRUE(there.peer.Failures().isEmpty()) << there.peer.Failures().toStdString();
}

TEST(TwoInstallations, CommentStoredThereBeforeOneSentHereIsFetchedAndTheOwnOneChangesNothing) {
  SyncService service;
  Installation here(service);
  Installation there(service);
  ASSERT_TRUE(here.SyncComments());
  ASSERT_TRUE(there.SyncComments());
  const auto sent = [](Installation &from, std::int32_t elementId, const QString &text) {
    return from.comments.SetComment(elementId, cidUsers, text) &&
           PumpUntil([&] { return from.comments.Pending().empty(); });
  };
  // Both online; here the download waits for the next sign-in.
  ASSERT_TRUE(sent(there, 1001, QStringLiteral("оттуда"))) << there.peer.Failures().toStdString();
  ASSERT_TRUE(sent(there, 1002, QStringLiteral("там раньше")));
  ASSERT_TRUE(sent(here, 1002, QStringLiteral("здесь позже"))) << here.peer.Failures().toStdString();
  const std::int32_t sentHere = service.LastDate();

  ASSERT_TRUE(here.SyncComments());
  EXPECT_EQ(service.Starts(rtComments).back(), 1);
  EXPECT_EQ(here.comments.GetComment(1001, cidUsers), QStringLiteral("оттуда"));
  EXPECT_EQ(here.comments.GetComment(1002, cidUsers), QStringLiteral("здесь позже"));
  // Its own record comes again with the next download and changes nothing.
  ASSERT_TRUE(here.SyncComments());
  EXPECT_EQ(service.Starts(rtComments).back(), sentHere);
  ExpectCommentsInStep(here, 2, service, 3);
  ASSERT_TRUE(there.SyncComments());
  EXPECT_EQ(there.comments.GetComment(1002, cidUsers), QStringLiteral("здесь позже"));
  EXPECT_TRUE(here.peer.Failures().isEmpty()) << here.peer.Failures().toStdString();
  EXPECT_TRUE(there.peer.Failures().isEmpty()) << there.peer.Failures().toStdString();
}

// A call as the phone's history writes it: new, not yet sent.
void AddCall(Installation &at, std::int32_t id, const QString &number) {
  ASSERT_TRUE(at.database.Execute(
      QStringLiteral("INSERT INTO SIPCALLS VALUES (?, 0, 0, 1, 0, ?, 65, '', ?, '', ?, 0)"),
      QStringLiteral("AddCall"), {id, kSyncStart - 3600 + id, number, kCallAdded}))
      << at.database.LastError().toStdString();
}

QString Calls(Installation &at) {
  QStringList list;
  TBridgeSelect rows(at.database);
  for (rows.Open(QStringLiteral("SELECT SC_ID, SC_OUT1, SC_DURATION, SC_NUMBER, SC_NUMBER7, "
                                "SC_SYNCSTATE FROM SIPCALLS ORDER BY SC_ID"));
       !rows.Eof(); rows.Next()) {
    QStringList fields;
    for (int i = 0; i < 6; ++i) fields << rows.FieldAsString(i);
    list << fields.join(u' ');
  }
  return list.join(u',');
}

// True once the service holds that many call records and the installation has sent all.
bool CallsSent(SyncService &service, Installation &from, std::size_t records) {
  return PumpUntil([&] {
    return service.RecordCount(rtCallHistory) == records &&
           from.Count(QStringLiteral("SELECT count(*) FROM SIPCALLS WHERE SC_SYNCSTATE>0")) == 0;
  });
}

TEST(TwoInstallations, CallHistoryOfOneReachesTheOtherClearAllIncluded) {
  SyncService service;
  Installation here(service);
  Installation there(service);
  ASSERT_TRUE(here.SyncComments());
  ASSERT_TRUE(there.SyncComments());
  there.calls.SendTimer()->setInterval(10);
  // A send that finds nothing to claim sends nothing and leaves the next one free to go.
  there.calls.Send();
  EXPECT_EQ(service.RecordCount(rtCallHistory), 0u);

  AddCall(there, 1, QStringLiteral("+74951234567"));
  AddCall(there, 2, QStringLiteral("+79131112233#12"));
  AddCall(there, 3, QStringLiteral("205"));
  there.calls.Changed();
  ASSERT_TRUE(CallsSent(service, there, 1)) << there.peer.Failures().toStdString();
  ASSERT_TRUE(here.SyncComments());
  EXPECT_EQ(Calls(here), QStringLiteral("1 1 65 +74951234567 1234567 0,"
                                        "2 1 65 +79131112233#12 1112233 0,"
                                        "3 1 65 205 205 0"));
  // Its own message comes back with its second and changes nothing.
  ASSERT_TRUE(there.SyncComments());
  EXPECT_EQ(there.Count(QStringLiteral("SELECT count(*) FROM SIPCALLS")), 3);

  // A call of this installation that came after the others stays when they are cleared.
  AddCall(here, 10, QStringLiteral("+74957654321"));
  // One deleted, then the whole list cleared, in one message.
  ASSERT_TRUE(there.database.Execute(QStringLiteral("UPDATE SIPCALLS SET SC_SYNCSTATE=2 WHERE "
                                                    "SC_ID=3"),
                                     QStringLiteral("test")));
  ASSERT_TRUE(there.database.Execute(QStringLiteral("UPDATE SIPCALLS SET SC_SYNCSTATE=3 WHERE "
                                                    "SC_ID<3"),
                                     QStringLiteral("test")));
  there.calls.Changed();
  ASSERT_TRUE(CallsSent(service, there, 2)) << there.peer.Failures().toStdString();
  EXPECT_EQ(Calls(there), QString());
  ASSERT_TRUE(here.SyncComments());
  EXPECT_EQ(Calls(here), QStringLiteral("10 1 65 +74957654321  1"));
  EXPECT_TRUE(here.peer.Failures().isEmpty()) << here.peer.Failures().toStdString();
  EXPECT_TRUE(there.peer.Failures().isEmpty()) << there.peer.Failures().toStdString();
}

TEST(TwoInstallations, CallStoredWithinTheNewestSecondHeldComesAndTheHeldOnesChangeNothing) {
  SyncService service;
  Installation here(service);
  Installation there(service);
  ASSERT_TRUE(here.SyncComments());
  ASSERT_TRUE(there.SyncComments());
  here.calls.SendTimer()->setInterval(10);
  there.calls.SendTimer()->setInterval(10);
  // What the phone's list hears, up to a mark posted after it.
  int told = 0;
  bool marked = false;
  constexpr std::uint32_t kMark = AppEventRangeLast;  // no listener of its own
  TOvantEvents listener;
  listener.OnEvent = [&](QObject *, TMessage &m) {
    told += m.Msg == evCallHistoryChanged;
    marked = marked || m.Msg == kMark;
  };
  const auto toldSoFar = [&] {
    marked = false;
    EXPECT_TRUE(PostAppEvent(kMark, 0, 0));
    EXPECT_TRUE(PumpUntil([&] { return marked; }));
    return told;
  };

  AddCall(there, 1, QStringLiteral("+74951234567"));
  there.calls.Changed();
  ASSERT_TRUE(CallsSent(service, there, 1)) << there.peer.Failures().toStdString();
  const std::int32_t second = service.LastDate();
  ASSERT_TRUE(here.SyncComments());
  ASSERT_EQ(here.calls.LastDate(), std::uint32_t(second));
  ASSERT_EQ(toldSoFar(), 1);

  service.KeepSecond();
  AddCall(there, 2, QStringLiteral("205"));
  there.calls.Changed();
  ASSERT_TRUE(CallsSent(service, there, 2)) << there.peer.Failures().toStdString();
  ASSERT_EQ(service.LastDate(), second);
  ASSERT_TRUE(here.SyncComments());
  EXPECT_EQ(service.Starts(rtCallHistory).back(), second);
  EXPECT_EQ(Calls(here), QStringLiteral("1 1 65 +74951234567 1234567 0,2 1 65 205 205 0"));
  // Told although the newest second stayed where it was.
  EXPECT_EQ(toldSoFar(), 2);

  // Both come again: nothing changes, nobody is told and nothing goes back.
  ASSERT_TRUE(here.SyncComments());
  EXPECT_EQ(service.Starts(rtCallHistory).back(), second);
  EXPECT_EQ(Calls(here), QStringLiteral("1 1 65 +74951234567 1234567 0,2 1 65 205 205 0"));
  EXPECT_EQ(toldSoFar(), 2);
  ASSERT_TRUE(PumpUntil([&] { return !here.calls.SendTimer()->isActive(); }));
  // The next call made here is the only record it sends; the second moves on when that
  // record comes back with a download, not with its confirmation.
  AddCall(here, 10, QStringLiteral("+74957654321"));
  here.calls.Changed();
  ASSERT_TRUE(CallsSent(service, here, 3)) << here.peer.Failures().toStdString();
  EXPECT_EQ(here.calls.LastDate(), std::uint32_t(second));
  ASSERT_TRUE(here.SyncComments());
  EXPECT_EQ(service.Starts(rtCallHistory).back(), second);
  EXPECT_EQ(here.calls.LastDate(), std::uint32_t(service.LastDate()));
  EXPECT_EQ(ReadSysDate(rtCallHistory, &here.database), service.LastDate());
  EXPECT_EQ(service.RecordCount(rtCallHistory), 3u);
  EXPECT_TRUE(here.peer.Failures().isEmpty()) << here.peer.Failures().toStdString();
  EXPECT_TRUE(there.peer.Failures().isEmpty()) << there.peer.Failures().toStdString();
}

TEST(TwoInstallations, CallSentThereBeforeOneSentHereIsFetchedOnceAndTheOwnOneChangesNothing) {
  SyncService service;
  Installation here(service);
  Installation there(service);
  ASSERT_TRUE(here.SyncComments());
  ASSERT_TRUE(there.SyncComments());
  here.calls.SendTimer()->setInterval(10);
  there.calls.SendTimer()->setInterval(10);
  // Both online; here the download waits for the next sign-in.
  AddCall(there, 1, QStringLiteral("+74951234567"));
  there.calls.Changed();
  ASSERT_TRUE(CallsSent(service, there, 1)) << there.peer.Failures().toStdString();
  AddCall(here, 10, QStringLiteral("205"));
  here.calls.Changed();
  ASSERT_TRUE(CallsSent(service, here, 2)) << here.peer.Failures().toStdString();
  const std::int32_t sentHere = service.LastDate();

  // The own call as the phone wrote it (no short number): its record changed nothing.
  const QString both = QStringLiteral("1 1 65 +74951234567 1234567 0,10 1 65 205  0");
  ASSERT_TRUE(here.SyncComments());
  EXPECT_EQ(service.Starts(rtCallHistory).back(), 1);
  EXPECT_EQ(Calls(here), both);
  ASSERT_TRUE(here.SyncComments());
  EXPECT_EQ(service.Starts(rtCallHistory).back(), sentHere);
  EXPECT_EQ(Calls(here), both);
  ASSERT_TRUE(PumpUntil([&] { return !here.calls.SendTimer()->isActive(); }));
  EXPECT_EQ(service.RecordCount(rtCallHistory), 2u);
  EXPECT_TRUE(here.peer.Failures().isEmpty()) << here.peer.Failures().toStdString();
}

QString Numbers(const TPhoneCntElement *contact, int kind) {
  QString text;
  contact->Numbers().GetNumbersOfKind(kind, QStringLiteral(","), text);
  return text;
}

TPhoneCntElement *Contact(Installation &at, std::int32_t id) {
  return dynamic_cast<TPhoneCntElement *>(at.phoneBook.Catalog()->FindByID(id));
}

TEST(TwoInstallations, PhoneContactEditedOnOneReachesTheOtherWithAllItsNumbers) {
  SyncService service;
  Installation here(service);  // its comments take the contact's comment
  Installation there(service);
  TOnlineObjInfo *object = here.objects.GetObjInfo(OnlineObjId(okPhoneBook));
  ASSERT_TRUE(here.SyncObjects());
  ASSERT_TRUE(there.SyncObjects());
  ASSERT_TRUE(here.SyncComments());
  ASSERT_TRUE(there.SyncComments());

  TPhoneNumbers numbers;
  numbers.Add(QStringLiteral("+79131112233"), ptMobile);
  numbers.Add(QStringLiteral("+79134445566"), ptMobile);
  numbers.Add(QStringLiteral("3301"), ptPellmar);
  numbers.Add(QStringLiteral("205"), ptInner);
  numbers.Add(QStringLiteral("83832123456"), ptWork);
  numbers.Add(QStringLiteral("+73832000000"), ptHome);
  numbers.Add(QStringLiteral("83832123457"), ptFax);
  numbers.Add(QStringLiteral("112"), ptOther);
  TPhoneContactData data;
  data.Name = QStringLiteral("Петров Иван");
  data.Email = QStringLiteral("petrov@agro.ru");
  data.Link = QStringLiteral("http://agro.ru/?a=1&b=2");
  data.Comment = QStringLiteral("звонить после 10");
  data.Numbers = &numbers;
  data.DefaultKind = ptInner;
  TPhoneCntElement *saved = here.phoneBook.SaveContact(nullptr, data);
  ASSERT_TRUE(saved);
  const std::int32_t id = saved->ID();
  ASSERT_TRUE(PumpUntil([&] {
    return service.ObjectDate(OnlineObjId(okPhoneBook)) != 0 && !object->UploadPending();
  })) << here.peer.Failures().toStdString();

  // The next sign-in there brings the service's copy; the directory rebuilds from it.
  ASSERT_TRUE(there.SyncObjects());
  there.phoneBook.SyncPhoneBook();
  const TPhoneCntElement *copy = Contact(there, id);
  ASSERT_TRUE(copy);
  EXPECT_TRUE(copy->IsVisible());
  EXPECT_EQ(copy->Name(), QStringLiteral("Петров Иван"));
  EXPECT_EQ(copy->Email(), QStringLiteral("petrov@agro.ru"));
  EXPECT_EQ(copy->Link(), QStringLiteral("http://agro.ru/?a=1&b=2"));
  EXPECT_EQ(copy->GetDefaultPhoneKind(), ptInner);
  const struct {
    int kind;
    const char *numbers;
  } kinds[] = {{ptOther, "112"},        {ptPellmar, "3301"},         {ptInner, "205"},
               {ptMobile, "+79131112233,+79134445566"}, {ptWork, "83832123456"},
               {ptHome, "+73832000000"}, {ptFax, "83832123457"}};
  for (const auto &k : kinds)
    EXPECT_EQ(Numbers(copy, k.kind), QString::fromLatin1(k.numbers)) << "kind " << k.kind;
  EXPECT_EQ(copy->Numbers().Count(), numbers.Count());
  // Its comment travels with the comments.
  ASSERT_TRUE(there.SyncComments());
  EXPECT_EQ(there.comments.GetComment(id, cidPhoneContacts), QStringLiteral("звонить после 10"));

  // Edited there, the change comes back: a number of kind 1 goes, one of kind 2 comes.
  TPhoneNumbers fewer;
  fewer.Add(QStringLiteral("+79131112233"), ptMobile);
  fewer.Add(QStringLiteral("206"), ptInner);
  data.Name = QStringLiteral("Петров И.");
  data.Numbers = &fewer;
  data.DefaultKind = ptMobile;
  const std::int32_t before = service.ObjectDate(OnlineObjId(okPhoneBook));
  ASSERT_TRUE(there.phoneBook.SaveContact(Contact(there, id), data));
  ASSERT_TRUE(PumpUntil([&] {
    return service.ObjectDate(OnlineObjId(okPhoneBook)) != before &&
           !there.objects.GetObjInfo(OnlineObjId(okPhoneBook))->UploadPending();
  })) << there.peer.Failures().toStdString();
  ASSERT_TRUE(here.SyncObjects());
  here.phoneBook.SyncPhoneBook();
  const TPhoneCntElement *edited = Contact(here, id);
  ASSERT_TRUE(edited);
  EXPECT_EQ(edited->Name(), QStringLiteral("Петров И."));
  EXPECT_EQ(edited->GetDefaultPhoneKind(), ptMobile);
  EXPECT_EQ(Numbers(edited, ptMobile), QStringLiteral("+79131112233"));
  EXPECT_EQ(Numbers(edited, ptInner), QStringLiteral("206"));
  EXPECT_EQ(Numbers(edited, ptPellmar), QString());
  EXPECT_EQ(edited->Numbers().Count(), 2);

  // Renamed in the editor here, it keeps the number of the kind the form has no row for.
  SetPhoneBookSync(&here.phoneBook);
  const TScopeExit unset([] { SetPhoneBookSync(nullptr); });
  QPointer<TFormPhoneContact> editor = EditPhoneContact(Contact(here, id));
  ASSERT_TRUE(editor);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
  editor->eName()->setText(QStringLiteral("Петров Иван Ильич"));
  const std::int32_t beforeEditor = service.ObjectDate(OnlineObjId(okPhoneBook));
  QTest::mouseClick(editor->bOk(), Qt::LeftButton);
  ASSERT_TRUE(PumpUntil([&] {
    return editor.isNull() && service.ObjectDate(OnlineObjId(okPhoneBook)) != beforeEditor &&
           !object->UploadPending();
  })) << here.peer.Failures().toStdString();
  ASSERT_TRUE(there.SyncObjects());
  there.phoneBook.SyncPhoneBook();
  const TPhoneCntElement *renamed = Contact(there, id);
  ASSERT_TRUE(renamed);
  EXPECT_EQ(renamed->Name(), QStringLiteral("Петров Иван Ильич"));
  EXPECT_EQ(Numbers(renamed, ptMobile), QStringLiteral("+79131112233"));
  EXPECT_EQ(Numbers(renamed, ptInner), QStringLiteral("206"));

  EXPECT_EQ(here.Count(QStringLiteral("SELECT count(*) FROM UNKNOWNMSGS")), 0);
  EXPECT_TRUE(here.peer.Failures().isEmpty()) << here.peer.Failures().toStdString();
  EXPECT_TRUE(there.peer.Failures().isEmpty()) << there.peer.Failures().toStdString();
}

}  // namespace
