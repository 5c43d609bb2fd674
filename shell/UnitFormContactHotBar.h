// The contact window's hot bar and its answers: what each hot button does when clicked,
// how its state follows the contact list, the sound switch and the attention marks, and
// who fills its menu (the listeners of evFillHotMenu). Owned by the contact window.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

class QWidget;
class TFormContact;
class THotBar;
class THotButtonInfo;
class TOvantEvents;
struct TMessage;

class TFormContactHotBar {
 public:
  // Makes the shared bar on the panel with the contact window's buttons.
  TFormContactHotBar(TFormContact &form, QWidget *panel);
  ~TFormContactHotBar();
  TFormContactHotBar(const TFormContactHotBar &) = delete;
  TFormContactHotBar &operator=(const TFormContactHotBar &) = delete;

  THotBar &Bar() const { return *bar_; }
  void HotButtonEvent(THotButtonInfo *info, int action);

  // The "Новый Контакт" command (the directory opened to find contacts); while none is
  // set the new-contact button is disabled.
  void SetOnNewContact(std::function<void()> command);

 private:
  void Click(THotButtonInfo &info);
  void Refresh(THotButtonInfo &info);
  void FillMenu(THotButtonInfo &info);
  void HandleEvent(TMessage &message);

  TFormContact &form_;
  std::function<void()> onNewContact_;
  std::unique_ptr<THotBar> bar_;
  std::unique_ptr<TOvantEvents> events_;
};
