// TReminderCmp and TAttentionOnCmp: the reminder ("Напомнить") and attention-mark
// ("Не забыть") buttons of a chat window or a note editor. Each keeps its value in a
// server-stored object under a tag named by the contact's or note's id, so reminders and
// marks follow the user to any computer; the reminder also joins the shared blinker.
// TFormIconChanger lets a due reminder flash its window's icon.
#pragma once

#include <QIcon>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "controls/UnitBaseFormDropDown.h"
#include "controls/UnitResImages.h"
#include "messenger/UnitSyncBlinker.h"

class QAction;
class QMenu;
class TOnlineObjInfo;
class TWTSpeedButton;

inline constexpr int kReminderGroupIndexStart = 37;
inline constexpr int kAttentionGroupIndexStart = 34;

// The icon of a form; the alarm state shows only while the user is not looking at it.
class TFormIconChanger : public TIconChanger {
 public:
  explicit TFormIconChanger(QWidget *Form);
  QWidget *Form() const { return form_; }
  void UpdateIcon() override;

 protected:
  QIcon *GetTargetIcon() override { return &icon_; }
  int CorrectState(int State) override;

 private:
  QPointer<QWidget> form_;
  QIcon icon_;
};

// "hh:nn" today, "dd.mm  hh:nn" this year, else "dd.mm.yy  hh:nn".
QString FormatReminderCaption(std::int64_t Time, const QDateTime &Now);

class TReminderCmp : public TBaseDropDownCnt, public IBlinkReminder {
 public:
  explicit TReminderCmp(QObject *Owner = nullptr);
  ~TReminderCmp() override;

  std::int64_t Time() const { return time_; }
  const QString &Text() const { return text_; }
  const QString &TagName() const { return tagName_; }
  TOnlineObjInfo *StoredObject() const { return storedObject_; }
  int DefaultOffset() const { return defaultOffset_; }
  void SetDefaultOffset(int Seconds) { defaultOffset_ = Seconds; }
  const QString &DefaultCaption() const { return defaultCaption_; }
  const QString &DefaultHint() const { return defaultHint_; }
  TFormIconChanger *IconChanger() const { return iconChanger_.get(); }
  bool Registered() const { return registered_; }

  void SetButton(TWTSpeedButton *Value) override;
  // Not owned; its container outlives the windows. Either setter reloads when both are known.
  void SetStoredObject(TOnlineObjInfo *Object);
  void SetTagName(const QString &Name);
  void SetReminder(const QString &Text, std::int64_t Time);
  void SetTime(std::int64_t Value);
  void SetText(const QString &Value);
  void Clear();
  void BeginUpdate();
  void EndUpdate();
  void SetIconChanger(std::unique_ptr<TFormIconChanger> Changer);
  void SetRegistered(bool Value);
  void LoadFromObject();
  void UpdateButton();

  // IBlinkReminder
  std::int64_t ReminderTime() const override { return time_; }
  bool Due() const override { return due_; }
  void SetDue(bool Value) override { due_ = Value; }
  void ShowAlarmPhase(bool On, int AlarmImage) override;
  void ResetAlarmIcon() override;

  // TBaseDropDownCnt
  QWidget *GetDropDownControl() override;
  void CloseUp(int ModalResult) override;

  TNotifyEvent OnChange;

 private:
  void Changed();
  void Reschedule();

  std::int64_t time_ = 0;
  bool due_ = false;
  QString defaultCaption_ = QStringLiteral("Напомнить");
  QString text_;
  QString tagName_;
  TOnlineObjInfo *storedObject_ = nullptr;  // not owned
  int defaultOffset_ = 300;
  std::unique_ptr<TFormIconChanger> iconChanger_;
  bool registered_ = false;
  QString defaultHint_ = QStringLiteral("Установка времени и текста напоминания");
  int updateLock_ = 0;
  int changeCount_ = 0;
};

class TAttentionOnCmp : public TBaseDropDownCnt {
 public:
  explicit TAttentionOnCmp(QObject *Owner = nullptr);

  int MarkLevel() const { return markLevel_; }
  const QString &MarkText() const { return markText_; }
  const QString &TagName() const { return tagName_; }
  TOnlineObjInfo *StoredObject() const { return storedObject_; }

  void SetButton(TWTSpeedButton *Value) override;
  void SetStoredObject(TOnlineObjInfo *Object);
  void SetTagName(const QString &Name);
  void SetMark(int Level, const QString &Text, bool Store);
  void ClearMark();
  void LoadMark();
  void UpdateButton();

  // The level part of a stored mark value; 0 when it is not a number.
  static int ParseMarkLevel(const QString &Value);
  // The stored form: the level (nothing for 0), then ";" and the escaped text.
  static QString MarkValue(int Level, const QString &Text);
  // The hot bar's folder item of marks of that level, found by name or appended; none
  // for levels other than 2 and 3.
  static QAction *GetMarkFolderMenuItem(QMenu *Menu, int Level);

  QWidget *GetDropDownControl() override;
  void CloseUp(int ModalResult) override;

  TNotifyEvent OnChange;

 private:
  std::uint8_t markLevel_ = 0;
  QString markText_;
  QString tagName_;
  TOnlineObjInfo *storedObject_ = nullptr;  // not owned
};
