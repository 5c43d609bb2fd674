/*
 * Builds a row of flat buttons on a panel from a table of kinds and runs the one popup menu they
 * share. Clicks, menu openings and state requests go out through OnHotButton, and the handler
 * answers by changing the button's info or adding menu items. A change to an info reaches its
 * widget through Refresh, and a change of visibility also asks for a new Layout. SetPanel has to
 * come before AddButton, which needs the panel. The first bar made also serves the free functions
 * at the end, which have no effect while there is none.
 */
#include "messenger/UnitHotBar.h"

#include "controls/UnitButtonMenus.h"
#include "controls/UnitExPopupMenu.h"
#include "controls/UnitResImages.h"
#include "controls/UnitWTSpeedButton.h"
#include "core/UnitErrorGuard.h"

#include <QMenu>
#include <QVariant>
#include <QWidget>

namespace {

constexpr int kButtonTop = 2;
constexpr int kButtonWidth = 23;
constexpr int kFirstLeft = 1;
constexpr int kCutCaptionLength = 60;
constexpr char kPopupComponent[] = "PopupComponent";
// The contact window's bar, in this order.
constexpr std::uint8_t kDefaultKinds[] = {1, 2, 3, 4, 10, 14, 8};

// One kind's pictures: frame >= 0 of a strip, or an icon (frame < 0); no name is none.
struct TPicture {
  const char *Name;
  int Frame;
};

struct TKindRec {
  std::uint8_t Kind;
  TPicture Image;
  const char *Hint;
  TPicture ActiveImage;
  const char *ActiveHint;
  TPicture ActiveOverlay;
  bool HasMenu;
  bool Hidden;
};

constexpr TPicture kNone{nullptr, 0};

// A kind without a row here gets no button. A row with kNone as its active picture keeps the
// normal picture when active: kind 9 then shows MINITASK with MARK_UNDER frame 6 laid over it.
const TKindRec kKinds[] = {
    {1, {"BTN_ATTENTION_ON", 0}, "Нет событий с пометками", {"BTN_ATTENTION_ON", 2},
     "Открыть события с пометками", kNone, true, false},
    {2, {"BTN_NEWCONTACT", 0}, "Новый контакт", kNone, "", kNone, false, false},
    {3, {"BTN_HOT_COMMANDS", 0}, "Скрывать/Отображать контакты \"Не в сети\"",
     {"BTN_HOT_COMMANDS", 1}, "", kNone, false, false},
    {4, {"BTN_HOT_COMMANDS", 2}, "Скрывать/Отображать группы", {"BTN_HOT_COMMANDS", 3}, "", kNone,
     false, false},
    {5, {"BTN_HOT_COMMANDS", 4}, "Выключить/Включить звуки", {"BTN_HOT_COMMANDS", 5}, "", kNone,
     false, false},
    {6, {"BTN_HOT_COMMANDS", 6}, "Моя информация", kNone, "", kNone, false, false},
    {7, {"BTN_SETTINGS", 0}, "Настройки контактного листа", kNone, "", kNone, false, false},
    {8, {"BTN_HELP", 0}, "Справка по контактному листу", kNone, "", kNone, false, false},
    {9, {"MINITASK", -1}, "Открыть задачи", kNone, "", {"MARK_UNDER", 6}, true, false},
    {10, {"FORUM_IMAGES", 0}, "Открыть форумы", {"FORUM_IMG_EX", 1}, "", kNone, true, false},
    {11, {"ZIRURADIZIZ", -1}, "Открыть Vudaderurev", kNone, "", kNone, false, false},
    {12, {"TAMROK", -1}, "Открыть Комьюнити", kNone, "", kNone, false, true},
    {13, {"BTN_SHARED_FOLDER", 0}, "Открыть мои файлы", kNone, "", kNone, true, false},
    {14, {"ZZZ_NOTE_C0", -1}, "Открыть мои заметки", kNone, "", kNone, true, false},
};

const TKindRec *FindKind(std::uint8_t kind) {
  for (const TKindRec &rec : kKinds)
    if (rec.Kind == kind) return &rec;
  return nullptr;
}

// Gives -1 for a picture without a name. Refresh relies on that: a negative active image falls
// back to the normal one.
int PictureIndex(const TPicture &picture) {
  if (!picture.Name) return -1;
  const QString name = QString::fromLatin1(picture.Name);
  return picture.Frame < 0 ? GetResIconIndex(name) : GetResImageIndex(name, picture.Frame);
}

THotBar *sharedBar = nullptr;  // GUI thread only

}  // namespace

// ---------------------------------------------------------------------------------------
// THotButtonInfo

THotButtonInfo::THotButtonInfo(THotBar *bar, std::uint8_t kind) : QObject(bar), bar_(bar), kind_(kind) {}

TWTSpeedButton *THotButtonInfo::Button() const { return button_; }

void THotButtonInfo::SetActive(bool value) {
  if (active_ == value) return;
  active_ = value;
  Refresh();
}

void THotButtonInfo::SetImageIndex(int value) {
  if (image_ == value) return;
  image_ = value;
  Refresh();
}

void THotButtonInfo::SetActiveImageIndex(int value) {
  if (activeImage_ == value) return;
  activeImage_ = value;
  Refresh();
}

// Refresh has to run before Layout, which skips hidden widgets and so must see the new visibility
// to close or open the gap.
void THotButtonInfo::SetVisible(bool value) {
  if (visible_ == value) return;
  visible_ = value;
  Refresh();
  bar_->Layout();
}

// Changes nothing itself: the handler gets hbaRefresh and sets the state through the setters.
void THotButtonInfo::RequestState() { bar_->Fire(this, hbaRefresh); }

void THotButtonInfo::SetButton(TWTSpeedButton *button) {
  button_ = button;
  Refresh();
  bar_->Layout();
}

// Without a widget the info only keeps its values; SetButton calls this again once there is one.
void THotButtonInfo::Refresh() {
  if (!button_) return;
  button_->SetImageIndex(active_ && activeImage_ >= 0 ? activeImage_ : image_);
  button_->SetOverlayImageIndex(active_ ? activeOverlay_ : -1);
  button_->setToolTip(active_ && !activeHint_.isEmpty() ? activeHint_ : hint_);
  button_->setVisible(visible_);
}

// ---------------------------------------------------------------------------------------
// THotBar

THotBar::THotBar(QObject *owner) : QObject(owner), popupMenu_(std::make_unique<TExPopupMenu>()) {
  AcquireResourceImages();
  popupMenu_->setObjectName(QStringLiteral("HotBarMenu"));
  popupMenu_->SetImages(GetResImageList());
  // Cut captions carry their whole text as the hint.
  popupMenu_->setToolTipsVisible(true);
  // The bar sits at the foot of a window docked at the screen's right edge: its menus open
  // leftwards from the button's right edge.
  popupMenu_->setProperty("Alignment", int(paRight));
  // QMenu emits aboutToShow before it appears, so the items can be made at that moment for the
  // button that opened it.
  connect(popupMenu_.get(), &QMenu::aboutToShow, this,
          [this] { GuardBoundary("THotBar.MenuPopup", [this] { MenuPopup(); }, this); });
  if (!sharedBar) sharedBar = this;
}

// The callback is dropped first so that Fire reaches nobody during the teardown, and the menu goes
// before the resource images it draws from are released. The infos are Qt children, deleted
// afterwards by QObject's destructor.
THotBar::~THotBar() {
  if (sharedBar == this) sharedBar = nullptr;
  OnHotButton = {};
  popupMenu_.reset();
  ReleaseResourceImages();
}

void THotBar::SetPanel(QWidget *panel) {
  panel_ = panel;
  if (!panel) return;
  // Each AddButton asks for a layout. Under the lock the requests are only counted, so the seven
  // default kinds end in a single pass.
  LockLayout();
  TScopeExit unlock([this] { UnlockLayout(); });
  for (std::uint8_t kind : kDefaultKinds) AddButton(kind);
}

THotButtonInfo *THotBar::AddButton(std::uint8_t kind) {
  const TKindRec *rec = FindKind(kind);
  if (!rec || !panel_) return nullptr;
  auto *button = new TWTSpeedButton(panel_);
  button->setObjectName(QStringLiteral("HotButton%1").arg(kind));
  // The left edge is provisional, as Layout sets it. A panel 25 high inside gives a button 23
  // high; one lower than 2 gives 0, not a negative height.
  button->setGeometry(0, kButtonTop, kButtonWidth, qMax(0, panel_->contentsRect().height() - 2));
  button->SetImages(GetResImageList());
  button->SetFlat(true);
  button->SetShowCaption(false);
  button->OnClick = [this](QObject *sender) {
    GuardBoundary("THotBar.ButtonClick", [&] { ButtonClick(sender); }, this);
  };

  auto *info = new THotButtonInfo(this, kind);
  info->image_ = PictureIndex(rec->Image);
  info->hint_ = QString::fromUtf8(rec->Hint);
  info->activeImage_ = PictureIndex(rec->ActiveImage);
  info->activeHint_ = QString::fromUtf8(rec->ActiveHint);
  info->activeOverlay_ = PictureIndex(rec->ActiveOverlay);
  info->hasMenu_ = rec->HasMenu;
  info->visible_ = !rec->Hidden;
  if (rec->HasMenu) {
    // The attention button has no command of its own: its left click opens the list too.
    if (kind == 1) button->SetDropDownMenu(popupMenu_.get());
    // Qt emits customContextMenuRequested only under this policy.
    button->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(button, &QWidget::customContextMenuRequested, this, [this, info] { PopupFor(info); });
  }
  // The order matters: the info is listed before Fire so that the handler can find it by kind, and
  // it gets its widget after Fire so that the state the handler chose is there at the first
  // showing.
  buttons_.push_back(info);
  Fire(info, hbaRefresh);
  info->SetButton(button);
  return info;
}

THotButtonInfo *THotBar::FindByKind(std::uint8_t kind) const {
  for (THotButtonInfo *info : buttons_)
    if (info->kind_ == kind) return info;
  return nullptr;
}

THotButtonInfo *THotBar::FindByButton(const QObject *control) const {
  // An info whose widget is gone holds a null pointer and would otherwise match a null control.
  if (!control) return nullptr;
  for (THotButtonInfo *info : buttons_)
    if (info->button_ == control) return info;
  return nullptr;
}

QAction *THotBar::AddMenuItem(const QString &name, const QString &caption, QAction *parent,
                              std::function<void(QAction *item)> onClick, int imageIndex) {
  QMenu *menu = popupMenu_.get();
  if (parent) {
    menu = parent->menu();
    if (!menu) {
      // A folder's items are drawn and measured as the root's are.
      auto *sub = new TExPopupMenu(popupMenu_.get());
      sub->SetImages(popupMenu_->Images());
      sub->setToolTipsVisible(true);
      // The submenu's Qt parent is the root menu however deep the folder lies, so ClearMenu finds
      // it among the direct children.
      parent->setMenu(sub);
      menu = sub;
    }
  }
  auto *item = new TExMenuItem(caption, menu);
  if (!name.isEmpty()) item->setObjectName(name);
  // A caption of 63 characters stays whole; one of 64 becomes its first 60 and three dots, 63 in
  // all.
  if (caption.size() >= kHotMenuCaptionLimit) {
    item->setText(caption.left(kCutCaptionLength) + QStringLiteral("..."));
    item->setToolTip(caption);
  }
  if (caption == QLatin1String("-")) item->setSeparator(true);
  item->SetImageIndex(imageIndex);
  if (onClick) {
    connect(item, &QAction::triggered, this, [item, onClick = std::move(onClick)] {
      GuardBoundary("THotBar.MenuItemClick", [&] { onClick(item); }, item);
    });
  }
  menu->addAction(item);
  return item;
}

QAction *THotBar::AddMenuSeparator(QAction *parent) {
  return AddMenuItem(QString(), QStringLiteral("-"), parent, {}, -1);
}

void THotBar::PopupFor(THotButtonInfo *info) {
  if (!info || !info->button_) return;
  // Must be set before popup, because MenuPopup reads it to learn whose items to ask for.
  popupMenu_->setProperty(kPopupComponent, QVariant::fromValue<QObject *>(info->button_.data()));
  popupMenu_->popup(MenuAnchorPoint(info->button_, popupMenu_.get()));
}

void THotBar::LockLayout() { ++layoutLock_; }

void THotBar::UnlockLayout() {
  // Locks nest: after two locks the first unlock does nothing and the second runs the layout, if
  // one was asked for. An unlock without a lock is ignored.
  if (layoutLock_ == 0 || --layoutLock_ > 0) return;
  if (layoutsAsked_ > 0) {
    layoutsAsked_ = 0;
    Layout();
  }
}

// Packs the panel's widgets from the left in child order, keeping their tops: three buttons 23
// wide land at 1, 24 and 47. It walks the panel's children, not buttons_, so another visible
// widget placed on the panel is moved as well.
void THotBar::Layout() {
  if (layoutLock_ > 0) {
    ++layoutsAsked_;
    return;
  }
  if (!panel_) return;
  int x = kFirstLeft;
  for (QObject *child : panel_->children()) {
    auto *control = qobject_cast<QWidget *>(child);
    // isHidden, unlike isVisible, is false for a button shown on a panel that is not itself on
    // screen yet, so the row can be laid out beforehand.
    if (!control || control->isWindow() || control->isHidden()) continue;
    control->move(x, control->y());
    x += control->width();
  }
}

void THotBar::ButtonClick(QObject *sender) {
  if (!OnHotButton) return;
  if (THotButtonInfo *info = FindByButton(sender)) OnHotButton(info, hbaClick);
}

void THotBar::MenuPopup() {
  // Cleared even when the button is not found, so that the last button's items never show under
  // another.
  ClearMenu();
  const auto *component = popupMenu_->property(kPopupComponent).value<QObject *>();
  if (THotButtonInfo *info = FindByButton(component)) Fire(info, hbaMenu);
}

void THotBar::ClearMenu() {
  // Folders' menus are the root's children; they go with their items.
  const QList<TExPopupMenu *> folders = popupMenu_->findChildren<TExPopupMenu *>(Qt::FindDirectChildrenOnly);
  // QMenu::clear deletes the actions the menu owns but not the submenus set on them, hence the
  // separate deletion.
  popupMenu_->clear();
  qDeleteAll(folders);
}

void THotBar::Fire(THotButtonInfo *info, int action) {
  if (OnHotButton) OnHotButton(info, action);
}

// ---------------------------------------------------------------------------------------
// The shared bar

THotBar *GetHotBar() { return sharedBar; }

void SetHotButtonActive(std::uint8_t kind, bool active) {
  if (!sharedBar) return;
  if (THotButtonInfo *info = sharedBar->FindByKind(kind)) info->SetActive(active);
}

void RequestHotButtonState(std::uint8_t kind) {
  if (!sharedBar) return;
  if (THotButtonInfo *info = sharedBar->FindByKind(kind)) info->RequestState();
}
