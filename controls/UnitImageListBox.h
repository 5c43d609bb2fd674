// A list box whose items carry an icon from an image list, optional striped rows,
// and reordering by dragging an item with the mouse.
#pragma once

#include <QListWidget>
#include <QPointer>
#include <functional>

class TImageList;

class TImageListBox : public QListWidget {
  Q_OBJECT
 public:
  explicit TImageListBox(QWidget *parent = nullptr);

  // Items with the object each one stands for (not owned).
  int AddItem(const QString &text, void *object = nullptr);
  void *ItemObject(int index) const;

  TImageList *ImageList() const;
  void SetImageList(TImageList *images);
  bool AllowMove() const { return allowMove_; }
  void SetAllowMove(bool value);
  bool StripedRows() const { return stripedRows_; }
  void SetStripedRows(bool value);
  int DragIndex() const { return dragIndex_; }

  // Deletes the selected item and selects the one now at its place (or the new last
  // one). False when nothing was selected.
  bool DeleteSelected();
  // -1, or what OnGetImageIndex answers for the item's object.
  virtual int GetImageIndex(int index) const;

  std::function<void(TImageListBox *, void *object, int &imageIndex)> OnGetImageIndex;
  std::function<void(TImageListBox *, int oldIndex, int newIndex, bool &allow)> OnNotifyMoveIndex;
  std::function<void(TImageListBox *)> OnBeforeVScroll;
  std::function<void(TImageListBox *)> OnDblClick;
  // Draws an item's text in place of the box (rect starts where the text goes).
  std::function<void(TImageListBox *, int index, QPainter &, const QRect &, bool selected)>
      OnDrawItem;

 protected:
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;

 private:
  QPointer<QObject> images_;  // a TImageList
  bool allowMove_ = false;
  bool stripedRows_ = false;
  int dragIndex_ = -1;
};
