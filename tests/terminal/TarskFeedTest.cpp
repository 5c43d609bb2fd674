// The loader and the feed against a message service on loopback: the stored requests at
// sign-in, the subscription, the fetch of what is missing by the last numbers, pushed
// requests and withdrawals, the user's own send and its echo, every hand-over on the GUI
// thread, and what the loader refuses.
#include <QThread>

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>

#include "connection/UnitOvantProtocol.h"
#include "core/UnitCatalogShortMsgStore.h"
#include "core/UnitProgressReport.h"
#include "terminal/UnitBaseThread.h"
#include "tests/messenger/MessagePeer.h"
#include "tests/terminal/TarskFixture.h"

namespace {

const QByteArray kPassword = "secret";
constexpr std::int32_t kTypeWord = (kBoard << 8) | 8;
constexpr std::int32_t kFirstSend = 500;  // the service numbers its confirmations from here

QByteArray Withdrawal(std::int32_t serverId, std::int32_t number) {
  return QByteArray("\x02\x01\x06\x18\x02\x01\x06\x16", 8) + PeerUnits::Int32(serverId) +
         PeerUnits::Int32(number);
}

// The market board of the service: serves its messages by time or beyond the numbers the
// client names, confirms sends, and keeps what the client asked.
class TarskService {
 public:
  void Answer(PeerSecureSession &s, const PeerClientUnit &u) {
    std::lock_guard<std::mutex> lock(mutex_);
    units_.push_back(u);
    if (u.Command == cmdGetInfoN && u.Words.size() >= 2) {
      std::map<std::int32_t, std::int32_t> known;
      for (std::size_t i = 2; i + 1 < u.Words.size(); i += 2) known[u.Words[i]] = u.Words[i + 1];
      std::vector<PeerUnits::Message> found;
      for (const PeerUnits::Message &m : board_)
        if (m.TypeWord == u.Words[0] && m.Number > known[m.ServerId]) found.push_back(m);
      return Serve(s, cmdGetInfoN, found);
    }
    if (u.Command == cmdGetInfoT && u.Words.size() == 2) {
      std::vector<PeerUnits::Message> found;
      for (const PeerUnits::Message &m : board_)
        if (m.TypeWord == u.Words[0] && m.Date >= u.Words[1]) found.push_back(m);
      return Serve(s, cmdGetInfoT, found);
    }
    AnswerPlainUnit(s, u, kStart + 100, sendNumber_);
  }
  void Add(const PeerUnits::Message &m) {
    std::lock_guard<std::mutex> lock(mutex_);
    board_.push_back(m);
  }
  std::vector<PeerClientUnit> Units(std::uint8_t command) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<PeerClientUnit> units;
    for (const PeerClientUnit &u : units_)
      if (u.Command == command) units.push_back(u);
    return units;
  }

 private:
  void Serve(PeerSecureSession &s, std::uint8_t cmd, const std::vector<PeerUnits::Message> &found) {
    if (!found.empty()) {
      s.Send(PeerUnits::FetchChunk(cmd, found));
      if (!s.Expect(PeerUnits::Ok())) return;
    }
    s.Send(PeerUnits::Ok());
  }

  std::mutex mutex_;  // guards everything below
  std::vector<PeerClientUnit> units_;
  std::vector<PeerUnits::Message> board_;
  std::int32_t sendNumber_ = kFirstSend - 1;
};

// Notes the threads it was told on.
class ThreadView : public RecordingView {
 public:
  void Refresh() override {
    threads.insert(QThread::currentThread());
    RecordingView::Refresh();
  }
  void RequestsChanged(const std::vector<TBaseRequest *> &requests) override {
    threads.insert(QThread::currentThread());
    RecordingView::RequestsChanged(requests);
  }
  std::set<QThread *> threads;
};

class TarskFeed : public TarskTest {
 protected:
  void SetUp() override {
    terminal.RegisterView(&view);
    terminal.RealLoader = true;
    TarskTest::SetUp();
  }
  void TearDown() override {
    terminal.SetClient(nullptr);
    terminal.UnregisterView(&view);
  }
  void Connect() {
    ASSERT_TRUE(SignInAt(online, dir, peer.Port(), kUser, kPassword)) << peer.Failures().toStdString();
    terminal.SetClient(&online);
  }
  // A request stored at an earlier session.
  void StoreEarlier(std::int32_t number, std::int32_t sender) {
    std::unique_ptr<TBaseRequest> request = terminal.NewUnownedRequest();
    request->SenderId = sender;
    MsgRef unused;
    ASSERT_TRUE(request->ParseBody(
        PostedBody(terminal, FullContent(sender, QStringLiteral("прежняя %1").arg(number))),
        unused));
    request->ServerId = 1;
    request->Number = number;
    request->Date = kStart;
    request->Lifetime = 3650 * kDay;
    request->SetStatus(rsActive);
    // Of a sender that is no user: a row an older program left.
    request->SenderId = sender;
    ASSERT_TRUE(terminal.Bridge()->StoreRequest(*request));
  }
  PeerUnits::Message Board(std::int32_t number, std::int32_t sender, const QByteArray &body) {
    return {1, number, sender, kTypeWord, kStart + number, 3650 * kDay, body};
  }
  TTarskContent Content(std::int32_t author, const QString &comment, const QString &tags = {}) {
    TTarskContent c = FullContent(author, comment);
    if (!tags.isEmpty()) c.TagRefs = tags;
    return c;
  }
  int Processed() { return static_cast<TBaseThread *>(terminal.Loader())->Processed(); }
  TBaseRequest *Find(std::int32_t number) { return terminal.FindRequest(1, number); }

  ThreadView view;
  TarskService service;
  TOnlineClient online;
  MessagePeer peer{kUser, kPassword,
                   [this](PeerSecureSession &s, const PeerClientUnit &u) { service.Answer(s, u); }};
};

TEST_F(TarskFeed, FillsItselfFromTheDatabaseTheFetchAndThePushes) {
  StoreEarlier(9, kStranger);
  StoreEarlier(10, 0);
  terminal.Bridge()->MsgsIDs().SaveLastId(1, 10, kBoard);
  const QString nastyTags = QStringLiteral("18:1\"); DROP TABLE REQUESTS; --");
  service.Add(Board(9, kStranger, PostedBody(terminal, Content(kStranger, QStringLiteral("9")))));
  service.Add(Board(11, kStranger, PostedBody(terminal, Content(kStranger, QStringLiteral("11")))));
  service.Add(Board(12, kStranger, QByteArray("\x01\x01\x06\x16garbage", 11)));
  service.Add(Board(13, kLoneA, PostedBody(terminal, Content(kLoneA, QStringLiteral("13"), nastyTags))));
  // Sent by one trader, naming another as its author.
  service.Add(Board(14, kStranger, PostedBody(terminal, Content(kLoneB, QStringLiteral("14")))));
  Connect();
  terminal.StartLoader();

  // The stored ones, then the subscription and the fetch beyond the last number known.
  ASSERT_TRUE(PumpUntil([&] { return Find(11) && Find(13); })) << peer.Failures().toStdString();
  EXPECT_TRUE(terminal.Loaded());
  EXPECT_NE(Find(9), nullptr);
  EXPECT_NE(Find(10), nullptr);
  EXPECT_EQ(Find(12), nullptr);  // malformed: skipped, the pass went on
  EXPECT_EQ(Find(14), nullptr);  // forged
  const std::vector<PeerClientUnit> subscriptions = service.Units(cmdSubscribePM);
  ASSERT_EQ(subscriptions.size(), 1u);
  EXPECT_EQ(subscriptions[0].Words, (std::vector<std::int32_t>{0, 24, kTypeWord, 0}));
  const std::vector<PeerClientUnit> fetches = service.Units(cmdGetInfoN);
  ASSERT_EQ(fetches.size(), 1u);
  EXPECT_EQ(fetches[0].Words, (std::vector<std::int32_t>{kTypeWord, 8, 1, 10}));
  EXPECT_TRUE(PumpUntil([&] { return terminal.State() == kScrSubscribed; }));
  // The tags text of another trader is a value of its row, nothing more.
  EXPECT_EQ(Find(13)->TagsText(), nastyTags);
  EXPECT_EQ(terminal.Bridge()->SelectInteger(
                QStringLiteral("SELECT COUNT(*) FROM REQUESTS WHERE RQ_TAGSSTR=?"), -1, {nastyTags}),
            1);
  EXPECT_EQ(terminal.Bridge()->CountRequests(), 4);

  // Withdrawals by somebody else, by the demo user, of a request of nobody, then by the
  // author; and a new request.
  peer.Push(Board(20, kLoneB, Withdrawal(1, 13)));
  peer.Push(Board(21, TBaseTerminal::kDemoUserId, Withdrawal(1, 13)));
  peer.Push(Board(22, kStranger, Withdrawal(1, 10)));
  peer.Push(Board(23, kStranger, Withdrawal(1, 11)));
  peer.Push(Board(24, kStranger, PostedBody(terminal, Content(kStranger, QStringLiteral("24")))));
  ASSERT_TRUE(PumpUntil([&] { return Find(24) && Find(11)->Status() == rsDeleted; }));
  EXPECT_EQ(Find(13)->Status(), rsActive);
  EXPECT_EQ(Find(10)->Status(), rsActive);
  // Written by the loader in its pass, the refused ones not at all.
  EXPECT_EQ(terminal.Bridge()->SelectInteger(
                QStringLiteral("SELECT RQ_STATUS FROM REQUESTS WHERE RQ_NUMID=11"), -1),
            rsDeleted);
  EXPECT_EQ(terminal.Bridge()->SelectInteger(
                QStringLiteral("SELECT COUNT(*) FROM REQUESTS WHERE RQ_STATUS=?"), -1, {rsDeleted}),
            1);

  // The user's own request: stored as the send completes; its echo is skipped once.
  std::unique_ptr<TBaseRequest> own = terminal.NewUnownedRequest();
  static_cast<TTarskRequest &>(*own).SetContent(Content(kUser, QStringLiteral("своя")));
  own->Operation = opSale;
  own->SenderId = kUser;
  own->Lifetime = 3650 * kDay;
  TRequestJobs jobs = terminal.BeginJobs(0, {});
  ASSERT_TRUE(terminal.PostRequest(jobs, pkNew, nullptr, own.get()));
  ASSERT_TRUE(terminal.QueueJobs(std::move(jobs)));
  // Its number is the service's, which counts every confirmation.
  TBaseRequest *sent = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    for (int i = 0; i < terminal.RequestCount() && !sent; ++i)
      if (terminal.GetRequest(i)->SenderId == kUser) sent = terminal.GetRequest(i);
    return sent != nullptr;
  }));
  const std::int32_t ownNumber = sent->Number;
  EXPECT_GE(ownNumber, kFirstSend);
  EXPECT_EQ(Find(ownNumber)->Operation, opSale);
  // An echo that would withdraw it shows whether it was taken.
  const int before = Processed();
  peer.Push(Board(ownNumber, kUser, Withdrawal(1, ownNumber)));
  ASSERT_TRUE(PumpUntil([&] { return Processed() > before; }));
  EXPECT_EQ(Find(ownNumber)->Status(), rsActive);
  peer.Push(Board(ownNumber, kUser, Withdrawal(1, ownNumber)));
  EXPECT_TRUE(PumpUntil([&] { return Find(ownNumber)->Status() == rsDeleted; }));

  // Every hand-over reached the views on the GUI thread; the highest number was kept.
  EXPECT_EQ(view.threads, (std::set<QThread *>{QThread::currentThread()}));
  QByteArray pairs;
  ASSERT_EQ(terminal.Bridge()->MsgsIDs().ReadLastIds(kBoard, pairs), 1);
  EXPECT_EQ(pairs, PeerUnits::Int32(1) + PeerUnits::Int32(ownNumber));
}

// The window's status bar shows a stage only while the loader works at it: once the
// stored requests are read, and once a pass of pushed ones is written, it is clear.
TEST_F(TarskFeed, TheProgressStageEndsWithTheLoadAndWithEachPass) {
  // Owned by the application: the loader may report to it until the terminal is gone.
  auto *report = new TProgressReport(qApp);
  terminal.SetProgressReport(report);
  terminal.SetUser(kColleague);  // a loader reporting there
  terminal.SetUser(kUser);
  ASSERT_TRUE(terminal.Bridge()->Open());
  for (std::int32_t number = 1; number <= 30; ++number) StoreEarlier(number, kStranger);
  service.Add(Board(31, kStranger, PostedBody(terminal, Content(kStranger, QStringLiteral("31")))));
  Connect();
  terminal.StartLoader();
  ASSERT_TRUE(PumpUntil([&] { return Find(31) != nullptr; })) << peer.Failures().toStdString();
  EXPECT_TRUE(PumpUntil([&] { return report->StageText().isEmpty(); }))
      << report->StageText().toStdString();
  peer.Push(Board(32, kStranger, PostedBody(terminal, Content(kStranger, QStringLiteral("32")))));
  ASSERT_TRUE(PumpUntil([&] { return Find(32) != nullptr; }));
  EXPECT_TRUE(PumpUntil([&] { return report->StageText().isEmpty(); }))
      << report->StageText().toStdString();
  EXPECT_FALSE(report->ShowsProgress());
}

TEST_F(TarskFeed, EmptyDatabaseFetchesByTimeUnsubscribesAndStopsWithTheUser) {
  service.Add(Board(3, kStranger, PostedBody(terminal, Content(kStranger, QStringLiteral("3")))));
  Connect();
  terminal.StartLoader();
  ASSERT_TRUE(PumpUntil([&] { return Find(3) != nullptr; })) << peer.Failures().toStdString();
  const std::vector<PeerClientUnit> fetches = service.Units(cmdGetInfoT);
  ASSERT_EQ(fetches.size(), 1u);
  EXPECT_EQ(fetches[0].Words, (std::vector<std::int32_t>{kTypeWord, 0}));
  EXPECT_EQ(view.refreshes, 2);  // the sign-in and the end of the (empty) load
  // The end of the subscription names the same board.
  terminal.DoUnsubscribe(0);
  ASSERT_TRUE(PumpUntil([&] { return !service.Units(cmdUnSubscribePM).empty(); }));
  EXPECT_EQ(service.Units(cmdUnSubscribePM)[0].Words,
            (std::vector<std::int32_t>{0, 24, kTypeWord, 0}));
  // Another user: the old loader goes, its batches with it.
  terminal.SetUser(kColleague);
  EXPECT_EQ(terminal.RequestCount(), 0);
  EXPECT_FALSE(terminal.Loaded());
}

TEST_F(TarskFeed, OldDeletedRequestsGoBeforeTheLoad) {
  const std::int32_t now = std::int32_t(terminal.Now());
  struct Row {
    std::int32_t number, status, date;
    bool kept;
  } rows[] = {
      {1, rsDeleted, now - 40 * kDay, false},  // deleted before the age: purged
      {2, rsDeleted, now - 10 * kDay, true},
      {3, rsActive, now - 40 * kDay, true},  // only deleted ones go
  };
  for (const Row &r : rows) {
    StoreEarlier(r.number, kStranger);
    terminal.Bridge()->Execute(
        QStringLiteral("UPDATE REQUESTS SET RQ_STATUS=?, RQ_DATE_BEG=? WHERE RQ_NUMID=?"), QString(),
        {r.status, r.date, r.number});
  }
  terminal.Options().AutoDeleteAge = 30 * kDay;
  terminal.StartLoader();
  ASSERT_TRUE(PumpUntil([&] { return terminal.Loaded(); }));
  for (const Row &r : rows) EXPECT_EQ(Find(r.number) != nullptr, r.kept) << r.number;
  EXPECT_EQ(terminal.Bridge()->CountRequests(), 2);
}

}  // namespace
