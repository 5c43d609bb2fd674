/*
 * Runs the history window, with its messages and forums pages, status line and the signed-in
 * user's message database. The constructor wires the database's receivers to the message
 * controller and the notepad, so that opening a database can hand its bridge to them; an attached
 * contact list triggers the opening on sign-in. The message view is made on first demand, and the
 * sort and ellipsis settings are kept in fields so that a view made later still gets them. Closing
 * hides the window and makes the view inactive. The destructor unhooks the callbacks before
 * freeing the objects they use.
 */
#include "messenger/UnitHistory.h"

#include "catalogs/UnitBaseCatContainer.h"
#include "catalogs/UnitBaseCatalog.h"
#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitEditGroupElements.h"
#include "connection/UnitOnlineClient.h"
#include "controls/UnitImageList.h"
#include "controls/UnitResImages.h"
#include "core/SDK/UnitIniFile.h"
#include "core/UnitErrorGuard.h"
#include "core/UnitLog.h"
#include "core/UnitProgressReport.h"
#include "core/widgets/UnitHelpHandler.h"
#include "core/widgets/UnitProgressDisplay.h"
#include "messenger/UnitContactListService.h"
#include "messenger/UnitControlComments.h"
#include "messenger/UnitControlNotepad.h"
#include "messenger/UnitFrameViewMsg.h"
#include "messenger/UnitMsgController.h"
#include "messenger/UnitNoteHotMenus.h"
#include "messenger/UnitSMControl.h"
#include "messenger/UnitUserHistoryDatabase.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QDateTime>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("Ворсилон");
// The element lists of the directory's pickers shown here.
const QString kGuideSection = QStringLiteral("CMGUIDE");
constexpr int kTabImageSize = 16;

// Top and unknown values both end up as tabs at the top.
QTabWidget::TabPosition QtTabPosition(int position) {
  switch (position) {
    case TFormHistory::tpBottom:
      return QTabWidget::South;
    case TFormHistory::tpLeft:
      return QTabWidget::West;
    case TFormHistory::tpRight:
      return QTabWidget::East;
    default:
      return QTabWidget::North;
  }
}

QRect AvailableDesktop() {
  const QScreen *screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

// A page control whose tab bar the window chooses.
class TPageControl : public QTabWidget {
 public:
  using QTabWidget::QTabWidget;
  // setTabBar is protected in QTabWidget, so a subclass is needed to reach it.
  void UseTabBar(QTabBar *bar) { setTabBar(bar); }
};

}  // namespace

// Tabs at the side are painted here: the face, the page's picture, and above it the
// caption running upwards.
class TFormHistory::TPageTabBar : public QTabBar {
 public:
  explicit TPageTabBar(QWidget *parent) : QTabBar(parent) {}
  bool OwnerDraw() const { return ownerDraw_; }
  void SetOwnerDraw(bool on) {
    ownerDraw_ = on;
    update();
  }

 protected:
  void paintEvent(QPaintEvent *event) override {
    if (!ownerDraw_) {
      QTabBar::paintEvent(event);
      return;
    }
    QPainter painter(this);
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    for (int i = 0; i < count(); ++i) {
      const QRect r = tabRect(i);
      painter.fillRect(r, palette().button());
      const QIcon icon = tabIcon(i);
      // The caption is placed relative to the picture, so a tab without an icon gets only its face
      // and no text.
      if (icon.isNull()) continue;
      const bool active = i == currentIndex();
      // The active tab's picture sits one pixel further left and higher by the frame width: with
      // r.bottom() at 99 and a frame of 1 its top is at 80, against 81 for the others.
      const QPoint image = active ? QPoint(r.left() + 2, r.bottom() - frame - 18)
                                  : QPoint(r.left() + 3, r.bottom() - 18);
      painter.drawPixmap(image, icon.pixmap(kTabImageSize, kTabImageSize));
      painter.save();
      painter.setFont(font());
      painter.setPen(palette().buttonText().color());
      // After the turn by -90 degrees text runs up the screen with the tops of its letters to the
      // left. Moving the baseline right by the ascent lines those tops up with the picture's left
      // edge. The surrounding save and restore keep the turn from adding up from tab to tab.
      painter.translate(image.x() + painter.fontMetrics().ascent(), image.y() - frame);
      painter.rotate(-90);
      painter.drawText(0, 0, tabText(i));
      painter.restore();
    }
  }

 private:
  bool ownerDraw_ = false;
};

TFormHistory::TFormHistory(QWidget *parent)
    : QWidget(parent, Qt::Window), database_(std::make_unique<UserHistoryDatabase>()) {
  setObjectName(QStringLiteral("FormHistory"));
  setWindowTitle(kCaption);
  resize(812, 606);
  setMinimumSize(500, 500);

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  lToMargin = new QWidget(this);
  lToMargin->setFixedHeight(2);
  layout->addWidget(lToMargin);

  auto *pages = new TPageControl(this);
  tabBar_ = new TPageTabBar(pages);
  // Qt requires the tab bar to be replaced before the first tab is added.
  pages->UseTabBar(tabBar_);
  PageControl = pages;
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(12);
  PageControl->setFont(font);
  tabMsg = new QWidget(PageControl);
  tabNotice = new QWidget(PageControl);
  PageControl->addTab(tabMsg, QStringLiteral("Сообщения"));
  PageControl->addTab(tabNotice, QStringLiteral("Форумы"));
  SetHelpContext(tabNotice, RegisterHelpTopic(QStringLiteral("::/007_Forum_connection.htm")));
  // The forum boards come with their own windows, which take this page over; without
  // them the page says so.
  auto *noForums = new QLabel(QStringLiteral("Форумы в этой версии программы пока недоступны."), tabNotice);
  noForums->setObjectName(QStringLiteral("NoForums"));
  noForums->setAlignment(Qt::AlignCenter);
  (new QVBoxLayout(tabNotice))->addWidget(noForums);
  layout->addWidget(PageControl, 1);
  StatusBar = new TTerStatusBar(this);
  layout->addWidget(StatusBar);

  PMenuTabs = new QMenu(this);
  auto *positions = new QActionGroup(PMenuTabs);
  positions->setExclusive(true);
  const auto addPosition = [&](const QString &text, int tag) {
    QAction *item = PMenuTabs->addAction(text);
    item->setCheckable(true);
    // The position constant travels with the menu item; PMenuTabsPopup and OnTabsAlignClick read
    // it back from there.
    item->setData(tag);
    positions->addAction(item);
    return item;
  };
  NtpTop = addPosition(QStringLiteral("Вверху"), tpTop);
  NtpBottom = addPosition(QStringLiteral("Внизу"), tpBottom);
  NtpLeft = addPosition(QStringLiteral("Слева"), tpLeft);
  NtpRight = addPosition(QStringLiteral("Справа"), tpRight);
  connect(PMenuTabs, &QMenu::aboutToShow, this, [this] { PMenuTabsPopup(); });
  connect(positions, &QActionGroup::triggered, this,
          [this](QAction *item) { OnTabsAlignClick(item); });
  // The menu comes on the button's release over a tab; the press shows nothing.
  PageControl->setContextMenuPolicy(Qt::PreventContextMenu);
  tabBar_->installEventFilter(this);
  connect(PageControl, &QTabWidget::currentChanged, this, [this] { PageControlChange(); });

  LoadPageImages();
  creationTime_ = QDateTime::currentSecsSinceEpoch();

  // Centred on the work area, never closer than 10 pixels to its top-left corner.
  const QRect desktop = AvailableDesktop();
  // On a work area 800 pixels wide starting at 0, centring would give (800 - 812) / 2 = -6, so the
  // window is placed at 10 instead.
  move(std::max(desktop.left() + 10, desktop.left() + (desktop.width() - width()) / 2),
       std::max(desktop.top() + 10, desktop.top() + (desktop.height() - height()) / 2));

  msgController_ = AcquireMsgController();
  // The receivers capture this window and use its members, so the destructor has to clear them
  // first. Deleted messages are purged only in a database that was not created just now.
  database_->Receivers().MessageController = [this](TADOSimpleBridge *bridge, bool createdNow) {
    msgController_->SetDatabase(bridge);
    if (!createdNow) msgController_->PurgeDeleted();
  };
  notepad_ = std::make_unique<TControlNotepad>();
  noteMenus_ = std::make_unique<TNoteHotMenus>();
  database_->Receivers().NotesController = [this](TADOSimpleBridge *bridge) {
    notepad_->SetBridge(bridge);
  };
  database_->Receivers().Comments = [this](TADOSimpleBridge *bridge) {
    notepad_->Comments().SetDatabase(bridge);
  };
  // Closing the window while a sign-in hands the database over only hides it.
  database_->Receivers().HideHistoryWindow = [this] {
    if (isVisible()) hide();
  };
  // The change signal was connected after the tabs were added, so it has not run for the first
  // page; this call sets the title and status report for it.
  PageControlChange();
}

TFormHistory::~TFormHistory() {
  // The list's callbacks capture this window, so they must go while it is still whole. Clearing
  // the receivers next keeps the database from reaching the notepad once that is freed.
  AttachContactList(nullptr);
  database_->Receivers().MessageController = nullptr;
  database_->Receivers().NotesController = nullptr;
  database_->Receivers().Comments = nullptr;
  noteMenus_.reset();
  notepad_.reset();
  // The bridge goes with this window, before its pages: the shared store (which the
  // message view still holds) must not keep it.
  if (msgController_->Database() == &database_->Bridge()) msgController_->SetDatabase(nullptr);
  // The controller may be used no longer after this, which is why the bridge check comes before
  // it.
  ReleaseMsgController();
  if (holdsImages_) ReleaseResourceImages();
}

void TFormHistory::LoadPageImages() {
  TResourceImages *images = AcquireResourceImages();
  holdsImages_ = true;
  const auto pageIcon = [images](const char *name, int frame) {
    QIcon icon;
    images->GetIcon(icon, QLatin1String(name), frame);
    return icon;
  };
  PageControl->setTabIcon(kMsgPage, pageIcon("BTN_ACT_SEND_VIEW_MSG", 1));
  PageControl->setTabIcon(kNoticePage, pageIcon("FORUM_IMAGES", 0));
  // A negative index means there is no such picture, and the window then keeps the icon it has.
  const int icon = images->GetIconIndex(QStringLiteral("HISTORYICON"));
  if (icon >= 0) setWindowIcon(QIcon(QPixmap::fromImage(images->ImageList()->Image(icon))));
}

void TFormHistory::AttachContactList(TContactList *list) {
  // The former list is unhooked first, so changing lists leaves no callback into this window
  // behind. Passing null only detaches; the notepad then keeps its last client.
  if (contactList_) {
    contactList_->OnSignIn = nullptr;
    contactList_->OnLoadHistorySettings = nullptr;
    contactList_->OnSaveHistorySettings = nullptr;
  }
  contactList_ = list;
  if (!list) return;
  list->OnSignIn = [this](TContactList *sender) { OpenUserDatabase(sender->OwnEntry().ID()); };
  list->OnLoadHistorySettings = [this] { LoadSettings(); };
  list->OnSaveHistorySettings = [this] { SaveSettings(); };
  notepad_->SetClient(list->Client());
  notepad_->SetObjContainer(database_->Receivers().OnlineObjs);
}

bool TFormHistory::OpenUserDatabase(std::int32_t userId) {
  return database_->OpenUserDatabase(userId);
}

void TFormHistory::MigrateUserDatabase() {
  UserHistoryDatabase::MigrateUserDatabase(database_->Bridge());
}

bool TFormHistory::OwnerDrawTabs() const {
  return tabBar_->OwnerDraw();
}

void TFormHistory::SetTabPosition(int position) {
  // The range check relies on tpTop being the lowest and tpRight the highest position. A stored
  // value outside it leaves the tabs where they are.
  if (position < tpTop || position > tpRight || position == tabPosition_) return;
  tabPosition_ = position;
  PageControl->setTabPosition(QtTabPosition(position));
  tabBar_->SetOwnerDraw(position == tpLeft || position == tpRight);
}

void TFormHistory::SetSortDescending(bool descending) {
  sortDescending_ = descending;
  // Without a view the value is only remembered; EnsureMessageView passes it on when it makes one.
  if (msgView_) msgView_->SetOrder(descending ? 1 : 0);
}

void TFormHistory::SetShowEllipsis(bool show) {
  if (show == showEllipsis_) return;
  showEllipsis_ = show;
  if (msgView_) msgView_->SetShowEllipsis(show);
}

void TFormHistory::PageControlChange() {
  GuardBoundary("FormHistroy.PageControlChange()", [this] {
    const int page = PageControl->currentIndex();
    // The page index doubles as the status report's number, so the tab order must stay in step
    // with kMsgPage and kNoticePage.
    StatusBar->Container()->SelectReport(page);
    setWindowTitle(kCaption + QStringLiteral(" - ") + PageControl->tabText(page));
    // A hidden window does not report its forums page as shown; showEvent runs this method again
    // once the window appears.
    if (page == kNoticePage && isVisible())
      if (TForumsPageLink *forums = ForumsPage.Get()) forums->PageShown();
  });
}

void TFormHistory::PMenuTabsPopup() {
  for (QAction *item : {NtpTop, NtpBottom, NtpLeft, NtpRight})
    item->setChecked(item->data().toInt() == tabPosition_);
}

void TFormHistory::OnTabsAlignClick(QAction *item) {
  SetTabPosition(item->data().toInt());
}

void TFormHistory::ShowWindow() {
  if (!isMaximized()) {
    const QRect desktop = AvailableDesktop();
    const QPoint at = pos();
    // Keeps a window placed near or past the edge within reach: on a work area of 1920 by 1040 a
    // left above 1870 or a top above 940 sends it to (10, 20). A maximised window is left alone.
    if (at.x() < 0 || at.y() < 0 || at.x() > desktop.width() - 50 ||
        at.y() > desktop.height() - 100)
      move(10, 20);
  }
  WriteLog(QStringLiteral("Отобразилась форма истории."));
  if (isMinimized()) showNormal();
  if (!isVisible()) show();
  raise();
  activateWindow();
}

TBaseCatContainer *TFormHistory::ElementContainer() {
  // Made on first use as a child of the window. Each call tries again to set the catalog client
  // until one is there, so callers go through this method rather than the field.
  if (!elementContainer_) {
    elementContainer_ = new TBaseCatContainer(this);
    elementContainer_->UseProgramImages();
  }
  // The directory may come after the window: its references read only once it is there.
  if (!elementContainer_->CatalogClient())
    if (TBaseCatalog *users = GetUsersCatalog()) elementContainer_->SetCatalogClient(users->Client());
  return elementContainer_;
}

TFrameViewMsg *TFormHistory::EnsureMessageView() {
  // If the controller already has an active view that is not this window's, no second one is made
  // and the result is null, so callers must check it.
  if (msgView_ || msgController_->ActiveView()) return msgView_;
  // Called for its effect: Bind below takes the elementContainer_ field directly and needs it to
  // exist.
  ElementContainer();
  msgView_ = new TFrameViewMsg(tabMsg);
  SetHelpContext(tabMsg, RegisterHelpTopic(QStringLiteral("::/005_Text_mesage.htm")));
  auto *layout = new QVBoxLayout(tabMsg);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(msgView_);
  msgView_->LoadSettings();
  // Brings in the values set while there was no view yet, for instance by this window's
  // LoadSettings.
  msgView_->SetOrder(sortDescending_ ? 1 : 0);
  msgView_->SetShowEllipsis(showEllipsis_);
  msgView_->Bind(elementContainer_, StatusBar->Container()->GetReport(kMsgPage));
  return msgView_;
}

void TFormHistory::ShowMessagesPage(TBaseElement *element, bool withSearch,
                                    const QString &searchText) {
  if (TFrameViewMsg *view = EnsureMessageView()) {
    // ShowElement switches every filter off, so the search text must be set after it or it would
    // be lost.
    view->ShowElement(element);
    view->SetActive(true);
    if (withSearch) view->ShowSearch(searchText);
  }
  PageControl->setCurrentIndex(kMsgPage);
  ShowWindow();
}

void TFormHistory::ShowForumsPage(std::int32_t forumId, TBaseElement *element) {
  PageControl->setCurrentIndex(kNoticePage);
  // The window comes up before the request is passed on, so a forums page that was not showing
  // gets PageShown ahead of ShowForums.
  ShowWindow();
  if (TForumsPageLink *page = ForumsPage.Get()) page->ShowForums(forumId, element);
}

TProgressReport *TFormHistory::ForumsStatus() const {
  return StatusBar->Container()->GetReport(kNoticePage);
}

void TFormHistory::SaveSettings() {
  TIniFileHolder ini;
  GuardBoundary("TFormHistory.SaveSettings",
                [&] { ini->StoreObjectSettings(this, objectName()); });
  if (msgView_) msgView_->SaveSettings();
  ini->SetInteger(QStringLiteral("HistTabPosition"), tabPosition_);
  // One string serves both lists in turn; each is written out before the next call fills it again.
  QString refs;
  ElementContainer()->GetRecentRefText(refs);
  ini->SetString(QStringLiteral("hotelements"), refs, kGuideSection);
  ElementContainer()->GetFavoritesRefText(refs);
  ini->SetString(QStringLiteral("ownelements"), refs, kGuideSection);
}

void TFormHistory::LoadSettings() {
  TIniFileHolder ini;
  // A view that does not exist yet loads its own settings when EnsureMessageView makes it.
  if (msgView_) msgView_->LoadSettings();
  ElementContainer()->SetRecentRefText(ini->GetString(QStringLiteral("hotelements"), QString(), kGuideSection));
  ElementContainer()->SetFavoritesRefText(ini->GetString(QStringLiteral("ownelements"), QString(), kGuideSection));
  SetTabPosition(ini->GetInteger(QStringLiteral("HistTabPosition"), tpTop));
  // Keep the spelling of the keys as it is: under another name the stored value would not be found
  // and the default would apply.
  StatusBar->setVisible(ini->GetBool(QStringLiteral("ShowStstusBar"), true));
  SetSortDescending(ini->GetBool(QStringLiteral("DefaultSortDirectionIsDescended"), false));
  SetShowEllipsis(ini->GetBool(QStringLiteral("ShowElipsisInView"), false));
  GuardBoundary("TFormHistory.LoadSettings",
                [&] { ini->ReStoreObjectSettings(this, objectName()); });
}

void TFormHistory::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // Makes the view active again after closeEvent switched it off.
  if (msgView_ && PageControl->currentIndex() == kMsgPage) msgView_->SetActive(true);
  PageControlChange();
}

void TFormHistory::changeEvent(QEvent *event) {
  QWidget::changeEvent(event);
  // An open favourites editor keeps what was edited in it when the user comes back here.
  if (event->type() == QEvent::ActivationChange && isActiveWindow())
    GuardBoundary("TFormHistory.WMActivate", [] { SaveOpenFavoritesEditor(); }, this);
}

void TFormHistory::closeEvent(QCloseEvent *event) {
  // The window lives for the whole run: closing hides it. A hidden view follows nothing.
  hide();
  event->accept();
  // Only a real close comes through here. The plain hide() used by HideHistoryWindow sends no
  // close event, so the view's active state is then unchanged.
  if (msgView_) {
    msgView_->SaveSettings();
    msgView_->SetActive(false);
  }
  if (TForumsPageLink *forums = ForumsPage.Get()) forums->WindowClosing();
}

void TFormHistory::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Escape) {
    // Escape takes the same path as the window's close button, so the settings are saved and the
    // window is hidden, not destroyed. It arrives here only if the focused child did not use the
    // key.
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

bool TFormHistory::eventFilter(QObject *watched, QEvent *event) {
  if (watched == tabBar_ && event->type() == QEvent::MouseButtonRelease) {
    const auto *mouse = static_cast<QMouseEvent *>(event);
    // tabAt takes the bar's own coordinates and gives -1 beside the tabs, where no menu appears;
    // the popup needs global ones. Returning true keeps this release from the tab bar.
    if (mouse->button() == Qt::RightButton && tabBar_->tabAt(mouse->position().toPoint()) >= 0) {
      PMenuTabs->popup(mouse->globalPosition().toPoint());
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}
