// TMultiFilter: restricts a list to one directory element or to a hand-made list of
// elements. A compact panel sits on the owner's tool bar; pressing it opens the side
// frame with the whole tree and, in list mode, the chosen list. Whatever the user does
// (picks, drops, edits the list), the filter recomputes one resolved list, Elements,
// and reports one change.
//
// Modes:  single --list choice, sbAsGroup, drop of several--> list (frame's list shown)
//         list --sbAsGroup, a plain pick in the panel, drop on the caption--> single
// The frame is open exactly while the panel is pressed.
#pragma once

#include "catalogs/UnitBaseFilter.h"
#include "catalogs/UnitElementList.h"

#include <QPointer>

#include <cstdint>

class TBaseCatContainer;
class TBaseCatView;
class TBaseElement;
class TCatPanel;
class TFrameMultiFilter;

// Expands the source into the destination (emptied first) for the catalog: an element
// without children is taken whatever its catalog; one with children is walked and gives
// itself and every descendant of that catalog; then the members of the groups now
// listed are expanded the same way and appended. No element is listed twice.
void ExpandElements(std::int32_t catalogID, const TElementList &source, TElementList &dest);

class TMultiFilter : public TBaseFilter {
 public:
  using TFilterElementListEvent = std::function<void(QObject *sender, TElementList &list)>;

  // The panel goes on the tool bar, the frame (hidden) on the host panel; both are owned
  // by those widgets, the filter only drives them.
  TMultiFilter(const QString &filterName, QObject *terminal, QWidget *hostPanel,
               QWidget *toolBarControl);
  ~TMultiFilter() override;

  TCatPanel *Panel() const { return panel_.data(); }
  TFrameMultiFilter *Frame() const { return frame_.data(); }
  const TElementList &Elements() const { return elements_; }
  std::int32_t TargetCatalogID = 0;
  TNotifyEvent OnShowFrame;

  const QString &Caption() const { return caption_; }
  void SetCaption(const QString &text);
  TBaseCatContainer *CatalogContainer() const { return container_.data(); }
  void SetCatalogContainer(TBaseCatContainer *container);
  void SetOwnImageIndex(int index);
  void SetOnFilterElementList(TFilterElementListEvent handler);
  void SetFollowTreeCatalogs(bool on);
  bool Busy() const { return busy_; }

  virtual void ElementSelected(QObject *view, QObject *source, TBaseElement *element);
  virtual bool IsGroupMode() const;
  virtual void SetGroupMode(bool value);
  bool IsGroupActive() const;
  void GroupListChanged(QObject *sender);
  void SwitchClicked(QObject *sender);
  void PanelDownChanged(QObject *control);
  // The dragged elements the target accepts, appended to the list; their count.
  int CollectDraggedElements(TElementList &list, QWidget *target, const TFilterDrag &drag);

  void DoDragOver(QWidget *sender, const TFilterDrag &drag, bool &accept) override;
  void DoDragDrop(QWidget *sender, const TFilterDrag &drag) override;
  void DoChange() override;
  void LoadStateValue(const QString &key, const QString &value) override;
  bool IsActive() const override;
  void Clear() override;
  void SaveState(QString &text) const override;
  void GetDescription(QString &text) const override;

 private:
  // The tree's selected element when its row is a group's: the plain element above it.
  TBaseElement *FocusedGroupOwner() const;
  TBaseElement *TreeSelected() const;

  QPointer<TCatPanel> panel_;
  QPointer<TFrameMultiFilter> frame_;
  QPointer<TBaseCatContainer> container_;
  QPointer<QObject> terminal_;
  TElementList elements_;  // not owning
  QString caption_;
  TFilterElementListEvent onFilterElementList_;
  bool followTree_ = false;
  bool busy_ = false;  // the filter itself moves the selections
};
