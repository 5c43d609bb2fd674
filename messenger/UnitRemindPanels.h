// TPanelRemindDropDown and TAttentionOnPanel, the drop-down contents of the reminder and
// attention-mark buttons: preset times, a calendar and a time for a reminder; a level and
// a text for a mark. They exist only while open and act on their component when closed.
#pragma once

#include <QCalendarWidget>
#include <QDateTime>
#include <vector>

#include "controls/UnitBaseFormDropDown.h"

class QLabel;
class QRadioButton;
class QTimer;
class TAttentionOnCmp;
class TBrdPanel;
class TFSEdit;
class TReminderCmp;
class TWTButton;
class TWTDateEditWithBtn;
class TWTRichEdit;

// The plain month calendar of the reminder panel.
class TMonthCalendarH : public QCalendarWidget {
 public:
  explicit TMonthCalendarH(QWidget *Parent = nullptr);
};

inline constexpr int kReminderPresetCount = 14;

class TPanelRemindDropDown : public TDropPanel {
 public:
  explicit TPanelRemindDropDown(TReminderCmp *Owner);
  ~TPanelRemindDropDown() override;

  // The reminder time (local seconds) of preset button Index for the moment Now.
  static std::int64_t PresetTime(int Index, const QDateTime &Now);
  static QString PresetCaption(int Index);

  // Calendar date plus the time edit's time of day.
  QDateTime ChosenTime() const;
  // Shows the notice and disables OK while the chosen time has passed.
  void CheckExpired();

  TWTButton *PresetButton(int Index) const { return presets_.at(static_cast<std::size_t>(Index)); }
  TMonthCalendarH *Calendar() const { return calendar_; }
  TWTDateEditWithBtn *TimeEdit() const { return timeEdit_; }
  TFSEdit *TextEdit() const { return textEdit_; }
  TWTButton *OkButton() const { return okButton_; }
  TWTButton *ClearButton() const { return clearButton_; }
  TWTButton *CloseButton() const { return closeButton_; }
  TBrdPanel *Notice() const { return notice_; }

 protected:
  void showEvent(QShowEvent *Event) override;

 private:
  void Apply(std::int64_t Time);

  TReminderCmp *owner_;  // not owned; owns this panel's form
  std::vector<TWTButton *> presets_;
  TMonthCalendarH *calendar_ = nullptr;
  TWTDateEditWithBtn *timeEdit_ = nullptr;
  QLabel *timeLabel_ = nullptr;
  TFSEdit *textEdit_ = nullptr;
  TWTButton *clearButton_ = nullptr;
  TWTButton *okButton_ = nullptr;
  TWTButton *closeButton_ = nullptr;
  TBrdPanel *notice_ = nullptr;
  QTimer *expiryTimer_ = nullptr;
};

class TAttentionOnPanel : public TDropPanel {
 public:
  explicit TAttentionOnPanel(TAttentionOnCmp *Owner);
  ~TAttentionOnPanel() override;

  // 1 for "Не забыть!", 2 for "Важно!", else 3.
  int ChosenLevel() const;
  void Accept();

  QRadioButton *Radio(int Level) const;
  TWTRichEdit *Edit() const { return edit_; }
  TWTButton *DeleteButton() const { return deleteButton_; }
  TWTButton *OkButton() const { return okButton_; }
  TWTButton *CancelButton() const { return cancelButton_; }

 protected:
  bool eventFilter(QObject *Watched, QEvent *Event) override;

 private:
  TAttentionOnCmp *owner_;  // not owned
  QRadioButton *radios_[3] = {};  // levels 3, 2, 1 from the top
  TWTRichEdit *edit_ = nullptr;
  TWTButton *deleteButton_ = nullptr;
  TWTButton *okButton_ = nullptr;
  TWTButton *cancelButton_ = nullptr;
};
