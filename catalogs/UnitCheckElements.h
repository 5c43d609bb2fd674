// TCheckElements: the elements checked in a group picker. It keeps the checked list,
// decides the check state every row of the bound pick list shows (a row whose shown
// children are all checked shows as checked, some of them as mixed) and batches the
// change notices, so one user action gives one OnChange.
#pragma once

#include "catalogs/UnitElementList.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <unordered_set>

class TExVSTree;
class TPopupTreeView;
class TTreeElementObject;

// Modes of GetCheckedElements.
inline constexpr int kCheckedAll = 0;
inline constexpr int kCheckedOfFilterCatalog = 1;
inline constexpr int kCheckedWithoutCheckedParent = 2;

class TCheckElements : public QObject {
 public:
  using TNotifyEvent = std::function<void(QObject *sender)>;

  explicit TCheckElements(QObject *owner = nullptr);
  ~TCheckElements() override;

  int Count() const { return checked_.Count(); }
  bool IsChecked(const TBaseElement *element) const;
  const TElementList &Checked() const { return checked_; }
  TElementList &DisabledElements() { return disabled_; }
  Qt::CheckState GetCheckState(const TBaseElement *element) const;
  void SetChecked(TBaseElement *element, bool state);
  void GetCheckedElements(TElementList &list, int mode) const;
  bool IsShownInTree(const TBaseElement *element) const;
  // Checks the element and, first, each of its visible descendants that accepts takes,
  // all in one batch; nothing for an element not accepted or already checked.
  void CheckWithDescendants(TBaseElement *element,
                            const std::function<bool(const TBaseElement *)> &accepts);
  // " " and the captions of the checked elements that their checked tree parent does
  // not stand for, joined by "; "; " " and the empty caption when nothing is checked.
  QString CaptionText(const QString &emptyCaption) const;

  // Only a pick list gets check boxes; none unbinds.
  void BindTree(TExVSTree *tree);
  TExVSTree *Tree() const;
  // The user clicked a row's check box.
  void RowChecked(TTreeElementObject *row);

  void BeginUpdate() { ++updateDepth_; }
  void EndUpdate();
  int UpdateDepth() const { return updateDepth_; }

  std::int32_t FilterCatalogId = 0;
  TNotifyEvent OnChange;

 private:
  void Changed();
  TPopupTreeView *PickList() const;
  void RepaintTree() const;
  bool HasShownChildren(const TBaseElement *element) const;
  void UncheckShownDescendants(const TBaseElement *element);

  TElementList checked_;
  TElementList disabled_;
  QPointer<TExVSTree> tree_;
  std::unordered_set<const TBaseElement *> shown_;  // the elements of the bound list's rows
  int updateDepth_ = 0;
  int pendingChanges_ = 0;
};
