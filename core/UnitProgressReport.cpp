// Notification runs outside the lock: handlers read the report back through its getters.
#include "core/UnitProgressReport.h"

// --- TProgressReport ---

TProgressReport::TProgressReport(QObject *Owner) : QObject(Owner) {}

TProgressReport::~TProgressReport() = default;

// Overwrites pending marks instead of adding to them. Percent goes to -1 and the stage text is
// emptied, which makes ShowsProgress false; the caption and the total stay.
void TProgressReport::Reset() {
  {
    const std::lock_guard lock(lock_);
    changeMarks_ = kChangeStage;
    percent_ = -1;
    stageText_.clear();
  }
  Changed();
}

void TProgressReport::SetCaption(const QString &Text) {
  {
    const std::lock_guard lock(lock_);
    if (caption_ == Text) return;
    caption_ = Text;
    changeMarks_ |= kChangeCaption;
  }
  Changed();
}

void TProgressReport::SetPercent(int Value) {
  {
    const std::lock_guard lock(lock_);
    if (percent_ == Value) return;
    percent_ = Value;
    changeMarks_ |= kChangePercent;
  }
  Changed();
}

// Notifies even when text and total are unchanged, unlike the setters. Percent is already 0
// afterwards, so a following SetPercent(0) stays silent.
void TProgressReport::BeginStage(const QString &Text, int Total) {
  {
    const std::lock_guard lock(lock_);
    stageText_ = Text;
    total_ = Total;
    percent_ = 0;
    changeMarks_ |= kChangeStage;
  }
  Changed();
}

bool TProgressReport::ShowsProgress() const {
  const std::lock_guard lock(lock_);
  // A total of 20 gives false, 21 gives true; a negative total counts as worth showing.
  return !stageText_.isEmpty() && (total_ < 0 || total_ > 20);
}

void TProgressReport::Changed() {
  if (OnChange) OnChange(this);
  // Cleared only after the handler returns, because ChildChanged reads the child's marks from
  // inside it.
  const std::lock_guard lock(lock_);
  changeMarks_ = 0;
}

void TProgressReport::AddChangeMarks(std::uint8_t Marks) {
  const std::lock_guard lock(lock_);
  changeMarks_ |= Marks;
}

// --- TProgressContainer ---

TProgressContainer::TProgressContainer(QObject *Owner) : TProgressReport(Owner) {}

TProgressContainer::~TProgressContainer() = default;

TProgressReport *TProgressContainer::GetReport(int Key) {
  if (TProgressReport *found = FindReport(Key)) return found;
  auto report = std::make_unique<TProgressReport>();
  report->key_ = Key;
  // The container owns the child, so the captured this outlives the report's use of it.
  report->OnChange = [this](TProgressReport *Sender) { ChildChanged(Sender); };
  reports_.push_back(std::move(report));
  return reports_.back().get();
}

TProgressReport *TProgressContainer::FindReport(int Key) const {
  for (const auto &report : reports_) {
    if (report->Key() == Key) return report.get();
  }
  return nullptr;
}

void TProgressContainer::SelectReport(int Key) {
  {
    const std::lock_guard lock(selectionLock_);
    if (Key == selectedKey_) return;
    selectedKey_ = Key;
    // A negative key is stored and still notifies, but selectedReport_ stays. The fallback to this
    // keeps the pointer from becoming null.
    if (Key >= 0) {
      TProgressReport *found = FindReport(Key);
      selectedReport_ = found ? found : this;
    }
  }
  AddChangeMarks(kChangeStage);
  // selectionLock_ is already released here: it is not recursive, and a handler may call
  // SelectedReport.
  Changed();
}

int TProgressContainer::SelectedKey() const {
  const std::lock_guard lock(selectionLock_);
  return selectedKey_;
}

TProgressReport *TProgressContainer::SelectedReport() const {
  const std::lock_guard lock(selectionLock_);
  return selectedReport_;
}

void TProgressContainer::ChildChanged(TProgressReport *Sender) {
  if (Sender != SelectedReport()) return;
  AddChangeMarks(Sender->ChangeMarks());
  Changed();
}
