/*
 * Carries out the main window's menu and tool-bar commands on the request window in front.
 * Activating a child window leads to Adopt, which hooks the frame's callbacks and grid menus once,
 * and then to Invalidate, so that the commands' states are worked out again. The commands look the
 * frame up through Frame() on each call instead of remembering it, and its areas by side, 1 for
 * sale and otherwise buy. Saved filter sets go from Library() through OpenFromLibrary to
 * OpenRequestWindow, which opens a window and loads the set's state into it.
 */
#include "terminal/widgets/UnitTerMainCommands.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTreeView>

#include "catalogs/UnitBaseCatContainer.h"
#include "catalogs/UnitBaseCatView.h"
#include "catalogs/UnitCaseTabs.h"
#include "catalogs/UnitEditGroupElements.h"
#include "catalogs/UnitGroupOfFilters.h"
#include "controls/UnitImageList.h"
#include "controls/UnitResImages.h"
#include "core/UnitErrorGuard.h"
#include "core/widgets/UnitExActions.h"
#include "terminal/UnitBaseElements.h"
#include "terminal/UnitLibraryFilters.h"
#include "terminal/UnitTerminalOptions.h"
#include "terminal/widgets/UnitBuySaleView.h"
#include "terminal/widgets/UnitFormChild.h"
#include "terminal/widgets/UnitFormNotMDI.h"
#include "terminal/widgets/UnitFormTerMain.h"
#include "terminal/widgets/UnitFrameLibrary.h"
#include "terminal/widgets/UnitFrameViewRequests.h"
#include "terminal/widgets/UnitTerminalServices.h"
#include "terminal/widgets/UnitViewArea.h"
#include "terminal/widgets/UnitWindowBar.h"

namespace {

const QString kAttention = QStringLiteral("Внимание");
// Set on a frame once its grids carry the pop-up menu.
constexpr char kAdoptedProperty[] = "TerMainCommandsAdopted";

// The inverse of ShownSides() below; a value that is neither single side falls back to both, so an
// odd value cannot hide an area.
std::uint8_t SidesCode(TShownSides sides) {
  switch (sides) {
    case TShownSides::BuyOnly:
      return kSidesBuy;
    case TShownSides::SaleOnly:
      return kSidesSale;
    default:
      return kSidesBoth;
  }
}

// A missing image list or a negative index gives an empty icon, so a caller can pass on the result
// of a failed lookup without testing it.
QIcon IconOf(TImageList *images, int index) {
  return images && index >= 0 ? QIcon(QPixmap::fromImage(images->Image(index))) : QIcon();
}

// The picture of the window kind a filter set was saved from.
QIcon KindIcon(std::uint8_t viewKind) {
  return IconOf(GetResImageList(),
                GetResImageIndex(QStringLiteral("TERMINAL_CHILDFORMS"), viewKind));
}

}  // namespace

// The window is held by reference and must outlive this object. The filter library starts out
// empty and is filled from its file by Library() when a command first needs it.
TTerMainCommands::TTerMainCommands(TFormTerMain &window)
    : window_(window), library_(std::make_unique<TLibraryFilters>()) {
  // Every request frame reaches the commands through the activation of its window, the
  // first one included.
  connect(window_.MdiArea(), &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow *child) {
    // Qt calls this from its event dispatch, which exceptions must not pass through, so the work
    // goes through GuardBoundary, as it does for the other signals connected here.
    GuardBoundary(
        "TFormTerMain.MDIChildActivate",
        [&] {
          // Qt passes a null window when no child is active any more, and a child may hold
          // something other than a request frame; both are skipped.
          if (auto *frame = child ? qobject_cast<TFrameViewRequests *>(child->widget()) : nullptr)
            Adopt(frame);
          // Runs for a null or foreign child too, since many commands depend on whether a request
          // window is in front at all.
          Invalidate();
        },
        this);
  });
}

// The library window is a child of the main window and could outlive this object, while its
// callbacks hold this and its frame points at library_. Deleting it here, before the members are
// destroyed, keeps both valid for as long as it exists; deleting null does nothing.
TTerMainCommands::~TTerMainCommands() {
  delete libraryWindow_.data();
}

// Null until ShowFilterLibrary has made the window.
TFormNotMDI *TTerMainCommands::LibraryWindow() const {
  return libraryWindow_;
}

void TTerMainCommands::Invalidate() {
  window_.OnInvalidateCommands();
}

// Called at every activation of a frame, so the mark on the frame makes it work once per frame; a
// second pass would connect the grids again and open the pop-up twice for one click.
void TTerMainCommands::Adopt(TFrameViewRequests *frame) {
  if (frame->property(kAdoptedProperty).toBool()) return;
  frame->setProperty(kAdoptedProperty, true);
  // A callback that is already set is left in place, so whoever creates a frame can supply its own
  // before the first activation.
  if (!frame->OnChange) frame->OnChange = [this] { Invalidate(); };
  if (!frame->Commands.ShowHelp)
    frame->Commands.ShowHelp = [this](TFrameViewRequests *source) {
      window_.ShowHelp(source, nullptr);
    };
  for (QTreeView *tree : {frame->BuyTree(), frame->SaleTree()}) {
    // The grid's pop-up, whose own keys (F4, F6, F7 and the like) the shared action list
    // finds there while the grid has the focus.
    SetControlPopupMenu(tree, popup_);
    // Under this policy Qt emits customContextMenuRequested instead of handling the menu itself;
    // without it the connection below would not fire.
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    // With this as the context object, Qt drops the connection when the commands are destroyed,
    // even if the grid lives on.
    connect(tree, &QWidget::customContextMenuRequested, this, [this, tree](const QPoint &pos) {
      if (!popup_) return;
      GuardBoundary(
          "TFormTerMain.pMenuRqPopup",
          [&] {
            // The command applies to the grid clicked, which becomes the current area.
            tree->setFocus(Qt::MouseFocusReason);
            // For a scroll area such as a tree, Qt gives the position in viewport coordinates, so
            // the viewport maps it; mapping by the tree would shift the menu by the height of the
            // header. The call returns once the menu has closed.
            popup_->exec(tree->viewport()->mapToGlobal(pos));
          },
          this);
    });
  }
}

// --- state -----------------------------------------------------------------------------

QMdiSubWindow *TTerMainCommands::CurrentChild() const {
  // The current window stays current while a dialog of the terminal has the focus.
  return window_.MdiArea()->currentSubWindow();
}

// Null is a normal answer here, meaning that no request window is current. The callers test it and
// then do nothing or return a neutral value.
TFrameViewRequests *TTerMainCommands::Frame() const {
  return window_.CurrentFrame();
}

TViewArea *TTerMainCommands::CurrentArea() const {
  TFrameViewRequests *frame = Frame();
  return frame ? frame->View().CurrentArea() : nullptr;
}

// Side 1 is sale and any other number is buy, the same numbering that CurrentAreaSide returns. The
// area belongs to the frame's view, so the pointer should not be kept beyond the command.
TViewArea *TTerMainCommands::AreaOfSide(int side) const {
  TFrameViewRequests *frame = Frame();
  if (!frame) return nullptr;
  return side == 1 ? &frame->View().SaleArea() : &frame->View().BuyArea();
}

QWidget *TTerMainCommands::AdditionalOfSide(int side) const {
  TFrameViewRequests *frame = Frame();
  if (!frame) return nullptr;
  return side == 1 ? frame->AdditionalSale() : frame->AdditionalBuy();
}

TBaseTerminal *TTerMainCommands::Terminal() const {
  return &window_.Terminal();
}

QWidget *TTerMainCommands::HostWidget() const {
  return &window_;
}

TBaseRequest *TTerMainCommands::CurrentRequest() const {
  TFrameViewRequests *frame = Frame();
  return frame ? frame->GetCurrentRequest() : nullptr;
}

std::vector<TBaseRequest *> TTerMainCommands::SelectedRequests() const {
  TViewArea *area = CurrentArea();
  return area ? area->SelectedRequests() : std::vector<TBaseRequest *>{};
}

bool TTerMainCommands::HasRequestWindow() const {
  return Frame() != nullptr;
}

// Gives -1 without a request window, which cannot clash with a real kind, as kinds are handled as
// unsigned bytes.
int TTerMainCommands::CurrentWindowKind() const {
  TFrameViewRequests *frame = Frame();
  return frame ? frame->WindowKind() : -1;
}

// Works on whatever child window is current, not just on request windows, so it can give a caption
// while Frame() is null.
QString TTerMainCommands::ActiveWindowCaption() const {
  QMdiSubWindow *child = CurrentChild();
  return child ? child->windowTitle() : QString();
}

void TTerMainCommands::SetActiveWindowCaption(const QString &caption) {
  if (QMdiSubWindow *child = CurrentChild()) child->setWindowTitle(caption);
}

int TTerMainCommands::RightsState() const {
  return window_.RightsState();
}

int TTerMainCommands::ChildWindowCount() const {
  return window_.ChildCount();
}

// True for a child of any sort, whereas HasRequestWindow needs one that holds a request frame.
bool TTerMainCommands::HasActiveChild() const {
  return CurrentChild() != nullptr;
}

// Searches the grids of all child windows, not just the current one. The two output values are
// written when the result is true and left untouched otherwise, so a caller must check the result
// first.
bool TTerMainCommands::RequestGridOf(QWidget *control, TBaseRequest *&focused, int &column) const {
  if (!control) return false;
  for (QMdiSubWindow *child : window_.MdiArea()->subWindowList()) {
    auto *frame = qobject_cast<TFrameViewRequests *>(child->widget());
    if (!frame) continue;
    TBuySaleView &view = frame->View();
    for (TViewArea *area : {&view.BuyArea(), &view.SaleArea()}) {
      QTreeView *tree = area->Tree();
      // Keyboard focus sits on the tree itself while the mouse lands on its viewport, so either
      // one identifies the grid.
      if (control != tree && control != tree->viewport()) continue;
      focused = area->FocusedRequest();
      // A grid without a current cell reports column 0 instead of the -1 of an invalid index.
      column = tree->currentIndex().isValid() ? tree->currentIndex().column() : 0;
      return true;
    }
  }
  return false;
}

// Climbs from window to owning window until it meets the main one. For a button in the library
// window the first step gives the library, the next its parent, the main window, and the answer is
// true. A null control, or a chain that ends elsewhere, gives false.
bool TTerMainCommands::OwnsControl(QWidget *control) const {
  // A window this one owns (a new-request window, the library) has it as parent.
  for (QWidget *form = control ? control->window() : nullptr; form;
       form = form->parentWidget() ? form->parentWidget()->window() : nullptr)
    if (form == &window_) return true;
  return false;
}

// --- the current view --------------------------------------------------------------------

bool TTerMainCommands::IsBuySaleView() const {
  return Frame() != nullptr;
}

TShownSides TTerMainCommands::ShownSides() const {
  TFrameViewRequests *frame = Frame();
  // Without a frame both sides count as shown, the same answer as for an unknown code.
  switch (frame ? frame->ShownSides() : kSidesBoth) {
    case kSidesBuy:
      return TShownSides::BuyOnly;
    case kSidesSale:
      return TShownSides::SaleOnly;
    default:
      return TShownSides::Both;
  }
}

void TTerMainCommands::ShowSides(TShownSides sides) {
  if (TFrameViewRequests *frame = Frame()) frame->SetShownSides(SidesCode(sides));
}

// Buy is also the answer when there is no current area, so 0 does not prove that a grid exists.
int TTerMainCommands::CurrentAreaSide() const {
  TViewArea *area = CurrentArea();
  return area && area->Side() == opSale ? 1 : 0;
}

bool TTerMainCommands::AreaHasFilterGroup(int side) const {
  TViewArea *area = AreaOfSide(side);
  return area && area->FilterGroup() != nullptr;
}

bool TTerMainCommands::AreaFilterGroupOn(int side) const {
  TViewArea *area = AreaOfSide(side);
  // The group's own switch decides when the area has one; the visibility of the extra bar stands
  // in for it otherwise.
  if (TGroupOfFilters *group = area ? area->FilterGroup() : nullptr) return group->IsSwitchedOn();
  QWidget *panel = AdditionalOfSide(side);
  // Tests isHidden and not isVisible because a bar inside a minimised or not yet shown window is
  // invisible without having been switched off, and still counts as on.
  return panel && !panel->isHidden();
}

void TTerMainCommands::SetAreaFilterGroup(int side, bool on) {
  // The group's switch is the header bar's toggle, which also shows its bar.
  TViewArea *area = AreaOfSide(side);
  // Takes the same choice between group and bar as AreaFilterGroupOn, so that reading the state
  // back agrees with what was set here. The two must be changed together.
  if (TGroupOfFilters *group = area ? area->FilterGroup() : nullptr)
    group->SetSwitchedOn(on);
  else if (QWidget *panel = AdditionalOfSide(side))
    panel->setVisible(on);
}

void TTerMainCommands::MatchRequests(int side, TBaseRequest *request) {
  TFrameViewRequests *frame = Frame();
  TViewArea *area = AreaOfSide(side);
  // The view's hook may be unset, and calling an empty std::function throws, so it is tested along
  // with the frame, the area and the request.
  if (!frame || !area || !request || !frame->View().SetPriceFilters) return;
  frame->View().SetPriceFilters(*request, *area);
}

// --- what the commands ask -----------------------------------------------------------------

void TTerMainCommands::OpenRequestEditor(TDragBaseObj *source, int mode, TBaseRequest *request) {
  // The editor opens in every case; what follows merely preselects a product, so each early return
  // leaves a usable window.
  QWidget *editor = window_.OpenRequestEditor(mode, request);
  // A new request asked for on a product, or dropped from one, starts on that product,
  // whatever the request window in front has chosen.
  TBaseElement *product = source ? source->MainObject() : nullptr;
  // Mode 0 is the new request; other modes keep the product of the request they were opened on. An
  // element from another catalog, such as a base, is not a product and is not preselected.
  if (!editor || mode != 0 || !product ||
      product->GetCatalogID() != window_.Terminal().ProductCatalogId)
    return;
  // A request waiting for the server's answer keeps the product it was sent with.
  auto *host = qobject_cast<TFormNotMDI *>(editor);
  if (host && host->DefaultButton() && !host->DefaultButton()->isEnabled()) return;
  // The pickers carry no meta-object of their own: findChildren cannot tell them.
  for (QWidget *child : editor->findChildren<QWidget *>())
    if (auto *picker = dynamic_cast<TBaseCatView *>(child);
        picker && picker->AcceptsElement(product)) {
      // The first picker that accepts the product takes it and the search ends, so later pickers
      // that would accept it too stay as they are.
      picker->SelectElement(product);
      return;
    }
}

// When a source is given its kind wins over the kind argument, and its caption and state are
// applied to the new window. Without a source the window opens with its defaults.
void TTerMainCommands::OpenRequestWindow(int kind, const TRequestWindowSource *source) {
  const std::uint8_t viewKind = std::uint8_t(source ? source->Kind : kind);
  TFormChild *child = window_.OpenChildWindow(viewKind, source ? source->Caption : QString());
  auto *frame = child ? qobject_cast<TFrameViewRequests *>(child->widget()) : nullptr;
  if (!frame || !source) return;
  // Splits at any of the three line endings and drops empty lines: "a", CR LF, CR LF, "b" gives
  // the two lines "a" and "b". Blank lines in a saved state therefore cannot carry meaning.
  frame->LoadState(source->StateText.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")),
                                           Qt::SkipEmptyParts));
  // The set's name stays the window's, whatever the refresh made of the caption.
  if (!source->Caption.isEmpty()) child->setWindowTitle(source->Caption);
}

void TTerMainCommands::ApplyElementFilter(TBaseElement *element) {
  if (TFrameViewRequests *frame = Frame()) frame->ApplyElementFilter(1, 0, element);
}

void TTerMainCommands::ClearAllFilters() {
  if (TFrameViewRequests *frame = Frame()) frame->ClearAllFilters();
}

void TTerMainCommands::SetWindowKind(int kind) {
  if (TFrameViewRequests *frame = Frame()) frame->SetWindowKind(std::uint8_t(kind));
}

void TTerMainCommands::StoreColumnLayout() {
  if (TFrameViewRequests *frame = Frame()) frame->StoreColumnLayout();
}

// Joins the lines with CR LF, which OpenRequestWindow splits again, so this text can serve as the
// StateText of a new window.
QString TTerMainCommands::CurrentViewStateText() const {
  TFrameViewRequests *frame = Frame();
  if (!frame) return {};
  QStringList lines;
  frame->View().SaveState(lines);
  return lines.join(QStringLiteral("\r\n"));
}

void TTerMainCommands::ExportCurrentView() {
  TFrameViewRequests *frame = Frame();
  if (!frame) return;
  // Works on a copy, so the default message box filled in below lasts for this export and does not
  // overwrite the member ExportUi.
  TExportUi ui = ExportUi;
  if (!ui.ShowMessage)
    ui.ShowMessage = [this](const QString &text) { window_.ShowMessageDialog(kAttention, text); };
  ExportToSpreadsheet(ViewExportTable(frame->View()), ExportFolder, &window_, ui);
}

// The forum, the event log, the options and the support mail are not handled here: each goes as a
// message with two numbers to the contact window.
void TTerMainCommands::OpenForum(std::int32_t forumId) {
  window_.SendToContactWindow(UM_TER_OPENFORUM, forumId, 0);
}

void TTerMainCommands::ShowEventLog() {
  window_.SendToContactWindow(UM_TER_SHOWEVENTLOG, 0, 0);
}

void TTerMainCommands::ShowStatistics() {
  window_.ShowStatistics();
}

void TTerMainCommands::ShowOptions(int page, std::int32_t tag) {
  window_.SendToContactWindow(UM_TER_SHOWOPTIONS, page, tag);
}

void TTerMainCommands::SendSupportMail() {
  window_.SendToContactWindow(UM_TER_SENDSUPPORTMAIL, 0, 0);
}

void TTerMainCommands::RunCalculator(const QString &parameters) {
  window_.RunCalculator(parameters);
}

void TTerMainCommands::RunSystemCalculator() {
  // The desktop's own calculator: the first of the usual ones that is installed, started
  // as a program, never through a shell line.
  for (const char *name : {"gnome-calculator", "kcalc", "galculator", "mate-calc", "xcalc"}) {
    const QString program = QStandardPaths::findExecutable(QString::fromLatin1(name));
    // A program that is found but fails to start is passed over like a missing one, and the next
    // name is tried. The message below appears when none could be started.
    if (!program.isEmpty() && QProcess::startDetached(program, {})) return;
  }
  window_.ShowMessageDialog(kAttention, QStringLiteral("Калькулятор не установлен"));
}

// With context set, the focused widget is handed over as the subject of the help; otherwise, or
// when nothing has the focus, null is passed.
void TTerMainCommands::ShowHelp(bool context) {
  window_.ShowHelp(context ? QApplication::focusWidget() : nullptr, nullptr);
}

void TTerMainCommands::ShowAbout(const TTerminalAboutInfo &about) {
  if (TTerminalWindowHost *host = TerminalWindowHost.Get()) {
    host->ShowAbout(about);
    return;
  }
  // Stand-alone there is no program's About box.
  QString version = about.VersionFormat;
  // Plain text replacement, not printf formatting: "v. %s" with version 1.2 becomes "v. 1.2", and
  // other percent signs in the text stay as they are.
  version.replace(QStringLiteral("%s"), QCoreApplication::applicationVersion());
  window_.ShowMessageDialog(about.Title, version + QStringLiteral("\n") + about.SiteUrl);
}

// Saving and restoring are hooks on the window; with none installed the command does nothing.
void TTerMainCommands::SaveWindows() {
  if (window_.SaveWindows) window_.SaveWindows(window_);
}

void TTerMainCommands::RestoreWindows() {
  if (window_.RestoreWindows) window_.RestoreWindows(window_);
}

void TTerMainCommands::ShowChangeUser() {
  if (TTerminalWindowHost *host = TerminalWindowHost.Get()) host->RunSignIn();
}

void TTerMainCommands::CloseTerminalWindow() {
  // A close request, which the window's close event may still refuse, so the window can remain
  // open afterwards.
  window_.close();
}

void TTerMainCommands::CloseActiveChild() {
  if (QMdiSubWindow *child = CurrentChild()) child->close();
}

void TTerMainCommands::CloseAllChildren() {
  window_.CloseAllChildren();
}

void TTerMainCommands::TileChildren() {
  window_.MdiArea()->tileSubWindows();
}

void TTerMainCommands::CascadeChildren() {
  window_.MdiArea()->cascadeSubWindows();
}

void TTerMainCommands::MinimizeChildren() {
  // A maximised window takes the others' state changes over in the MDI area: all are
  // brought to normal first.
  const QList<QMdiSubWindow *> children = window_.MdiArea()->subWindowList();
  for (QMdiSubWindow *child : children)
    if (child->isMaximized()) child->showNormal();
  for (QMdiSubWindow *child : children) child->showMinimized();
}

// A missing window bar counts as hidden, and setting its state below is then ignored.
bool TTerMainCommands::WindowBarShown() const {
  return window_.WindowBar() && window_.WindowBar()->Shown();
}

void TTerMainCommands::SetWindowBarShown(bool shown) {
  if (window_.WindowBar()) window_.WindowBar()->SetShown(shown);
}

void TTerMainCommands::EditFavorites(int tab) {
  if (TCaseTab *caseTab = window_.CaseTabs().GetTab(tab))
    EditTabFavorites(window_.CatViewContainer(), *caseTab);
}

// The result runs parallel to the container's favourites: one that is not in the products tab's
// catalogs leaves a null in its place instead of being dropped. Favourites of product A, base B
// and product C give A, null, C, so callers must expect nulls, and positions still match the full
// list.
std::vector<TBaseElement *> TTerMainCommands::FavoriteElements() const {
  std::vector<TBaseElement *> list;
  const TCaseTab *products = window_.CaseTabs().GetTab(1);
  if (!products) return list;
  for (TBaseElement *element : window_.CatViewContainer()->Favorites().GetList())
    list.push_back(IsElementInCatalogSet(products->Catalogs, element) ? element : nullptr);
  return list;
}

void TTerMainCommands::AddFavorite(TBaseElement *element) {
  window_.CatViewContainer()->AddFavorite(element);
}

// A null element gives an empty icon, and so does a catalog whose image index is negative, through
// IconOf.
QIcon TTerMainCommands::CatalogIcon(const TBaseElement *element) const {
  const TBaseCatContainer *container = window_.CatViewContainer();
  return element
             ? IconOf(container->Images(), container->GetCatalogImageIndex(element->GetCatalogID()))
             : QIcon();
}

void TTerMainCommands::FillFilterPanelMenu(QMenu *menu) {
  if (TFrameViewRequests *frame = Frame()) frame->FillFilterPanelMenu(*menu);
}

// False means that there is no current grid and the menu was left untouched.
bool TTerMainCommands::FillColumnMenu(QMenu *menu) {
  TFrameViewRequests *frame = Frame();
  TViewArea *area = CurrentArea();
  if (!frame || !area) return false;
  // The menu may outlive the window it was filled for. The area is part of the frame's view, so
  // testing this guarded pointer covers the raw area pointer captured beside it as well.
  const QPointer<TFrameViewRequests> alive = frame;
  frame->FillColumnMenu(*menu, *area, [alive, area](int tag) {
    if (alive) alive->ColumnMenuClick(tag, *area);
  });
  return true;
}

// --- the filter library --------------------------------------------------------------------

TLibraryFilters &TTerMainCommands::Library() {
  const TTerminalOptions &options = window_.Terminal().Options();
  // Loads on first use and again whenever the options lead to another file name. The contents are
  // replaced inside the same object, so a pointer to the library stays good while pointers to its
  // sets may not.
  if (library_->FileName() != FilterLibraryFile(options)) LoadFilterLibrary(*library_, options);
  return *library_;
}

// Copies what it needs from the set before opening the window, so the set need not survive changes
// to the library made during the opening.
void TTerMainCommands::OpenFromLibrary(const TLibFilter &item) {
  TRequestWindowSource source;
  source.Kind = item.ViewKind;
  source.Caption = item.Caption;
  source.StateText = item.StateLines.join(QStringLiteral("\r\n"));
  OpenRequestWindow(item.ViewKind, &source);
  Invalidate();
}

void TTerMainCommands::FillLibraryItems(QMenu *menu) {
  TLibraryFilters &library = Library();
  for (int i = 0; i < library.Count(); ++i) {
    const TLibFilter *item = library.Items(i);
    // The menu owns the action, so the actions and their connections go when the menu is cleared
    // or destroyed.
    QAction *action = menu->addAction(item->Caption);
    action->setIcon(KindIcon(item->ViewKind));
    // The set is looked up again: the library may have changed since the menu opened.
    const QString caption = item->Caption;
    connect(action, &QAction::triggered, this, [this, caption] {
      GuardBoundary(
          "TFormTerMain.tbViewFormClick",
          [&] {
            // A set that has been removed or renamed since the menu was filled is not found, and
            // the click does nothing.
            if (const TLibFilter *set = Library().FindByCaption(caption)) OpenFromLibrary(*set);
          },
          this);
    });
  }
}

QString TTerMainCommands::ProposeFilterName(const QString &caption) const {
  // Library() may have to read the file first and so is not const; the cast lets this query, and
  // FilterExists below, trigger that loading.
  return const_cast<TTerMainCommands *>(this)->Library().UniqueCaption(caption);
}

bool TTerMainCommands::FilterExists(const QString &name) const {
  return const_cast<TTerMainCommands *>(this)->Library().FindByCaption(name) != nullptr;
}

// Stores the state lines together with the window kind, which later selects both the set's icon
// and the kind of window it reopens in. Without a request window nothing is stored.
void TTerMainCommands::StoreFilter(const QString &name) {
  TFrameViewRequests *frame = Frame();
  if (!frame) return;
  QStringList lines;
  frame->View().SaveState(lines);
  Library().SaveFilterSet(name, lines, frame->WindowKind());
}

// Keeps one library window at a time: a visible one is brought to the front, a hidden one is shown
// again where it was, and a new one is built when none exists.
void TTerMainCommands::ShowFilterLibrary() {
  if (libraryWindow_) {
    if (libraryWindow_->isVisible()) {
      libraryWindow_->raise();
      libraryWindow_->activateWindow();
    } else {
      libraryWindow_->show();
    }
    return;
  }
  auto *form = new TFormNotMDI(&window_);
  form->setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  form->setWindowTitle(QString::fromUtf8(kLibraryWindowTitle));
  form->setObjectName(QStringLiteral("FormGroupFilters"));
  auto *frame = new TFrameLibrary(form);
  frame->setObjectName(QStringLiteral("FrameGroupFilters"));
  // The frame receives a bare pointer to library_. That is sound because reloading keeps the same
  // object and the destructor deletes this window before the library.
  frame->SetLibrary(&Library());
  frame->OnApply = [this](TLibFilter *item) {
    if (item) OpenFromLibrary(*item);
  };
  // The frame is a child of the form, so this callback cannot outlive the form pointer it
  // captures.
  frame->OnClose = [form] { form->close(); };
  frame->OnHelp = [this, frame](const QString &) { window_.ShowHelp(frame, nullptr); };
  form->SetFrame(frame);
  form->resize(450, 300);
  const QRect area = window_.frameGeometry();
  // Centres the form over the main window by stepping back half of its 450 by 300 size: a centre
  // at 800, 450 puts the top left corner at 575, 300.
  form->move(area.center() - QPoint(225, 150));
  libraryWindow_ = form;
  form->show();
}

// --- questions -----------------------------------------------------------------------------

bool TTerMainCommands::AskYesNo(const QString &text) {
  // OnAsk, when set, answers in place of the dialog, for this question and for the overwrite one,
  // where the widget to place the question below is then not used.
  return OnAsk ? OnAsk(text) : TTerminalCommandHost::AskYesNo(text);
}

bool TTerMainCommands::AskOverwrite(const QString &text, QWidget *below) {
  return OnAsk ? OnAsk(text) : TTerminalCommandHost::AskOverwrite(text, below);
}

void TTerMainCommands::ShowError(const QString &text) {
  window_.ShowMessageDialog(kAttention, text);
}
