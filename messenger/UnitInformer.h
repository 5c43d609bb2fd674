// TInformers, the pending tray notifications (new messages, missed calls, important forum
// notices, expired reminders), each tied to a directory element and a kind, and the one
// tray icon that blinks the newest of them. One shared instance, counted; a double click
// on the icon hands the newest notification to whichever window owns its source.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "controls/UnitSpeedButton.h"

class QMenu;
class TImageList;
class TWBlinkTrayIcon;

// Notification kinds.
inline constexpr std::uint8_t ikNewMessage = 0;
inline constexpr std::uint8_t ikTaskMessage = 1;
inline constexpr std::uint8_t ikRegistration = 2;
inline constexpr std::uint8_t ikMissedCall = 3;
inline constexpr std::uint8_t ikForumNotice = 4;
inline constexpr std::uint8_t ikContactReminder = 5;
inline constexpr std::uint8_t ikTaskReminder = 6;
inline constexpr std::uint8_t ikNoteReminder = 7;

// One pending notification, identified by element id, kind, sub-id and key together.
struct TOneInformer {
  std::int32_t ElementId = 0;  // the directory element it concerns; 0 = none
  QString Text;                // empty: the kind's default text
  std::uint8_t Kind = 0;
  std::int32_t SubId = 0;
  std::intptr_t Key = 0;  // chosen by the caller, compared as a number only

  bool Matches(std::int32_t ElementId, std::uint8_t Kind, std::intptr_t Key,
               std::int32_t SubId) const;
};

// The text shown for a notification: its own, or its kind's default.
QString GetInformerText(const TOneInformer &Informer);
// The image-registry index shown while it is the newest; -1 for none.
int GetInformerImageIndex(std::uint8_t Kind);

class TInformers : public QObject {
 public:
  explicit TInformers(QObject *Owner = nullptr);
  ~TInformers() override;

  const QString &BaseHint() const { return baseHint_; }
  void SetBaseHint(const QString &Value);
  int RefCount() const { return refCount_; }
  // Oldest first; the newest is the last.
  int Count() const { return static_cast<int>(list_.size()); }
  const TOneInformer &Item(int Index) const { return *list_.at(static_cast<std::size_t>(Index)); }
  bool HasElementIds() const { return hasElementIds_; }
  TWBlinkTrayIcon *TrayIcon() const { return trayIcon_.get(); }
  bool LastBlinkPhase() const { return lastBlinkPhase_; }

  bool Add(std::int32_t ElementId, std::uint8_t Kind, std::intptr_t Key, const QString &Text,
           std::int32_t SubId);
  int Remove(std::int32_t ElementId, std::uint8_t Kind, std::intptr_t Key, std::int32_t SubId);
  // Every notification but the registration ones goes, without evInformerChanged.
  void Clear();
  void Refresh();

  // Takes notification Index out and hands it to the windows (evInformerClicked); the
  // result of the first that took it. Windows without a tray icon list and open them here.
  std::intptr_t Open(int Index);
  // A double click on the icon: the newest, or OnNoInformerDblClick when there is none.
  std::intptr_t OpenNewest();

  TNotifyEvent OnClick;
  TNotifyEvent OnNoInformerDblClick;
  std::function<void(QObject *Sender, bool Phase)> OnBlink;
  // After every refresh: for the lists of pending notifications in windows.
  TNotifyEvent OnListChanged;

 private:
  friend TInformers *AcquireInformers();
  friend void ReleaseInformers();
  void PostChanged(std::int32_t ElementId);
  void BlinkPhase(bool Phase);

  QString baseHint_;
  int refCount_ = 0;
  std::vector<std::unique_ptr<TOneInformer>> list_;  // owned; order = age, newest last
  bool hasElementIds_ = false;
  bool lastBlinkPhase_ = false;
  std::unique_ptr<TImageList> animateImages_;
  std::unique_ptr<TWBlinkTrayIcon> trayIcon_;
  bool registryAcquired_ = false;
};

// The shared instance. Every routine below does nothing (or returns the value given)
// while it does not exist.
TInformers *AcquireInformers();
void ReleaseInformers();
TInformers *GetInformers();
void RecreateTrayIcon();
void SetTrayStatusImage(int Index);
void SetTrayHint(const QString &Text);
void SetTrayPopupMenu(QMenu *Menu);
void SetTrayDropDownMenu(QMenu *Menu);
void SetTrayAnimate(bool Value);
bool ShowTrayBalloon(const QString &Title, const QString &Text, bool IsError,
                     TNotifyEvent ClickHandler, int TimeoutSeconds);
void HideTrayBalloon();
// True when a new notification was made.
bool AddInformer(std::int32_t ElementId, std::uint8_t Kind, std::intptr_t Key,
                 const QString &Text = QString(), std::int32_t SubId = 0);
// The number removed; -1 without the shared instance.
int RemoveInformer(std::int32_t ElementId, std::uint8_t Kind, std::intptr_t Key,
                   std::int32_t SubId = 0);
void ClearInformers();
