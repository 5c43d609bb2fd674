/*
 * Runs the contact list through a user's session: sign-in, status changes, loss of the connection
 * and sign-out. SignIn empties the list, sets the own user, reads his settings and then his
 * contact file, and goes online if those settings ask for it. From then on expectedStatus_ holds
 * the status the user wants, while the client's key tells the one in force. The dispatcher carries
 * list uploads and presence requests, and SaveSettings ends the session by writing the settings
 * before it clears the list.
 */
#include "messenger/UnitContactListService.h"

#include "catalogs/UnitCatalogUsers.h"
#include "connection/UnitOnlineClient.h"
#include "connection/UnitOnlineObjContainer.h"
#include "controls/UnitResImages.h"
#include "controls/UnitSmiles.h"
#include "core/SDK/UnitIniFile.h"
#include "core/UnitErrorGuard.h"
#include "core/UnitLog.h"
#include "core/UnitOvantHandler.h"
#include "messenger/UnitAutoAway.h"
#include "messenger/UnitContactStatus.h"
#include "messenger/UnitInformer.h"
#include "messenger/UnitMessengerDefaults.h"
#include "messenger/UnitMessengerLinks.h"
#include "messenger/UnitMsgController.h"
#include "messenger/UnitSMControl.h"
#include "messenger/UnitSoundPlayer.h"

#include <algorithm>

namespace {

const QString kProfileFile = QStringLiteral("profile.dat");

// The clamp keeps the table index in range: -1 gives the key of status 0, and kStatusCount gives
// that of the last status.
QString StatusKey(int status) {
  return QLatin1String(StatusKeys[std::size_t(std::clamp(status, 0, kStatusCount - 1))]);
}

}  // namespace

TContactList::TContactList(TContactListView *view, TImageList *images, TOnlineClient *client,
                           TCatalogUsers *users, std::unique_ptr<TControlAutoAway> autoAway)
    : TBaseContactList(users),
      client_(client),
      images_(images),
      msgController_(AcquireMsgController()),
      incomingSoundFile_(GetIncomingSoundFile()),
      voiceSoundFile_(GetVoiceSoundFile()) {
  SetView(view);
  // The dispatcher receives this object, so it is created in the body, once the members set above
  // have their values. Its sound callback creates the player at the first sound, so a session
  // without sounds never makes one.
  dispatcher_ = std::make_unique<TSMControl>(this, client, std::move(autoAway));
  dispatcher_->PlaySound = [this](const QString &file) {
    if (!soundPlayer_) soundPlayer_ = CreateSoundPlayer();
    soundPlayer_->PlayFileAsync(file);
  };
}

// The dispatcher goes first because its callback reaches into soundPlayer_ through this object.
// The controller acquired in the constructor is released last.
TContactList::~TContactList() {
  dispatcher_.reset();
  soundPlayer_.reset();
  ReleaseMsgController();
}

void TContactList::SetFlag(std::uint32_t flag, bool on) {
  flags_ = on ? flags_ | flag : flags_ & ~flag;
}

// An own ID of 0 means nobody is signed in, so the comparison is skipped then. A null element is
// left to the base class to judge.
bool TContactList::CanAddUser(const TUserElement *element) const {
  // The signed-in user is never his own contact.
  if (element && OwnEntry().ID() != 0 && element->ID() == OwnEntry().ID()) return false;
  return TBaseContactList::CanAddUser(element);
}

int TContactList::OwnStatus() const {
  return client_ ? FindStatusByKey(client_->GetOnlineKey()) : usOffline;
}

void TContactList::SignIn() {
  TCatalogUsers *users = Users();
  // Cleared before anything else, so that a save arriving before LoadSettings has finished does
  // not write half-read values.
  settingsLoaded_ = false;
  Clear();
  SetOwnUser(users ? users->GetCurrentUserID() : 0);
  if (users) users->ResetAllPresence();
  if (OnSignIn) OnSignIn(this);
  LoadSettings();
  if (client_) client_->SetWebID(0);
  if (!users || users->IsDemoMode()) {
    // Drops the flags LoadSettings has just set. No file is loaded and no status is requested on
    // this path.
    flags_ = 0;
  } else {
    SetFileName(GetSettingsRelativePath(kProfileFile));
    users->BeginUpdate();
    {
      // The guard ends the update even if loading throws, and its block closes before the unread
      // notices are raised again.
      TScopeExit endUpdate([users] { users->EndUpdate(); });
      users->ClearContactNames();
      // A damaged file does not stop the sign-in. The list stays empty and not loaded, so later
      // changes are not stored over that file.
      if (!LoadFromFile()) WriteLog(QStringLiteral("Список контактов: ") + LastError());
    }
    if (TMsgManagerLink *manager = dispatcher_->MsgManager.Get()) manager->ReraiseUnreadNotices();
    // This setting overrides the go-online flag for this start only; the flag itself stays as it
    // was read.
    const bool dontGoOnline = ReadIniBool(QStringLiteral("ChDontGoOnlineAtStart"), false);
    if (!HasFlag(clGoOnlineAtStart) || dontGoOnline) {
      PostAppEvent(evWentOffline, OwnEntry().ID(), 1);
    } else {
      ChangeStatus(expectedStatus_);
    }
  }
  UpdateTrayStatus();
  if (TContactWindowLink *window = dispatcher_->ContactWindow.Get()) window->RefreshWindow();
  if (TPhoneLink *phone = dispatcher_->Phone.Get()) phone->UserChanged();
}

void TContactList::LoadSettings() {
  // Starting from the fixed set drops whatever flags the previous session left; the SetFlag calls
  // below then adjust single bits.
  flags_ = clLoadStartFlags;
  TMsgManagerLink *manager = dispatcher_->MsgManager.Get();
  if (manager) manager->LoadSettings();
  if (OnLoadHistorySettings) OnLoadHistorySettings();
  TIniFileHolder ini;
  expectedStatus_ = std::clamp(ini->GetInteger(QStringLiteral("ExpectedStatus"), 1), 0,
                               kStatusCount - 1);
  SetFlag(clGoOnlineAtStart, ini->GetBool(QStringLiteral("OnlineAtStart"), true));
  SetFlag(clSoundOnRcvMsg, ini->GetBool(QStringLiteral("PlaySoundOnRcvMsg"), true));
  SetFlag(clSoundOnRcvMsgVoice, ini->GetBool(QStringLiteral("PlaySoundOnRcvMsgVoice"), true));
  SortByStatus = ini->GetBool(QStringLiteral("chAllowSortContactsByStatus"), false);
  ShowCountsInGroups = ini->GetBool(QStringLiteral("chShowCountInGroups"), false);
  SetCollapsedGroups(ini->GetString(QStringLiteral("collapsedgroups"), QString()));
  if (manager)
    manager->SetEnsureNewMsgForm(ini->GetBool(QStringLiteral("EnsureNewMsgFormExsist"), true));
  // The fallback is asked for anew, so a user without this setting does not inherit the previous
  // user's file.
  incomingSoundFile_ = ini->GetString(QStringLiteral("SoundMsgRcvFileName"), GetIncomingSoundFile());
  voiceSoundFile_ = ini->GetString(QStringLiteral("SoundMsgVoiceRcvFileName"), GetVoiceSoundFile());
  SetShowSmiles(ini->GetBool(QStringLiteral("ChMsgShowSmiles"), true));
  ShowGroups = ini->GetBool(QStringLiteral("CnShowGroups"), true);
  HideOffline = ini->GetBool(QStringLiteral("CnHideOffline"), false);
  TControlAutoAway &away = dispatcher_->AutoAway();
  const bool awayOnTime = ini->GetBool(QStringLiteral("ChAutoAwayOnTime"), true);
  const int awayMinutes = ini->GetInteger(QStringLiteral("speAutoAwayOnTimeInterval"), 7);
  const bool awayOnLock = ini->GetBool(QStringLiteral("ChAutoAwayOnWLock"), false);
  const bool naOnTime = ini->GetBool(QStringLiteral("ChAutoNAOnTime"), true);
  const int naMinutes = ini->GetInteger(QStringLiteral("speAutoNAOnTimeInterval"), 30);
  // A missing interval gives 20; a stored 0 becomes 1, and 100000 becomes 86400.
  if (client_) {
    client_->SetAutoReconnect(ini->GetBool(QStringLiteral("ChAllowReconnect"), true));
    // A settings file anyone can edit must not make the reconnection spin or never come.
    client_->SetReconnectInterval(
        std::clamp(ini->GetInteger(QStringLiteral("speReconnectTimeOut"), 20), 1, 24 * 3600));
  }
  if (TContactWindowLink *window = dispatcher_->ContactWindow.Get()) window->UpdateMenus();
  // Sorting waits until SortByStatus, ShowGroups and HideOffline hold the new user's values.
  if (View()) View()->SortEntries();
  away.SetAwayOnTime(awayOnTime);
  away.AwayMinutes = awayMinutes;
  away.SetAwayOnLock(awayOnLock);
  away.NotAvailableOnTime = naOnTime;
  away.NotAvailableMinutes = naMinutes;
  // Set last: if reading throws midway, SaveSettings refuses to write.
  settingsLoaded_ = true;
}

void TContactList::SaveSettings() {
  if (OwnEntry().ID() == 0) return;
  if (!settingsLoaded_) {
    WriteLog(QStringLiteral("Настройки не сохранены: они ещё не были прочитаны"));
  } else {
    // Must precede Clear, since WriteSettings still asks the list for its collapsed groups.
    WriteSettings();
  }
  settingsLoaded_ = false;
  ClearInformers();
  Clear();
  // Signed out: a second save must not write this user's values into the next one's file.
  SetOwnUser(0);
}

// Writes back only part of what LoadSettings reads; the sort order and the auto-away times, for
// example, are not stored here.
void TContactList::WriteSettings() {
  if (TMsgManagerLink *manager = dispatcher_->MsgManager.Get()) manager->SaveSettings();
  if (TContactWindowLink *window = dispatcher_->ContactWindow.Get()) window->SaveSettings();
  if (OnSaveHistorySettings) OnSaveHistorySettings();
  {
    TIniFileHolder ini;
    ini->SetBool(QStringLiteral("CnShowGroups"), ShowGroups);
    ini->SetBool(QStringLiteral("CnHideOffline"), HideOffline);
    ini->SetBool(QStringLiteral("OnlineAtStart"), HasFlag(clGoOnlineAtStart));
    ini->SetInteger(QStringLiteral("ExpectedStatus"), expectedStatus_);
    ini->SetString(QStringLiteral("collapsedgroups"), GetCollapsedGroups());
  }
}

void TContactList::ChangeStatus(int status) {
  status = std::clamp(status, 0, kStatusCount - 1);
  WriteLog(QStringLiteral("Click \"%1\"").arg(StatusDisplayName(status)));
  // Recorded before the early return, so the choice is remembered even in demo mode or without a
  // client.
  expectedStatus_ = status;
  TCatalogUsers *users = Users();
  if (!users || users->IsDemoMode() || !client_) return;
  // Choosing a status also makes the next sign-in go online; GoOffline undoes this.
  SetFlag(clGoOnlineAtStart, true);
  if (!client_->IsOnline()) SetTrayAnimate(true);
  client_->SetOnlineKey(StatusKey(status));
}

void TContactList::GoOffline() {
  WriteLog(QStringLiteral("Click \"Не В Сети\""));
  // Sent before the client's key is changed, so the event goes out ahead of the disconnection.
  SendAppEvent(evGoingOffline, 0, 0);
  SetFlag(clGoOnlineAtStart, false);
  if (client_) client_->SetOnlineKey(QString());
  expectedStatus_ = usOffline;
}

void TContactList::OnWentOnline() {
  HideTrayBalloon();
  dispatcher_->FetchContactList();
  if (client_) {
    client_->SendScrOnlineObj(cmdFetchPM, 0, 0, MakeMsgType(0, mbLiveMessage), OwnEntry().ID(),
                              QStringLiteral("get our livemsg"));
  }
  // Auto-away works only for a user who chose usOnline; any other chosen status is left alone. The
  // tray animation started by ChangeStatus ends below.
  dispatcher_->AutoAway().SetActive(expectedStatus_ == usOnline);
  UpdateTrayStatus();
  SetTrayAnimate(false);
}

void TContactList::OnOwnStatusChanged() {
  dispatcher_->AutoAway().SetActive(expectedStatus_ == usOnline);
  UpdateTrayStatus();
}

void TContactList::OnWentOffline() {
  if (TNotepadLink *notepad = dispatcher_->Notepad.Get()) notepad->WentOffline();
  if (TOnlineObjContainer *objects = dispatcher_->ObjContainer()) objects->ResetSyncState();
  dispatcher_->ResetAfterLogin();
  dispatcher_->AutoAway().SetActive(false);
  OnConnectionLost();
  if (TPhoneLink *phone = dispatcher_->Phone.Get()) {
    // Guarded so that a failure in the phone still lets the web ID be reset.
    GuardBoundary("TContactList.OnWentOffline", [phone] { phone->GoOffline(); });
  }
  if (client_) client_->SetWebID(0);
}

void TContactList::OnConnectionLost() {
  // Nothing known about anyone while the connection is down: no contact keeps a presence
  // he may have left since, and the next sign-in asks for everybody's anew.
  if (TCatalogUsers *users = Users()) {
    // A failed reset is logged and the tray is still updated.
    if (!GuardBoundary("SetOfflineStatusForAllUsers", [users] { users->ResetAllPresence(); }))
      WriteLog(QStringLiteral("SetOfflineStatusForAllUsers Error="));
  }
  UpdateTrayStatus();
}

void TContactList::UpdateTrayStatus() {
  GuardBoundary("TContactList.UpdateTrayStatus", [this] {
    const int status = OwnStatus();
    int image = GetResImageIndex(QStringLiteral("LINE_STATUSES"), status);
    if (ForumNoticeShown && ForumNoticeShown()) {
      if (TResourceImages *images = GetResourceImages()) {
        const int marked = images->GetOverlayImageIndex(QStringLiteral("FORUM_IMG_EX"), 0,
                                                        QStringLiteral("LINE_STATUSES"), status);
        // A negative index means no marked image is available, so the plain status image stays.
        if (marked >= 0) image = marked;
      }
    }
    SetTrayStatusImage(image);
    SetTrayHint(QStringLiteral("Ворсилон \"%1\"").arg(StatusDisplayName(status)));
  });
}

void TContactList::TakeArrivedUsers() {
  // Binding comes first in the condition, so it happens offline too; presence is requested only if
  // some user was bound and the client is online.
  if (BindMissingElements() && client_ && client_->IsOnline()) dispatcher_->RequestPresence();
}

void TContactList::DoChanged() {
  TBaseContactList::DoChanged();
  TCatalogUsers *users = Users();
  if (!users || users->IsDemoMode() || !client_ || !client_->IsOnline()) return;
  dispatcher_->UploadContactList(GetText(true));
  // While a pushed copy is being merged, the list is still uploaded but presence is not requested
  // for each change.
  if (!HasFlag(clMergingPushedCopy)) dispatcher_->RequestPresence();
}
