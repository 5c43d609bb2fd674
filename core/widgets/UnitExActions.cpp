/*
 * Routes named commands from menus, shortcuts and direct calls to handlers that subsystems
 * register, along with a target object that says what the command applies to. Detectors are asked
 * in turn until one supplies the target, which the shared action list then owns. Action handlers
 * are asked the same way, with a flag that tells a state query from a run. Bound menu items copy
 * the state of their action and run it when triggered. The list is shared and counted, and its
 * target must be detected or set before an update or run that depends on it.
 */
#include "core/widgets/UnitExActions.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>

#include <algorithm>

#include "core/UnitErrorGuard.h"
#include "core/widgets/UnitHelpHandler.h"
#include "core/widgets/UnitOvantFindDialog.h"

namespace {

constexpr char kGroupProperty[] = "GroupIndex";
constexpr char kPopupMenuProperty[] = "PopupMenu";
constexpr char kPopupComponentProperty[] = "PopupComponent";
constexpr char kBindingName[] = "exActionBinding";

// Returns the pointer by reference, because acquiring and releasing replace the pointer itself.
TExActionList *&Shared() {
  static TExActionList *list = nullptr;
  return list;
}

// Ties a menu item to a named action: the item shows the action's state and runs it.
// A child of the item, so that binding again (or the item's end) cuts the old ties.
class TActionBinding : public QObject {
 public:
  // The lambdas may hold the bare item pointer because the item owns the binding and both
  // connections end with it. The action can die first, hence the QPointer and the null tests.
  TActionBinding(TAction *action, QAction *item) : QObject(item), action_(action) {
    setObjectName(QString::fromLatin1(kBindingName));
    connect(action, &QAction::changed, this, [this, item] { Mirror(item); });
    connect(item, &QAction::triggered, this, [this, item] {
      if (action_ == nullptr) return;
      // Several items can be tied to one action, so the triggered item is recorded first;
      // ExecuteAction passes it to the handlers as the component.
      action_->SetActionComponent(item);
      action_->Execute();
    });
  }
  void Mirror(QAction *item) const {
    if (action_ == nullptr) return;
    item->setText(action_->text());
    item->setIcon(action_->icon());
    item->setEnabled(action_->isEnabled());
    item->setVisible(action_->isVisible());
    // FindShortcut compares the item's own shortcut, so a bound item answers to its action's key
    // through this copy.
    item->setShortcut(action_->shortcut());
  }

 private:
  QPointer<TAction> action_;
};

TActionBinding *BindingOf(const QAction *item) {
  return item->findChild<TActionBinding *>(QString::fromLatin1(kBindingName),
                                           Qt::FindDirectChildrenOnly);
}

// A menu fills itself when it is shown; before its shortcuts are looked at it is asked to
// when it is empty or holds an item that is neither tied to a named action nor one of the
// command menu's own (a leftover of the last filling, or a placeholder).
bool MenuNeedsFilling(const QMenu *menu) {
  const QList<QAction *> items = menu->actions();
  if (items.isEmpty()) return true;
  // Separators and submenus are ignored here, so a menu holding just those counts as filled, and
  // the contents of a submenu are not examined.
  return std::any_of(items.begin(), items.end(), [](const QAction *item) {
    return !item->isSeparator() && item->menu() == nullptr && BindingOf(item) == nullptr &&
           dynamic_cast<const TMenuItemStaticAction *>(item) == nullptr;
  });
}

// Searches depth first in menu order and returns the first match even when it is disabled; the
// caller tests that and does not look for a second item with the same key.
QAction *FindShortcut(const QMenu *menu, const QKeySequence &key) {
  for (QAction *item : menu->actions()) {
    if (QMenu *sub = item->menu()) {
      if (QAction *found = FindShortcut(sub, key)) return found;
    } else if (!item->isSeparator() && item->shortcut() == key) {
      return item;
    }
  }
  return nullptr;
}

TMenuItemStaticAction *FindStaticItem(const QMenu *menu, const QString &name) {
  for (QAction *item : menu->actions()) {
    auto *stat = dynamic_cast<TMenuItemStaticAction *>(item);
    if (stat != nullptr && stat->ActionName() == name) return stat;
  }
  return nullptr;
}

// Items stay ordered by group: a new one goes after the last item of its group or below.
void InsertByGroup(QMenu *menu, QAction *item) {
  const int group = MenuItemGroup(item);
  for (QAction *existing : menu->actions()) {
    // The comparison is strict so that equal groups keep their order of insertion: with groups 2,
    // 2, 4 a new 2 lands before the 4, after both others. Items without a group read as 0.
    if (MenuItemGroup(existing) > group) {
      menu->insertAction(existing, item);
      return;
    }
  }
  menu->addAction(item);
}

// Can be called again on the same menu: an item with this name is reused where it stands, and just
// its tie or state is renewed.
void EnsureItem(QMenu *menu, int group, const char *name, bool bind) {
  const QString actionName = QString::fromLatin1(name);
  QAction *item = FindStaticItem(menu, actionName);
  if (item == nullptr) {
    item = new TMenuItemStaticAction(actionName, menu);
    SetMenuItemGroup(item, group);
    InsertByGroup(menu, item);
  }
  if (bind) {
    BindMenuItemAction(actionName, item);
  } else {
    // An unbound item gets no connection to the action; the handlers are asked about the item
    // itself, and it is hidden when none answers.
    UpdateMenuItemAction(actionName, item);
  }
}

void EnsureSeparator(QMenu *menu, int group) {
  for (const QAction *item : menu->actions()) {
    if (item->isSeparator() && MenuItemGroup(item) == group) return;
  }
  auto *separator = new QAction(menu);
  separator->setSeparator(true);
  SetMenuItemGroup(separator, group);
  InsertByGroup(menu, separator);
}

}  // namespace

void TDragBaseObj::AddObject(TBaseElement *object, bool unique) {
  if (unique && IndexOf(object) >= 0) return;
  objects_.push_back(object);
}

void TDragBaseObj::ClearObjects() {
  objects_.clear();
  mainObjectSet_ = false;
}

void TDragBaseObj::SetMainObject(TBaseElement *object) {
  // Null takes away the main role but leaves the objects in the list, the former main one
  // included.
  if (object == nullptr) {
    mainObjectSet_ = false;
    return;
  }
  if (MainObject() == object) return;
  // Removing first turns the insertion into a move and drops duplicates: with a, b, c in the list,
  // making c the main object gives c, a, b. A former main object stays as an ordinary one.
  RemoveObject(object);
  objects_.insert(objects_.begin(), object);
  mainObjectSet_ = true;
}

TBaseElement *TDragBaseObj::MainObject() const {
  // The main object is the first entry plus the flag; without the flag the first entry has no
  // special role. AddObject appends, so it doesn't disturb this.
  return mainObjectSet_ && !objects_.empty() ? objects_.front() : nullptr;
}

int TDragBaseObj::IndexOf(const TBaseElement *object) const {
  const auto it = std::find(objects_.begin(), objects_.end(), object);
  return it == objects_.end() ? -1 : static_cast<int>(it - objects_.begin());
}

void TDragBaseObj::RemoveObject(const TBaseElement *object) {
  // Must be read before the erase, since afterwards another object may stand in front and would
  // pass for the main one.
  const bool wasMain = MainObject() == object;
  std::erase(objects_, object);
  if (wasMain) mainObjectSet_ = false;
}

TBaseElement *TDragBaseObj::FindByCatalog(std::int32_t catalogId) const {
  for (TBaseElement *object : objects_) {
    if (ElementCatalogID(object) == catalogId) return object;
  }
  return nullptr;
}

// Returns the number of objects added, or of all matches when list is null, where unique has no
// effect. With unique, entries already in the list are not counted: matches a and b, with a
// already listed, give 1.
int TDragBaseObj::CollectByCatalog(std::vector<TBaseElement *> *list, std::int32_t catalogId,
                                   bool unique) const {
  int count = 0;
  for (TBaseElement *object : objects_) {
    if (ElementCatalogID(object) != catalogId) continue;
    if (list != nullptr) {
      if (unique && std::find(list->begin(), list->end(), object) != list->end()) continue;
      list->push_back(object);
    }
    ++count;
  }
  return count;
}

int TDragBaseObj::CountInCatalogs(const std::vector<std::int32_t> &catalogIds) const {
  return static_cast<int>(std::count_if(objects_.begin(), objects_.end(), [&](TBaseElement *o) {
    return std::find(catalogIds.begin(), catalogIds.end(), ElementCatalogID(o)) != catalogIds.end();
  }));
}

TAction::TAction(const QString &name, TExActionList *list) : QAction(list), list_(list) {
  setObjectName(name);
}

// The registered handlers come first and the action's own OnUpdate is the fallback. By then
// UpdateAction has hidden the action, so an OnUpdate that wants it shown must make it visible
// itself.
bool TAction::Update() {
  if (list_ != nullptr && list_->UpdateAction(this)) return true;
  if (!OnUpdate) return false;
  OnUpdate(this);
  return true;
}

bool TAction::Execute() {
  if (list_ != nullptr && list_->ExecuteAction(this)) return true;
  if (!OnExecute) return false;
  OnExecute(this);
  return true;
}

void TDetectDragObjEvents::Add(const void *owner, TDetectTargetEvent detect,
                               TCheckActionEvent action) {
  records_.push_back({std::move(detect), std::move(action), owner});
}

void TDetectDragObjEvents::RemoveOwner(const void *owner) {
  std::erase_if(records_, [owner](const TDetectDragObjEventRec &r) { return r.Owner == owner; });
}

bool TDetectDragObjEvents::DetectTarget(QObject *sender, QWidget *control,
                                        std::unique_ptr<TDragBaseObj> &target) {
  // A handler may register or remove records while it runs: walk a copy.
  const std::vector<TDetectDragObjEventRec> records = records_;
  for (const TDetectDragObjEventRec &record : records) {
    if (!record.DetectHandler) continue;
    // One subsystem's failing detector must not keep the others from answering.
    bool result = false;
    // An answer counts when the guard reports success and the handler has set result. The target
    // is not reset between handlers, so the next one receives whatever the previous one left in
    // it.
    if (GuardBoundary("TDetectDragObjEvents.DetectTarget",
                      [&] { record.DetectHandler(sender, control, result, target); }) &&
        result)
      return true;
  }
  return false;
}

bool TDetectDragObjEvents::CheckAction(TAction *action, QObject *component, bool execute,
                                       TDragBaseObj *target) {
  // Because a copy is walked, a record removed by a handler is still asked in this round, and an
  // added one is first asked in the next.
  const std::vector<TDetectDragObjEventRec> records = records_;
  for (const TDetectDragObjEventRec &record : records) {
    if (!record.ActionHandler) continue;
    // As above: the next record is asked.
    bool handled = false;
    if (GuardBoundary("TDetectDragObjEvents.CheckAction",
                      [&] { record.ActionHandler(action, component, handled, execute, target); }) &&
        handled)
      return true;
  }
  return false;
}

TMenuItemStaticAction::TMenuItemStaticAction(const QString &actionName, QObject *parent)
    : QAction(parent), actionName_(actionName) {}

void SetMenuItemGroup(QAction *item, int group) {
  item->setProperty(kGroupProperty, group);
}

int MenuItemGroup(const QAction *item) {
  // A missing property gives an invalid QVariant, which toInt turns into 0.
  return item->property(kGroupProperty).toInt();
}

void SetControlPopupMenu(QWidget *control, QMenu *menu) {
  control->setProperty(kPopupMenuProperty, QVariant::fromValue<QObject *>(menu));
  if (menu != nullptr) {
    QObject::connect(menu, &QObject::destroyed, control, [control, menu] {
      if (GetControlPopupMenu(control) == menu)
        control->setProperty(kPopupMenuProperty, QVariant());
    });
  }
}

QMenu *GetControlPopupMenu(const QWidget *control) {
  // The type read here must match the one SetControlPopupMenu stores. No property or a stored null
  // gives null, which makes HandleShortCut look further up the parents.
  return qobject_cast<QMenu *>(control->property(kPopupMenuProperty).value<QObject *>());
}

TExActionList::TExActionList() {
  AcquireHelpSystem();
  // Filtering on the application object lets the list see key presses before the widgets do; the
  // QApplication must therefore exist before the list is first acquired.
  qApp->installEventFilter(this);
}

TExActionList::~TExActionList() {
  qApp->removeEventFilter(this);
  // Done by hand because members are destroyed after this body, which would put the target's end
  // after the release of the help system.
  target_.reset();
  ReleaseHelpSystem();
}

TAction *TExActionList::EnsureAction(const QString &name, bool updateNow,
                                     std::function<void(TAction *)> onUpdate,
                                     std::function<void(TAction *)> onExecute) {
  TAction *action = FindAction(name);
  // An existing action is kept, so menu items bound to it stay tied; its two callbacks are
  // replaced, by empty ones too.
  if (action == nullptr) action = new TAction(name, this);
  action->OnUpdate = std::move(onUpdate);
  action->OnExecute = std::move(onExecute);
  if (updateNow) action->Update();
  return action;
}

TAction *TExActionList::FindAction(const QString &name) const {
  return findChild<TAction *>(name, Qt::FindDirectChildrenOnly);
}

void TExActionList::DetectTarget() {
  std::unique_ptr<TDragBaseObj> target;
  const bool found = detectors_.DetectTarget(this, QApplication::focusWidget(), target);
  // When no detector answers, the previous target is dropped, so a command can't act on a stale
  // one.
  SetTarget(found ? std::move(target) : nullptr);
}

void TExActionList::SetTarget(std::unique_ptr<TDragBaseObj> target) {
  if (target.get() == target_.get()) {
    target.release();  // the same object: it is ours already
    return;
  }
  // The previous target is deleted here; pointers obtained earlier from GetActionTarget are then
  // dangling.
  target_ = std::move(target);
}

// Asks the registered handlers alone; the action's own OnExecute is not used. False can also mean
// that a handler took the command but the action is disabled or hidden afterwards.
bool TExActionList::Execute(const QString &name, QObject *component, TDragBaseObj *target) {
  TAction *action = FindAction(name);
  if (action == nullptr) return false;
  if (detectors_.CheckAction(action, component, true, target))
    return action->isEnabled() && action->isVisible();
  return false;
}

bool TExActionList::ExecuteOnTarget(const QString &name) {
  return Execute(name, nullptr, target_.get());
}

bool TExActionList::ExecuteForElement(const QString &name, TBaseElement *element,
                                      std::int32_t value, std::int32_t kind) {
  // A temporary target that leaves the shared one untouched. It ends with this call, so handlers
  // must not keep its address.
  TDragBaseObj target;
  target.SetMainObject(element);
  target.Value = value;
  target.Kind = kind;
  return Execute(name, nullptr, &target);
}

bool TExActionList::UpdateAction(TAction *action) {
  if (detectors_.CheckAction(action, action->ActionComponent(), false, target_.get())) return true;
  // Nobody carries this action out for the current target.
  action->setVisible(false);
  return false;
}

bool TExActionList::ExecuteAction(TAction *action) {
  return detectors_.CheckAction(action, action->ActionComponent(), true, target_.get());
}

bool TExActionList::BindMenuItem(const QString &name, QAction *item) {
  TAction *action = FindAction(name);
  if (action == nullptr) {
    item->setVisible(false);
    return false;
  }
  // The old tie goes first, otherwise one click would run both the old and the new action.
  delete BindingOf(item);
  auto *binding = new TActionBinding(action, item);
  action->SetActionComponent(item);
  action->Update();
  // Update may leave the action unchanged, and then no changed signal reaches the new binding, so
  // the state is copied once directly.
  binding->Mirror(item);
  return true;
}

bool TExActionList::HandleShortCut(QKeyCombination key) {
  const QKeySequence sequence(key);
  // A key the keyboard map gives no code (an unmapped key, one being rebound) makes an
  // empty sequence, and that equals the shortcut of every action and item that has none.
  if (sequence.isEmpty()) return false;
  QWidget *active = QApplication::focusWidget();
  // The nearest context menu up the parent chain; menus higher up are not asked.
  for (QWidget *w = active; w != nullptr; w = w->parentWidget()) {
    QMenu *menu = GetControlPopupMenu(w);
    if (menu == nullptr) continue;
    // Set before aboutToShow is emitted, so that code filling the menu can already read which
    // widget had the focus.
    menu->setProperty(kPopupComponentProperty, QVariant::fromValue<QObject *>(active));
    if (MenuNeedsFilling(menu)) emit menu->aboutToShow();
    if (QAction *item = FindShortcut(menu, sequence); item != nullptr && item->isEnabled()) {
      item->trigger();
      return true;
    }
    // Without an enabled match in this menu the key still goes on to the named actions below.
    break;
  }
  DetectTarget();
  for (TAction *action : findChildren<TAction *>(QString(), Qt::FindDirectChildrenOnly)) {
    if (action->shortcut() != sequence) continue;
    // The enabled state may date from an earlier target, so it is renewed for the one just
    // detected before it is tested.
    action->Update();
    if (!action->isEnabled()) continue;
    action->Execute();
    return true;
  }
  if (key == QKeyCombination(Qt::Key_F1)) {
    ShowContextHelp();
    // False lets the F1 press travel on to the focused widget although help has been asked for.
    return false;
  }
  return FindKeyHandler(key);
}

bool TExActionList::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() != QEvent::KeyPress) return false;
  // A key travels up the parents when nobody takes it; look at it once, at its receiver.
  QWidget *receiver = QApplication::focusWidget();
  if (receiver == nullptr) receiver = QApplication::activeWindow();
  if (watched != receiver) return false;
  const auto *keyEvent = static_cast<QKeyEvent *>(event);
  switch (keyEvent->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_unknown:
      return false;
    default:
      break;
  }
  // Keys of the numeric pad carry an extra modifier; without removing it, Ctrl with the pad's 5
  // would not equal a shortcut set as Ctrl+5.
  const Qt::KeyboardModifiers modifiers = keyEvent->modifiers() & ~Qt::KeypadModifier;
  return HandleShortCut(QKeyCombination(modifiers, static_cast<Qt::Key>(keyEvent->key())));
}

TExActionList *AcquireExActionList(const void *) {
  TExActionList *&list = Shared();
  if (list == nullptr) list = new TExActionList;
  // Each acquisition needs exactly one release, since the count alone decides when the list is
  // deleted.
  ++list->refCount_;
  return list;
}

void ReleaseExActionList(const void *owner) {
  TExActionList *&list = Shared();
  if (list == nullptr) return;
  // Releasing runs in destructors of the owners; nothing may escape from it.
  GuardBoundary("ReleaseExActionList", [&] {
    --list->refCount_;
    // The owner's handlers go even when others still hold the list, because they may refer to an
    // object that is being destroyed.
    if (owner != nullptr) list->Detectors().RemoveOwner(owner);
    if (list->refCount_ > 0) return;
    std::unique_ptr<TExActionList> last(list);
    // The shared pointer is cleared before last deletes the list at the end of the block, so code
    // run by that destructor finds no list instead of a half-destroyed one.
    list = nullptr;
  });
}

TExActionList *ExActionList() {
  return Shared();
}

bool DetectActionTarget() {
  TExActionList *list = ExActionList();
  if (list == nullptr) return false;
  list->DetectTarget();
  // True says that a list exists, not that a target was found; GetActionTarget tells that.
  return true;
}

TDragBaseObj *GetActionTarget() {
  TExActionList *list = ExActionList();
  return list != nullptr ? list->Target() : nullptr;
}

TDragBaseObj *SetActionTargetElement(TBaseElement *element) {
  TExActionList *list = ExActionList();
  if (list == nullptr) return nullptr;
  auto target = std::make_unique<TDragBaseObj>();
  // A null element still installs a target, one without a main object, which differs from having
  // no target.
  target->SetMainObject(element);
  list->SetTarget(std::move(target));
  return list->Target();
}

bool ExecuteNamedAction(const QString &name) {
  TExActionList *list = ExActionList();
  if (list == nullptr) return false;
  list->DetectTarget();
  return list->ExecuteOnTarget(name);
}

bool ExecuteActionForElement(const QString &name, TBaseElement *element, std::int32_t kind,
                             std::int32_t value) {
  TExActionList *list = ExActionList();
  // The list takes value before kind, the reverse of this function's order; both have the same
  // type, so the compiler would not notice a mix-up.
  return list != nullptr && list->ExecuteForElement(name, element, value, kind);
}

bool RunElementInformation(TBaseElement *element) {
  if (element == nullptr) return false;
  const QString name = QString::fromLatin1(actRunInformationByElement);
  if (!ExecuteActionForElement(name, element, 0, 0)) return false;
  TAction *action = ExActionList()->FindAction(name);
  return action != nullptr && action->isEnabled();
}

bool BindMenuItemAction(const QString &name, QAction *item) {
  TExActionList *list = ExActionList();
  if (list == nullptr) {
    item->setVisible(false);
    return false;
  }
  return list->BindMenuItem(name, item);
}

bool UpdateMenuItemAction(const QString &name, QAction *item) {
  TExActionList *list = ExActionList();
  TAction *action = list != nullptr ? list->FindAction(name) : nullptr;
  const bool handled =
      action != nullptr && list->Detectors().CheckAction(action, item, false, list->Target());
  if (!handled) item->setVisible(false);
  return handled;
}

void FillElementCommandMenu(QMenu *menu, bool detectFirst, int flags) {
  // Must precede the items, because binding or updating them queries the handlers with the current
  // target.
  if (detectFirst) DetectActionTarget();
  EnsureItem(menu, 2, actAddUserToContactList, true);
  // Each separator is ensured after the items of its group, so on a first filling it closes that
  // group: 2, separator, 4, 4, separator and so on.
  EnsureSeparator(menu, 2);
  EnsureItem(menu, 4, actSendMessage, true);
  EnsureItem(menu, 4, actViewHistoryFrom, true);
  EnsureSeparator(menu, 4);
  // With this bit set the call item is not created, and one left from an earlier filling is
  // hidden.
  if (flags & 2) {
    if (QAction *call = FindStaticItem(menu, QString::fromLatin1(actCallToElement)))
      call->setVisible(false);
  } else {
    EnsureItem(menu, 6, actCallToElement, false);
  }
  EnsureItem(menu, 6, actSendEmail, true);
  EnsureItem(menu, 6, actCopyEmail, true);
  EnsureSeparator(menu, 6);
  EnsureItem(menu, 10, actRunInformationByElement, true);
  EnsureSeparator(menu, 10);
}
