/*
 * Builds the terminal window's menus, pop-up menu and tool bar over one set of named actions and
 * keeps their enabled, visible, checked and caption state in step with the current window and
 * request. The constructor makes the fixed actions and connects their handlers; the Fill methods
 * then only place them, finding each by name. Handlers pass the work on to the host or to the
 * request commands. State is refreshed along two paths: InvalidateCommands asks the terminal what
 * may be done with the selected requests, and the opening rules run just before a menu shows. A
 * suspend count holds back the first path while a longer command runs.
 */
#include "terminal/widgets/UnitTerminalCommands.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>
#include <QTimer>
#include <QToolBar>
#include <QWidget>

#include "catalogs/UnitCatalogElement.h"
#include "catalogs/UnitCatalogUsers.h"
#include "core/UnitErrorGuard.h"
#include "core/UnitLog.h"
#include "core/base/UnitOvantSystem.h"
#include "core/widgets/UnitExActions.h"
#include "terminal/UnitBaseElements.h"
#include "terminal/UnitBaseRequest.h"
#include "terminal/UnitTerminalOptions.h"
#include "terminal/UnitTerminalView.h"
#include "terminal/widgets/UnitRequestCommands.h"
#include "terminal/widgets/UnitTerminalCommandHost.h"

namespace {

// 30 minutes * 60 seconds * 1000 milliseconds.
constexpr int kHalfHourMs = 1800000;
// Marks the favourite items in the open menu; the element's place in the favourites list follows,
// as in mi_OpenFormByEmitent__3. OpenMenuOpening finds the items of the previous opening by this
// prefix, so no fixed item may start with it.
const QString kFavoritePrefix = QStringLiteral("mi_OpenFormByEmitent__");

// The five pop-up items the shared action list fills, with their actions.
const std::pair<const char *, const char *> kActionItems[] = {
    {"miSendMessageByRequest", actSendMessageDefText},
    {"miSendMessageForUser", actSendMessage},
    {"miViewMsgHistory", actViewHistoryFrom},
    {"miOpenInCalc", actRunInExCalculator},
    {"miActOpenCat", actRunInformationByElement},
};

// The leading blank lets the result be appended straight to a caption.
QString Quoted(const QString &text) {
  return QStringLiteral(" \"%1\"").arg(text);
}

// The menu bar's top-level items: the whole item in the highlight colour with a white
// caption while selected, else in the button face with a black one; one centred line.
class TMenuBarItemStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;

  // Only menu bar items are painted here; every other element, and an option of another type, goes
  // to the base style unchanged.
  void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                   const QWidget *widget) const override {
    const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
    if (element != CE_MenuBarItem || !item) {
      QProxyStyle::drawControl(element, option, painter, widget);
      return;
    }
    const bool selected = item->state & (State_Selected | State_Sunken);
    // The painter is shared with whatever is drawn next, so the pen set below must not outlast
    // this item.
    painter->save();
    painter->fillRect(item->rect, item->palette.color(selected ? QPalette::Highlight
                                                               : QPalette::Button));
    painter->setPen(selected ? Qt::white : Qt::black);
    // TextShowMnemonic turns the ampersand of a caption such as &Вид into an underline; without it
    // the ampersand itself would be drawn.
    painter->drawText(item->rect, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic,
                      item->text);
    painter->restore();
  }
};

}  // namespace

// Sets the column-break property on each n-th item and clears it on the others, without counting
// separators. With n = 3 and seven items, the third and the sixth are marked. Hidden items count
// as well. The menu itself is not rearranged here, so the property has to be read by whoever lays
// the menu out.
void SplitMenuColumns(QMenu *menu, int n) {
  // A zero n would divide by zero in the remainder below.
  if (!menu || n <= 0) return;
  int count = 0;
  for (QAction *item : menu->actions()) {
    if (item->isSeparator() || item->text() == QLatin1String("-")) continue;
    ++count;
    const bool breaks = count % n == 0;
    // The false value is written too: fixed items live through many openings, and one that was a
    // break last time may not be one now that the items around it have changed.
    item->setProperty(kColumnBreakProperty, breaks);
    if (breaks) count = 0;
  }
}

TTerminalCommands::TTerminalCommands(TTerminalCommandHost &host, QObject *parent)
    : QObject(parent), host_(host), requests_(std::make_unique<TRequestCommands>(host)) {
  // The request commands reach back through these callbacks. They look items up by name at the
  // moment they run, so they can be set before MakeActions has created any item.
  requests_->OnSuspend = [this](bool suspended) { SetCommandsSuspended(suspended); };
  requests_->OnDisableDeleteButtons = [this] {
    for (const char *name : {"tbDelete", "tbBack"})
      if (QAction *item = Item(QString::fromLatin1(name))) item->setEnabled(false);
  };
  requests_->FindItem = [this](const QString &name) { return Item(name); };
  // Without a host window the form counts as inactive.
  requests_->IsActiveForm = [this] {
    QWidget *window = host_.HostWidget();
    return window && window->isActiveWindow();
  };
  // Must come after requests_ exists, because many handlers keep a reference to that object, and
  // before RegisterActions, so that registration finds the items in place.
  MakeActions();
  auto *timer = new QTimer(this);
  timer->setObjectName(QStringLiteral("TimerHalfHour"));
  timer->setInterval(kHalfHourMs);
  // The timer is a child and this object is also the connection's context, so no tick can arrive
  // once the object is gone.
  connect(timer, &QTimer::timeout, this, [this] {
    GuardBoundary("TTerminalCommands.TimerHalfHour", [&] { requests_->HalfHourTick(); }, this);
  });
  timer->start();
  requests_->RegisterActions();
}

// Unregistering happens in the destructor's body because requests_ is still alive there. The
// members go next, and the actions, being QObject children, only after them.
TTerminalCommands::~TTerminalCommands() {
  requests_->UnregisterActions();
}

// Looks among direct children only, so it finds what Add made but not the favourite items, which
// belong to their menu. An unknown name gives null, and many callers use the result unchecked, so
// a name used with Item has to match the table in MakeActions letter for letter.
QAction *TTerminalCommands::Item(const QString &name) const {
  return findChild<QAction *>(name, Qt::FindDirectChildrenOnly);
}

// Null for a name that was never registered. The opening rules check for that, because the pop-up
// menu can be filled without the menu bar and the other way round.
QMenu *TTerminalCommands::Menu(const QString &name) const {
  return menus_.value(name).data();
}

// Being a child of this object is what makes the action findable through Item. An empty key leaves
// it without a shortcut.
QAction *TTerminalCommands::Add(const QString &name, const QString &caption, const QString &key) {
  auto *item = new QAction(caption, this);
  item->setObjectName(name);
  if (!key.isEmpty()) item->setShortcut(QKeySequence(key));
  return item;
}

QAction *TTerminalCommands::AddTo(QMenu *menu, const QString &name, const QString &caption,
                                  const QString &key) {
  // An action that exists already is reused, and the caption and key passed in are then ignored;
  // this is why the Fill methods pass an empty caption. A caption change therefore belongs in the
  // table of MakeActions.
  QAction *item = Item(name);
  if (!item) item = Add(name, caption, key);
  menu->addAction(item);
  return item;
}

// The parent owns the menu and the name only registers it for Menu. The menu is not attached to
// anything yet; the caller still has to add it to its bar or parent menu. Registering a second
// menu under the same name replaces the first in the lookup.
QMenu *TTerminalCommands::NewMenu(QWidget *parent, const QString &name, const QString &caption) {
  auto *menu = new QMenu(caption, parent);
  menu->setObjectName(name);
  menus_.insert(name, menu);
  return menu;
}

// Connects a handler to the item's trigger. A name without an item is skipped silently, so a
// misspelt entry in the handler table shows up only as a command that does nothing.
void TTerminalCommands::On(const QString &name, std::function<void()> handler) {
  QAction *item = Item(name);
  if (!item) return;
  const QByteArray sender = QStringLiteral("TTerminalCommands.%1").arg(name).toUtf8();
  // The sender text, such as TTerminalCommands.miLog, is captured by value because the guard gets
  // a raw pointer into it at each click, long after On has returned.
  connect(item, &QAction::triggered, this, [this, handler, sender] {
    GuardBoundary(sender.constData(), handler, this);
  });
}

void TTerminalCommands::SetCommandsSuspended(bool suspended) {
  // Suspensions nest: two calls with true and one with false leave the count at 1 and nothing is
  // refreshed; the second false brings it to 0 and refreshes. The lower bound of 0 keeps a surplus
  // resume from cancelling out a later suspend.
  suspended_ = std::max(0, suspended_ + (suspended ? 1 : -1));
  if (!suspended && suspended_ == 0) InvalidateCommands();
}

// --- the items -----------------------------------------------------------------------

void TTerminalCommands::MakeActions() {
  struct TDef {
    const char *name, *caption, *key;
  };
  // Every item, whichever menu or bar it lands in.
  static const TDef kItems[] = {
      // С&истема
      {"miLog", "&Журнал событий", ""}, {"miSendLog", "Отправить лог", ""},
      {"miChangeUser", "&Сменить пользователя", ""}, {"miExit", "&Выход", ""},
      // О&ткрыть
      {"miOwnReq", "&Собственные заявки", "Ctrl+F2"}, {"miPostedReq", "&Выставленные заявки", "F2"},
      {"miDeletedReq", "&Архив заявок", ""}, {"miOpenBoard", "&Форумы", ""},
      {"miAddToOwnTool", "&Добавить в меню", ""}, {"miEditOwnEmitent1", "&Настроить меню...", ""},
      // &Вид
      {"miTogleGroupFilterBuy", "Отображать панель подбора заявок на покупку", ""},
      {"miTogleGroupFilterSale", "Отображать панель подбора заявок на продажу", ""},
      {"miViewOnlyBuy", "Только заявки на по&купку", ""},
      {"miViewOnlySale", "Только заявки на &продажу", ""},
      // &Заявки
      {"miNewReq", "&Добавить", "Insert"}, {"miCopyReq", "&Копировать", "Ctrl+C"},
      {"miModifyReq", "&Изменить", "Ctrl+Insert"}, {"miDeleteReq", "&Удалить", "Ctrl+Delete"},
      {"miBackReq", "&Снять", "Ctrl+S"}, {"miRepairReq", "&Восстановить", ""},
      {"miElongateReq", "&Продлить", "Ctrl+Z"}, {"miEditNote", "&Редактировать заметку", ""},
      // &Фильтры
      {"miOpenReqByOrg", "От организации", ""}, {"miOpenReqByEmitent", "По эмитенту", ""},
      {"miOpenReqOwn", "Свои", ""}, {"miOpenReqOwnOrg", "Своей организации", ""},
      {"miExFilterBuy", "Подобрать заявки на по&купку", ""},
      {"miExFilterSale", "Подобрать заявки на &продажу", ""},
      {"miCancelFilters", "&Отменить все фильтры", "F9"},
      {"miStoreFilter", "&Запомнить фильтры...", ""}, {"miLibGroupFilters", "&Библиотека...", ""},
      // С&ервис
      {"miOpenBoard1", "&Форумы", ""}, {"miMainOpenCatalog", "&Справочник", "Ctrl+F1"},
      {"miEditOwnUser", "Организации", ""}, {"miEditOwnEmitent", "Облигации", ""},
      {"miEditOwnBasis", "Признаки", ""}, {"miBondCalc", "&Облигационный калькулятор", "F8"},
      {"miDefCalc", "&Калькулятор", "Ctrl+F8"}, {"miPropertys", "&Настройки", ""},
      {"miPutToExcel", "&Экспорт в Excel", ""},
      // &Окно
      {"miWndCurrClose", "Закрыть &текущее окно", ""}, {"miWndAllClose", "Закрыть &все окна", ""},
      {"miWndAllOrder", "&Упорядочить окна", ""}, {"miWndAllPut", "&Наложить окна", ""},
      {"miWndAllMinimize", "&Минимизировать окна", ""},
      {"miHideShowWinToolBar", "&Показать панель управления окнами", ""},
      // &Справка
      {"miHelp", "&Справка", "F1"}, {"miUpdates", "&Проверить обновления", ""},
      {"miAbout", "&О программе", ""},
      // the information links' item, hidden until the links' manager fills it
      {"pMainInfo", "Информация", ""},
      // the diagnostics menu
      {"miTestGenerate", "Сбредогенерить 50000 котировок", ""},
      {"miTestGenerateOwn", "Сбредогенерить 1000 своих котировок", ""},
      {"miDeleteExpired", "Удалить устаревшие заявки", ""},
      {"miTestSaveWindows", "Запомнить окна", ""}, {"miTestRestoreWindows", "Восстановить Окна", ""},
      {"miTestReload", "Обновить заявки с сервера", ""},
      {"miTestUnlinked", "Найти эмитенты без ссылок", ""},
      // pMenuRq
      {"miInfoLink", "Информация", ""},
      {"mipOpenReqByOrg", "От организации", ""}, {"mipOpenReqByEmitent", "По эмитенту", ""},
      {"mipOpenReqOwn", "Собственные", ""}, {"mipOpenReqOwnOrg", "Своей организации", ""},
      {"miExFilterToActive", "Более выгодные заявки", ""},
      {"miExFilterToInActive", "Подбор заявок на покупку (продажу)", ""},
      {"mipStoreFilter", "Запомнить фильтры", ""}, {"mipCancelFilters", "Отменить все фильтры", "F9"},
      {"mipNewRq", "Добавить", "Insert"}, {"mipCopyReq", "Копия", "Ctrl+C"},
      {"mipModifyReq", "Изменить", "Ctrl+Insert"}, {"mipDeleteReq", "Удалить", "Ctrl+Delete"},
      {"mipBackReq", "Снять", "Ctrl+S"}, {"mipRepairReq", "Восстановить", ""},
      {"mipElongateReq", "Продлить", "Ctrl+Z"}, {"mipEditNote", "Редактировать заметку", ""},
      {"miDelAllAphibRequests", "Удалить все заявки из архива", ""},
      {"mipTogleViewType", "Только заявки на покупку (продажу)", "F6"},
      {"mipShowHideExFilters", "Показать/Скрыть панель \"Дополнительные фильтры\"", "F7"},
      {"miOpenWLikeThis", "Новое окно <имя окна>", ""},
      // the tool bar
      {"tbNew", "Добавить", ""}, {"tbModify", "Изменить", ""}, {"tbDelete", "Удалить", ""},
      {"tbBack", "Снять", ""}, {"sbOpenCatalog", "Справочник", ""}, {"sbViewArhib", "Архив", ""},
      {"sbViewForums", "Форумы", ""}, {"sbCalc", "Калькулятор", ""},
      {"tbExCalc", "Облигационный калькулятор", ""},
  };
  // All actions have to exist before the handler table at the end of this method is connected,
  // since On skips names it cannot find.
  for (const TDef &d : kItems)
    Add(QString::fromLatin1(d.name), QString::fromUtf8(d.caption), QString::fromLatin1(d.key));
  // The item's own name stands in for its caption. That is not meant to be read: the items stay
  // hidden and disabled until PopupMenuOpening binds each one to its shared action.
  for (const auto &[name, action] : kActionItems) {
    QAction *item = Add(QString::fromLatin1(name), QString::fromLatin1(name));
    item->setVisible(false);
    item->setEnabled(false);
  }
  // The pop-up's keys work through the shared action list's shortcut handling while its
  // control has the focus; in the window they would be ambiguous with the main menu's.
  for (QAction *item : findChildren<QAction *>(QString(), Qt::FindDirectChildrenOnly))
    if (item->objectName().startsWith(QLatin1String("mip")) ||
        item->objectName() == QLatin1String("miExFilterToActive"))
      item->setShortcutContext(Qt::WidgetShortcut);
  Item(QStringLiteral("miInfoLink"))->setVisible(false);
  // Stays disabled until the system menu opens for the first time; see SystemMenuOpening.
  Item(QStringLiteral("miChangeUser"))->setEnabled(false);
  // A checkable action flips its own mark when triggered, whether or not the command succeeded.
  // The opening rules and the archive button's handlers therefore set the mark again from the real
  // state.
  Item(QStringLiteral("miHideShowWinToolBar"))->setCheckable(true);
  Item(QStringLiteral("miTogleGroupFilterBuy"))->setCheckable(true);
  Item(QStringLiteral("miTogleGroupFilterSale"))->setCheckable(true);
  Item(QStringLiteral("sbViewArhib"))->setCheckable(true);
  Item(QStringLiteral("sbViewForums"))->setVisible(false);
  Item(QStringLiteral("miDelAllAphibRequests"))->setVisible(false);
  // F1 over a window asks for the help of what has the focus; the item itself for the
  // general help, so its key is only shown.
  Item(QStringLiteral("miHelp"))->setShortcutContext(Qt::WidgetShortcut);
  // This action and the next appear in no menu or bar and exist for their keys alone, hence the
  // empty captions.
  QAction *contextHelp = Add(QStringLiteral("acContextHelp"), QString(), QStringLiteral("F1"));
  QAction *statistics = Add(QStringLiteral("acStatistics"), QString(), QStringLiteral("Ctrl+Alt+I"));
  // A shortcut works only for an action that some widget carries, so the window takes these two
  // directly. Without a host window the actions exist but their keys do nothing.
  if (QWidget *window = host_.HostWidget()) {
    window->addAction(contextHelp);
    window->addAction(statistics);
  }

  // Handlers below capture this reference. It stays good because requests_ is set once in the
  // constructor and the connections end with this object.
  TRequestCommands &r = *requests_;
  // The order matters: the window is opened first so that the refresh already sees it as the
  // current one. The archive button is set last, to the kind asked for, so opening own or posted
  // requests also releases it.
  auto openWindow = [this](int kind) {
    host_.OpenRequestWindow(kind, nullptr);
    InvalidateCommands();
    Item(QStringLiteral("sbViewArhib"))->setChecked(kind == kViewKindArchive);
  };
  // Null without a terminal; the forum command then does nothing.
  auto terminalOptions = [this]() -> TTerminalOptions * {
    return host_.Terminal() ? &host_.Terminal()->Options() : nullptr;
  };
  auto openForum = [this, terminalOptions] {
    if (TTerminalOptions *options = terminalOptions()) host_.OpenForum(options->ForumId);
  };
  // A new request (mode 0) is passed without a request to start from. Copy (1) and change (2) take
  // the focused one, which may be null when no row has the focus.
  auto editor = [this](int mode) {
    host_.OpenRequestEditor(nullptr, mode, mode == 0 ? nullptr : host_.CurrentRequest());
  };
  auto generate = [this](bool own) {
    host_.SetBusyCursor(true);
    // Restores the cursor on every way out of the lambda, including an exception from the host, so
    // that the override cursor stays balanced.
    const TScopeExit restore([this] { host_.SetBusyCursor(false); });
    host_.GenerateTestRequests(own);
  };
  // Several names share one handler because main menu, pop-up and tool bar have actions of their
  // own for the same command. The delete and withdraw items all lead to DeleteOrWithdraw, which is
  // told nothing about the item used. miDeleteExpired runs the same routine as the half-hour
  // timer.
  const std::vector<std::pair<const char *, std::function<void()>>> handlers = {
      {"miLog", [this] { host_.ShowEventLog(); }},
      {"miSendLog", [this] { host_.SendSupportMail(); }},
      {"miChangeUser", [this] { host_.ShowChangeUser(); }},
      {"miExit", [this] { host_.CloseTerminalWindow(); }},
      {"miOwnReq", [openWindow] { openWindow(0); }},
      {"miPostedReq", [openWindow] { openWindow(1); }},
      {"miDeletedReq", [openWindow] { openWindow(2); }},
      {"miOpenBoard", openForum}, {"miOpenBoard1", openForum}, {"sbViewForums", openForum},
      {"miAddToOwnTool",
       [this] {
         // Both checks are needed: there may be no focused request, and a request may have no
         // product.
         if (TBaseRequest *request = host_.CurrentRequest(); request && request->Tool)
           host_.AddFavorite(request->Tool);
       }},
      {"miEditOwnEmitent1", [this] { host_.EditFavorites(1); }},
      {"miTogleGroupFilterBuy", [this] { ToggleFilterGroup(0); }},
      {"miTogleGroupFilterSale", [this] { ToggleFilterGroup(1); }},
      {"miViewOnlyBuy", [this] { ViewOnly(0); }},
      {"miViewOnlySale", [this] { ViewOnly(1); }},
      {"miNewReq", [editor] { editor(0); }}, {"mipNewRq", [editor] { editor(0); }},
      {"tbNew", [editor] { editor(0); }},
      {"miCopyReq", [editor] { editor(1); }}, {"mipCopyReq", [editor] { editor(1); }},
      {"miModifyReq", [editor] { editor(2); }}, {"mipModifyReq", [editor] { editor(2); }},
      {"tbModify", [editor] { editor(2); }},
      {"miDeleteReq", [&r] { r.DeleteOrWithdraw(); }}, {"mipDeleteReq", [&r] { r.DeleteOrWithdraw(); }},
      {"tbDelete", [&r] { r.DeleteOrWithdraw(); }}, {"miBackReq", [&r] { r.DeleteOrWithdraw(); }},
      {"mipBackReq", [&r] { r.DeleteOrWithdraw(); }}, {"tbBack", [&r] { r.DeleteOrWithdraw(); }},
      {"miRepairReq", [&r] { r.Restore(); }}, {"mipRepairReq", [&r] { r.Restore(); }},
      {"miElongateReq", [&r] { r.Prolong(); }}, {"mipElongateReq", [&r] { r.Prolong(); }},
      {"miEditNote", [&r] { r.EditNote(); }}, {"mipEditNote", [&r] { r.EditNote(); }},
      {"miOpenReqByOrg", [&r] { r.SelectRequests(TSelectBy::Organization); }},
      {"mipOpenReqByOrg", [&r] { r.SelectRequests(TSelectBy::Organization); }},
      {"miOpenReqByEmitent", [&r] { r.SelectRequests(TSelectBy::Product); }},
      {"mipOpenReqByEmitent", [&r] { r.SelectRequests(TSelectBy::Product); }},
      {"miOpenReqOwn", [&r] { r.SelectRequests(TSelectBy::Own); }},
      {"mipOpenReqOwn", [&r] { r.SelectRequests(TSelectBy::Own); }},
      {"miOpenReqOwnOrg", [&r] { r.SelectRequests(TSelectBy::OwnOrganization); }},
      {"mipOpenReqOwnOrg", [&r] { r.SelectRequests(TSelectBy::OwnOrganization); }},
      {"miExFilterBuy", [&r] { r.Match(TMatchOn::Buy); }},
      {"miExFilterSale", [&r] { r.Match(TMatchOn::Sale); }},
      {"miExFilterToActive", [&r] { r.Match(TMatchOn::ActiveArea); }},
      {"miExFilterToInActive", [&r] { r.Match(TMatchOn::InactiveArea); }},
      {"miCancelFilters", [this] { host_.ClearAllFilters(); }},
      {"mipCancelFilters", [this] { host_.ClearAllFilters(); }},
      {"miStoreFilter", [&r] { r.StoreFilters(); }}, {"mipStoreFilter", [&r] { r.StoreFilters(); }},
      {"miLibGroupFilters", [this] { host_.ShowFilterLibrary(); }},
      {"miMainOpenCatalog", [&r] { r.OpenCatalog(); }}, {"sbOpenCatalog", [&r] { r.OpenCatalog(); }},
      {"miEditOwnUser", [this] { host_.EditFavorites(0); }},
      {"miEditOwnEmitent", [this] { host_.EditFavorites(1); }},
      {"miEditOwnBasis", [this] { host_.EditFavorites(2); }},
      {"miBondCalc", [this] { host_.RunCalculator(QString()); }},
      {"tbExCalc", [this] { host_.RunCalculator(QString()); }},
      {"miDefCalc", [this] { host_.RunSystemCalculator(); }},
      {"sbCalc", [this] { host_.RunSystemCalculator(); }},
      {"miPropertys",
       [this] {
         if (host_.Terminal()) host_.ShowOptions(1, host_.Terminal()->ProductCatalogId);
       }},
      {"miPutToExcel", [this] { host_.ExportCurrentView(); }},
      {"miWndCurrClose", [this] { host_.CloseActiveChild(); }},
      {"miWndAllClose", [this] { host_.CloseAllChildren(); }},
      {"miWndAllOrder", [this] { host_.TileChildren(); }},
      {"miWndAllPut", [this] { host_.CascadeChildren(); }},
      {"miWndAllMinimize", [this] { host_.MinimizeChildren(); }},
      {"miHideShowWinToolBar", [this] { host_.SetWindowBarShown(!host_.WindowBarShown()); }},
      {"miHelp", [this] { host_.ShowHelp(false); }},
      {"acContextHelp", [this] { host_.ShowHelp(true); }},
      {"acStatistics", [this] { host_.ShowStatistics(); }},
      {"miUpdates", [this] { host_.ShowOptions(2, 0); }},
      {"miAbout", [this] { ShowAbout(); }},
      {"miTestGenerate", [generate] { generate(false); }},
      {"miTestGenerateOwn", [generate] { generate(true); }},
      {"miTestSaveWindows", [this] { host_.SaveWindows(); }},
      {"miTestRestoreWindows", [this] { host_.RestoreWindows(); }},
      {"miDeleteExpired", [&r] { r.HalfHourTick(); }},
      {"sbViewArhib",
       [this, &r] {
         r.ToggleArchive();
         // The mark is read back from the window after the toggle rather than derived from the
         // click, so it is right even when the window kind did not change.
         Item(QStringLiteral("sbViewArhib"))->setChecked(host_.CurrentWindowKind() == kViewKindArchive);
       }},
      {"miDelAllAphibRequests", [&r] { r.DeleteArchive(); }},
      {"mipTogleViewType", [this] { PopupToggleViewType(); }},
      {"mipShowHideExFilters", [this] { PopupToggleFilterGroup(); }},
      {"miOpenWLikeThis",
       [this, &r] {
         // The new window becomes the current one, so the request items have to be evaluated again
         // for it.
         r.OpenWindowLikeThis();
         InvalidateCommands();
       }},
  };
  for (const auto &[name, handler] : handlers) On(QString::fromLatin1(name), handler);
}

// --- the menus and the bar -------------------------------------------------------------

void TTerminalCommands::FillMenuBar(QMenuBar *bar) {
  if (!bar) return;
  // QWidget::setStyle does not take ownership, so the bar is made the style's parent and deletes
  // it.
  auto *style = new TMenuBarItemStyle();
  style->setParent(bar);
  bar->setStyle(style);
  // Ties a refresh rule to a menu's aboutToShow signal, so the items are brought up to date before
  // they are drawn. The rule is a member function pointer called on this object, and the sender
  // text is copied into the lambda because it must last as long as the connection.
  auto opening = [this](QMenu *menu, void (TTerminalCommands::*rule)()) {
    const QByteArray sender = ("TTerminalCommands." + menu->objectName() + ".Opening").toUtf8();
    connect(menu, &QMenu::aboutToShow, this, [this, rule, sender] {
      GuardBoundary(sender.constData(), [&] { (this->*rule)(); }, this);
    });
  };
  // Adds the named actions in the order given, with a hyphen standing for a separator. The names
  // should be ones from MakeActions: an unknown one would be created here with no caption and no
  // handler.
  auto items = [this](QMenu *menu, std::initializer_list<const char *> names) {
    for (const char *name : names) {
      if (QLatin1String(name) == QLatin1String("-"))
        menu->addSeparator();
      else
        AddTo(menu, QString::fromLatin1(name), QString());
    }
  };

  QMenu *system = NewMenu(bar, QStringLiteral("miSystem"), QStringLiteral("С&истема"));
  items(system, {"miLog", "miSendLog", "-", "miChangeUser", "-", "miExit"});
  opening(system, &TTerminalCommands::SystemMenuOpening);

  QMenu *open = NewMenu(bar, QStringLiteral("miOpen"), QStringLiteral("О&ткрыть"));
  items(open, {"miOwnReq", "miPostedReq", "miDeletedReq", "-", "miOpenBoard", "-",
               "miAddToOwnTool", "miEditOwnEmitent1", "-"});
  opening(open, &TTerminalCommands::OpenMenuOpening);

  QMenu *view = NewMenu(bar, QStringLiteral("miView"), QStringLiteral("&Вид"));
  items(view, {"miTogleGroupFilterBuy", "miTogleGroupFilterSale", "-", "miViewOnlyBuy",
               "miViewOnlySale", "-"});
  // Left empty here; ViewMenuOpening has the host refill it at each opening.
  view->addMenu(NewMenu(view, QStringLiteral("miViewCatalogFilter"),
                        QStringLiteral("&Панель Справочника")));
  opening(view, &TTerminalCommands::ViewMenuOpening);

  QMenu *requests = NewMenu(bar, QStringLiteral("miRequests"), QStringLiteral("&Заявки"));
  items(requests, {"miNewReq", "miCopyReq", "miModifyReq", "-", "miDeleteReq", "miBackReq",
                   "miRepairReq", "miElongateReq", "-", "miEditNote"});
  // This menu needs no rule of its own: the general refresh covers its items. While commands are
  // suspended, it opens with the state they last had.
  opening(requests, &TTerminalCommands::InvalidateCommands);

  QMenu *filters = NewMenu(bar, QStringLiteral("miFilters"), QStringLiteral("&Фильтры"));
  QMenu *select = NewMenu(filters, QStringLiteral("miSelectRequests"),
                          QStringLiteral("&Выбрать заявки"));
  items(select, {"miOpenReqByOrg", "miOpenReqByEmitent", "miOpenReqOwn", "miOpenReqOwnOrg"});
  filters->addMenu(select);
  items(filters, {"miExFilterBuy", "miExFilterSale"});
  // The separator gets a name so that FiltersMenuOpening can find it and hide it together with the
  // two matching items above it; otherwise two separators or a stray line could remain.
  filters->addSeparator()->setObjectName(QStringLiteral("miExFilterSeparator"));
  items(filters, {"miCancelFilters", "-", "miStoreFilter", "miLibGroupFilters"});
  opening(filters, &TTerminalCommands::FiltersMenuOpening);

  QMenu *service = NewMenu(bar, QStringLiteral("miService"), QStringLiteral("С&ервис"));
  items(service, {"miOpenBoard1", "miMainOpenCatalog"});
  QMenu *favorites = NewMenu(service, QStringLiteral("miEditFavorites"),
                             QStringLiteral("&Редактировать Избранные..."));
  items(favorites, {"miEditOwnUser", "miEditOwnEmitent", "miEditOwnBasis"});
  service->addMenu(favorites);
  items(service, {"-", "miBondCalc", "miDefCalc", "-", "miPropertys", "miPutToExcel"});
  opening(service, &TTerminalCommands::ServiceMenuOpening);

  QMenu *window = NewMenu(bar, QStringLiteral("miWindow"), QStringLiteral("&Окно"));
  items(window, {"miWndCurrClose", "miWndAllClose", "-", "miWndAllOrder", "miWndAllPut",
                 "miWndAllMinimize", "-", "miHideShowWinToolBar", "-"});
  opening(window, &TTerminalCommands::WindowMenuOpening);

  QMenu *help = NewMenu(bar, QStringLiteral("miHelpSection"), QStringLiteral("&Справка"));
  items(help, {"miHelp", "miUpdates", "-", "miAbout"});

  QMenu *test = NewMenu(bar, QStringLiteral("miTest"), QStringLiteral("Test"));
  items(test, {"miTestGenerate", "miTestGenerateOwn", "miDeleteExpired", "miTestSaveWindows",
               "miTestRestoreWindows", "miTestReload", "miTestUnlinked"});

  // The test menu is left out of this loop because it goes behind the information item added
  // below.
  for (QMenu *menu : {system, open, view, requests, filters, service, window, help})
    bar->addMenu(menu);
  // A plain item: the links' manager gives it the sub-menu it builds.
  QAction *info = Item(QStringLiteral("pMainInfo"));
  info->setVisible(false);
  bar->addAction(info);
  bar->addMenu(test);
  // Hiding the menu's action takes its title off the bar, while the menu and its items still exist
  // and can be found by name.
  test->menuAction()->setVisible(false);
}

void TTerminalCommands::FillPopupMenu(QMenu *menu) {
  if (!menu) return;
  menu->setObjectName(QStringLiteral("pMenuRq"));
  // The pop-up comes from the caller and so does not pass through NewMenu; it is registered by
  // hand to be found the same way.
  menus_.insert(menu->objectName(), menu);
  AddTo(menu, QStringLiteral("miInfoLink"), QString());
  for (const auto &[name, action] : kActionItems) AddTo(menu, QString::fromLatin1(name), QString());
  menu->addSeparator();
  // The pop-up has its own mip copies of the main menu's items, because their captions, shortcut
  // contexts and visibility differ. FiltersMenuOpening carries the state of the selection items
  // over to them.
  QMenu *select = NewMenu(menu, QStringLiteral("mipSelectRequests"), QStringLiteral("Выбрать заявки"));
  for (const char *name : {"mipOpenReqByOrg", "mipOpenReqByEmitent", "mipOpenReqOwn", "mipOpenReqOwnOrg"})
    AddTo(select, QString::fromLatin1(name), QString());
  menu->addMenu(select);
  for (const char *name : {"miExFilterToActive", "miExFilterToInActive", "mipStoreFilter",
                           "mipCancelFilters"})
    AddTo(menu, QString::fromLatin1(name), QString());
  // Filled when the pop-up opens, since the columns depend on the area that is current then.
  QMenu *columns = NewMenu(menu, QStringLiteral("miSetColumnVisibility"),
                           QStringLiteral("Настроить колонки"));
  menu->addMenu(columns);
  menu->addSeparator();
  for (const char *name : {"mipNewRq", "mipCopyReq", "mipModifyReq", "mipDeleteReq", "mipBackReq",
                           "mipRepairReq", "mipElongateReq", "mipEditNote"})
    AddTo(menu, QString::fromLatin1(name), QString());
  menu->addSeparator();
  for (const char *name : {"miDelAllAphibRequests", "mipTogleViewType", "mipShowHideExFilters",
                           "miOpenWLikeThis"})
    AddTo(menu, QString::fromLatin1(name), QString());
  connect(menu, &QMenu::aboutToShow, this, [this] {
    GuardBoundary("TTerminalCommands.pMenuRqPopup", [&] { PopupMenuOpening(); }, this);
  });
}

void TTerminalCommands::FillToolBar(QToolBar *bar) {
  if (!bar) return;
  // The bar shows the very actions that Item returns, so enabling, hiding or checking one of them
  // changes its button without further code.
  for (const char *name : {"tbNew", "tbModify", "tbDelete", "tbBack"})
    bar->addAction(Item(QString::fromLatin1(name)));
  bar->addSeparator();
  for (const char *name : {"sbOpenCatalog", "sbViewArhib", "sbViewForums", "sbCalc", "tbExCalc"})
    bar->addAction(Item(QString::fromLatin1(name)));
}

// --- re-evaluation ---------------------------------------------------------------------

void TTerminalCommands::ApplyState(int code, const std::vector<QString> &items,
                                   bool visibilityFollows, const std::vector<TBaseRequest *> &list,
                                   TBaseRequest *current) {
  TBaseTerminal *terminal = host_.Terminal();
  // The terminal's answer decides everything below: 1 enables the items, 0 leaves them visible but
  // grey, and a negative value may hide them as well. Without a terminal the answer is taken as 0.
  const int state = terminal ? terminal->CheckActionForList(list, current, code) : 0;
  for (const QString &name : items) {
    QAction *item = Item(name);
    if (!item) continue;
    item->setEnabled(state == 1);
    // Tool bar buttons disappear at -1 whatever the flag says, while menu items hide only when
    // visibilityFollows is set. With -1 for withdrawing, tbBack vanishes but miBackReq stays grey;
    // with -1 for restoring, both repair items vanish.
    if (name.startsWith(QLatin1String("tb")))
      item->setVisible(state != -1);
    else if (visibilityFollows)
      item->setVisible(state >= 0);
  }
}

// Evaluates the request commands anew. The selection and the focused request are read once and
// checked against each command's code, so all items are judged on the same data. It does nothing
// while commands are suspended; the resume that ends the last suspension calls it again.
void TTerminalCommands::InvalidateCommands() {
  if (CommandsSuspended()) return;
  GuardBoundary("TTerminalCommands.OnInvalidateCommands", [&] {
    const bool view = host_.HasCurrentView();
    // Without a view the terminal is asked about an empty list and no current request, so the
    // items still get a defined state instead of keeping that of a closed window.
    const std::vector<TBaseRequest *> list =
        view ? requests_->Selection() : std::vector<TBaseRequest *>{};
    TBaseRequest *current = view ? host_.CurrentRequest() : nullptr;
    struct TGroup {
      int code;
      std::vector<QString> items;
      bool visibilityFollows;
    };
    // One entry for each kind of action, with all the items that carry it in the main menu, the
    // pop-up and the tool bar. A new item for one of these actions has to be listed here, or it
    // will not follow the rights. Only restoring hides its menu items when it does not apply.
    const TGroup groups[] = {
        {raCopy, {QStringLiteral("miCopyReq"), QStringLiteral("mipCopyReq")}, false},
        {raChange,
         {QStringLiteral("miModifyReq"), QStringLiteral("mipModifyReq"), QStringLiteral("tbModify")},
         false},
        {raWithdraw,
         {QStringLiteral("miBackReq"), QStringLiteral("mipBackReq"), QStringLiteral("tbBack")}, false},
        {raDelete,
         {QStringLiteral("miDeleteReq"), QStringLiteral("mipDeleteReq"), QStringLiteral("tbDelete")},
         false},
        {raProlong, {QStringLiteral("miElongateReq"), QStringLiteral("mipElongateReq")}, false},
        {raRestore, {QStringLiteral("miRepairReq"), QStringLiteral("mipRepairReq")}, true},
    };
    for (const TGroup &group : groups)
      ApplyState(group.code, group.items, group.visibilityFollows, list, current);
    // A note needs just a focused request, so it does not go through the terminal's check and is
    // not blocked by limited rights.
    Item(QStringLiteral("miEditNote"))->setEnabled(current != nullptr);
    Item(QStringLiteral("mipEditNote"))->setEnabled(current != nullptr);
    // While the rights banner shows, nothing may be posted, changed, prolonged or
    // withdrawn: the service would refuse it only after the user filled the dialog.
    const bool allowed = host_.RightsState() == 0;
    for (const char *name : {"miNewReq", "mipNewRq", "tbNew"})
      Item(QString::fromLatin1(name))->setEnabled(allowed);
    // Has to run after ApplyState, which would otherwise enable the items again. Only the enabled
    // state is overridden; what ApplyState hid or showed stays so.
    if (!allowed)
      for (const TGroup &group : groups)
        for (const QString &name : group.items) Item(name)->setEnabled(false);
  }, this);
}

// --- the opening rules -----------------------------------------------------------------

void TTerminalCommands::SystemMenuOpening() {
  Item(QStringLiteral("miChangeUser"))->setEnabled(true);
}

// Refreshes the item that adds the current product and rebuilds the favourites behind the menu's
// last separator. The old favourites are dropped first, so each opening shows the list as the host
// has it now and no entry appears twice.
void TTerminalCommands::OpenMenuOpening() {
  QMenu *open = Menu(QStringLiteral("miOpen"));
  if (!open) return;
  QAction *add = Item(QStringLiteral("miAddToOwnTool"));
  TBaseRequest *request = host_.CurrentRequest();
  add->setEnabled(request && request->Tool);
  // The caption has a guard of its own, so that trouble in reading the product's name does not
  // stop the favourites from being rebuilt.
  GuardBoundary("TTerminalCommands.miAddToOwnTool", [&] {
    add->setText(request && request->Tool
                     ? QStringLiteral("Добавить в меню ") + request->Tool->GetCaption()
                     : QStringLiteral("Добавить в меню"));
  }, this);
  // actions() returns a copy of the list, so items can be taken out of the menu while looping.
  for (QAction *item : open->actions())
    if (item->objectName().startsWith(kFavoritePrefix)) {
      open->removeAction(item);
      // Removal takes effect at once, so the new items do not mix with the old; the object itself
      // is freed later by the event loop.
      item->deleteLater();
    }
  const std::vector<TBaseElement *> favorites = host_.FavoriteElements();
  // The counter runs over the empty places too, so an item's name keeps its element's position in
  // the list: a list of A, none, C gives items numbered 0 and 2.
  for (size_t i = 0; i < favorites.size(); ++i) {
    TBaseElement *element = favorites[i];
    if (!element) continue;
    // Owned by the menu rather than by this object, so Item does not find it and the fixed actions
    // stay apart from these.
    auto *item = new QAction(host_.CatalogIcon(element), element->GetCaption(), open);
    item->setObjectName(kFavoritePrefix + QString::number(i));
    // The element is captured as a plain pointer, so it has to live until the item is replaced at
    // the next opening of the menu.
    connect(item, &QAction::triggered, this, [this, element] {
      const bool opened = GuardBoundary("TTerminalCommands.OpenFormByEmitent", [&] {
        // The window must be opened before the filter is applied, so that the filter goes to the
        // new window and not to the one that was current before. Kind 1 is the posted requests.
        host_.OpenRequestWindow(1, nullptr);
        host_.ApplyElementFilter(element);
        InvalidateCommands();
      }, this);
      if (!opened) WriteLog(QStringLiteral("Error while opening form by emitent"));
    });
    open->addAction(item);
  }
  // Done last, because the breaks depend on the final number of items, favourites included.
  SplitMenuColumns(open, kMenuColumnItems);
}

// Sets the items that depend on the current view. Without a request window they are only disabled,
// and keep the captions, marks and visibility of the last opening. With one that is no
// buy-and-sale view, the four side items are hidden and the rest of the rule is skipped.
void TTerminalCommands::ViewMenuOpening() {
  const bool window = host_.HasRequestWindow();
  const char *const kFive[] = {"miTogleGroupFilterBuy", "miTogleGroupFilterSale", "miViewOnlyBuy",
                               "miViewOnlySale"};
  for (const char *name : kFive) Item(QString::fromLatin1(name))->setEnabled(window);
  QMenu *panels = Menu(QStringLiteral("miViewCatalogFilter"));
  if (panels) panels->menuAction()->setEnabled(window);
  if (!window) return;
  if (panels) {
    // The panel items belong to the current view, so those of the last one are cleared before the
    // host fills in the new ones.
    panels->clear();
    host_.FillFilterPanelMenu(panels);
  }
  const bool buySale = host_.IsBuySaleView();
  for (const char *name : kFive) Item(QString::fromLatin1(name))->setVisible(buySale);
  if (!buySale) return;
  const TShownSides sides = host_.ShownSides();
  // Overwrites the mark the action gave itself when it was clicked, so the menu shows whether the
  // panel is really on.
  Item(QStringLiteral("miTogleGroupFilterBuy"))->setChecked(host_.AreaFilterGroupOn(0));
  Item(QStringLiteral("miTogleGroupFilterSale"))->setChecked(host_.AreaFilterGroupOn(1));
  // When one side is already shown alone, its item offers both sides instead. This matches
  // ViewOnly, which returns to both when asked for the side that is already alone.
  const QString both = QStringLiteral("Заявки на покупку и продажу");
  Item(QStringLiteral("miViewOnlyBuy"))
      ->setText(sides == TShownSides::BuyOnly ? both : QStringLiteral("Только заявки на покупку"));
  Item(QStringLiteral("miViewOnlySale"))
      ->setText(sides == TShownSides::SaleOnly ? both : QStringLiteral("Только заявки на продажу"));
}

// Updates the selection and filter items, then the pop-up's copies of them, then the saved filter
// sets. PopupMenuOpening calls it as well, so it must also work when the menu bar and its
// miFilters menu have not been built.
void TTerminalCommands::FiltersMenuOpening() {
  TBaseTerminal *terminal = host_.Terminal();
  TBaseRequest *request = host_.CurrentRequest();
  const bool window = host_.HasRequestWindow();
  const bool buySale = host_.IsBuySaleView();
  for (const char *name : {"miExFilterBuy", "miExFilterSale"}) {
    Item(QString::fromLatin1(name))->setEnabled(request != nullptr);
    Item(QString::fromLatin1(name))->setVisible(buySale);
  }
  if (QMenu *filters = Menu(QStringLiteral("miFilters")))
    if (QAction *separator = filters->findChild<QAction *>(QStringLiteral("miExFilterSeparator")))
      separator->setVisible(buySale);
  for (const char *name : {"miCancelFilters", "miOpenReqOwn", "miStoreFilter"})
    Item(QString::fromLatin1(name))->setEnabled(window);

  // The captions are put back to their bare form before a name is appended; otherwise each opening
  // would add another quoted name to the one before.
  QAction *byOrg = Item(QStringLiteral("miOpenReqByOrg"));
  byOrg->setText(QStringLiteral("От Организации"));
  byOrg->setEnabled(false);
  QAction *byProduct = Item(QStringLiteral("miOpenReqByEmitent"));
  // The terminal's own word for its product replaces the default: a ProductWord of "акции" gives
  // "По акции", an empty one gives "По эмитенту".
  const QString word = terminal ? terminal->Options().ProductWord : QString();
  byProduct->setText(word.isEmpty() ? QStringLiteral("По эмитенту") : QStringLiteral("По ") + word);
  byProduct->setEnabled(false);
  QAction *ownOrg = Item(QStringLiteral("miOpenReqOwnOrg"));
  ownOrg->setEnabled(false);
  // The three items were disabled above and are enabled only once their element has been found, so
  // a lookup that breaks off leaves the remaining ones disabled.
  GuardBoundary("TTerminalCommands.FiltersMenuOpening", [&] {
    if (TBaseElement *org = requests_->SelectionElement(TSelectBy::Organization)) {
      byOrg->setText(byOrg->text() + Quoted(org->GetCaption()));
      byOrg->setEnabled(true);
    }
    if (TBaseElement *product = requests_->SelectionElement(TSelectBy::Product)) {
      byProduct->setText(byProduct->text() + Quoted(product->GetCaption()));
      byProduct->setEnabled(true);
    }
    // Each step may be missing: the terminal, its user catalog, the signed-in user. Only a user
    // who belongs to an organization can select by it, and only in an open request window.
    TCatalogUsers *users = terminal ? terminal->UsersCatalog() : nullptr;
    TUserElement *current = users ? users->GetCurrentUser() : nullptr;
    ownOrg->setEnabled(window && current && current->HasOrganization());
  }, this);
  // The pop-up's copies follow their main items.
  const std::pair<const char *, const char *> kCopies[] = {
      {"mipOpenReqByOrg", "miOpenReqByOrg"}, {"mipOpenReqByEmitent", "miOpenReqByEmitent"},
      {"mipOpenReqOwn", "miOpenReqOwn"}, {"mipOpenReqOwnOrg", "miOpenReqOwnOrg"},
      {"mipStoreFilter", "miStoreFilter"}};
  // Runs after the main items are settled, as it copies their state. The captions of the first two
  // are copied below as well, since they carry the organization's and the product's names.
  for (const auto &[copy, main] : kCopies)
    Item(QString::fromLatin1(copy))->setEnabled(Item(QString::fromLatin1(main))->isEnabled());
  Item(QStringLiteral("mipOpenReqByOrg"))->setText(byOrg->text());
  Item(QStringLiteral("mipOpenReqByEmitent"))->setText(byProduct->text());
  if (QMenu *filters = Menu(QStringLiteral("miFilters"))) {
    // The saved filter sets follow the menu's own items, rebuilt at every opening.
    for (QAction *item : filters->actions())
      if (item->property("LibraryItem").toBool()) {
        // Last time's saved sets go before the list of fixed items is taken, or they would count
        // as fixed and never be removed.
        filters->removeAction(item);
        item->deleteLater();
      }
    // Whatever is in the menu after FillLibraryItems but not in this list was added by the host.
    // Those items get the LibraryItem mark, by which the next opening recognizes and removes them,
    // so the host need not mark them itself.
    const QList<QAction *> before = filters->actions();
    host_.FillLibraryItems(filters);
    for (QAction *item : filters->actions())
      if (!before.contains(item)) item->setProperty("LibraryItem", true);
    SplitMenuColumns(filters, kMenuColumnItems);
  }
}

void TTerminalCommands::ServiceMenuOpening() {
  Item(QStringLiteral("miPutToExcel"))->setEnabled(host_.HasCurrentView());
}

void TTerminalCommands::WindowMenuOpening() {
  // With one child window, closing, cascading and minimizing are available but tiling is not;
  // tiling needs at least two.
  const int count = host_.ChildWindowCount();
  Item(QStringLiteral("miWndCurrClose"))->setEnabled(host_.HasActiveChild());
  for (const char *name : {"miWndAllClose", "miWndAllPut", "miWndAllMinimize"})
    Item(QString::fromLatin1(name))->setEnabled(count >= 1);
  Item(QStringLiteral("miWndAllOrder"))->setEnabled(count >= 2);
  // The click has flipped the mark already, so it is set here to what the window bar really shows.
  Item(QStringLiteral("miHideShowWinToolBar"))->setChecked(host_.WindowBarShown());
}

// Prepares the grid's context menu in a fixed order. InvalidateCommands sets the request items,
// FiltersMenuOpening brings the mip copies up to date, and DetectActionTarget runs before the
// shared actions are bound to their items. What follows depends on the current window and area,
// and ends early when there is no window or no buy-and-sale view.
void TTerminalCommands::PopupMenuOpening() {
  InvalidateCommands();
  FiltersMenuOpening();
  DetectActionTarget();
  for (const auto &[name, action] : kActionItems)
    BindMenuItemAction(QString::fromLatin1(action), Item(QString::fromLatin1(name)));
  const bool window = host_.HasRequestWindow();
  Item(QStringLiteral("mipCancelFilters"))->setEnabled(window);
  QAction *likeThis = Item(QStringLiteral("miOpenWLikeThis"));
  likeThis->setEnabled(window);
  QMenu *columns = Menu(QStringLiteral("miSetColumnVisibility"));
  // Disabled in advance and enabled again only if the columns were really filled in below, so it
  // stays grey without a window or after a failed fill.
  if (columns) columns->menuAction()->setEnabled(false);
  // Evaluated before the early return, so that the item for clearing the archive is hidden also
  // when no window is left.
  Item(QStringLiteral("miDelAllAphibRequests"))
      ->setVisible(window && host_.CurrentWindowKind() == kViewKindArchive);
  if (!window) return;
  const int side = host_.CurrentAreaSide();
  QAction *filterGroup = Item(QStringLiteral("mipShowHideExFilters"));
  // The caption names what a click will do, so a panel that is on offers to hide itself. An area
  // without a filter group keeps the caption it had, and PopupToggleFilterGroup then does nothing.
  if (host_.AreaHasFilterGroup(side))
    filterGroup->setText((host_.AreaFilterGroupOn(side) ? QStringLiteral("Скрыть")
                                                        : QStringLiteral("Показать")) +
                         QStringLiteral(" панель \"Дополнительные фильтры\""));
  likeThis->setText(QStringLiteral("Новое окно \"%1\"").arg(host_.ActiveWindowCaption()));
  if (columns) {
    columns->clear();
    // Starts as false, so that a failure inside the guarded call leaves the submenu disabled.
    bool filled = false;
    GuardBoundary("TTerminalCommands.FillColumnMenu", [&] { filled = host_.FillColumnMenu(columns); },
                  this);
    columns->menuAction()->setEnabled(filled);
  }
  const bool buySale = host_.IsBuySaleView();
  QAction *viewType = Item(QStringLiteral("mipTogleViewType"));
  QAction *inactive = Item(QStringLiteral("miExFilterToInActive"));
  // These three compare or switch the two sides and have no meaning in a view without them.
  for (QAction *item : {viewType, inactive, Item(QStringLiteral("miExFilterToActive"))})
    item->setVisible(buySale);
  if (!buySale) return;
  // The caption announces the result of PopupToggleViewType. With both sides shown, a click keeps
  // the current area's side alone, so side 0 offers buying only. With one side alone, a click
  // brings the other back.
  switch (host_.ShownSides()) {
    case TShownSides::Both:
      viewType->setText(side == 0 ? QStringLiteral("Только заявки на покупку")
                                  : QStringLiteral("Только заявки на продажу"));
      break;
    case TShownSides::BuyOnly:
      viewType->setText(QStringLiteral("Показать заявки на продажу"));
      break;
    case TShownSides::SaleOnly:
      viewType->setText(QStringLiteral("Показать заявки на покупку"));
      break;
  }
  // Matches for the other area, so the caption names the opposite side: from the sale area (1) it
  // offers requests to buy, from the buy area requests to sell.
  inactive->setText(side == 1 ? QStringLiteral("Подбор заявок на покупку")
                              : QStringLiteral("Подбор заявок на продажу"));
}

void TTerminalCommands::ShowAbout() {
  TBaseTerminal *terminal = host_.Terminal();
  TTerminalAboutInfo about;
  about.Title = QStringLiteral("%1 Терминал").arg(QStringLiteral("Ворсилон"));
  about.LogoResource = QStringLiteral("JPG_LOGO");
  // The %s is left in the text for the host to fill in; only the terminal's title is inserted
  // here. A title of X gives "Терминал X  (%s b)", and without a terminal the title is empty.
  about.VersionFormat = QStringLiteral("Терминал ") +
                        (terminal ? terminal->Options().Title : QString()) +
                        QStringLiteral("  (%s b)");
  about.SiteUrl = GetProductSiteUrl(terminal ? terminal->Options().KindWord : QString());
  host_.ShowAbout(about);
}

// --- the view commands -----------------------------------------------------------------

void TTerminalCommands::ToggleFilterGroup(int side) {
  if (!host_.HasRequestWindow() || !host_.IsBuySaleView()) return;
  // Both sides are brought back first, so that the area whose panel is switched is on screen. The
  // panel's state is read only after that.
  host_.ShowSides(TShownSides::Both);
  host_.SetAreaFilterGroup(side, !host_.AreaFilterGroupOn(side));
}

// Shows one side alone, or both again if that side was alone already. From buy only, choosing buy
// returns to both, while choosing sale goes through both to sale only.
void TTerminalCommands::ViewOnly(int side) {
  if (!host_.HasRequestWindow() || !host_.IsBuySaleView()) return;
  const TShownSides alone = side == 0 ? TShownSides::BuyOnly : TShownSides::SaleOnly;
  if (host_.ShownSides() == alone) {
    host_.ShowSides(TShownSides::Both);
    return;
  }
  // The other side alone goes through both, as the view switches one side at a time.
  if (host_.ShownSides() != TShownSides::Both) host_.ShowSides(TShownSides::Both);
  host_.ShowSides(alone);
}

void TTerminalCommands::PopupToggleViewType() {
  // The check is repeated here although the menu hides the item, because its key can run the
  // command without the menu ever having been opened.
  if (!host_.HasRequestWindow() || !host_.IsBuySaleView()) return;
  // The current area's side decides only while both are shown; from a single side the way always
  // leads back to both.
  if (host_.ShownSides() == TShownSides::Both)
    host_.ShowSides(host_.CurrentAreaSide() == 0 ? TShownSides::BuyOnly : TShownSides::SaleOnly);
  else
    host_.ShowSides(TShownSides::Both);
}

void TTerminalCommands::PopupToggleFilterGroup() {
  if (!host_.HasRequestWindow()) return;
  const int side = host_.CurrentAreaSide();
  // Unlike ToggleFilterGroup, this leaves the shown sides alone and works on the current area,
  // asking it for a filter group instead of requiring a buy-and-sale view.
  if (host_.AreaHasFilterGroup(side)) host_.SetAreaFilterGroup(side, !host_.AreaFilterGroupOn(side));
}
