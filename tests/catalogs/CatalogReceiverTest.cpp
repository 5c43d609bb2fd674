// The catalog receiver's worker pass and hand-back, fed as the online client feeds it:
// fetch results of a request group and pushed messages, on the GUI thread.
#include "catalogs/UnitCatalogReceiver.h"
#include "catalogs/UnitCatalogThread.h"
#include "connection/UnitJobs.h"
#include "connection/UnitOvantProtocol.h"
#include "connection/UnitShortMsgFetchJobs.h"
#include "connection/UnitShortMsgJobs.h"
#include "core/UnitOvantHandler.h"
#include "core/base/Exception.h"
#include "tests/catalogs/CatalogStoreFixture.h"
#include "tests/core/ProgramLogCapture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <utility>

namespace {

using B = CatalogMessageBuilder;

// The type that group 0 brings in, as the ActiveTypes check further down shows; it is the default
// for both fetched and pushed messages.
constexpr std::int32_t kCatalogType = 300;

// One record of a fetch reply: length, the received header, the text.
QByteArray FetchRecord(std::int32_t serverID, std::int32_t number, std::int32_t sender,
                       const QByteArray &text, std::int32_t type = kCatalogType) {
  // The length counts what follows it: six 4-byte fields, 24 bytes, plus the text. A 10-byte text
  // gives a length of 34 and a record of 38 bytes.
  return B::Int(std::int32_t(24 + text.size())) + B::Int(serverID) + B::Int(number) +
         B::Int(sender) + B::Int(MakeMsgType(type, mbBoard)) + B::Int(1000 + number) + B::Int(0) +
         text;
}

// Wires a receiver with a running worker to the fixture's client and collects what it reports: log
// lines, finished passes and store-change events. Tests feed it on the GUI thread and then pump
// events until the result appears.
class CatalogReceiver : public CatalogStoreFixture {
 protected:
  // The handlers are attached before the client is set and group 0 is activated, so that what
  // those two steps log is collected as well.
  void SetUp() override {
    CatalogStoreFixture::SetUp();
    client->OnLog = [this](QObject *, const QString &text) {
      std::lock_guard<std::mutex> lock(logMutex);
      log << text;
    };
    // Counts the store-change event alone; other catalog events pass by unrecorded.
    events.OnEvent = [this](QObject *, TMessage &m) {
      if (m.Msg == evCatalogStoreChanged) ++storeChanges;
    };
    receiver = std::make_unique<TOvantCatalogRcv>();
    receiver->OnLog = [this](TOvantCatalogRcv *, const QString &text) {
      std::lock_guard<std::mutex> lock(logMutex);
      log << text;
    };
    receiver->Thread().OnFinish = [this](TProgressThread *) { ++passes; };
    receiver->SetCatalogClient(client.get());
    receiver->ActivateGroup(0);
  }

  // The receiver goes first, while the client, the log and the mutex that its callbacks use still
  // exist.
  void TearDown() override { receiver.reset(); }

  // Hands one pushed message to the receiver as a job and checks that it was kept. The defaults
  // describe an accepted change: sender 101, type 300, server 1, board base. The type must be one
  // the receiver currently accepts, or the helper fails before pushing.
  void Push(std::int32_t number, const B &message, std::int32_t sender = 101,
            std::int32_t type = kCatalogType, std::int32_t serverID = 1,
            std::uint8_t base = mbBoard) {
    auto job = std::make_unique<TRNembJob>();
    job->ServerId = serverID;
    job->Number = number;
    job->Peer = sender;
    job->TypeWord = MakeMsgType(type, base);
    job->MessageType = type;
    job->Date = 1000 + number;
    job->Text = message.Text();
    ASSERT_TRUE(receiver->AcceptsMessageType(type));
    EXPECT_EQ(receiver->ReceivePushedMessage(std::move(job)), TPushOutcome::Kept);
    EXPECT_FALSE(job) << "the worker's queue owns it";
  }

  // Processes events in slices of at most about 10 ms until the condition holds or the time is up.
  // Waiting without pumping would not do, since the worker hands its results back through the GUI
  // thread. The condition is evaluated once more at the end, so success in the last slice still
  // counts.
  bool PumpUntil(const std::function<bool()> &done, int timeoutMs = 10000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
  }
  bool LogHas(const QString &part) {
    std::lock_guard<std::mutex> lock(logMutex);
    return std::any_of(log.begin(), log.end(), [&](const QString &l) { return l.contains(part); });
  }
  // Counts log lines that contain the part, not occurrences, so a line holding it twice counts
  // once.
  int LogCount(const QString &part) {
    std::lock_guard<std::mutex> lock(logMutex);
    return int(
        std::count_if(log.begin(), log.end(), [&](const QString &l) { return l.contains(part); }));
  }
  // The last stored message number for a type and server pair, or -1 when the pair has no row yet.
  int StoredNumber(std::int32_t type, std::int32_t serverID) {
    return client->Bridge().SelectInteger(
        QStringLiteral("SELECT IM_NUMID FROM INFOMSG WHERE IM_TYPE=? AND IM_SERID=?"), -1,
        {type, serverID});
  }
  // Counts an element catalog's rows in the database itself, independent of what the model has
  // loaded.
  int StoreCount(std::int32_t catalogID) {
    return client->Bridge().SelectInteger(
        QStringLiteral("SELECT COUNT(*) FROM ELEMENTS WHERE EL_CAT_ID=?"), -1, {catalogID});
  }

  std::mutex logMutex;  // the worker logs from its own thread
  TOvantEvents events;
  int storeChanges = 0;
  // Atomic so that the count is sound whichever thread reports the end of a pass.
  std::atomic<int> passes{0};
  std::unique_ptr<TOvantCatalogRcv> receiver;
};

TEST_F(CatalogReceiver, FetchedGroupAndPushesReachModelStoreAndNumbers) {
  TGroupOfJobs group;
  // The group holds one good and one failed reply, and the failure must not cost the good one its
  // records.
  group.StopAtFirstFailure = false;
  auto catalogs = std::make_unique<TShortMsgJobTime>(MakeMsgType(kCatalogType, mbBoard), 0);
  catalogs->Tag = kCatalogType;
  // Two records back to back in one reply. The link in the second joins organisation 7 to region
  // 55 from the first, so it can be resolved only if the records are applied in order.
  catalogs->Result =
      FetchRecord(1, 1, 101,
                  B().Element(B::Insert, cidRegions, 55, QStringLiteral("Омская область")).Text()) +
      FetchRecord(1, 2, 0,
                  B().Element(B::Insert, cidOrgs, 7, QStringLiteral("ООО Элеватор"))
                      .Link(B::Insert, cidRegions, 55, cidOrgs, 7, 1)
                      .Text());
  group.AddJob(std::move(catalogs));
  auto failed = std::make_unique<TShortMsgJobTime>(MakeMsgType(200, mbBoard), 0);
  failed->Tag = 200;
  failed->SetError(esServer, 5);
  group.AddJob(std::move(failed));
  // The group stays owned by the test; the receiver has to take what it needs from the jobs during
  // this call.
  receiver->JobsDone(&group);

  ASSERT_TRUE(PumpUntil([&] { return client->FindElement(7, cidOrgs) != nullptr; }));
  EXPECT_EQ(client->FindElement(7, cidOrgs)->GetTreeParent(), client->FindElement(55, cidRegions));
  // The error is logged for the failed type alone, which shows that results are judged job by job.
  EXPECT_EQ(LogCount(QStringLiteral("При получении типа 200 возникла ошибка")), 1);
  EXPECT_EQ(LogCount(QStringLiteral("При получении типа 300")), 0);
  // The reply carried numbers 1 and 2, and the highest is what gets stored. It is waited for
  // separately, since the element may show up in the model first.
  ASSERT_TRUE(PumpUntil([&] { return StoredNumber(kCatalogType, 1) == 2; }));

  EXPECT_TRUE(receiver->AcceptsMessageType(40005));
  EXPECT_FALSE(receiver->AcceptsMessageType(200)) << "group 1 is not active";
  Push(3, B().Element(B::Update, cidOrgs, 7, QStringLiteral("ООО Элеватор №1")));
  // A different type and server with number 7. Numbers are kept per pair, so afterwards (40005, 2)
  // holds 7 while (300, 1) holds 3 from the push before.
  Push(7, B().Element(B::Insert, cidRegions, 56, QStringLiteral("Алтайский край")), 0, 40005, 2);
  ASSERT_TRUE(PumpUntil([&] { return client->FindElement(56, cidRegions) != nullptr; }));
  EXPECT_EQ(client->FindElement(7, cidOrgs)->Name(), QStringLiteral("ООО Элеватор №1"));
  ASSERT_TRUE(PumpUntil([&] { return StoredNumber(40005, 2) == 7; }));
  EXPECT_EQ(StoredNumber(kCatalogType, 1), 3);
  // Regions 55 and 56.
  EXPECT_EQ(StoreCount(3), 2);
}

TEST_F(CatalogReceiver, SingleFetchJobHandsItsRecordsToTheWorker) {
  TShortMsgJobTime failed(MakeMsgType(kCatalogType, mbBoard), 0);
  failed.Tag = kCatalogType;
  failed.SetError(esServer, 5);
  // A lone job may be passed in place of a group. Its error is logged before the call returns, so
  // the check below needs no pumping.
  receiver->JobsDone(&failed);
  EXPECT_EQ(LogCount(QStringLiteral("При получении типа 300 возникла ошибка")), 1);

  TShortMsgJobTime fetch(MakeMsgType(kCatalogType, mbBoard), 0);
  fetch.Tag = kCatalogType;
  fetch.Result =
      FetchRecord(1, 4, 0, B().Element(B::Insert, 3, 60, QStringLiteral("Томская область")).Text());
  receiver->JobsDone(&fetch);
  ASSERT_TRUE(PumpUntil([&] { return client->FindElement(60, 3) != nullptr; }));
  ASSERT_TRUE(PumpUntil([&] { return StoredNumber(kCatalogType, 1) == 4; }));
  EXPECT_EQ(StoreCount(3), 1);
}

TEST_F(CatalogReceiver, AnEndOfPassThatRaisesIsLoggedAndTheNextPassRuns) {
  // Captures the program log, where the raise is expected, as opposed to the receiver's own log
  // collected by the fixture.
  ProgramLogCapture programLog;
  ASSERT_TRUE(programLog.Opened());
  bool fail = true;
  // The worker waits for its end of pass; a raise there must not leave it waiting.
  receiver->Thread().OnLog = [&](TProgressThread *, const QStringList &) {
    // The exchange returns true once and leaves false behind, so the first call raises and later
    // ones pass.
    if (std::exchange(fail, false)) throw Exception(QStringLiteral("сбой журнала"));
  };
  Push(1, B().Element(B::Insert, 3, 55, QStringLiteral("Омская область")));
  // The pass is counted as finished although its end raised; a worker still waiting for the
  // hand-back would let this time out.
  ASSERT_TRUE(PumpUntil([&] { return passes == 1; }));
  Push(2, B().Element(B::Insert, 3, 56, QStringLiteral("Алтайский край")));
  ASSERT_TRUE(PumpUntil([&] { return client->FindElement(56, 3) != nullptr; }));
  // The first push is in the model too: the raise came from logging and did not lose the data.
  EXPECT_NE(client->FindElement(55, 3), nullptr);
  EXPECT_EQ(programLog.Count(QStringLiteral("SystemError TOvantCatThread.HandBack: сбой журнала")),
            1)
      << programLog.Text().toStdString();
}

TEST_F(CatalogReceiver, ChangesFromOrdinaryUsersAreRefused) {
  const B settings = B().Element(
      B::Insert, cidSettings, 9, QStringLiteral("servers"),
      QStringLiteral("<OVANT_SETTINGS_TYPE>OVANT_SERVERS</OVANT_SETTINGS_TYPE><Count>1</Count>"
                     "<ip_1>203.0.113.9</ip_1>"));
  // Three refusals for two reasons: the first two come from senders 45000 and 10000, while the
  // third has the otherwise accepted sender 101 but arrives with the record base instead of the
  // board base.
  Push(1, settings, 45000);
  Push(2, settings, 10000);
  Push(3, settings, 101, kCatalogType, 1, mbRecord);
  // An acceptable change pushed last. Once it is in the model, the three before it have been dealt
  // with, so the checks for absence are not made too early.
  Push(4, B().Element(B::Insert, cidRegions, 55, QStringLiteral("Омская область")), 101);
  ASSERT_TRUE(PumpUntil([&] { return client->FindElement(55, cidRegions) != nullptr; }));
  EXPECT_EQ(LogCount(QStringLiteral("Отклонено изменение каталога")), 3);
  EXPECT_TRUE(LogHas(QStringLiteral("от пользователя 45000")));
  EXPECT_TRUE(LogHas(QStringLiteral("от пользователя 10000")));
  // The refused settings must have left no trace in the model, the store or the settings text.
  EXPECT_EQ(client->FindElement(9, cidSettings), nullptr);
  EXPECT_EQ(StoreCount(7), 0);
  EXPECT_TRUE(client->GetSettingText(QStringLiteral("OVANT_SERVERS")).isEmpty());
}

TEST_F(CatalogReceiver, NumbersWaitForACommittedWrite) {
  const QString file = client->Bridge().FileName();
  client->Bridge().SetFileName(dir.filePath(QStringLiteral("elsewhere.mdb")));  // closed
  Push(1, B().Element(B::Insert, cidRegions, 55, QStringLiteral("Омская область")));
  ASSERT_TRUE(PumpUntil([&] { return LogHas(QStringLiteral("База данных каталога не открыта")); }));
  // Waits for the failed pass to end before the database is reopened, so that it cannot finish
  // against the good file.
  PumpUntil([&] { return passes > 0; });
  // The model takes over a change only once the store has it.
  EXPECT_EQ(client->FindElement(55, cidRegions), nullptr);

  client->Bridge().SetFileName(file);
  ASSERT_TRUE(client->Bridge().Open());
  // Had number 1 been stored without its data, the record would count as received and be lost.
  EXPECT_EQ(StoredNumber(kCatalogType, 1), -1) << "the failed pass stored no number";
  // This push starts the next pass, which also carries the records kept from the failed one. Both
  // regions are then stored and the number goes from -1 straight to 2.
  Push(2, B().Element(B::Insert, cidRegions, 56, QStringLiteral("Алтайский край")));
  ASSERT_TRUE(PumpUntil([&] { return client->FindElement(56, cidRegions) != nullptr; }));
  EXPECT_NE(client->FindElement(55, cidRegions), nullptr)
      << "the kept records went with the next pass";
  EXPECT_EQ(StoreCount(3), 2);
  ASSERT_TRUE(PumpUntil([&] { return StoredNumber(kCatalogType, 1) == 2; }));
}

TEST_F(CatalogReceiver, RecordsTheStoreRejectsStillStoreTheNumbers) {
  // Taken as a baseline, because setting up the fixture may already have raised store-change
  // events.
  const int before = storeChanges;
  // Updates region 999, which does not exist, so the write succeeds without changing a row.
  Push(5, B().Element(B::Update, cidRegions, 999, QStringLiteral("нет такого")));
  ASSERT_TRUE(PumpUntil([&] { return LogHas(QStringLiteral("каталог без изменений")); }));
  EXPECT_TRUE(LogHas(QStringLiteral("UpdateCount=0")));
  EXPECT_EQ(storeChanges, before);
  // The number advances even so: the message was handled, and holding the number back would leave
  // it pending for good.
  ASSERT_TRUE(PumpUntil([&] { return StoredNumber(kCatalogType, 1) == 5; }));
}

TEST_F(CatalogReceiver, ActivatingAGroupTwiceLoadsOnce) {
  // The loading line is logged during set-up as well, so the checks compare against this count
  // instead of against 0.
  const int loads = LogCount(QStringLiteral("Кэширование каталога"));
  receiver->ActivateGroup(0);
  EXPECT_EQ(LogCount(QStringLiteral("Кэширование каталога")), loads);
  EXPECT_EQ(receiver->ActiveTypes(), std::vector<std::uint32_t>{300});
  // A group not yet active adds its type, 500, to the list and causes exactly one more load.
  receiver->ActivateGroup(3);
  EXPECT_EQ(receiver->ActiveTypes(), (std::vector<std::uint32_t>{300, 500}));
  EXPECT_EQ(LogCount(QStringLiteral("Кэширование каталога")), loads + 1);
}

// An element kind that notes every change made to it off the GUI thread.
std::atomic<int> gOffThreadChanges{0};

// Overrides three of the calls that change an element, notes the calling thread and passes on to
// the base. The count is global because the catalog creates these elements itself and the test
// never gets to set one up.
class TWatchedElement : public TBaseElement {
 public:
  using TBaseElement::TBaseElement;
  void SetContent(const QString &text) override {
    Note();
    TBaseElement::SetContent(text);
  }
  void AddParent(TBaseElement *parent, bool asFirst) override {
    Note();
    TBaseElement::AddParent(parent, asFirst);
  }
  void MarkDeleted() override {
    Note();
    TBaseElement::MarkDeleted();
  }

 private:
  static void Note() {
    // The application object lives on the GUI thread, so its thread is the one to compare with.
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) ++gOffThreadChanges;
  }
};

TEST_F(CatalogReceiver, BurstOfPushesWhileTheGuiThreadReads) {
  // The counter outlives a test, so it is reset for repeated runs.
  gOffThreadChanges = 0;
  // Must come before the first push: elements made earlier would be of the plain kind and go
  // unwatched.
  client->GetCatalog(cidRegions)->SetElementClass(&CreateElementOf<TWatchedElement>);
  std::atomic<int> offThreadEvents{0};
  TOvantEvents watcher;
  watcher.OnEvent = [&](QObject *, TMessage &m) {
    if (m.Msg != evCatalogElementsChanged && m.Msg != evCatalogStoreChanged) return;
    // Atomic because the handler would be running on another thread in just the case it looks for.
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) ++offThreadEvents;
  };
  constexpr int kPushes = 300;  // three batches of the worker
  int reads = 0;
  for (int n = 1; n <= kPushes; ++n) {
    B message;
    message.Element(B::Insert, cidRegions, 1000 + n, QStringLiteral("Район %1").arg(n));
    // Region n hangs under region n / 2, for instance 2 and 3 under 1, and 300 under 150. The
    // parent always has a lower number and was pushed earlier; region 1 has none.
    if (n > 1) message.Link(B::Insert, cidRegions, 1000 + n / 2, cidRegions, 1000 + n, 0);
    Push(n, message);
    // The GUI thread keeps reading the model while the worker writes the store.
    const TBaseCatalog *regions = client->GetCatalog(cidRegions);
    for (int i = 0; i < regions->Count(); ++i) reads += int(regions->GetItem(i)->Name().size() > 0);
    // Every tenth push lets events run for 20 ms, 30 times in all, so hand-backs fall between
    // pushes and the model grows while it is being read.
    if (n % 10 == 0) {
      QElapsedTimer t;
      t.start();
      while (t.elapsed() < 20) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
  }
  ASSERT_TRUE(
      PumpUntil([&] { return client->FindElement(1000 + kPushes, cidRegions) != nullptr; }));
  ASSERT_TRUE(PumpUntil([&] { return StoredNumber(kCatalogType, 1) == kPushes; }));
  EXPECT_EQ(gOffThreadChanges, 0);
  EXPECT_EQ(offThreadEvents, 0);
  EXPECT_EQ(StoreCount(3), kPushes);
  EXPECT_EQ(client->GetCatalog(cidRegions)->Count(), kPushes);
  // With 300 pushes the limit is 150 events; one pass per push would come to about 300.
  EXPECT_LT(storeChanges, kPushes / 2) << "bursts are batched into few passes";
  // Shows that the reading loop met elements at all, without which the thread checks would say
  // little.
  EXPECT_GT(reads, 0);
}

}  // namespace
