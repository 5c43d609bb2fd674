// What the short-message dispatcher, the contact list service and the chat windows ask
// of windows and controllers that live above them or come later: the message manager
// with its chat windows, the contact window, the notepad, the soft-phone and the settings
// dialog. Each is a small interface the program installs at start-up; none is owned
// here, and every one may be absent.
#pragma once

#include <QString>

#include <cstdint>

#include "core/UnitWayUp.h"

class TRNembJob;
class TSyncTags;

class TMsgManagerLink {
 public:
  virtual ~TMsgManagerLink() = default;
  // A chat with the user is the one the user looks at now.
  virtual bool IsChatActive(std::int32_t userId) const = 0;
  // A chat message that was stored: its tab gets the text, or a tray notice is raised.
  virtual void ShowIncoming(TRNembJob &job, bool read) = 0;
  virtual void ReraiseUnreadNotices() = 0;
  virtual void LoadSettings() {}
  virtual void SaveSettings() {}
  // A message from a user without a window opens one, minimised and without the focus.
  virtual void SetEnsureNewMsgForm(bool on) = 0;
};

class TContactWindowLink {
 public:
  virtual ~TContactWindowLink() = default;
  virtual void RefreshWindow() {}
  virtual void UpdateMenus() {}
  virtual void SaveSettings() {}
  // The users the user wants to hear of when they come online (the stored object of
  // kind 34 the window holds); none while the window has not received it.
  virtual const TSyncTags *InformWhenOnline() const = 0;
};

class TNotepadLink {
 public:
  virtual ~TNotepadLink() = default;
  virtual void AfterLoginSync() = 0;
  virtual void WentOffline() = 0;
};

class TPhoneLink {
 public:
  virtual ~TPhoneLink() = default;
  virtual bool IsRegistered() const = 0;
  virtual bool InCall() const = 0;
  // The SIP account gets the user, his talk id and his display name, and the phone goes
  // online.
  virtual void Activate(const QString &userId, const QString &webId,
                        const QString &displayName) = 0;
  virtual void UserChanged() {}
  // The talk id is cleared and the phone goes offline.
  virtual void GoOffline() = 0;
};

// The program's settings dialog.
class TOptionsDialog {
 public:
  virtual ~TOptionsDialog() = default;
  // Opens it on the page.
  virtual void ShowOptions(int page) = 0;
};
extern TWayUp<TOptionsDialog> OptionsDialogUp;
