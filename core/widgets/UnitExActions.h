// TDragBaseObj, TAction, TDetectDragObjEvents, TMenuItemStaticAction and TExActionList,
// named actions through which windows of different subsystems invoke each other's
// commands: one shared list of actions by name, the detectors that find what a command
// applies to, the application-wide shortcut handling and the element command menu.
#pragma once

#include <QAction>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/UnitElementCatalogID.h"

class QMenu;
class QWidget;
class TBaseElement;
class TExActionList;

inline constexpr char actSendMessage[] = "actSendMessage";
inline constexpr char actSendMessageDefText[] = "actSendMessageDefText";
inline constexpr char actSendEmail[] = "actSendEmail";
inline constexpr char actCopyEmail[] = "actCopyEmail";
inline constexpr char actViewHistoryFrom[] = "actViewHistoryFrom";
inline constexpr char actSetLiveMessage[] = "actSetLiveMessage";
inline constexpr char actSetLiveMessageElement[] = "actSetLiveMessageElement";
inline constexpr char actCancelUserRename[] = "actCancelUserRename";
inline constexpr char actRunInformationByElement[] = "actRunInformationByElement";
inline constexpr char actRunInformationForm[] = "actRunInformationForm";
inline constexpr char actAddUserToContactList[] = "actAddUserToContactList";
inline constexpr char actEditPhoneContact[] = "actEditPhoneContact";
inline constexpr char actCallToElement[] = "actCallToElement";
inline constexpr char actShowSIPPhone[] = "actShowSIPPhone";
inline constexpr char actFillMenuForums[] = "actFillMenuForums";
inline constexpr char actRunBoardBySender[] = "actRunBoardBySender";
inline constexpr char actNewRequestByElement[] = "actNewRequestByElement";
inline constexpr char actRunInExCalculator[] = "actRunInExCalculator";
inline constexpr char actOpenOwnRequestsActTer[] = "actOpenOwnRequestsActTer";
inline constexpr char actOpenPostedRequestsActTer[] = "actOpenPostedRequestsActTer";
inline constexpr char actOpenDeletedRequestsActTer[] = "actOpenDeletedRequestsActTer";

// The object a named action or a drag applies to. Elements are held, not owned.
class TDragBaseObj {
 public:
  explicit TDragBaseObj(QObject *sender = nullptr) : Sender(sender) {}

  void AddObject(TBaseElement *object, bool unique);
  void ClearObjects();
  void SetMainObject(TBaseElement *object);
  TBaseElement *MainObject() const;
  TBaseElement *GetObject(int index) const { return objects_.at(static_cast<size_t>(index)); }
  int Count() const { return static_cast<int>(objects_.size()); }
  int IndexOf(const TBaseElement *object) const;
  void RemoveObject(const TBaseElement *object);
  TBaseElement *FindByCatalog(std::int32_t catalogId) const;
  // Appends the held elements of the catalog (with unique, only those not in the list yet);
  // returns how many it appended, or without a list how many match.
  int CollectByCatalog(std::vector<TBaseElement *> *list, std::int32_t catalogId,
                       bool unique) const;
  int CountInCatalogs(const std::vector<std::int32_t> &catalogIds) const;

  QObject *Sender;
  std::int32_t ElementID = 0;
  QString Text;
  std::int32_t Value = 0;
  std::int32_t Kind = 0;
  QStringList Strings;

 private:
  std::vector<TBaseElement *> objects_;
  bool mainObjectSet_ = false;
};

// A named action. Updates and executions go through the shared list first.
class TAction : public QAction {
 public:
  TAction(const QString &name, TExActionList *list);

  bool Update();
  bool Execute();
  QObject *ActionComponent() const { return actionComponent_; }
  void SetActionComponent(QObject *component) { actionComponent_ = component; }
  TExActionList *ActionList() const { return list_; }

  std::function<void(TAction *action)> OnUpdate;
  std::function<void(TAction *action)> OnExecute;

 private:
  TExActionList *list_;
  QPointer<QObject> actionComponent_;
};

// Finds the target under (or dragged from) the control: sets result and fills target,
// creating it when none is given.
using TDetectTargetEvent = std::function<void(QObject *sender, QWidget *control, bool &result,
                                              std::unique_ptr<TDragBaseObj> &target)>;
// Execute false: whether the action applies to the target, by setting its caption, icon,
// enabled state, shortcut and visibility; execute true: carries it out. Sets handled when
// it took charge.
using TCheckActionEvent = std::function<void(TAction *action, QObject *component, bool &handled,
                                             bool execute, TDragBaseObj *target)>;

struct TDetectDragObjEventRec {
  TDetectTargetEvent DetectHandler;
  TCheckActionEvent ActionHandler;
  const void *Owner = nullptr;
};

class TDetectDragObjEvents {
 public:
  void Add(const void *owner, TDetectTargetEvent detect, TCheckActionEvent action);
  void RemoveOwner(const void *owner);
  // Records in registration order until one answers; one that throws is skipped.
  bool DetectTarget(QObject *sender, QWidget *control, std::unique_ptr<TDragBaseObj> &target);
  bool CheckAction(TAction *action, QObject *component, bool execute, TDragBaseObj *target);
  int Count() const { return static_cast<int>(records_.size()); }

 private:
  std::vector<TDetectDragObjEventRec> records_;
};

// A menu item of the element command menu, found again by its action name.
class TMenuItemStaticAction : public QAction {
 public:
  TMenuItemStaticAction(const QString &actionName, QObject *parent);
  const QString &ActionName() const { return actionName_; }

 private:
  QString actionName_;
};

// Menu items carry a group, as the command menu orders them, in this dynamic property.
void SetMenuItemGroup(QAction *item, int group);
int MenuItemGroup(const QAction *item);
// A control's context menu, for the shortcuts its items carry. Cleared when the menu goes.
void SetControlPopupMenu(QWidget *control, QMenu *menu);
QMenu *GetControlPopupMenu(const QWidget *control);

class TExActionList : public QObject {
 public:
  TExActionList();
  ~TExActionList() override;

  TAction *EnsureAction(const QString &name, bool updateNow,
                        std::function<void(TAction *)> onUpdate = {},
                        std::function<void(TAction *)> onExecute = {});
  TAction *FindAction(const QString &name) const;
  TDetectDragObjEvents &Detectors() { return detectors_; }

  void DetectTarget();
  void SetTarget(std::unique_ptr<TDragBaseObj> target);
  TDragBaseObj *Target() const { return target_.get(); }

  bool Execute(const QString &name, QObject *component, TDragBaseObj *target);
  bool ExecuteOnTarget(const QString &name);
  bool ExecuteForElement(const QString &name, TBaseElement *element, std::int32_t value,
                         std::int32_t kind);
  // Asked by every update and execution of one of the list's actions.
  bool UpdateAction(TAction *action);
  bool ExecuteAction(TAction *action);
  bool BindMenuItem(const QString &name, QAction *item);
  // The application's shortcut handling; true when the key was used.
  bool HandleShortCut(QKeyCombination key);

  std::int32_t RefCount() const { return refCount_; }

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  friend TExActionList *AcquireExActionList(const void *owner);
  friend void ReleaseExActionList(const void *owner);

  std::int32_t refCount_ = 0;
  TDetectDragObjEvents detectors_;
  std::unique_ptr<TDragBaseObj> target_;
};

TExActionList *AcquireExActionList(const void *owner);
void ReleaseExActionList(const void *owner);
TExActionList *ExActionList();

bool DetectActionTarget();
TDragBaseObj *GetActionTarget();
TDragBaseObj *SetActionTargetElement(TBaseElement *element);
bool ExecuteNamedAction(const QString &name);
bool ExecuteActionForElement(const QString &name, TBaseElement *element, std::int32_t kind,
                             std::int32_t value);
bool RunElementInformation(TBaseElement *element);
bool BindMenuItemAction(const QString &name, QAction *item);
bool UpdateMenuItemAction(const QString &name, QAction *item);
// Flag bit 2: the call item is not created, an existing one only hidden.
void FillElementCommandMenu(QMenu *menu, bool detectFirst, int flags);
