// TWTMsgTab and TWTMsgTabs: what a chat window holds for one contact (the conversation's
// history view, the message input, the draft kept in LOCMSG, the unread and alarm flags)
// and the tab strip that switches a tabbed window between its contacts. Also how a
// conversation's history is read from MSGS and laid out message by message.
#pragma once

#include "controls/UnitWTTabs.h"
#include "messenger/UnitMsgController.h"

#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

class QStackedWidget;
class QWidget;
class TBaseUser;
class TFormMsg;
class TSyncWndBlink;
class TUserElement;
class TWTRichEdit;
class TWTRichView;

inline constexpr std::uint8_t kTabHighlighted = 1;
inline constexpr std::uint8_t kTabAlarm = 2;
// A limited load of style 0 shows at most this many messages.
inline constexpr int kLastMessagesShown = 100;
// A longer message text is laid out in slices of about this many characters, one slice
// an event-loop turn, so that the window keeps answering while it grows.
inline constexpr int kMessageSliceChars = 32 * 1024;
// The input takes as many characters as a message may have.
inline constexpr int kMaxInputLength = 4000;

class TWTMsgTab : public TWTCustomTab {
 public:
  // Without a strip the window places the controls itself (BuildControls).
  TWTMsgTab(TWTCustomTabs *strip, TBaseUser *contact, int imageIndex);
  ~TWTMsgTab() override;

  void BuildControls(QWidget *historyContainer, QWidget *inputContainer, TFormMsg *window);
  QString GetInputText() const;
  void SetInputText(const QString &text);
  void LoadHistoryOnce();
  void LoadHistory(bool limited);
  void LoadNewRows();
  // A row just stored for this contact, shown at the end even when it is dated before the
  // newest one shown (the new rows start at that date); a row shown already stays once.
  void AddStoredRow(const TMsgRow &row);
  // Appends at once, or behind the slices of a long message still being laid out.
  void AddMessage(int direction, const QString &text, std::int64_t date);
  // True while slices of a long message wait for their turn.
  bool Appending() const { return !pending_.empty(); }
  void ShowOfflineNotice();
  void SetFlags(std::uint8_t flags);
  std::uint8_t Flags() const { return flags_; }
  void CheckAlarm();
  void RefreshIcon();
  void ShowBlinkPhase(bool on);
  // Draft saved, typing ended; the window runs it before the tab or the window goes.
  void BeforeRemove() override;

  TBaseUser *Contact() const { return contact_; }
  std::int32_t UserId() const;
  TUserElement *Element() const;
  bool Loaded() const { return loaded_; }
  void ResetLoaded() { loaded_ = false; }
  std::int64_t LastShownDate() const { return lastDate_; }
  bool OfflineNoticeShown() const { return offlineShown_; }
  void ClearOfflineNoticeMark() { offlineShown_ = false; }
  TWTRichView *View() const { return view_; }
  TWTRichEdit *Input() const { return input_; }
  // The local clock in Unix seconds (the reminder clock); tests set it.
  static std::int64_t (*LocalNow)();

 private:
  void BeginUpdate() { ++updateDepth_; }
  void EndUpdate(bool scroll);
  void AddRow(const TMsgRow &row);
  void AddMessageNow(int direction, const QString &text, std::int64_t date);
  void AddSlice(const QString &slice);
  void SchedulePending();
  void RunPending();

  TBaseUser *contact_;  // not owned: the contact list's entry
  TFormMsg *window_ = nullptr;
  bool loaded_ = false;
  std::int64_t lastDate_ = 0;
  TMsgRowsMark mark_;  // the rows shown, for loading only the new ones
  bool offlineShown_ = false;
  int updateDepth_ = 0;
  TWTRichView *view_ = nullptr;   // owned through its container
  TWTRichEdit *input_ = nullptr;  // owned through its container
  std::uint8_t flags_ = 0;
  int statusImage_ = -1;
  bool alarmShown_ = false;
  bool removed_ = false;
  std::deque<std::function<void()>> pending_;  // the next turns' appends, in order
  bool pendingScheduled_ = false;
};

// The text cut into pieces of at least limit characters where a line ends outside any
// BBCode tag, without the line break between them; one piece when there is no such place.
QStringList SplitMessageSlices(const QString &text, int limit);

class TWTMsgTabs : public TWTCustomTabs {
 public:
  // The history and input stacks are the window's; they show the selected tab's pages.
  TWTMsgTabs(TFormMsg *window, QStackedWidget *historyStack, QStackedWidget *inputStack,
             QWidget *parent);
  ~TWTMsgTabs() override;

  TWTMsgTab *EnsureTab(TBaseUser *contact);
  TWTMsgTab *EnsureTabForElement(TUserElement *element);
  TWTMsgTab *FindTab(std::int32_t userId) const;
  TWTMsgTab *CurrentTab() const;
  TWTMsgTab *MsgTab(int index) const;
  void CheckAlarms();
  void UpdateBlinking();
  void BlinkPhase(bool on);
  std::function<void()> OnTabChange;

 protected:
  void Change() override;

 private:
  TFormMsg *window_;  // not owned: the strip's window
  QStackedWidget *historyStack_;
  QStackedWidget *inputStack_;
  std::unique_ptr<TSyncWndBlink> blink_;
};
