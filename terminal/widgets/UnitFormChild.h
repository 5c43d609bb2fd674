// TFormChild: one request window of a terminal window. It holds one view frame, carries
// the picture that is its icon, its window-bar button's and its Window-menu item's, keeps
// its Window-menu item in step with its caption, and tells the terminal window when it
// closes. Minimised while the window bar shows, it leaves the MDI area and stays reachable
// through the bar and the menu.
#pragma once

#include <QMdiSubWindow>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <optional>

class QAction;
class TFormTerMain;

class TFormChild : public QMdiSubWindow {
 public:
  // Raises "No MDI Form" without a terminal window. Position and size left out take the
  // MDI area's defaults. The window is added to the terminal window's MDI area.
  TFormChild(TFormTerMain *owner, std::optional<QPoint> position, std::optional<QSize> size,
             const QString &caption, int imageIndex);
  ~TFormChild() override;

  int ImageIndex() const { return imageIndex_; }
  // Icon, Window-menu item and window-bar button take the picture.
  void SetImageIndex(int index);
  // Made with the window; none once the terminal window dropped it.
  QAction *MenuItem() const { return menuItem_; }
  TFormTerMain *Owner() const { return owner_; }
  // Where the window is in the normal state, also while it is minimised or maximised (an
  // MDI child keeps no such placement that one could ask for).
  QRect NormalGeometry() const { return normalGeometry_; }

 protected:
  void closeEvent(QCloseEvent *event) override;
  void changeEvent(QEvent *event) override;
  void moveEvent(QMoveEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

 private:
  void UpdateIcon();
  void UpdateMenuItem();
  void MenuItemClick();
  void KeepNormalGeometry();

  QPointer<TFormTerMain> owner_;
  QPointer<QAction> menuItem_;  // owned by the Window menu
  QRect normalGeometry_;
  int imageIndex_ = -1;
  bool closing_ = false;
};
