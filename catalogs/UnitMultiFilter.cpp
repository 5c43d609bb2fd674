/*
 * Joins two views of one choice, the panel on the tool bar and the frame with its tree and chosen
 * list, and turns that choice into elements_. A selection in either view goes through
 * ElementSelected, which copies it to the other; a change of the list or mode goes through the
 * frame's RefreshElementList to GroupListChanged, which recomputes elements_ and calls
 * ControlChanged. The flag busy_ stops the views from answering each other's updates without end.
 * The chosen list, when in use and not empty, takes precedence over the tree's selection.
 */
#include "catalogs/UnitMultiFilter.h"

#include "catalogs/UnitBaseCatContainer.h"
#include "catalogs/UnitCatCaptionPanel.h"
#include "catalogs/UnitCatPanel.h"
#include "catalogs/UnitCatTree.h"
#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogElement.h"
#include "catalogs/UnitCatalogFuncs.h"
#include "catalogs/UnitElementDrag.h"
#include "catalogs/UnitFrameMultiFilter.h"
#include "catalogs/UnitTreeElementObject.h"
#include "controls/UnitImageListBox.h"
#include "controls/UnitSimple.h"
#include "controls/UnitWTCheckBox.h"
#include "controls/UnitWTSpeedButton.h"
#include "controls/UnitWTSystemButton.h"
#include "core/UnitErrorGuard.h"
#include "core/widgets/UnitExActions.h"

#include <QAbstractButton>
#include <QLayout>

#include <unordered_set>

namespace {

// Appends to dest what one source list expands to; walked elements are remembered
// across calls so that the group members' pass does not walk a tree again.
void ExpandInto(std::int32_t catalogID, const TElementList::TItems &source, TElementList &dest,
                std::unordered_set<const TBaseElement *> &listed,
                std::unordered_set<const TBaseElement *> &walked) {
  // The set keeps dest free of duplicates while the order of first appearance is preserved.
  auto add = [&](TBaseElement *element) {
    if (listed.insert(element).second) dest.Add(element);
  };
  std::vector<TBaseElement *> stack;
  for (TBaseElement *item : source) {
    if (!item) continue;
    // A childless source item is taken whatever its catalog is; the catalogID test applies to the
    // trees walked below.
    if (item->ChildCount() == 0) {
      add(item);
      continue;
    }
    // Depth first without recursion: a deep directory must not exhaust the stack.
    stack.push_back(item);
    while (!stack.empty()) {
      TBaseElement *element = stack.back();
      stack.pop_back();
      if (element->GetCatalogID() == catalogID) add(element);
      // An element reachable by several paths is expanded once, which also ends the walk if the
      // links form a loop.
      if (element->ChildCount() == 0 || !walked.insert(element).second) continue;
      // Pushed in reverse so that the first child is popped first: a, b, c go in as c, b, a. A
      // child already listed can be skipped, because it was childless or had its own children
      // walked when it was listed.
      for (int i = element->ChildCount() - 1; i >= 0; --i)
        if (TBaseElement *child = element->GetChild(i); child && !listed.count(child))
          stack.push_back(child);
    }
  }
}

bool IsGroupRowElement(const TBaseElement *element) {
  return dynamic_cast<const TBaseGroupedElement *>(element) != nullptr;
}

}  // namespace

// Works in two passes: first the source, then the members of every group found. The source must
// not be dest itself, since dest is emptied first. Groups that turn up only in the second pass are
// listed, but their members are not gathered.
void ExpandElements(std::int32_t catalogID, const TElementList &source, TElementList &dest) {
  dest.Clear();
  std::unordered_set<const TBaseElement *> listed;
  std::unordered_set<const TBaseElement *> walked;
  ExpandInto(catalogID, const_cast<TElementList &>(source).GetList(), dest, listed, walked);
  // Members are gathered apart because the second pass appends to dest, the very list being read
  // here.
  TElementList::TItems members;
  std::unordered_set<const TBaseElement *> gathered;
  for (int i = 0; i < dest.Count(); ++i)
    if (auto *group = dynamic_cast<TBaseGroupedElement *>(dest.GetItem(i)))
      for (int m = 0; m < group->MemberCount(); ++m)
        if (TBaseElement *member = group->GetMember(m); member && gathered.insert(member).second)
          members.push_back(member);
  ExpandInto(catalogID, members, dest, listed, walked);
}

TMultiFilter::TMultiFilter(const QString &filterName, QObject *terminal, QWidget *hostPanel,
                           QWidget *toolBarControl)
    : TBaseFilter(filterName), terminal_(terminal) {
  panel_ = new TCatPanel(toolBarControl);
  panel_->OnDownChanged = [this](QObject *control) { PanelDownChanged(control); };
  panel_->OnSelected = [this](QObject *view, QObject *source, TBaseElement *element) {
    ElementSelected(view, source, element);
  };
  PlaceFilterControl(toolBarControl, panel_);
  RelayDrops(panel_->CaptionPanel());
  QWidget *box = panel_->CheckBox();
  box->setFocusPolicy(Qt::ClickFocus);
  box->setToolTip(QString::fromUtf8(kSwitchHint));
  // The panel's check box is the switch the base filter knows; the frame's own box is kept equal
  // to it by SwitchClicked.
  SetSwitchControl(box, [this](QObject *sender) { SwitchClicked(sender); });

  frame_ = new TFrameMultiFilter(hostPanel);
  frame_->SetFilter(this);
  frame_->SetTerminal(terminal);
  frame_->CatTreeFilter->OnSelected = [this](QObject *view, QObject *source, TBaseElement *element) {
    ElementSelected(view, source, element);
  };
  frame_->cbVisible->setToolTip(QString::fromUtf8(kSwitchHint));
  QObject::connect(frame_->cbVisible, &QAbstractButton::toggled, this,
                   [this] { SwitchClicked(frame_->cbVisible); });
  frame_->CloseButton->OnClick = [this](QObject *sender) { PanelDownChanged(sender); };
  frame_->OnListChanged = [this](QObject *sender) { GroupListChanged(sender); };
  RelayDrops(frame_->ImageListBox1->viewport());
  RelayDrops(frame_->CatTreeFilter->Tree()->viewport());
  // The frame stays hidden until the panel is pressed down, which PanelDownChanged turns into
  // showing it.
  frame_->hide();
  if (hostPanel && hostPanel->layout()) hostPanel->layout()->addWidget(frame_);
}

// The panel and the frame belong to their parent widgets and can outlive the filter, so every
// handler that captured this is cleared. Each is tested first, as its parent may already have
// destroyed it.
TMultiFilter::~TMultiFilter() {
  SetSwitchControl(nullptr, nullptr);
  if (panel_) {
    panel_->OnDownChanged = nullptr;
    panel_->OnSelected = nullptr;
    panel_->OnFilterElementList = nullptr;
    StopRelaying(panel_->CaptionPanel());
  }
  if (frame_) {
    frame_->SetFilter(nullptr);
    frame_->CatTreeFilter->OnSelected = nullptr;
    frame_->CatTreeFilter->OnFilterElementList = nullptr;
    frame_->CatTreeFilter->OnCatalogsChanged = nullptr;
    frame_->CloseButton->OnClick = nullptr;
    frame_->OnListChanged = nullptr;
    QObject::disconnect(frame_->cbVisible, nullptr, this, nullptr);
    StopRelaying(frame_->ImageListBox1->viewport());
    StopRelaying(frame_->CatTreeFilter->Tree()->viewport());
  }
  // Made without a tool bar or a host, nobody else owns them.
  if (panel_ && !panel_->parent()) delete panel_.data();
  if (frame_ && !frame_->parent()) delete frame_.data();
}

void TMultiFilter::SetCaption(const QString &text) {
  caption_ = text;
  if (frame_) frame_->pNameFilter->SetCaption(QLatin1Char(' ') + text);
  if (panel_) panel_->SetEmptyCaption(text);
}

void TMultiFilter::SetCatalogContainer(TBaseCatContainer *container) {
  if (container == container_) return;
  container_ = container;
  if (panel_) {
    panel_->SetCatalogContainer(container);
    panel_->Refresh();
  }
  if (!frame_) return;
  frame_->CatTreeFilter->SetCatalogContainer(container);
  frame_->ImageListBox1->SetImageList(container ? container->Images() : nullptr);
  // A null container still reaches both views and drops the image list, but the tree is refreshed
  // only when there is something to load from.
  if (container) frame_->CatTreeFilter->Refresh();
}

void TMultiFilter::SetOwnImageIndex(int index) {
  if (panel_) panel_->SetOwnImageIndex(index);
  if (frame_) frame_->CatTreeFilter->SetOwnImageIndex(index);
}

// Both views share one relay, which replaces the view with this filter as the sender. An empty
// handler leaves the relay empty and so switches the event off in both.
void TMultiFilter::SetOnFilterElementList(TFilterElementListEvent handler) {
  onFilterElementList_ = std::move(handler);
  TBaseCatView::TNotifyListEvent relay;
  if (onFilterElementList_)
    relay = [this](QObject *, TElementList &list) { onFilterElementList_(this, list); };
  if (panel_) panel_->OnFilterElementList = relay;
  if (frame_) frame_->CatTreeFilter->OnFilterElementList = relay;
}

void TMultiFilter::SetFollowTreeCatalogs(bool on) {
  if (on == followTree_ || !panel_ || !frame_) return;
  followTree_ = on;
  TCatTree *tree = frame_->CatTreeFilter;
  if (on) {
    panel_->FollowCatalogsOf(tree);
    // Following is renewed each time the tree's catalogs change, so the panel does not stay on the
    // set it had when following was turned on.
    tree->OnCatalogsChanged = [this, tree](QObject *) {
      if (followTree_ && panel_) panel_->FollowCatalogsOf(tree);
    };
  } else {
    tree->OnCatalogsChanged = nullptr;
    panel_->FollowCatalogsOf(nullptr);
  }
}

TBaseElement *TMultiFilter::TreeSelected() const {
  return frame_ ? frame_->CatTreeFilter->SelectedElement() : nullptr;
}

// The owner is looked up from the focused tree node, because the element alone does not tell under
// which row it was selected.
TBaseElement *TMultiFilter::FocusedGroupOwner() const {
  if (!frame_ || !IsGroupRowElement(TreeSelected())) return nullptr;
  TExVSTree *tree = frame_->CatTreeFilter->Tree();
  return frame_->CatTreeFilter->GetOwnerElement(GetTreeElementObject(tree, tree->FocusedNode()));
}

// The mode is not stored but read from pGroup. isHidden stays false while only the frame around it
// is hidden, so closing the frame does not end list mode.
bool TMultiFilter::IsGroupMode() const {
  return frame_ && !frame_->pGroup->isHidden();
}

void TMultiFilter::SetGroupMode(bool value) {
  if (!frame_ || value == IsGroupMode()) return;
  BeginUpdate();
  {
    TScopeExit end([this] { EndUpdateNoApply(); });
    frame_->sbAsGroup->SetDown(value);
    frame_->pGroup->setVisible(value);
  }
  // Runs after the update is closed, so the refresh reaches GroupListChanged and elements_ is
  // recomputed for the new mode.
  frame_->RefreshElementList();
}

// List mode with an empty list does not count, and the tree's selection is used instead.
bool TMultiFilter::IsGroupActive() const {
  return IsGroupMode() && frame_->ChosenElements().Count() > 0;
}

bool TMultiFilter::IsActive() const {
  return IsSwitchedOn() && (IsGroupActive() || TreeSelected());
}

void TMultiFilter::ElementSelected(QObject *view, QObject *source, TBaseElement *element) {
  if (!panel_ || !frame_) return;
  TCatTree *tree = frame_->CatTreeFilter;
  // A command element is not a real choice: it clears the selection and switches the filter off.
  // This is tested before busy_, so it works even during another update.
  if (dynamic_cast<TCommandElement *>(element)) {
    BeginUpdate();
    TScopeExit end([this] { EndUpdate(); });
    tree->SelectElement(nullptr);
    SetSwitchedOn(false);
    return;
  }
  if (busy_) return;
  // Selecting in one view makes the other report a selection in turn; the flag makes that echo
  // return above.
  busy_ = true;
  {
    TScopeExit notBusy([this] { busy_ = false; });
    if (view == panel_) {
      // ListChoice exists only in the panel and stands for the whole chosen list, so it is not
      // passed to the tree.
      if (element != panel_->ListChoice()) tree->SelectElement(element);
    } else if (view == tree) {
      // While the list is in force the panel goes on showing ListChoice, whatever is selected in
      // the tree.
      panel_->SelectElement(IsGroupActive() ? panel_->ListChoice() : element);
    } else {
      tree->SelectElement(element);
      panel_->SelectElement(element);
    }
  }
  // Picking ListChoice turns list mode on and presses the panel down, which opens the frame on the
  // list.
  if (view == panel_ && source && element == panel_->ListChoice()) {
    SetGroupMode(true);
    panel_->SetDown(true);
    return;
  }
  BeginUpdate();
  TScopeExit end([this] { EndUpdate(); });
  // Picking an ordinary element in the panel leaves list mode, since otherwise the list would
  // still override it.
  if (view == panel_ && source && element) SetGroupMode(false);
  // The refresh leads to GroupListChanged. With an active list the tree's selection does not
  // affect elements_, so none is needed.
  if (!IsGroupActive()) frame_->RefreshElementList();
}

void TMultiFilter::GroupListChanged(QObject *sender) {
  elements_.Clear();
  if (IsGroupActive()) {
    ExpandElements(TargetCatalogID, frame_->ChosenElements(), elements_);
  } else if (TBaseElement *selected = TreeSelected()) {
    TExVSTree *tree = frame_->CatTreeFilter->Tree();
    // A grouped element is collected from its focused node, since the result depends on the place
    // in the tree and not on the element alone.
    if (IsGroupRowElement(selected)) {
      frame_->CatTreeFilter->CollectCatalogElements(GetTreeElementObject(tree, tree->FocusedNode()),
                                                    TargetCatalogID, elements_);
    } else {
      TElementList one;
      one.Add(selected);
      ExpandElements(TargetCatalogID, one, elements_);
    }
  }
  if (panel_) {
    // The old value is restored instead of false, because this can run inside a section that
    // already holds the flag and must not lift it early.
    const bool wasBusy = busy_;
    busy_ = true;
    TScopeExit restore([this, wasBusy] { busy_ = wasBusy; });
    // Makes the panel agree with the mode: ListChoice while the list is in force, the tree's
    // selection once it is not.
    if (IsGroupActive()) {
      if (panel_->SelectedElement() != panel_->ListChoice()) panel_->SelectElement(panel_->ListChoice());
    } else if (panel_->SelectedElement() == panel_->ListChoice()) {
      panel_->SelectElement(TreeSelected());
    }
  }
  // Comes last, so that listeners find elements_ complete.
  ControlChanged(sender);
}

// Copies the state of the box that was clicked to the other one. That setChecked calls back here
// and returns at busy_, so one click gives one ControlChanged.
void TMultiFilter::SwitchClicked(QObject *sender) {
  if (busy_ || !panel_) return;
  busy_ = true;
  {
    TScopeExit notBusy([this] { busy_ = false; });
    auto *panelBox = qobject_cast<QAbstractButton *>(panel_->CheckBox());
    QAbstractButton *frameBox = frame_ ? frame_->cbVisible : nullptr;
    if (panelBox && frameBox) {
      if (sender == panelBox)
        frameBox->setChecked(panelBox->isChecked());
      else if (sender == frameBox)
        panelBox->setChecked(frameBox->isChecked());
    }
    // Switched on with a filled list but nothing shown in the panel, the filter displays
    // ListChoice so that the user sees what is in force.
    if (IsGroupActive() && !panel_->SelectedElement() && panelBox && panelBox->isChecked())
      panel_->SelectElement(panel_->ListChoice());
  }
  ControlChanged(sender);
}

void TMultiFilter::PanelDownChanged(QObject *control) {
  if (!frame_ || !panel_) return;
  if (control == panel_) {
    frame_->setVisible(panel_->Down());
    // OnShowFrame is raised only on opening.
    if (!panel_->Down()) return;
    if (!panel_->SelectedElement() && IsGroupActive() && !busy_) {
      busy_ = true;
      TScopeExit notBusy([this] { busy_ = false; });
      panel_->SelectElement(panel_->ListChoice());
    }
    if (OnShowFrame) OnShowFrame(this);
  } else if (control == frame_->CloseButton) {
    // The frame is not hidden here: the released panel is what decides, through the branch above.
    panel_->SetDown(false);
  }
}

// Shared by the hover test and the drop, so both judge a drag alike. Adds to the list each
// accepted element once and returns how many were added.
int TMultiFilter::CollectDraggedElements(TElementList &list, QWidget *target,
                                         const TFilterDrag &drag) {
  if (!container_ || !frame_) return 0;
  const std::unique_ptr<TDragBaseObj> dragged =
      DragObjectOf(drag.Data, drag.Source, container_->ActionList(), container_->CatalogClient());
  if (!dragged) return 0;
  const bool ontoList = target == frame_->ImageListBox1->viewport();
  int count = 0;
  for (int i = 0; i < dragged->Count(); ++i) {
    TBaseElement *element = dragged->GetObject(i);
    if (!element || !frame_->CatTreeFilter->AcceptsElement(element)) continue;
    // Elements already chosen do not count over the list itself: with A in the list, dragging A
    // and B gives 1, and dragging A alone is refused.
    if (ontoList && frame_->ChosenElements().IndexOf(element) >= 0) continue;
    if (list.IndexOf(element) >= 0) continue;
    list.Add(element);
    ++count;
  }
  return count;
}

void TMultiFilter::DoDragOver(QWidget *sender, const TFilterDrag &drag, bool &accept) {
  TElementList found;
  accept = CollectDraggedElements(found, sender, drag) > 0;
}

void TMultiFilter::DoDragDrop(QWidget *sender, const TFilterDrag &drag) {
  TElementList dragged;
  if (CollectDraggedElements(dragged, sender, drag) == 0 || !frame_ || !panel_) return;
  BeginUpdate();
  TScopeExit endFilter([this] { EndUpdate(); });
  frame_->BeginUpdate();
  // Scope exits run in reverse order, so the frame sends its single refresh while the filter's own
  // update is still open.
  TScopeExit endFrame([this] { frame_->EndUpdate(); });
  TElementList &chosen = frame_->ChosenElements();
  int position = 0;
  if (sender == frame_->ImageListBox1->viewport()) {
    SetGroupMode(true);
    const QModelIndex at = frame_->ImageListBox1->indexAt(drag.Pos);
    // A drop on a row inserts before it, and a drop on the empty area below the rows appends.
    position = at.isValid() ? std::min(at.row(), chosen.Count()) : chosen.Count();
  } else if (sender == panel_->CaptionPanel()) {
    // The caption can show just one choice, so only the first dragged element is used and list
    // mode ends.
    SetGroupMode(false);
    panel_->SelectElement(dragged.GetItem(0));
  } else {
    // On the tree, several elements replace the chosen list, while a single one is simply selected
    // with list mode off.
    const bool several = dragged.Count() > 1;
    SetGroupMode(several);
    if (several) chosen.Clear();
    frame_->CatTreeFilter->SelectElement(dragged.GetItem(0));
  }
  // Going backwards with a fixed position keeps the dragged order: A and B dropped at 1 into X, Y
  // give X, B, Y and then X, A, B, Y.
  if (IsGroupMode())
    for (int i = dragged.Count() - 1; i >= 0; --i) frame_->AddElement(dragged.GetItem(i), position);
  SetSwitchedOn(true);
}

void TMultiFilter::DoChange() {
  TBaseFilter::DoChange();
  if (panel_) panel_->UpdateElementButtons(nullptr);
}

// Reads back the keys written by SaveState and leaves the rest to the base class. Element
// references need the container's client, so the container has to be set before a state is loaded.
void TMultiFilter::LoadStateValue(const QString &key, const QString &value) {
  TBaseCatalogClient *client = container_ ? container_->CatalogClient() : nullptr;
  auto find = [client](const QString &ref) -> TBaseElement * {
    // client is not tested here, so every use of find stands behind a test of client.
    return ref == QLatin1String("nil") ? nullptr : client->FindElementByRef(ref);
  };
  if (key == QLatin1String("IsGroup")) {
    SetGroupMode(StateTextToBool(value));
  } else if (key == QLatin1String("Press")) {
    if (panel_) panel_->SetDown(StateTextToBool(value));
  } else if (key == QLatin1String("Focused")) {
    if (client && panel_) panel_->SelectElement(find(value));
  } else if (key == QLatin1String("NoneGroupFocused")) {
    if (client && panel_ && frame_)
      frame_->CatTreeFilter->FocusGroupUnder(find(value), panel_->SelectedElement());
  } else if (key == QLatin1String("Group")) {
    if (!frame_) return;
    if (client)
      for (const QString &ref : value.split(QLatin1Char(','), Qt::SkipEmptyParts))
        frame_->ChosenElements().AddUnique(find(ref.trimmed()));
    auto &items = frame_->ChosenElements().GetList();
    // References that gave no element were added as null and are dropped before the box is
    // rebuilt, since RefreshElementList asks each element for its caption.
    std::erase(items, nullptr);
    frame_->RefreshElementList();
  } else {
    TBaseFilter::LoadStateValue(key, value);
  }
}

// Releasing the panel also hides the frame through PanelDownChanged. The chosen list itself is not
// touched here.
void TMultiFilter::Clear() {
  if (panel_) {
    panel_->SetDown(false);
    panel_->SelectElement(nullptr);
  }
  TBaseFilter::Clear();
}

// Appends key:value; pairs to the base text, with list mode first so that it is restored before
// the selection and the list. Two chosen elements end the line as Group:ref1,ref2; with their
// references in list order.
void TMultiFilter::SaveState(QString &text) const {
  TBaseFilter::SaveState(text);
  text += QStringLiteral("IsGroup:") + BoolToStateText(IsGroupMode()) + QLatin1Char(';');
  text += QStringLiteral("Press:") + BoolToStateText(panel_ && panel_->Down()) + QLatin1Char(';');
  text += QStringLiteral("Focused:") + GetElementRefText(TreeSelected()) + QLatin1Char(';');
  // Written only for a grouped element, whose own reference does not say under which owner it was
  // focused.
  if (IsGroupRowElement(TreeSelected()))
    text += QStringLiteral("NoneGroupFocused:") + GetElementRefText(FocusedGroupOwner()) +
            QLatin1Char(';');
  text += QStringLiteral("Group:") +
          (frame_ ? ElementListToRefText(frame_->ChosenElements(), QLatin1Char(',')) : QString()) +
          QLatin1Char(';');
}

// The text follows what the panel shows and is empty for no choice or a command element. A grouped
// element is preceded by its owner: North and Stock give "North, Stock".
void TMultiFilter::GetDescription(QString &text) const {
  text.clear();
  TBaseElement *shown = panel_ ? panel_->SelectedElement() : nullptr;
  if (!shown || dynamic_cast<TCommandElement *>(shown)) return;
  text = shown->GetCaption();
  if (IsGroupRowElement(TreeSelected()))
    if (TBaseElement *owner = FocusedGroupOwner())
      text = owner->GetCaption() + QStringLiteral(", ") + text;
}
