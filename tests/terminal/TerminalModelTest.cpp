// The terminal model: the life cycle of a request's status under the user's actions, with
// what the actions send read by a message server on loopback; a queue that fails; whose
// requests count as the user's own; the hand-over from the loader; expiry and purge on an
// injected clock; the statistics; the texts of numbers and lifetimes.
#include <QDateTime>

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <thread>

#include "connection/UnitIdBaseClient.h"
#include "connection/UnitJobs.h"
#include "connection/UnitOnlineClient.h"
#include "connection/UnitProxyInfo.h"
#include "connection/UnitServerKeyPins.h"
#include "core/base/UnitOvantSystem.h"
#include "tests/messenger/MessagePeer.h"
#include "tests/terminal/TerminalFixture.h"

namespace {

const QByteArray kPassword = "secret";
constexpr std::int32_t kTypeWord = (kBoard << 8) | 8;

QByteArray Int32(std::int32_t value) {
  return PeerUnits::Int32(value);
}

QByteArray Withdrawal(std::uint8_t side, std::int32_t number) {
  return QByteArray("\x01\x01\x06\x18\x01\x01\x06", 7) + char(side) + Int32(1) + Int32(number);
}

// The request body TestRequest writes: the comment as content and a reference.
QByteArray Posted(std::uint8_t side, const QString &comment, std::uint8_t refKind,
                  std::int32_t refNumber) {
  const QByteArray content = WideToAnsi1251(comment);
  QByteArray body = QByteArray("\x02\x01\x06", 3) + char(side) + Int32(0) +
                    Int32(std::int32_t(content.size())) + content;
  if (refKind) body += char(refKind) + Int32(1) + Int32(refNumber);
  return body;
}

// The message service: confirms every send and keeps what it read of the board.
class BoardService {
 public:
  void Answer(PeerSecureSession &s, const PeerClientUnit &u) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (u.Command == cmdSNemb && u.Sent.TypeWord == kTypeWord) sent_.push_back(u.Sent);
    AnswerPlainUnit(s, u, kStart, number_);
  }
  std::vector<PeerSentMessage> Sent() {
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_;
  }

 private:
  std::mutex mutex_;  // guards both
  std::vector<PeerSentMessage> sent_;
  std::int32_t number_ = 9000;
};

class TerminalModel : public TerminalTest {
 protected:
  void Connect() {
    ASSERT_TRUE(SignInAt(online, dir, peer.Port(), kUser, kPassword)) << peer.Failures().toStdString();
    terminal.SetClient(&online);
  }
  void TearDown() override {
    terminal.SetClient(nullptr);
    TerminalTest::TearDown();
  }

  BoardService service;
  MessagePeer peer{kUser, kPassword,
                   [this](PeerSecureSession &s, const PeerClientUnit &u) { service.Answer(s, u); }};
  TOnlineClient online;
};

enum class TAction { Delete, Prolong, Restore, Change, Note };

TEST_F(TerminalModel, StatusLifeCycleOfTheUsersActions) {
  Connect();
  struct TCase {
    std::int32_t status;
    std::int32_t sender;
    TAction action;
    std::int32_t after;  // -1: gone from the model and the database
    bool result;
    std::vector<QByteArray> sent;  // bodies, in order
  };
  const std::int32_t gone = -1;
  // Numbers are the case's index + 1; every request is a buy request.
  auto n = [](int index) { return index + 1; };
  const std::vector<TCase> cases = {
      // withdraw ("Снять") and delete ("Удалить")
      {rsActive, kUser, TAction::Delete, rsToDelete, true, {Withdrawal(21, n(0))}},
      // a colleague's, which the feed would take from him only
      {rsActive, kColleague, TAction::Delete, rsActive, false, {}},
      {rsActive, kStranger, TAction::Delete, rsActive, false, {}},
      {rsToDelete, kUser, TAction::Delete, rsToDelete, false, {}},
      {rsDeleted, kUser, TAction::Delete, gone, true, {}},
      {rsDeleted, kStranger, TAction::Delete, gone, true, {}},
      {rsSaved, kUser, TAction::Delete, gone, true, {}},
      {rsSendFailed, kUser, TAction::Delete, gone, true, {}},
      {rsSaved, kStranger, TAction::Delete, rsSaved, false, {}},
      // prolong: the same request again, referring to the old one, and the old one withdrawn
      {rsActive, kUser, TAction::Prolong, rsToDelete, true,
       {Posted(21, QStringLiteral("Пшеница 10"), 2, n(9)), Withdrawal(21, n(9))}},
      {rsActive, kStranger, TAction::Prolong, rsActive, false, {}},
      {rsDeleted, kUser, TAction::Prolong, rsDeleted, false, {}},
      // restore ("Восстановить")
      {rsToDelete, kUser, TAction::Restore, rsActive, true, {}},
      {rsDeleteFailed, kUser, TAction::Restore, rsActive, true, {}},
      {rsToDelete, kStranger, TAction::Restore, rsToDelete, false, {}},
      {rsActive, kUser, TAction::Restore, rsActive, false, {}},
      // change: the new content refers to the old request, which is withdrawn
      {rsActive, kUser, TAction::Change, rsToDelete, true,
       {Posted(21, QStringLiteral("Пшеница 3 класса"), 3, n(16)), Withdrawal(21, n(16))}},
      // annotate: a private note, never sent
      {rsActive, kUser, TAction::Note, rsActive, true, {}},
  };
  std::vector<QByteArray> expected;
  std::map<std::int32_t, std::int32_t> lifetimes;  // of the expected sends, in order
  for (size_t i = 0; i < cases.size(); ++i) {
    const TCase &c = cases[i];
    const std::int32_t number = n(int(i));
    SCOPED_TRACE(testing::Message() << "case " << number);
    TBaseRequest *request = Stored(number, c.sender, c.status, opBuy, kStart, (number + 1) * kDay);
    ASSERT_NE(request, nullptr);
    bool result = false;
    switch (c.action) {
      case TAction::Delete:
        result = terminal.DeleteRequests({request}, {});
        break;
      case TAction::Prolong:
        result = terminal.ProlongRequests({request}, {});
        break;
      case TAction::Restore:
        result = terminal.RestoreRequest(request);
        break;
      case TAction::Change: {
        TRequestJobs jobs = terminal.BeginJobs(0, {});
        std::unique_ptr<TBaseRequest> changed = terminal.NewUnownedRequest();
        changed->Assign(*request);
        changed->Comment = QStringLiteral("Пшеница 3 класса");
        result = terminal.PostRequest(jobs, pkChange, request, changed.get()) &&
                 terminal.QueueJobs(std::move(jobs));
        break;
      }
      case TAction::Note:
        result = terminal.SetRequestNote(request, QStringLiteral("позвонить \"завтра\" 50%"));
        QString note;
        terminal.Bridge()->SelectField(1, number, note, QStringLiteral("RQ_NOTE"));
        EXPECT_EQ(note, QStringLiteral("позвонить \"завтра\" 50%"));
        EXPECT_EQ(request->Note, note);
        break;
    }
    EXPECT_EQ(result, c.result);
    TBaseRequest *now = terminal.FindRequest(1, number);
    if (c.after == gone) {
      EXPECT_EQ(now, nullptr);
      EXPECT_EQ(StoredStatus(number), -1);
    } else {
      ASSERT_EQ(now, request);
      EXPECT_EQ(request->Status(), c.after);
      // "К удалению" lives in memory only; what the database holds is the state confirmed.
      EXPECT_EQ(StoredStatus(number), c.after == rsToDelete ? c.status : c.after);
    }
    for (const QByteArray &body : c.sent) {
      expected.push_back(body);
      lifetimes[std::int32_t(expected.size()) - 1] = (number + 1) * kDay;
    }
    // What this case sent has reached the service before the next case begins.
    ASSERT_TRUE(PumpUntil([&] { return service.Sent().size() == expected.size(); }))
        << service.Sent().size() << " of " << expected.size();
  }
  const std::vector<PeerSentMessage> sent = service.Sent();
  ASSERT_EQ(sent.size(), expected.size());
  for (size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i].Text.toHex(), expected[i].toHex()) << "send " << i;
    EXPECT_EQ(sent[i].TypeWord, kTypeWord);
    EXPECT_EQ(sent[i].Recipient, kUser);
    EXPECT_EQ(sent[i].Value, lifetimes[std::int32_t(i)]);
  }
}

TEST_F(TerminalModel, CompletedSendsAndPushedMessagesGoToTheLoader) {
  terminal.WithLoader = true;
  SignIn(kColleague);
  SignIn(kUser);
  Connect();
  TBaseRequest *request = Stored(1, kUser, rsActive);
  TBaseRequest *other = Stored(2, kUser, rsActive, opSale);
  int done = 0, succeeded = 0;
  ASSERT_TRUE(terminal.DeleteRequests({request, other}, [&](TIdJob *job) {
    ++done;
    succeeded = dynamic_cast<TGroupOfJobs *>(job)->SucceededCount();
  }));
  ASSERT_TRUE(PumpUntil([&] { return done == 1; }));
  EXPECT_EQ(succeeded, 2);
  ASSERT_EQ(view.batches.size(), 1u);  // both told at once, as they went to "К удалению"
  EXPECT_EQ(view.batches[0], (std::vector<TBaseRequest *>{request, other}));
  ASSERT_EQ(service.Sent().size(), 2u);
  EXPECT_EQ(service.Sent()[1].Text, Withdrawal(22, 2));
  // The sent requests come back through the loader, which stores them with the identity
  // the server gave them; so do the board's pushed messages.
  EXPECT_EQ(terminal.Loader()->QueuedCount(), 2);
  EXPECT_EQ(terminal.ReceivePushedMessage(std::make_unique<TRNembJob>()), TPushOutcome::Kept);
  EXPECT_EQ(terminal.Loader()->QueuedCount(), 3);
}

TEST_F(TerminalTest, AJobThatCannotBeQueuedChangesNoStatusAndTellsTheUser) {
  // No online client to queue on.
  QStringList told;
  terminal.OnShowMessage = [&](const QString &text) { told << text; };
  TBaseRequest *request = Stored(1, kUser, rsActive);
  EXPECT_FALSE(terminal.DeleteRequests({request}, {}));
  EXPECT_EQ(request->Status(), rsActive);
  EXPECT_FALSE(terminal.ProlongRequests({request}, {}));
  EXPECT_EQ(request->Status(), rsActive);
  TRequestJobs jobs = terminal.BeginJobs(0, {});
  std::unique_ptr<TBaseRequest> changed = terminal.NewUnownedRequest();
  changed->Assign(*request);
  ASSERT_TRUE(terminal.PostRequest(jobs, pkChange, request, changed.get()));
  EXPECT_EQ(request->Status(), rsActive);  // not before the jobs are queued
  EXPECT_FALSE(terminal.QueueJobs(std::move(jobs)));
  EXPECT_EQ(request->Status(), rsActive);
  EXPECT_EQ(told, QStringList(3, QString::fromUtf8(kQueueFailedText)));
  EXPECT_TRUE(view.batches.empty());
  EXPECT_EQ(StoredStatus(1), rsActive);
}

TEST_F(TerminalTest, OwnRequestsAreTheUsersAndThoseOfHisRealColleagues) {
  struct TCase {
    std::int32_t user, author;
    bool own;
  } cases[] = {
      {kUser, kUser, true},          {kUser, kColleague, true}, {kUser, kStranger, false},
      {kUser, kLoneA, false},        {kLoneA, kLoneA, true},
      // Neither has a firm: the users catalog's stand-in firm makes no colleagues.
      {kLoneA, kLoneB, false},       {kLoneA, kUser, false},
  };
  std::int32_t number = 10;
  for (const TCase &c : cases) {
    SignIn(c.user);
    TBaseRequest *request = Stored(++number, c.author, rsToDelete);
    EXPECT_EQ(request->IsOwn(), c.own) << c.user << " / " << c.author;
    EXPECT_EQ(request->GetStatusMark(), c.own ? QStringLiteral("КУ") : QString());
    EXPECT_EQ(terminal.CheckAction(request, raRestore), c.own ? 1 : -1);
  }
  SignIn(kUser);
  EXPECT_EQ(Stored(2, kStranger, rsDeleted)->GetStatusMark(), QStringLiteral("У"));
  EXPECT_EQ(Stored(3, kUser, 9)->GetStatusMark(), QStringLiteral("UN9"));
}

TEST_F(TerminalTest, ActionsOfOneRequestAndOfASelection) {
  TBaseRequest *ownActive = Stored(1, kUser, rsActive);
  TBaseRequest *foreignActive = Stored(2, kStranger, rsActive);
  TBaseRequest *foreignDeleted = Stored(3, kStranger, rsDeleted);
  TBaseRequest *ownSaved = Stored(4, kUser, rsSaved);
  // Own, but sent by a colleague: the feed takes its withdrawal or a new version from him only.
  TBaseRequest *colleagueActive = Stored(5, kColleague, rsActive);
  struct TCase {
    const TBaseRequest *request;
    int action, expected;
  } cases[] = {
      {nullptr, raNone, 0},          {ownActive, raNone, 1},       {nullptr, raCopy, 0},
      {foreignActive, raCopy, 1},    {nullptr, raChange, 0},       {ownSaved, raChange, 1},
      {foreignActive, raChange, 0},  {nullptr, raDelete, -1},      {foreignDeleted, raDelete, 1},
      {ownActive, raDelete, -1},     {nullptr, raWithdraw, 0},     {ownActive, raWithdraw, 1},
      // withdraw is hidden where delete applies, and shown disabled elsewhere
      {foreignDeleted, raWithdraw, -1}, {foreignActive, raWithdraw, 0},
      {nullptr, raRestore, -1},      {ownActive, raRestore, -1},   {ownActive, raProlong, 1},
      {foreignActive, raProlong, -1}, {ownActive, 7, -1},
      {colleagueActive, raChange, 0}, {colleagueActive, raWithdraw, 0},
      {colleagueActive, raProlong, -1},
  };
  for (const TCase &c : cases)
    EXPECT_EQ(terminal.CheckAction(c.request, c.action), c.expected)
        << "request " << (c.request ? c.request->Number : 0) << " action " << c.action;

  std::vector<TBaseRequest *> both{ownActive, foreignActive};
  EXPECT_EQ(terminal.CheckActionForList(both, ownActive, raProlong), -1);
  EXPECT_EQ(terminal.CheckActionForList({}, ownActive, raProlong), 1);
  EXPECT_EQ(terminal.CheckActionForList({ownActive}, foreignActive, raProlong), 1);
  EXPECT_EQ(terminal.CheckActionForList(both, ownActive, raCopy), 1);
  // Nor does a withdrawal of a selection send one for the colleague's request.
  EXPECT_FALSE(terminal.DeleteRequests({colleagueActive}, {}));
  EXPECT_EQ(colleagueActive->Status(), rsActive);
}

TEST_F(TerminalTest, StatusesMoveRequestsBetweenTheLists) {
  TBaseRequest *buy = Stored(1, kUser, rsActive, opBuy);
  TBaseRequest *sale = Stored(2, kStranger, rsActive, opSale);
  TBaseRequest *unspecified = Stored(3, kStranger, rsDeleted, opUnspecified);
  using L = std::vector<TBaseRequest *>;
  EXPECT_EQ(terminal.BuyList(), L{buy});
  EXPECT_EQ(terminal.SaleList(), L{sale});
  EXPECT_EQ(terminal.DeletedSaleList(), L{unspecified});
  buy->SetStatus(rsDeleted);
  EXPECT_TRUE(terminal.BuyList().empty());
  EXPECT_EQ(terminal.DeletedBuyList(), L{buy});
  L list;
  terminal.GetRequests(list, kViewKindArchive, opBuy);
  EXPECT_EQ(list, L{buy});
  terminal.GetRequests(list, 0, opSale);
  EXPECT_EQ(list, L{sale});
  terminal.RemoveRequest(sale);
  EXPECT_TRUE(terminal.SaleList().empty());
  EXPECT_EQ(view.removed, L{sale});
  EXPECT_EQ(terminal.RequestCount(), 2);
}

TEST_F(TerminalTest, TheLoadersBatchesArePlacedOnTheGuiThread) {
  TOnlineClient online;
  terminal.SetClient(&online);
  const std::uint64_t generation = terminal.Generation();
  // The initial load, handed over from another thread.
  std::thread loader([&] {
    for (int part = 0; part < 2; ++part) {
      TRequestBatch batch;
      batch.Generation = generation;
      batch.InitialLoad = true;
      batch.EndsInitialLoad = part == 1;
      for (int i = 1; i <= 3; ++i) {
        std::unique_ptr<TBaseRequest> request = terminal.NewUnownedRequest();
        request->ServerId = 1;
        request->Number = part * 10 + i;
        request->Operation = opBuy;
        // Request 11 is of the user, whose colleague is of his firm.
        request->SenderId = request->Number == 11 ? kUser : kStranger;
        request->Author = directory.User(request->SenderId);
        request->SetStatus(rsActive);
        batch.Items.push_back({std::move(request), 0, 0, 0});
      }
      terminal.PostBatch(std::move(batch));
    }
  });
  loader.join();
  EXPECT_EQ(terminal.RequestCount(), 0);  // nothing before the GUI thread takes it
  // Without a loader a pushed board message is taken and dropped.
  EXPECT_EQ(terminal.ReceivePushedMessage(std::make_unique<TRNembJob>()), TPushOutcome::Handled);
  EXPECT_FALSE(terminal.CanSubscribe());
  ASSERT_TRUE(PumpUntil([&] { return terminal.Loaded(); }));
  EXPECT_EQ(terminal.RequestCount(), 6);
  EXPECT_EQ(terminal.BuyList().size(), 6u);
  EXPECT_TRUE(terminal.CanSubscribe());
  EXPECT_EQ(online.ScrObjects().size(), 1u);  // registered as the feed starts
  EXPECT_TRUE(view.batches.empty());          // the initial load rebuilds the views instead
  EXPECT_EQ(view.refreshes, 2);               // at the sign-in and at the end of the load

  // A withdrawal is applied only when its sender may withdraw the request.
  TRequestBatch feed;
  feed.Generation = generation;
  feed.Items.push_back({nullptr, 1, 1, 10500});       // nobody of the request's side
  feed.Items.push_back({nullptr, 1, 1, 10000});       // the demo user
  feed.Items.push_back({nullptr, 1, 1, 9999});        // no account of the service
  feed.Items.push_back({nullptr, 1, 11, kColleague});  // of the author's firm, not him
  feed.Items.push_back({nullptr, 1, 2, 200});         // the service's last own account
  feed.Items.push_back({nullptr, 1, 3, kStranger});   // the author
  feed.Items.push_back({nullptr, 1, 99, kStranger});  // not in the model
  terminal.TakeBatch(std::move(feed));
  EXPECT_EQ(terminal.FindRequest(1, 1)->Status(), rsActive);
  EXPECT_EQ(terminal.FindRequest(1, 11)->Status(), rsActive);
  EXPECT_EQ(terminal.FindRequest(1, 2)->Status(), rsDeleted);
  EXPECT_EQ(terminal.FindRequest(1, 3)->Status(), rsDeleted);
  ASSERT_EQ(view.batches.size(), 1u);
  EXPECT_EQ(view.batches[0].size(), 2u);

  // A batch of the loader of an earlier user is dropped.
  TRequestBatch stale;
  stale.Generation = generation;
  stale.Items.push_back({terminal.NewUnownedRequest(), 0, 0, 0});
  terminal.SetUser(kColleague);
  terminal.TakeBatch(std::move(stale));
  EXPECT_EQ(terminal.RequestCount(), 0);
  EXPECT_FALSE(terminal.Loaded());
  terminal.SetClient(nullptr);
}

TEST_F(TerminalTest, ExpiryOnTheClockAndThePurgeOfTheArchive) {
  TBaseRequest *ending = Stored(1, kUser, rsActive, opBuy, kStart, kDay);
  TBaseRequest *later = Stored(2, kStranger, rsActive, opSale, kStart, 2 * kDay);
  TBaseRequest *lasting = Stored(3, kStranger, rsActive, opSale, kStart, 30 * kDay);
  dynamic_cast<TestRequest *>(lasting)->Stale = true;
  now = kStart + kDay - 1;
  EXPECT_EQ(terminal.CheckExpired(), 0);
  // The terminal was made on another day: the stale request is shown anew, and this check
  // is remembered as the day's.
  EXPECT_EQ(view.batches, (std::vector<std::vector<TBaseRequest *>>{{lasting}}));
  EXPECT_EQ(terminal.LastCheckTime(), now);
  view.batches.clear();
  // At exactly date + lifetime the request is over.
  now = kStart + kDay;
  EXPECT_EQ(terminal.CheckExpired(), 1);
  EXPECT_EQ(ending->Status(), rsDeleted);
  EXPECT_EQ(StoredStatus(1), rsDeleted);
  EXPECT_EQ(later->Status(), rsActive);
  EXPECT_EQ(view.batches, (std::vector<std::vector<TBaseRequest *>>{{ending}}));
  EXPECT_EQ(terminal.DeletedBuyList(), std::vector<TBaseRequest *>{ending});
  EXPECT_EQ(terminal.LastCheckTime(), kStart + kDay - 1);  // the same day
  view.batches.clear();
  now = kStart + 2 * kDay;
  EXPECT_EQ(terminal.CheckExpired(), 1);
  EXPECT_EQ(view.batches, (std::vector<std::vector<TBaseRequest *>>{{later, lasting}}));
  EXPECT_EQ(terminal.LastCheckTime(), now);

  EXPECT_EQ(terminal.PurgeDeleted(), 2);
  EXPECT_EQ(terminal.FindRequest(1, 1), nullptr);
  EXPECT_EQ(terminal.FindRequest(1, 2), nullptr);
  EXPECT_EQ(view.removed, (std::vector<TBaseRequest *>{ending, later}));
  EXPECT_EQ(terminal.RequestCount(), 1);
  EXPECT_EQ(terminal.Bridge()->CountRequests(), 1);
  // Nothing deleted: nothing changes.
  EXPECT_EQ(terminal.PurgeDeleted(), 0);
  EXPECT_EQ(terminal.RequestCount(), 1);
  EXPECT_EQ(view.removed.size(), 2u);
}

TEST_F(TerminalTest, StatisticsCountTodaysAndAllActiveRequestsBySender) {
  now = kStart + 3 * kDay;
  const std::int32_t today = std::int32_t(now) - 60;
  const std::int32_t earlier = std::int32_t(now) - 3 * kDay;
  Stored(1, kUser, rsActive, opBuy, today);
  Stored(2, kUser, rsActive, opBuy, today);
  Stored(3, kColleague, rsActive, opSale, today);
  Stored(4, kStranger, rsDeleted, opSale, today);  // not active: not counted
  for (std::int32_t number = 5; number <= 7; ++number)
    Stored(number, kStranger, rsActive, opSale, earlier);
  for (std::int32_t number = 8; number <= 11; ++number)
    Stored(number, 77777, rsActive, opSale, earlier);  // nobody the directory knows
  QString text;
  terminal.GetStatistics(text);
  EXPECT_EQ(text, QStringLiteral("[b]Активных заявок:[/b]\r\n"
                                 "  Сегодня\t3\r\n"
                                 "  Всего\t10\r\n"
                                 "[b]Сегодня[/b] 2 участников: \r\n"
                                 "  [url=about:501]Иванов[/url]\t2\r\n"
                                 "  [url=about:502]Петров[/url]\t1\r\n"
                                 "[b]Всего[/b] 4 участников: \r\n"
                                 "  [url=about:77777]77777[/url]\t4\r\n"
                                 "  [url=about:503]Сидоров[/url]\t3\r\n"
                                 "  [url=about:501]Иванов[/url]\t2\r\n"
                                 "  [url=about:502]Петров[/url]\t1\r\n"));
}

TEST_F(TerminalTest, TagsAreInternedAndResolvedToElements) {
  TBaseCatalog *bases = directory.client.GetOrCreateCatalog(cidTarskBasises);
  TBaseElement *organic = bases->AddElement(5, QStringLiteral("Органик"), 0, QString());
  TBaseElement *export_ = bases->AddElement(6, QStringLiteral("Экспорт"), 0, QString());
  std::unique_ptr<TBaseRequest> a = terminal.NewUnownedRequest();
  a->ServerId = 1;
  a->Number = 1;
  a->SetTagsText(QStringLiteral("18:5,18:6"));
  std::unique_ptr<TBaseRequest> b = terminal.NewUnownedRequest();
  b->ServerId = 1;
  b->Number = 2;
  b->SetTagsText(QStringLiteral("18:6"));
  TRequestBatch batch;
  batch.Generation = terminal.Generation();
  batch.Items.push_back({std::move(a), 0, 0, 0});
  batch.Items.push_back({std::move(b), 0, 0, 0});
  terminal.TakeBatch(std::move(batch));
  TBaseRequest *first = terminal.FindRequest(1, 1);
  TBaseRequest *second = terminal.FindRequest(1, 2);
  EXPECT_EQ(terminal.GetTagCaptions(first->TagsIndex()), QStringLiteral("Органик, Экспорт"));
  EXPECT_EQ(terminal.GetFirstTagElement(second), export_);
  TElementList chosen;
  chosen.Add(organic);
  std::vector<TBaseRequest *> list{first, second};
  terminal.FilterByTagElements(chosen, list);
  EXPECT_EQ(list, std::vector<TBaseRequest *>{first});
  EXPECT_EQ(terminal.GetFilterValue(3, second), QVariant(QStringLiteral("18:6")));
}

TEST(RequestTexts, NumbersAndLifetimes) {
  struct TNumber {
    std::int32_t server, number;
    const char *text;
  } numbers[] = {{0, 12, "Л12"},      {2, 4567, "B456-7"}, {1, 123456, "A123-456"},
                 {1, 123, "A123-"},   {6, 7, "G7"},        {8, 99, "I99"},
                 {9, 5, "J5"},        {40, 5, "#40/5"}};
  for (const TNumber &c : numbers)
    EXPECT_EQ(GetNumberText(c.server, c.number), QString::fromUtf8(c.text));
  struct TLifetime {
    int days;
    const char *text;
  } lifetimes[] = {{0, "Сегодня"},  {7, "Неделя"},   {14, "2 недели"}, {30, "Месяц"},
                   {31, "Месяц"},   {61, "2 месяца"}, {91, "3 месяца"}, {181, "Полгода"},
                   {366, "Год"},    {1, "1 день"},   {21, "21 день"},  {3, "3 дня"},
                   {12, "12 дней"}, {111, "111 дней"}, {22, "22 дня"},  {5, "5 дней"}};
  for (const TLifetime &c : lifetimes)
    EXPECT_EQ(LifetimeText(c.days * kDay + 3600), QString::fromUtf8(c.text)) << c.days;
}

}  // namespace
