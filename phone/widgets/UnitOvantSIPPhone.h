// TFormOvantSIPPhone, the soft-phone's window "Фонивел": the dial field with its contact
// chooser, a header with the registration, the talk timer, the level meters and the
// volume, the action keys, the keypad beside the favourites grid, and the call history
// below. It turns clicks and keys into the controller's key codes and shows the
// controller's mode and the current call. TPhoneWindowHost is what the controller reaches
// it through: it makes the one window on demand and answers for it.
//
// Display mode (the controller's phone mode as last shown):
//   0 idle --placing--> 1 --media--> 3 conversation --stopped--> 0;  0 --ringing--> 2 --> 3
// The dial field is read-only and the meters and timer show in modes 1 to 3; the meters
// and the timer run in mode 3 only.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>

#include "phone/UnitPhoneWindowLink.h"

class QLabel;
class QMenu;
class QSplitter;
class QTableView;
class QTimer;
class QToolButton;
class TBaseCatContainer;
class TBaseElement;
class TCallsView;
class TCatChoosePhone;
class TDragBaseObj;
class TFavElementsVTV;
class THistoryCalls;
class TOvantEventsEx;
class TProgressCallBack;
class TSipPhoneCtrl;
class TStatusLabel;
class TWTBalloonHint;
class TWTKeyButton;
struct TMessage;

// "00:05", "12:34", "1:02:03": the talk time; negative counts as 0.
QString FormatTalkTime(std::int64_t seconds);

class TFormOvantSIPPhone : public QWidget {
 public:
  TFormOvantSIPPhone(TSipPhoneCtrl &phone, TBaseCatContainer *catalogs);
  ~TFormOvantSIPPhone() override;

  void ShowNumber(const QString &number, TBaseElement *element);
  void SetDisplayMode(int mode);
  int DisplayMode() const { return displayMode_; }
  void ShowKeypad(bool show);
  bool KeypadShown() const { return keypadShown_; }
  void SetMuteImage(bool muted);
  // The controller's ringing and talking contacts changed: the grid marks them, blinking
  // while one that rings is in it.
  void CallMarksChanged();
  bool Blinking() const;
  // The placement, the keypad and the history's height, from the user's settings.
  void LoadSettings();
  // The key of a keypad or action key, as a click on it.
  void KeyClick(int code);

  TCatChoosePhone *Chooser() const { return chooser_; }
  TFavElementsVTV *Favourites() const { return grid_; }
  THistoryCalls *History() const { return history_; }
  TStatusLabel *StatusLine() const { return status_; }
  QLabel *lTimer() const { return lTimer_; }
  QLabel *lRegStatus() const { return lRegStatus_; }
  QLabel *lUser() const { return lUser_; }
  QLabel *lDate() const { return lDate_; }
  TWTKeyButton *Key(int code) const;
  QMenu *CallsMenu() const { return pMenuCalls_; }
  QMenu *FavouritesMenu() const { return pMenuFavElements_; }
  QMenu *FavouriteNumbersMenu() const { return pMenuFavCalls_; }
  // The numbers of the element as the items of the favourites' call menu.
  void FillPhoneMenu(TBaseElement *element);
  // Fills the menus' items as they are about to open.
  void PrepareMenus() {
    CallsMenuOpening();
    FavouritesMenuOpening();
    ElementMenuOpening();
  }
  // The chosen contact's menu of element commands, over its name.
  QMenu *ElementMenu() const { return pMenuEl_; }
  QToolButton *ActionKey(const QString &name) const;
  // The speaker's and the microphone's level, 0 to 1024, as the bars show them.
  int SpeakerLevel() const;
  // The text of the last hint shown instead of an action that needs a conversation.
  const QString &LastBalloon() const { return lastBalloon_; }
  int MicrophoneLevel() const;

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  void showEvent(QShowEvent *event) override;

 private:
  void BuildHeader(QWidget *header);
  void BuildActions(QWidget *actions);
  void BuildKeypad(QWidget *keypad);
  void ApplyLayout();
  // The history list below the splitter gets the height (not below its minimum), the
  // keypad pane above it the rest.
  void SetHistoryHeight(int height);
  // The keypad pane gets at least the height: the history list gives what it has above
  // its minimum, and the window grows by the rest.
  void MakeRoomForKeypad(int needed);
  void PhoneWindowEvent(QObject *sender, TMessage &message);
  void LevelsTick();
  void TalkTimeTick();
  void OnVolumeChanged();
  bool RingingShown() const;
  void ActionClick(const QString &name);
  void ShowBalloon(QWidget *at, const QString &text);
  void ChooserSelected(TBaseElement *element);
  void CallFavourite(TBaseElement *element, const QString &number);
  void SaveSettings();
  void BuildMenus();
  void CallsMenuOpening();
  void FavouritesMenuOpening();
  void ElementMenuOpening();
  // The named actions' target: the favourite or the history row with the focus, else
  // the chosen contact; this window only.
  void DetectTarget(QWidget *control, bool &found, std::unique_ptr<TDragBaseObj> &target);

  TSipPhoneCtrl &phone_;
  int displayMode_ = -1;
  bool keypadShown_ = true;
  QWidget *header_ = nullptr;
  QWidget *pNumb_ = nullptr;
  QLabel *lTimer_ = nullptr;
  QLabel *lUser_ = nullptr;
  QLabel *lDate_ = nullptr;
  QLabel *lRegStatus_ = nullptr;
  TStatusLabel *status_ = nullptr;
  TProgressCallBack *visualVolume_ = nullptr;
  QToolButton *muteKey_ = nullptr;
  TProgressCallBack *speakerBar_ = nullptr;
  TProgressCallBack *micBar_ = nullptr;
  TCatChoosePhone *chooser_ = nullptr;
  QWidget *keyBoard_ = nullptr;
  QWidget *digitButtons_ = nullptr;
  int fullKeypadHeight_ = 0;         // the digits, the backspace and clear keys, and a margin
  TFavElementsVTV *grid_ = nullptr;  // child
  THistoryCalls *history_ = nullptr;  // child
  TCallsView *calls_ = nullptr;
  QSplitter *split_ = nullptr;
  QMenu *pMenuCalls_ = nullptr;
  QMenu *pMenuFavElements_ = nullptr;
  QMenu *pMenuFavCalls_ = nullptr;
  QMenu *pMenuEl_ = nullptr;
  QTimer *levelTimer_ = nullptr;
  QTimer *talkTimer_ = nullptr;
  QTimer *blinkTimer_ = nullptr;  // while a favourite's call rings
  TWTBalloonHint *balloon_ = nullptr;  // child, made on first use
  QString lastBalloon_;
  bool blinkOn_ = false;
  std::unique_ptr<TOvantEventsEx> events_;
};

class TPhoneWindowHost : public TPhoneWindowLink {
 public:
  // The catalog container the window's chooser works on; not owned.
  explicit TPhoneWindowHost(TBaseCatContainer *catalogs) : catalogs_(catalogs) {}
  ~TPhoneWindowHost() override;

  TFormOvantSIPPhone *Window() const { return window_; }

  void OpenPhoneWindow(const QString &number, TBaseElement *element) override;
  bool PhoneWindowOpen() const override { return window_ != nullptr; }
  void ClosePhoneWindow() override;
  void SetDisplayMode(int mode) override;
  QString DialText() const override;
  TBaseElement *DialElement() const override;
  void SetDialText(const QString &text) override;
  void AppendDialText(const QString &text) override;
  void ClearDial() override;
  void ShowCallText(const QString &text) override;
  void ShowRegistration(const QString &text) override;
  void ShowMuted(bool muted) override;
  bool RedirectDialogKey(int code) override;
  void CloseRedirectDialog() override;
  bool AddFavourite(TBaseElement *element) override;
  void CallRecorded() override;
  void CallMarksChanged() override;

 private:
  TBaseCatContainer *catalogs_;
  QPointer<TFormOvantSIPPhone> window_;
};
