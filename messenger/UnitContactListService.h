// TContactList, the signed-in user's contact list as the messenger's service: it signs
// a user in and out of the list, reads and writes the messenger's settings, turns the
// status the user picks into the online client's key, follows the connection's events,
// keeps the tray icon's picture and hint in step with the own status and uploads the
// list after local changes. It owns the dispatcher (and through it auto-away) and holds
// a reference on the message store.
//
// Per user:
//   signed out --SignIn--> signed in (online or offline by the settings)
//     --OnWentOnline / OnWentOffline / OnOwnStatusChanged--> ...
//     --SaveSettings--> signed out (list cleared)
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

#include "messenger/UnitContactList.h"

class QObject;
class TControlAutoAway;
class TImageList;
class TMsgController;
class TOnlineClient;
class TSMControl;
class TSoundPlayer;

// Flags of the service.
inline constexpr std::uint32_t clGoOnlineAtStart = 1u << 0;
inline constexpr std::uint32_t clSoundOnRcvMsg = 1u << 3;
inline constexpr std::uint32_t clSoundOnRcvMsgVoice = 1u << 4;
inline constexpr std::uint32_t clMergingPushedCopy = 1u << 5;
// Where loading the settings starts; the two bits are read by nobody.
inline constexpr std::uint32_t clLoadStartFlags = (1u << 1) | (1u << 2);

class TContactList : public TBaseContactList {
 public:
  // The view, image list and client are not owned; a null auto-away controller means
  // the desktop's.
  TContactList(TContactListView *view, TImageList *images, TOnlineClient *client,
               TCatalogUsers *users, std::unique_ptr<TControlAutoAway> autoAway = {});
  ~TContactList() override;

  void SignIn();
  void LoadSettings();
  void SaveSettings();
  void ChangeStatus(int status);
  void GoOffline();
  void OnWentOnline();
  void OnWentOffline();
  // The connection broke or could not be made: every presence is unknown until online.
  void OnConnectionLost();
  void OnOwnStatusChanged();
  void UpdateTrayStatus();
  // The status index the own presence shows now: the client's key, offline when it is
  // not online.
  int OwnStatus() const;

  bool CanAddUser(const TUserElement *element) const override;
  // The directory has changed its users: the listed ones it did not know before get their
  // elements, and their presence is asked for, since the answer the sign-in got about
  // them found no element to show it on.
  void TakeArrivedUsers();

  TSMControl &Dispatcher() const { return *dispatcher_; }
  TOnlineClient *Client() const { return client_; }
  TImageList *Images() const { return images_; }
  std::uint32_t Flags() const { return flags_; }
  bool HasFlag(std::uint32_t flag) const { return (flags_ & flag) != 0; }
  void SetFlag(std::uint32_t flag, bool on);
  int ExpectedStatus() const { return expectedStatus_; }
  const QString &IncomingSoundFile() const { return incomingSoundFile_; }
  const QString &VoiceSoundFile() const { return voiceSoundFile_; }

  std::function<void(TContactList *sender)> OnPublicNoteChanged;
  std::function<void(TContactList *sender)> OnSignIn;
  // The history window's own settings; the service reads and saves them with its own.
  std::function<void()> OnLoadHistorySettings;
  std::function<void()> OnSaveHistorySettings;
  // Whether the tray's status picture carries the forums' new-notice mark (the contact
  // window's indicator on and news in the forums); none: never.
  std::function<bool()> ForumNoticeShown;

 protected:
  void DoChanged() override;

 private:
  void WriteSettings();

  TOnlineClient *client_;  // not owned
  TImageList *images_;     // not owned
  std::uint32_t flags_ = 0;
  int expectedStatus_ = 2;
  // The signed-in user's settings were read: only then may a save write them back, or a
  // close during the sign-in would put the defaults over what the user had.
  bool settingsLoaded_ = false;
  TMsgController *msgController_;  // acquired, released at destruction
  QString incomingSoundFile_;
  QString voiceSoundFile_;
  std::unique_ptr<TSMControl> dispatcher_;
  // Made at the first sound: opening the sound system costs a device scan.
  std::unique_ptr<TSoundPlayer> soundPlayer_;
};
