// TControlMenuLink: a terminal's "information" link menus, built from a server-side
// setting of numbered items and put into the menu items, pop-up menus and tool buttons
// it is given. A chosen link is opened with the user's and the session's ids filled in;
// the session id only ever goes to an https address of the service's own hosts.
#pragma once

#include "core/UnitServiceLinks.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class TDESkin;
class TFrameCatalogTerminal;
class TIniFile;

// No definition is read beyond this many items, whatever count it names.
inline constexpr int kMaxLinkMenuItems = 256;
// The item count of a parsed definition: "Count_menuitems", or the next value of that
// name when the first is 0 or absent; bounded by kMaxLinkMenuItems - 1.
int LinkMenuItemCount(const TDESkin &definition);

class TControlMenuLink : public QObject {
 public:
  explicit TControlMenuLink(QObject *owner = nullptr);
  ~TControlMenuLink() override;

  // Menu items (QAction), pop-up menus (QMenu) and tool buttons (QAbstractButton), in
  // order; not owned.
  void SetMenuItems(const std::vector<QObject *> &items);
  std::vector<QObject *> Targets() const;
  TFrameCatalogTerminal *Terminal() const { return terminal_; }
  void SetTerminal(TFrameCatalogTerminal *terminal);

  void Rebuild();
  // The definition: the setting named after the terminal; empty on any failure.
  QString GetMenuText() const;
  void ApplyMenuText(const QString &text);
  void BuildMenu(QObject *target, const QString &text, bool targetIsMenuItem);
  void ItemClick(QObject *sender);

  // Read from the program-wide settings when the component is made.
  const QStringList &AllowedHosts() const { return allowedHosts_; }
  void SetAllowedHosts(const QStringList &hosts) { allowedHosts_ = hosts; }
  // The address a click on item number k opens; empty when it must not be opened.
  QString LinkForItem(const QString &definition, int k) const;

 private:
  QMenu *SubMenuOf(QAction *item, QWidget *menuParent);

  std::vector<QPointer<QObject>> targets_;
  TFrameCatalogTerminal *terminal_ = nullptr;
  QStringList allowedHosts_;
  // The sub-menus made for menu-item targets; nested ones belong to these.
  std::map<const QObject *, std::unique_ptr<QMenu>> targetMenus_;
};
