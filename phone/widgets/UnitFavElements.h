// TFavElementsVTV, the grid of the user's favourite contacts beside the phone window's
// keypad and in the transfer dialog. It places the favourites in cells, lets the user
// drag them in and around, and keeps each one's cell in the user's server-stored
// favourites object (one tag per favourite, named by the element's reference), so that
// every computer of the user shows the same grid.
#pragma once

#include <QObject>
#include <QPoint>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QMimeData;
class QTableView;
class QWidget;
class TBaseElement;
class TElementList;
class TElementRefResolver;
class TFavGridModel;
class TOnlineObjInfo;

// One favourite; row and column -1 while it is not placed.
struct TPosElObj {
  int Row = -1;
  int Column = -1;
  TBaseElement *Element = nullptr;  // not owned
};

class TFavElementsVTV : public QObject {
 public:
  static constexpr int kColumnWidth = 150;
  static constexpr int kMinColumnWidth = 70;
  static constexpr int kRowHeight = 28;
  // What a drag of favourites carries: element references, one a line.
  static inline const QString kMimeType = QStringLiteral("application/x-ovant-elements");

  // The grid's view is made in the parent widget.
  explicit TFavElementsVTV(QWidget *parent);
  ~TFavElementsVTV() override;

  QTableView *Tree() const { return tree_; }
  TOnlineObjInfo *FavObject() const { return favObject_; }
  void SetFavObject(TOnlineObjInfo *object) { favObject_ = object; }
  // Where tag names are turned into elements; not owned. None: the phone book's client.
  void SetResolver(const TElementRefResolver *resolver) { resolver_ = resolver; }
  bool DialogStyle = false;

  TPosElObj *AddOrMove(TBaseElement *element, int column, bool autoPlace, int row);
  void RemoveFavourite(TBaseElement *element);
  void RemoveSelected();
  void RemoveDeletedOfCatalog(std::int32_t catalogID);
  void LoadFavourites();
  TBaseElement *SelectedElement() const;
  void RepaintElement(std::int32_t elementID, std::int32_t catalogID);
  void Repaint();
  TPosElObj *FindPos(const TBaseElement *element) const;
  TPosElObj *CellAt(int column, int row) const;
  int Count() const { return int(cells_.size()); }
  TPosElObj *Item(int index) const { return cells_.at(std::size_t(index)).get(); }
  int RowCount() const { return rowCount_; }
  int ColumnCount() const { return columnCount_; }
  static bool CanBeFavourite(const TBaseElement *element);
  // The elements placed from the cell down, one a row, as a drop there does.
  void DropElements(const std::vector<TBaseElement *> &elements, int column, int row);
  // The drag's contents for the favourite of the cell, and what a drop of it holds.
  std::unique_ptr<QMimeData> DragData(const TBaseElement *element) const;
  // From another window (source, the drag's widget) its action target or the references
  // it carries.
  std::vector<TBaseElement *> DroppedElements(const QMimeData *data, QObject *source = nullptr) const;
  void Layout();
  void BeginUpdate();
  void EndUpdate();
  // The frame of "PHONE_DIOD_24X24" shown as the favourite's state.
  int StateImage(TBaseElement *element) const;

  std::function<void(TFavElementsVTV *sender, int column)> OnFocus;
  std::function<void(TFavElementsVTV *sender, TBaseElement *element, int &image, int kind)> OnStateImage;
  std::function<void(TFavElementsVTV *sender, TBaseElement *element, const QString &number)> OnCall;
  // A click on a favourite's name or picture: its numbers to choose from, at the point.
  std::function<void(TFavElementsVTV *sender, TBaseElement *element, const QPoint &globalPos)> OnNameClick;

 private:
  friend class TFavGridModel;
  friend class TFavGridView;
  void SavePosition(TPosElObj &cell);
  void ShiftDown(int column, int row);
  QPoint FindFreeCell() const;
  void FreeCell(const TBaseElement *element);
  void Changed();

  std::vector<std::unique_ptr<TPosElObj>> cells_;
  int rowCount_ = 0;
  int columnCount_ = 0;
  TOnlineObjInfo *favObject_ = nullptr;          // not owned
  const TElementRefResolver *resolver_ = nullptr;  // not owned
  QTableView *tree_;                             // child of the parent widget
  TFavGridModel *model_;                         // owned by this object
  int updateDepth_ = 0;
};
