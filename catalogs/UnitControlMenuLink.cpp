#include "catalogs/UnitControlMenuLink.h"

#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitFrameCatalogTerminal.h"
#include "connection/UnitOnlineClient.h"
#include "connection/UnitRegContainer.h"
#include "controls/UnitDESkin.h"
#include "controls/UnitImageList.h"
#include "controls/UnitOvantManager.h"
#include "controls/UnitResImages.h"
#include "core/UnitErrorGuard.h"
#include "core/UnitLog.h"
#include "core/base/UnitOvantSystem.h"

#include <QAbstractButton>
#include <QIcon>
#include <QAction>
#include <QMenu>
#include <QPixmap>

#include <algorithm>

namespace {


QString ItemValue(const TDESkin &definition, const char *prefix, int k) {
  return definition.GetValue(QLatin1String(prefix) + QString::number(k));
}

TDESkin ParseDefinition(const QString &text) {
  // A bare list of values reads as the value block it stands for.
  return TDESkin(text.contains(QLatin1String("<edit ")) ? text
                                                        : QStringLiteral("<edit >") + text);
}

QString SessionIdText() {
  const TOnlineClient *client = GetOnlineClient();
  return QString::number(client ? static_cast<std::uint32_t>(client->WebID()) : 0u);
}

QIcon InfoIcon() {
  const int index = GetResImageIndex(QStringLiteral("TERMINAL_INFO"), 0);
  const TImageList *images = GetResImageList();
  if (index < 0 || !images) return {};
  return QIcon(QPixmap::fromImage(images->Image(index)));
}

}  // namespace

int LinkMenuItemCount(const TDESkin &definition) {
  // Names are kept in lower case, so the upper-case spelling and its lower-case fallback
  // are two entries of one name: the first that gives a count wins.
  const QString name = QStringLiteral("count_menuitems");
  int count = 0;
  for (int i = 0; i < definition.Count() && count <= 0; ++i) {
    if (definition.Items(i).Name == name) count = definition.Items(i).Value.trimmed().toInt();
  }
  return std::clamp(count, 0, kMaxLinkMenuItems - 1);
}

TControlMenuLink::TControlMenuLink(QObject *owner) : QObject(owner) {
  allowedHosts_ = InfoLinkHosts();
}

TControlMenuLink::~TControlMenuLink() = default;

void TControlMenuLink::SetMenuItems(const std::vector<QObject *> &items) {
  targets_.clear();
  for (QObject *item : items) targets_.emplace_back(item);
}

std::vector<QObject *> TControlMenuLink::Targets() const {
  std::vector<QObject *> out;
  for (const QPointer<QObject> &target : targets_)
    if (target) out.push_back(target.data());
  return out;
}

void TControlMenuLink::SetTerminal(TFrameCatalogTerminal *terminal) {
  terminal_ = terminal;
  Rebuild();
}

void TControlMenuLink::Rebuild() {
  ApplyMenuText(GetMenuText());
}

QString TControlMenuLink::GetMenuText() const {
  return GuardedValue("TControlMenuLink.GetMenuText", QString(), [this] {
    TBaseCatalogClient *client = terminal_ ? terminal_->CatalogClient() : nullptr;
    if (!client) return QString();
    return client->GetSettingText(terminal_->TerminalName().toUpper() +
                                  QStringLiteral("_INFO_MENUITEMS"));
  });
}

void TControlMenuLink::ApplyMenuText(const QString &text) {
  const bool any = !text.isEmpty();
  for (QObject *target : Targets()) {
    if (auto *item = qobject_cast<QAction *>(target)) {
      item->setVisible(any);
      if (any) BuildMenu(item, text, true);
    } else if (auto *menu = qobject_cast<QMenu *>(target)) {
      if (any) BuildMenu(menu, text, false);
    } else if (auto *button = qobject_cast<QAbstractButton *>(target)) {
      button->setVisible(any);
    }
  }
}

QMenu *TControlMenuLink::SubMenuOf(QAction *item, QWidget *menuParent) {
  if (QMenu *menu = item->menu()) return menu;
  auto *menu = new QMenu(menuParent);  // the root menu owns the nested ones
  item->setMenu(menu);
  return menu;
}

void TControlMenuLink::BuildMenu(QObject *target, const QString &text, bool targetIsMenuItem) {
  auto *item = targetIsMenuItem ? qobject_cast<QAction *>(target) : nullptr;
  QMenu *root = targetIsMenuItem ? nullptr : qobject_cast<QMenu *>(target);
  if (item) {
    std::unique_ptr<QMenu> &owned = targetMenus_[item];
    if (!owned) owned = std::make_unique<QMenu>();
    root = owned.get();
    item->setMenu(root);
  }
  if (!root) return;
  // Clearing deletes the items (and with them their nested menus) the root owns.
  root->clear();
  for (QMenu *nested : root->findChildren<QMenu *>(Qt::FindDirectChildrenOnly)) delete nested;

  if (item) item->setVisible(!text.isEmpty());
  if (text.isEmpty()) return;
  const TDESkin definition = ParseDefinition(text);
  const int count = LinkMenuItemCount(definition);
  if (count == 0) {
    if (item) item->setVisible(false);
    return;
  }
  const QIcon icon = InfoIcon();
  for (int k = 0; k <= count; ++k) {
    QMenu *parentMenu = root;
    const int level = ItemValue(definition, "level_", k).trimmed().toInt();
    if (level > 0 && !root->actions().isEmpty()) {
      // The level's parent: the last item, then level - 1 times its last child.
      QAction *parentItem = root->actions().constLast();
      for (int step = 1; step < level && parentItem->menu() && !parentItem->menu()->actions().isEmpty();
           ++step)
        parentItem = parentItem->menu()->actions().constLast();
      parentMenu = SubMenuOf(parentItem, root);
    }
    auto *entry = new QAction(ItemValue(definition, "caption_", k), parentMenu);
    entry->setObjectName(QStringLiteral("miURLItem%1").arg(k));
    entry->setData(k);
    const QString pattern = ItemValue(definition, "url_place_", k);
    if (!pattern.isEmpty()) {
      // What the item leads to stays visible before it is followed.
      entry->setStatusTip(pattern);
      entry->setToolTip(pattern);
      connect(entry, &QAction::triggered, this, [this, entry] {
        GuardBoundary("TControlMenuLink.ItemClick", [&] { ItemClick(entry); }, this);
      });
    }
    const int imageIndex = definition.Find(QStringLiteral("imgind_%1").arg(k), false);
    if (imageIndex >= 0 && definition.Items(imageIndex).Value.trimmed() != u"-1")
      entry->setIcon(icon);
    parentMenu->addAction(entry);
  }
}

QString TControlMenuLink::LinkForItem(const QString &definition, int k) const {
  QString url = ItemValue(ParseDefinition(definition), "url_place_", k);
  if (url.isEmpty()) return {};
  url.replace(QLatin1String("__ID__"),
              QString::number(terminal_ ? terminal_->CurrentUserID() : 0));
  url.replace(QLatin1String("__PLATFORMS__"), GetProductKindList());
  if (!url.contains(kSessionPlaceholder)) return url;
  // The session id signs the user in: it goes to the service's own https hosts only, and
  // a link that asks for it anywhere else is not followed at all.
  QString filled = url;
  filled.replace(kSessionPlaceholder, SessionIdText());
  if (IsServiceLink(filled, allowedHosts_)) return filled;
  WriteLog(QStringLiteral("Ссылка меню не открыта: сессия не передаётся на адрес ") + url);
  return {};
}

void TControlMenuLink::ItemClick(QObject *sender) {
  auto *item = qobject_cast<QAction *>(sender);
  if (!item) return;
  const QString url = LinkForItem(GetMenuText(), item->data().toInt());
  if (url.isEmpty()) return;
  RegisterRichControl(nullptr);
  const TScopeExit release([] { UnregisterRichControl(nullptr); });
  // Everything else goes through the one link opener and its rules on what may open.
  GetOvantManager()->OpenLink(nullptr, url);
}
