// Catalog changes refused for their sender end in the user's unknown-messages table,
// through the real receiver, its worker and a real history file.
#include "messenger/UnitUnknownMsgStore.h"

#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogReceiver.h"
#include "catalogs/UnitCatalogThread.h"
#include "connection/UnitOvantProtocol.h"
#include "connection/UnitShortMsgJobs.h"
#include "core/SDK/base64.h"
#include "core/base/UnitDbBridges.h"
#include "messenger/UnitUserHistoryDatabase.h"
#include "tests/messenger/HistoryDbFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <atomic>
#include <functional>
#include <optional>
#include <utility>

namespace {

// A receiver's refused messages are wired to the unknown-message store of a signed-in user,
// hand-made jobs are pushed into it, and the table is read back with SQL. Results come later than
// the push, so the test pumps the event loop until a condition holds. Rows are the signal where a
// message should be stored; finished worker passes are counted for those that should add nothing.
class RefusedCatalogChanges : public UserFolderTest {
 protected:
  void SetUp() override {
    UserFolderTest::SetUp();
    ASSERT_TRUE(history.OpenUserDatabase(45001));
    catalogs.SetDataFolder(dir.filePath(QStringLiteral("catalog")));
    ASSERT_TRUE(catalogs.Bridge().Open()) << catalogs.Bridge().LastError().toStdString();
    receiver.SetCatalogClient(&catalogs);
    refusedUp.emplace(receiver.RefusedMsgs(), history.UnknownMsgs());
    receiver.Thread().OnFinish = [this](TProgressThread *) { ++passes; };
    receiver.ActivateGroup(0);
  }

  void Push(std::int32_t number, std::int32_t sender, const QByteArray &text,
            std::uint8_t base = mbBoard) {
    auto job = std::make_unique<TRNembJob>();
    job->ServerId = 3;
    job->Number = number;
    job->Peer = sender;
    // The type word joins 300 with the base, and UN_TYPE is expected to hold this joined word, not
    // the bare 300.
    job->TypeWord = MakeMsgType(300, base);
    job->MessageType = 300;
    // Derived from the number so that the row can be told by its date: message 1 gives 1700000001.
    job->Date = 1700000000 + number;
    job->Value = 77;
    job->Text = text;
    receiver.ReceivePushedMessage(std::move(job));
  }

  bool PumpUntil(const std::function<bool()> &done) {
    QElapsedTimer t;
    // Ten seconds is the limit; the condition is asked once more afterwards, so success in the
    // last round still counts.
    t.start();
    while (!done() && t.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
  }

  int Rows() { return history.Bridge().SelectInteger("SELECT count(*) FROM UNKNOWNMSGS", -1); }

  UserHistoryDatabase history;
  TBaseCatalogClient catalogs;
  TOvantCatalogRcv receiver;
  // Optional because the link is made only in SetUp. Declared after the receiver and the history,
  // it is destroyed before both.
  std::optional<TWayUpInstall<TRefusedCatalogMsgSink>> refusedUp;
  std::atomic<int> passes{0};
};

TEST_F(RefusedCatalogChanges, AreKeptWholeInTheUnknownMessagesTable) {
  // The fourth byte, 0x7B, is what UN_QTTYPE must hold. The second message has only two bytes, so
  // its column stays null.
  const QByteArray text("\x01\x02\x03\x7B settings of someone else", 28);
  Push(1, 45000, text);
  Push(2, 101, QByteArray("\x01\x02", 2), mbRecord);
  ASSERT_TRUE(PumpUntil([&] { return Rows() == 2; }));

  TBridgeSelect row(history.Bridge());
  row.Open("SELECT UN_TYPE, UN_SENDER, UN_DATE, UN_TTL, UN_QTTYPE, UN_CONTENTB64 FROM UNKNOWNMSGS "
           "WHERE UN_SER_ID=3 AND UN_NUM_ID=1");
  ASSERT_FALSE(row.Eof());
  EXPECT_EQ(row.FieldAsInteger(0), MakeMsgType(300, mbBoard));
  EXPECT_EQ(row.FieldAsInteger(1), 45000);
  EXPECT_EQ(row.FieldAsInteger(2), 1700000001);
  EXPECT_EQ(row.FieldAsInteger(3), 77);
  EXPECT_EQ(row.FieldAsInteger(4), 0x7B);
  EXPECT_EQ(Base64Decode(row.FieldAsString(5).toLatin1()), text);
  row.Close();
  // Too short to name a record kind.
  EXPECT_EQ(history.Bridge().SelectInteger(
                "SELECT count(*) FROM UNKNOWNMSGS WHERE UN_NUM_ID=2 AND UN_QTTYPE IS NULL", -1),
            1);

  // The same message again keeps its first row; the demo user keeps none at all.
  Push(1, 45000, QByteArray("other"));
  ASSERT_TRUE(PumpUntil([&] { return passes >= 2; }));
  EXPECT_EQ(Rows(), 2);
  ASSERT_TRUE(history.OpenUserDatabase(10000));
  // Number 4 is new, so a missing row cannot be put down to the duplicate rule. The count is taken
  // after signing in as 45001 again, from the file that holds the first two rows.
  Push(4, 45000, text);
  ASSERT_TRUE(PumpUntil([&] { return passes >= 3; }));
  ASSERT_TRUE(history.OpenUserDatabase(45001));
  EXPECT_EQ(Rows(), 2);
}

}  // namespace
