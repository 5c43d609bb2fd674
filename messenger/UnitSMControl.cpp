/*
 * Connects the online client with the contact list, the user catalog, the message store and the
 * phone, chat, notepad and contact windows. Pushed messages enter through Dispatch, which picks a
 * handler by base type, while finished sends come back through SendCompleted. After a contact list
 * fetch or merge, RequestPresence asks for notes and statuses; the grouped status reply, or having
 * nobody to ask about, leads to the one-time AfterLoginRequests. Callbacks set in the constructor
 * capture this object and are cleared in the destructor. Dispatch and the merge code use the
 * contact list without a null check, so it must be there before messages arrive.
 */
#include "messenger/UnitSMControl.h"

#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogUsers.h"
#include "connection/UnitOnlineClient.h"
#include "connection/UnitOnlineObjContainer.h"
#include "connection/UnitOvantMsgStream.h"
#include "connection/UnitRegContainer.h"
#include "connection/UnitShortMsgFetchJobs.h"
#include "connection/UnitShortMsgJobs.h"
#include "core/SDK/UnitIniFile.h"
#include "core/UnitErrorGuard.h"
#include "core/UnitLog.h"
#include "core/UnitOvantHandler.h"
#include "core/base/UnitStrUtils.h"
#include "messenger/UnitAutoAway.h"
#include "messenger/UnitContactListService.h"
#include "messenger/UnitFormTypeLiveMsg.h"
#include "messenger/UnitInformer.h"
#include "messenger/UnitMessengerLinks.h"
#include "messenger/UnitMsgController.h"
#include "messenger/UnitUnknownMsgStore.h"

#include <QCoreApplication>
#include <QDateTime>

namespace {

// The first object constructed takes this slot and only that one clears it; later instances work
// without being reachable through GetSMControl.
TSMControl *gSMControl = nullptr;

// Both sent by SendTyping and matched as prefixes in Dispatch, so the two directions must keep the
// same bytes.
const QByteArray kBeginTyping = QByteArrayLiteral("BeginTyping");
const QByteArray kEndTyping = QByteArrayLiteral("EndTyping");
// Each group record starts with a 4-byte user id and a 4-byte text length.
constexpr int kGroupRecordHeader = 8;

std::int32_t ReadInt32(const QByteArray &data, qsizetype at) {
  return ReadInt32At(data, at);
}

}  // namespace

TSMControl *GetSMControl() {
  return gSMControl;
}

TSMControl::TSMControl(TContactList *contactList, TOnlineClient *client,
                       std::unique_ptr<TControlAutoAway> autoAway)
    : contactList_(contactList),
      client_(client),
      systemUser_(std::make_unique<TBaseUser>(nullptr, kTalkServerUserID,
                                              QStringLiteral("Система"))),
      autoAway_(autoAway ? std::move(autoAway) : std::make_unique<TControlAutoAway>()) {
  // The system user stands outside the contact list, so its catalog element is attached by hand.
  // RequestPresence adds it to the users it asks about.
  systemUser_->SetElement(FindUserElement(kTalkServerUserID));
  autoAway_->OnChange = [this](TControlAutoAway *) { AutoAwayChanged(); };
  // The client is optional; without one the object is built but receives no messages.
  if (client_) {
    client_->OnRcvNemb = [this](std::unique_ptr<TRNembJob> &job) {
      GuardBoundary("TSMControl.Dispatch", [&] { Dispatch(job); });
    };
    client_->DefaultSendDone = [this](TIdJob *job) {
      GuardBoundary("TSMControl.SendCompleted", [&] { SendCompleted(job); });
    };
    client_->OnGetStatusText = [this](TOnlineClient *, QString &text) { AddStatusSuffix(text); };
    client_->OnGoingOnline = [this](TOnlineClient *) { OnGoingOnline(); };
  }
  if (!gSMControl) gSMControl = this;
}

TSMControl::~TSMControl() {
  // The handlers below capture this object, while the client may go on living after it, so they
  // are emptied before the members go.
  if (gSMControl == this) gSMControl = nullptr;
  if (client_) {
    client_->OnRcvNemb = {};
    client_->DefaultSendDone = {};
    client_->OnGetStatusText = {};
    client_->OnGoingOnline = {};
  }
  autoAway_->OnChange = {};
}

std::int32_t TSMControl::OwnUserID() const {
  // 0 stands for an unknown own id when there is no contact list.
  return contactList_ ? contactList_->OwnEntry().ID() : 0;
}

TUserElement *TSMControl::FindUserElement(std::int32_t id) const {
  TCatalogUsers *users = contactList_ ? contactList_->Users() : nullptr;
  // Gives null both for an id the catalog does not hold and for an item of another class; callers
  // have to check.
  return users ? dynamic_cast<TUserElement *>(users->FindByID(id)) : nullptr;
}

bool TSMControl::IsMainClientOnline() const {
  return client_ && client_->IsOnline();
}

QString TSMControl::DescribeJobError(const QString &prefix, const TIdJob *job) {
  if (!job) {
    return QStringLiteral("%1. Ошибку определить не удалось. Не указана работа.").arg(prefix);
  }
  return QStringLiteral("%1. Ошибка[%2] \"%3\".").arg(prefix).arg(job->ErrorCode()).arg(
      job->ErrorText());
}

QString TSMControl::DescribeJobError(const QString &prefix, const QObject *object) {
  // The cast picks the TIdJob overload, so a null object gets the "no job given" wording rather
  // than being asked for its class name.
  if (!object) return DescribeJobError(prefix, static_cast<const TIdJob *>(nullptr));
  return QStringLiteral("%1. Ошибку определить не удалось. Неверный класс работы = \"%2\"")
      .arg(prefix, QString::fromLatin1(object->metaObject()->className()));
}

void TSMControl::ShowErrorBalloon(const QString &text, const QString &title) {
  ShowTrayBalloon(title, text, true, {}, 10);
}

// --- pushed messages ----------------------------------------------------------------

void TSMControl::Dispatch(std::unique_ptr<TRNembJob> &job) {
  // The base type in TypeWord selects the branch and Peer is the sender. Sender 0 marks a group
  // covering several users, and kTalkServerUserID is the server itself. Base types not listed here
  // are dropped without a log entry.
  if (!job) return;
  TRNembJob &message = *job;
  const std::int32_t typeWord = message.TypeWord;
  if (message.Failed()) {
    WriteLog(DescribeJobError(QStringLiteral("OnRcvNemb MsgType=%1 ").arg(typeWord), &message));
    return;
  }
  const std::uint8_t base = GetMsgBaseType(typeWord);
  const std::int32_t sender = message.Peer;
  switch (base) {
    case mbError:
      WriteLog(QStringLiteral("ERROR MsgType=%1 MsgBaseType=\"%2\" content=\"%3\"")
                   .arg(typeWord)
                   .arg(base)
                   .arg(AnsiToWide1251(message.Text)));
      break;
    case mbStatus:
      if (sender == 0) {
        if (!GuardBoundary("TSMControl.ApplyGroup",
                           [&] { ApplyGroup(mbStatus, message.Text); })) {
          WriteLog(QStringLiteral("Ошибка разбора группы статусов"));
        }
        // Runs after a group that could not be parsed as well, so a broken status list does not
        // hold back the rest of the login. Later groups do nothing here because of
        // afterLoginSent_.
        AfterLoginRequests();
      } else if (sender == kTalkServerUserID) {
        WriteLog(QStringLiteral("Получен статус сервера переговоров - \"%1\"")
                     .arg(AnsiToWide1251(message.Text)));
      } else {
        // A status from a single user is a live change, so unlike the entries of a group it may
        // raise an online notice.
        ApplyStatus(sender, message.Text, true);
      }
      break;
    case mbLiveMessage:
      if (sender != 0) {
        ApplyNote(sender, message.Text);
      } else if (!GuardBoundary("TSMControl.ApplyGroup",
                                [&] { ApplyGroup(mbLiveMessage, message.Text); })) {
        WriteLog(QStringLiteral("Ошибка разбора группы livemessage"));
      }
      break;
    case mbStoredObject:
      if (GetMsgType(typeWord) == 24) ReceiveContactListCopy(message);
      break;
    case mbRecord:
      if (typeWord == MakeMsgType(0, mbRecord)) {
        ReceiveChatMessage(message);
      } else {
        WriteLog(QStringLiteral("Получено онлайн сообщение неизвестного типа %1").arg(typeWord));
      }
      break;
    case mbRights:
      if (GetMsgType(typeWord) == 1) ReceiveRights(message);
      break;
    case mbTalk:
      if (sender == kTalkServerUserID) {
        ReceiveTalkAnswer(message);
      } else if (TBaseUser *entry = contactList_->FindUser(sender);
                 entry && entry != &contactList_->OwnEntry()) {
        // Only a known contact other than the user gets this far. Text with neither prefix is
        // ignored.
        if (message.Text.startsWith(kBeginTyping)) {
          entry->SetTyping(true);
        } else if (message.Text.startsWith(kEndTyping)) {
          entry->SetTyping(false);
        }
      }
      break;
    default:
      break;
  }
}

// Logs the reason and then keeps the refused message with its header fields in the unknown-message
// store, so its content is not lost.
void TSMControl::KeepRefused(const TRNembJob &job, const QString &why) {
  WriteLog(why);
  TMsgController *store = GetMsgController();
  TCustomShortMsgInfo info;
  info.ServerId = job.ServerId;
  info.Number = job.Number;
  info.Sender = job.Peer;
  info.TypeWord = job.TypeWord;
  info.Date = job.Date;
  info.Value = job.Value;
  info.Text = job.Text;
  StoreUnknownMessage(store ? store->Database() : nullptr, info);
}

void TSMControl::ReceiveContactListCopy(const TRNembJob &job) {
  bool merged = false;
  {
    contactList_->SetFlag(clMergingPushedCopy, true);
    // The flag must cover the merge and nothing else. The guard drops it at the end of this block,
    // also when Merge throws, so it is already clear when KeepRefused or RequestPresence runs.
    TScopeExit clear([this] { contactList_->SetFlag(clMergingPushedCopy, false); });
    merged = contactList_->Merge(static_cast<std::uint32_t>(job.Date), job.Text, job.Peer);
  }
  if (!merged) {
    KeepRefused(job, contactList_->LastError());
    return;
  }
  // The merged list may hold users not asked about yet. Those with a known or already requested
  // presence are skipped there.
  RequestPresence();
}

void TSMControl::ReceiveRights(const TRNembJob &job) {
  // Rights decide what the program offers. The service pushes them from its own senders
  // or with the user's own id as the sender; both are safe to take, because the server
  // stamps every pushed message with the id its sender signed in with, and no other member
  // can sign in as this user. The demo user is shared by everybody and is never taken.
  const std::int32_t own = regContainer_ ? regContainer_->GetUserId() : OwnUserID();
  if (!IsOwnDataSender(job.Peer, own)) {
    KeepRefused(job, QStringLiteral("Права от пользователя %1 не приняты").arg(job.Peer));
    return;
  }
  const QString text = AnsiToWide1251(job.Text);
  WriteLog(QStringLiteral("Получены права ") + text);
  if (TTrader *trader = regContainer_ ? regContainer_->ActiveTrader() : nullptr) {
    const QString old = trader->Rights;
    trader->Rights = text;
    // The event follows the assignment, so its handlers read the new rights. Texts that differ
    // only in outer spaces do not raise it.
    if (old.trimmed() != text.trimmed()) SendAppEvent(evRightsChanged, 0, 0);
  }
  TIniFileHolder ini;
  // Written even without an active trader or a change, so the ini holds the last rights accepted.
  ini->SetString(QStringLiteral("rightstr"), text);
}

void TSMControl::ApplyStatus(std::int32_t userId, const QByteArray &text, bool notify) {
  TUserElement *element = FindUserElement(userId);
  if (!element) return;
  // Taken before SetPresence overwrites it, because the decision on a notice needs the old status.
  const int before = element->Status();
  element->SetPresence(AnsiToWide1251(text));
  if (!notify || userId == kTalkServerUserID) return;
  // Only a change from one of these four states can lead to a notice. Away to online passes, while
  // unknown to online does not, so a first status after login stays quiet.
  if (before != usOffline && before != usAway && before != usNotAvailable &&
      before != usDoNotDisturb)
    return;
  TBaseUser *entry = contactList_->FindUser(userId);
  if (entry && entry->GetContactState() != 2 && entry->GetOnlineStatus() == usOnline)
    NoticeOnline(*entry);
}

void TSMControl::ApplyNote(std::int32_t userId, const QByteArray &text) {
  if (userId == kTalkServerUserID) return;
  const std::int32_t own = OwnUserID();
  // Notes are taken for contacts and for the user; the own id is let through because it need not
  // be found by FindUser.
  if (userId != own && !contactList_->FindUser(userId)) return;
  TUserElement *element = FindUserElement(userId);
  if (!element) return;
  const QString note = AnsiToWide1251(text);
  element->SetLiveMessage(note);
  // The rest concerns the user's own note coming back from the server: listeners are told about
  // every such note, but the editor call is made only for one with text.
  if (userId != own) return;
  WriteLog(QStringLiteral("Получен наш liveMsg ") + note);
  if (contactList_->OnPublicNoteChanged) contactList_->OnPublicNoteChanged(contactList_);
  if (!note.isEmpty()) {
    TCatalogUsers *users = contactList_->Users();
    OpenPublicNoteEditor(users ? users->Client() : nullptr, true);
  }
}

void TSMControl::ApplyGroup(std::uint8_t kind, const QByteArray &text) {
  TCatalogUsers *users = contactList_->Users();
  if (users) users->BeginPresenceUpdate();
  // Guards end in reverse order, so the list update closes before the presence update. Both close
  // when parsing breaks off or throws.
  TScopeExit endPresence([users] {
    if (users) users->EndPresenceUpdate();
  });
  contactList_->BeginUpdate();
  TScopeExit endList([this] { contactList_->EndUpdate(); });
  qsizetype at = 0;
  while (at < text.size()) {
    // Fewer than 8 bytes left cannot hold a record header, so the loop ends and the records read
    // so far stay applied.
    if (text.size() - at < kGroupRecordHeader) break;
    const std::int32_t userId = ReadInt32(text, at);
    const std::int32_t length = ReadInt32(text, at + 4);
    at += kGroupRecordHeader;
    // The length is compared with what remains, so a huge value cannot overflow a sum. A record
    // with a 4-byte text takes 12 bytes, and the next one then starts at offset 12.
    if (length < 0 || length > text.size() - at) break;
    const QByteArray value = DecodeUtf8WithBom(text.mid(at, length));
    at += length;
    if (kind == mbStatus) {
      // No notices for a group: it reports the state found, not users who have just come online.
      ApplyStatus(userId, value, false);
    } else {
      ApplyNote(userId, value);
    }
  }
  // Only a status group can tell who is missing; a user left out of a notes group may simply have
  // no note.
  if (kind != mbStatus || !users) return;
  // A user the server was asked about and did not report is offline.
  for (int i = 0; i < users->Count(); ++i) {
    auto *user = dynamic_cast<TUserElement *>(users->GetItem(i));
    if (user && user->Status() == usUnknown &&
        (user->ContactFlags() & kContactFlagPresenceRequested) != 0)
      user->SetPresence(QString());
  }
}

void TSMControl::ReceiveTalkAnswer(const TRNembJob &job) {
  const QByteArray &text = job.Text;
  // Byte 3 holds the answer code. Anything but bkWebIdRequest is logged and dropped.
  if (text.size() > 3 && static_cast<std::uint8_t>(text[3]) != bkWebIdRequest) {
    WriteLog(QStringLiteral("RCV TALK UNKNOWN CODE"));
    return;
  }
  // A valid answer is exactly 8 bytes: a 4-byte header and the 4-byte id read below at offset 4.
  if (text.size() != 8) return;
  const bool read = GuardBoundary("TSMControl.ReceiveTalkAnswer", [&] {
    // Kept unsigned for the text given to the phone: the bytes of -1 become "4294967295". The
    // client gets the same bits as a signed number.
    const auto webId = static_cast<std::uint32_t>(ReadInt32(text, 4));
    if (client_) client_->SetWebID(static_cast<std::int32_t>(webId));
    WriteLog(QStringLiteral("Получен WebID"));
    // Pending events run here, so the phone link is fetched only afterwards and not carried across
    // the call.
    QCoreApplication::processEvents();
    TPhoneLink *phone = Phone.Get();
    if (!phone) return;
    WriteLog(QStringLiteral("voip activate"));
    const std::int32_t own = OwnUserID();
    QString name;
    if (TUserElement *element = FindUserElement(own)) element->GetFullName(name);
    // Without a name in the catalog, the phone shows the user id instead.
    if (name.isEmpty()) name = QString::number(own);
    phone->Activate(QString::number(own), QString::number(webId), name);
  });
  if (!read) WriteLog(QStringLiteral("Ошибка Разбора WebID"));
}

void TSMControl::ReceiveChatMessage(TRNembJob &job) {
  // Decoded first, because both the store and the chat window below take their text from this job.
  job.DecodeText();
  TMsgManagerLink *manager = MsgManager.Get();
  bool read = manager && manager->IsChatActive(job.Peer);
  // An open chat does not prove that anyone is looking. After more than kReadIdleLimitMs without
  // input the message counts as unread; if idle time cannot be measured, the open chat decides
  // alone.
  if (read && autoAway_->CanMeasureIdle() && autoAway_->GetIdleTime() > kReadIdleLimitMs)
    read = false;
  TMsgController *store = GetMsgController();
  // A message the store does not take ends here, so it adds no contact, makes no sound and opens
  // nothing.
  if (!store || !store->StoreJobMessage(&job, read)) {
    WriteLog(QStringLiteral("Ignore impmsg"));
    return;
  }
  TBaseUser *entry = contactList_->EnsureUser(job.Peer, true);
  PlayIncomingSound();
  // The message has arrived, so the typing sign is taken off without waiting for EndTyping.
  if (entry) entry->SetTyping(false);
  if (manager) manager->ShowIncoming(job, read);
}

void TSMControl::PlayIncomingSound() {
  if (!PlaySound) return;
  const bool incoming = contactList_->HasFlag(clSoundOnRcvMsg);
  const bool voice = contactList_->HasFlag(clSoundOnRcvMsgVoice);
  const TPhoneLink *phone = Phone.Get();
  const bool inCall = phone && phone->InCall();
  // During a call the voice sound wins if it is switched on; otherwise the ordinary sound plays if
  // its own flag is set. With only the voice flag set, a message outside a call is silent.
  if (inCall && voice) {
    PlaySound(contactList_->VoiceSoundFile());
  } else if (incoming) {
    PlaySound(contactList_->IncomingSoundFile());
  }
}

void TSMControl::NoticeOnline(TBaseUser &entry) {
  const TContactWindowLink *window = ContactWindow.Get();
  const TSyncTags *inform = window ? window->InformWhenOnline() : nullptr;
  // Notices are opt-in for each user, keyed by the id as text. A missing entry counts as off.
  if (!inform || !inform->ReadBoolDef(QString::number(entry.ID()), false)) return;
  const std::int64_t now =
      LocalClock ? LocalClock() : QDateTime::currentDateTime().toSecsSinceEpoch() +
                                      QDateTime::currentDateTime().offsetFromUtc();
  if (now - noticeTime_ < kOnlineNoticeWindowSeconds) {
    // Walks backwards because Delete shifts the later items. Users who have gone offline again
    // since the last balloon drop out of the list.
    for (int i = noticeList_.Count() - 1; i >= 0; --i) {
      auto *user = dynamic_cast<TUserElement *>(noticeList_.GetItem(i));
      if (!user || user->Status() != usOnline) noticeList_.Delete(i);
    }
  } else {
    noticeList_.Clear();
  }
  // A user who leaves and returns within the window is still named only once.
  if (entry.Element()) noticeList_.AddUnique(entry.Element());
  QStringList captions;
  for (int i = 0; i < noticeList_.Count(); ++i) captions << noticeList_.GetItem(i)->GetCaption();
  const QString title = QStringLiteral("Пользовател") +
                        (noticeList_.Count() == 1 ? QStringLiteral("ь") : QStringLiteral("и")) +
                        QStringLiteral(" теперь \"В сети\"");
  // Every balloon restarts the window, so a steady trickle keeps growing one list. With a window
  // of 60 seconds, notices at 0, 50 and 100 would share a list, although the last is 100 seconds
  // after the first.
  noticeTime_ = now;
  ShowTrayBalloon(title, captions.join(QStringLiteral(", ")), false, {}, 15);
}

// --- requests -------------------------------------------------------------------------

void TSMControl::RequestPresence() {
  if (!IsMainClientOnline()) return;
  QByteArray ids;
  int count = 0;
  {
    TCatalogUsers *users = contactList_->Users();
    if (users) users->BeginPresenceUpdate();
    TScopeExit endPresence([users] {
      if (users) users->EndPresenceUpdate();
    });
    // Asks once for each user: a known status or an earlier request skips the entry. A user
    // without a catalog element has neither to check and is included. The requested mark also lets
    // ApplyGroup turn unanswered users offline.
    const auto take = [&](TBaseUser &entry) {
      TUserElement *element = entry.Element();
      if (element && (element->Status() != usUnknown ||
                      (element->ContactFlags() & kContactFlagPresenceRequested) != 0))
        return;
      entry.SetPresenceRequested(true);
      AppendInt32(ids, entry.ID());
      ++count;
    };
    for (const auto &entry : contactList_->ListedUsers()) take(*entry);
    for (const auto &entry : contactList_->OtherUsers()) take(*entry);
    take(*systemUser_);
  }
  // With nobody to ask, no group reply will come to trigger the follow-up requests, so they start
  // here.
  if (count == 0) {
    AfterLoginRequests();
    return;
  }
  // Both requests share one id list behind a 4-byte kind. Three users give 4 + 12 = 16 bytes, the
  // size passed along with each.
  QByteArray notes;
  AppendInt32(notes, mbLiveMessage);
  QByteArray statuses;
  AppendInt32(statuses, mbStatus);
  client_->SendScrOnlineObjs(cmdSubscribe3, notes + ids, static_cast<std::int32_t>(4 + ids.size()),
                             QStringLiteral("публичные заметки %1").arg(count));
  client_->SendScrOnlineObjs(cmdSubscribe3, statuses + ids,
                             static_cast<std::int32_t>(4 + ids.size()),
                             QStringLiteral("статусы %1").arg(count));
}

void TSMControl::AfterLoginRequests() {
  if (afterLoginSent_) return;
  noticeTime_ = 0;
  // Set before anything is sent, so a nested call during the requests returns at once.
  afterLoginSent_ = true;
  // StartScrObjects is run by the guard as the function leaves, thus after all the requests below
  // have been handed over, and also when one of them throws.
  TScopeExit start([this] {
    if (client_) client_->StartScrObjects();
  });
  const std::int32_t own = OwnUserID();
  client_->SendScrOnlineObj(cmdSubscribePM, 0, 0, kRightsTypeWord, own, QStringLiteral("права"));
  TOvantMsgStream request;
  // Carries the code that ReceiveTalkAnswer expects in byte 3 of the reply.
  request.WriteHeader(1, 1, 0, bkWebIdRequest);
  client_->SendNemb(0, 0, kTalkServerUserID, MakeMsgType(0, mbTalk), request.GetDataString(), 0,
                    {}, QStringLiteral("WEBID"));
  if (TNotepadLink *notepad = Notepad.Get()) notepad->AfterLoginSync();
  if (objContainer_) objContainer_->RequestObjects(false);
}

void TSMControl::OnGoingOnline() {
  if (objContainer_) objContainer_->RequestObjects(true);
  if (TMsgController *store = GetMsgController()) store->DownloadHistory();
}

// Adds the phone state to the status text the client is about to use. The busy word appears only
// with a registered phone, so a call gives " sipvoip linebusy" together.
void TSMControl::AddStatusSuffix(QString &text) {
  if (const TPhoneLink *phone = Phone.Get(); phone && phone->IsRegistered()) {
    text += QStringLiteral(" sipvoip");
    if (phone->InCall()) text += QStringLiteral(" linebusy");
  }
  if (!IsMainClientOnline()) return;
  // The finished text also goes onto the user's own catalog element, so the local view shows the
  // same status. This is skipped while offline.
  if (TUserElement *own = FindUserElement(OwnUserID())) {
    GuardBoundary("TSMControl.AddStatusSuffix", [&] { own->SetPresence(text); });
  }
}

bool TSMControl::SendTyping(std::int32_t userId, bool begin) {
  // Typing to oneself counts as done and sends nothing.
  if (userId == OwnUserID()) return true;
  return client_ && client_->SendNemb(0, 0, userId, MakeMsgType(0, mbTalk),
                                      begin ? kBeginTyping : kEndTyping, 0, {},
                                      begin ? QStringLiteral("typing")
                                            : QStringLiteral("typing end"));
}

bool TSMControl::FetchContactList() {
  if (!client_) return false;
  auto job = std::make_unique<TShortMsgJobRcvStoredObjOfflineEx>(
      [this](std::unique_ptr<TCustomShortMsgJob> &done) {
        GuardBoundary("TSMControl.ContactListFetched", [&] { ContactListFetched(done); });
      });
  // The request carries the RCV value of the local list; the reply may then be
  // kStoredObjectNotChanged instead of a full copy, which ContactListFetched handles.
  job->AddItem(kContactListObjectID, OwnUserID(), static_cast<std::int32_t>(contactList_->RCV()));
  job->Description = QStringLiteral("контактлист");
  return client_->AddJob(std::move(job));
}

bool TSMControl::UploadContactList(const QByteArray &text) {
  // True only means that the client took the message. The list's dates are updated later, when
  // SendCompleted sees a successful send.
  return client_ &&
         client_->SendNemb(0, 1, OwnUserID(), kContactListObjectID, text, 0, {},
                           QStringLiteral("контактлист ") + contactList_->MergeNote());
}

void TSMControl::ContactListFetched(std::unique_ptr<TCustomShortMsgJob> &job) {
  auto *fetch = dynamic_cast<TStoredObjFetchJob *>(job.get());
  // A failed fetch stops here, before any merge and before presence is requested.
  if (!fetch || fetch->Failed()) return;
  // ReadNext returns true when nothing is left, so the loop runs while it returns false.
  while (!fetch->ReadNext()) {
    const RcvNembHeader &h = fetch->CurrentHeader().Msg;
    if (h.TypeWord != kContactListObjectID) continue;
    if (h.Value == kStoredObjectNotChanged) {
      WriteLog(QStringLiteral("контактлист не изменился"));
      // The server's copy is the one already held, so nothing needs merging and local edits may go
      // up.
      contactList_->UploadIfChanged();
    } else if (!contactList_->Merge(static_cast<std::uint32_t>(h.Date), fetch->CurrentText(),
                                    h.Sender)) {
      WriteLog(contactList_->LastError());
    }
  }
  // Runs once after all items, even if a merge was refused, so the contacts held locally still get
  // their statuses.
  RequestPresence();
}

// --- completions -------------------------------------------------------------------------

void TSMControl::SendCompleted(TIdJob *job) {
  auto *sent = dynamic_cast<TOnlineJob *>(job);
  // Jobs that are not online jobs carry no TypeWord to sort by and are ignored.
  if (!sent) return;
  switch (GetMsgBaseType(sent->TypeWord)) {
    case mbLiveMessage:
      // Only a sent note carries the note: a fetch's confirmation has no text to take.
      if (GetMsgType(sent->TypeWord) != 0 || sent->Peer != OwnUserID() ||
          !dynamic_cast<TSNembJob *>(sent)) {
        QString description;
        sent->GetDescription(description);
        WriteLog(QStringLiteral("Def SNemb Report. Err=[%1] \"%2\". The Job is %3")
                     .arg(sent->ErrorCode())
                     .arg(sent->ErrorText(), description));
        break;
      }
      // Called for failed sends too, so it has to look at the job's result itself.
      PublicNoteSent(*sent);
      if (!sent->Failed()) {
        if (TUserElement *own = FindUserElement(OwnUserID())) {
          // The local note changes only after a successful send, so a failed one leaves the
          // previous note on display.
          own->SetLiveMessage(AnsiToWide1251(sent->Text));
          if (contactList_->OnPublicNoteChanged) contactList_->OnPublicNoteChanged(contactList_);
        }
      }
      break;
    case mbStoredObject:
      if (sent->WordB != 1) break;
      if (sent->Failed()) {
        WriteLog(QStringLiteral("CL not Sended Err=[%1] \"%2\".")
                     .arg(sent->ErrorCode())
                     .arg(sent->ErrorText()));
      } else {
        // After a successful upload the list takes over the date carried by the finished job.
        contactList_->SetDates(static_cast<std::uint32_t>(sent->Date));
      }
      break;
    case mbRecord:
      WriteLog(QStringLiteral("IGNORE OnNembSent type=4"));
      break;
    default:
      break;
  }
}

void TSMControl::AutoAwayChanged() {
  WriteLog(QStringLiteral("OnAutoAway Event"));
  // Automatic changes apply only if the user is meant to be online. A status chosen by hand, such
  // as away, is not overwritten by idle detection.
  if (!client_ || contactList_->ExpectedStatus() != usOnline) return;
  switch (autoAway_->State()) {
    case kAutoAwayAway:
      client_->ChangeOnlineKey(QStringLiteral("AWAY"));
      break;
    case kAutoAwayNotAvailable:
      client_->ChangeOnlineKey(QStringLiteral("NA"));
      break;
    default:
      // Every state other than the two above brings the user back online.
      client_->ChangeOnlineKey(QStringLiteral("OnLine"));
      break;
  }
}
