/*
 * Carries the controller's unread counts to the forums menu, the hot bar and the tray, and turns
 * menu choices into calls of showForumsPage_. Both named actions are answered in CheckAction,
 * which dresses the action when execute is false and runs it when it is true. The controller's
 * OnCounted and the program's events lead to UpdateHotButton, which sums the counts afresh from
 * MenuEntries. The callbacks capture this object, so the destructor takes them back before
 * anything else goes.
 */
#include "forums/widgets/UnitForumActions.h"

#include "catalogs/UnitCatalogElement.h"
#include "catalogs/UnitCatalogFuncs.h"
#include "catalogs/UnitCatalogID.h"
#include "controls/UnitResImages.h"
#include "controls/UnitWTSpeedButton.h"
#include "core/UnitErrorGuard.h"
#include "core/UnitLog.h"
#include "core/UnitOvantHandler.h"
#include "core/widgets/UnitExActions.h"
#include "messenger/UnitHotBar.h"
#include "messenger/UnitInformer.h"

#include <QAction>
#include <QMenu>

namespace {

QIcon ForumImage(const char *group, int frame) {
  QIcon icon;
  if (TResourceImages *images = GetResourceImages())
    images->GetIcon(icon, QString::fromLatin1(group), frame);
  return icon;
}

// The author an element menu offers the notices of: an organisation, a user, a section.
TBaseElement *AuthorOf(TDragBaseObj *target) {
  // A missing target and a target without a main object both give no author, which hides the
  // action in CheckAction.
  TBaseElement *element = target ? target->MainObject() : nullptr;
  if (!element) return nullptr;
  const std::int32_t catalog = element->GetCatalogID();
  return catalog == cidOrgs || catalog == cidUsers || catalog == cidSections ? element : nullptr;
}

}  // namespace

TForumActions::TForumActions(TForumController &controller, TShowForumsPage showForumsPage)
    : controller_(controller),
      showForumsPage_(std::move(showForumsPage)),
      events_(std::make_unique<TOvantEvents>()) {
  TExActionList *list = AcquireExActionList(this);
  list->EnsureAction(QString::fromLatin1(actFillMenuForums), false);
  list->EnsureAction(QString::fromLatin1(actRunBoardBySender), false);
  list->Detectors().Add(this, {},
                        [this](TAction *action, QObject *component, bool &handled, bool execute,
                               TDragBaseObj *target) {
                          CheckAction(action, component, handled, execute, target);
                        });
  controller_.OnCounted = [this] { UpdateHotButton(); };
  events_->OnEvent = [this](QObject *, TMessage &message) {
    GuardBoundary("TForumActions.OnEvent", [&] { HandleEvent(message); }, this);
  };
}

TForumActions::~TForumActions() {
  // The controller outlives this object, so a count finished later would otherwise call into freed
  // memory.
  controller_.OnCounted = {};
  events_->OnEvent = {};
  ReleaseExActionList(this);
}

void TForumActions::FillForumsMenu(QMenu &menu) {
  menu.clear();
  const std::vector<TForumMenuEntry> entries = controller_.MenuEntries();
  bool anyNew = false;
  for (const TForumMenuEntry &entry : entries) {
    // A forum captioned "Sales" with three unread notices becomes "Sales (3)" with the other icon;
    // with none it stays plain "Sales".
    const bool hasNew = entry.NewCount > 0;
    anyNew = anyNew || hasNew;
    QAction *item = menu.addAction(
        hasNew ? ForumImage("FORUM_IMG_EX", 1) : ForumImage("FORUM_IMAGES", 0),
        hasNew ? QStringLiteral("%1 (%2)").arg(entry.Caption).arg(entry.NewCount) : entry.Caption);
    item->setData(entry.ForumId);
    // The id is copied for the handler, since the entries are a local list, gone by the time the
    // item is clicked.
    const std::int32_t id = entry.ForumId;
    connect(item, &QAction::triggered, this, [this, id] {
      if (showForumsPage_) showForumsPage_(id, nullptr);
    });
  }
  // Without a subscribed forum the menu would otherwise begin with a separator.
  if (!entries.empty()) menu.addSeparator();
  QAction *subscription = menu.addAction(ForumImage("FORUM_IMAGES", 4), QStringLiteral("Подписка"));
  subscription->setData(-1);
  connect(subscription, &QAction::triggered, this, [this] {
    if (showForumsPage_) showForumsPage_(-1, nullptr);
  });
  // One forum with unread notices is enough to change the menu's own icon, which CheckAction then
  // copies to the action.
  menu.menuAction()->setIcon(anyNew ? ForumImage("FORUM_IMG_EX", 1) : ForumImage("FORUM_IMAGES", 0));
}

void TForumActions::CheckAction(TAction *action, QObject *component, bool &handled, bool execute,
                                TDragBaseObj *target) {
  const QString name = action->objectName();
  if (name == QLatin1String(actFillMenuForums)) {
    // The action can only be dressed on a menu item; for another component handled stays as it
    // came.
    auto *item = qobject_cast<QAction *>(component);
    if (!item) return;
    handled = true;
    // Running the action does nothing: its items act for themselves once the submenu is open.
    if (execute) return;
    // The item's own submenu, kept by the menu it stands in.
    QMenu *menu = item->menu();
    if (!menu) {
      menu = new QMenu(qobject_cast<QWidget *>(item->parent()));
      item->setMenu(menu);
    }
    FillForumsMenu(*menu);
    action->setText(QStringLiteral("Форумы"));
    action->setIcon(menu->menuAction()->icon());
    // With no subscribed forum the whole item is hidden, "Подписка" included.
    const bool any = !controller_.MenuEntries().empty();
    action->setEnabled(any);
    action->setVisible(any);
  } else if (name == QLatin1String(actRunBoardBySender)) {
    handled = true;
    TBaseElement *author = AuthorOf(target);
    if (execute) {
      // Forum 0 leaves the choice of forum to the page; only the author is given.
      if (author && showForumsPage_) showForumsPage_(0, author);
      return;
    }
    action->setIcon(ForumImage("FORUM_IMAGES", 0));
    action->setText(author ? QStringLiteral("Объявления от ") + GetElementCaptionQuoted(author)
                           : QStringLiteral("Объявления от"));
    action->setEnabled(author != nullptr);
    action->setVisible(author != nullptr);
  }
}

void TForumActions::UpdateHotButton() {
  int unread = 0;
  for (const TForumMenuEntry &entry : controller_.MenuEntries()) unread += entry.NewCount;
  SetHotButtonActive(kForumsHotButton, unread > 0);
  THotBar *bar = GetHotBar();
  THotButtonInfo *info = bar ? bar->FindByKind(kForumsHotButton) : nullptr;
  const QString hint = unread > 0 ? QStringLiteral("Форумы: непрочитанных объявлений %1").arg(unread)
                                   : QStringLiteral("Форумы");
  // The hot bar, its entry and the entry's button can each be absent; the hint is then set nowhere
  // and the log gives the bare count.
  const bool shown = info && info->Button();
  if (shown) info->Button()->setToolTip(hint);
  // The log tells what the button shows, so a run can be followed without a screen.
  if (unread != shownCount_) {
    // It starts at -1, which no sum of counts equals, so that the first count is logged even when
    // it is 0.
    shownCount_ = unread;
    WriteLog(shown ? QStringLiteral("Кнопка \"%1\"%2").arg(hint, info->Active() ? QStringLiteral(" горит")
                                                                                  : QString())
                   : QStringLiteral("Непрочитанных объявлений: %1").arg(unread));
  }
}

void TForumActions::HandleEvent(TMessage &message) {
  switch (message.Msg) {
    case evFillHotMenu:
      if (message.WParam != kForumsHotButton) break;
      if (QMenu *menu = message.Data.As<QMenu>()) FillForumsMenu(*menu);
      break;
    case evElementStateChanged:
      if (message.WParam == cidForums) UpdateHotButton();
      break;
    case evUserDatabaseOpened:
      // Another database may hold the same count; the reset to -1 gets it logged all the same.
      shownCount_ = -1;
      UpdateHotButton();
      break;
    default:
      break;
  }
}

// The forum's id is both the first and the last argument, and RemoveImportantNotice passes the
// same three values to name the same notice.
void TForumInformerTray::ShowImportantNotice(std::int32_t forumId, const QString &forumCaption) {
  AddInformer(forumId, ikForumNotice, forumId,
              QStringLiteral("Важное объявление в форуме \"%1\"").arg(forumCaption));
}

void TForumInformerTray::RemoveImportantNotice(std::int32_t forumId) {
  RemoveInformer(forumId, ikForumNotice, forumId);
}
