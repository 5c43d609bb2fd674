// TContactTreeView, the contact window's tree over the contact list: keeps one row per
// visible group and user (the row decisions are TContactTreeRows'), fades changed status
// pictures in, blinks users with a pending tray notification, renames in place and takes
// drags inside the tree and from other views. It observes the list; the list works
// without it.
//
// Fade of one user:  none --status change seen--> fading (step 1..14, 170 ms a step)
//                    fading --step 15--> none (a user no longer visible loses his row)
#pragma once

#include "catalogs/UnitElementDrag.h"
#include "controls/UnitSimple.h"
#include "messenger/UnitContactList.h"
#include "messenger/UnitContactTreeRows.h"

#include <QMimeData>
#include <QPointer>

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class QTimer;
class TBaseElement;
class TDragBaseObj;
class TElementList;
class TOvantEvents;
class TUserElement;


// What a drag out of the contact tree carries; the tree knows its own drags by it.
class TContactDragData : public QMimeData {
  Q_OBJECT
 public:
  QPointer<QObject> Source;  // the tree the drag started in
};

// GetItemAtCursor's answers.
inline constexpr int kHitNothing = 0;
inline constexpr int kHitGroup = 1;
inline constexpr int kHitGroupImage = 2;
inline constexpr int kHitUser = 3;

class TContactTreeView : public TExVSTree, public TContactListView {
  Q_OBJECT
 public:
  // The list is not owned and must outlive the tree, or be detached by Detach first.
  explicit TContactTreeView(TBaseContactList *list, QWidget *parent = nullptr);
  ~TContactTreeView() override;

  TBaseContactList *List() const { return list_; }
  const TContactTreeRows &Rows() const { return *rows_; }
  void Detach();

  // The contact list service's settings; nothing happens when unchanged.
  void SetHideOffline(bool value);
  void SetShowGroups(bool value);
  void SetShowCountInGroups(bool value);
  void SetSortByStatus(bool value);
  void SetShowEllipsis(bool value);

  TBaseContact *GetFocusedItem() const;
  TBaseContact *GetNodeItem(PVirtualNode node) const;
  PVirtualNode GetNode(const TBaseContact *entry) const;
  PVirtualNode GetGroupNode(const TBaseContact *entry) const;
  // kHit... at the mouse position (viewport coordinates for GetItemAt).
  int GetItemAtCursor(TBaseContact *&entry) const;
  int GetItemAt(const QPoint &viewportPos, TBaseContact *&entry) const;

  void NewGroup();
  // Sorts a row's children, or the whole tree; inside an update only noted.
  void Sort(PVirtualNode node);
  void Resort();
  void SelectUser(TBaseElement *element);
  void GetUserElements(TElementList &list) const;

  // Presence of one user (0: of every user) changed in the users catalog.
  void StatusChanged(std::int32_t userID);
  void UpdateStatus(TBaseUser &user);
  // The tray notifications' blink phase, and a user's notification picture (-1: none).
  void InformerBlink(bool phase);
  void InformerChanged(std::int32_t userID, int image);
  bool FadeRunning() const;

  // The drag object for the focused row: its name as text and its users' references.
  std::unique_ptr<TContactDragData> CreateDragData() const;
  // A drop at a viewport position: whether it is taken, and with perform, doing it.
  bool HandleDrop(const QMimeData *data, QObject *source, const QPoint &viewportPos,
                  bool perform);

  // The hot bar's buttons that mirror the filters (3: offline hidden, 4: groups hidden).
  std::function<void(int button, bool active)> OnHotBarButtonActive;

  // TContactListView
  void BeginUpdate() override;
  void EndUpdate() override;
  void RefreshEntry(TBaseContact &entry) override;
  void HideEntry(TBaseContact &entry) override;
  void MoveFocusFrom(TBaseContact &entry) override;
  void SortEntries() override { Sort(nullptr); }
  void ClearEntries() override;
  void SetEmptyTextShown(bool shown) override;

 protected:
  // A left press on a group's own picture opens or closes the group: the view draws no
  // branch arrow of its own beside it.
  void mousePressEvent(QMouseEvent *event) override;
  void startDrag(Qt::DropActions supportedActions) override;
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dragMoveEvent(QDragMoveEvent *event) override;
  void dropEvent(QDropEvent *event) override;

 private:
  void Build();
  void SetRowVisible(TBaseContact &entry, bool visible);
  void DeleteRow(PVirtualNode node);
  void ForgetRows(PVirtualNode node);
  void RepaintEntry(const TBaseContact &entry);
  void StartFade();
  void FadeTick();
  bool DropFromView(const TDragBaseObj &object, TBaseContact *target, bool perform);
  std::vector<TUserElement *> DraggedElements(const TBaseContact &entry) const;
  std::unique_ptr<TDragBaseObj> DragObjectOf(const QMimeData *data, QObject *source) const;
  void DetectOwnDragObject(QWidget *control, bool &found, std::unique_ptr<TDragBaseObj> &target);

  TBaseContactList *list_;  // not owned
  std::unique_ptr<TContactTreeRows> rows_;
  std::unordered_map<const TBaseContact *, PVirtualNode> nodes_;  // every row's entry
  QTimer *fadeTimer_;
  TOvantEvents *events_;
  int fadeBusy_ = 0;  // the fade handler is not re-entered
  int updateDepth_ = 0;
  bool pendingSort_ = false;
  bool actionsAcquired_ = false;
};
