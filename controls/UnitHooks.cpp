/*
 * Lets owners place handlers in front of a widget's event handling. A shared list holds one
 * component per widget, and each component is an event filter with a chain of registrations. An
 * event enters at the newest registration, each handler may pass it to the next older one through
 * CallNext, and the end of the chain is the widget itself. Components and the list are created on
 * the first hook and freed when a removal leaves them empty.
 */
#include "controls/UnitHooks.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <algorithm>

#include "core/UnitErrorGuard.h"

namespace {

// The process's hook list; GUI thread only.
std::unique_ptr<THookList> &SharedHookList() {
  static std::unique_ptr<THookList> list;
  return list;
}

// A chain that is freed while one of its handlers runs outlives that dispatch.
void Dispose(std::unique_ptr<THookComponent> component) {
  // Unhooked at once, even if the deletion has to wait, so no new event enters the chain.
  component->Deactivate();
  if (component->Dispatching()) component.release()->deleteLater();
}

}  // namespace

THookComponent::THookComponent(QWidget *control) : control_(control) {
  connect(control, &QObject::destroyed, this, &THookComponent::ControlDestroyed);
}

THookComponent::~THookComponent() {
  Deactivate();
}

void THookComponent::Activate() {
  if (active_ || control_ == nullptr) return;
  // A form gets its window now, as hooking one always did.
  if (control_->isWindow()) control_->winId();
  control_->installEventFilter(this);
  active_ = true;
}

void THookComponent::Deactivate() {
  if (!active_) return;
  active_ = false;
  if (control_ != nullptr) control_->removeEventFilter(this);
}

bool THookComponent::HasRegistration(const QObject *owner, const void *code) const {
  for (const auto &rec : records_) {
    if (rec->Owner == owner && rec->Code == code) return true;
  }
  return false;
}

void THookComponent::Append(QObject *owner, const THookHandler &handler) {
  // One destroyed connection serves all of an owner's registrations.
  if (ownerWatches_.count(owner) == 0) {
    ownerWatches_[owner] =
        connect(owner, &QObject::destroyed, this, [this, owner] { OwnerDestroyed(owner); });
  }
  records_.push_back(std::make_shared<THookRec>(THookRec{owner, handler.Code, handler.Proc}));
  Activate();
}

void THookComponent::RemoveRegistrations(const QObject *owner, const void *code) {
  // Walks backwards so that an erase shifts only entries already visited.
  for (auto i = records_.size(); i-- > 0;) {
    if (records_[i]->Owner == owner && (code == nullptr || records_[i]->Code == code)) {
      records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  // The watch must stay while the owner still has another handler here.
  const bool ownerLeft = std::none_of(records_.begin(), records_.end(),
                                      [owner](const auto &rec) { return rec->Owner == owner; });
  const auto watch = ownerWatches_.find(owner);
  if (ownerLeft && watch != ownerWatches_.end()) {
    disconnect(watch->second);
    ownerWatches_.erase(watch);
  }
  if (records_.empty()) Deactivate();
}

void THookComponent::OwnerDestroyed(QObject *owner) {
  // The connection ends with the owner, so its entry is dropped first and RemoveRegistrations
  // finds nothing to disconnect.
  ownerWatches_.erase(owner);
  RemoveRegistrations(owner, nullptr);
}

// The emptied component matches no widget from here on, so a new widget at the same address gets a
// component of its own.
void THookComponent::ControlDestroyed() {
  active_ = false;  // the widget is going: no filter to take back
  control_ = nullptr;
  records_.clear();
  for (auto &watch : ownerWatches_) disconnect(watch.second);
  ownerWatches_.clear();
}

void THookComponent::DeliverToControl(THookMessage &message) {
  if (control_ == nullptr) return;
  // The widget's own handling, past every filter; QObject::event is public.
  QObject *target = control_;
  message.Result = target->event(message.Event);
}

// With three registrations the dispatch starts at 2 and each handler receives the index below its
// own: 1, 0, then -1, which means the widget. A handler that does not call on keeps the event from
// the older handlers and the widget. The upper check covers a chain that shrank during the
// dispatch: index 1 with one record left goes to the widget.
void THookComponent::CallNext(int index, THookMessage &message) {
  if (index < 0 || index >= Count()) {
    DeliverToControl(message);
    return;
  }
  // Held here so that a handler may remove its own registration while it runs.
  const std::shared_ptr<THookRec> rec = records_[static_cast<std::size_t>(index)];
  // A failing handler costs no event: the widget still sees it.
  if (!GuardBoundary("THookComponent.CallNext",
                     [&] { rec->Proc(*this, rec->Owner, index - 1, message); }))
    DeliverToControl(message);
}

bool THookComponent::eventFilter(QObject *watched, QEvent *event) {
  if (watched != control_ || !active_) return false;
  // A handler or the widget may cause this component to be deleted during the dispatch; depth_ may
  // be touched afterwards only if it survived.
  QPointer<THookComponent> self(this);
  ++depth_;
  THookMessage message{event, false};
  CallNext(Count() - 1, message);
  if (self) --depth_;
  // True keeps Qt from delivering the event a second time, as the chain has already decided
  // whether the widget sees it.
  return true;
}

THookList::~THookList() {
  for (auto &component : components_) Dispose(std::move(component));
}

THookComponent *THookList::Find(const QWidget *control) const {
  for (const auto &component : components_) {
    if (component->Control() == control) return component.get();
  }
  return nullptr;
}

THookComponent *THookList::FindOrCreate(QWidget *control) {
  if (THookComponent *found = Find(control)) return found;
  components_.push_back(std::make_unique<THookComponent>(control));
  return components_.back().get();
}

// A null control means every widget, and a null code means all of the owner's handlers.
void THookList::Remove(const QObject *owner, const QWidget *control, const void *code) {
  for (auto i = components_.size(); i-- > 0;) {
    THookComponent &component = *components_[i];
    if (control != nullptr && component.Control() != control) continue;
    component.RemoveRegistrations(owner, code);
    if (component.Count() == 0) {
      // Taken out of the list before disposal, so that Find cannot return a component that is
      // waiting for deletion.
      std::unique_ptr<THookComponent> freed = std::move(components_[i]);
      components_.erase(components_.begin() + static_cast<std::ptrdiff_t>(i));
      Dispose(std::move(freed));
    }
  }
}

void AddWindowProcHook(QObject *owner, QWidget *control, const THookHandler &handler) {
  if (owner == nullptr || control == nullptr || !handler.Assigned()) return;
  auto &list = SharedHookList();
  if (!list) list = std::make_unique<THookList>();
  THookComponent *component = list->FindOrCreate(control);
  // Owner and Code together identify a hook, so adding the same pair again changes nothing and
  // keeps its place in the chain.
  if (component->HasRegistration(owner, handler.Code)) return;
  component->Append(owner, handler);
}

void RemoveWindowProcHook(QObject *owner, QWidget *control, const THookHandler &handler) {
  auto &list = SharedHookList();
  if (!list) return;
  // An unassigned handler removes everything the owner hooked on that control.
  list->Remove(owner, control, handler.Assigned() ? handler.Code : nullptr);
  if (list->Count() == 0) list.reset();
}

THookList *GetHookList() {
  return SharedHookList().get();
}
