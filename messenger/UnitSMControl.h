// TSMControl, the dispatcher of the short messages the server pushes and nobody else
// took, and of the completions of sends made without one of their own: presence,
// public notes, the server copy of the contact list, chat messages, rights and talk
// messages. Around it runs the presence exchange of the contact list: the fetch and the
// upload of the server copy, the presence requests, the once-per-connection requests
// after login, typing notices and the balloon of users coming online. It owns the
// system user (101) entry, the online-notice list and the auto-away controller.
//
// Per connection:
//   offline --went online--> fetch list --copy merged--> presence asked
//     --status group arrived (or nothing to ask)--> after-login requests sent
//     --went offline (ResetAfterLogin)--> offline
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

#include "catalogs/UnitElementList.h"
#include "core/UnitWayUp.h"

class TBaseUser;
class TContactList;
class TControlAutoAway;
class TCustomShortMsgJob;
class TIdJob;
class TOnlineClient;
class TOnlineObjContainer;
class TRNembJob;
class TRegContainer;
class TUserElement;
class TMsgManagerLink;
class TContactWindowLink;
class TNotepadLink;
class TPhoneLink;
class QObject;

inline constexpr std::int32_t kTalkServerUserID = 101;
inline constexpr std::int32_t kContactListObjectID = (24 << 8) | 3;  // 6147
inline constexpr std::int32_t kRightsTypeWord = (1 << 8) | 5;       // 261
inline constexpr std::int32_t kStoredObjectNotChanged = 40;
// The idle time beyond which a message shown in the active chat still counts as unread.
inline constexpr std::int64_t kReadIdleLimitMs = 60000;
inline constexpr std::int64_t kOnlineNoticeWindowSeconds = 16;

class TSMControl {
 public:
  // Hooks itself into the client; the auto-away controller is the desktop's when none
  // is given.
  TSMControl(TContactList *contactList, TOnlineClient *client,
             std::unique_ptr<TControlAutoAway> autoAway = {});
  ~TSMControl();
  TSMControl(const TSMControl &) = delete;
  TSMControl &operator=(const TSMControl &) = delete;

  void Dispatch(std::unique_ptr<TRNembJob> &job);
  void SendCompleted(TIdJob *job);
  bool FetchContactList();
  bool UploadContactList(const QByteArray &text);
  void RequestPresence();
  void AfterLoginRequests();
  void OnGoingOnline();
  void AddStatusSuffix(QString &text);
  bool SendTyping(std::int32_t userId, bool begin);
  static QString DescribeJobError(const QString &prefix, const TIdJob *job);
  static QString DescribeJobError(const QString &prefix, const QObject *object);
  static void ShowErrorBalloon(const QString &text, const QString &title);
  bool IsMainClientOnline() const;

  void ApplyStatus(std::int32_t userId, const QByteArray &text, bool notify);
  void ApplyNote(std::int32_t userId, const QByteArray &text);
  // kind: mbStatus or mbLiveMessage. Records that do not fit end the reading.
  void ApplyGroup(std::uint8_t kind, const QByteArray &text);
  void ContactListFetched(std::unique_ptr<TCustomShortMsgJob> &job);

  bool AfterLoginSent() const { return afterLoginSent_; }
  void ResetAfterLogin() { afterLoginSent_ = false; }
  TBaseUser &SystemUser() const { return *systemUser_; }
  TControlAutoAway &AutoAway() const { return *autoAway_; }
  const TElementList &OnlineNoticeList() const { return noticeList_; }
  std::int64_t OnlineNoticeTime() const { return noticeTime_; }

  // Not owned; the shell sets them at start-up.
  void SetRegContainer(TRegContainer *container) { regContainer_ = container; }
  TRegContainer *RegContainer() const { return regContainer_; }
  void SetObjContainer(TOnlineObjContainer *container) { objContainer_ = container; }
  TOnlineObjContainer *ObjContainer() const { return objContainer_; }
  // The ways up to what comes later or lives above: this installation's chat windows,
  // contact window, notepad and soft-phone.
  TWayUp<TMsgManagerLink> MsgManager{"TSMControl.MsgManager"};
  TWayUp<TContactWindowLink> ContactWindow{"TSMControl.ContactWindow"};
  TWayUp<TNotepadLink> Notepad{"TSMControl.Notepad"};
  TWayUp<TPhoneLink> Phone{"TSMControl.Phone"};
  // Stops what plays and plays the file without waiting; empty: silent.
  std::function<void(const QString &file)> PlaySound;
  // The local clock in Unix seconds; tests set it.
  std::function<std::int64_t()> LocalClock;

 private:
  void ReceiveChatMessage(TRNembJob &job);
  void ReceiveTalkAnswer(const TRNembJob &job);
  void ReceiveRights(const TRNembJob &job);
  void ReceiveContactListCopy(const TRNembJob &job);
  // The message is kept in the unknown-messages table, not applied.
  void KeepRefused(const TRNembJob &job, const QString &why);
  void NoticeOnline(TBaseUser &entry);
  void PlayIncomingSound();
  void AutoAwayChanged();
  std::int32_t OwnUserID() const;
  TUserElement *FindUserElement(std::int32_t id) const;

  TContactList *contactList_;  // not owned
  TOnlineClient *client_;      // not owned; its four hooks are ours while we live
  TRegContainer *regContainer_ = nullptr;        // not owned
  TOnlineObjContainer *objContainer_ = nullptr;  // not owned
  std::unique_ptr<TBaseUser> systemUser_;
  bool afterLoginSent_ = false;
  TElementList noticeList_;  // the users named in the last online balloon
  std::int64_t noticeTime_ = 0;
  std::unique_ptr<TControlAutoAway> autoAway_;
};

// The one dispatcher; none while no contact list service exists.
TSMControl *GetSMControl();
