// TBaseCatContainer: what the element-picker views of one window share: the catalog
// client and image list they show, the recent and favourite elements, the one drop-down
// pick list, the command rows, and every row's text, picture, order and look in catalog
// trees (with the layout of an element list as a tree). It listens to the directory's
// change events and refreshes or repaints its views. It owns none of the views.
#pragma once

#include "catalogs/UnitCatalogID.h"
#include "catalogs/UnitElementList.h"
#include "catalogs/UnitStoreCatalog.h"
#include "catalogs/UnitTreeElementObject.h"
#include "controls/UnitVirtualNodes.h"
#include "core/UnitWayUp.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QColor;
class QFont;
class QFontMetrics;
class QPainter;
class QRect;
class TBaseCatalogClient;
class TDragBaseObj;
class QWidget;
class TBaseCatView;
class TExActionList;
class TExVSTree;
class TImageList;
class TOvantEvents;
class TPopupTreeView;
struct TMessage;
struct TStyleRecord;
class TBaseCatContainer;

// The window in which the user edits the favourites of a view or a case tab; the
// program installs it.
class TFavoritesEditor {
 public:
  virtual ~TFavoritesEditor() = default;
  virtual void EditFavorites(TBaseCatContainer &container, QObject *source) = 0;
};
extern TWayUp<TFavoritesEditor> FavoritesEditorUp;

inline constexpr std::int32_t kCmdEditFavorites = 1;
inline constexpr std::int32_t kCmdAllChoice = 2;
inline constexpr std::int32_t kCmdRecentGroup = 3;
inline constexpr std::int32_t kCmdNoElements = 4;

// Last word on a value asked about an element (its picture index).
using TNotifyCorrectInt = std::function<void(QObject *sender, TBaseElement *element, int &value)>;

bool HasGroupMembers(const TBaseElement *element);

// Tree helpers of catalog trees (the node data is one pointer to a row object).
TTreeElementObject *GetTreeElementObject(const TExVSTree *tree, PVirtualNode node);
// The node's object; none node: the focused one. None for no tree or no node.
void *GetTreeNodeObject(const TExVSTree *tree, PVirtualNode node);
void CollapseTree(TExVSTree *tree);
// Mirrors the row list into the tree's nodes in sibling order (each row's Node is set).
void AddRowNodes(TExVSTree *tree, const TTreeRowObjects &rows);
// None repaints the whole tree; otherwise the rows in sight that show the element.
void RefreshElementRows(TExVSTree *tree, const TBaseElement *element);

// The look of a style record on a cell: its background and frame, its font colour
// (not on a highlighted row) and font style bits.
void PaintStyleBackground(const TStyleRecord &style, QPainter &painter, const QRect &cell);
void ApplyStyleFont(const TStyleRecord &style, bool highlighted, QFont &font, QColor &color);
// The same for the record of key "cat" or "ter" of the element's style; nothing else.
void PaintElementStyleBackground(const TBaseElement *element, const QString &key,
                                 QPainter &painter, const QRect &cell);
void ApplyElementStyleFont(const TBaseElement *element, const QString &key, bool highlighted,
                           QFont &font, QColor &color);

class TBaseCatContainer : public QObject {
 public:
  using TBuildTreeEvent = std::function<void(TBaseCatView *view, TTreeRowObjects &rows,
                                             bool &handled, const TElementList &elements)>;
  using TShortenTextEvent = std::function<void(const TTreeElementObject *row,
                                               const QFontMetrics &metrics, int width,
                                               QString &text, bool &done)>;
  using TNotifyEvent = std::function<void(QObject *sender)>;
  // Opens the favourites editor for a view or a case tab; installed by the editor's unit.

  explicit TBaseCatContainer(QObject *owner = nullptr);
  ~TBaseCatContainer() override;

  TImageList *Images() const;
  void SetImageList(TImageList *images);
  // The program's shared pictures, with the catalog-view strip's frames on its pickers'
  // pick and search buttons (without them the buttons are blank boxes).
  void UseProgramImages();
  TBaseCatalogClient *CatalogClient() const;
  void SetCatalogClient(TBaseCatalogClient *client);

  // Views bound to the container, in binding order; the views add and remove themselves.
  int ViewCount() const { return int(views_.size()); }
  TBaseCatView *GetView(int index) const { return views_.at(std::size_t(index)); }
  void AddView(TBaseCatView *view);
  void RemoveView(TBaseCatView *view);
  void RefreshViews();
  void ApplyStoreChanges(const TStoreCatalogClient::TApplyList &changes);

  TElementList &Favorites() { return favorites_; }
  TElementList &Recent() { return recent_; }
  void AddRecent(TBaseElement *element);
  void AddFavorite(TBaseElement *element);
  void GetRecentRefText(QString &text) const;
  void GetFavoritesRefText(QString &text) const;
  void SetRecentRefText(const QString &text);
  void SetFavoritesRefText(const QString &text);
  // Both lists are consumed.
  void ApplyFavoritesEdit(TElementList &shown, TElementList &edited);
  // Opens the favourites editor of the view or the case tab (source); nothing without one.
  void EditFavorites(QObject *source);

  // The shared pick list: none until first asked for with create.
  TPopupTreeView *PopupTree(bool create = false);
  TCommandElement *EditCommand() const { return editCommand_.get(); }
  TCommandElement *NoElementsRow() const { return noElementsRow_.get(); }
  TCommandElement *RecentGroup() const { return recentGroup_.get(); }
  TExActionList *ActionList() const { return actionList_; }

  int GetCatalogImageIndex(std::int32_t catalogID) const;
  int GetElementImageIndex(TBaseElement *element);
  // The picture of a row; inPickList: the row is in the container's pick list.
  virtual void TreeGetImageIndex(const TTreeElementObject *row, bool inPickList, int &index);
  virtual void TreeGetText(const TTreeElementObject *row, TVSTTextType kind, QString &text);
  int CompareCatalogRows(const TTreeElementObject *a, const TTreeElementObject *b) const;
  // The text of a row fitted to width pixels.
  QString ShortenRowText(const TTreeElementObject *row, const QFontMetrics &metrics, int width,
                         const QString &text) const;
  // Lays the elements out under parent (none: the top level).
  void AddElementsToTree(TBaseCatView *view, TTreeRowObjects &rows, const TElementList &elements,
                         TTreeElementObject *parent);
  void HandleAppEvent(TMessage &message);

  bool RecentExpanded = false;
  int PickImageIndex = -1;
  int SearchImageIndex = -1;
  TNotifyEvent OnHelp;
  TBuildTreeEvent OnBuildTree;
  TNotifyCorrectInt OnGetElementImage;
  TShortenTextEvent OnShortenText;

 private:
  void DetectTreeElement(QObject *sender, QWidget *control, bool &found,
                         std::unique_ptr<TDragBaseObj> &target);

  QPointer<TImageList> images_;
  QPointer<TBaseCatalogClient> client_;
  std::vector<TBaseCatView *> views_;  // not owned
  TElementList favorites_;
  TElementList recent_;
  std::unique_ptr<TPopupTreeView> popupTree_;
  std::unique_ptr<TCommandElement> editCommand_;
  std::unique_ptr<TCommandElement> noElementsRow_;
  std::unique_ptr<TCommandElement> recentGroup_;
  TExActionList *actionList_ = nullptr;  // acquired for the container's life
  TOvantEvents *listener_;               // a child
};
