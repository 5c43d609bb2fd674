// TMsgManager, the one owner of the user's chat windows and of what they share: opening a
// conversation from any window (the message actions), placement and the messenger's chat
// settings, the send keys, the completion of send jobs, pushed messages shown in their tab
// or raised as tray notices, and the typing notice the contact gets.
//
// Typing target:  none --input not empty--> contact --20 s quiet, input emptied, tab or
//                 window closed, message sent--> none (an end-of-typing notice goes out)
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "messenger/UnitMessengerLinks.h"

class QAbstractButton;
class QKeyEvent;
class QMimeData;
class QTextEdit;
class QWidget;
class TAction;
class TBaseElement;
class TBaseUser;
class TContactList;
class TDragBaseObj;
class TExActionList;
class TFormHistory;
class TFormMsg;
class TIdJob;
class TOvantEventsEx;
class TSNembJob;
class TUserElement;
struct TMessage;

inline constexpr int kMaxMessageLength = 4000;
inline constexpr int kTypingTimeoutMs = 20000;
inline constexpr char kSendKeyEnter[] = "Enter";
inline constexpr char kSendKeyDoubleEnter[] = "Двойной Enter";
inline constexpr char kSendKeyCtrlEnter[] = "Ctrl+Enter";
inline constexpr char kShowHistoryLink[] = "?showhstrfrom=";

// What a key pressed in a message input does under the chosen send key. The double-Enter
// tick (ms, 0 = none) is the input's own and is updated here.
enum class TInputKeyAction { NotTaken, Send, SendAfterBreak };
TInputKeyAction DecideInputKey(const QString &sendKey, int key, bool shift, bool ctrl,
                               std::int64_t &tick, std::int64_t nowMs, int doubleClickMs);

// The chat window's placement when a new one opens; the reference is the last activated
// window that is not minimised (an empty rect for none).
QPoint NewWindowPosition(const QRect &reference, const QRect &workArea, int storedLeft,
                         int storedTop, bool windowsOpen, int width, int height);

class TMsgManager : public QObject, public TMsgManagerLink {
 public:
  // The list is not owned; the program installs the manager as its dispatcher's one.
  explicit TMsgManager(TContactList *list, QObject *owner = nullptr);
  ~TMsgManager() override;

  TContactList *ContactList() const { return list_; }
  // The history window that shows the message pages; not owned, may be none.
  void SetHistoryWindow(TFormHistory *history);

  TFormMsg *OpenMsgWindow(std::int32_t userId, bool quietly, const QString &text = {});

  void LoadSettings() override;
  void SaveSettings() override;
  void SetTabKeysInInput(bool on);
  bool TabKeysInInput() const { return tabKeys_; }
  void SetLineStatusIcon(bool on);
  bool LineStatusIcon() const { return lineStatusIcon_; }
  void SetBoldHeaders(bool on);
  bool HeaderOnOwnLine = false;
  bool EnsureNewMsgFormExsist = true;
  int HistoryViewStyle = 0;
  QString SendKey = QString::fromUtf8(kSendKeyCtrlEnter);
  void SetTabsMode(bool on);
  bool TabsMode() const { return useTabs_; }

  void RegisterWindow(TFormMsg *window);
  void UnregisterWindow(TFormMsg *window);
  void WindowActivated(TFormMsg *window);
  void WindowResized(TFormMsg *window);
  int GetWindowLeft() const;
  int GetWindowTop() const;
  int WindowWidth() const { return width_; }
  int WindowHeight() const { return height_; }
  int InputHeight() const { return inputHeight_; }
  bool RememberedMaximized() const { return state_ == 2; }
  int QuietCount() const { return quiet_; }
  int WindowCount() const { return static_cast<int>(windows_.size()); }
  TFormMsg *GetWindow(int index) const;
  TFormMsg *FindWindow(std::int32_t userId) const;
  // The contacts whose tabs were open when the tabbed window last closed.
  std::vector<std::int32_t> &RememberedTabs() { return rememberedTabs_; }

  bool IsChatActive(std::int32_t userId) const override;
  void ShowIncoming(TRNembJob &job, bool read) override;
  void ReraiseUnreadNotices() override;
  void SetEnsureNewMsgForm(bool on) override { EnsureNewMsgFormExsist = on; }
  void SendDone(TIdJob *job);
  void SetTypingTarget(std::int32_t userId);
  std::int32_t TypingTarget() const { return typingTarget_; }
  QTimer &TypingTimer() { return typingTimer_; }
  // True when the key was taken (sent, or swallowed with a beep).
  bool HandleInputKey(QTextEdit *edit, QAbstractButton *sendControl, std::int64_t &tick,
                      QKeyEvent *key);
  // The same rule for a send control that is no push button (a note editor's Save).
  bool HandleInputKey(QTextEdit *edit, const std::function<bool()> &sendEnabled,
                      const std::function<void()> &send, std::int64_t &tick, QKeyEvent *key);
  // Queues a send on the dispatcher's online client; false leaves the job with the caller.
  bool QueueJob(std::unique_ptr<TIdJob> &job);
  static std::unique_ptr<TSNembJob> MakeSendJob(std::int32_t recipient, const QString &text,
                                                std::function<void(TIdJob *)> onDone);

  // Asks before replacing a typed text; unset, the text is replaced. The chat windows'
  // side (TMsgManagerView) asks with a box.
  std::function<bool(QWidget *window, const QString &question)> ConfirmReplace;
  // The desktop's work area; the primary screen's unless set.
  std::function<QRect()> WorkArea;
  // The window or tab that the user looks at now; the desktop's active window unless set.
  std::function<QWidget *()> ActiveWindow;
  // The contacts marked "not to forget", in the order of the users catalog.
  std::vector<TUserElement *> AttentionContacts() const;
  // Opens the history window's messages page; the attached window's unless set.
  void ShowMessagesPage(TBaseElement *element, bool withSearch, const QString &searchText);

  // Drops onto a message input: element references, another edit's selection or the
  // lines the action list's target carries, inserted as text at the drop point.
  bool InputDragOver(const QMimeData *data, QObject *source);
  bool InputDragDrop(QTextEdit *edit, const QMimeData *data, QObject *source, const QPoint &at);
  // The text a drop inserts; empty when the drop carries nothing the input takes.
  QString DroppedText(const QMimeData *data, QObject *source);

 private:
  void RegisterActions();
  void TakeStoredObjects();
  void CheckAction(TAction *action, bool &handled, bool execute, TDragBaseObj *target);
  void DetectTarget(QWidget *control, bool &found, std::unique_ptr<TDragBaseObj> &target);
  void HandleEvent(TMessage &message);
  void LinkClicked(TMessage &message);
  void OnlineObjEvent(TMessage &message);
  std::intptr_t NextAlarm(std::intptr_t now, std::intptr_t answer);
  template <class F> void ForEachUser(F &&f) const;
  TFormMsg *ActiveMsgWindow() const;
  QRect DesktopArea() const;
  QPoint NewPosition() const;

  TContactList *list_;  // not owned
  QPointer<QWidget> history_;  // the TFormHistory, not owned
  std::vector<TFormMsg *> windows_;     // not owned; creation order
  std::vector<TFormMsg *> activation_;  // not owned; most recently activated last
  int width_ = 535, height_ = 400, inputHeight_ = 150, left_ = 0, top_ = 0, state_ = 0;
  bool tabKeys_ = false;
  bool lineStatusIcon_ = false;
  bool useTabs_ = true;
  int quiet_ = 0;
  std::int32_t typingTarget_ = 0;
  std::vector<std::int32_t> rememberedTabs_;
  QTimer typingTimer_;
  TOvantEventsEx *events_;  // owned as a Qt child
  TExActionList *actions_ = nullptr;  // acquired
  bool registeredRichControl_ = false;
};

// The one manager; none while the contact window has not made it.
TMsgManager *GetMsgManager();

// Elements dragged onto the edit (directory rows, contacts, other views' selections) go in
// as text by the manager's drop rules; any other drag is left to the edit and to filters
// installed before this one. Lives as long as the edit.
void WatchElementDrops(QTextEdit *edit);
