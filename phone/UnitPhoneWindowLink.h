// TPhoneWindowLink, what the soft-phone controller asks of its window: the phone library
// keeps to the calls, and the window layer above it shows them. The shell installs the
// window host in the slot at start-up; with the slot empty the controller dials at once
// and shows nothing.
#pragma once

#include <QString>

#include "core/UnitWayUp.h"

class TBaseElement;

class TPhoneWindowLink {
 public:
  virtual ~TPhoneWindowLink() = default;
  // Opens (or brings up) the window with the number, or the element's default number.
  virtual void OpenPhoneWindow(const QString &number, TBaseElement *element) = 0;
  virtual bool PhoneWindowOpen() const = 0;
  virtual void ClosePhoneWindow() = 0;
  // The display mode follows the controller's phone mode.
  virtual void SetDisplayMode(int mode) = 0;
  // The dial field and its chosen contact; empty and none without a window.
  virtual QString DialText() const = 0;
  virtual TBaseElement *DialElement() const = 0;
  virtual void SetDialText(const QString &text) = 0;
  virtual void AppendDialText(const QString &text) = 0;
  virtual void ClearDial() = 0;
  // The status line's call text and registration text.
  virtual void ShowCallText(const QString &text) = 0;
  virtual void ShowRegistration(const QString &text) = 0;
  virtual void ShowMuted(bool muted) = 0;
  // The transfer dialog takes every key while it is open: true when it did.
  virtual bool RedirectDialogKey(int code) = 0;
  virtual void CloseRedirectDialog() = 0;
  // False when no window is open to place it.
  virtual bool AddFavourite(TBaseElement *element) = 0;
  // A call finished: the window's history reads its rows again.
  virtual void CallRecorded() = 0;
  // The ringing or talking contacts changed: the favourites show them anew.
  virtual void CallMarksChanged() = 0;
};

extern TWayUp<TPhoneWindowLink> PhoneWindowUp;
inline TPhoneWindowLink *GetPhoneWindow() { return PhoneWindowUp.Get(); }
