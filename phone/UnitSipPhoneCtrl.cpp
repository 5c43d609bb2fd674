/*
 * Runs the application's telephone, joining the SIP call agent with audio devices, the phone
 * window, the directory and the call history. One reference-counted controller is shared by its
 * users, and its constructor routes the agent's and devices' callbacks into it. LoadUserOptions
 * reads the settings and leaves the phone offline; Activate then supplies the account, and
 * SetOnline decides from the wishes, options and devices what really runs. Keys, menu actions and
 * links lead to DialOrAnswer, while incoming calls pass AdmitIncomingCall and then ring through
 * the callbacks set in BindMedia. CallFinished records a call and clears its marks.
 */
#include "phone/UnitSipPhoneCtrl.h"

#include <algorithm>

#include <QCoreApplication>
#include <QScopeGuard>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>

#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogElement.h"
#include "catalogs/UnitCatalogFuncs.h"
#include "catalogs/UnitCatalogPhones.h"
#include "catalogs/UnitCatalogSettings.h"
#include "catalogs/UnitCatalogUsers.h"
#include "controls/UnitImageList.h"
#include "controls/UnitResImages.h"
#include "controls/UnitWTButtons.h"
#include "catalogs/UnitPhoneNumbers.h"
#include "connection/UnitOnlineClient.h"
#include "connection/UnitOnlineObjContainer.h"
#include "core/SDK/UnitIniFile.h"
#include "core/UnitErrorGuard.h"
#include "core/UnitLog.h"
#include "core/UnitOvantHandler.h"
#include "core/widgets/UnitExActions.h"
#include "messenger/UnitContactList.h"
#include "messenger/UnitInformer.h"
#include "messenger/UnitSyncCallHistory.h"
#include "phone/UnitBaseTelephonyBySkypeMate.h"
#include "phone/UnitCodecs.h"
#include "phone/UnitHistoryCalls.h"
#include "phone/UnitPhonePopup.h"
#include "phone/UnitPhoneWindowLink.h"
#include "phone/UnitSDPObj.h"
#include "phone/UnitSipCalls.h"
#include "phone/UnitSipJobs.h"
#include "phone/UnitSipStrings.h"
#include "phone/UnitTelephonyEvents.h"
#include "phone/UnitTelephonySounds.h"
#include "phone/UnitVisualInOut.h"
#include "phone/UnitVolumeManager.h"
#include "phone/UnitWaveDevices.h"

namespace {

TSipPhoneCtrl *sharedCtrl = nullptr;
// Acquisitions not yet released; the controller lives while this is above zero.
int sharedRefs = 0;

const QString kOnline = QStringLiteral("В сети");
const QString kOffline = QStringLiteral("Не в сети");
constexpr int kDndStatus = 5;

// Null when there is no phone book or the catalog is of another type, so callers that use the
// result directly check it first.
TPhoneCntCatalog *PhoneBook() { return dynamic_cast<TPhoneCntCatalog *>(GetPhoneBookCatalog()); }

// A device name as the settings file keeps it: in double quotes, inner ones doubled.
QString Unquoted(const QString &text) {
  // "USB ""A""" with its outer quotes becomes USB "A". The length check keeps a single quote
  // character from serving as both ends; text without outer quotes is returned as it is.
  if (text.size() >= 2 && text.startsWith(u'"') && text.endsWith(u'"'))
    return text.mid(1, text.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
  return text;
}

// The address the registrar vouches for: the identity it asserts when it asserts one,
// else the From it passed on (the agent hears SIP from the registrar only).
QString CallerAddress(const TSipMsg &invite) {
  const QString asserted = invite.GetHeaderValue(QStringLiteral("P-Asserted-Identity"));
  return ExtractUri(asserted.isEmpty() ? invite.GetHeaderValue(QStringLiteral("From"), QStringLiteral("unknown"))
                                       : asserted);
}

}  // namespace

TSipPhoneCtrl *AcquireSipPhoneCtrl() {
  if (!sharedCtrl) sharedCtrl = new TSipPhoneCtrl();  // freed by the last release
  ++sharedRefs;
  return sharedCtrl;
}

void ReleaseSipPhoneCtrl() {
  if (!sharedCtrl) return;
  if (--sharedRefs > 0) return;
  TSipPhoneCtrl *ctrl = sharedCtrl;
  // Cleared before the delete, so code that runs during destruction and asks SipPhoneCtrl() gets
  // null and not a half-destroyed object.
  sharedCtrl = nullptr;
  sharedRefs = 0;
  delete ctrl;
}

TSipPhoneCtrl *SipPhoneCtrl() { return sharedCtrl; }

TSipPhoneCtrl::TSipPhoneCtrl()
    : inputDevice_(kDefaultDeviceName),
      notificationDevice_(kAllDevicesName),
      voiceOutDevice_(kDefaultDeviceName) {
  AcquireLog();
  // A call-history synchroniser that exists already is shared; one is created, and later
  // destroyed, here only when there was none.
  if (!GetSyncCallHistory()) ownSync_ = std::make_unique<TSyncCallHistory>();
  auto sounds = std::make_unique<TPlayTelephonyEvents>();
  auto volume = std::make_unique<TVolumeManager>();
  // Plain pointers are taken before ownership moves on to the telephony object inside the agent.
  // They are valid no longer than agent_.
  sounds_ = sounds.get();
  volume_ = volume.get();
  sounds_->BusyFile = TelephonySoundFile(QStringLiteral("busy.wav"));
  sounds_->RingBackFile = TelephonySoundFile(QStringLiteral("wait.wav"));
  sounds_->RingInFile = TelephonySoundFile(QStringLiteral("ringin.wav"));
  agent_ = std::make_unique<TSipCallAgent>(nullptr, std::make_unique<TTelephonyEvents>(std::move(sounds),
                                                                                        std::move(volume)));
  agent_->UserAgent = kUserAgent;
  agent_->FollowLocalAddress = true;
  BindMedia();

  // Only the start line is logged in either direction, so digest headers and message bodies stay
  // out of the log.
  agent_->OnMessageReceived = [](const TSipMsg &msg) { WriteLog(QStringLiteral("<in<< ") + msg.StartLine); };
  agent_->OnMessageSent = [](const TSipMsg &msg) { WriteLog(QStringLiteral(">out> ") + msg.StartLine); };
  agent_->OnLog = [](TSIPvoip *, const QString &text) { WriteLog(QStringLiteral("usb ") + text); };
  agent_->OnRegistrationChanged = [this](TSIPvoip *) { RegistrationChanged(); };
  agent_->OnJobFinished = [this](TSipJob *job) { CallFinished(job); };
  agent_->OnJobStarted = [this](TSipJob *job) {
    // Hooked as the job starts: the registration jobs report their start before setting their
    // first text, so that text reaches the window too.
    job->OnStatusChanged = [this](TSipJob *changed) {
      GuardBoundary("TSipPhoneCtrl.JobStatusChanged", [&] { JobStatusChanged(changed); });
    };
  };
  agent_->OnIncomingCall = [this](const TSipMsg &invite, int &code) { AdmitIncomingCall(invite, code); };
  TTelephonyEvents &telephony = agent_->Telephony();
  telephony.OnDeviceEvent = [this](TTelephonyEvents *, int kind) { HandleKey(nullptr, kind); };
  telephony.OnDeviceChanged = [](TTelephonyEvents *) { PostAppEvent(evTelephonyDeviceChanged, 0, 0); };
  telephony.OnStateChanged = [this](TTelephonyEvents *) { DeviceStateChanged(); };
  telephony.OnInCallChanged = [this](TTelephonyEvents *) { LineBusyChanged(); };
  // Devices coming or going do not change the wish to be online, so the kept wish is simply
  // evaluated again.
  telephony.OnAudioDevicesChanged = [this](TTelephonyEvents *) { SetOnline(online_); };

  // The template every call copies: the local address follows each registration.
  TSDPObj &sdp = agent_->LocalSDP();
  sdp.Port = kBaseMediaPort;
  TCodecs codecs;
  int index = 0;
  for (const auto &[type, name] : {std::pair{TCodecs::kPayloadG729, "G729a/8000"},
                                   std::pair{TCodecs::kPayloadIlbc, "iLBC/8000"},
                                   std::pair{TCodecs::kPayloadPCMA, "PCMA/8000/1"},
                                   std::pair{TCodecs::kPayloadPCMU, "PCMU/8000/1"}}) {
    if (codecs.IsAvailable(type)) sdp.AddCodec(type, index, QString::fromLatin1(name));
    // Counts unavailable codecs too, so each codec keeps a fixed index: without G729, iLBC is
    // still added with 1.
    ++index;
  }

  AcquireExActionList(this);
  // Registered with this object as the owner, which is how the destructor takes the handler out
  // again.
  ExActionList()->Detectors().Add(
      this, {}, [this](TAction *action, QObject *component, bool &handled, bool execute, TDragBaseObj *target) {
        CheckAction(action, component, handled, execute, target);
      });
  ExActionList()->EnsureAction(QString::fromLatin1(actCallToElement), false);
  ExActionList()->EnsureAction(QString::fromLatin1(actShowSIPPhone), false);

  // Created after the agent, because AppEvent uses agent_ as soon as a message arrives.
  events_ = std::make_unique<TOvantEvents>();
  events_->OnEvent = [this](QObject *sender, TMessage &message) { AppEvent(sender, message); };
}

TSipPhoneCtrl::~TSipPhoneCtrl() {
  // Application events and action checks are cut off before the agent goes, since their handlers
  // reach into it.
  events_->OnEvent = nullptr;
  events_.reset();
  if (TExActionList *actions = ExActionList()) actions->Detectors().RemoveOwner(this);
  ReleaseExActionList(this);
  GuardBoundary("TSipPhoneCtrl.Destroy", [this] { ownSync_.reset(); });
  TTelephonyEvents &telephony = agent_->Telephony();
  telephony.OnDeviceEvent = nullptr;
  telephony.OnDeviceChanged = nullptr;
  telephony.OnInCallChanged = nullptr;
  telephony.OnAudioDevicesChanged = nullptr;
  // A job that ended while the agent is being destroyed would otherwise call back into a
  // controller already partly torn down.
  agent_->OnJobFinished = nullptr;
  agent_->OnJobStarted = nullptr;
  agent_->OnRegistrationChanged = nullptr;
  agent_.reset();
  // Comes after the agent is gone, because the agent's message and log handlers are still set
  // until then and write to this log.
  ReleaseLog();
}

// ---- calls' audio and popup -------------------------------------------------------------

void TSipPhoneCtrl::BindMedia() {
  agent_->MediaClass = [this](TSipJobCallBase *job) {
    auto media = std::make_unique<TVisualInOut>(job);
    // Shared by the show and close handlers of one call. The QPointer turns null when the window
    // deletes itself, so both can test it whenever they run.
    auto popup = std::make_shared<QPointer<TFormPhonePopup>>();
    media->OnShowIncoming = [this, popup](TVisualInOut *sender) {
      TSipJobCallBase *call = sender->Job();
      // One popup per call: a repeated request to show it is ignored while the window exists.
      if (*popup) return;
      TBaseElement *element = nullptr;
      QString number;
      const QString name = GetIncomingCallerName(PhoneBook(), call->RemoteUri, element, number);
      if (element && !call->Element) call->Element = element;
      auto *window = new TFormPhonePopup();  // deletes itself on close
      *popup = window;
      window->SetCaller(name, number);
      window->OnClickReport = [this, call, window](QObject *clicked) {
        GuardBoundary("TSipPhoneCtrl.PopupClick", [&] {
          if (clicked == static_cast<QObject *>(window->bAccept())) {
            // DialOrAnswer works on the agent's current call, so accepting in the popup of another
            // call must do nothing, or the wrong one could be answered.
            if (auto *incoming = dynamic_cast<TSipJobCallIn *>(call); incoming && incoming == agent_->CurrentCall()) {
              DialOrAnswer();
              // The phone window shows whom the user now talks to, not the number it
              // held before the call came in.
              if (incoming->Answered()) ShowPhone(incoming->RemoteUri, incoming->Element);
            }
          } else if (clicked == static_cast<QObject *>(window->bReject())) {
            // Set before hanging up, because CallFinished reads it to tell a call refused here
            // from a missed one.
            call->HungUpLocally = true;
            call->Hangup();
          } else if (clicked == static_cast<QObject *>(window->lUserName())) {
            // The caller's underlined name opens his card in the directory, while the
            // call goes on ringing; where there is none to open, the label tells what the
            // call itself says of him.
            QLabel *label = window->lUserName();
            const bool told = GuardBoundary(
                "TSipPhoneCtrl.PopupCaller",
                [&] {
                  if (RunElementInformation(call->Element)) return;
                  QString displayName;
                  if (TPhoneCntCatalog *book = PhoneBook())
                    book->FindElementBySipUri(call->RemoteUri, displayName);
                  label->setText(displayName.isEmpty() ? ExtractUri(call->RemoteUri) : displayName);
                },
                window);
            if (!told) label->setText(QStringLiteral("Информация отсутствует"));
          }
        });
      };
      window->ShowPopup();
      // Two calls from one contact share a single entry, so the list holds each element once.
      if (call->Element && std::find(ringingElements_.begin(), ringingElements_.end(), call->Element) ==
                               ringingElements_.end()) {
        ringingElements_.push_back(call->Element);
        MarksChanged();
      }
      // A second call that rings during a conversation is not the current one and leaves the mode
      // as it is; switching to 2 would make SendKeys and HoldCall refuse to work.
      if (sender->IsCurrent()) SetPhoneMode(2);
    };
    media->OnClosePopup = [popup](TVisualInOut *) {
      if (*popup) (*popup)->close();
    };
    media->OnSessionStarted = [this](TVisualInOut *sender) {
      // Answered, the contact no longer rings but talks.
      if (TBaseElement *element = sender->Job()->Element) {
        // Taken off the ringing list even when the call is not current; the talking mark goes to
        // the current call's contact alone.
        std::erase(ringingElements_, element);
        if (sender->IsCurrent()) talkElement_ = element;
        MarksChanged();
      }
      SetPhoneMode(3);
    };
    media->OnSessionStopped = [this](TVisualInOut *sender) {
      // The transfer dialog works on the call in conversation only; it goes with it.
      if (TPhoneWindowLink *window = GetPhoneWindow(); window && sender->IsCurrent()) window->CloseRedirectDialog();
      SetPhoneMode(0);
    };
    return media;
  };
}

// ---- online and offline -----------------------------------------------------------------

QString TSipPhoneCtrl::RegistrarHost() const {
  // The setting is looked up afresh each time. A missing catalog client, a missing tag and a blank
  // value all lead to DefaultRegistrar.
  const QString named = catalogClient_ ? catalogClient_->GetSettingTag(QString::fromLatin1(kSettingOvantServers),
                                                                       QStringLiteral("sip_host"))
                                       : QString();
  return named.trimmed().isEmpty() ? DefaultRegistrar : named.trimmed();
}

void TSipPhoneCtrl::SetOnline(bool online) {
  // Keeps the wish, not the outcome. If voice is forbidden or there is no audio device the agent
  // stays off, and a later SetOnline(online_) turns it on once the obstacle is gone.
  online_ = online;
  TTelephonyEvents &telephony = agent_->Telephony();
  const bool enabled = online && voiceAllowed_ && telephony.HasAudioDevices();
  // The registrar is read when going online: the server list comes with the catalogs.
  if (enabled) agent_->SetRegistrar(RegistrarHost());
  agent_->SetEnabled(enabled);
  // The handset follows the user's two options but does not wait for an audio device, unlike the
  // agent.
  telephony.SetEnabled(online && voiceAllowed_ && usbPhoneApplied_);
  // Catches a change that the agent did not report by itself; if nothing changed, the comparison
  // with lastRegistered_ returns at once.
  RegistrationChanged();
}

void TSipPhoneCtrl::Activate(const QString &userId, const QString &webId, const QString &displayName) {
  // A wipe still pending from the previous sign-out must not erase the account that is set next.
  clearAccount_ = false;
  agent_->UserName = userId;
  agent_->Password = webId;
  agent_->DisplayName = displayName;
  // Comes last, as registering needs the account stored above.
  SetOnline(true);
}

void TSipPhoneCtrl::GoOffline() {
  // The order matters: going offline may start the job that withdraws the registration, and the
  // next call looks for that job before it decides whether the account can be cleared now.
  SetOnline(false);
  ClearAccountWhenUnregistered();
}

void TSipPhoneCtrl::ClearAccount() {
  clearAccount_ = false;
  agent_->Password.clear();
  agent_->UserName.clear();
}

void TSipPhoneCtrl::ClearAccountWhenUnregistered() {
  // The withdrawal of the registration still answers its challenge with the account;
  // the web id goes from memory once it is through.
  for (int i = 0; i < agent_->JobCount(); ++i) {
    if (dynamic_cast<TSipJobRegisterOff *>(agent_->GetJob(i))) {
      // Defers the wipe to CallFinished, which runs when the withdrawal ends, whether by an answer
      // or by timeout. Without such a job the account is cleared below.
      clearAccount_ = true;
      return;
    }
  }
  ClearAccount();
}

bool TSipPhoneCtrl::IsRegistered() const { return agent_->Registered(); }

QString TSipPhoneCtrl::RegistrationText() const {
  // The dots stand for the state between the two: enabled, but not registered yet.
  if (agent_->Enabled()) return agent_->Registered() ? kOnline : QStringLiteral("...");
  return kOffline;
}

int TSipPhoneCtrl::RegistrationFrame() const {
  // Gives frames for the same states as RegistrationText: 2 registered, 1 still trying, 3
  // disabled.
  if (agent_->Enabled()) return agent_->Registered() ? 2 : 1;
  return 3;
}

void TSipPhoneCtrl::RegistrationChanged() {
  const bool registered = agent_->Registered();
  // Several paths lead here for one change, so only a real transition goes on to the window, the
  // presence and the log.
  if (registered == lastRegistered_) return;
  lastRegistered_ = registered;
  if (TPhoneWindowLink *window = GetPhoneWindow(); window && window->PhoneWindowOpen())
    window->ShowRegistration(RegistrationText());
  ResendPresence();
  WriteLog(registered ? QStringLiteral("Телефон зарегистрирован: ") + agent_->UserName + u'@' + agent_->Domain()
                      : QStringLiteral("Регистрация телефона снята"));
}

void TSipPhoneCtrl::ResendPresence() {
  // The presence carries " sipvoip" while registered and " linebusy" while in a call.
  if (onlineClient_ && onlineClient_->IsOnline())
    GuardBoundary("TSipPhoneCtrl.ResendStatus", [this] { onlineClient_->ResendStatus(); });
}

void TSipPhoneCtrl::LoadUserOptions() {
  // The window shows the previous user's calls and favourites: it goes first.
  if (TPhoneWindowLink *window = GetPhoneWindow(); window && window->PhoneWindowOpen())
    GuardBoundary("TSipPhoneCtrl.ClosePhoneWindow", [window] { window->ClosePhoneWindow(); });
  // Offline first, so that the previous user's registration is withdrawn.
  SetOnline(false);
  // The account in memory is still the previous user's, so it is dropped before the new options
  // are read, or as soon as the withdrawal has used it.
  ClearAccountWhenUnregistered();
  TIniFileHolder holder;
  TIniFileEx &ini = *holder;
  const QString section = QStringLiteral("Options");
  // The options are only stored here. SetOnline takes them into account when it next runs, in
  // Activate for instance, so the phone remains offline after this method.
  usbPhoneApplied_ = ini.ReadBool(section, QStringLiteral("chApplyUsbPhone"), true);
  voiceAllowed_ = ini.ReadBool(section, QStringLiteral("ChAllowVoiceConnect"), true);
  denyUnknown_ = ini.ReadBool(section, QStringLiteral("ChAutoDenyCallsUnknUsers"), false);
  denyInDnd_ = ini.ReadBool(section, QStringLiteral("ChAutoDenyCallsInDND"), true);
  TTelephonyEvents &telephony = agent_->Telephony();
  telephony.SetAutoUnMute(ini.ReadBool(section, QStringLiteral("ChAutoUnMuteOut"), true));
  telephony.SetSettingsFileName(SettingsFilePath());
  SetInputDevice(Unquoted(ini.ReadString(section, QStringLiteral("InputSoundDevice"), kDefaultDeviceName)));
  SetNotificationDevice(Unquoted(ini.ReadString(section, QStringLiteral("NotificationSoundDevice"), kAllDevicesName)));
  SetVoiceOutDevice(Unquoted(ini.ReadString(section, QStringLiteral("VoiceOutSoundDevice"), kDefaultDeviceName)));
}

bool TSipPhoneCtrl::AddUsbHandset(const TIniFile &programSettings) {
  TTelephonyEvents &telephony = agent_->Telephony();
  // At most one handset driver is added. False means there is one already or that none could be
  // made from the program settings.
  for (const auto &driver : telephony.Drivers())
    if (dynamic_cast<const TBaseTelephonyBySkypeMate *>(driver.get())) return false;
  std::unique_ptr<TBaseTelephonyBySkypeMate> handset =
      MakeUsbHandsetDriver(telephony, programSettings, agent_->TimeSource());
  if (!handset) return false;
  // Attached while the handset is still owned here: the move on the next line leaves this pointer
  // empty.
  handset->OnLibraryRefused = [](const QString &message) { WriteLog(message); };
  telephony.AddDriver(std::move(handset));
  return true;
}

void TSipPhoneCtrl::SetVoiceAllowed(bool on) {
  if (on == voiceAllowed_) return;
  voiceAllowed_ = on;
  // Applies the option with the wish unchanged: a phone that is to be online starts or stops, and
  // one that is offline stays so.
  SetOnline(online_);
}

void TSipPhoneCtrl::SetUsbPhoneApplied(bool on) {
  if (on == usbPhoneApplied_) return;
  usbPhoneApplied_ = on;
  SetOnline(online_);
}

void TSipPhoneCtrl::SetInputDevice(const QString &name) {
  inputDevice_ = name;
  agent_->Telephony().SetInputDevice(name);
}

void TSipPhoneCtrl::SetNotificationDevice(const QString &name) {
  notificationDevice_ = name;
  agent_->Telephony().SetRingDevice(name);
}

void TSipPhoneCtrl::SetVoiceOutDevice(const QString &name) {
  voiceOutDevice_ = name;
  agent_->Telephony().SetVoiceOutputDevice(name);
}

void TSipPhoneCtrl::SetPhoneMode(int mode) {
  // Mode 1 is set when dialling, 2 when the current call rings in, 3 when a session starts and 0
  // when it stops or the current job finishes. It is stored even with the window closed, because
  // SendKeys and HoldCall work in mode 3 alone.
  phoneMode_ = mode;
  if (TPhoneWindowLink *window = GetPhoneWindow(); window && window->PhoneWindowOpen()) window->SetDisplayMode(mode);
}

void TSipPhoneCtrl::MarksChanged() {
  if (TPhoneWindowLink *window = GetPhoneWindow(); window && window->PhoneWindowOpen()) window->CallMarksChanged();
}

void TSipPhoneCtrl::AddFavourite(TBaseElement *element) {
  if (!element) return;
  // An existing window gets the element first. If there is none, or it declines, the entry is
  // written straight to the favourites' tags.
  if (TPhoneWindowLink *window = GetPhoneWindow(); window && window->AddFavourite(element)) return;
  if (favourites_) favourites_->Tags().WriteString(GetElementRefText(element), QStringLiteral("gxy=-1:-1"));
}

// ---- admission and the record of calls -----------------------------------------------------

void TSipPhoneCtrl::AdmitIncomingCall(const TSipMsg &invite, int &code) {
  // The call counts as refused from the start, so every early return below denies it; admission
  // needs an explicit 0.
  code = kDenyCode;
  if (!voiceAllowed_) return;
  // Without a contact list the own status is unknown, and this check refuses nothing.
  if (denyInDnd_ && contactList_ && contactList_->OwnEntry().GetOnlineStatus() == kDndStatus) return;
  if (!denyUnknown_) {
    code = 0;
    return;
  }
  TPhoneCntCatalog *book = PhoneBook();
  // With unknown callers barred and no directory to recognise anybody by, the refusal stands.
  if (!book) return;
  QString displayName;
  TBaseElement *caller = book->FindElementBySipUri(CallerAddress(invite), displayName);
  if (auto *user = dynamic_cast<TUserElement *>(caller)) {
    const TBaseUser *entry = contactList_ ? contactList_->FindUser(user->ID()) : nullptr;
    // A user found in the directory must also be in the contact list with contact state 0, while
    // for a phone book contact being found is enough.
    if (entry && entry->GetContactState() == 0) code = 0;
  } else if (dynamic_cast<TPhoneCntElement *>(caller)) {
    code = 0;
  }
  if (code != 0) WriteLog(QStringLiteral("Звонок от неизвестного абонента отклонён: ") + CallerAddress(invite));
}

void TSipPhoneCtrl::CallFinished(TSipJob *job) {
  // Completes the wipe put off by ClearAccountWhenUnregistered. If the phone has been asked online
  // again meanwhile, the account is in use and stays.
  if (dynamic_cast<TSipJobRegisterOff *>(job) && clearAccount_ && !online_) ClearAccount();
  auto *call = dynamic_cast<TSipJobCallBase *>(job);
  if (!call) return;
  int status = call->ResultCode;
  // Answered, however short: the times count whole seconds.
  const bool answered = call->Connected;
  // A missed call is one that came in, was not answered and was not refused on this side; refusing
  // it in the popup raises no informer.
  if (call->Incoming() && !answered && !call->HungUpLocally)
    GuardBoundary("TSipPhoneCtrl.MissedCall", [] { AddInformer(0, kMissedCallInformer, 0); });
  // An outgoing call given up by the user before an answer is recorded as cancelled, whatever
  // result code the job ended with.
  if (!call->Incoming() && !answered && call->HungUpLocally) status = kCancelledStatus;
  RecordCall(*call, status);
  // Another call ending in the background must not reset the mode of the one in progress.
  if (call == agent_->CurrentJob()) SetPhoneMode(0);
  if (TBaseElement *element = call->Element) {
    const bool talked = talkElement_ == element;
    if (talked) talkElement_ = nullptr;
    // The erase stands first on purpose: with talked in front, the short circuit would skip it and
    // leave the contact marked as ringing.
    if (std::erase(ringingElements_, element) > 0 || talked) MarksChanged();
  }
  if (TPhoneWindowLink *window = GetPhoneWindow(); window && window->PhoneWindowOpen()) window->CallRecorded();
}

void TSipPhoneCtrl::JobStatusChanged(TSipJob *job) {
  TPhoneWindowLink *window = GetPhoneWindow();
  if (!window || !window->PhoneWindowOpen()) return;
  // Registration texts go to the registration display whichever job is current; call texts are
  // shown for the current job alone, so a waiting call does not overwrite them.
  if (dynamic_cast<TSipJobRegister *>(job) || dynamic_cast<TSipJobRegisterOff *>(job))
    window->ShowRegistration(job->StatusText());
  if (job == agent_->CurrentJob()) {
    window->ShowCallText(job->StatusText());
    if (auto *call = dynamic_cast<TSipJobCallBase *>(job)) window->ShowMuted(call->Media().MuteAll());
  }
}

void TSipPhoneCtrl::RecordCall(TSipJobCallBase &call, int status) {
  // Until the phone window brings its own list, a history bound to the user's database
  // writes the row.
  THistoryCalls history;
  history.SetDatabase(historyDatabase_);
  history.SetCatalogClient(catalogClient_);
  history.AddCall(call.RemoteUri, status, call.EndTime, call.AnswerTime, !call.Incoming(), call.Element);
}

void TSipPhoneCtrl::SetHistoryDatabase(TADOSimpleBridge *bridge) { historyDatabase_ = bridge; }

void TSipPhoneCtrl::RefreshCallHistory() {
  THistoryCalls history;
  history.SetDatabase(historyDatabase_);
  history.ResolveNames();
}

void TSipPhoneCtrl::DeviceStateChanged() {
  // The agent reacts first, so that the check below sees the current call as it stands after that
  // reaction.
  agent_->TelephonyStateChanged();
  if (TPhoneWindowLink *window = GetPhoneWindow();
      window && window->PhoneWindowOpen() && agent_->Telephony().State() == tsReady && !agent_->CurrentCall())
    window->ShowCallText(QString());
  LineBusyChanged();
}

void TSipPhoneCtrl::LineBusyChanged() {
  const bool busy = agent_->Telephony().IsInCall();
  // State changes that leave the line as it was must not send the presence again.
  if (busy == lineBusy_) return;
  lineBusy_ = busy;
  ResendPresence();
}

// ---- keys and dialling ------------------------------------------------------------------

QString TSipPhoneCtrl::DialableNumber(const QString &text) {
  QString number;
  // What follows an '@' is cut off first, so "101@host" is normalised as "101".
  NormalizePhoneNumber(text.section(u'@', 0, 0), false, number);
  return number.trimmed();
}

void TSipPhoneCtrl::ShowPhone(const QString &number, TBaseElement *element) {
  if (TPhoneWindowLink *window = GetPhoneWindow()) {
    window->OpenPhoneWindow(number, element);
    return;
  }
  QString dial = number;
  if (dial.isEmpty() && element) {
    int kind = 0;
    // An element given without a number is dialled by its default phone; if there is none, dial
    // stays empty and nothing is called.
    if (TPhoneCntCatalog *book = PhoneBook()) book->GetElementDefaultPhone(element, dial, kind);
  }
  dialNumber_ = dial;
  dialElement_ = element;
  // While a call is current, DialOrAnswer could answer it instead of dialling, so the number is
  // merely kept.
  if (!dial.isEmpty() && !agent_->CurrentCall()) DialOrAnswer();
}

bool TSipPhoneCtrl::EndAllCalls() {
  const bool agreed =
      ConfirmEndCalls ? ConfirmEndCalls()
                      : QMessageBox::question(nullptr, QStringLiteral("Телефон"),
                                              QStringLiteral("Идёт разговор. Завершить все звонки?"),
                                              QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) ==
                            QMessageBox::Yes;
  if (!agreed) return false;
  // The calls are collected before the first hang-up, since ending one may change the agent's job
  // list under a running index.
  std::vector<TSipJobCallBase *> calls;
  for (int i = 0; i < agent_->JobCount(); ++i)
    if (auto *call = dynamic_cast<TSipJobCallBase *>(agent_->GetJob(i))) calls.push_back(call);
  const auto stillThere = [this](TSipJob *job) {
    for (int i = 0; i < agent_->JobCount(); ++i)
      if (agent_->GetJob(i) == job) return true;
    return false;
  };
  // A finished job is freed only on the next pass of the event loop, so the pointers hold.
  for (TSipJobCallBase *call : calls) {
    call->Hangup();
    // A call may still be in the list after Hangup, waiting for the other side. It is finished at
    // once with the result it has; one already gone from the list is not finished twice.
    if (stillThere(call)) call->Finish(call->ResultCode, call->ResultText);
  }
  return true;
}

bool TSipPhoneCtrl::SendKeys(const QString &text) {
  TSipJobCallBase *call = agent_->CurrentCall();
  // Keys are taken in conversation only. The result tells the caller whether they were queued.
  if (!call || phoneMode_ != 3) return false;
  call->QueueDTMF(text);
  // Only keys pressed in the phone window are echoed to its dial field; digits from a handset or
  // sequences sent by other code are not.
  if (TPhoneWindowLink *window = GetPhoneWindow(); keyFromWindow_ && window && window->PhoneWindowOpen())
    window->AppendDialText(text);
  return true;
}

bool TSipPhoneCtrl::HoldCall() {
  TSipJobCallBase *call = agent_->CurrentCall();
  if (!call || phoneMode_ != 3) return false;
  // Read once, so that a state changed by the first sequence cannot set off the second as well.
  const int hold = call->HoldState();
  if (hold < 0) SendKeys(QStringLiteral("*##"));
  if (hold > 0) SendKeys(QStringLiteral("##"));
  // True means that there is a conversation, not that keys were sent: hold state 0 sends nothing,
  // and pkFeature still adds its "#5" after it.
  return true;
}

void TSipPhoneCtrl::HandleKey(QObject *source, int key) {
  TPhoneWindowLink *window = GetPhoneWindow();
  if (window && window->RedirectDialogKey(key)) return;
  // The window names itself as the source: what it sends shows in its dial field.
  keyFromWindow_ = source != nullptr;
  // Resets the flag on every way out, so a later key from a device is not echoed as if the window
  // had sent it.
  const auto reset = qScopeGuard([this] { keyFromWindow_ = false; });
  // In the ready state '#' from the window dials the number typed. The same key from a device,
  // which passes a null source, goes on to HandleCallKey.
  if (key == pkHash && agent_->Telephony().State() == tsReady && source != nullptr) {
    DialOrAnswer();
    return;
  }
  HandleCallKey(key);
}

void TSipPhoneCtrl::HandleCallKey(int key) {
  TSipJobCallBase *call = agent_->CurrentCall();
  switch (key) {
    case pkDialOrAnswer:
      // In conversation this key has no dialling or answering to do: it sends "#9" when the
      // transfer state is positive and is otherwise ignored.
      if (!call || phoneMode_ != 3) {
        DialOrAnswer();
      } else if (call->TransferState() > 0) {
        SendKeys(QStringLiteral("#9"));
      }
      break;
    case pkHangUp:
      if (call) {
        // A positive transfer state sends "#9", and "#3" follows if the state is then still not
        // negative; at 0 only "#3" goes. SendKeys refuses outside a conversation, so a call that
        // is still ringing is ended without keys.
        if (call->TransferState() > 0) SendKeys(QStringLiteral("#9"));
        if (call->TransferState() >= 0) SendKeys(QStringLiteral("#3"));
        // Tells CallFinished that the user ended the call: no missed-call informer for an incoming
        // one, and the cancelled status for an unanswered outgoing one.
        call->HungUpLocally = true;
        call->SendDTMFAndHangup();
      } else {
        dialNumber_.clear();
        dialElement_ = nullptr;
        if (TPhoneWindowLink *window = GetPhoneWindow(); window && window->PhoneWindowOpen()) window->ClearDial();
      }
      break;
    case pkTransferHold:
      if (call) {
        if (call->HoldState() != 0) {
          HoldCall();
        } else {
          SendKeys(QStringLiteral("#5"));
        }
      }
      break;
    case pkHold:
      if (call) {
        // A negative hold state gives "*" and then "##", the same keys as HoldCall. Unlike
        // HoldCall, "##" is also sent when the state is 0.
        if (call->HoldState() < 0) SendKeys(QStringLiteral("*"));
        SendKeys(QStringLiteral("##"));
      }
      break;
    case pkTransfer:
      if (call) {
        if (call->TransferState() > 0) SendKeys(QStringLiteral("#9"));
        SendKeys(QStringLiteral("#3"));
      }
      break;
    case pkConference:
      if (call) SendKeys(QStringLiteral("#7"));
      break;
    case pkFeature:
      if (HoldCall()) SendKeys(QStringLiteral("#5"));
      break;
    case pkStar:
      SendKeys(QStringLiteral("*"));
      break;
    case pkHash:
      SendKeys(QStringLiteral("#"));
      break;
    default:
      // The digit keys are consecutive, so pkDigit0 + 7 sends "7"; a key outside the handled codes
      // does nothing.
      if (key >= pkDigit0 && key <= pkDigit9) SendKeys(QString::number(key - pkDigit0));
      break;
  }
}

void TSipPhoneCtrl::DialOrAnswer() {
  TTelephonyEvents &telephony = agent_->Telephony();
  if (TSipJobCallBase *call = agent_->CurrentCall()) {
    auto *incoming = dynamic_cast<TSipJobCallIn *>(call);
    // A current call means that nothing is dialled. It is answered if it is incoming, still
    // ringing and the handset is ready; in other cases the key has no effect.
    if (telephony.State() == tsCallIn && incoming && telephony.EnsureHandsetReady()) incoming->Answer();
    return;
  }
  TPhoneWindowLink *window = GetPhoneWindow();
  const bool shown = window && window->PhoneWindowOpen();
  // The number comes from the open window, else from the one kept by ShowPhone, and if that is
  // empty, from the telephony device. In the last case the contact is looked up by the number.
  QString raw = shown ? window->DialText() : dialNumber_;
  TBaseElement *element = shown ? window->DialElement() : dialElement_;
  if (raw.isEmpty() && !shown) {
    raw = telephony.Number();
    if (TPhoneCntCatalog *book = PhoneBook(); book && !raw.isEmpty()) element = book->FindElementByPhone(raw);
  }
  const QString number = DialableNumber(raw);
  // The cleaned number is kept and put back in the window, so what the user sees is what gets
  // dialled.
  dialNumber_ = number;
  if (shown) window->SetDialText(number);
  if (number.isEmpty()) {
    WriteLog(QStringLiteral("Номер не указан"));
    if (shown) window->ShowCallText(QStringLiteral("Номер не указан"));
    telephony.SetState(tsCallFailed);
    return;
  }
  if (!agent_->Enabled() || !agent_->Registered()) {
    WriteLog(QStringLiteral("Телефон не в сети"));
    if (shown) window->ShowCallText(QStringLiteral("Телефон не в сети"));
    telephony.SetState(tsCallFailed);
    return;
  }
  // Set before the call is placed, so that a mode set by the new call's own callbacks is not
  // overwritten afterwards.
  SetPhoneMode(1);
  agent_->PlaceCall(MakeSipUri(number, agent_->Domain()), element);
}

// ---- named actions and events -----------------------------------------------------------------

TBaseElement *TSipPhoneCtrl::ActionElement(TDragBaseObj *target) const {
  if (!target) return nullptr;
  TBaseElement *main = target->MainObject();
  if (main) {
    const std::int32_t catalog = main->GetCatalogID();
    // The main object counts if it is an organisation, a user or a phone contact. For anything
    // else, a user found within the target is taken, or null when there is none.
    if (catalog == cidOrgs || catalog == cidUsers || catalog == cidPhoneContacts) return main;
  }
  return dynamic_cast<TUserElement *>(target->FindByCatalog(cidUsers));
}

void TSipPhoneCtrl::CheckAction(TAction *action, QObject *component, bool &handled, bool execute, TDragBaseObj *target) {
  const QString name = action->objectName();
  if (name == QLatin1String(actShowSIPPhone)) {
    handled = true;
    action->setText(QStringLiteral("Телефон"));
    action->setShortcut(QKeySequence(QStringLiteral("F12")));
    action->setVisible(true);
    action->setEnabled(true);
    if (execute) ShowPhone(QString(), target ? target->MainObject() : nullptr);
    return;
  }
  if (name != QLatin1String(actCallToElement)) return;
  handled = true;
  // A menu item of the command menus offers the numbers as its own sub-items.
  auto *item = qobject_cast<QAction *>(component);
  // If the component is the action itself, there is no separate menu item to fill.
  if (item == action) item = nullptr;
  // Removes the numbers of the element the menu was last opened for.
  if (item && item->menu()) item->menu()->clear();
  TBaseElement *element = ActionElement(target);
  if (!element) {
    action->setText(QString());
    action->setVisible(false);
    if (item) item->setVisible(false);
    return;
  }
  action->setText(QStringLiteral("Позвонить ") + GetElementCaptionQuoted(element));
  action->setIcon(ResourceStripIcon(QStringLiteral("VOIP_USER_STATUS"), 0));
  action->setVisible(!element->IsDeleted());
  // Users cannot call themselves: the action stays visible but disabled, and executing it is
  // refused further down too.
  const bool own = element->GetCatalogID() == cidUsers && catalogClient_ &&
                   element->ID() == catalogClient_->CurrentUserID();
  action->setEnabled(!own);
  // The pass without execute prepares the item for display. Numbers are looked up only for an item
  // the user can actually open.
  if (item && !execute) {
    item->setText(action->text());
    item->setIcon(action->icon());
    item->setVisible(action->isVisible());
    item->setEnabled(action->isEnabled());
    if (item->isVisible() && item->isEnabled()) FillPhoneMenu(item, element);
  }
  // Windows that trigger the action itself (the chat's call button) call the element's
  // default number.
  if (execute && !own) ShowPhone(QString(), element);
}

void TSipPhoneCtrl::FillPhoneMenu(QAction *menuItem, TBaseElement *element) {
  QMenu *menu = menuItem->menu();
  if (menu) menu->clear();
  TPhoneNumbers numbers;
  if (TPhoneCntCatalog *book = PhoneBook(); book && element) book->GetElementPhones(element, numbers);
  if (numbers.Count() > 0 && !menu) {
    // Owned by the menu that holds the item, so it goes with it.
    menu = new QMenu(qobject_cast<QWidget *>(menuItem->parent()));
    menuItem->setMenu(menu);
  }
  // The menu pointer cannot be null inside the loop: with numbers it was created above if missing,
  // and without them the loop does not run.
  for (int i = 0; i < numbers.Count(); ++i) {
    const QString number = numbers.GetItem(i)->Number;
    QAction *call = menu->addAction(ResourceStripIcon(QStringLiteral("PHONE_TYPES"), numbers.GetItem(i)->Kind), number);
    // The number is copied because the list is local to this method. The menu action is also the
    // connection's context, so clearing the menu ends the connection.
    QObject::connect(call, &QAction::triggered, call, [this, number, element] {
      GuardBoundary("TSipPhoneCtrl.PhoneMenuClick", [&] { ShowPhone(number, element); });
    });
  }
  menuItem->setEnabled(numbers.Count() > 0);
}

QIcon ResourceStripIcon(const QString &strip, int frame) {
  TResourceImages *registry = GetResourceImages();
  const int index = registry ? registry->GetImageIndex(strip, frame) : -1;
  // Index -1 covers both a missing registry and an unknown frame, so registry is used only when it
  // exists.
  return index < 0 ? QIcon() : QIcon(QPixmap::fromImage(registry->ImageList()->Image(index)));
}

void TSipPhoneCtrl::AppEvent(QObject *, TMessage &message) {
  switch (message.Msg) {
    case evSettingsCatalogChanged:
      // The server list may come after the session's web id (a first sign-in loads the
      // directory then): the registrar it names takes over.
      if (agent_->Enabled()) agent_->SetRegistrar(RegistrarHost());
      break;
    case evQueryCloseAll:
      if (agent_->CurrentCall()) {
        ShowPhone(QString(), nullptr);
        // Adds to Result rather than setting it, so an objection already counted there by another
        // handler is kept.
        if (!EndAllCalls()) ++message.Result;
      }
      break;
    case evAllClosed:
    case evGoingOffline:
      if (TSyncCallHistory *sync = GetSyncCallHistory()) sync->SendIfChanged();
      break;
    case evLinkClicked:
      // A non-zero Result means that another handler has already taken the link.
      if (message.Result == 0) {
        const QString *link = message.Data.As<const QString>();
        // Seven is the length of "callto:", compared without regard to case: "CallTo:101" leaves
        // "101" to be normalised and shown.
        if (link && link->left(7).compare(QLatin1String("callto:"), Qt::CaseInsensitive) == 0) {
          message.Result = 1;
          QString number;
          NormalizePhoneNumber(link->mid(7), true, number);
          ShowPhone(number, nullptr);
        }
      }
      break;
    case evInformerClicked:
      // The same identifier that CallFinished gave the informer, so clicks on other informers pass
      // by untouched.
      if (message.WParam == kMissedCallInformer) {
        message.Result = 1;
        GuardBoundary("TSipPhoneCtrl.InformerClicked", [this] { ShowPhone(QString(), nullptr); });
      }
      break;
    default:
      break;
  }
}
