// The record streams of one user's installations against one message service on loopback,
// each on a real history database: a record comes into effect once, the next download
// starts past what an earlier one brought (own records included), and what the user did
// not touch is never sent back as his change.
#include "catalogs/UnitBaseCatContainer.h"
#include "catalogs/UnitCatalogID.h"
#include "catalogs/UnitCatalogViewer.h"
#include "catalogs/UnitFormCatalogue.h"
#include "catalogs/UnitFormPhoneContact.h"
#include "catalogs/UnitPhoneBookLinks.h"
#include "catalogs/UnitPhoneNumbers.h"
#include "controls/UnitWTButtons.h"
#include "core/UnitCatalogShortMsgStore.h"
#include "core/UnitErrorGuard.h"
#include "core/UnitOvantHandler.h"
#include "core/base/UnitStrUtils.h"
#include "messenger/UnitMsgController.h"
#include "tests/messenger/SyncServiceFixture.h"

#include <QApplication>
#include <QFocusEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using PeerUnits::Message;

// A call as the phone writes it: id, date and number, in the given sync state.
void AddCall(Installation &at, std::int32_t id, std::int32_t syncState) {
  ASSERT_TRUE(at.database.Execute(
      QStringLiteral("INSERT INTO SIPCALLS VALUES (?, 0, 0, 1, 0, ?, 65, '', ?, '', ?, 0)"),
      QStringLiteral("AddCall"),
      {id, kSyncStart - 600, QStringLiteral("+7495%1").arg(id), syncState}))
      << at.database.LastError().toStdString();
}

// "id:state" of every call, by id.
QString Calls(Installation &at) {
  QStringList list;
  TBridgeSelect rows(at.database);
  for (rows.Open(QStringLiteral("SELECT SC_ID, SC_SYNCSTATE FROM SIPCALLS ORDER BY SC_ID"));
       !rows.Eof(); rows.Next())
    list << rows.FieldAsString(0) + u':' + rows.FieldAsString(1);
  return list.join(u',');
}

// True once the service holds that many call records and nothing here waits to be sent.
bool CallsSent(SyncService &service, Installation &from, std::size_t records) {
  return PumpUntil([&] {
    return service.RecordCount(rtCallHistory) == records &&
           from.Count(QStringLiteral("SELECT count(*) FROM SIPCALLS WHERE SC_SYNCSTATE>0")) == 0;
  });
}

// The other installation's clock runs ahead, so its call ids are above those made here.
TEST(RecordSync, ClearAllFromTheOtherInstallationComesIntoEffectOnceAndSparesCallsNotYetSent) {
  SyncService service;
  Installation here(service);
  Installation there(service);
  ASSERT_TRUE(here.SyncComments());
  ASSERT_TRUE(there.SyncComments());
  here.calls.SendTimer()->setInterval(10);
  there.calls.SendTimer()->setInterval(10);
  AddCall(there, 5000, kCallAdded);
  AddCall(there, 5001, kCallAdded);
  there.calls.Changed();
  ASSERT_TRUE(CallsSent(service, there, 1)) << there.peer.Failures().toStdString();
  ASSERT_TRUE(here.SyncComments());
  ASSERT_EQ(Calls(here), QStringLiteral("5000:0,5001:0"));

  // Here goes offline and makes a call; there clears its list meanwhile.
  here.comments.Reset();
  AddCall(here, 100, kCallAdded);
  ASSERT_TRUE(there.database.Execute(QStringLiteral("UPDATE SIPCALLS SET SC_SYNCSTATE=?"),
                                     QStringLiteral("test"), {kCallCleared}));
  there.calls.Changed();
  ASSERT_TRUE(CallsSent(service, there, 2)) << there.peer.Failures().toStdString();

  // Back online, the clear takes what there held and not the call made here, which goes.
  ASSERT_TRUE(here.SyncComments());
  EXPECT_EQ(Calls(here), QStringLiteral("100:1"));
  ASSERT_TRUE(CallsSent(service, here, 3)) << here.peer.Failures().toStdString();

  // At the next sign-ins the clear (still the newest record received) and the own record
  // come again and change nothing: neither the call sent nor one made while away is lost.
  here.comments.Reset();
  AddCall(here, 101, kCallAdded);
  ASSERT_TRUE(here.SyncComments());
  EXPECT_EQ(Calls(here), QStringLiteral("100:0,101:1"));
  ASSERT_TRUE(CallsSent(service, here, 4)) << here.peer.Failures().toStdString();
  ASSERT_TRUE(here.SyncComments());
  EXPECT_EQ(Calls(here), QStringLiteral("100:0,101:0"));
  ASSERT_TRUE(there.SyncComments());
  EXPECT_EQ(Calls(there), QStringLiteral("100:0,101:0"));
  EXPECT_TRUE(here.peer.Failures().isEmpty()) << here.peer.Failures().toStdString();
  EXPECT_TRUE(there.peer.Failures().isEmpty()) << there.peer.Failures().toStdString();
}

TEST(RecordSync, AloneTheNotesDownloadStartsPastItsOwnRecordsOnceTheyCameBack) {
  SyncService service;
  Installation alone(service);
  ASSERT_TRUE(alone.Sync());
  TOneNote *note = alone.notepad.CreateNote(0, 0);
  ASSERT_TRUE(note);
  ASSERT_TRUE(alone.notepad.UpdateNote(*note, 8000, true, "только здесь", QStringLiteral("n"),
                                       kNoteContentPlain));
  ASSERT_TRUE(PumpUntil([&] { return note->State() == kNoteInStep; }))
      << alone.peer.Failures().toStdString();
  const std::int32_t sent = service.LastDate();

  // The confirmation moves nothing; the record that comes back does, and changes nothing.
  ASSERT_TRUE(alone.Sync());
  EXPECT_EQ(service.Starts(rtNotes).back(), 1);
  ASSERT_TRUE(alone.Sync());
  EXPECT_EQ(service.Starts(rtNotes).back(), sent);
  EXPECT_EQ(note->State(), kNoteInStep);
  EXPECT_EQ(alone.notepad.Notes().Count(), 1);
  EXPECT_EQ(alone.History(QStringLiteral("SH_LOCID=? AND SH_OWN=1 AND SH_TAG=0"), {note->Id()}), 1);
  EXPECT_EQ(alone.History(QStringLiteral("1=1")), 1);
  EXPECT_EQ(service.RecordCount(rtNotes), 1u);
  EXPECT_TRUE(alone.peer.Failures().isEmpty()) << alone.peer.Failures().toStdString();
}

// An installation's message store as the history window wires it.
struct MessageStore {
  explicit MessageStore(Installation &at) : controller(&at.online) {
    numbers.SetBridge(&at.database);
    controller.SetDatabase(&at.database);
    controller.SetObjContainer(&at.objects);
  }
  ~MessageStore() { numbers.SetBridge(nullptr); }
  TMsgsIDStorage numbers;
  TMsgController controller;
};

// Runs one history download of the store and waits until it was applied: the views are
// told after it, and whatever was posted before (a stored send tells them too) comes first.
bool Downloaded(MessageStore &store) {
  constexpr std::uint32_t kMark = AppEventRangeLast;  // no listener of its own
  bool marked = false;
  int told = 0;
  TOvantEvents listener;
  listener.OnEvent = [&](QObject *, TMessage &m) {
    if (m.Msg == kMark) marked = true;
    if (marked && m.Msg == evMessagesChanged) ++told;
  };
  if (!PostAppEvent(kMark, 0, 0) || !PumpUntil([&] { return marked; })) return false;
  store.controller.DownloadHistory();
  return PumpUntil([&] { return told > 0; });
}

QString Rows(Installation &at) {
  QStringList list;
  TBridgeSelect rows(at.database);
  for (rows.Open(
           QStringLiteral("SELECT MSG_SER_ID, MSG_NUM_ID, USER_ID, MSG_DIRECTION, MSG_CONTENT "
                          "FROM MSGS ORDER BY MSG_DATE"));
       !rows.Eof(); rows.Next())
    list << QStringLiteral("%1:%2 %3 %4 %5")
                .arg(rows.FieldAsString(0), rows.FieldAsString(1), rows.FieldAsString(2),
                     rows.FieldAsString(3), rows.FieldAsString(4));
  return list.join(u',');
}

TEST(RecordSync, MessageReceivedElsewhereBeforeAnOwnSendHereIsDownloadedAndTheSendChangesNothing) {
  SyncService service;
  Installation here(service);
  Installation there(service);
  MessageStore hereMessages(here);
  MessageStore thereMessages(there);
  // While here is away, a partner writes and there receives it.
  const QString question = QStringLiteral("Почём пшеница?");
  service.AddRecord(
      Message{2, 50, kSyncStranger, rtChatMessage, kSyncStart - 100, 0, WideToAnsi1251(question)});
  ASSERT_TRUE(Downloaded(thereMessages)) << there.peer.Failures().toStdString();
  ASSERT_EQ(Rows(there), QStringLiteral("2:50 %1 1 %2").arg(kSyncStranger).arg(question));

  // Here, back, writes to him before its download; the service keeps the own message too.
  Message confirmed;
  bool stored = false;
  ASSERT_TRUE(here.online.SendNemb(0, 0, kSyncStranger, rtChatMessage,
                                   WideToAnsi1251(QStringLiteral("По 12 500")), 0,
                                   [&](TIdJob *job) {
                                     const auto *sent = static_cast<TOnlineJob *>(job);
                                     confirmed = Message{sent->ServerId, sent->Number, kSyncUser,
                                                         rtChatMessage, sent->Date, kSyncStranger,
                                                         sent->Text};
                                     stored = hereMessages.controller.StoreJobMessage(job, true);
                                   }));
  ASSERT_TRUE(PumpUntil([&] { return stored; })) << here.peer.Failures().toStdString();
  ASSERT_GT(confirmed.Date, kSyncStart - 100);
  service.AddRecord(confirmed);

  // The download starts before the own send, brings the partner's message and skips the
  // own one by its key.
  ASSERT_TRUE(Downloaded(hereMessages)) << here.peer.Failures().toStdString();
  EXPECT_EQ(Rows(here), QStringLiteral("2:50 %1 1 %2,%3:%4 %1 2 По 12 500")
                            .arg(kSyncStranger)
                            .arg(question)
                            .arg(confirmed.ServerId)
                            .arg(confirmed.Number));
  // The next one starts at the newest message that one brought.
  ASSERT_TRUE(Downloaded(hereMessages)) << here.peer.Failures().toStdString();
  EXPECT_EQ(service.Starts(rtChatMessage).back(), confirmed.Date);
  EXPECT_EQ(here.Count(QStringLiteral("SELECT count(*) FROM MSGS")), 2);
  EXPECT_TRUE(here.peer.Failures().isEmpty()) << here.peer.Failures().toStdString();
  EXPECT_TRUE(there.peer.Failures().isEmpty()) << there.peer.Failures().toStdString();
}

// The memo loses the focus, as when the user clicks elsewhere.
void LeaveMemo(QPlainTextEdit *memo) {
  QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
  QApplication::sendEvent(memo, &out);
}

TEST(RecordSync, MultiLineCommentOfTheOtherInstallationIsNotSentBackUntouchedAndKeepsItsBreaks) {
  SyncService service;
  Installation here(service);  // made first: its comments serve the windows
  Installation there(service);
  ASSERT_TRUE(here.SyncObjects());
  ASSERT_TRUE(here.SyncComments());
  ASSERT_TRUE(there.SyncComments());
  here.catalogs.GetOrCreateCatalog(cidUsers)->AddElement(1001, QStringLiteral("Иванов"), 0,
                                                         QString());
  TPhoneNumbers numbers;
  numbers.Add(QStringLiteral("+79131112233"), ptMobile);
  TPhoneContactData data;
  data.Name = QStringLiteral("Петров Иван");
  data.Numbers = &numbers;
  TPhoneCntElement *contact = here.phoneBook.SaveContact(nullptr, data);
  ASSERT_TRUE(contact);
  const std::int32_t contactId = contact->ID();
  const QString twoLines = QStringLiteral("платит в срок\r\nзвонить после 10");
  ASSERT_TRUE(there.comments.SetComment(1001, cidUsers, twoLines));
  ASSERT_TRUE(there.comments.SetComment(contactId, cidPhoneContacts, twoLines));
  ASSERT_TRUE(PumpUntil([&] { return there.comments.Pending().empty(); }))
      << there.peer.Failures().toStdString();
  ASSERT_TRUE(here.SyncComments());
  ASSERT_EQ(here.comments.GetComment(1001, cidUsers), twoLines);
  const std::size_t records = service.RecordCount(rtComments);
  const auto untouched = [&] {
    // Anything sent would be pending until confirmed, or on the service by now.
    QCoreApplication::processEvents();
    return here.comments.Pending().empty() && service.RecordCount(rtComments) == records &&
           service.Deleted().empty() && here.comments.GetComment(1001, cidUsers) == twoLines &&
           here.comments.GetComment(contactId, cidPhoneContacts) == twoLines;
  };

  // The directory: the memo shows the comment, and leaving it untouched stores nothing.
  TBaseCatContainer container;
  container.SetCatalogClient(&here.catalogs);
  TCatalogViewerServices services;
  services.Catalogs = &here.catalogs;
  services.Container = &container;
  auto viewer = std::make_unique<TCatalogViewer>(services);
  viewer->ShowElement(1001);
  ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->Form() && viewer->Form()->isVisible(); }));
  QPlainTextEdit *memo = viewer->Form()->MemoMark();
  ASSERT_EQ(memo->toPlainText(), QStringLiteral("платит в срок\nзвонить после 10"));
  LeaveMemo(memo);
  EXPECT_TRUE(untouched());

  // The contact editor: saved with its comment untouched, the comment stays as it came.
  SetPhoneBookSync(&here.phoneBook);
  const TScopeExit unset([] { SetPhoneBookSync(nullptr); });
  QPointer<TFormPhoneContact> editor = EditPhoneContact(contact);
  ASSERT_TRUE(editor);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
  QTest::mouseClick(editor->bOk(), Qt::LeftButton);
  ASSERT_TRUE(PumpUntil([&] { return editor.isNull(); }));
  EXPECT_TRUE(untouched());

  // Typed into, it goes with its breaks as every installation writes them.
  memo->moveCursor(QTextCursor::End);
  QTest::keyClick(memo, Qt::Key_Return);
  QTest::keyClicks(memo, QStringLiteral("discount 2"));
  LeaveMemo(memo);
  ASSERT_TRUE(PumpUntil([&] {
    return here.comments.Pending().empty() && !service.Deleted().empty();
  })) << here.peer.Failures().toStdString();
  ASSERT_TRUE(there.SyncComments());
  EXPECT_EQ(there.comments.GetComment(1001, cidUsers), twoLines + QStringLiteral("\r\ndiscount 2"));
  EXPECT_EQ(there.comments.GetComment(contactId, cidPhoneContacts), twoLines);
  viewer.reset();
  EXPECT_TRUE(here.peer.Failures().isEmpty()) << here.peer.Failures().toStdString();
  EXPECT_TRUE(there.peer.Failures().isEmpty()) << there.peer.Failures().toStdString();
}

}  // namespace
