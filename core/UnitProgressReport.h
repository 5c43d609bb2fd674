// TProgressReport and TProgressContainer, progress of long operations as plain state
// with change notification: a report per operation, and a container of keyed reports
// that forwards the selected one's changes. Worker threads write reports while the GUI
// thread reads them, so every field is locked.
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class TProgressReport : public QObject {
 public:
  // Change marks: what changed since the last notification.
  static constexpr std::uint8_t kChangeStage = 0x01;
  static constexpr std::uint8_t kChangePercent = 0x02 | 0x10;
  static constexpr std::uint8_t kChangeCaption = 0x08;

  explicit TProgressReport(QObject *Owner = nullptr);
  ~TProgressReport() override;

  void Reset();
  void SetCaption(const QString &Text);
  void SetPercent(int Value);
  void BeginStage(const QString &Text, int Total);
  // Short stages of up to 20 steps are not worth a progress bar.
  bool ShowsProgress() const;

  int Key() const { return Locked(key_); }
  int Total() const { return Locked(total_); }
  int Percent() const { return Locked(percent_); }
  QString Caption() const { return Locked(caption_); }
  QString StageText() const { return Locked(stageText_); }
  std::uint8_t ChangeMarks() const { return Locked(changeMarks_); }

  // Runs on the thread that changed the report; consumers on the GUI thread must hop
  // over to it themselves.
  std::function<void(TProgressReport *Sender)> OnChange;

 protected:
  // Notifies OnChange, then clears the change marks.
  virtual void Changed();
  void AddChangeMarks(std::uint8_t Marks);

 private:
  friend class TProgressContainer;
  template <typename T>
  T Locked(const T &Field) const {
    const std::lock_guard lock(lock_);
    return Field;
  }

  mutable std::mutex lock_;  // guards every field below
  int key_ = -1;
  int total_ = 0;
  QString caption_;
  QString stageText_;
  std::uint8_t changeMarks_ = 0;
  int percent_ = -1;
};

// Keyed child reports, one per page of a window; only the selected one's changes pass on.
class TProgressContainer : public TProgressReport {
 public:
  explicit TProgressContainer(QObject *Owner = nullptr);
  ~TProgressContainer() override;

  // The child of that key, created on first use. GUI thread only.
  TProgressReport *GetReport(int Key);
  TProgressReport *FindReport(int Key) const;
  // A key of 0 or above selects that child (or the container itself when the child does
  // not exist yet); a negative key keeps the current selection.
  void SelectReport(int Key);

  int SelectedKey() const;
  // The report whose state is shown: a child, or the container itself.
  TProgressReport *SelectedReport() const;

 private:
  void ChildChanged(TProgressReport *Sender);

  std::vector<std::unique_ptr<TProgressReport>> reports_;  // GUI thread only
  mutable std::mutex selectionLock_;                       // guards the two fields below
  int selectedKey_ = -1;
  TProgressReport *selectedReport_ = this;
};
