// Sessions and routing of the local message server.
#include "tools/localservice/LocalMessageServer.h"

#include <QDateTime>
#include <QStringList>
#include <chrono>
#include <deque>
#include <set>

#include "connection/UnitOvantMsgStream.h"
#include "connection/UnitOvantProtocol.h"
#include "core/UnitErrorGuard.h"
#include "core/UnitLog.h"
#include "core/base/UnitStrUtils.h"
#include "forums/UnitForumRecords.h"
#include "messenger/UnitSMControl.h"
#include "tests/peers/AccountServerPeer.h"
#include "tools/localservice/LocalDirectory.h"
#include "tools/localservice/LocalSettings.h"
#include "tools/localservice/LocalSipAccounts.h"
#include "tools/localservice/LocalStore.h"

using PeerUnits::Int32;
using PeerUnits::Message;

namespace {

// Words of a fetch request before its items: the group request's two leading words,
// the stored-object fetch's two.
constexpr std::size_t kLeadingWords = 2;
// More than this many items in one request is no client of ours.
constexpr std::size_t kMaxItems = 4096;
// The server error "Неизвестная команда".
constexpr std::int32_t kUnknownCommandCode = 2;
// The kinds of a status fetch: a user's status and his public note.
constexpr std::int32_t kFetchStatus = 1;
constexpr std::int32_t kFetchLiveMessage = 2;

std::int32_t Now() { return static_cast<std::int32_t>(QDateTime::currentSecsSinceEpoch()); }

QByteArray GroupRecord(std::int32_t id, const QByteArray &text) {
  return Int32(id) + Int32(static_cast<std::int32_t>(text.size())) + text;
}

// A fetch answer: the records in one chunk the client acknowledges, then the end.
void SendRecords(PeerSecureSession &s, std::uint8_t command, const std::vector<Message> &records) {
  if (!records.empty()) {
    qsizetype size = 0;
    for (const Message &m : records) size += m.Text.size();
    s.Send(PeerUnits::FetchChunk(command, records, size > kCompressionThreshold));
    if (!s.Expect(PeerUnits::Ok())) return;
  }
  s.Send(PeerUnits::Ok());
}

// The (server id, last number) pairs of a fetch by numbers, after its two leading words.
std::vector<std::pair<std::int32_t, std::int32_t>> KnownNumbers(const std::vector<std::int32_t> &words) {
  std::vector<std::pair<std::int32_t, std::int32_t>> known;
  for (std::size_t i = kLeadingWords; i + 1 < words.size() && known.size() < kMaxItems; i += 2)
    known.emplace_back(words[i], words[i + 1]);
  return known;
}

}  // namespace

struct TLocalMessageServer::TOnlineUser {
  std::int32_t Id = 0;
  std::shared_ptr<PeerSession> Session;
  // Guarded by the server's mutex_: filled by other sessions' threads, emptied by this one's.
  std::deque<Message> Pushes;
  QByteArray Status;
  std::int32_t StatusDate = 0;
  std::set<std::int32_t> Watching;  // the users whose presence this one asked for
  std::set<std::int32_t> Boards;    // the type words of the boards he subscribed to
};

TLocalMessageServer::TLocalMessageServer(const TLocalSettings &settings, TLocalStore &store,
                                         const TLocalDirectory &directory,
                                         TestAccountServer &accounts, std::uint16_t preferredPort,
                                         const QByteArray &keyPem, int noticeEverySeconds)
    : settings_(settings),
      store_(store),
      directory_(directory),
      accounts_(accounts),
      forums_(Now()),
      tarsk_(Now()),
      login_(keyPem),
      listener_(preferredPort) {
  for (const TLocalAccount &a : settings_.Accounts()) login_.AddUser(a.Id, a.ServerPassword);
  acceptor_ = std::thread([this] { AcceptLoop(); });
  if (noticeEverySeconds > 0)
    poster_ = std::thread([this, noticeEverySeconds] {
      GuardBoundary("TLocalMessageServer.PostNotices", [&] { PostNotices(noticeEverySeconds); });
    });
}

TLocalMessageServer::~TLocalMessageServer() {
  stop_ = true;
  acceptor_.join();
  if (poster_.joinable()) poster_.join();
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto &weak : sessions_)
      if (const auto session = weak.lock()) session->Abort();
    threads.swap(threads_);
  }
  for (std::thread &t : threads) t.join();
  listener_.Close();
}

void TLocalMessageServer::AcceptLoop() {
  while (!stop_) {
    const int fd = listener_.Accept(100);
    if (fd < 0) continue;
    auto session = std::make_shared<PeerSession>(fd);
    std::lock_guard<std::mutex> lock(mutex_);
    sessions_.erase(std::remove_if(sessions_.begin(), sessions_.end(),
                                   [](const auto &weak) { return weak.expired(); }),
                    sessions_.end());
    sessions_.push_back(session);
    threads_.emplace_back([this, session] {
      GuardBoundary("TLocalMessageServer.Serve", [&] { Serve(session); });
      session->Close();
    });
  }
}

void TLocalMessageServer::Serve(const std::shared_ptr<PeerSession> &raw) {
  PeerLoginServer::Options options;
  options.ServerTime = Now();
  login_.SetOptions(options);
  const std::unique_ptr<PeerSecureSession> secure = login_.Login(*raw);
  if (!secure) return;
  // The login unit, read right after the hello: version, user id, build.
  const std::int32_t id = PeerInt32At(raw->Received(), 4);
  auto me = std::make_shared<TOnlineUser>();
  me->Id = id;
  me->Session = raw;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    me->StatusDate = Now();
    // A second sign-in of the same user replaces the first: most often the first is a
    // connection the client has already given up on.
    if (const auto old = online_.find(id); old != online_.end()) old->second->Session->Abort();
    online_[id] = me;
    for (const Message &m : store_.Pending(id)) me->Pushes.push_back(m);
  }
  WriteLog(QStringLiteral("вошёл %1").arg(id));
  while (!stop_ && !raw->Ended() && raw->Failure().isEmpty()) {
    std::deque<Message> pushes;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      pushes.swap(me->Pushes);
    }
    for (const Message &m : pushes) PushMessage(*secure, m);
    PeerClientUnit unit;
    if (!ReadClientUnit(*secure, unit, 50, 10000, true)) continue;
    if (!Answer(*me, *secure, unit)) break;
  }
  if (!raw->Failure().isEmpty()) WriteLog(QStringLiteral("сеанс %1: %2").arg(id).arg(raw->Failure()));
  bool last = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (const auto it = online_.find(id); it != online_.end() && it->second == me) {
      online_.erase(it);
      lastSeen_[id] = Now();
      last = true;
    }
  }
  if (last) BroadcastStatus(id, QByteArray());
  WriteLog(QStringLiteral("вышел %1").arg(id));
}

bool TLocalMessageServer::Answer(TOnlineUser &me, PeerSecureSession &s, const PeerClientUnit &u) {
  if (!u.Known) {
    // The protocol's refusal of a command the service does not have; the client echoes
    // it and the session goes on.
    WriteLog(QStringLiteral("неизвестная команда %1 от %2").arg(u.Command).arg(me.Id));
    s.Send(PeerUnits::Err(kUnknownCommandCode));
    return true;
  }
  switch (u.Command) {
    case cmdOK:
      s.Send(PeerUnits::Ok());
      break;
    case cmdERR:
      // The client's echo of a refusal ends that exchange.
      break;
    case cmdEND:
      return false;
    case cmdCNemb:
      // The acknowledgement of a push: {server id, number, type, 0, server id, number}.
      store_.RemovePending(me.Id, u.Words[0], u.Words[1]);
      break;
    case cmdSNemb:
      Sent(me, s, u.Sent);
      break;
    case cmdSubscribePM:
    case cmdUnSubscribePM:
      Subscribe(me, u);
      [[fallthrough]];
    case cmdFetchPM:
      s.Send(PeerUnits::Confirmation(u.Words[0], u.Words[1], u.Words[2], 0, 0, 0));
      break;
    case cmdSubscribe3:
      s.Send(PeerUnits::Confirmation(0, 0, 0, 0, kLocalServerId, 0));
      if (u.Words.size() > kLeadingWords && u.Words[kLeadingWords] == mbStatus)
        AnswerPresence(me, u.Words);
      break;
    case cmdGetPM:
      AnswerStatusFetch(s, u.Words);
      break;
    case cmdGetPM4:
      AnswerStoredObjects(me, s, u.Words);
      break;
    case cmdGetInfoT:
    case cmdGetInfoN:
      if (!u.Words.empty() && u.Words[0] == TLocalTarsk::TypeWord())
        SendRecords(s, u.Command,
                    u.Command == cmdGetInfoT
                        ? tarsk_.SinceTime(u.Words.size() > 1 ? u.Words[1] : 0)
                        : tarsk_.SinceNumbers(KnownNumbers(u.Words)));
      else if (!u.Words.empty() && forums_.BoardOf(u.Words[0])) AnswerBoard(s, u);
      else AnswerDirectory(s, u);
      break;
    case cmdHTTP:
      // The login form asks the account server through the message server while the
      // demo user is signed in. Only this service's own account server answers: the
      // address is never fetched.
      s.Send(PeerUnits::Http(accounts_.AnswerFor(u.Body.mid(4))));
      break;
    case cmdGetHistoryByTime:
      // The read-mark records of the user's installations from the time on.
      if (u.Words.size() > 1 && u.Words[0] == rtBoardReadMarks) {
        SendRecords(s, u.Command, forums_.Marks(me.Id, u.Words[1]));
        break;
      }
      [[fallthrough]];
    case cmdGetHistoryN:
    case cmdDELHISTORY:
      // The service keeps no other history: nothing to hand out, nothing to delete.
      s.Send(PeerUnits::Ok());
      break;
    default:  // read by its layout, but no request of the client's
      s.Send(PeerUnits::Err(kUnknownCommandCode));
      break;
  }
  return true;
}

void TLocalMessageServer::Sent(TOnlineUser &me, PeerSecureSession &s, const PeerSentMessage &m) {
  const std::int32_t date = Now();
  const std::uint8_t base = GetMsgBaseType(m.TypeWord);
  if (m.Recipient == me.Id && base == mbStoredObject) {
    store_.SaveObject(me.Id, m.TypeWord, TStoredObject{date, m.Text});
    ConfirmSentMessage(s, m, date, 0, kLocalServerId, store_.NextNumber());
    return;
  }
  if (m.Recipient == me.Id && base == mbLiveMessage) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      liveMessages_[me.Id] = {date, m.Text};
    }
    ConfirmSentMessage(s, m, date, 0, kLocalServerId, 0);
    return;
  }
  if (m.Recipient == me.Id && base == mbStatus) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      me.Status = m.Text;
      me.StatusDate = date;
    }
    ConfirmSentMessage(s, m, date, 0, kLocalServerId, 0);
    BroadcastStatus(me.Id, m.Text);
    return;
  }
  if (m.Recipient == kTalkServerUserID && base == mbTalk) {
    ConfirmSentMessage(s, m, date, 0, kLocalServerId, 0);
    // The session's web id: the user's password at the registrar beside the service.
    const std::int32_t webId = sipAccounts_ ? sipAccounts_->WebId(me.Id) : 0;
    if (webId != 0 && m.Text.size() >= 4 && static_cast<std::uint8_t>(m.Text[3]) == bkWebIdRequest) {
      QByteArray answer("\x01\x01\x00", 3);
      answer += static_cast<char>(bkWebIdRequest);
      for (int i = 0; i < 4; ++i) answer += static_cast<char>((webId >> (8 * i)) & 0xFF);
      Deliver(me.Id, Message{kLocalServerId, store_.NextNumber(), kTalkServerUserID, m.TypeWord, date, 0, answer},
              false);
    }
    return;
  }
  if (m.TypeWord == TLocalTarsk::TypeWord()) return SentToMarket(me, s, m);
  const std::int32_t number = store_.NextNumber();
  if (m.Recipient == me.Id && m.TypeWord == rtBoardReadMarks)
    forums_.KeepMarks(me.Id, Message{kLocalServerId, number, me.Id, m.TypeWord, date, 0, m.Text});
  ConfirmSentMessage(s, m, date, 0, kLocalServerId, number);
  // A notice, an edit, a deletion or a renewal for a board goes to its other readers.
  if (Message relay; m.Recipient == me.Id &&
                     forums_.Post(Message{kLocalServerId, number, me.Id, m.TypeWord, date, m.Value, m.Text}, relay)) {
    std::vector<std::int32_t> subscribers;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (const auto &[id, user] : online_)
        if (id != me.Id && user->Boards.count(m.TypeWord)) subscribers.push_back(id);
    }
    for (const std::int32_t id : subscribers) Deliver(id, relay, false);
    WriteLog(QStringLiteral("объявление %1 от %2: подписчиков %3").arg(number).arg(me.Id).arg(subscribers.size()));
    return;
  }
  if (m.Recipient == me.Id) return;
  const Message out{kLocalServerId, number, me.Id, m.TypeWord, date, m.Value, m.Text};
  const bool chat = base == mbRecord;
  if (m.Recipient == kEchoContactID) {
    if (!chat) return;
    Deliver(me.Id,
            Message{kLocalServerId, store_.NextNumber(), kEchoContactID, m.TypeWord, date, 0,
                    WideToAnsi1251(QStringLiteral("Получено: ")) + m.Text},
            true);
    return;
  }
  Deliver(m.Recipient, out, chat && settings_.Find(m.Recipient));
}

void TLocalMessageServer::Deliver(std::int32_t recipient, const Message &m, bool keep) {
  if (keep) store_.AddPending(recipient, m);
  std::lock_guard<std::mutex> lock(mutex_);
  if (const auto it = online_.find(recipient); it != online_.end())
    it->second->Pushes.push_back(m);
}

QByteArray TLocalMessageServer::PresenceOf(std::int32_t id) {
  if (const auto it = online_.find(id); it != online_.end()) return it->second->Status;
  return directory_.Presence(id);
}

void TLocalMessageServer::AnswerPresence(TOnlineUser &me, const std::vector<std::int32_t> &words) {
  QByteArray group;
  std::lock_guard<std::mutex> lock(mutex_);
  for (std::size_t i = kLeadingWords + 1; i < words.size() && i < kMaxItems; ++i) {
    me.Watching.insert(words[i]);
    const QByteArray key = PresenceOf(words[i]);
    if (!key.isEmpty()) group += GroupRecord(words[i], key);
  }
  // One group for the whole request, empty when nobody asked about is online: the
  // client takes everyone left out as offline.
  me.Pushes.push_back(Message{0, 0, 0, MakeMsgType(0, mbStatus), Now(), 0, group});
}

void TLocalMessageServer::BroadcastStatus(std::int32_t user, const QByteArray &key) {
  const Message notice{0, 0, user, MakeMsgType(0, mbStatus), Now(), 0, key};
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto &[id, other] : online_)
    if (id != user && other->Watching.count(user)) other->Pushes.push_back(notice);
}

void TLocalMessageServer::AnswerStoredObjects(TOnlineUser &me, PeerSecureSession &s,
                                              const std::vector<std::int32_t> &words) {
  std::vector<Message> records;
  for (std::size_t i = kLeadingWords; i + 2 < words.size() && records.size() < kMaxItems;
       i += 3) {
    const std::int32_t objectId = words[i], owner = words[i + 1], known = words[i + 2];
    // A user's stored objects are his alone.
    if (owner != me.Id) continue;
    TStoredObject object;
    if (store_.Object(owner, objectId, object) && object.Version != known) {
      records.push_back(Message{kLocalServerId, 0, owner, objectId, object.Version, 0, object.Text});
    } else {
      // Nothing newer here than what the client holds: it keeps (and may upload) its own.
      records.push_back(Message{0, 0, owner, objectId, known, kStoredObjectNotChanged, {}});
    }
  }
  SendRecords(s, cmdGetPM4, records);
}

void TLocalMessageServer::AnswerStatusFetch(PeerSecureSession &s,
                                            const std::vector<std::int32_t> &words) {
  std::vector<Message> records;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::size_t i = kLeadingWords; i + 1 < words.size() && records.size() < kMaxItems; i += 2) {
      const std::int32_t kind = words[i], id = words[i + 1];
      if (kind == kFetchStatus) {
        // Whoever is signed in shows what he set and since when; anyone else his demo
        // presence, or none (offline) since he signed out in this run.
        std::int32_t since = 0;
        QByteArray key;
        if (const auto it = online_.find(id); it != online_.end()) {
          key = it->second->Status;
          since = it->second->StatusDate;
        } else {
          key = directory_.Presence(id);
          if (const auto seen = lastSeen_.find(id); seen != lastSeen_.end()) since = seen->second;
        }
        records.push_back(Message{kLocalServerId, 0, id, MakeMsgType(0, mbStatus), since, 0, key});
      } else if (kind == kFetchLiveMessage) {
        if (const auto it = liveMessages_.find(id); it != liveMessages_.end())
          records.push_back(Message{kLocalServerId, 0, id, MakeMsgType(0, mbLiveMessage),
                                    it->second.first, 0, it->second.second});
      }
    }
  }
  SendRecords(s, cmdGetPM, records);
}

void TLocalMessageServer::AnswerDirectory(PeerSecureSession &s, const PeerClientUnit &u) {
  std::vector<Message> records;
  // What the client asked from goes to the log, so that a client that carries on from
  // its stored numbers can be told apart from one that fetches everything again.
  QString from;
  if (!u.Words.empty() && u.Words[0] == directory_.TypeWord()) {
    if (u.Command == cmdGetInfoT) {
      const std::int32_t time = u.Words.size() > 1 ? u.Words[1] : 0;
      records = directory_.SinceTime(time);
      from = QStringLiteral("времени %1").arg(time);
    } else {
      const std::vector<std::pair<std::int32_t, std::int32_t>> known = KnownNumbers(u.Words);
      QStringList numbers;
      for (const auto &[serverId, number] : known)
        numbers << QStringLiteral("%1:%2").arg(serverId).arg(number);
      records = directory_.SinceNumbers(known);
      from = QStringLiteral("номеров %1").arg(numbers.isEmpty() ? QStringLiteral("-") : numbers.join(u' '));
    }
    WriteLog(QStringLiteral("справочник с %1: записей %2").arg(from).arg(records.size()));
  }
  SendRecords(s, u.Command, records);
}

QByteArray AccountRights() { return QByteArray("tarsk[30]") + kAnalyticsRight; }

void TLocalMessageServer::Subscribe(TOnlineUser &me, const PeerClientUnit &u) {
  // {0, 0, the type word, the forum or the user}
  if (u.Words.size() < 3) return;
  if (u.Words[2] == kRightsTypeWord && u.Command == cmdSubscribePM) {
    // The rights come at once: an account of the service may read every board and trade;
    // the demo user, whom the program takes no rights from, gets none.
    const TLocalAccount *account = settings_.Find(me.Id);
    if (account && !account->Login.isEmpty())
      Deliver(me.Id, Message{kLocalServerId, 0, me.Id, kRightsTypeWord, Now(), 0, AccountRights()}, false);
    return;
  }
  if (!forums_.BoardOf(u.Words[2]) && u.Words[2] != TLocalTarsk::TypeWord()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (u.Command == cmdSubscribePM) me.Boards.insert(u.Words[2]);
  else me.Boards.erase(u.Words[2]);
}

void TLocalMessageServer::AnswerBoard(PeerSecureSession &s, const PeerClientUnit &u) {
  const TDemoBoard &board = *forums_.BoardOf(u.Words[0]);
  const std::vector<Message> records =
      u.Command == cmdGetInfoT ? forums_.SinceTime(u.Words[0], u.Words.size() > 1 ? u.Words[1] : 0)
                               : forums_.SinceNumbers(u.Words[0], KnownNumbers(u.Words));
  WriteLog(QStringLiteral("доска \"%1\": объявлений %2")
               .arg(QString::fromUtf8(board.Caption))
               .arg(records.size()));
  SendRecords(s, u.Command, records);
}

std::vector<std::int32_t> TLocalMessageServer::SubscribersOf(std::int32_t typeWord) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::int32_t> subscribers;
  for (const auto &[id, user] : online_)
    if (user->Boards.count(typeWord)) subscribers.push_back(id);
  return subscribers;
}

void TLocalMessageServer::SentToMarket(TOnlineUser &me, PeerSecureSession &s,
                                       const PeerSentMessage &m) {
  const std::int32_t date = Now();
  const std::int32_t number = store_.NextNumber();
  ConfirmSentMessage(s, m, date, 0, kLocalServerId, number);
  // The sender is the one signed in on this session, whatever the body says.
  const Message out{kLocalServerId, number, me.Id, m.TypeWord, date, m.Value, m.Text};
  tarsk_.Keep(out);
  const std::vector<std::int32_t> subscribers = SubscribersOf(m.TypeWord);
  for (const std::int32_t id : subscribers) Deliver(id, out, false);
  WriteLog(QStringLiteral("заявка %1 от %2: подписчиков %3").arg(number).arg(me.Id).arg(subscribers.size()));
}

void TLocalMessageServer::PostNotices(int everySeconds) {
  using Clock = std::chrono::steady_clock;
  Clock::time_point next = Clock::now() + std::chrono::seconds(everySeconds);
  while (!stop_) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (Clock::now() < next) continue;
    next += std::chrono::seconds(everySeconds);
    const Message notice = forums_.NextNotice(store_.NextNumber(), Now());
    std::vector<std::int32_t> subscribers = SubscribersOf(notice.TypeWord);
    // Only pushed: whoever is not signed in fetches it with the board.
    for (const std::int32_t id : subscribers) Deliver(id, notice, false);
    WriteLog(QStringLiteral("новое объявление %1 от %2: подписчиков %3")
                 .arg(notice.Number)
                 .arg(notice.Sender)
                 .arg(subscribers.size()));
    const Message event = tarsk_.NextEvent(store_.NextNumber(), Now());
    for (const std::int32_t id : SubscribersOf(event.TypeWord)) Deliver(id, event, false);
  }
}
