/*
 * Base widget of the element pickers: it lays out a panel of buttons, works out which catalogs are
 * active, and runs the drop-down list that the views of one container share. The catalog sets
 * decide which toggle buttons exist. Their up or down state gives activeCatalogIds_, and the lists
 * for refreshing, searching and dropping down are built from those ids. A pick or favourites click
 * goes through ButtonClick to ShowPopup, which binds the shared list to this view before filling
 * it; ClosePopup takes the choice out and passes it to DoSelectedCommand or DoSelect. While the
 * list is open an application-wide event filter feeds it keys and wheel turns and closes it on
 * outside clicks or loss of focus. Much of the code relies on GetOwnPopupTree, which gives the
 * list only while it is bound to this view.
 */
#include "catalogs/UnitBaseCatView.h"

#include "catalogs/UnitBaseCatContainer.h"
#include "catalogs/UnitCatSearchPanel.h"
#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogFuncs.h"
#include "catalogs/UnitPopupTreeView.h"
#include "catalogs/UnitSpeedButtonElement.h"
#include "controls/UnitExpandStorage.h"
#include "controls/UnitImageList.h"
#include "core/UnitErrorGuard.h"
#include "core/widgets/UnitExActions.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QWheelEvent>

namespace {

// Catalog buttons on the same panel use their catalog id as group index, so these two numbers must
// stay apart from the ids of switchable catalogs.
constexpr int kPickGroup = 100;
constexpr int kSearchGroup = 101;
// The class library's size of a speed button.
constexpr int kCatalogButtonWidth = 23;
constexpr int kCatalogButtonHeight = 22;
constexpr char kSearchPanelMark[] = "ovantSearchPanel";

// Hidden by its view (the panel view has no search button), not merely not yet shown.
bool ExplicitlyHidden(const QWidget *widget) {
  // Qt also reports a child that was never shown as hidden; the attribute is set only by an
  // explicit show or hide. Without it the constructor's first layout would skip both buttons.
  return widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide);
}

}  // namespace

void MarkAsSearchPanel(QObject *panel) {
  if (panel) panel->setProperty(kSearchPanelMark, true);
}

bool IsSearchPanelSender(const QObject *sender) {
  return sender && sender->property(kSearchPanelMark).toBool();
}

TSpeedButtonCatalog::TSpeedButtonCatalog(QWidget *parent, std::int32_t catalogID)
    : TWTSpeedButton(parent), catalogID_(catalogID) {}

TBaseCatView::TBaseCatView(QWidget *parent)
    : QWidget(parent), clientPanel_(new TPanelClBounds(this)) {
  setGeometry(0, 0, 250, 31);
  clientPanel_->OnRealign = [this] { ArrangeButtons(); };
  setFocusPolicy(Qt::StrongFocus);
  searchButton_ = MakeButton(22, kSearchGroup, QStringLiteral("Поиск по имени и информации"));
  pickButton_ = MakeButton(20, kPickGroup, QStringLiteral("Выбрать в Справочнике"));
  ArrangeButtons();
}

// Watching stops first, so that no application event reaches a half-destroyed view. The list
// belongs to the container and may live on, so it is hidden and emptied while it can still be
// recognised as this view's.
TBaseCatView::~TBaseCatView() {
  WatchPickList(false);
  if (TPopupTreeView *popup = GetOwnPopupTree()) {
    popup->hide();
    popup->Clear();
  }
  if (container_) container_->RemoveView(this);
  activeCatalogIds_.clear();
}

TWTSpeedButton *TBaseCatView::MakeButton(int width, int groupIndex, const QString &hint) {
  auto *button = new TWTSpeedButton(clientPanel_);
  button->resize(width, 20);
  button->SetTransparent(false);
  button->SetFlat(true);
  button->SetAllowAllUp(true);
  button->SetGroupIndex(groupIndex);
  button->setToolTip(hint);
  button->OnClick = [this, button](QObject *) {
    GuardBoundary("TBaseCatView.ButtonClick", [&] { ButtonClick(button); });
  };
  return button;
}

void TBaseCatView::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  ArrangeButtons();
}

// Places the controls from the right edge leftwards. With an inner area 250 wide from x = 0, no
// reserve and two catalog buttons of 23, these land at 227 and 204, search (22) at 182, pick (20)
// at 162 and favourites (22) at 140.
void TBaseCatView::ArrangeButtons() {
  clientPanel_->setGeometry(ClientPanelGeometry());
  const QRect inner = clientPanel_->ClientRect();
  // A control of height 20 in an inner height of 31 gets an offset of 5; one taller than the area
  // is held at the top edge instead of going negative.
  auto centred = [&](const QWidget *control) {
    return inner.top() + std::max(0, (inner.height() - control->height()) / 2);
  };
  // From the right, after the owner's reserve: the catalog buttons, then search, pick and
  // favourites.
  int right = inner.right() + 1 - rightReserve_;
  auto place = [&](QWidget *button) {
    // An explicitly hidden button takes no width, so the ones after it close the gap.
    if (ExplicitlyHidden(button)) return;
    right -= button->width();
    button->move(right, centred(button));
  };
  // Walked backwards so that the first catalog ends up leftmost; ClientAreaRect relies on this
  // when it looks only at the front button.
  for (auto it = catalogButtons_.rbegin(); it != catalogButtons_.rend(); ++it) place(*it);
  place(searchButton_);
  place(pickButton_);
  if (favoritesButton_) place(favoritesButton_);
  if (checkBox_) checkBox_->move(inner.left(), centred(checkBox_));
  ClientAreaChanged();
}

// The room left for a descendant's own control, between the check box and the leftmost visible
// button. It reads the positions set by ArrangeButtons, so it is right only after that has run. In
// the example there, without a check box, it spans x = 0 to 140. The width never goes below 0.
QRect TBaseCatView::ClientAreaRect() const {
  const QRect inner = clientPanel_->ClientRect();
  const int left = checkBox_ ? checkBox_->geometry().right() + 1 : inner.left();
  int right = inner.right() + 1 - rightReserve_;
  for (const QWidget *button : {static_cast<const QWidget *>(favoritesButton_),
                                static_cast<const QWidget *>(pickButton_),
                                static_cast<const QWidget *>(searchButton_)})
    if (button && !ExplicitlyHidden(button)) right = std::min(right, button->x());
  if (!catalogButtons_.empty()) right = std::min(right, catalogButtons_.front()->x());
  return QRect(left, inner.top(), std::max(0, right - left), inner.height());
}

void TBaseCatView::SetRightReserve(int width) {
  width = std::max(0, width);
  if (width == rightReserve_) return;
  rightReserve_ = width;
  ArrangeButtons();
}

TBaseCatContainer *TBaseCatView::CatalogContainer() const {
  return container_.data();
}

// The old container is left while container_ still points to it, because ClosePopup and
// GetOwnPopupTree find the list through that pointer. Passing null only detaches: ContainerChanged
// still runs, but nothing is bound.
void TBaseCatView::SetCatalogContainer(TBaseCatContainer *container) {
  if (container == container_) return;
  if (container_) {
    if (GetOwnPopupTree()) ClosePopup(false);
    container_->RemoveView(this);
    SetImageList(nullptr);
  }
  container_ = container;
  ContainerChanged();
  if (!container) return;
  container->AddView(this);
  SetImageList(container->Images());
  for (TWTSpeedButton *button : {pickButton_, searchButton_}) button->SetImages(container->Images());
  // The two indexes are copied at binding time, so a later change of the container's fields does
  // not reach the buttons of a view already bound.
  pickButton_->SetImageIndex(container->PickImageIndex);
  searchButton_->SetImageIndex(container->SearchImageIndex);
}

TImageList *TBaseCatView::ImageList() const {
  return images_.data();
}

void TBaseCatView::SetImageList(TImageList *images) {
  images_ = images;
  RebuildCatalogButtons();
}

// An index of -1 removes the favourites button, and any other index creates it on demand. The
// pointer is cleared after the delete because ArrangeButtons, ButtonClick and ShowPopup test it to
// learn whether the button exists. The hint is asked for only on creation.
void TBaseCatView::SetOwnImageIndex(int index) {
  ownImageIndex_ = index;
  if (index == -1) {
    delete favoritesButton_;
    favoritesButton_ = nullptr;
  } else {
    if (!favoritesButton_) {
      QString hint;
      GetFavoritesHint(hint);
      favoritesButton_ = MakeButton(22, kPickGroup, hint);
      favoritesButton_->show();
    }
    favoritesButton_->SetImages(ImageList());
    favoritesButton_->SetImageIndex(index);
  }
  ArrangeButtons();
}

// The set reports whether it really changed, so assigning an equal value does not rebuild the
// buttons. The next two setters work the same way.
void TBaseCatView::SetCatalogs(const TCatalogIDSet &value) {
  if (catalogs_.SetCatalogs(value)) RebuildCatalogButtons();
}

void TBaseCatView::SetEnabledCatalogs(const TCatalogIDSet &value) {
  if (catalogs_.SetEnabledCatalogs(value)) RebuildCatalogButtons();
}

void TBaseCatView::SetSwitchableCatalogs(const TCatalogIDSet &value) {
  if (catalogs_.SetSwitchableCatalogs(value)) RebuildCatalogButtons();
}

// Replaces the three sets at once without touching the buttons; they show the new sets only after
// the next RebuildCatalogButtons.
void TBaseCatView::AssignCatalogSets(const TCatalogIDSet &catalogs, const TCatalogIDSet &enabled,
                                     const TCatalogIDSet &switchable) {
  catalogs_.Assign(catalogs, enabled, switchable);
}

void TBaseCatView::AddElementButton(TSpeedButtonElement *button) {
  if (button && std::find(elementButtons_.begin(), elementButtons_.end(), button) ==
                    elementButtons_.end())
    elementButtons_.emplace_back(button);
}

// Also sweeps out entries whose button has been destroyed, since the list holds guarded pointers.
void TBaseCatView::RemoveElementButton(TSpeedButtonElement *button) {
  std::erase_if(elementButtons_, [button](const QPointer<TSpeedButtonElement> &item) {
    return !item || item == button;
  });
}

void TBaseCatView::UpdateElementButtons(QObject *except) {
  // A copy: a button's handler may add or drop buttons.
  const auto buttons = elementButtons_;
  // The pointers are tested at each step because an earlier button's handler may have destroyed a
  // later button.
  for (const QPointer<TSpeedButtonElement> &button : buttons)
    if (button && button != except && button->AutoUpdate) button->UpdateDown();
}

// Brings the toggle buttons in line with the switchable set, reusing those that exist. Walking the
// catalogs by ordinal makes the new list follow catalog order whatever order the buttons were
// created in. Each button's down state is reset from the enabled set, so a toggle not recorded
// there is lost on a rebuild.
void TBaseCatView::RebuildCatalogButtons() {
  std::vector<TSpeedButtonCatalog *> kept;
  for (int ordinal = 0; ordinal < kCatalogIDCount; ++ordinal) {
    const TCatalogID member = CatalogIDAt(ordinal);
    TSpeedButtonCatalog *button = FindCatalogButton(member);
    if (!SwitchableCatalogs().Contains(member)) {
      if (button) {
        // Out of the list before it goes: the next lookups walk the list.
        catalogButtons_.erase(std::find(catalogButtons_.begin(), catalogButtons_.end(), button));
        delete button;
      }
      continue;
    }
    if (!button) {
      button = new TSpeedButtonCatalog(clientPanel_, member);
      button->resize(kCatalogButtonWidth, kCatalogButtonHeight);
      // Each catalog gets a group of its own, so the buttons switch independently, and allowing
      // all up lets a lone button be released again.
      button->SetGroupIndex(member);
      button->SetAllowAllUp(true);
      button->SetTransparent(false);
      button->SetFlat(true);
      button->setToolTip(QStringLiteral("Включить/Выключить отображение ") +
                         GetCatalogIDName(member));
      button->OnClick = [this, button](QObject *) {
        GuardBoundary("TBaseCatView.ButtonClick", [&] { ButtonClick(button); });
      };
      button->show();
    }
    button->SetImages(ImageList());
    button->SetImageIndex(GetCatalogImage(member));
    button->SetDown(EnabledCatalogs().Contains(member));
    kept.push_back(button);
  }
  catalogButtons_ = kept;
  ArrangeButtons();
}

// Recomputes the active ids from the sets and the buttons, telling apart a catalog without a
// button from one whose button is up. It does nothing while the view follows another tree, whose
// ids would otherwise be overwritten.
void TBaseCatView::UpdateActiveCatalogs() {
  if (followsTree_) return;
  activeCatalogIds_ = catalogs_.ComputeActiveIds([this](TCatalogID member) {
    const TSpeedButtonCatalog *button = FindCatalogButton(member);
    if (!button) return TCatViewCatalogs::bsNoButton;
    return button->Down() ? TCatViewCatalogs::bsButtonDown : TCatViewCatalogs::bsButtonUp;
  });
  if (OnCatalogsChanged) OnCatalogsChanged(this);
}

TSpeedButtonCatalog *TBaseCatView::FindCatalogButton(std::int32_t catalogID) const {
  for (TSpeedButtonCatalog *button : catalogButtons_)
    if (button->CatalogID() == catalogID) return button;
  return nullptr;
}

// Switches a catalog on as a click would. It returns false without acting when the catalog has no
// button or is already on. The button goes down before ButtonClick because UpdateActiveCatalogs
// reads that state.
bool TBaseCatView::PressCatalogButton(std::int32_t catalogID) {
  TSpeedButtonCatalog *button = FindCatalogButton(catalogID);
  if (!button || button->Down()) return false;
  return GuardBoundary("TBaseCatView.PressCatalogButton", [&] {
    button->SetDown(true);
    ButtonClick(button);
  });
}

bool TBaseCatView::IsCatalogActive(std::int32_t catalogID) const {
  return IntInArray(catalogID, activeCatalogIds_);
}

// Tests against the whole catalog set, not the active ids, so an element of a catalog that is
// switched off at the moment is still accepted.
bool TBaseCatView::AcceptsElement(const TBaseElement *element) const {
  return IsElementInCatalogSet(Catalogs(), element);
}

// Takes a copy of the other view's active ids, so later changes there need another call. Null ends
// the following and goes back to this view's own sets and buttons.
void TBaseCatView::FollowCatalogsOf(TBaseCatView *tree) {
  followsTree_ = tree != nullptr;
  if (tree)
    activeCatalogIds_ = tree->ActiveCatalogIds();
  else
    UpdateActiveCatalogs();
}

int TBaseCatView::GetCatalogImage(std::int32_t catalogID) const {
  return container_ ? GuardedValue("TBaseCatView.GetCatalogImage", -1,
                                   [&] { return container_->GetCatalogImageIndex(catalogID); })
                    : -1;
}

// Without a container the picture comes from the element's catalog, and command rows or elements
// without a catalog get -1. The handler runs last and may replace either result.
int TBaseCatView::GetElementImage(TBaseElement *element) {
  int index = -1;
  if (container_)
    index = container_->GetElementImageIndex(element);
  else if (element && element->Catalog() && !dynamic_cast<TCommandElement *>(element))
    index = element->Catalog()->ImageIndex();
  if (OnGetImageForElement) OnGetImageForElement(this, element, index);
  return index;
}

void TBaseCatView::GetFavoritesHint(QString &text) const {
  text = GetFavoritesHintFor(Catalogs());
}

// Rebuilds the shown list and then tries to keep the selection. A handler may first swap the
// remembered element; if the result is not in the new list, the selection becomes empty. DoSelect
// runs even when nothing changed, so OnSelected handlers hear of each refresh that had a client.
void TBaseCatView::Refresh() {
  busy_ = true;
  TBaseElement *remembered = selectedElement_;
  UpdateActiveCatalogs();
  TBaseCatalogClient *client = container_ ? container_->CatalogClient() : nullptr;
  if (!client) {
    busy_ = false;
    return;
  }
  // Declared outside the guarded block because the selection check below needs it.
  TElementList list;
  GuardBoundary("TBaseCatView.Refresh", [&] {
    client->ListVisibleElements(list, activeCatalogIds_);
    DoCorrectElementList(list, false);
    ShowElements(list);
  });
  busy_ = false;
  CorrectSelectedElement(remembered);
  if (list.IndexOf(remembered) < 0) remembered = nullptr;
  DoSelect(nullptr, remembered);
}

void TBaseCatView::SearchElements(const QString &text, TElementList &list) {
  list.Clear();
  if (TBaseCatalogClient *client = container_ ? container_->CatalogClient() : nullptr)
    client->SearchElements(list, activeCatalogIds_, text);
  DoCorrectElementList(list, false);
}

void TBaseCatView::ListForPick(TElementList &list, bool filter) {
  list.Clear();
  if (TBaseCatalogClient *client = container_ ? container_->CatalogClient() : nullptr)
    client->ListVisibleElements(list, activeCatalogIds_);
  DoCorrectElementList(list, filter);
}

void TBaseCatView::ListFavorites(TElementList &list, bool filter) {
  list.Clear();
  if (container_) list = container_->Favorites();
  // Runs from the end so that a deletion does not shift the items still to be checked.
  for (int i = list.Count() - 1; i >= 0; --i)
    if (!IsCatalogActive(list.GetItem(i)->GetCatalogID())) list.Delete(i);
  DoCorrectElementList(list, filter);
}

// The group row of recent elements is refused by default, but the handler has the last word and
// can overturn either answer.
bool TBaseCatView::CanSelectElement(TBaseElement *element) {
  bool allowed = !(container_ && element == container_->RecentGroup());
  if (OnCanSelectElement) OnCanSelectElement(this, element, allowed);
  return allowed;
}

void TBaseCatView::CorrectSelectedElement(TBaseElement *&element) {
  if (OnCorrectSelectedElement) OnCorrectSelectedElement(this, element);
}

void TBaseCatView::SetCheckBox(QWidget *checkBox) {
  checkBox_ = checkBox;
  if (checkBox) {
    checkBox->setParent(clientPanel_);
    checkBox->show();
  }
  ArrangeButtons();
}

// Does not create the list. The result is null when there is no list yet or when another view has
// it, so callers cannot disturb a list that is not theirs.
TPopupTreeView *TBaseCatView::GetOwnPopupTree() const {
  TPopupTreeView *popup = container_ ? container_->PopupTree() : nullptr;
  return popup && popup->View() == this ? popup : nullptr;
}

void TBaseCatView::ButtonClick(TSpeedButton *button) {
  if (button == searchButton_) {
    ShowCatSearchPanel(this);
    return;
  }
  if (button == pickButton_ || (button && button == favoritesButton_)) {
    if (!container_) return;
    // Pressing the drop button of an open list closes it in eventFilter, and the same press then
    // becomes a click here. Without this flag that click would open the list again at once.
    if (PopupClosedByButton) {
      // This click only closed the list.
      PopupClosedByButton = false;
      button->SetDown(false);
    } else if (button->Down()) {
      ShowPopup(static_cast<TWTSpeedButton *>(button));
    }
    return;
  }
  if (dynamic_cast<TSpeedButtonCatalog *>(button)) DoRefresh();
}

void TBaseCatView::TreeDragOver(QWidget *sender, QWidget *source, bool &accept) {
  if (OnDragOver)
    OnDragOver(this, source, accept);
  else
    DoDragOver(sender, source, accept);
}

void TBaseCatView::TreeDragDrop(QWidget *sender, QWidget *source) {
  if (OnDragDrop)
    OnDragDrop(this, source);
  else
    DoDragDrop(sender, source);
}

void TBaseCatView::SelectElement(TBaseElement *element) {
  DoSelect(nullptr, element);
}

void TBaseCatView::DoDragOver(QWidget *sender, QWidget *source, bool &accept) {
  // Refusal is the starting answer, so each early return below leaves the drop rejected.
  accept = false;
  if (source == sender || !container_ || !container_->ActionList()) return;
  std::unique_ptr<TDragBaseObj> target;
  if (container_->ActionList()->Detectors().DetectTarget(this, source, target) && target)
    accept = AcceptsElement(target->MainObject());
}

void TBaseCatView::DoDragDrop(QWidget *, QWidget *source) {
  if (!container_ || !container_->ActionList()) return;
  std::unique_ptr<TDragBaseObj> target;
  if (!container_->ActionList()->Detectors().DetectTarget(this, source, target) || !target) return;
  TBaseElement *element = target->MainObject();
  if (AcceptsElement(element)) DoSelect(target->Sender, element);
  if (element) container_->AddRecent(element);
}

void TBaseCatView::RepaintElement(TBaseCatContainer *container, TBaseElement *element,
                                  std::int32_t catalogID) {
  if (!IsCatalogActive(catalogID)) return;
  if (container != container_)
    if (TPopupTreeView *popup = GetOwnPopupTree(); popup && popup->isVisible())
      RefreshElementRows(popup, element);
  if (OnElementRepaint) OnElementRepaint(this, container, element);
}

void TBaseCatView::BuildElementTree(TPopupTreeView *tree, TTreeElementObject *parent,
                                    const TElementList &list) {
  if (container_ && tree) container_->AddElementsToTree(this, tree->RowObjects(), list, parent);
}

// A filter request falls back to OnCorrectElementList when no filter handler is set; the two
// handlers never both run.
void TBaseCatView::DoCorrectElementList(TElementList &list, bool filter) {
  if (filter && OnFilterElementList)
    OnFilterElementList(this, list);
  else if (OnCorrectElementList)
    OnCorrectElementList(this, list);
}

// Adds the extra rows that come before the elements. The list must already be bound with SetView
// and SetDropButton: the first decides whether anything happens here, the second whether the
// favourites variant is built.
void TBaseCatView::PreparePickList(TPopupTreeView *tree, const TElementList &list) {
  if (!tree || tree != GetOwnPopupTree()) return;
  TPickListRequest request;
  request.Container = container_;
  request.FromFavorites = favoritesButton_ && tree->DropButton() == favoritesButton_;
  request.HeadRows = PickListHeadRows;
  request.ShowRecentPath = ShowRecentPath;
  request.OwnShowEditCommand = OwnShowEditCommand;
  request.HasFilter = bool(OnFilterElementList);
  pickExtras_ = PreparePickListRows(request, tree->RowObjects(), list);
  tree->RecentRow = pickExtras_.RecentGroup;
  if (OnCorrectPickList) OnCorrectPickList(this, tree->RowObjects(), list);
}

// The edit command opens the favourites editor, and OnSelectedCommand is then told about it like
// any other command.
void TBaseCatView::DoSelectedCommand(QObject *, TCommandElement *command) {
  if (container_ && command == container_->EditCommand()) container_->EditFavorites(this);
  if (OnSelectedCommand) OnSelectedCommand(command);
}

// The new selection is stored before the handlers run, so they already see it. The scope guard
// clears busy_ even if a handler throws. The sender is left out of the button update, so a button
// that made the choice is not updated again.
void TBaseCatView::DoSelect(QObject *sender, TBaseElement *element) {
  selectedElement_ = element;
  busy_ = true;
  TScopeExit notBusy([this] { busy_ = false; });
  if (OnSelected) OnSelected(this, sender, element);
  UpdateElementButtons(sender);
}

// A group is worth showing only if at least one member is visible and belongs to an active
// catalog.
bool TBaseCatView::CanShowGroup(TBaseElement *group) {
  const auto *grouped = dynamic_cast<const TBaseGroupedElement *>(group);
  if (!grouped || !HasGroupMembers(group)) return false;
  for (int i = 0; i < grouped->MemberCount(); ++i) {
    const TBaseElement *member = grouped->GetMember(i);
    if (member && member->IsVisible() && IsCatalogActive(member->GetCatalogID())) return true;
  }
  return false;
}

// Binds the shared list to this view, fills it, places it and starts watching for input. If it is
// already open here, only its colour is updated. A list bound here but hidden is filled afresh, so
// changes since the last opening are picked up.
void TBaseCatView::ShowPopup(TWTSpeedButton *button) {
  if (!container_) return;
  TPopupTreeView *popup = container_->PopupTree(true);
  QPalette look = popup->palette();
  look.setColor(QPalette::Base, ColorToQColor(DropDownColor));
  if (popup->View() == this) {
    popup->setPalette(look);
    if (popup->isVisible()) return;
  }
  // The other view must close the list before SetView below, because its ClosePopup acts only
  // while the list still names it as the view.
  if (TBaseCatView *other = popup->View(); other && other != this && popup->isVisible())
    other->ClosePopup(false);
  popup->Clear();
  popup->SetView(this);
  popup->DropDownCount = DropDownCount;
  popup->OnClose = [this](bool accept) { ClosePopup(accept); };
  popup->setPalette(look);
  popup->SetDropButton(button);

  const bool fromFavorites = favoritesButton_ && button == favoritesButton_;
  TElementList list;
  if (fromFavorites)
    ListFavorites(list, false);
  else
    ListForPick(list, true);

  // Painting is held back while rows are added; the scope guard turns it on again even if a
  // handler throws.
  popup->setUpdatesEnabled(false);
  {
    TScopeExit updates([popup] { popup->setUpdatesEnabled(true); });
    PreparePickList(popup, list);
    if (fromFavorites) {
      AddFavoriteRows(popup->RowObjects(), list);
      // Favourites keep the order of their own list, so sorting is off; catalog trees are sorted.
      popup->SetAutoSort(false);
    } else {
      if (list.Count() > 0) {
        bool handled = false;
        if (container_->OnBuildTree)
          container_->OnBuildTree(this, popup->RowObjects(), handled, list);
        // A handler that sets handled has built the rows itself, and the standard layout is then
        // skipped.
        if (!handled) BuildElementTree(popup, nullptr, list);
      }
      popup->SetAutoSort(true);
    }
    // The rows get their tree nodes here, so expanding and selecting by Node has to come after it.
    popup->ShowRows();
    if (popup->RecentRow && container_->RecentExpanded)
      popup->setExpanded(popup->Nodes()->IndexOf(popup->RecentRow->Node), true);
  }
  UpdateShowRoot(popup);

  if (selectedElement_) {
    for (int i = 0; i < popup->RowObjects().Count(); ++i) {
      TTreeElementObject *row = popup->RowObjects().GetItem(i);
      if (row->Element == selectedElement_ && IsElementRow(row, pickExtras_) && row->Node) {
        // All owners are opened first, so that the selected row is not inside a collapsed branch.
        // The loop does not stop at a match, so if several rows qualify the last one stays
        // selected.
        for (TTreeElementObject *up = row->Owner; up; up = up->Owner)
          popup->setExpanded(popup->Nodes()->IndexOf(up->Node), true);
        SelectNode(popup, row->Node);
      }
    }
  }

  // The font is set before NeededWidth is asked, as the width of the texts depends on it.
  popup->setFont(font());
  popup->resize(FitPickListWidth(popup->NeededWidth(), width()), popup->height());
  const QPoint topLeft = mapToGlobal(QPoint(0, 0));
  const QScreen *screen = QGuiApplication::screenAt(topLeft);
  // If the view's corner lies on no screen, the primary screen is used, and without one a square
  // of 16384 pixels, so that placement still has bounds.
  const QRect monitor = screen ? screen->geometry()
                               : (QGuiApplication::primaryScreen()
                                      ? QGuiApplication::primaryScreen()->geometry()
                                      : QRect(0, 0, 1 << 14, 1 << 14));
  const int buttonRight = button ? button->mapTo(this, QPoint(button->width(), 0)).x() : 0;
  popup->move(PlacePickList(QRect(topLeft, size()), clientPanel_->height(), buttonRight,
                            popup->width(), monitor));
  popup->UpdateHeight();
  popup->show();
  update();
  // The keyboard focus stays with the view, not the list; eventFilter hands the keys on.
  setFocus(Qt::PopupFocusReason);
  WatchPickList(true);
}

// Closes the list and, if accepted, acts on the focused row. It does nothing when the list is
// hidden or bound to another view, so repeated calls are harmless. Commands go to
// DoSelectedCommand and are neither selected nor added to the recent elements.
void TBaseCatView::ClosePopup(bool accept) {
  TPopupTreeView *popup = GetOwnPopupTree();
  if (!popup || !popup->isVisible() || !container_) return;
  // Stopped before hiding, so that a focus change caused by hiding does not call this method
  // again.
  WatchPickList(false);
  if (TWTSpeedButton *button = popup->DropButton()) button->SetDown(false);
  TBaseElement *element = nullptr;
  // The element is read now because Clear below removes the row that points to it.
  if (accept)
    if (const TTreeElementObject *row = popup->FocusedRow()) element = row->Element;
  popup->hide();
  // Remembered in the container, so the next list opened from any of its views shows the recent
  // group the same way. It must be read while the nodes still exist.
  if (popup->RecentRow && popup->RecentRow->Node)
    container_->RecentExpanded = popup->isExpanded(popup->Nodes()->IndexOf(popup->RecentRow->Node));
  popup->RecentRow = nullptr;
  update();
  // The rows go before anything chosen runs: a command may open another list.
  popup->Clear();
  pickExtras_ = {};
  if (!accept) return;
  if (auto *command = dynamic_cast<TCommandElement *>(element)) {
    DoSelectedCommand(popup, command);
    return;
  }
  container_->AddRecent(element);
  DoSelect(popup, element);
}

// Qt counts only descendants in the same window, so a child dialog of the view is outside.
bool TBaseCatView::InsideView(const QWidget *widget) const {
  return widget && (widget == this || isAncestorOf(widget));
}

// Repeated calls with the same value are ignored, which keeps installing and removing the filter
// and the connection in pairs.
void TBaseCatView::WatchPickList(bool on) {
  if (on == watching_) return;
  watching_ = on;
  if (on) {
    qApp->installEventFilter(this);
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
      // The new focus widget is null when the application loses focus, which also counts as
      // outside and closes the list.
      if (!InsideView(now)) ClosePopup(false);
    });
  } else {
    qApp->removeEventFilter(this);
    disconnect(focusWatch_);
  }
}

bool TBaseCatView::eventFilter(QObject *watched, QEvent *event) {
  if (!watching_) return false;
  TPopupTreeView *popup = GetOwnPopupTree();
  if (!popup) return false;
  auto *widget = qobject_cast<QWidget *>(watched);
  if (!widget) return false;
  bool consumed = false;
  GuardBoundary("TBaseCatView.PickListEvent", [&] {
    switch (event->type()) {
      case QEvent::KeyPress: {
        // The application filter sees a key again for each widget it is passed to, including the
        // copy sent to the list below. Handling it only at the focus widget keeps one press from
        // acting twice.
        if (widget != QApplication::focusWidget() || !InsideView(widget)) return;
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
          ClosePopup(true);
          consumed = true;
        } else if (key->key() == Qt::Key_Escape) {
          ClosePopup(false);
          consumed = true;
        } else {
          QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text());
          // The list gets a copy of each remaining key. An arrow key has no text and Tab's is not
          // printable, so both stop here, while "a" goes to the list and on to the view's control.
          QCoreApplication::sendEvent(popup, &copy);
          // Typed characters reach the view's own control as well.
          consumed = key->text().isEmpty() || !key->text().at(0).isPrint();
        }
        return;
      }
      case QEvent::Wheel:
        if (!InsideView(widget)) return;
        QCoreApplication::sendEvent(popup->viewport(), event);
        consumed = true;
        return;
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick: {
        // Presses inside the list are its own business, and those on the view's bare surface leave
        // it open. Any other press closes it without being consumed, so the widget under the mouse
        // still gets it.
        if (widget == popup || popup->isAncestorOf(widget)) return;
        if (widget == this || widget == clientPanel_) return;
        if (widget == popup->DropButton() || TogglesPickList(widget)) PopupClosedByButton = true;
        ClosePopup(false);
        return;
      }
      default:
        return;
    }
  });
  return consumed;
}
