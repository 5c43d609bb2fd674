/*
 * The set of checked elements in checks_ is the state that everything here revolves around: its
 * OnChange rebuilds the caption, and the popup tree is bound to it while the list is open.
 * Elements enter it through DoSelect, from a list row or a search panel, and through a drop on the
 * caption panel, whose drag events arrive in eventFilter. ShowPopup binds the tree after the base
 * class has opened it, and ClosePopup unbinds it before the base class closes it.
 * DroppableElements answers both the drag-over question and the drop, so the two agree on what
 * would be checked.
 */
#include "catalogs/UnitCatGroup.h"

#include "catalogs/UnitBaseCatContainer.h"
#include "catalogs/UnitCatCaptionPanel.h"
#include "catalogs/UnitPopupTreeView.h"
#include "core/UnitErrorGuard.h"
#include "core/widgets/UnitExActions.h"

#include <QDragMoveEvent>
#include <QDropEvent>

TCatGroup::TCatGroup(QWidget *parent) : TBaseCatView(parent), checks_(new TCheckElements(this)) {
  checks_->OnChange = [this](QObject *) { UpdateCaption(); };
  resize(150, 22);
  DropDownCount += 10;
  captionPanel_ = new TCatCaptionPanel(ClientPanel());
  captionPanel_->OnClick = [this] { CaptionClick(); };
  captionPanel_->setAcceptDrops(true);
  captionPanel_->installEventFilter(this);
  captionPanel_->show();
  ClientAreaChanged();
}

// checks_ is a child object and is deleted later by the QObject destructor, when the TCatGroup
// part is already gone. Clearing OnChange first keeps a late change from calling UpdateCaption on
// a half-destroyed view.
TCatGroup::~TCatGroup() {
  checks_->OnChange = nullptr;
  checks_->BindTree(nullptr);
  captionPanel_->removeEventFilter(this);
}

// The panel pointer is null until the constructor has created the panel, so an earlier call does
// nothing; the constructor calls this itself at its end.
void TCatGroup::ClientAreaChanged() {
  if (captionPanel_) captionPanel_->setGeometry(ClientAreaRect());
}

QString TCatGroup::Caption() const {
  return captionPanel_->Caption();
}

void TCatGroup::SetEmptyCaption(const QString &text) {
  if (text == emptyCaption_) return;
  emptyCaption_ = text;
  // With elements checked the caption lists them, so the new text waits until UpdateCaption next
  // needs it.
  if (checks_->Count() == 0) captionPanel_->SetCaption(QLatin1Char(' ') + text);
}

void TCatGroup::UpdateCaption() {
  captionPanel_->SetCaption(checks_->CaptionText(emptyCaption_));
}

bool TCatGroup::TogglesPickList(const QWidget *widget) const {
  return widget == captionPanel_;
}

// A click has three outcomes: close the list if it hangs from the pick button, swallow the click
// if its press has already closed the list, otherwise open it. Without the middle case, clicking
// the caption of an open list would close and at once reopen it.
void TCatGroup::CaptionClick() {
  TPopupTreeView *popup = GetOwnPopupTree();
  if (popup && popup->isVisible() && popup->DropButton() == PickButton()) {
    ClosePopup(false);
  } else if (PopupClosedByButton) {
    // This click only closed the list.
    PopupClosedByButton = false;
  } else {
    PickButton()->SetDown(true);
    ShowPopup(PickButton());
  }
}

void TCatGroup::ShowPopup(TWTSpeedButton *button) {
  TBaseCatView::ShowPopup(button);
  // The base class may leave the list closed, so the check boxes are bound only to a tree that is
  // really visible.
  if (TPopupTreeView *popup = GetOwnPopupTree(); popup && popup->isVisible())
    checks_->BindTree(popup);
}

void TCatGroup::ClosePopup(bool accept) {
  if (TPopupTreeView *popup = GetOwnPopupTree(); popup && checks_->Tree() == popup)
    checks_->BindTree(nullptr);
  TBaseCatView::ClosePopup(accept);
}

std::vector<TBaseElement *> TCatGroup::DroppableElements(QWidget *source) {
  std::vector<TBaseElement *> elements;
  TBaseCatContainer *container = CatalogContainer();
  if (!container || !container->ActionList()) return elements;
  std::unique_ptr<TDragBaseObj> target;
  if (!container->ActionList()->Detectors().DetectTarget(this, source, target) || !target)
    return elements;
  // Skips null entries, elements this view does not accept and those already checked: three
  // acceptable elements with one already checked give two.
  for (int i = 0; i < target->Count(); ++i)
    if (TBaseElement *element = target->GetObject(i);
        element && AcceptsElement(element) && !checks_->IsChecked(element))
      elements.push_back(element);
  return elements;
}

void TCatGroup::DoDragOver(QWidget *, QWidget *source, bool &accept) {
  accept = !DroppableElements(source).empty();
}

void TCatGroup::DoDragDrop(QWidget *, QWidget *source) {
  const std::vector<TBaseElement *> elements = DroppableElements(source);
  checks_->BeginUpdate();
  // Ends the update even if SetChecked throws, so checks_ is not left inside an open batch.
  TScopeExit batch([this] { checks_->EndUpdate(); });
  for (TBaseElement *element : elements) checks_->SetChecked(element, true);
}

void TCatGroup::DoSelect(QObject *sender, TBaseElement *element) {
  TBaseCatView::DoSelect(sender, element);
  TBaseCatContainer *container = CatalogContainer();
  // A selection from any other sender, a null one included, goes through the base class but checks
  // nothing.
  const bool fromList = sender && container && sender == container->PopupTree();
  if (!fromList && !IsSearchPanelSender(sender)) return;
  checks_->CheckWithDescendants(element,
                                [this](const TBaseElement *of) { return AcceptsElement(of); });
}

void TCatGroup::DoCorrectElementList(TElementList &list, bool filter) {
  // Checked elements stay listed after they were hidden, so they can be unchecked.
  for (int i = 0; i < checks_->Checked().Count(); ++i) {
    TBaseElement *element = checks_->Checked().GetItem(i);
    // The IndexOf test prevents a second row for an element already in the list. Adding comes
    // before the base call, so its correction sees these elements too.
    if (!element->IsVisible() && list.IndexOf(element) < 0) list.Add(element);
  }
  TBaseCatView::DoCorrectElementList(list, filter);
}

bool TCatGroup::eventFilter(QObject *watched, QEvent *event) {
  if (watched != captionPanel_) return TBaseCatView::eventFilter(watched, event);
  const QEvent::Type type = event->type();
  if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) return false;
  GuardBoundary("TCatGroup.CaptionDrag", [&] {
    // Qt derives the drag-enter and drag-move events from QDropEvent, so one cast fits all three
    // types. The source is null when the drag comes from another application.
    auto *drag = static_cast<QDropEvent *>(event);
    auto *source = qobject_cast<QWidget *>(drag->source());
    if (type == QEvent::Drop) {
      TreeDragDrop(captionPanel_, source);
      drag->acceptProposedAction();
      return;
    }
    bool accept = false;
    TreeDragOver(captionPanel_, source, accept);
    if (accept)
      drag->acceptProposedAction();
    else
      drag->ignore();
  });
  return true;
}
