/*
 * Drives the directory window: creates it on demand, keeps its panel sizes between openings and
 * routes elements, links and actions to the right page. Requests to show something go through
 * EnsureForm, which builds the window and tells the registered page handlers. FindPageForCatalog
 * then decides between the main page and a handler's case tabs, and ShowElementsInPages selects
 * the elements there. Application events refresh the open window or resynchronise the phone book,
 * while the action detector both describes and runs the four directory actions. form_ is the
 * shared state: it is null while no window is open, and closing must pass through FormClosed to
 * store the layout.
 */
#include "catalogs/UnitCatalogViewer.h"

#include "catalogs/UnitCaseTabs.h"
#include "catalogs/UnitCatTree.h"
#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogElement.h"
#include "catalogs/UnitCatalogID.h"
#include "catalogs/UnitCatalogPhones.h"
#include "catalogs/UnitCatalogUsers.h"
#include "catalogs/UnitCatalogViewerLinks.h"
#include "catalogs/UnitCatalogViewerRules.h"
#include "catalogs/UnitFormCatalogue.h"
#include "catalogs/UnitFormPhoneContact.h"
#include "catalogs/UnitPhoneBook.h"
#include "catalogs/UnitPhoneCard.h"
#include "connection/UnitOnlineObjContainer.h"
#include "controls/UnitDESkin.h"
#include "controls/UnitDrawHelpers.h"
#include "controls/UnitImageList.h"
#include "controls/UnitResImages.h"
#include "core/SDK/UnitIniFile.h"
#include "core/UnitErrorGuard.h"
#include "core/UnitLog.h"
#include "core/UnitOvantHandler.h"
#include "core/widgets/UnitExActions.h"
#include "core/widgets/UnitExDialogs.h"

#include <QDateTime>
#include <QIcon>
#include <QPixmap>
#include <QKeySequence>
#include <QTabWidget>

#include <algorithm>

namespace {

// Settings section for the window's placement and splitters, and also the prefix of its object
// name.
const QString kSection = QStringLiteral("FormCatalogue");
TCatalogViewer *gViewer = nullptr;

// Catalogs shown on the main page itself and not in a handler's case tabs. FindPageForCatalog
// answers for them with true and null tabs.
bool IsMainPageCatalog(std::int32_t catalogID) {
  return catalogID == cidOrgs || catalogID == cidUsers || catalogID == cidRegions ||
         catalogID == 10 || catalogID == cidPhoneContacts;
}

// A negative image index leaves the action's icon as it was, so a failed image lookup does not
// wipe it.
void SetActionLook(TAction *action, const QString &caption, const QString &shortcut, int image) {
  action->setText(caption);
  action->setShortcut(QKeySequence(shortcut));
  TImageList *images = GetResImageList();
  if (images && image >= 0) action->setIcon(QIcon(QPixmap::fromImage(images->Image(image))));
}

}  // namespace

// Null until a viewer is constructed and again after that viewer is destroyed, so callers must
// check.
TCatalogViewer *CatalogViewer() {
  return gViewer;
}

// Gives -1 when there are no resource images, which SetActionLook takes as "keep the icon".
int GetEditContactImageIndex() {
  TResourceImages *images = GetResourceImages();
  if (!images) return -1;
  return images->GetOverlayImageIndex(QStringLiteral("MARK_UNDER"), 1,
                                      QStringLiteral("CATALOG_MAIN"), 9);
}

TCatalogViewer::TCatalogViewer(TCatalogViewerServices services, QObject *owner)
    : QObject(owner), services_(services), listener_(new TOvantEvents(this)) {
  gViewer = this;
  // The lambda captures this, so the destructor detaches it before anything else is torn down.
  listener_->OnEvent = [this](QObject *, TMessage &message) {
    GuardBoundary("TCatalogViewer.OnAppEvent", [&] { OnAppEvent(message); });
  };
  SetEmailCopyLink(EmailCopyLinkTemplate());
  SetPhoneEmailLinkSuffix(PhoneEmailCopyLink());
  if (services_.OnlineObjs)
    phoneBookObject_ = services_.OnlineObjs->GetObjInfo(OnlineObjId(okPhoneBook));
  // Built even when no online object was found, so phoneBookObject_ may be null here. The pointer
  // published on the next line is borrowed; phoneBook_ keeps ownership.
  phoneBook_ = std::make_unique<TPhoneBookSync>(phoneBookObject_);
  SetPhoneBookSync(phoneBook_.get());
  actions_ = AcquireExActionList(this);
  for (const char *name : {actRunInformationByElement, actRunInformationForm,
                           actAddUserToContactList, actEditPhoneContact})
    actions_->EnsureAction(QString::fromLatin1(name), false);
  // The handler serves both the query for an action's look and state and its execution; the
  // execute flag tells them apart.
  actions_->Detectors().Add(
      this, {}, [this](TAction *action, QObject *, bool &handled, bool execute, TDragBaseObj *target) {
        ActionHandler(action, handled, execute, target);
      });
}

// The order matters: events are cut off first, then the window goes, then the handlers, and last
// the global hooks that point into this object.
TCatalogViewer::~TCatalogViewer() {
  listener_->OnEvent = {};
  if (form_) {
    // The window goes with the viewer; what it would store on closing is not asked for.
    GuardBoundary("TCatalogViewer.Destroy", [&] { delete form_.data(); });
  }
  pageHandlers_.clear();
  // Withdrawn only if it is still ours, so a phone book published later by someone else stays in
  // place. The same check protects gViewer below.
  if (GetPhoneBookSync() == phoneBook_.get()) SetPhoneBookSync(nullptr);
  SetPhoneEmailLinkSuffix(QString());
  SetEmailCopyLink(QString());
  ReleaseExActionList(this);
  if (gViewer == this) gViewer = nullptr;
}

// Reached through the OnChange hook set by TDirectoryContactsInstall. Without a window there are
// no buttons to refresh, and a new window is not created for it.
void TCatalogViewer::ContactsChanged() {
  if (form_) form_->UpdateButtons();
}

// Puts the contacts in the viewer's slot for the lifetime of this object and forwards their
// changes. The callback holds the viewer by reference, so the viewer must outlive this object.
TDirectoryContactsInstall::TDirectoryContactsInstall(TCatalogViewer &viewer,
                                                     TDirectoryContacts &contacts)
    : installed_(viewer.Contacts, contacts), contacts_(contacts) {
  // Followed by the viewer rather than by the window: it outlives every window it opens.
  contacts_.OnChange = [&viewer](TDirectoryContacts *) { viewer.ContactsChanged(); };
}

// The callback is cleared in the body, before installed_ is destroyed, so no change reaches the
// viewer while the installation is being undone.
TDirectoryContactsInstall::~TDirectoryContactsInstall() {
  contacts_.OnChange = {};
}

TFormCatalogue *TCatalogViewer::Form() const {
  return form_.data();
}

// Returns the open window or builds one, but does not show it; callers do that themselves.
// Building runs Setup, then restores the layout, then notifies the page handlers.
TFormCatalogue *TCatalogViewer::EnsureForm() {
  if (form_) return form_;
  auto *form = new TFormCatalogue(this);
  // The time in milliseconds makes the object name differ from one window to the next; the
  // settings still use the fixed section name.
  form->setObjectName(kSection + QString::number(QDateTime::currentMSecsSinceEpoch()));
  // Assigned before Setup, so a call back into EnsureForm from there gets this window instead of
  // building a second one.
  form_ = form;
  form->Setup();
  {
    TIniFileHolder ini;
    GuardBoundary("TCatalogViewer.RestorePlacement",
                  [&] { ini->ReStoreObjectSettings(form, kSection); });
    // Zero stands for "nothing stored": with 0 read and LeftPanelWidth at 250, the width stays
    // 250. The two heights get the same effect by passing their current value as the default.
    const int left = ini->GetInteger(QStringLiteral("Splitter"), 0, kSection);
    CommentHeight = ini->GetInteger(QStringLiteral("SplitCmH"), CommentHeight, kSection);
    PhoneBookHeight = ini->GetInteger(QStringLiteral("SplitPhBH"), PhoneBookHeight, kSection);
    if (left > 0) LeftPanelWidth = left;
    if (LeftPanelWidth > 0) form->SetLeftWidth(LeftPanelWidth);
    form->SetPhoneBookHeight(PhoneBookHeight);
    form->SetCommentHeight(CommentHeight);
  }
  // Comes last, so handlers receive the tab widget of a window that is already set up and sized.
  NotifyPageHandlers();
  return form;
}

// Ignores a window that is not the current one. The sizes are copied into the members as well as
// the settings, so they remain as defaults for the next window.
void TCatalogViewer::FormClosed(TFormCatalogue *form) {
  if (form != form_) return;
  LeftPanelWidth = form->LeftWidth();
  CommentHeight = form->CommentHeight();
  PhoneBookHeight = form->PhoneBookHeight();
  {
    TIniFileHolder ini;
    GuardBoundary("TCatalogViewer.StorePlacement",
                  [&] { ini->StoreObjectSettings(form, kSection); });
    ini->SetInteger(QStringLiteral("Splitter"), LeftPanelWidth, kSection);
    ini->SetInteger(QStringLiteral("SplitCmH"), CommentHeight, kSection);
    ini->SetInteger(QStringLiteral("SplitPhBH"), PhoneBookHeight, kSection);
  }
  // Cleared before the notification, because NotifyPageHandlers derives the pages from form_ and
  // must now pass null.
  form_ = nullptr;
  NotifyPageHandlers();
}

void TCatalogViewer::ShowDirectory() {
  EnsureForm()->ShowDirectory();
}

void TCatalogViewer::ShowElement(std::int32_t userID) {
  EnsureForm()->ShowUserByID(userID);
}

// With callNow the callback runs at once if a window is open; otherwise it first hears when one is
// created. The handler is kept until the viewer is destroyed, so caseTabs and data must stay valid
// that long.
void TCatalogViewer::RegisterPageHandler(TCaseTabs *caseTabs, bool callNow, TPageCallback callback,
                                         void *data) {
  auto handler = std::make_unique<TNotifyEventObj>();
  handler->CaseTabs = caseTabs;
  handler->Callback = std::move(callback);
  handler->Data = data;
  // Taken before the move; the object lives on the heap, so the pointer stays good when the vector
  // grows.
  TNotifyEventObj *added = handler.get();
  pageHandlers_.push_back(std::move(handler));
  if (callNow && form_ && added->Callback) {
    GuardBoundary("TCatalogViewer.RegisterPageHandler",
                  [&] { added->Callback(added->Data, form_->Pages()); });
  }
}

// Null pages tell a handler that the window is gone. A callback must not register another handler
// here, since growing the vector would invalidate this loop.
void TCatalogViewer::NotifyPageHandlers() {
  QTabWidget *pages = form_ ? form_->Pages() : nullptr;
  for (const auto &handler : pageHandlers_) {
    if (!handler->Callback) continue;
    GuardBoundary("TCatalogViewer.NotifyPageHandlers",
                  [&] { handler->Callback(handler->Data, pages); });
  }
}

// Creates the window even for a null element. Catalogs other than the three checked leave handled
// untouched, so the caller can go on with them.
void TCatalogViewer::TabsSelectElement(TCaseTabs *, TBaseElement *element, bool &handled, bool) {
  TFormCatalogue *form = EnsureForm();
  if (!element) return;
  const std::int32_t catalogID = element->GetCatalogID();
  if (catalogID != cidOrgs && catalogID != cidUsers && catalogID != cidRegions) return;
  handled = true;
  form->ShowElementOf(element->ID(), catalogID, false);
}

void TCatalogViewer::SyncPhoneBook() {
  if (phoneBook_) phoneBook_->SyncPhoneBook();
}

// Three outcomes: true with null tabs means the main page, true with tabs means those case tabs,
// and false means no page shows the catalog. If several handlers have a tab for it, the first
// registered wins.
bool TCatalogViewer::FindPageForCatalog(std::int32_t catalogID, TCaseTabs *&caseTabs) const {
  caseTabs = nullptr;
  if (IsMainPageCatalog(catalogID)) return true;
  for (const auto &handler : pageHandlers_) {
    if (handler->CaseTabs && handler->CaseTabs->FindTabOfCatalog(catalogID)) {
      caseTabs = handler->CaseTabs;
      return true;
    }
  }
  return false;
}

// Climbs from the tabs' view through its parents until one is a page of the tab widget, since the
// view may be nested deep inside the page. Falls back to 0, the main page, which is also the
// answer for null tabs.
int TCatalogViewer::GetPageIndex(TCaseTabs *caseTabs) const {
  if (!form_ || !caseTabs) return 0;
  QTabWidget *pages = form_->Pages();
  for (QWidget *w = caseTabs->View(); w; w = w->parentWidget()) {
    const int index = pages->indexOf(w);
    if (index >= 0) return index;
  }
  return 0;
}

// Selects the target's elements across pages, at most one per tab. With checkFirst the main object
// must have a page or nothing happens. Without execute it only reports whether something could be
// shown and does not create the window.
bool TCatalogViewer::ShowElementsInPages(TDragBaseObj *target, bool checkFirst, bool execute) {
  if (!target) return false;
  TCaseTabs *caseTabs = nullptr;
  if (checkFirst && (!target->MainObject() ||
                     !FindPageForCatalog(target->MainObject()->GetCatalogID(), caseTabs)))
    return false;
  struct TKept {
    TBaseElement *Element;
    TCaseTabs *Tabs;  // none: the main page, which counts as one tab
    const TCaseTab *Tab;
  };
  std::vector<TKept> kept;
  for (int i = 0; i < target->Count(); ++i) {
    TBaseElement *element = target->GetObject(i);
    if (!element || !FindPageForCatalog(element->GetCatalogID(), caseTabs)) continue;
    const TCaseTab *tab = caseTabs ? caseTabs->FindTabOfCatalog(element->GetCatalogID()) : nullptr;
    // The first element for a tab wins. Two users and an organization all have null tabs and a
    // null tab, so only the first user is kept; an element from a case tab would be kept beside
    // it.
    if (std::any_of(kept.begin(), kept.end(), [&](const TKept &k) {
          return k.Tabs == caseTabs && k.Tab == tab;
        }))
      continue;
    kept.push_back({element, caseTabs, tab});
  }
  if (!execute) return !kept.empty();
  if (kept.empty()) return false;
  TFormCatalogue *form = EnsureForm();
  for (const auto &handler : pageHandlers_) {
    TCaseTabs *tabs = handler->CaseTabs;
    // The test for null tabs keeps a handler without case tabs from matching main page entries,
    // whose Tabs is null too.
    const auto first = std::find_if(kept.begin(), kept.end(),
                                    [&](const TKept &k) { return tabs && k.Tabs == tabs; });
    if (first == kept.end()) continue;
    // Each tab is offered its element or none: the case tabs' own handler hears of both.
    for (int i = 0; i < tabs->Count(); ++i) {
      const auto mine = std::find_if(kept.begin(), kept.end(), [&](const TKept &k) {
        return k.Tabs == tabs && k.Tab == tabs->GetTab(i);
      });
      // The flag is true just for the tab holding the first kept element of these case tabs, so
      // one tab among them is marked as leading.
      tabs->SelectElementTab(mine == kept.end() ? nullptr : mine->Element, mine == first);
    }
  }
  for (const TKept &k : kept) {
    if (k.Tabs) continue;
    form->SelectInTrees(k.Element);
    break;
  }
  // The first kept element decides which page comes to the front, even when others were selected
  // elsewhere.
  form->Pages()->setCurrentIndex(GetPageIndex(kept.front().Tabs));
  form->ShowAndFocus();
  return true;
}

// The window is shown even if the catalog has no page; the current page then stays as it was.
void TCatalogViewer::ShowCatalogPage(std::int32_t catalogID) {
  TFormCatalogue *form = EnsureForm();
  TCaseTabs *caseTabs = nullptr;
  if (FindPageForCatalog(catalogID, caseTabs))
    form->Pages()->setCurrentIndex(GetPageIndex(caseTabs));
  form->ShowAndFocus();
}

// Computes the same applicable and enabled values for query and execution, so an action runs only
// under the conditions in which it is offered. Unknown action names return early with handled and
// the action unchanged.
void TCatalogViewer::ActionHandler(TAction *action, bool &handled, bool execute,
                                   TDragBaseObj *target) {
  const QString name = action->objectName();
  TBaseElement *element = target ? target->MainObject() : nullptr;
  bool applicable = false;
  bool enabled = false;
  QString caption;
  if (name == QLatin1String(actRunInformationByElement)) {
    handled = true;
    caption = QStringLiteral("Справочник");
    if (!execute)
      SetActionLook(action, caption, QStringLiteral("Ctrl+F1"),
                    GetResImageIndex(QStringLiteral("BTN_CATVIEW"), 0));
    TCaseTabs *caseTabs = nullptr;
    if (element) {
      applicable = true;
      // A dry run of ShowElementsInPages, so asking for the action's state never opens the window.
      enabled = FindPageForCatalog(element->GetCatalogID(), caseTabs) &&
                ShowElementsInPages(target, false, false);
    } else if (target && target->ElementID != 0) {
      // A target without an element names the catalog to open.
      applicable = enabled = FindPageForCatalog(target->ElementID, caseTabs);
    }
    if (execute && applicable && enabled) {
      if (element) ShowElementsInPages(target, false, true);
      else ShowCatalogPage(target->ElementID);
    }
  } else if (name == QLatin1String(actRunInformationForm)) {
    handled = true;
    caption = QStringLiteral("Справочник");
    if (!execute)
      SetActionLook(action, caption, QStringLiteral("Ctrl+F1"),
                    GetResImageIndex(QStringLiteral("BTN_CATVIEW"), 0));
    applicable = enabled = true;
    if (execute) ShowDirectory();
  } else if (name == QLatin1String(actEditPhoneContact)) {
    handled = true;
    caption = QStringLiteral("Редактировать контакт");
    if (!execute) SetActionLook(action, caption, QString(), GetEditContactImageIndex());
    // The cast yields null for a missing element as well as for one of another type, so both hide
    // the action.
    applicable = enabled = dynamic_cast<TPhoneCntElement *>(element) != nullptr;
    if (execute && enabled) EditPhoneContact(element);
  } else if (name == QLatin1String(actAddUserToContactList)) {
    handled = true;
    caption = QStringLiteral("Добавить в Контакты");
    if (!execute)
      SetActionLook(action, caption, QString(),
                    GetResImageIndex(QStringLiteral("BTN_NEWCONTACT"), 0));
    auto *user = dynamic_cast<TUserElement *>(element);
    TDirectoryContacts *contacts = Contacts.Get();
    // The order of the tests matters: user and contacts must be known non-null before they are
    // used.
    applicable = enabled = user && contacts && contacts->CanAddUser(user) &&
                           contacts->ContactState(user->ID()) != 0;
    if (execute && enabled) contacts->AddUsersToContacts({user}, nullptr, services_.MainForm);
  } else {
    return;
  }
  action->setEnabled(enabled);
  // Hidden and disabled differ: an element whose catalog has no page leaves the directory action
  // visible but greyed, while an empty target hides it.
  action->setVisible(applicable && !caption.isEmpty());
}

void TCatalogViewer::OnAppEvent(TMessage &message) {
  const auto phoneBookType = static_cast<std::intptr_t>(OnlineObjId(okPhoneBook));
  switch (message.Msg) {
    case evElementStateChanged: {
      if (!form_ || message.WParam != cidUsers) break;
      auto *user = dynamic_cast<TUserElement *>(form_->CurrentElement());
      // An LParam of 0 means the change concerns all users; otherwise only the user now shown in
      // the window counts. With user 57 shown, 0 and 57 refresh the live message and 58 does not.
      if (!user || (message.LParam != 0 && message.LParam != user->ID())) break;
      form_->ShowLiveMessage(user->LiveMessageTime(), user->LiveMessage());
      break;
    }
    case evCatalogElementsChanged:
      if (message.WParam == cidPhoneContacts && form_) form_->RefreshPhoneBook();
      break;
    case evOnlineObjLoaded:
      if (message.WParam != phoneBookType) break;
      SyncPhoneBook();
      WriteLog(QStringLiteral("Загружен объект телефонных контактов"));
      break;
    case evOnlineObjChanged: {
      if (message.WParam != phoneBookType) break;
      WriteLog(QStringLiteral("Список телефонных контактов изменился"));
      const auto *object = message.Data.As<const TOnlineObjInfo>();
      // Local saves already changed the catalog; only the server's copy rebuilds it.
      if (object && object->Applying())
        GuardBoundary("TCatalogViewer.SyncPhoneBook", [&] { SyncPhoneBook(); });
      break;
    }
    case evOnlineObjUnchanged:
      if (message.WParam == phoneBookType)
        WriteLog(QStringLiteral("Список телефонных контактов не изменился"));
      break;
    case evLinkClicked:
      // A non-zero Result means the link has already been taken; LinkClicked sets it to 1 for the
      // links it handles.
      if (message.Result == 0) LinkClicked(message);
      break;
    default:
      break;
  }
}

// Handles two kinds of link: one to a catalog element and one that copies its text to the
// clipboard. Others leave Result alone for further listeners.
void TCatalogViewer::LinkClicked(TMessage &message) {
  const auto *link = message.Data.As<const QString>();
  if (!link) return;
  QString rest;
  if (LinkAfterScheme(*link, QStringLiteral("about:"), rest)) {
    message.Result = 1;
    std::int32_t catalogID = 0, elementID = 0;
    TBaseElement *element = nullptr;
    if (ParseAboutLink(rest, catalogID, elementID) && services_.Catalogs)
      element = services_.Catalogs->FindElement(elementID, catalogID);
    // When the link does not parse or the element is not found, the target stays empty; checkFirst
    // then makes ShowElementsInPages fail, so every such case ends in the same message.
    TDragBaseObj target;
    if (element) target.SetMainObject(element);
    if (!ShowElementsInPages(&target, true, true)) {
      ExMessageDlg(form_ ? static_cast<QWidget *>(form_) : services_.MainForm,
                   QStringLiteral("Элемент № ") + rest + QStringLiteral(" в справочнике не найден"),
                   mtInformation, MsgButtons(mbOK));
    }
  } else if (LinkAfterScheme(*link, QStringLiteral("?clipbrdcopy:"), rest)) {
    message.Result = 1;
    SetClipboardText(rest);
  }
}
