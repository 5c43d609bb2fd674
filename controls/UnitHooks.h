// Lets several owners see and change a widget's events (in practice a form's) before
// the widget handles them, without deriving from its class. The handlers of one
// widget form a chain: the newest sees each event first and may pass it on (to the
// older ones and at last the widget), act before and after that, or swallow it.
#pragma once

#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QEvent;
class QWidget;
class THookComponent;

// One event travelling through the chain. Result is what the widget (or the handler
// that swallowed the event) answered: true when the event was consumed.
struct THookMessage {
  QEvent *Event = nullptr;
  bool Result = false;
};

// (hook record, owner, index to pass on, message). A handler passes the message on
// with hook.CallNext(index, message).
using THookProc =
    std::function<void(THookComponent &hook, QObject *owner, int index, THookMessage &message)>;

// A handler and its code; a registration is known by its owner and its code.
struct THookHandler {
  const void *Code = nullptr;
  THookProc Proc;
  bool Assigned() const { return Code != nullptr && Proc != nullptr; }
};

// The handler of a member function: its code is the member function, whatever object
// it is bound to.
template <auto Method, typename T>
THookHandler HookMethod(T *object) {
  static const char code = 0;
  return THookHandler{
      &code, [object](THookComponent &hook, QObject *owner, int index, THookMessage &message) {
        (object->*Method)(hook, owner, index, message);
      }};
}

struct THookRec {
  QObject *Owner = nullptr;  // identity only; never dereferenced
  const void *Code = nullptr;
  THookProc Proc;
};

// The chain of one hooked widget.
class THookComponent : public QObject {
  Q_OBJECT
 public:
  explicit THookComponent(QWidget *control);
  ~THookComponent() override;

  QWidget *Control() const { return control_; }
  bool Active() const { return active_; }
  int Count() const { return static_cast<int>(records_.size()); }
  bool Dispatching() const { return depth_ > 0; }

  // The continuation: the registration at index sees the message; outside the
  // chain the widget itself handles it.
  void CallNext(int index, THookMessage &message);

  bool HasRegistration(const QObject *owner, const void *code) const;
  void Append(QObject *owner, const THookHandler &handler);
  // Deletes, last to first, the owner's registrations with that code (any code when
  // code is none).
  void RemoveRegistrations(const QObject *owner, const void *code);
  void Activate();
  void Deactivate();

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void DeliverToControl(THookMessage &message);
  void ControlDestroyed();
  void OwnerDestroyed(QObject *owner);

  QWidget *control_;
  bool active_ = false;
  int depth_ = 0;
  std::vector<std::shared_ptr<THookRec>> records_;
  std::map<const QObject *, QMetaObject::Connection> ownerWatches_;
};

// Every hooked widget's chain, one per widget.
class THookList : public QObject {
  Q_OBJECT
 public:
  ~THookList() override;
  THookComponent *Find(const QWidget *control) const;
  THookComponent *FindOrCreate(QWidget *control);
  int Count() const { return static_cast<int>(components_.size()); }
  // Removal over the matching chains (all when control is none), last to first;
  // chains left empty are freed.
  void Remove(const QObject *owner, const QWidget *control, const void *code);

 private:
  std::vector<std::unique_ptr<THookComponent>> components_;
};

// No-op for a none owner or control or an unassigned handler; the same owner and
// code twice on one widget registers once.
void AddWindowProcHook(QObject *owner, QWidget *control, const THookHandler &handler);
// A none control means every hooked widget; an unassigned handler every handler of
// the owner. The shared list is freed once it is empty.
void RemoveWindowProcHook(QObject *owner, QWidget *control, const THookHandler &handler = {});
// The shared list, none before the first hook and after the last removal.
THookList *GetHookList();
