// TFramePropertyConditions: the property grid of the products filter: one checkable row
// per property of the chosen products, with "Мин" and "Макс" cells for numbers, a text
// cell for free text and a checkable row per option of a drop list. It shows and edits a
// TTarskPropertyConditions it does not own and tells OnChanged after every check or edit.
#pragma once

#include <QTreeWidget>

#include <functional>

class TTarskPropertyConditions;

inline constexpr char kPropertyGridEmptyText[] = "Выберите товар или группу товаров из списка";

class TFramePropertyConditions : public QTreeWidget {
 public:
  explicit TFramePropertyConditions(QWidget *parent = nullptr);
  ~TFramePropertyConditions() override;

  // Not owned; the grid is rebuilt from it by Refresh.
  void SetConditions(TTarskPropertyConditions *conditions);
  TTarskPropertyConditions *Conditions() const { return conditions_; }
  // The rows made anew from the conditions, every node expanded.
  void Refresh();
  // The row of the node (and of its option, -1 for the node itself).
  QTreeWidgetItem *ItemOf(int node, int option = -1) const;

  std::function<void()> OnChanged;

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  void ItemChanged(QTreeWidgetItem *item, int column);

  TTarskPropertyConditions *conditions_ = nullptr;
  bool filling_ = false;  // the grid itself sets the rows
};
