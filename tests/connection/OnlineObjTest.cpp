// Server-stored objects: the tag list's write rules and texts, the SEROBJ mirror in a
// real database file, and fetch, merge and upload against a login peer.
#include <gtest/gtest.h>

#include "connection/UnitInternetCheck.h"
#include "connection/UnitOnlineClient.h"
#include "connection/UnitOnlineObjContainer.h"
#include "connection/UnitShortMsgFetchJobs.h"
#include "core/base/UnitDbBridges.h"
#include "tests/connection/ServerSetFixture.h"

#include <chrono>
#include <future>
#include <memory>
#include <thread>

TEST(SyncTags, WritesChangeOnlyOnNewValuesAndFalseIsEmpty) {
  TSyncTags tags;
  int changes = 0;
  tags.OnChange = [&](TSyncTags *) { ++changes; };
  tags.WriteString(QStringLiteral("a"), QString());  // empty on a missing tag: nothing
  EXPECT_EQ(tags.GetCount(), 0);
  tags.WriteString(QStringLiteral("a"), QStringLiteral("1"));
  tags.WriteString(QStringLiteral("a"), QStringLiteral("1"));
  // Of the three writes so far one counts: the empty value on a missing tag and the repeated "1"
  // change nothing and must not trigger a save or an upload.
  EXPECT_EQ(changes, 1);
  EXPECT_NE(tags.FindTag(QStringLiteral("a"))->Date, 0u);
  tags.WriteBool(QStringLiteral("a"), false);
  EXPECT_EQ(tags.ReadString(QStringLiteral("a")), "");
  EXPECT_FALSE(tags.ReadBoolDef(QStringLiteral("a"), true));  // present: empty reads false
  EXPECT_TRUE(tags.ReadBoolDef(QStringLiteral("missing"), true));
  // WriteText escapes on the way in and ReadText undoes it, while ReadString shows the stored
  // form. Mixing the two pairs would show entities to the user or put raw markup into the list.
  tags.WriteText(QStringLiteral("t"), QStringLiteral("<a & \"b\">"));
  EXPECT_EQ(tags.ReadString(QStringLiteral("t")), "&lt;a &amp; &quot;b&quot;&gt;");
  EXPECT_EQ(tags.ReadText(QStringLiteral("t")), "<a & \"b\">");
  // With the flag off, false and zero are kept as "0" and not as an empty value, so they are not
  // dropped as empty tags.
  tags.DropEmptyValues = false;
  tags.WriteBool(QStringLiteral("f"), false);
  tags.WriteInt(QStringLiteral("n"), 0);
  EXPECT_EQ(tags.ReadString(QStringLiteral("f")), "0");
  EXPECT_EQ(tags.ReadInt(QStringLiteral("n")), 0);
  EXPECT_EQ(tags.ReadString(QStringLiteral("n")), "0");
}

TEST(SyncTags, ReadingSkipsUnclosedElementsAndKeepsTheLaterOfTwins) {
  TSyncTags tags;
  // Traced: a is read as 1 with date 5; b has no end, so its start is skipped and c after it is
  // still found; the second a replaces the first, and its date "x" becomes 0. The self-closed e
  // and the processing instruction add nothing, which leaves a and c.
  tags.LoadFromXml(
      QStringLiteral("<a date=\"5\">1</a>\r\n<b>open\r\n<c>3</c>\r\n<a date=\"x\">2</a>"
                     "<e/><?pi?>"),
      false);
  ASSERT_EQ(tags.GetCount(), 2);
  EXPECT_EQ(tags.ReadString(QStringLiteral("a")), "2");
  EXPECT_EQ(tags.FindTag(QStringLiteral("a"))->Date, 0u);  // not a number
  EXPECT_EQ(tags.ReadString(QStringLiteral("c")), "3");
  EXPECT_EQ(tags.FindTag(QStringLiteral("b")), nullptr);
}

// A copy full of elements that are never closed (the wire allows 64 MB of it) once took
// time by the square of its length: 2 MB of them took many minutes. Read on a worker
// thread, it must end within a time no quadratic reading of it comes near.
TEST(SyncTags, ElementsThatAreNeverClosedAreReadInOnePass) {
  // Held by a shared_ptr because the detached thread may outlive the test body. Text and promise
  // then stay alive until the last of the two is done with them.
  struct TRun {
    QString text;
    std::promise<int> count;
  };
  auto run = std::make_shared<TRun>();
  // About 20 characters an element make over 100,000 unclosed ones in 2 MB. The 5000 names come
  // round some twenty times, so remembering a name that has no end cannot be the only thing that
  // keeps the reading fast.
  for (int i = 0; run->text.size() < 2 * 1024 * 1024; ++i)
    run->text += QStringLiteral("<u%1 date=\"7\">open").arg(i % 5000);
  // The one closed element stands at the very end, so finding it proves that the whole text was
  // read.
  run->text += QStringLiteral("<t1>closed</t1>");
  std::future<int> done = run->count.get_future();
  // Detached, so that a reading that never ends fails the test instead of hanging it.
  std::thread([run] {
    TSyncTags tags;
    tags.LoadFromXml(run->text, false);
    // 1 means success. Otherwise the negated tag count is passed on, so that a failure shows how
    // many tags were read.
    run->count.set_value(tags.GetCount() == 1 && tags.ReadString(QStringLiteral("t1")) == "closed"
                             ? 1
                             : -tags.GetCount());
  }).detach();
  // Must be an ASSERT: get() below would block without limit on a result that is not ready. A
  // future taken from a promise does not wait in its destructor, so leaving here does not hang
  // either.
  ASSERT_EQ(done.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(done.get(), 1);
}

// Adds a real database file in the fixture's directory. Every OpenDb call uses the same path, so a
// second bridge sees what an earlier one has written, which is how the tests play a restart.
class OnlineObjStore : public ServerSetTest {
 protected:
  QString DbPath() const { return dir.filePath(QStringLiteral("history.mdb")); }
  std::unique_ptr<TADOSimpleBridge> OpenDb() {
    auto db = std::make_unique<TADOSimpleBridge>(DbPath());
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value. A
    // bridge that failed to open is therefore still returned.
    EXPECT_TRUE(db->Open()) << db->LastError().toStdString();
    return db;
  }
  int Count(std::uint32_t event) {
    return static_cast<int>(std::count_if(posted.begin(), posted.end(),
                                          [event](const TMessage &m) { return m.Msg == event; }));
  }
};

TEST_F(OnlineObjStore, TextsAcceptanceAndTheMirrorAcrossARestart) {
  const std::uint32_t id = OnlineObjId(okUserReminders);
  {
    auto db = OpenDb();
    TOnlineObjContainer c;
    c.SetBridge(db.get());
    TOnlineObjInfo *o = c.GetObjInfo(id);
    EXPECT_EQ(Count(evOnlineObjLoaded), 1);  // loaded also without a row
    o->Tags().WriteString(QStringLiteral("501"), QStringLiteral("call \"him\""));
    o->Tags().WriteBool(QStringLiteral("502"), true);
    o->Tags().WriteBool(QStringLiteral("502"), false);
    EXPECT_EQ(Count(evOnlineObjChanged), 3);
    EXPECT_NE(o->LocalModTime(), 0u);
    EXPECT_TRUE(o->UploadPending());  // no client: kept for later
    const QString date = QString::number(o->Tags().FindTag(QStringLiteral("502"))->Date);
    // The stored text keeps the dates and also the emptied tag 502, so the local deletion is still
    // known after a restart. The upload text leaves out both.
    EXPECT_EQ(o->GetStoreText(), QStringLiteral("<501 date=\"%1\">call \"him\"</501>\r\n"
                                                "<502 date=\"%2\"></502>\r\n")
                                     .arg(o->Tags().FindTag(QStringLiteral("501"))->Date)
                                     .arg(date));
    EXPECT_EQ(o->GetUploadText(), "<501>call \"him\"</501>\r\n");
    // The row already carries the new time although SaveToStore has not been called here: writing
    // a tag saves the object. The id is bound as a signed 32-bit number.
    EXPECT_EQ(db->SelectInteger(QStringLiteral("SELECT SO_LOCMOD FROM SEROBJ WHERE SO_ID=?"), -1,
                                {static_cast<qint32>(id)}),
              static_cast<int>(o->LocalModTime()));
    // Acceptance makes the given time the server version, clears the tag dates and the local time,
    // and drops empty tags, whose deletion the server now knows.
    o->AcceptUploaded(1700000100);
    o->SaveToStore();
    EXPECT_EQ(o->Tags().GetCount(), 1);  // the empty one is gone once the server has it
    EXPECT_EQ(o->GetStoreText(), "<501>call \"him\"</501>\r\n");
    EXPECT_FALSE(o->UploadPending());
  }
  auto db = OpenDb();
  TOnlineObjContainer again;
  again.SetBridge(db.get());
  TOnlineObjInfo *o = again.GetObjInfo(id);
  EXPECT_TRUE(o->Loaded());
  EXPECT_EQ(o->ServerVersion(), 1700000100u);
  EXPECT_EQ(o->LocalModTime(), 0u);
  EXPECT_EQ(o->Tags().ReadString(QStringLiteral("501")), "call \"him\"");
  // Several saves and a restart must still leave a single row for the object.
  EXPECT_EQ(db->SelectInteger(QStringLiteral("SELECT count(*) FROM SEROBJ"), -1), 1);
}

TEST_F(OnlineObjStore, AFailedInsertIsNotForgottenAndAReloadWithoutDatabaseResets) {
  auto db = OpenDb();
  TOnlineObjContainer c;
  c.SetBridge(db.get());
  // Loaded while the table has no row for it, so the object's first write has to be an insert. The
  // table is then dropped to make that insert fail.
  TOnlineObjInfo *o = c.GetObjInfo(OnlineObjId(okNoteColours));
  ASSERT_TRUE(db->Execute(QStringLiteral("DROP TABLE SEROBJ"), QStringLiteral("test")));
  o->Tags().WriteInt(QStringLiteral("9"), 4);  // the insert fails: no table
  ASSERT_TRUE(db->Execute(QStringLiteral("CREATE TABLE SEROBJ (SO_ID INTEGER NOT NULL PRIMARY KEY, "
                                         "SO_FLAG INTEGER, SO_SERMOD INTEGER, SO_LOCMOD INTEGER, "
                                         "SO_SERCNT TEXT)"),
                          QStringLiteral("test")));
  o->Tags().WriteInt(QStringLiteral("9"), 5);  // still an insert, and now it lands
  // Had the failed insert been taken for done, the second write would have been an update on an
  // empty table.
  EXPECT_EQ(db->SelectInteger(QStringLiteral("SELECT count(*) FROM SEROBJ"), -1), 1);
  ASSERT_TRUE(db->Execute(QStringLiteral("DELETE FROM SEROBJ"), QStringLiteral("test")));
  o->Tags().WriteInt(QStringLiteral("9"), 6);  // an update finding no row inserts
  EXPECT_EQ(db->SelectInteger(QStringLiteral("SELECT count(*) FROM SEROBJ"), -1), 1);

  // The object itself survives the change of bridge: o is still read below, now empty and not
  // loaded.
  c.SetBridge(nullptr);  // held data, nothing to load it from
  EXPECT_EQ(Count(evOnlineObjReset), 1);
  EXPECT_EQ(o->Tags().GetCount(), 0);
  EXPECT_FALSE(o->Loaded());
}

// Against a login peer: the fetch request, the copies it answers, and the upload.
class OnlineObjSync : public OnlineObjStore {
 protected:
  bool GoOnline(TOnlineClient &c, std::uint16_t port) {
    Configure(c, {port});
    c.InternetCheck().SystemState = [] { return -1; };
    c.SetOnlineKey(QStringLiteral("OnLine"));
    return PumpUntil([&] { return c.IsOnline(); });
  }
};

TEST_F(OnlineObjSync, FetchMergesByTagDateUploadsAndRefusesOtherUsersCopies) {
  using namespace PeerUnits;
  const std::uint32_t mine = OnlineObjId(okUserReminders);
  const std::uint32_t quiet = OnlineObjId(okUserAttention);
  const std::uint32_t pending = OnlineObjId(okLiveMessageSeen);
  const std::uint32_t foreign = OnlineObjId(okPhoneFavourites);
  // Builds the request body the peer expects with the client's own job class. The comparison is
  // byte for byte, so the ids are added in the order in which the objects are created below.
  TShortMsgJobRcvStoredObjOfflineEx expected;
  for (const std::uint32_t id : {mine, quiet, pending, foreign}) {
    expected.AddItem(static_cast<std::int32_t>(id), kSetUser, 0);
  }
  ConfirmingSide uploads;
  // The session is a fixed sequence: confirm the status, answer one fetch with four records, then
  // confirm uploads. A different request ends it early, and the uploads waited for below never
  // come.
  ServerPeer server(0, [&](PeerSecureSession &s) {
    PeerSentMessage status;
    if (!ReadSentMessage(s, status)) return;
    ConfirmSentMessage(s, status, 1700000000, 0, 1, 1);
    const auto record = [](std::uint32_t id, std::int32_t sender, std::int32_t value,
                           const QByteArray &text) {
      // The time 1000 makes each server copy far older than the tags written in this test, so a
      // tag held on both sides is decided for the local one.
      return Message{1, 1, sender, static_cast<std::int32_t>(id), 1000, value, text};
    };
    if (!ServeFetch(s, Cmd(cmdGetPM4) + expected.RequestBody, cmdGetPM4,
                    {{{record(mine, kSetUser, 0, "<777>server</777>\r\n<778>other</778>\r\n"),
                       record(quiet, kSetUser, kOnlineObjNotChanged, {}),
                       record(pending, kSetUser, kOnlineObjNotChanged, {}),
                       record(foreign, 9999, 0, "<1>planted</1>")}}})) {
      return;
    }
    uploads.Serve()(s);
  });

  auto db = OpenDb();
  TOnlineObjContainer objs;
  objs.SetBridge(db.get());
  TOnlineObjInfo *a = objs.GetObjInfo(mine);
  TOnlineObjInfo *q = objs.GetObjInfo(quiet);
  TOnlineObjInfo *p = objs.GetObjInfo(pending);
  TOnlineObjInfo *f = objs.GetObjInfo(foreign);
  // Made offline, before any fetch: saved, not sent.
  a->Tags().WriteString(QStringLiteral("777"), QStringLiteral("local"));
  p->Tags().WriteString(QStringLiteral("5"), QStringLiteral("1700000001"));
  f->Tags().WriteString(QStringLiteral("1"), QStringLiteral("own"));
  EXPECT_FALSE(a->IsSyncPending());

  TOnlineClient client;
  ASSERT_TRUE(GoOnline(client, server.peer.Port()));
  objs.SetClient(&client);  // online: asks for everything loaded
  EXPECT_TRUE(a->IsSyncPending());
  // Seeing both uploads at the peer is not enough: the confirmations must also have come back, or
  // the version and pending checks below would run too early.
  ASSERT_TRUE(PumpUntil(
      [&] { return uploads.Seen().size() == 2 && !a->UploadPending() && !p->UploadPending(); }));

  // The local tag is newer than the server's copy of version 1000 and stays.
  EXPECT_EQ(a->Tags().ReadString(QStringLiteral("777")), "local");
  EXPECT_EQ(a->Tags().ReadString(QStringLiteral("778")), "other");
  // The fetched copy had version 1000. The confirmed upload has moved it on, so the next fetch can
  // ask against the newer one.
  EXPECT_EQ(a->ServerVersion(), 1700000000u);
  EXPECT_FALSE(a->IsSyncPending());
  // The server reported no change and nothing was written locally, so there is nothing to upload.
  // The pending object got the same answer but does upload, as it held a local tag.
  EXPECT_FALSE(q->UploadPending());
  // The refused copy leaves the own tag alone and does not count as received, yet the request is
  // closed so that the object does not wait on.
  EXPECT_EQ(f->Tags().ReadString(QStringLiteral("1")), "own");
  EXPECT_FALSE(f->Received());
  EXPECT_FALSE(f->IsSyncPending());
  std::vector<PeerSentMessage> sent = uploads.Seen();
  // The order in which the two uploads arrive is not part of the contract, so they are sorted by
  // object id before being compared by index.
  std::sort(sent.begin(), sent.end(),
            [](const auto &x, const auto &y) { return x.TypeWord < y.TypeWord; });
  EXPECT_EQ(sent[0].Recipient, kSetUser);
  EXPECT_EQ(sent[0].TypeWord, static_cast<std::int32_t>(mine));
  // The merge result goes out: 777 from the local side, and 778, which the server alone had.
  EXPECT_EQ(sent[0].Text, "<777>local</777>\r\n<778>other</778>\r\n");
  EXPECT_EQ(sent[1].TypeWord, static_cast<std::int32_t>(pending));
  EXPECT_EQ(sent[1].Text, "<5>1700000001</5>\r\n");
  const auto unchangedFor = [&](std::uint32_t id) {
    return std::count_if(posted.begin(), posted.end(), [id](const TMessage &e) {
      return e.Msg == evOnlineObjUnchanged && e.WParam == static_cast<std::intptr_t>(id);
    });
  };
  EXPECT_EQ(unchangedFor(quiet), 1);
  EXPECT_EQ(unchangedFor(pending), 1);
  EXPECT_EQ(Count(evOnlineObjsFetched), 0);  // the refused one is not received

  // After a restart the mirror gives the merged, accepted copy.
  TADOSimpleBridge again(DbPath());
  ASSERT_TRUE(again.Open());
  TOnlineObjContainer restarted;
  restarted.SetBridge(&again);
  TOnlineObjInfo *r = restarted.GetObjInfo(mine);
  EXPECT_EQ(r->ServerVersion(), 1700000000u);
  EXPECT_EQ(r->LocalModTime(), 0u);
  EXPECT_EQ(r->GetStoreText(), "<777>local</777>\r\n<778>other</778>\r\n");
  client.SetOnlineKey(QString());
  ASSERT_TRUE(server.peer.WaitFinished(8000));
  EXPECT_EQ(server.peer.Failures(), "");
}

TEST_F(OnlineObjSync, AnObjectLeftUnansweredOrAFailedFetchIsNotPendingForever) {
  using namespace PeerUnits;
  const std::uint32_t answered = OnlineObjId(okNoteDesks);
  const std::uint32_t skipped = OnlineObjId(okNoteDeskLinks);
  TShortMsgJobRcvStoredObjOfflineEx expected;
  for (const std::uint32_t id : {answered, skipped}) {
    expected.AddItem(static_cast<std::int32_t>(id), kSetUser, 0);
  }
  std::atomic<int> sessions{0};
  ServerPeer server(
      0,
      [&](PeerSecureSession &s) {
        PeerSentMessage status;
        if (!ReadSentMessage(s, status)) return;
        ConfirmSentMessage(s, status, 1700000000, 0, 1, 1);
        // Session 1 answers one of the two requested objects and stays silent on the other.
        // Session 2 takes the request and leaves without an answer.
        if (++sessions == 1) {
          ServeFetch(s, Cmd(cmdGetPM4) + expected.RequestBody, cmdGetPM4,
                     {{{Message{1, 1, kSetUser, static_cast<std::int32_t>(answered), 5, 0,
                                "<1>desk</1>"}}}});
        } else {
          // One byte more than the body, for the command in front of it.
          s.Read(expected.RequestBody.size() + 1);  // the fetch, then the connection ends
        }
      },
      2);
  auto db = OpenDb();
  TOnlineObjContainer objs;
  objs.SetBridge(db.get());
  TOnlineObjInfo *a = objs.GetObjInfo(answered);
  TOnlineObjInfo *b = objs.GetObjInfo(skipped);
  TOnlineClient client;
  ASSERT_TRUE(GoOnline(client, server.peer.Port()));
  objs.SetClient(&client);
  ASSERT_TRUE(PumpUntil([&] { return a->Received(); }));
  EXPECT_EQ(a->Tags().ReadString(QStringLiteral("1")), "desk");
  // The end of the fetch releases every object that was asked for, answered or not. Otherwise this
  // one would stay pending and block a later request.
  EXPECT_FALSE(b->Requested());
  EXPECT_FALSE(b->IsSyncPending());
  EXPECT_EQ(Count(evOnlineObjsFetched), 0);

  // Next session: the fetch fails with the connection, and both return to loaded.
  objs.ResetSyncState();
  client.SetOnlineKey(QString());
  ASSERT_TRUE(PumpUntil([&] { return !client.IsOnline(); }));
  client.SetOnlineKey(QStringLiteral("OnLine"));
  ASSERT_TRUE(PumpUntil([&] { return client.IsOnline(); }));
  objs.RequestObjects(false);
  // The mark is set within the call. Waiting for it to disappear below therefore means that the
  // request was made and has ended.
  EXPECT_TRUE(a->Requested());
  ASSERT_TRUE(PumpUntil([&] { return !a->Requested() && !b->Requested(); }));
  EXPECT_FALSE(a->Received());
  client.SetOnlineKey(QString());
  ASSERT_TRUE(server.peer.WaitFinished(8000));
}
