// The read marks between the user's installations, on a clock the test moves: one record
// 30 s after the last mark, cleared once accepted, kept when refused or when the
// connection drops, never sent twice; and the other installations' marks applied here.
#include "core/UnitOvantHandler.h"
#include "tests/forums/ForumServiceFixture.h"

namespace {

using TMarks = std::vector<TNoticePoint>;

class ReadMarks : public ::testing::Test {
 protected:
  void SetUp() override {
    for (std::int32_t n = 10; n < 14; ++n)
      service.AddNotice({1, n, 501, BoardWord(1), kDay + n, -1,
                         NoticeText("", "Зерно", false, {}, {}, {}, 1)});
    ASSERT_TRUE(here.Connect()) << here.peer.Failures().toStdString();
    ASSERT_TRUE(PumpUntil([&] { return here.Forum(1).NewCount() == 4; }));
    ASSERT_TRUE(PumpUntil([&] { return marks().State() == TRecordSync::kInStep; }));
    marks().Clock = [this] { return now; };
  }
  TForumReadingSynch &marks() { return here.controller.ReadMarks(); }
  int Queued() { return here.Count(QStringLiteral("SELECT COUNT(*) FROM FORUM_READ_I")); }
  void Read(std::int32_t number) { ASSERT_TRUE(marks().MarkRead(1, number)); }
  // The clock moves on and the timer's tick comes.
  void After(std::int64_t ms) {
    now += ms;
    marks().Tick();
  }
  std::vector<TMarks> Kept() {
    std::vector<TMarks> kept;
    for (const TReadMarks &record : service.Marks()) kept.push_back(record.Marks);
    return kept;
  }

  ForumService service;
  ForumInstallation here{service};
  std::int64_t now = 1'000'000;
};

TEST_F(ReadMarks, OneRecordGoesThirtySecondsAfterTheLastMarkAndIsClearedWhenAccepted) {
  Read(10);
  After(5000);
  Read(11);
  After(5000);
  Read(12);
  EXPECT_TRUE(marks().Timer()->isActive());
  EXPECT_EQ(marks().Timer()->interval(), kReadMarksSendDelayMs);
  After(29999);
  EXPECT_EQ(service.MarkSends(), 0);
  After(1);
  ASSERT_TRUE(PumpUntil([&] { return Queued() == 0; }));
  EXPECT_EQ(Kept(), (std::vector<TMarks>{{{1, 10}, {1, 11}, {1, 12}}}));
  // Nothing queued: a later tick sends nothing.
  marks().Touch();
  After(30000);
  EXPECT_FALSE(marks().Timer()->isActive());
  EXPECT_EQ(marks().PendingCount(), 0);
  // Going offline does not wait for the clock.
  Read(13);
  SendAppEvent(evGoingOffline, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return Queued() == 0; }));
  EXPECT_EQ(service.MarkSends(), 2);
  EXPECT_EQ(here.Forum(1).NewCount(), 4) << "the counts are the view's to recompute";
}

TEST_F(ReadMarks, RefusedRecordIsKeptAndGoesAgainAndAMarkMadeMeanwhileIsNotSentTwice) {
  service.RefuseNextMarks();
  Read(10);
  After(30000);
  ASSERT_TRUE(PumpUntil([&] { return service.MarkSends() == 1 && marks().PendingCount() > 0; }));
  EXPECT_EQ(Queued(), 1);
  EXPECT_TRUE(Kept().empty());
  // Sent again, and held by the service while one more notice is read.
  service.HoldMarks(true);
  After(30000);
  ASSERT_TRUE(PumpUntil([&] { return service.MarkSends() == 2; }));
  Read(11);
  After(30000);
  service.HoldMarks(false);
  ASSERT_TRUE(PumpUntil([&] { return Kept().size() == 2 && Queued() == 0; }))
      << Kept().size() << " records, " << Queued() << " queued";
  EXPECT_EQ(Kept(), (std::vector<TMarks>{{{1, 10}}, {{1, 11}}}));
}

TEST_F(ReadMarks, RecordLostWithTheConnectionStaysQueued) {
  here.online.Intervals.AfterLossMs = 60000;
  service.DropOnNextMarks();
  Read(12);
  After(30000);
  ASSERT_TRUE(PumpUntil([&] { return !here.online.IsOnline(); }));
  ASSERT_TRUE(PumpUntil([&] { return marks().PendingCount() > 0; }));
  EXPECT_EQ(Queued(), 1);
  EXPECT_TRUE(Kept().empty());
  // Offline, the tick only waits again.
  After(30000);
  EXPECT_EQ(Queued(), 1);
  EXPECT_TRUE(marks().Timer()->isActive());
}

// Marks sent by the user's other installation: a stored notice turns read, one not
// stored yet waits for its notice; a record of anybody else is kept aside.
TEST(ReadMarksDownload, OtherInstallationsMarksApplyAndStrangersAreKeptAside) {
  ForumService service;
  service.AddNotice({1, 10, 501, BoardWord(1), kDay, -1, NoticeText("", "а", false, {}, {}, {}, 1)});
  service.AddNotice({1, 11, 501, BoardWord(1), kDay, -1, NoticeText("", "б", false, {}, {}, {}, 1)});
  service.AddMarks({1, 7000, kOwnUser, rtBoardReadMarks, kDay + 100, 0,
                    BuildReadMarksBody({{1, 10}, {1, 99}})});
  service.AddMarks({1, 7001, 999, rtBoardReadMarks, kDay + 101, 0, BuildReadMarksBody({{1, 11}})});
  ForumInstallation here(service);
  ASSERT_TRUE(here.Connect());
  ASSERT_TRUE(PumpUntil([&] {
    return here.controller.ReadMarks().State() == TRecordSync::kInStep &&
           here.Count(QStringLiteral("SELECT COUNT(*) FROM FORUM_MESGLIST")) == 2;
  }));
  ASSERT_TRUE(PumpUntil([&] { return here.Forum(1).NewCount() == 1; }));
  EXPECT_EQ(here.Count(QStringLiteral("SELECT MSG_FLAG_NEW FROM FORUM_MESGLIST WHERE MSG_NUMID=10")), 0);
  EXPECT_EQ(here.Count(QStringLiteral("SELECT FRI_NUMID FROM FORUM_READ_I WHERE FRI_STATUS=0")), 99);
  EXPECT_EQ(here.Count(QStringLiteral("SELECT COUNT(*) FROM UNKNOWNMSGS WHERE UN_NUM_ID=7001")), 1);
}

}  // namespace
