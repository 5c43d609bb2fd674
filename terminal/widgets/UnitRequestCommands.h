// TRequestCommands: what the terminal window's request commands do once chosen: withdraw
// or delete, restore and prolong with their confirmations and the online test, the note,
// selecting and matching requests, storing filters, a window like the current one, the
// archive, the clean-ups and the catalog command; and the window's part in the shared
// action list (its five named actions and the drag targets it builds). It owns nothing of
// the window; the host answers for the window's state.
#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QWidget;
class TAction;
class TBaseElement;
class TBaseRequest;
class TDragBaseObj;
class TExActionList;
class TIdJob;
class TTerminalCommandHost;

// The elements requests are selected by.
enum class TSelectBy { Organization, Product, Own, OwnOrganization };
// Which side the matching filter works on.
enum class TMatchOn { Buy, Sale, ActiveArea, InactiveArea };

// The newest first: by start time, then by number, both descending.
void SortNewestFirst(std::vector<TBaseRequest *> &requests);

// "Ворсилон не в сети." and its second line.
QString OfflineText();

class TRequestCommands {
 public:
  explicit TRequestCommands(TTerminalCommandHost &host);
  ~TRequestCommands();
  TRequestCommands(const TRequestCommands &) = delete;
  TRequestCommands &operator=(const TRequestCommands &) = delete;

  // Run around every batch operation: the commands are suspended, and re-evaluated at the
  // end. Set by the command set that owns this.
  std::function<void(bool suspended)> OnSuspend;
  // The two tool buttons of withdrawal, disabled while an unconfirmed withdrawal runs.
  std::function<void()> OnDisableDeleteButtons;

  // The selection, newest first.
  std::vector<TBaseRequest *> Selection() const;
  bool Online() const;

  void DeleteOrWithdraw();
  void Restore();
  void Prolong();
  // The completion of a withdraw or prolong group: a failure is told.
  void JobsDone(TIdJob *job);
  void EditNote();
  // The element the selection uses; none when it cannot be found.
  TBaseElement *SelectionElement(TSelectBy by) const;
  void SelectRequests(TSelectBy by);
  void Match(TMatchOn on);
  void StoreFilters();
  // The name dialog's completion: close false keeps the dialog open; the question about
  // overwriting a set goes under the dialog.
  void FilterNameChosen(const QString &name, bool &close, QWidget *dialog = nullptr);
  void OpenWindowLikeThis();
  void ToggleArchive();
  void DeleteArchive();
  void HalfHourTick();
  void OpenCatalog();

  // --- the shared action list
  void RegisterActions();
  void UnregisterActions();
  void CheckAction(TAction *action, bool &handled, bool execute, TDragBaseObj *target);
  // The object the command or drag applies to; none for controls not of this window.
  std::unique_ptr<TDragBaseObj> DetectDragObject(QWidget *control, bool &handled);
  // The window's item an action mirrors (own, posted and archive windows), by the names of
  // the menu's items; set by the command set.
  std::function<QAction *(const QString &itemName)> FindItem;
  // The host window is the active one (the window's actions apply only then).
  std::function<bool()> IsActiveForm;

 private:
  // The hourglass and the suspended commands for the scope.
  class TBusyScope;

  TTerminalCommandHost &host_;
  TExActionList *actions_ = nullptr;  // acquired by RegisterActions
};
