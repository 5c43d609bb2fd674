// TSipPhoneCtrl, the one owner of the soft-phone: it makes the SIP user agent with its
// telephony device manager, sounds and volume, holds the signed-in user's voice options,
// goes online and offline with the user (registering with the registrar the service
// names), admits or refuses incoming calls, shows the incoming-call popup, turns keys
// into call actions and feature codes, records every finished call in the call history,
// and answers the named phone actions of the other windows. One shared instance a
// process; everything runs on the GUI thread.
//
// Phone mode:  0 idle --DialOrAnswer--> 1 placing --media started--> 3 talking --> 0
//              0 idle --popup of the current incoming call--> 2 ringing --answered--> 3 --> 0
// Registration follows SetOnline: online, voice allowed and sound devices present switch
// the agent on; anything else switches it off (and unregisters).
#pragma once

#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "messenger/UnitMessengerLinks.h"
#include "messenger/UnitUserHistoryDatabase.h"
#include "catalogs/UnitPhoneBookLinks.h"

class TIniFile;

class QAction;
class QIcon;
class QObject;
class TAction;
class TADOSimpleBridge;
class TBaseCatalogClient;
class TBaseElement;
class TBaseContactList;
class TDragBaseObj;
class THistoryCalls;
class TOnlineClient;
class TOnlineObjInfo;
class TOvantEvents;
class TPlayTelephonyEvents;
class TSipCallAgent;
class TSipJob;
class TSipJobCallBase;
class TSipMsg;
class TSyncCallHistory;
class TVolumeManager;
struct TMessage;

// Soft-phone key codes, shared by the keypad, the keyboard, the history and the handset.
enum TPhoneKey : int {
  pkDialOrAnswer = 1,
  pkHangUp = 2,
  pkTransferHold = 3,
  pkHold = 5,
  pkTransfer = 6,
  pkConference = 7,
  pkFeature = 8,
  pkDigit0 = 17,
  pkDigit9 = 26,
  pkStar = 27,
  pkHash = 28,
};

class TSipPhoneCtrl : public TPhoneLink, public THistoryDbUser, public TPhoneBookSoftPhone {
 public:
  static inline const QString kUserAgent = QStringLiteral("Pellmar Phone");
  static constexpr int kBaseMediaPort = 2002;
  static constexpr int kDenyCode = 403;
  static constexpr int kCancelledStatus = -10;
  // The missed-call notification of the tray.
  static constexpr int kMissedCallInformer = 3;

  TSipPhoneCtrl();
  ~TSipPhoneCtrl() override;
  TSipPhoneCtrl(const TSipPhoneCtrl &) = delete;
  TSipPhoneCtrl &operator=(const TSipPhoneCtrl &) = delete;

  // What the controller works on; none is owned, each may be absent.
  void SetCatalogClient(TBaseCatalogClient *client) { catalogClient_ = client; }
  void SetContactList(TBaseContactList *list) { contactList_ = list; }
  void SetOnlineClient(TOnlineClient *client) { onlineClient_ = client; }
  // The registrar when the service names none: "sip_host" of the program's settings.
  QString DefaultRegistrar;
  // Asked before every call is ended for the close of all windows; a question box unless
  // set. False keeps the calls and refuses the close.
  std::function<bool()> ConfirmEndCalls;

  TSipCallAgent &SipAgent() const { return *agent_; }
  TPlayTelephonyEvents &Sounds() const { return *sounds_; }
  TVolumeManager &Volume() const { return *volume_; }

  // "sip_host" of the service's server list, else DefaultRegistrar.
  QString RegistrarHost() const;
  bool Online() const { return online_; }
  void SetOnline(bool online);
  // The signed-in user's voice options from his settings file; offline until the
  // messenger switches the phone on again.
  void LoadUserOptions();
  // The USB handset driver, once, when the program's settings name its library; false
  // when they name none or it is there already.
  bool AddUsbHandset(const TIniFile &programSettings);
  void RefreshCallHistory() override;
  // Into the open window's grid, else a tag the grid places at its next load.
  void AddFavourite(TBaseElement *element) override;
  // The user's server-stored favourites; not owned, none until the shell sets it.
  TOnlineObjInfo *Favourites() const { return favourites_; }
  void SetFavourites(TOnlineObjInfo *object) { favourites_ = object; }
  void SetHistoryDatabase(TADOSimpleBridge *bridge) override;
  TADOSimpleBridge *HistoryDatabase() const { return historyDatabase_; }

  bool VoiceAllowed() const { return voiceAllowed_; }
  bool DenyUnknown() const { return denyUnknown_; }
  bool DenyInDnd() const { return denyInDnd_; }
  bool UsbPhoneApplied() const { return usbPhoneApplied_; }
  void SetVoiceAllowed(bool on);
  void SetUsbPhoneApplied(bool on);
  void SetDenyUnknown(bool on) { denyUnknown_ = on; }
  void SetDenyInDnd(bool on) { denyInDnd_ = on; }
  void SetInputDevice(const QString &name);
  void SetNotificationDevice(const QString &name);
  void SetVoiceOutDevice(const QString &name);
  const QString &InputDevice() const { return inputDevice_; }
  const QString &NotificationDevice() const { return notificationDevice_; }
  const QString &VoiceOutDevice() const { return voiceOutDevice_; }

  int PhoneMode() const { return phoneMode_; }
  void SetPhoneMode(int mode);
  // The contacts whose incoming calls ring now and the one in conversation, for the
  // window's favourites to mark them; none is owned.
  const std::vector<TBaseElement *> &RingingElements() const { return ringingElements_; }
  TBaseElement *TalkElement() const { return talkElement_; }
  bool LineBusy() const { return lineBusy_; }
  // "В сети", "Не в сети" or "..." and the frame of "BTN_SIPPHONE" that goes with it.
  QString RegistrationText() const;
  int RegistrationFrame() const;

  // The phone window with the number (or the element's default number) in its dial
  // field; without a window installed, a number is dialled at once.
  void ShowPhone(const QString &number, TBaseElement *element);
  void HandleKey(QObject *source, int key);
  // The item's sub-items become the element's numbers, each dialling its number; the item
  // is enabled exactly when it has any.
  void FillPhoneMenu(QAction *menuItem, TBaseElement *element);
  void DialOrAnswer();
  // Ends every call once the user agrees; each row is written now, the far side's answer
  // to the BYE is not waited for. False when the user keeps the calls.
  bool EndAllCalls();
  const QString &DialNumber() const { return dialNumber_; }
  // The number a new call gets, normalised, or empty.
  static QString DialableNumber(const QString &text);

  // The agent's hooks.
  void AdmitIncomingCall(const TSipMsg &invite, int &code);
  void CallFinished(TSipJob *job);
  // A job's status text changed: the window's status line shows it.
  void JobStatusChanged(TSipJob *job);
  void RegistrationChanged();

  // TPhoneLink
  bool IsRegistered() const override;
  bool InCall() const override { return lineBusy_; }
  void Activate(const QString &userId, const QString &webId, const QString &displayName) override;
  void UserChanged() override { LoadUserOptions(); }
  void GoOffline() override;

 private:
  void AppEvent(QObject *sender, TMessage &message);
  void CheckAction(TAction *action, QObject *component, bool &handled, bool execute, TDragBaseObj *target);
  void RecordCall(TSipJobCallBase &call, int status);
  void DeviceStateChanged();
  void LineBusyChanged();
  void ResendPresence();
  bool SendKeys(const QString &text);
  void HandleCallKey(int key);
  bool HoldCall();
  TBaseElement *ActionElement(TDragBaseObj *target) const;
  void BindMedia();
  void ClearAccount();
  void ClearAccountWhenUnregistered();
  void MarksChanged();

  std::unique_ptr<TSipCallAgent> agent_;
  TPlayTelephonyEvents *sounds_ = nullptr;  // owned by the agent's device manager
  TVolumeManager *volume_ = nullptr;        // owned by the agent's device manager
  std::unique_ptr<TOvantEvents> events_;
  std::unique_ptr<TSyncCallHistory> ownSync_;  // when no synchroniser existed before
  TBaseCatalogClient *catalogClient_ = nullptr;
  TBaseContactList *contactList_ = nullptr;
  TOnlineClient *onlineClient_ = nullptr;
  TOnlineObjInfo *favourites_ = nullptr;
  bool keyFromWindow_ = false;  // while a key of the phone window is handled
  TADOSimpleBridge *historyDatabase_ = nullptr;
  bool lastRegistered_ = false;
  bool clearAccount_ = false;  // once the registration is withdrawn
  bool denyInDnd_ = true;
  bool voiceAllowed_ = true;
  bool denyUnknown_ = false;
  bool online_ = false;
  bool lineBusy_ = false;
  bool usbPhoneApplied_ = true;
  QString inputDevice_;
  QString notificationDevice_;
  QString voiceOutDevice_;
  int phoneMode_ = 0;
  QString dialNumber_;
  TBaseElement *dialElement_ = nullptr;  // not owned
  std::vector<TBaseElement *> ringingElements_;
  TBaseElement *talkElement_ = nullptr;
};

// A frame of one of the program's image strips; none while the registry is not there.
QIcon ResourceStripIcon(const QString &strip, int frame);

// The shared instance: the first acquire makes it, the last release frees it.
TSipPhoneCtrl *AcquireSipPhoneCtrl();
void ReleaseSipPhoneCtrl();
// The instance while one exists.
TSipPhoneCtrl *SipPhoneCtrl();
