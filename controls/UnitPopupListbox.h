// The floating list under an edit that the suggestion edit and the time editor share: a
// borderless tool window above everything that never takes the focus, so that the edit
// keeps typing while the list shows its selection as focused. Moving the mouse selects
// the row under it; releasing a button closes it, accepting when inside.
#pragma once

#include <QListWidget>
#include <functional>

class TPopupListbox : public QListWidget {
 public:
  // Owner is the edit: it keeps the list and places it in screen coordinates.
  explicit TPopupListbox(QWidget *Owner);

  int ItemHeight() const { return itemHeight_; }
  void SetItemHeight(int Value);
  void SetItems(const QStringList &Items);
  QStringList Items() const;
  // -1 is no selection.
  int ItemIndex() const;
  void SetItemIndex(int Index);
  void SetTopIndex(int Index);
  int TopIndex() const;
  // The row under a point of the list's own coordinates; -1 over none.
  int ItemAtPos(QPoint Pos) const;

  std::function<void(bool Accept)> OnListClose;

 protected:
  void mouseMoveEvent(QMouseEvent *Event) override;
  void mouseReleaseEvent(QMouseEvent *Event) override;

 private:
  int itemHeight_;
};
