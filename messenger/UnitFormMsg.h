// TFormMsg, the chat window: the conversation with one contact, or one tab per contact in
// tab mode, with the contact's name, presence and public note above, the history and the
// input below, the send checks, the multi-recipient panel, the typing line and the
// contact's commands. Each window is made by the message manager and frees itself when it
// closes; the per-contact parts are the conversation tab's.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>

class QLabel;
class QMenu;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QToolButton;
class TAttentionOnCmp;
class TBaseContactsFilter;
class TBaseUser;
class TBlinkingController;
class TExVSTree;
class TMsgManager;
class TReminderCmp;
class TSmileButton;
class TUserElement;
class TWTMsgTab;
class TWTMsgTabs;
class TWTRichViewAutoHeight;
class TWTSpeedButton;

inline constexpr int kMultiPanelWidth = 200;
// The settings dialog's page of the messenger's options.
inline constexpr int kMessagesOptionsPage = 4;

class TFormMsg : public QWidget {
 public:
  TFormMsg(TMsgManager *manager, bool quietly, TBaseUser *contact, QWidget *parent = nullptr);
  ~TFormMsg() override;

  bool Send();
  void ShowError(const QString &text);
  const QString &LastError() const { return lastError_; }
  void SetSending(bool on);
  bool Sending() const { return sending_; }
  void BringUp(bool withoutFocus, std::int32_t userId);
  void RefreshHeader();
  void RefreshStatusLine();
  void ShowMultiPanel(bool show);
  bool MultiPanelShown() const { return multiShown_; }
  TBaseContactsFilter *ContactsFilter() const { return filter_.get(); }
  TUserElement *CurrentElement() const;
  TWTMsgTab *CurrentTab() const;
  TBaseUser *CurrentContact() const;
  TWTMsgTabs *Tabs() const { return tabs_; }
  // The tab of the contact (the window's own tab without tab mode); none when absent.
  TWTMsgTab *FindTab(std::int32_t userId) const;
  TWTMsgTab *EnsureTab(TBaseUser *contact);
  int TabCount() const;
  TWTMsgTab *TabAt(int index) const;
  void SelectTab(TWTMsgTab *tab);
  bool TabMode() const { return tabs_ != nullptr; }
  bool CreatedQuietly() const { return quietly_; }
  void SetFlashing(bool on);
  bool Flashing() const;
  void CloseTab(TWTMsgTab *tab);
  void TabChanged(bool fromStrip);
  void InputChanged(TWTMsgTab *tab);
  bool InputKey(TWTMsgTab *tab, class QKeyEvent *event);
  void OpenSearch();
  void SendEmail();
  TMsgManager *Manager() const { return manager_; }
  // The input panel's height as the user left it; the stored one until the window shows.
  int InputPanelHeight() const;
  // The stored reminder and attention mark changed: the buttons read them again.
  void RefreshReminder();
  void RefreshAttention();
  // Hides the public note until the contact writes a newer one.
  void NoteDoubleClicked();
  // Fills the voice button's menu for the current contact.
  void FillCallMenu();
  // The multi-recipient tree's menu: its texts follow what is ticked.
  void UpdateMultiMenu();
  QMenu *MultiMenu() const { return pMenuMulti_; }

  QPushButton *SendButton() const { return bSend_; }
  QLabel *StatusLine() const { return statusLine_; }
  QLabel *NameLabel() const { return nameLabel_; }
  QWidget *NotePanel() const { return pPars_; }
  QToolButton *EmailButton() const { return btnEmail_; }
  QToolButton *MultiButton() const { return bMulti_; }
  QToolButton *SearchButton() const { return sbtnSearch_; }
  QToolButton *VoiceButton() const { return bOpenVoice_; }
  QToolButton *SettingsButton() const { return bShowParams_; }
  // The reminder ("Напомнить") and mark ("Не забыть") of the current contact.
  TReminderCmp *Reminder() const { return reminder_; }
  TAttentionOnCmp *Attention() const { return attention_; }
  TSmileButton *SmileButton() const { return smileButton_; }
  TWTRichViewAutoHeight *NoteView() const { return noteView_; }
  QWidget *HistoryArea() const;

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void changeEvent(QEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

 private:
  void BuildForm();
  void Activated();
  void MarkCurrentRead(const char *why);
  void RefreshTyping();
  void RefreshPublicNote(TUserElement *element);
  void RefreshIcon();
  void BindComponents();
  // The focused row's group (the row itself when it has members); none without one.
  struct TVirtualNode *MultiGroup() const;
  bool AllTicked(struct TVirtualNode *group) const;
  void TickAll(struct TVirtualNode *group, bool on);

  TMsgManager *manager_;  // not owned
  bool quietly_;
  std::unique_ptr<TWTMsgTab> ownTab_;
  TWTMsgTabs *tabs_ = nullptr;  // Qt child
  bool multiShown_ = false;
  bool typingShown_ = false;
  bool sending_ = false;
  bool closing_ = false;
  std::int64_t enterTick_ = 0;
  std::int64_t noteShownTime_ = -1;
  QString lastError_;
  std::unique_ptr<TBaseContactsFilter> filter_;
  // Qt children of the window:
  QWidget *caption_ = nullptr;
  QLabel *imgStatus_ = nullptr;
  QLabel *nameLabel_ = nullptr;
  QToolButton *bInfo_ = nullptr, *btnEmail_ = nullptr, *bOpenVoice_ = nullptr,
              *bMulti_ = nullptr, *bShowTabs_ = nullptr, *bShowParams_ = nullptr,
              *sbtnSearch_ = nullptr;
  QWidget *pPars_ = nullptr;
  TWTRichViewAutoHeight *noteView_ = nullptr;
  QSplitter *splitter_ = nullptr;
  QWidget *bottom_ = nullptr;  // the input panel below the splitter
  QStackedWidget *historyStack_ = nullptr;
  QStackedWidget *inputStack_ = nullptr;
  TWTSpeedButton *sbAttentionOn_ = nullptr, *sbRemind_ = nullptr, *sbAddSmile_ = nullptr;
  QPushButton *bHistory_ = nullptr, *bSend_ = nullptr;
  QLabel *statusLine_ = nullptr;
  QWidget *pMultiBg_ = nullptr;
  TExVSTree *vtMulti_ = nullptr;
  QMenu *pMenuMulti_ = nullptr;
  TReminderCmp *reminder_ = nullptr;
  TAttentionOnCmp *attention_ = nullptr;
  TSmileButton *smileButton_ = nullptr;  // child
  TBlinkingController *flashing_ = nullptr;
  bool flashingOn_ = false;
};
