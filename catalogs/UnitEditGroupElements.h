// TFormGroupEdit: the favourites editor, a modeless window that edits an ordered list of
// directory elements: a catalog tree to pick from on the left, the chosen list on the
// right, arrow buttons between them. One editor exists at a time; it frees itself when
// closed. The list's rules live in TGroupEditList; the form only mirrors and forwards.
//
// Life:  none --Open--> open (Active) --"Сохранить": saved--> closed, freed
//                        open --"Отменить" (Active cleared) / Esc / close--> closed, freed
//                        open --Open again--> open, lists replaced
#pragma once

#include "catalogs/UnitBaseCatContainer.h"
#include "catalogs/UnitCatalogID.h"
#include "catalogs/UnitGroupEditList.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QAction;
class QMenu;
class TCaseTab;
class TCatTree;
class TElementList;
class TImageListBox;
class TWTButton;
class TWTSpeedButton;

class TFormGroupEdit : public QWidget {
 public:
  using TNotifyEvent = std::function<void(QObject *sender)>;

  static constexpr int kClientWidth = 562;
  static constexpr int kClientHeight = 447;
  static constexpr int kRightMinWidth = 180;
  static constexpr int kRightMaxWidth = 430;

  explicit TFormGroupEdit(QWidget *owner = nullptr);
  ~TFormGroupEdit() override;

  // list none: the container's favourites of the tree's switched-on catalogs.
  void Open(TBaseCatContainer *container, const TCatalogIDSet &catalogs, bool show,
            TNotifyEvent saveRoutine, const TElementList *list,
            const TCatalogIDSet &switchable, const TCatalogIDSet &enabled);

  void AddElement(TBaseElement *element);
  void sbClick(QObject *sender);
  void sbSaveClick();
  void bCancelClick();
  void HelpButtonClick();
  void ListDblClick(QObject *control);
  void PopupMenu1Popup();
  // Only drags from the tree whose element is not listed yet.
  void LBoxDragOver(QObject *source, bool &accept);
  void LBoxDragDrop(QObject *source);

  bool Active() const { return active_; }
  TGroupEditList &Lists() { return lists_; }
  TBaseCatContainer *Container() const { return container_.data(); }
  TNotifyEvent OnSave;

  TCatTree *CatTree() const { return CatTree_; }
  TImageListBox *LBox() const { return LBox_; }
  QWidget *PanelRight() const { return PanelRight_; }
  QWidget *PanelSplitter() const { return PanelSplitter_; }
  TWTButton *sbSave() const { return sbSave_; }
  TWTButton *bCancel() const { return bCancel_; }
  TWTButton *HelpButton() const { return HelpButton_; }
  TWTSpeedButton *sbTop() const { return sbTop_; }
  TWTSpeedButton *sbRight() const { return sbRight_; }
  TWTSpeedButton *sbLeft() const { return sbLeft_; }
  TWTSpeedButton *sbBottom() const { return sbBottom_; }
  QMenu *PopupMenu1() const { return PopupMenu1_; }
  QAction *NAddElement() const { return NAddElement_; }
  QAction *NDelElement() const { return NDelElement_; }

  // The width of the right panel that a splitter drag gives, within its limits.
  static int DraggedRightWidth(int pressWidth, int pressX, int nowX);
  // Kept across openings within the run; 0 until an editor has closed.
  static int RememberedRightWidth();

 protected:
  void closeEvent(QCloseEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void FormCreate();
  void LayoutPanels();
  void FillList();
  void SetRightWidth(int width);
  bool FormKeyDown(QKeyEvent *event);
  bool LBoxKeyDown(QKeyEvent *event);
  void LBoxMouseDown(QMouseEvent *event);
  bool SplitterMouse(QEvent *event);
  TBaseElement *TreeSelected() const;
  void AddTreeSelected();

  TGroupEditList lists_;
  QPointer<TBaseCatContainer> container_;
  QMetaObject::Connection containerGone_;
  bool active_ = false;
  bool filling_ = false;
  bool splitterDragging_ = false;
  int pressX_ = 0;
  int pressWidth_ = 0;
  int rightWidth_ = 300;
  bool holdsImages_ = false;

  // Children, owned through the widget tree.
  QWidget *Panel1_ = nullptr;
  TWTButton *sbSave_ = nullptr;
  TWTButton *bCancel_ = nullptr;
  TWTButton *HelpButton_ = nullptr;
  QWidget *PanelRight_ = nullptr;
  QWidget *PanelSplitter_ = nullptr;
  TWTSpeedButton *sbTop_ = nullptr;
  TWTSpeedButton *sbRight_ = nullptr;
  TWTSpeedButton *sbLeft_ = nullptr;
  TWTSpeedButton *sbBottom_ = nullptr;
  QWidget *Panel5_ = nullptr;
  QWidget *Panel6_ = nullptr;
  TImageListBox *LBox_ = nullptr;
  TCatTree *CatTree_ = nullptr;
  QMenu *PopupMenu1_ = nullptr;
  QAction *NAddElement_ = nullptr;
  QAction *NDelElement_ = nullptr;
};

// The open editor, or none. Windows that take their own activation as leaving the editor
// press its "Сохранить" through SaveOpenFavoritesEditor.
TFormGroupEdit *FormGroupEdit();
// Presses "Сохранить" of an editor that is open and not cancelled; false when there is none.
bool SaveOpenFavoritesEditor();

// Opens the one editor on the favourites of a view's or a case tab's catalogs, creating
// it on first use (owned by the container's owner window).
TFormGroupEdit *EditViewFavorites(TBaseCatContainer *container, QObject *view);
TFormGroupEdit *EditTabFavorites(TBaseCatContainer *container, const TCaseTab &tab);
// EditViewFavorites as the containers' favourites editor, for the program to install.
TFavoritesEditor &FavoritesEditorWindow();
