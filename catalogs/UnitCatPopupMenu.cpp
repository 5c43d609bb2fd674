/*
 * One menu adapts itself to whichever control it opens for. PopupMenuFor stores the control in a
 * property and opens the menu; aboutToShow then runs DoPopup, which walks from that control up to
 * its view, shows or hides the search and collapse items, and binds the action items. The view
 * found is kept in popupView_, and ItemClick acts on it. BuildItems has to run before the first
 * popup, since the constructor adds no items.
 */
#include "catalogs/UnitCatPopupMenu.h"

#include "catalogs/UnitBaseCatContainer.h"
#include "catalogs/UnitBaseCatView.h"
#include "controls/UnitExpandStorage.h"
#include "controls/UnitResImages.h"
#include "controls/UnitSimple.h"
#include "controls/UnitWTSpeedButton.h"
#include "core/UnitErrorGuard.h"
#include "core/widgets/UnitExActions.h"

#include <QAbstractScrollArea>
#include <QMenu>

namespace {

// Object names that tie the items together: BuildItems assigns them, SetItemState finds an item by
// them, and ItemClick tells the commands apart by them.
const QString kSearchItem = QStringLiteral("miSearchElement");
const QString kCollapseItem = QStringLiteral("miTogleExpandAll");

}  // namespace

TActMenuItem::TActMenuItem(const QString &actionName, QObject *parent)
    : TExMenuItem(QString(), parent), ActionName(actionName) {}

TExVSTree *CatViewTree(const TBaseCatView *view) {
  return view ? view->findChild<TExVSTree *>(QStringLiteral("VirtualTree")) : nullptr;
}

TCatMenuCommands CatMenuCommandsFor(const TBaseCatView *view) {
  TCatMenuCommands commands;
  if (!view) return commands;
  // Shown as the view's own settings say, whether or not its window is on screen yet.
  commands.Search = !view->SearchButton()->isHidden() && !view->ClientPanel()->isHidden();
  const TExVSTree *tree = CatViewTree(view);
  // A view without a catalog tree, or whose tree shows no expand buttons, has nothing to collapse.
  commands.Collapse = tree && TreeShowsButtons(tree);
  return commands;
}

TDefCatPopupMenu::TDefCatPopupMenu(QWidget *parent) : TExPopupMenu(parent) {
  // The signal comes before the menu is drawn, so the item states set by DoPopup are the ones the
  // user sees.
  connect(this, &QMenu::aboutToShow, this, [this] {
    GuardBoundary("TDefCatPopupMenu.DoPopup", [&] { DoPopup(this); });
  });
}

void TDefCatPopupMenu::BuildItems() {
  SetImages(GetResImageList());
  // Deletes the items of an earlier call, which the menu owns, so building twice gives no
  // duplicates.
  clear();
  for (const char *name : {actRunInExCalculator, actRunInformationByElement}) {
    auto *item = new TActMenuItem(QString::fromLatin1(name), this);
    // Items start hidden; what appears is decided anew at each popup.
    item->setVisible(false);
    addAction(item);
  }
  addSeparator();
  auto addCommand = [this](const QString &name, const QString &caption) {
    auto *item = new TExMenuItem(caption, this);
    item->setObjectName(name);
    item->setVisible(false);
    connect(item, &QAction::triggered, this, [this, item] {
      GuardBoundary("TDefCatPopupMenu.ItemClick", [&] { ItemClick(item); });
    });
    addAction(item);
    return item;
  };
  addCommand(kSearchItem, QStringLiteral("Поиск"))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
  addSeparator();
  addCommand(kCollapseItem, QStringLiteral("Свернуть подкаталоги"));
}

// For a tree inside a client panel the walk goes tree, panel, view. Without a stored control, or
// with no view among its ancestors, the result is null and the menu's own commands stay hidden.
TBaseCatView *TDefCatPopupMenu::GetView() const {
  auto *control = qobject_cast<QWidget *>(property("PopupComponent").value<QObject *>());
  for (QWidget *w = control; w; w = w->parentWidget())
    if (auto *view = dynamic_cast<TBaseCatView *>(w)) return view;
  return nullptr;
}

void TDefCatPopupMenu::SetItemState(const QString &itemName, bool visible, int imageFrame,
                                    const QString &imageName, bool enabled) {
  // Direct children only, so an item of the same name deeper in the object tree is not touched. An
  // unknown name is ignored.
  auto *item = findChild<QAction *>(itemName, Qt::FindDirectChildrenOnly);
  if (!item) return;
  item->setVisible(visible);
  // A hidden item keeps its old enabled state and image; both are set again when it is next shown.
  if (!visible) return;
  item->setEnabled(enabled);
  if (auto *ex = dynamic_cast<TExMenuItem *>(item))
    ex->SetImageIndex(imageName.isEmpty() ? -1 : GetResImageIndex(imageName, imageFrame));
}

void TDefCatPopupMenu::DoPopup(QObject *) {
  TBaseCatView *view = GetView();
  popupView_ = view;
  const TCatMenuCommands commands = CatMenuCommandsFor(view);
  SetItemState(kSearchItem, commands.Search, 0, QStringLiteral("BTN_SEARCH"), true);
  SetItemState(kCollapseItem, commands.Collapse, 0, QString(), true);
  // For a catalog tree the target is its focused element.
  DetectActionTarget();
  // By class, not by meta-object: the plain command items share the item's meta-object.
  for (QAction *item : actions())
    if (auto *act = dynamic_cast<TActMenuItem *>(item)) BindMenuItemAction(act->ActionName, act);
}

void TDefCatPopupMenu::ItemClick(QAction *item) {
  // Null before the first popup and after the view was destroyed; CatViewTree then gives no tree
  // and the click does nothing.
  TBaseCatView *view = popupView_;
  TExVSTree *tree = CatViewTree(view);
  if (!item || !tree) return;
  if (item->objectName() == kSearchItem) {
    // The shortcut reaches a hidden item too: a view without a search button has none.
    if (CatMenuCommandsFor(view).Search) view->SearchButton()->Click();
  } else if (item->objectName() == kCollapseItem) {
    CollapseTree(tree);
  }
}

void AttachPopupMenu(QWidget *control, QMenu *menu) {
  if (!control || !menu) return;
  control->setContextMenuPolicy(Qt::CustomContextMenu);
  SetControlPopupMenu(control, menu);
  // The menu is the connection's context object, so Qt drops the connection when either the
  // control or the menu is destroyed, and the captured pointers are not used after that.
  QObject::connect(control, &QWidget::customContextMenuRequested, menu,
                   [control, menu](const QPoint &pos) {
                     // A scroll area reports the place in its viewport.
                     auto *area = qobject_cast<QAbstractScrollArea *>(control);
                     const QWidget *from = area ? area->viewport() : control;
                     PopupMenuFor(control, menu, from->mapToGlobal(pos));
                   });
}

void PopupMenuFor(QWidget *control, QMenu *menu, const QPoint &globalPos) {
  if (!menu) return;
  // Must precede popup(), which emits aboutToShow: DoPopup reads this property through GetView,
  // and in the reverse order it would work on the control of the previous popup.
  menu->setProperty("PopupComponent", QVariant::fromValue<QObject *>(control));
  menu->popup(globalPos);
}
