// Notification runs outside the lock: handlers read the report back through its getters.
#include "core/UnitProgressReport.h"

// --- TProgressReport ---

TProgressReport::TProgressReport(QObject *Owner) : QObject(Owner) {}

TProgressReport::~TProgressReport() = default;

void TProgressReport::Reset() {
  {
    const std::lock_guard lock(Lock_);
    ChangeMarks_ = kChangeStage;
    Percent_ = -1;
    StageText_.clear();
  }
  Changed();
}

void TProgressReport::SetCaption(const QString &Text) {
  {
    const std::lock_guard lock(Lock_);
    if (Caption_ == Text) return;
    Caption_ = Text;
    ChangeMarks_ |= kChangeCaption;
  }
  Changed();
}

void TProgressReport::SetPercent(int Value) {
  {
    const std::lock_guard lock(Lock_);
    if (Percent_ == Value) return;
    Percent_ = Value;
    ChangeMarks_ |= kChangePercent;
  }
  Changed();
}

void TProgressReport::BeginStage(const QString &Text, int Total) {
  {
    const std::lock_guard lock(Lock_);
    StageText_ = Text;
    Total_ = Total;
    Percent_ = 0;
    ChangeMarks_ |= kChangeStage;
  }
  Changed();
}

bool TProgressReport::ShowsProgress() const {
  const std::lock_guard lock(Lock_);
  return !StageText_.isEmpty() && (Total_ < 0 || Total_ > 20);
}

void TProgressReport::Changed() {
  if (OnChange) OnChange(this);
  const std::lock_guard lock(Lock_);
  ChangeMarks_ = 0;
}

void TProgressReport::AddChangeMarks(std::uint8_t Marks) {
  const std::lock_guard lock(Lock_);
  ChangeMarks_ |= Marks;
}

// --- TProgressContainer ---

TProgressContainer::TProgressContainer(QObject *Owner) : TProgressReport(Owner) {}

TProgressContainer::~TProgressContainer() = default;

TProgressReport *TProgressContainer::GetReport(int Key) {
  if (TProgressReport *found = FindReport(Key)) return found;
  auto report = std::make_unique<TProgressReport>();
  report->Key_ = Key;
  report->OnChange = [this](TProgressReport *Sender) { ChildChanged(Sender); };
  Reports_.push_back(std::move(report));
  return Reports_.back().get();
}

TProgressReport *TProgressContainer::FindReport(int Key) const {
  for (const auto &report : Reports_) {
    if (report->Key() == Key) return report.get();
  }
  return nullptr;
}

void TProgressContainer::SelectReport(int Key) {
  {
    const std::lock_guard lock(SelectionLock_);
    if (Key == SelectedKey_) return;
    SelectedKey_ = Key;
    if (Key >= 0) {
      TProgressReport *found = FindReport(Key);
      SelectedReport_ = found ? found : this;
    }
  }
  AddChangeMarks(kChangeStage);
  Changed();
}

int TProgressContainer::SelectedKey() const {
  const std::lock_guard lock(SelectionLock_);
  return SelectedKey_;
}

TProgressReport *TProgressContainer::SelectedReport() const {
  const std::lock_guard lock(SelectionLock_);
  return SelectedReport_;
}

void TProgressContainer::ChildChanged(TProgressReport *Sender) {
  if (Sender != SelectedReport()) return;
  AddChangeMarks(Sender->ChangeMarks());
  Changed();
}
