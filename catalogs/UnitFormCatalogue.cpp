/*
 * Runs the directory window: an employee tree and a personal phone book on the left, and the
 * selected element's page, live note, command buttons and comment memo on the right. A selection
 * in either tree goes to ShowElementInfo, which records it in currentElement_; the buttons, the
 * comment and the status request then work from that field. The constructor builds the widgets,
 * and Setup must follow to connect the trees to their catalogs. Status answers arrive later
 * through a job callback and are matched against the element shown by then. Closing the window
 * reports to the viewer and then lets Qt delete it.
 */
#include "catalogs/UnitFormCatalogue.h"

#include "catalogs/UnitBaseCatContainer.h"
#include "catalogs/UnitCatTree.h"
#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogElement.h"
#include "catalogs/UnitCatalogID.h"
#include "catalogs/UnitCatalogPhones.h"
#include "catalogs/UnitCatalogUsers.h"
#include "catalogs/UnitCatalogViewer.h"
#include "catalogs/UnitCatalogViewerLinks.h"
#include "catalogs/UnitCatalogViewerRules.h"
#include "catalogs/UnitCommentText.h"
#include "catalogs/UnitElementInfo.h"
#include "catalogs/UnitFormPhoneContact.h"
#include "catalogs/UnitPhoneBook.h"
#include "catalogs/UnitPhoneBookLinks.h"
#include "catalogs/UnitPhoneCard.h"
#include "connection/UnitOnlineClient.h"
#include "connection/UnitShortMsgFetchJobs.h"
#include "controls/UnitBBCodeEx.h"
#include "controls/UnitBBCodeRender.h"
#include "controls/UnitDESkin.h"
#include "controls/UnitFontScale.h"
#include "controls/UnitImageList.h"
#include "controls/UnitOvantManager.h"
#include "controls/UnitResImages.h"
#include "controls/UnitVirtualNodes.h"
#include "controls/UnitWTBalloonHint.h"
#include "controls/UnitSimple.h"
#include "controls/UnitWTBrowser.h"
#include "controls/UnitWTSpeedButton.h"
#include "controls/UnitSmiles.h"
#include "controls/UnitWTRichView.h"
#include "core/UnitErrorGuard.h"
#include "core/UnitServiceLinks.h"
#include "core/UnitLog.h"
#include "core/base/UnitOvantSystem.h"
#include "core/base/UnitStrUtils.h"
#include "core/widgets/UnitExActions.h"
#include "core/widgets/UnitExDialogs.h"
#include "core/widgets/UnitHelpHandler.h"

#include <QCloseEvent>
#include <QStyle>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QScrollBar>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A missing image gives an empty icon, so the button or menu entry still works with its text
// alone.
QIcon ResIcon(const QString &name, int frame) {
  const int index = GetResImageIndex(name, frame);
  TImageList *images = GetResImageList();
  if (index < 0 || !images) return {};
  return QIcon(QPixmap::fromImage(images->Image(index)));
}

// Does the same for an image whose index is already known, as with the edit button.
QIcon IconOf(int index) {
  TImageList *images = GetResImageList();
  if (index < 0 || !images) return {};
  return QIcon(QPixmap::fromImage(images->Image(index)));
}

// Text that already contains a quotation mark is left alone, so quotes are not nested: Anna
// becomes "Anna", while Firm "Sun" stays as it is.
QString QuotedUnlessQuoted(const QString &text) {
  return text.contains(QLatin1Char('"')) ? text : QLatin1Char('"') + text + QLatin1Char('"');
}

// The object name is the key by which PMenuCatPopup, UpdateButtons and OnEvent recognise the entry
// later, so a name changed here must change there too. Entries made without a caption are bound to
// a named action when the menu opens. The menu owns the returned action.
QAction *AddItem(QMenu *menu, const char *name, const QString &caption = {}) {
  auto *item = menu->addAction(caption);
  item->setObjectName(QLatin1String(name));
  return item;
}

}  // namespace

// The order of the calls matters. The images must be acquired before the builders ask for icons,
// BuildMenus needs the trees and buttons made by BuildWindow, UpdateButtons looks up an entry of
// the finished menu, and ApplyMinimumWidth reads the button positions that UpdateButtons has just
// set. The viewer is used here without a check, so it must not be null, and it has to outlive the
// window.
TFormCatalogue::TFormCatalogue(TCatalogViewer *viewer)
    : QWidget(nullptr, Qt::Window), viewer_(viewer), serviceHosts_(InfoLinkHosts()) {
  setAttribute(Qt::WA_DeleteOnClose);
  AcquireResourceImages();
  RegisterRichControl(nullptr);
  setWindowTitle(QStringLiteral("Справочник"));
  // Laid out for the design font: as much larger as the desktop's letters are wider.
  resize(ScaledSize(QSize(625, 550), this));
  setMinimumSize(kMinimumWidth, 300);
  BuildWindow();
  BuildMenus();
  SetupCatTree();
  UpdateButtons();
  ApplyMinimumWidth();
  setWindowIcon(ResIcon(QStringLiteral("BTN_CATVIEW"), 0));
  SetHelpContext(this, RegisterHelpTopic(QStringLiteral("::/004_Contact_list.htm")));
}

// Undoes the constructor's registrations while the child widgets still exist, since Qt deletes
// them after this body has run. The smiles are released only if the note view was made, because
// ShowLiveMessagePanel acquires them together with it.
TFormCatalogue::~TFormCatalogue() {
  if (balloon_) balloon_->HideBalloon();
  UnregisterRichControl(memoMark_);
  UnregisterRichControl(browser_);
  if (noteView_) {
    UnregisterRichControl(noteView_);
    ReleaseSmiles();
  }
  UnregisterRichControl(nullptr);
  ReleaseResourceImages();
}

// The buttons become children of panel5_, which must therefore exist before the first call. That
// panel has no layout; UpdateButtons places them by hand.
QPushButton *TFormCatalogue::MakeButton(const char *name, const QString &caption,
                                        const QString &image) {
  auto *button = new QPushButton(caption, panel5_);
  button->setObjectName(QLatin1String(name));
  if (!image.isEmpty()) button->setIcon(ResIcon(image, 0));
  return button;
}

void TFormCatalogue::BuildWindow() {
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(4, 4, 4, 4);
  pages_ = new QTabWidget(this);
  pages_->setObjectName(QStringLiteral("PageControl"));
  outer->addWidget(pages_);
  panelMain_ = new QWidget;
  panelMain_->setObjectName(QStringLiteral("PanelMain"));
  pages_->addTab(panelMain_, QStringLiteral("Организации"));
  auto *mainLayout = new QHBoxLayout(panelMain_);
  mainLayout->setContentsMargins(0, 0, 0, 0);

  splitter1_ = new QSplitter(Qt::Horizontal, panelMain_);
  splitter1_->setObjectName(QStringLiteral("Splitter1"));
  splitter1_->setChildrenCollapsible(false);
  mainLayout->addWidget(splitter1_);

  panelLeft_ = new QWidget(splitter1_);
  panelLeft_->setObjectName(QStringLiteral("PanelLeft"));
  panelLeft_->setMinimumWidth(ScaledPixels(150, panelLeft_));
  auto *leftLayout = new QVBoxLayout(panelLeft_);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  splitPhoneBook_ = new QSplitter(Qt::Vertical, panelLeft_);
  splitPhoneBook_->setObjectName(QStringLiteral("SplitPhoneBook"));
  splitPhoneBook_->setChildrenCollapsible(false);
  leftLayout->addWidget(splitPhoneBook_);
  catTree_ = new TCatTree(splitPhoneBook_);
  catTree_->setObjectName(QStringLiteral("CatTree"));
  catTree_->setMinimumHeight(100);
  catTree_->SetTreeCaption(QStringLiteral("Сотрудники"));
  catTree_->SetCatalogs({cidUsers, cidOrgs, cidRegions});
  catTree_->SetEnabledCatalogs({cidUsers, cidOrgs});
  catTree_->SetSwitchableCatalogs({cidOrgs, cidRegions});
  catTreePhones_ = new TCatTree(splitPhoneBook_);
  catTreePhones_->setObjectName(QStringLiteral("CatTreePhones"));
  catTreePhones_->SetEmptyCaption(QStringLiteral("Мой справочник"));
  catTreePhones_->SetCatalogs({cidPhoneContacts});
  catTreePhones_->SetEnabledCatalogs({cidPhoneContacts});
  catTreePhones_->SetSwitchableCatalogs({});
  splitPhoneBook_->setStretchFactor(0, 1);
  splitPhoneBook_->setStretchFactor(1, 0);

  auto *panel4 = new QWidget(splitter1_);
  panel4->setObjectName(QStringLiteral("Panel4"));
  splitter1_->setStretchFactor(0, 0);
  splitter1_->setStretchFactor(1, 1);
  // The tree shows a person three levels down (region, organisation, section): a usual
  // full name stands whole there at the start.
  const TExVSTree *tree = catTree_->Tree();
  const int nameWidth = 3 * tree->indentation() + 16 + 6 + TypicalNameWidth(tree->font()) +
                        tree->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2 * tree->frameWidth() + 4;
  // The scaled minimum of the left panel is the floor, so a narrow font cannot make the starting
  // width smaller than the panel allows.
  SetLeftWidth(std::max(ScaledPixels(150, panelLeft_), nameWidth));
  auto *rightLayout = new QVBoxLayout(panel4);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  rightLayout->setSpacing(2);

  pFullName_ = new QFrame(panel4);
  pFullName_->setObjectName(QStringLiteral("pFullName"));
  static_cast<QFrame *>(pFullName_)->setFrameShape(QFrame::StyledPanel);
  auto *titleLayout = new QHBoxLayout(pFullName_);
  titleLayout->setContentsMargins(4, 2, 4, 2);
  fullNameLabel_ = new QLabel(pFullName_);
  // Names come from the directory; they are shown as they are, never read as markup.
  fullNameLabel_->setTextFormat(Qt::PlainText);
  QFont bold = fullNameLabel_->font();
  bold.setBold(true);
  fullNameLabel_->setFont(bold);
  sbFullName_ = new QToolButton(pFullName_);
  sbFullName_->setObjectName(QStringLiteral("sbFullName"));
  sbFullName_->setPopupMode(QToolButton::InstantPopup);
  // Stays hidden until SetTitleMenu gives it a menu.
  sbFullName_->hide();
  titleLayout->addWidget(fullNameLabel_, 1);
  titleLayout->addWidget(sbFullName_);
  rightLayout->addWidget(pFullName_);
  pFullName_->hide();

  panel5_ = new QWidget(panel4);
  panel5_->setObjectName(QStringLiteral("Panel5"));
  // The height belongs with the geometry in UpdateButtons: buttons 26 high at y 2 leave 2 below
  // them.
  panel5_->setFixedHeight(30);
  bWaitStatus_ = MakeButton("BWaitStatus", QStringLiteral("Узнать статус"),
                            QStringLiteral("BTN_CHECK_USSTATUS"));
  bAdd_ = MakeButton("bAdd", QStringLiteral("Добавить в контакты"), QStringLiteral("BTN_NEWCONTACT"));
  bSharedFolder_ = MakeButton("bSharedFolder", QStringLiteral("Папка общего доступа"), QString());
  bSharedFolder_->hide();
  bEditContact_ = MakeButton("bEditContact", QStringLiteral("Редактировать"), QString());
  bEditContact_->setIcon(IconOf(GetEditContactImageIndex()));
  bDelContact_ = MakeButton("bDelContact", QStringLiteral("Удалить"), QStringLiteral("BTN_DELETE"));
  bSendMsg_ = MakeButton("bSendMsg", QStringLiteral("Написать сообщение"),
                         QStringLiteral("BTN_ACT_SEND_VIEW_MSG"));
  bSendMsg_->hide();
  rightLayout->addWidget(panel5_);

  splitComment_ = new QSplitter(Qt::Vertical, panel4);
  splitComment_->setObjectName(QStringLiteral("splitComment"));
  splitComment_->setChildrenCollapsible(false);
  rightLayout->addWidget(splitComment_, 1);
  pBrowse_ = new QWidget(splitComment_);
  pBrowse_->setObjectName(QStringLiteral("pBrowse"));
  auto *browseLayout = new QVBoxLayout(pBrowse_);
  browseLayout->setContentsMargins(0, 0, 0, 0);
  browseLayout->setSpacing(0);
  pPars_ = new QWidget(pBrowse_);
  pPars_->setObjectName(QStringLiteral("pPars"));
  auto *parsLayout = new QVBoxLayout(pPars_);
  parsLayout->setContentsMargins(0, 0, 0, 0);
  pPars_->hide();
  browseLayout->addWidget(pPars_);
  browser_ = new TWTBrowser(pBrowse_);
  browser_->setObjectName(QStringLiteral("Browser"));
  browseLayout->addWidget(browser_, 1);
  // The shared link rules: web and mail to the desktop, the program's schemes to its
  // own handlers, nothing else.
  RegisterRichControl(browser_);

  panelMemo_ = new QWidget(splitComment_);
  panelMemo_->setObjectName(QStringLiteral("panelMemo"));
  auto *memoLayout = new QVBoxLayout(panelMemo_);
  memoLayout->setContentsMargins(0, 0, 0, 0);
  memoLayout->setSpacing(1);
  auto *caption = new QLabel(QStringLiteral("Мой комментарий"), panelMemo_);
  caption->setObjectName(QStringLiteral("pCommentCpt"));
  memoLayout->addWidget(caption);
  memoMark_ = new QPlainTextEdit(panelMemo_);
  memoMark_->setObjectName(QStringLiteral("MemoMark"));
  memoLayout->addWidget(memoMark_, 1);
  // The filter catches the memo losing focus, which is when the comment is stored.
  memoMark_->installEventFilter(this);
  // The shared edit menu (undo, copy, paste, templates) comes with the registration.
  RegisterRichControl(memoMark_);
  // Cuts typed or pasted text down to kMaxCommentLength. Setting the shortened text fires this
  // signal again, but the nested call finds a text of exactly the allowed length and stops there.
  // setPlainText also clears the modified flag, and MemoMarkKillFocus would then skip storing the
  // comment, so the flag is set again.
  QObject::connect(memoMark_, &QPlainTextEdit::textChanged, this, [this] {
    const QString text = memoMark_->toPlainText();
    if (text.size() > kMaxCommentLength) {
      memoMark_->setPlainText(text.left(kMaxCommentLength));
      memoMark_->moveCursor(QTextCursor::End);
      memoMark_->document()->setModified(true);  // still the user's typing
    }
  });
  splitComment_->setStretchFactor(0, 1);
  splitComment_->setStretchFactor(1, 0);

  // Sits on top of the phone book tree, outside any layout; eventFilter keeps it in the upper
  // right corner whenever the tree changes size.
  sbAddContact_ = new QToolButton(catTreePhones_);
  sbAddContact_->setObjectName(QStringLiteral("sbAddContact"));
  sbAddContact_->setToolTip(QStringLiteral("Добавить контакт"));
  sbAddContact_->setText(QStringLiteral("Добавить контакт"));
  sbAddContact_->setIcon(ResIcon(QStringLiteral("BTN_ADD_PHONEUS"), 0));
  sbAddContact_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  sbAddContact_->setAutoRaise(true);
  catTreePhones_->installEventFilter(this);

  // These buttons share OnEvent with the phone book menu, so the button and the menu entry for one
  // command run the same code. The button itself is passed along because OnEvent tells its senders
  // apart.
  for (QPushButton *button : {bEditContact_, bDelContact_, bSendMsg_})
    QObject::connect(button, &QPushButton::clicked, this, [this, button] { OnEvent(button); });
  QObject::connect(sbAddContact_, &QToolButton::clicked, this, [this] { OnEvent(sbAddContact_); });
  QObject::connect(bAdd_, &QPushButton::clicked, this, [this] {
    GuardBoundary("TFormCatalogue.BAddClick", [&] { BAddClick(); });
  });
  QObject::connect(bWaitStatus_, &QPushButton::clicked, this, [this] {
    GuardBoundary("TFormCatalogue.BWaitStatusClick", [&] { BWaitStatusClick(); });
  });
  // One handler serves both trees, so whichever was selected last decides what the right side
  // shows. The guard keeps a failure while showing an element from escaping into the tree's own
  // code.
  auto selected = [this](QObject *, QObject *, TBaseElement *element) {
    GuardBoundary("TFormCatalogue.CatTreeSelected", [&] { ShowElementInfo(element); });
  };
  catTree_->OnSelected = selected;
  catTreePhones_->OnSelected = selected;
}

void TFormCatalogue::SetupCatTree() {
  TExVSTree *tree = catTree_->Tree();
  // Rows too long for the panel show their whole text as a tooltip; they never scroll
  // sideways, the one column follows the tree's width.
  tree->HintMode = hmTooltip;
  tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  tree->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // A column that the tree already has is kept; a second one would break the single-column layout
  // that the automatic sizing of column 0 expects.
  if (tree->ColumnCount() == 0) tree->AddColumn(QString(), tree->viewport()->width());
  tree->SetAutoSizeIndex(0);
  tree->SetHeaderAutoResize(true);
}

// Reads real widget geometry, so it has to run after UpdateButtons has placed the buttons. The
// larger of the two values wins, which lets long captions or a big font raise the minimum but not
// lower it.
void TFormCatalogue::ApplyMinimumWidth() {
  // The first two buttons always fit side by side; the form's own minimum stays the floor.
  const int buttons = bWaitStatus_->x() + bAdd_->width() + bWaitStatus_->width() + 2;
  setMinimumWidth(std::max(kMinimumWidth, buttons));
}

// Builds the two context menus once; their entries are brought up to date each time a menu is
// about to show. The directory menu also serves as the menu of the title button, and its shortcuts
// work without it being opened, which is why some targets are bound outside the popup handler.
void TFormCatalogue::BuildMenus() {
  pMenuCat_ = new QMenu(this);
  pMenuCat_->setObjectName(QStringLiteral("PMenuCat"));
  AddItem(pMenuCat_, "miNewTaskFor")->setVisible(false);
  AddItem(pMenuCat_, "miCommonTasksWith")->setVisible(false);
  pMenuCat_->addSeparator();
  // Their keys (F4, Shift+F4) reach them without the menu being shown, so each one points
  // the named action at the element shown now before the action runs (its own binding,
  // made at the first popup, is connected later and so runs after this).
  for (const char *name : {"MISendMsg", "MIHistMsg"}) {
    QObject::connect(AddItem(pMenuCat_, name), &QAction::triggered, this, [this] {
      GuardBoundary("TFormCatalogue.BindMenuTarget", [&] { BindMenuTarget(); });
    });
  }
  pMenuCat_->addSeparator();
  AddItem(pMenuCat_, "miCallTo");
  AddItem(pMenuCat_, "miSendEmail");
  AddItem(pMenuCat_, "miCopyEmail");
  pMenuCat_->addSeparator();
  AddItem(pMenuCat_, "miRunBoardFrom");
  pMenuCat_->addSeparator();
  AddItem(pMenuCat_, "miOpenUserPublicFolder")->setVisible(false);
  AddItem(pMenuCat_, "miOpenSectionPublicFolder")->setVisible(false);
  pMenuCat_->addSeparator();
  AddItem(pMenuCat_, "NZiruradiziz")->setVisible(false);
  pMenuCat_->addSeparator();
  QAction *add = AddItem(pMenuCat_, "MIAddContact", QStringLiteral("Добавить в контакты"));
  // The Insert key follows the enabled state that UpdateButtons copies from bAdd_ to this entry.
  add->setShortcut(QKeySequence(Qt::Key_Insert));
  add->setIcon(ResIcon(QStringLiteral("BTN_NEWCONTACT"), 0));
  QObject::connect(add, &QAction::triggered, this, [this] {
    GuardBoundary("TFormCatalogue.BAddClick", [&] { BAddClick(); });
  });
  pMenuCat_->addSeparator();
  QAction *search = AddItem(pMenuCat_, "miSearchInCatalogue", QStringLiteral("Поиск"));
  search->setShortcut(QKeySequence(QStringLiteral("Ctrl+F")));
  // A menu's keys work only through a shown widget that carries the menu; the title's
  // button carries it only while it shows a directory element, so the tree carries the key.
  search->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  catTree_->addAction(search);
  search->setIcon(ResIcon(QStringLiteral("BTN_SEARCH"), 0));
  QObject::connect(search, &QAction::triggered, this, [this] {
    if (catTree_->SearchButton()) catTree_->SearchButton()->Click();
  });
  // The same menu opens from the tree and from the title button. The button is still down while
  // its menu is about to show, and that tells the two cases apart.
  QObject::connect(pMenuCat_, &QMenu::aboutToShow, this, [this] {
    GuardBoundary("TFormCatalogue.PMenuCatPopup", [&] { PMenuCatPopup(!sbFullName_->isDown()); });
  });
  catTree_->SetTreePopupMenu(pMenuCat_);

  pMenuPhoneBook_ = new QMenu(this);
  pMenuPhoneBook_->setObjectName(QStringLiteral("pMenuPhoneBook"));
  QAction *edit = AddItem(pMenuPhoneBook_, "miPhEdit", QStringLiteral("Редактировать"));
  QAction *remove = AddItem(pMenuPhoneBook_, "miPhDelete", QStringLiteral("Удалить"));
  remove->setIcon(ResIcon(QStringLiteral("BTN_DELETE"), 0));
  pMenuPhoneBook_->addSeparator();
  AddItem(pMenuPhoneBook_, "miCallToCnt");
  AddItem(pMenuPhoneBook_, "miSendEmailCnt");
  AddItem(pMenuPhoneBook_, "miCopyEmailCnt");
  // The action is passed as the sender because OnEvent recognises menu entries by their object
  // names.
  QObject::connect(edit, &QAction::triggered, this, [this, edit] { OnEvent(edit); });
  QObject::connect(remove, &QAction::triggered, this, [this, remove] { OnEvent(remove); });
  // Refreshes the entries just before they are seen, beginning with the target element, so that
  // the bindings that follow are made for the contact now shown.
  QObject::connect(pMenuPhoneBook_, &QMenu::aboutToShow, this, [this, edit, remove] {
    GuardBoundary("TFormCatalogue.pMenuPhoneBookPopup", [&] {
      BindMenuTarget();
      BindMenuItemAction(QString::fromLatin1(actEditPhoneContact), edit);
      // Set after the binding, so this caption stands whatever text the binding gave the entry.
      edit->setText(QStringLiteral("Редактировать"));
      // Depends on the phone book's own selection, since that is the contact OnEvent would delete.
      remove->setEnabled(SelectedPhoneContact() != nullptr);
      UpdateMenuItemAction(QString::fromLatin1(actCallToElement),
                           pMenuPhoneBook_->findChild<QAction *>(QStringLiteral("miCallToCnt")));
      BindMenuItemAction(QString::fromLatin1(actSendEmail),
                         pMenuPhoneBook_->findChild<QAction *>(QStringLiteral("miSendEmailCnt")));
      BindMenuItemAction(QString::fromLatin1(actCopyEmail),
                         pMenuPhoneBook_->findChild<QAction *>(QStringLiteral("miCopyEmailCnt")));
    });
  });
  catTreePhones_->SetTreePopupMenu(pMenuPhoneBook_);
}

// Names the shown element as the target of the shared actions. With nothing shown, the choice is
// left to the general detection.
void TFormCatalogue::BindMenuTarget() {
  if (currentElement_) SetActionTargetElement(currentElement_);
  else DetectActionTarget();
}

// Prepares the directory menu for the current element. TreeColumnDblClick calls it as well,
// without showing the menu, so everything an entry needs in order to be triggered has to be done
// here. The target is set before the entries are bound to their actions.
void TFormCatalogue::PMenuCatPopup(bool onTree) {
  menuOnTree_ = onTree;
  BindMenuTarget();
  auto item = [this](const char *name) {
    return pMenuCat_->findChild<QAction *>(QLatin1String(name));
  };
  BindMenuItemAction(QString::fromLatin1(actSendMessage), item("MISendMsg"));
  BindMenuItemAction(QString::fromLatin1(actViewHistoryFrom), item("MIHistMsg"));
  UpdateMenuItemAction(QString::fromLatin1(actCallToElement), item("miCallTo"));
  BindMenuItemAction(QString::fromLatin1(actSendEmail), item("miSendEmail"));
  BindMenuItemAction(QString::fromLatin1(actCopyEmail), item("miCopyEmail"));
  BindMenuItemAction(QString::fromLatin1(actRunBoardBySender), item("miRunBoardFrom"));
  // Takes over the button's state instead of testing the element again, so button and entry agree.
  item("MIAddContact")->setEnabled(bAdd_->isEnabled());
  item("miSearchInCatalogue")->setVisible(onTree);
}

// Completes the window with the viewer's services and fills both trees. The containers must be set
// before Refresh, which has nothing to list without them. The memo starts disabled, as no element
// is shown that a comment could belong to.
void TFormCatalogue::Setup() {
  commentEnabled_ = false;
  memoMark_->setEnabled(false);
  const TCatalogViewerServices &services = viewer_->Services();
  catTree_->SetCatalogContainer(services.Container);
  catTreePhones_->SetCatalogContainer(services.Container);
  // Connected here and not in BuildWindow, so Setup is to be called once; a second call would add
  // a second handler for each double click.
  QObject::connect(catTree_->Tree(), &QAbstractItemView::doubleClicked, this, [this] {
    GuardBoundary("TFormCatalogue.TreeColumnDblClick", [&] { TreeColumnDblClick(); });
  });
  catTree_->Refresh();
  catTreePhones_->Refresh();
  catTree_->Tree()->setDragEnabled(true);
  catTreePhones_->Tree()->setDragEnabled(true);
  UpdateButtons();
}

void TFormCatalogue::RefreshPhoneBook() {
  catTreePhones_->Refresh();
}

// ---- splitters -----------------------------------------------------------------------------

int TFormCatalogue::LeftWidth() const {
  return splitter1_->sizes().value(0);
}

// Before the first layout the splitter may be narrower than the wanted width, so the total is
// raised to leave the right side at least 200. With a splitter of 100 and a width of 300 the sizes
// are 300 and 200, and Qt fits them in proportion to the real width.
void TFormCatalogue::SetLeftWidth(int width) {
  const int total = std::max(splitter1_->width(), width + 200);
  splitter1_->setSizes({width, total - width});
}

// The phone book is the second pane, hence index 1; value() gives 0 if there is no such pane.
int TFormCatalogue::PhoneBookHeight() const {
  return splitPhoneBook_->sizes().value(1);
}

// Works like SetLeftWidth, but here the wanted size belongs to the second pane, and at least 100
// is left for the directory tree above it.
void TFormCatalogue::SetPhoneBookHeight(int height) {
  const int total = std::max(splitPhoneBook_->height(), height + 100);
  splitPhoneBook_->setSizes({total - height, height});
}

int TFormCatalogue::CommentHeight() const {
  return splitComment_->sizes().value(1);
}

// The comment is the lower pane: a splitter 400 high and a wanted height of 80 give 320 and 80.
void TFormCatalogue::SetCommentHeight(int height) {
  const int total = std::max(splitComment_->height(), height + 100);
  splitComment_->setSizes({total - height, height});
}

// ---- showing ---------------------------------------------------------------------------------

void TFormCatalogue::ShowDirectory() {
  pages_->setCurrentIndex(0);
  setWindowTitle(QStringLiteral("Справочник"));
  catTree_->SelectElement(nullptr);
  ShowAndFocus();
}

// An ID of 0 stands for no particular user and opens the directory with nothing selected, as
// ShowDirectory does.
void TFormCatalogue::ShowUserByID(std::int32_t userID) {
  pages_->setCurrentIndex(0);
  if (userID != 0) {
    ShowElementOf(userID, cidUsers, true);
  } else {
    catTree_->SelectElement(nullptr);
    ShowAndFocus();
  }
}

// Phone contacts live in the tree of their own, everything else in the directory tree. When
// PressCatalogButton reports true, the tree is refreshed before the selection, so that the element
// is looked for in the newly built rows.
void TFormCatalogue::SelectInTrees(TBaseElement *element) {
  if (!element) return;
  if (element->GetCatalogID() == cidPhoneContacts) {
    catTreePhones_->SelectElement(element);
    return;
  }
  if (catTree_->PressCatalogButton(element->GetCatalogID())) catTree_->Refresh();
  catTree_->SelectElement(element);
}

// Selects an element by its numbers and, with activate set, also brings the window and its first
// page to the front. A phone contact is selected in the phone book; an unknown element, or a
// missing catalog client, clears the directory selection. An element that is not visible is
// represented by its parent.
void TFormCatalogue::ShowElementOf(std::int32_t elementID, std::int32_t catalogID, bool activate) {
  if (activate) pages_->setCurrentIndex(0);
  setWindowTitle(QStringLiteral("Справочник"));
  if (catTree_->PressCatalogButton(catalogID)) catTree_->Refresh();
  TBaseCatalogClient *client = viewer_->Services().Catalogs;
  TBaseElement *element = client ? client->FindElement(elementID, catalogID) : nullptr;
  if (element && element->GetCatalogID() == cidPhoneContacts) {
    catTreePhones_->SelectElement(element);
  } else if (!element) {
    catTree_->SelectElement(nullptr);
  } else if (element->IsVisible()) {
    catTree_->SelectElement(element);
  } else {
    // A hidden element without a parent throws on purpose: GuardBoundary then returns false, and
    // the fallback below clears the selection just as it does for any other failure in this block.
    const bool selected = GuardBoundary("TFormCatalogue.ShowElementOf", [&] {
      TBaseElement *parent = element->GetTreeParent();
      if (!parent) throw std::runtime_error("no parent");
      SelectInTrees(parent);
    });
    if (!selected) catTree_->SelectElement(nullptr);
  }
  if (activate) ShowAndFocus();
}

// Brings the window up first and sets the keyboard focus afterwards under a guard, so trouble with
// the focus cannot keep the directory from appearing.
void TFormCatalogue::ShowAndFocus() {
  WriteLog(QStringLiteral("Отобразился справочник."));
  // show() would leave a minimised window minimised, so that case needs showNormal().
  if (isMinimized()) showNormal();
  else show();
  raise();
  activateWindow();
  GuardBoundary("TFormCatalogue.ShowAndFocus", [&] {
    // On another page the focus goes to the first tree placed directly on it; deeper trees are not
    // searched.
    if (pages_->currentIndex() != 0) {
      if (QWidget *page = pages_->currentWidget()) {
        const auto trees = page->findChildren<TCatTree *>(Qt::FindDirectChildrenOnly);
        if (!trees.isEmpty()) trees.first()->setFocus();
      }
      return;
    }
    // With a focused row the arrow keys should work at once, so the tree takes the focus.
    // Otherwise the tree's edit box takes it, unless a phone contact is selected, in which case
    // the focus stays where it is.
    if (catTree_->Tree()->FocusedNode()) catTree_->Tree()->setFocus();
    else if (!SelectedPhoneContact() && catTree_->Edit()) catTree_->Edit()->setFocus();
  });
}

// A null menu also hides the button, which would have nothing to open.
void TFormCatalogue::SetTitleMenu(QMenu *menu) {
  sbFullName_->setMenu(menu);
  sbFullName_->setVisible(menu != nullptr);
}

// Makes element the current one and rebuilds everything on the right side for it: memo, title,
// page, note and buttons. Null clears the view. It can be called again for the same element at any
// time, so text being typed must survive the call.
void TFormCatalogue::ShowElementInfo(TBaseElement *element) {
  // Every change of the directory or the phone book shows the selected element again: a
  // comment being typed for it stays in the memo, and one typed for another element is
  // kept for that element before the next is shown.
  const bool typing = memoMark_->document()->isModified();
  // Must come before currentElement_ changes, because MemoMarkKillFocus stores the text under the
  // element held there.
  if (typing && element != currentElement_) MemoMarkKillFocus();
  const bool keepTyping = typing && element == currentElement_ && commentEnabled_;
  currentElement_ = element;
  bSharedFolder_->hide();
  // Grouping elements take no comment, and neither does an empty selection.
  commentEnabled_ = element && !dynamic_cast<TBaseGroupedElement *>(element);
  if (!keepTyping) {
    // The signals are blocked so that a stored comment longer than the limit is not cut by the
    // textChanged handler and marked as typed by the user, which would send the shortened text
    // back to the store.
    memoMark_->blockSignals(true);
    memoMark_->setPlainText(QString());
    if (commentEnabled_) {
      if (TElementCommentStore *store = GetElementCommentStore())
        memoMark_->setPlainText(store->GetElementComment(*element));
    }
    // Freshly loaded text counts as unmodified, so leaving the memo without typing stores nothing.
    memoMark_->document()->setModified(false);
    memoMark_->blockSignals(false);
  }
  memoMark_->setEnabled(commentEnabled_);

  const TCatalogViewerServices &services = viewer_->Services();
  auto *user = dynamic_cast<TUserElement *>(element);
  auto *contact = dynamic_cast<TPhoneCntElement *>(element);
  if (!element) {
    pFullName_->hide();
    SetTitleMenu(nullptr);
    browser_->LoadHtml(QStringLiteral("<html><body></body></html>"));
  } else if (!contact) {
    SetTitleMenu(pMenuCat_);
    QString title;
    if (user) user->GetFullName(title);
    else title = element->GetCaption();
    fullNameLabel_->setText(title);
    pFullName_->show();
    QString content;
    if (services.Catalogs) content = services.Catalogs->GetElementContent(element);
    // Runs before the skin reads the content, so the description is parsed with the real numbers
    // in it. A missing service gives 0 for its number.
    content = ReplaceElementPlaceholders(
        content, services.Catalogs ? services.Catalogs->CurrentUserID() : 0,
        element->GetCatalogID(), element->ID(),
        services.Client ? std::uint32_t(services.Client->WebID()) : 0u, serviceHosts_);
    TDESkin skin(content);
    // Replaces a list value that holds references with the captions of the elements; without a
    // catalog client the raw value stays. The callback refers to local variables, which is fine
    // because RenderHtml runs before this block ends.
    skin.OnGetListValue = [&](const TDESkin &, const QString &name, QString &value) {
      if (services.Catalogs) value = ReferenceCaptions(*services.Catalogs, name, value);
    };
    if (user) {
      // A user of no organisation keeps what his own description says there.
      if (user->HasOrganization()) {
        QString organisation;
        user->GetOrganizationName(organisation);
        skin.SetValue(QStringLiteral("company_name_short"), organisation);
      }
      // Set last, so these empty values replace whatever the description itself says under the two
      // names.
      skin.SetValue(QStringLiteral("name_initials"), QString());
      skin.SetValue(QStringLiteral("active_cod"), QString());
      skin.SetValue(QStringLiteral("pellmar"), QString::number(user->ID()));
    }
    browser_->LoadHtml(skin.RenderHtml());
  } else {
    SetTitleMenu(pMenuPhoneBook_);
    fullNameLabel_->setText(contact->GetCaption());
    pFullName_->show();
    QString html;
    // A contact has no description in the catalogs, so its page is built from its own fields, and
    // the title button gets the phone book menu instead of the directory menu.
    BuildPhoneCardHtml(contact->Name(), contact->Email(), contact->Link(), QString(),
                       &contact->Numbers(), true, false, false, html);
    browser_->LoadHtml(html);
  }
  // Elements other than users, and null, explicitly hide the note; otherwise the one from the
  // previous user would stay above the new page.
  if (user) ShowLiveMessage(user->LiveMessageTime(), user->LiveMessage());
  else ShowLiveMessagePanel(false, 0, QString());
  // Comes last because the buttons are chosen from currentElement_.
  UpdateButtons();
}

// A note needs both a time and a text; if either is missing the panel is hidden.
void TFormCatalogue::ShowLiveMessage(std::int64_t time, const QString &text) {
  ShowLiveMessagePanel(time != 0 && !text.isEmpty(), time, text);
}

void TFormCatalogue::ShowLiveMessagePanel(bool visible, std::int64_t time, const QString &text) {
  if (!visible) {
    // Forgetting the last note makes the next one count as changed, so it is drawn even if it
    // equals the one just hidden.
    noteTime_ = -1;
    noteText_.clear();
    pPars_->hide();
    return;
  }
  // The view and the smiles it needs are made for the first note and reused afterwards. The
  // destructor takes noteView_ as the sign that the smiles were acquired, so the two must stay
  // together.
  if (!noteView_) {
    AcquireSmiles();
    noteView_ = new TWTRichViewAutoHeight(pPars_);
    noteView_->setObjectName(QStringLiteral("NoteView"));
    noteView_->setFrameShape(QFrame::NoFrame);
    noteView_->SetMaxLines(3);
    noteView_->setLineWrapMode(QTextEdit::WidgetWidth);
    QPalette palette = noteView_->palette();
    // The tooltip background sets the note apart from the page below it.
    palette.setColor(QPalette::Base, palette.color(QPalette::ToolTipBase));
    noteView_->setPalette(palette);
    RegisterRichControl(noteView_);
    pPars_->layout()->addWidget(noteView_);
  }
  // Presence notices come often and bring the same note again; it is only redrawn when it
  // changed. Two users' notes may carry the same second, so the text counts too.
  if (time == noteTime_ && text == noteText_ && pPars_->isVisible()) return;
  noteTime_ = time;
  noteText_ = text;
  noteView_->Clear();
  if (!text.isEmpty()) {
    QString formatted;
    FormatLiveMessage(time, text, QStringLiteral(" "), formatted);
    TCustomRVData *note = noteView_->RVData();
    AddSmileBullet(note, GetResImageIndex(QStringLiteral("LIVE_MESSAGE_MAIN"), 0),
                   GetResImageList(), true, 0, QString());
    AddBBCodeToRichView(note, formatted, 0, -1, false, bboAll, true);
  }
  pPars_->show();
  noteView_->UpdateHeight();
  // Done after the height has been updated, so a note longer than the view opens at its first
  // line.
  noteView_->verticalScrollBar()->setValue(0);
}

// Decides from currentElement_ which buttons are shown and enabled, then lays out the shown ones
// from left to right. A contact gets edit and delete; anything else gets the status and add
// buttons, with the message button added for users. With nothing selected, the status and add
// buttons stay visible but disabled.
void TFormCatalogue::UpdateButtons() {
  TDirectoryContacts *contacts = viewer_->Contacts.Get();
  const bool isContact = dynamic_cast<TPhoneCntElement *>(currentElement_) != nullptr;
  auto *user = dynamic_cast<TUserElement *>(currentElement_);
  bWaitStatus_->setVisible(!isContact);
  bWaitStatus_->setEnabled(user != nullptr);
  bSendMsg_->setVisible(user != nullptr);
  bAdd_->setVisible(!isContact);
  // The contacts service may be absent, and then adding is disabled without asking
  // CanAddToContacts, which needs a reference to it.
  bAdd_->setEnabled(!isContact && currentElement_ && contacts &&
                    CanAddToContacts(currentElement_, *contacts));
  // Its Insert key works without the menu ever being opened.
  if (auto *add = pMenuCat_->findChild<QAction *>(QStringLiteral("MIAddContact")))
    add->setEnabled(bAdd_->isEnabled());
  bEditContact_->setVisible(isContact);
  bDelContact_->setVisible(isContact);
  int x = 4;
  for (QPushButton *button :
       {bWaitStatus_, bAdd_, bSharedFolder_, bEditContact_, bDelContact_, bSendMsg_}) {
    // isHidden() asks about the button's own state. isVisible() would be false for every button
    // until the window is shown, and the constructor calls this before that.
    if (button->isHidden()) continue;
    const QSize size = button->sizeHint();
    // Each button takes its natural width plus a gap of 4: widths of 120 and 160 put the first at
    // 4, the second at 128 and a third at 292.
    button->setGeometry(x, 2, size.width(), 26);
    x += size.width() + 4;
  }
}

// ---- commands --------------------------------------------------------------------------------

void TFormCatalogue::ShowInfo(const QString &text) {
  std::unique_ptr<QMessageBox> box = CreateExMessageDialog(this, text, mtInformation, MsgButtons(mbOK));
  box->setWindowTitle(QStringLiteral("Новый контакт"));
  box->exec();
}

// Works from the selection of the directory tree, not from currentElement_, which may be a phone
// contact. ChooseUsersToAdd returns either a message for the user, which ends the command, or the
// users with their group; if it returns neither, nothing happens.
void TFormCatalogue::BAddClick() {
  TBaseElement *selected = catTree_->SelectedElement();
  TDirectoryContacts *contacts = viewer_->Contacts.Get();
  TBaseCatalogClient *client = viewer_->Services().Catalogs;
  if (!selected || !contacts || !client) return;
  TAddToContactsChoice choice = ChooseUsersToAdd(selected, *client, *contacts);
  if (!choice.Message.isEmpty()) {
    ShowInfo(choice.Message);
    return;
  }
  if (!choice.Users.empty()) contacts->AddUsersToContacts(choice.Users, choice.Group, this);
}

// Answers from the presence already known when the user is a contact in state 0 and online. In
// other cases it queues a request, and StatusJobDone shows the result when it arrives.
void TFormCatalogue::BWaitStatusClick() {
  auto *user = dynamic_cast<TUserElement *>(currentElement_);
  if (!user) return;
  // An earlier balloon may belong to another user or an older answer, so it goes before the new
  // request starts.
  if (balloon_ && balloon_->Visible()) balloon_->HideBalloon();
  TDirectoryContacts *contacts = viewer_->Contacts.Get();
  if (contacts && contacts->ContactState(user->ID()) == 0) {
    const TDirectoryPresence presence = contacts->KnownPresence(user->ID());
    if (presence.Status == usOnline) {
      QString text = contacts->StatusKey(presence.Status);
      // The flags are appended as words to build the same kind of status text that a fetched
      // answer carries, so ShowStatusBalloon handles both alike. With both flags set, the key is
      // followed by "sipvoip linebusy".
      if (presence.Flags & kContactFlagSipVoip) text += QStringLiteral(" sipvoip");
      if (presence.Flags & kContactFlagLineBusy) text += QStringLiteral(" linebusy");
      ShowStatusBalloon(user->ID(), text, 0);
      return;
    }
  }
  TOnlineClient *client = viewer_->Services().Client;
  const std::int32_t userID = user->ID();
  // The window deletes itself on closing, possibly before the answer comes. The guarded pointer
  // turns null then, and the callback does nothing. The ID is copied for the same reason: the
  // element is not touched later through an old pointer.
  QPointer<TFormCatalogue> self(this);
  auto job = std::make_unique<TShortMsgJobRcvStoredObjOffline>(
      [self, userID](std::unique_ptr<TCustomShortMsgJob> &done) {
        if (self) self->StatusJobDone(done, userID);
      });
  // Item 2 brings the live note and item 1 the status, matching the types that StatusJobDone tells
  // apart. The note is requested just for users whose status is unknown or offline.
  if (user->Status() == usUnknown || user->Status() == usOffline) job->AddItem(2, userID);
  job->AddItem(1, userID);
  job->Description = QStringLiteral("статус сотрудника");
  // Without a client the job is simply destroyed here and no balloon appears.
  if (client) client->AddJob(std::move(job));
}

void TFormCatalogue::StatusJobDone(std::unique_ptr<TCustomShortMsgJob> &job, std::int32_t userID) {
  // The user may have moved on while the answer travelled: it is only shown for the user
  // it was asked for.
  const auto *user = dynamic_cast<const TUserElement *>(currentElement_);
  // The job may be null, and currentElement_ may have become null or something other than a user;
  // the answer is dropped in each case.
  if (!job || !user || user->ID() != userID) return;
  // A failure is shown at the same button as a status would be, so the click gets a visible reply
  // either way.
  if (job->Failed()) {
    GetBalloonHint()->ShowAtControlWithIcon(
        bWaitStatus_, QStringLiteral("Ошибка \"") + job->ErrorText() + QLatin1Char('"'), 5000,
        QStringLiteral("Не удалось узнать статус сотрудника"), ikError);
    return;
  }
  auto *fetch = dynamic_cast<TStoredObjFetchJob *>(job.get());
  if (!fetch) return;
  // ReadNext returns true when there is nothing more to read, so the loop runs while it returns
  // false. One answer can hold several records, and each is handled by its own type; records of
  // other types are passed over.
  while (!fetch->ReadNext()) {
    const RcvNembHeader &header = fetch->CurrentHeader().Msg;
    const QString text = AnsiToWide1251(DecodeUtf8WithBom(fetch->CurrentText()));
    if (header.TypeWord == 1) {
      ShowStatusBalloon(userID, text, header.Date);
    } else if (header.TypeWord == 2) {
      std::int64_t time = 0;
      QString note;
      // A note that cannot be parsed hides the panel, so an outdated note does not remain beside
      // the new status.
      if (ParseLiveMessage(text, time, note)) ShowLiveMessage(time, note);
      else ShowLiveMessage(0, QString());
    }
  }
}

// Made at the first use and reused for every later message. Code that just wants to hide the
// balloon tests balloon_ directly, so that it does not create one for nothing.
TWTBalloonHint *TFormCatalogue::GetBalloonHint() {
  if (!balloon_) {
    balloon_ = new TWTBalloonHint(this);
    balloon_->SetImages(GetResImageList());
    balloon_->Options = boUseDefaultIcon | boUseDefaultImageIndex | boShowCloseBtn;
  }
  return balloon_;
}

void TFormCatalogue::ShowStatusBalloon(std::int32_t userID, const QString &statusText,
                                       std::int64_t time) {
  TDirectoryContacts *contacts = viewer_->Contacts.Get();
  TBaseCatalogClient *client = viewer_->Services().Catalogs;
  if (!contacts || !client) return;
  auto *user = dynamic_cast<TUserElement *>(
      client->GetOrCreateCatalog(cidUsers)->GetOrCreateElement(userID));
  if (!user) return;
  const TStatusBalloonText balloon = BuildStatusBalloon(*user, statusText, time, *contacts);
  TWTBalloonHint *hint = GetBalloonHint();
  // The hint object is shared between messages, so the picture for this status has to be set
  // before each showing.
  hint->DefaultImageIndex = GetResImageIndex(QStringLiteral("LINE_STATUSES"), balloon.Status);
  hint->ShowAtControlWithIcon(bWaitStatus_, balloon.Text, 5000, balloon.Title, ikCustom);
}

// A double click stands for the send command of the menu. The menu's preparation runs first,
// because the entry may not be bound yet or may still point at an earlier element; the entry's own
// state then decides whether the command may run.
void TFormCatalogue::TreeColumnDblClick() {
  PMenuCatPopup(true);
  if (QAction *send = pMenuCat_->findChild<QAction *>(QStringLiteral("MISendMsg"));
      send && send->isVisible() && send->isEnabled())
    send->trigger();
}

// The cast filters out rows of the phone book that are not contacts, so callers get either a
// contact or null.
TBaseElement *TFormCatalogue::SelectedPhoneContact() const {
  TBaseElement *element = catTreePhones_->SelectedElement();
  return dynamic_cast<TPhoneCntElement *>(element) ? element : nullptr;
}

// Common entry point for the phone book commands and the message button. Buttons are recognised by
// pointer and menu entries by object name, so those names must match the ones given in BuildMenus.
void TFormCatalogue::OnEvent(QObject *sender) {
  GuardBoundary("TFormCatalogue.OnEvent", [&] {
    const QString name = sender ? sender->objectName() : QString();
    if (sender == sbAddContact_) {
      NewPhoneContact(false);
    } else if (name == u"miPhEdit" || sender == bEditContact_) {
      if (TBaseElement *contact = SelectedPhoneContact()) EditPhoneContact(contact);
      else ExMessageDlg(this, QStringLiteral("Необходимо выделить контакт"), mtInformation, MsgButtons(mbOK));
    } else if (name == u"miPhDelete" || sender == bDelContact_) {
      // Taken before the current row moves below; afterwards the selection would be the neighbour,
      // and the wrong contact would be deleted.
      TBaseElement *contact = SelectedPhoneContact();
      if (!contact) {
        ExMessageDlg(this, QStringLiteral("Необходимо выделить контакт"), mtInformation, MsgButtons(mbOK));
        return;
      }
      const QString question = QStringLiteral("Вы уверены, что хотите удалить контакт ") +
                               QuotedUnlessQuoted(contact->GetCaption()) + QLatin1Char('?');
      // Any reply other than Yes, including closing the question, leaves the contact in place.
      if (ExMessageDlg(this, question, mtConfirmation, mbYes | mbNo | mbCancel) != mrYes) return;
      TExVSTree *tree = catTreePhones_->Tree();
      const QModelIndex current = tree->currentIndex();
      // The row below becomes current, or the one above if the last row is being deleted, so the
      // tree keeps a selection and the page moves off the contact before it goes. A single row has
      // no neighbour and stays current.
      QModelIndex next = tree->indexBelow(current);
      if (!next.isValid()) next = tree->indexAbove(current);
      if (next.isValid()) tree->setCurrentIndex(next);
      DeletePhoneContact(contact);
    } else if (sender == bSendMsg_) {
      // The cast guards against an element that is no longer a user by the time the click is
      // handled.
      if (auto *user = dynamic_cast<TUserElement *>(currentElement_))
        ExecuteActionForElement(QString::fromLatin1(actSendMessage), user, 0, 0);
    }
  });
}

// Stores the typed comment for currentElement_. It runs when the memo loses focus and also from
// ShowElementInfo, before another element takes over.
void TFormCatalogue::MemoMarkKillFocus() {
  // Leaving the memo untouched stores nothing: the comment may be another installation's,
  // and storing it again would send it back as a change of this one.
  if (!commentEnabled_ || !currentElement_ || !memoMark_->document()->isModified()) return;
  TElementCommentStore *store = GetElementCommentStore();
  if (!store) return;
  // Trailing white space is dropped before storing, so a memo holding nothing but blanks is stored
  // as an empty comment.
  QString text = CommentOfMemoText(memoMark_->toPlainText());
  while (!text.isEmpty() && text.back().isSpace()) text.chop(1);
  GuardBoundary("TFormCatalogue.MemoMarkKillFocus",
                [&] { store->SetElementComment(*currentElement_, text); });
  // Clearing the flag keeps the next loss of focus from storing the same text again.
  memoMark_->document()->setModified(false);
}

// ---- events ----------------------------------------------------------------------------------

bool TFormCatalogue::eventFilter(QObject *watched, QEvent *event) {
  // The event is not consumed: the base class result is returned below, so the memo still handles
  // its own loss of focus.
  if (watched == memoMark_ && event->type() == QEvent::FocusOut) MemoMarkKillFocus();
  if (watched == catTreePhones_ && event->type() == QEvent::Resize) {
    const QSize size = sbAddContact_->sizeHint();
    // Keeps the button 2 from the right edge and at most 20 high. A tree 300 wide with a button of
    // 140 puts it at x 158, and the reserve set below is 142.
    sbAddContact_->setGeometry(catTreePhones_->width() - size.width() - 2, 1, size.width(),
                               std::min(size.height(), 20));
    sbAddContact_->raise();
    // The tree's filter box ends where the button begins.
    catTreePhones_->SetRightReserve(size.width() + 2);
  }
  return QWidget::eventFilter(watched, event);
}

// Escape closes the window by way of closeEvent, so the viewer is told here too. Other keys go on
// to the base class.
void TFormCatalogue::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

// The viewer is told while the window still exists, so it can drop its reference. This happens
// under a guard: if the viewer fails, the window is still hidden and the event accepted, after
// which WA_DeleteOnClose has Qt delete it.
void TFormCatalogue::closeEvent(QCloseEvent *event) {
  GuardBoundary("TFormCatalogue.FormClose", [&] {
    if (balloon_) balloon_->HideBalloon();
    viewer_->FormClosed(this);
  });
  hide();
  event->accept();
}
