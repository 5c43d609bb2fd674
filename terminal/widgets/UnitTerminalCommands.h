// TTerminalCommands: every command of the terminal window's main menu, request pop-up menu
// and tool bar as a QAction named as the window's item, with its caption, key and the rules
// that enable, show and caption it when its menu opens; InvalidateCommands re-evaluates the
// request commands against the terminal after every change. What the request commands do
// lives in TRequestCommands, which this owns; the host is the window.
//
// Suspension: suspended --every batch operation ends--> live; while suspended,
// InvalidateCommands does nothing, and the end of the operation runs it once.
#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class QWidget;
class QMenuBar;
class QToolBar;
class TBaseRequest;
class TRequestCommands;
class TTerminalCommandHost;

// Items of a menu counted for its columns: every item but the separators.
inline constexpr int kMenuColumnItems = 30;
// The property a menu item carries while it starts a new column.
inline constexpr char kColumnBreakProperty[] = "ColumnBreak";

// Walks the menu's items counting those that are not separators; after each, the item
// starts a new column when the count is a multiple of n (and the count restarts), else
// its column break is cleared.
void SplitMenuColumns(QMenu *menu, int n);

class TTerminalCommands : public QObject {
 public:
  explicit TTerminalCommands(TTerminalCommandHost &host, QObject *parent = nullptr);
  ~TTerminalCommands() override;

  // Each fills what the host hands over; the menus and the bar stay the host's.
  void FillMenuBar(QMenuBar *bar);
  void FillPopupMenu(QMenu *menu);
  void FillToolBar(QToolBar *bar);

  // The item of that component name ("miBackReq", "mipBackReq", "tbBack"); none when unknown.
  QAction *Item(const QString &name) const;
  // The menu of that component name ("miRequests", "pMenuRq", ...), once filled.
  QMenu *Menu(const QString &name) const;
  TRequestCommands &Requests() const { return *requests_; }

  // The request commands' state from the terminal, for the current request and the
  // selection; nothing while suspended.
  void InvalidateCommands();
  bool CommandsSuspended() const { return suspended_ > 0; }
  void SetCommandsSuspended(bool suspended);

  // The opening rules of each menu; run when the menu is about to show.
  void SystemMenuOpening();
  void OpenMenuOpening();
  void ViewMenuOpening();
  void FiltersMenuOpening();
  void ServiceMenuOpening();
  void WindowMenuOpening();
  void PopupMenuOpening();

 private:
  QAction *Add(const QString &name, const QString &caption, const QString &key = QString());
  QAction *AddTo(QMenu *menu, const QString &name, const QString &caption,
                 const QString &key = QString());
  QMenu *NewMenu(QWidget *parent, const QString &name, const QString &caption);
  void On(const QString &name, std::function<void()> handler);
  void MakeActions();
  void ApplyState(int code, const std::vector<QString> &items, bool visibilityFollows,
                  const std::vector<TBaseRequest *> &list, TBaseRequest *current);

  void ToggleFilterGroup(int side);
  void ViewOnly(int side);
  void PopupToggleViewType();
  void PopupToggleFilterGroup();
  void ShowAbout();

  TTerminalCommandHost &host_;
  std::unique_ptr<TRequestCommands> requests_;
  QHash<QString, QPointer<QMenu>> menus_;  // by component name; the host's bar owns them
  int suspended_ = 0;
};
