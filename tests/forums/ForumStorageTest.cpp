// The storage worker against a real history database: what a pass of fetched, pushed and
// sent notices leaves in the forum tables, who may change a stored notice, what deleting
// old notices takes with it, and a pass that goes on past an item it cannot read.
#include "core/UnitCatalogShortMsgStore.h"
#include "messenger/UnitRecordSync.h"
#include "tests/forums/ForumFixture.h"

namespace {

template <class... T>
std::vector<std::unique_ptr<TCustomJob>> Jobs(std::unique_ptr<T>... jobs) {
  std::vector<std::unique_ptr<TCustomJob>> list;
  (list.push_back(std::move(jobs)), ...);
  return list;
}

const QString kNotices = QStringLiteral(
    "SELECT MSG_SERID || ':' || MSG_NUMID, MSG_STATUS, MSG_FLAG_NEW, MSG_PRIORITY, SENDER_ID, "
    "MSG_SEBJECT, MSG_CONTENT, ROOT_NUMID, PARENT_NUMID, MSG_DATE_BEG, INCREMENT_ID FROM "
    "FORUM_MESGLIST ORDER BY MSG_NUMID");

TEST_F(ForumDb, PassOfFetchedPushedEditAndDeletionIsStoredAsItsItemsSay) {
  const TNoticePoint first{1, 100};
  ASSERT_TRUE(Run(Jobs(Fetched({Msg(100, 501, NoticeText("Пшеница", "[b]Продам[/b] 3 класс")),
                                Msg(101, 502, NoticeText("Ячмень", "Куплю", true)),
                                Msg(102, kOwnUser, NoticeText("", "Своё"))}),
                       PushedJob(Msg(103, 503, NoticeText("", "Сколько?", false, {}, first, first),
                                  kDay + 10)),
                       PushedJob(Msg(104, 501, NoticeText("Пшеница", "[b]Продам[/b] 4 класс", false,
                                                          MsgRef{3, 1, 100}, first),
                                  kDay + 20)),
                       PushedJob(Msg(105, 502, BuildNoticeDeletionBody(1, 101), kDay + 30))),
                  6));
  // Kind by kind: a notice, an important one deleted by its author (emptied, read), an own
  // one (read), a reply in the first one's thread, and the edit that replaced the first:
  // its arrival number and posting time are the first version's.
  EXPECT_EQ(Rows(kNotices, 11),
            (QStringList{
                QStringLiteral("1:101|5|0|1|502|||101|0|1700000000|2"),
                QStringLiteral("1:102|2|0|0|600||Своё|102|0|1700000000|3"),
                QStringLiteral("1:103|2|1|0|503||Сколько?|100|100|1700000010|4"),
                QStringLiteral("1:104|2|1|0|501|Пшеница|[b]Продам[/b] 4 класс|100|0|1700000000|1"),
            }));
  EXPECT_EQ(Rows(QStringLiteral("SELECT INCREMENT_ID, MSG_SERID || ':' || MSG_NUMID, MSG_NEWNUMID, "
                                "MSG_CURRNUMID, SENDER_ID, MSG_DATE, MSG_SUBJ, MSG_TEXT FROM "
                                "FORUM_EDITEDMESG"),
                 8),
            QStringList{QStringLiteral("1|1:100|104|104|501|1700000000|Пшеница|[b]Продам[/b] 3 класс")});
  // The next fetch asks after the highest number seen.
  TMsgsIDStorage numbers;
  numbers.SetBridge(&db);
  QByteArray pairs;
  ASSERT_EQ(numbers.ReadLastIds(kForumMsgType, pairs), 1);
  EXPECT_EQ(ReadInt32At(pairs, 4), 105);
  std::vector<TShortMsgTimePoint> edits;
  std::vector<TNoticePoint> deleted;
  for (const TForumPassResult &r : results) {
    edits.insert(edits.end(), r.Edits.begin(), r.Edits.end());
    deleted.insert(deleted.end(), r.Deleted.begin(), r.Deleted.end());
  }
  ASSERT_EQ(edits.size(), 1u);
  EXPECT_EQ(edits[0].Number, 100);
  EXPECT_EQ(deleted, (std::vector<TNoticePoint>{{1, 101}}));
}

// A body that repeats the subject is kept without it, but never loses part of a word.
TEST(NoticeTexts, ASubjectRepeatedAtTheBodysStartIsCutOnlyAtAWordsEnd) {
  const struct {
    const char *subject, *body, *keptSubject, *keptBody;
  } cases[] = {
      {"Пшеница", "Пшеница\r\nПродам 3 класс", "Пшеница", "Продам 3 класс"},
      {"Гречиха", "Гречиха 250 т", "Гречиха", "250 т"},
      {"  Рожь", "  Рожь, 800 т", "Рожь", ", 800 т"},
      {"Цена:", "Цена:14 100", "Цена:", "14 100"},
      {"Тема", "Тема", "Тема", ""},
      {"Пшеница 5 класс", "Пшеница 5 класса, 3 000 т", "Пшеница 5 класс",
       "Пшеница 5 класса, 3 000 т"},
      {"Лён", "Лёно 400 т", "Лён", "Лёно 400 т"},
      {"   ", "текст", "", "текст"},
  };
  for (const auto &c : cases) {
    QString subject = QString::fromUtf8(c.subject), body = QString::fromUtf8(c.body);
    NormalizeNoticeText(subject, body);
    EXPECT_EQ(subject, QString::fromUtf8(c.keptSubject)) << c.body;
    EXPECT_EQ(body, QString::fromUtf8(c.keptBody)) << c.body;
  }
}

// An edit of an edit keeps one chain: both archived versions name the third as current.
TEST_F(ForumDb, TwoEditsInARowLeaveOneChainPointingAtTheLatest) {
  ASSERT_TRUE(Run(Jobs(PushedJob(Msg(100, 501, NoticeText("Овёс", "v1"))),
                       PushedJob(Msg(101, 501, NoticeText("Овёс", "v2", false, MsgRef{3, 1, 100}))),
                       PushedJob(Msg(102, 501, NoticeText("Овёс", "v3", false, MsgRef{3, 1, 101})))),
                  3));
  EXPECT_EQ(Rows(QStringLiteral("SELECT MSG_NUMID, MSG_CURRNUMID, MSG_TEXT FROM FORUM_EDITEDMESG "
                                "ORDER BY MSG_NUMID"),
                 3),
            (QStringList{QStringLiteral("100|102|v1"), QStringLiteral("101|102|v2")}));
  EXPECT_EQ(Rows(QStringLiteral("SELECT MSG_NUMID, MSG_CONTENT FROM FORUM_MESGLIST"), 2),
            QStringList{QStringLiteral("102|v3")});
}

// Only the author (or the service) changes a notice; anything else is kept aside, whole.
TEST_F(ForumDb, ChangesBySomeoneOtherThanTheAuthorAreKeptUnapplied) {
  struct Case {
    const char *what;
    std::int32_t sender;
    QByteArray text;
    bool applied;
  };
  const Case cases[] = {
      {"deletion by another member", 999, BuildNoticeDeletionBody(1, 100), false},
      {"edit by another member", 999, NoticeText("Пшеница", "чужое", false, MsgRef{3, 1, 100}),
       false},
      {"deletion by the service", 7, BuildNoticeDeletionBody(1, 100), true},
  };
  std::int32_t number = 200;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(db.Execute(QStringLiteral("DELETE FROM FORUM_MESGLIST"), QStringLiteral("test")));
    results.clear();
    ASSERT_TRUE(Run(Jobs(PushedJob(Msg(100, 501, NoticeText("Пшеница", "своё"))),
                         PushedJob(Msg(++number, c.sender, c.text))),
                    2));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM FORUM_MESGLIST WHERE MSG_NUMID=100 AND "
                                   "MSG_STATUS=2 AND MSG_CONTENT='своё'")),
              c.applied ? 0 : 1);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM FORUM_MESGLIST WHERE MSG_NUMID<>100")), 0);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM UNKNOWNMSGS WHERE UN_NUM_ID=? AND "
                                   "UN_SENDER=? AND UN_TYPE=?"),
                    {number, c.sender, kNoticeWord}),
              c.applied ? 0 : 1);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM FORUM_EDITEDMESG")), 0);
  }
  EXPECT_TRUE(Log().filter(QStringLiteral("Отклонено удаление объявления ID=1:201 от "
                                          "пользователя 999, автор 501"))
                  .size() == 1)
      << Log().join(u'\n').toStdString();
}

// A replacement that cannot be stored leaves the old version alone: not both, not neither.
TEST_F(ForumDb, EditThatFailsMidwayLeavesTheOldVersion) {
  ASSERT_TRUE(Run(Jobs(PushedJob(Msg(100, 501, NoticeText("Рожь", "старое")))), 1));
  // The new version's ids are taken already, so its insert fails after the archive row.
  ASSERT_TRUE(Run(Jobs(Fetched({Msg(104, 501, NoticeText("", "другое"))})), 2));
  ASSERT_TRUE(Run(Jobs(PushedJob(Msg(104, 501, NoticeText("Рожь", "новое", false, MsgRef{3, 1, 100})))),
                  3));
  EXPECT_EQ(Rows(QStringLiteral("SELECT MSG_NUMID, MSG_CONTENT FROM FORUM_MESGLIST ORDER BY 1"), 2),
            (QStringList{QStringLiteral("100|старое"), QStringLiteral("104|другое")}));
  EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM FORUM_EDITEDMESG")), 0);
}

// A damaged item in the middle of a fetch answer: logged and skipped, the rest stored.
TEST_F(ForumDb, DamagedItemIsSkippedAndTheItemsAfterItAreStored) {
  QByteArray damaged = NoticeText("Подсолнечник", "длинный текст");
  damaged.truncate(damaged.size() - 5);  // the body's length runs past the end
  QByteArray hugeCount = NoticeText("", "");
  hugeCount.replace(36, 4, QByteArray("\xff\xff\xff\x7f", 4));  // subject length 2^31-1
  ASSERT_TRUE(Run(Jobs(Fetched({Msg(300, 501, NoticeText("", "до")), Msg(301, 501, damaged),
                                Msg(302, 501, hugeCount), Msg(303, 501, NoticeText("", "после"))})),
                  4));
  EXPECT_EQ(Rows(QStringLiteral("SELECT MSG_NUMID, MSG_CONTENT FROM FORUM_MESGLIST ORDER BY 1"), 2),
            (QStringList{QStringLiteral("300|до"), QStringLiteral("303|после")}));
  EXPECT_EQ(results.back().Skipped, 2);
  EXPECT_EQ(Log().filter(QStringLiteral("Error on Process ShortMessage ID=1:30")).size(), 2)
      << Log().join(u'\n').toStdString();
}

// A read mark that came before its notice: the notice is stored read and the mark is done.
// Own notices are stored read; a pushed copy of one sent from here is not stored twice.
TEST_F(ForumDb, ReadMarksAndOwnNoticesAreStoredRead) {
  ASSERT_TRUE(store.InsertReadMark(1, 400, kReadMarkReceived, kDay));
  auto sent = std::make_unique<TSNembJob>(0, 0, kOwnUser, kNoticeWord, NoticeText("", "моё"), -1);
  sent->ServerId = 1;
  sent->Number = 401;
  sent->Date = kDay;
  ASSERT_TRUE(Run(Jobs(PushedJob(Msg(400, 501, NoticeText("", "прочтено там"))), std::move(sent),
                       PushedJob(Msg(401, kOwnUser, NoticeText("", "моё"))),
                       PushedJob(Msg(402, 501, NoticeText("", "новое")))),
                  4));
  EXPECT_EQ(Rows(QStringLiteral("SELECT MSG_NUMID, MSG_FLAG_NEW FROM FORUM_MESGLIST ORDER BY 1"), 2),
            (QStringList{QStringLiteral("400|0"), QStringLiteral("401|0"), QStringLiteral("402|1")}));
  EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM FORUM_READ_I")), 0);
}

// Deleting old notices, at the worker's start or of one forum, leaves no row that names
// a notice no longer there.
TEST_F(ForumDb, DeletingOldNoticesLeavesNoOrphanRows) {
  const std::int32_t old = kDay - 400 * 86400;
  ASSERT_TRUE(Run(Jobs(PushedJob(Msg(500, 501, NoticeText("", "старое"), old)),
                       PushedJob(Msg(501, 501, NoticeText("", "старое 2"), old + 5)),
                       PushedJob(Msg(502, 501, NoticeText("", "правка", false, MsgRef{3, 1, 501}), kDay)),
                       PushedJob(Msg(503, 502, NoticeText("", "свежее"), kDay))),
                  4));
  ASSERT_TRUE(store.InsertReadMark(1, 500, kReadMarkToSend, old));
  ASSERT_TRUE(store.InsertReadMark(1, 503, kReadMarkToSend, kDay));
  ASSERT_TRUE(store.InsertReadMark(1, 999, kReadMarkReceived, old));  // its notice never came
  thread.reset();
  results.clear();
  StartThread(kDay - 360 * 86400);
  ASSERT_TRUE(PumpUntil([&] { return thread->Opened(); }));
  ASSERT_TRUE(PumpUntil([&] { return Count(QStringLiteral("SELECT COUNT(*) FROM FORUM_READ_I")) == 1; }));
  // The edited notice kept its first version's posting time, and went with it.
  EXPECT_EQ(Rows(QStringLiteral("SELECT MSG_NUMID FROM FORUM_MESGLIST"), 1),
            QStringList{QStringLiteral("503")});
  EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM FORUM_EDITEDMESG")), 0);
  EXPECT_EQ(Rows(QStringLiteral("SELECT FRI_NUMID FROM FORUM_READ_I"), 1),
            QStringList{QStringLiteral("503")});
  // One forum's: the same rule.
  EXPECT_EQ(store.DeleteForumNoticesBefore(kForumId, kDay + 1), 1);
  EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM FORUM_READ_I")), 0);
}

// A file from before the forums had their tables gets them.
TEST(ForumTables, AreMadeInAnOlderFileThatLacksThem) {
  QTemporaryDir dir;
  TADOSimpleBridge db(dir.filePath(QStringLiteral("history.mdb")));
  db.SetScriptFile(QStringLiteral(OVANT_TEST_DATA_DIR "/history_without_forums.sql"));
  ASSERT_TRUE(db.Open()) << db.LastError().toStdString();
  TForumStore store(&db);
  ASSERT_TRUE(store.EnsureTables());
  TNoticeRow row;
  row.ServerId = 1;
  row.Number = 2;
  row.Subject = QStringLiteral("Тема");
  EXPECT_TRUE(store.InsertNotice(row));
  EXPECT_TRUE(store.InsertReadMark(1, 2, kReadMarkToSend, 0));
  EXPECT_TRUE(store.InsertEditRecord(1, 1, 1, 1, 2, 5, 0, QString(), QString()));
  EXPECT_EQ(db.SelectInteger(QStringLiteral("SELECT ROOT_NUMID FROM FORUM_MESGLIST"), -1), 2);
}

}  // namespace
