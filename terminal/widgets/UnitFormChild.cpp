/*
 * Keeps an MDI child window, its Window-menu item and its window-bar button showing the same
 * caption and picture. Title and picture changes both run through UpdateMenuItem, which makes the
 * menu item on first use and touches the bar only where it already has a button for the window. An
 * accepted close sets closing_, which stops later updates from making a new item for a window on
 * its way out. Moves and resizes record the placement as long as the window is in its normal
 * state.
 */
#include "terminal/widgets/UnitFormChild.h"

#include "controls/UnitImageList.h"
#include "controls/UnitResImages.h"
#include "core/UnitErrorGuard.h"
#include "core/base/Exception.h"
#include "terminal/widgets/UnitFormTerMain.h"
#include "terminal/widgets/UnitWindowBar.h"

#include <QAction>
#include <QCloseEvent>
#include <QMdiArea>
#include <QMenu>
#include <QMoveEvent>
#include <QPixmap>
#include <QResizeEvent>
#include <QTimer>

TFormChild::TFormChild(TFormTerMain *owner, std::optional<QPoint> position,
                       std::optional<QSize> size, const QString &caption, int imageIndex)
    : QMdiSubWindow(nullptr), owner_(owner), imageIndex_(imageIndex) {
  // Checked before the resource images are acquired: a constructor that throws runs no destructor,
  // so nothing would release them.
  if (!owner || !owner->MdiArea()) throw Exception(QStringLiteral("No MDI Form"));
  setAttribute(Qt::WA_DeleteOnClose);
  AcquireResourceImages();
  setWindowTitle(caption);
  owner->MdiArea()->addSubWindow(this);
  resize(size.value_or(QSize(600, 400)));
  if (position) move(*position);
  // Gives NormalGeometry an answer before the first move or resize event arrives.
  normalGeometry_ = geometry();
  GuardBoundary("TFormChild.FormCreate", [this] {
    UpdateIcon();
    UpdateMenuItem();
  }, this);
}

TFormChild::~TFormChild() {
  // The pointer is null when closeEvent or the menu has deleted the item already, and deleting
  // null does nothing.
  delete menuItem_.data();
  ReleaseResourceImages();
}

void TFormChild::SetImageIndex(int index) {
  if (index == imageIndex_) return;
  imageIndex_ = index;
  GuardBoundary("TFormChild.SetImageIndex", [this] {
    UpdateIcon();
    UpdateMenuItem();
  }, this);
}

void TFormChild::UpdateIcon() {
  TImageList *images = GetResImageList();
  // An index outside the list leaves the previous icon in place: with five images both -1 and 5
  // stop here.
  if (imageIndex_ < 0 || !images || imageIndex_ >= images->Count()) return;
  setWindowIcon(QIcon(QPixmap::fromImage(images->Image(imageIndex_))));
}

void TFormChild::UpdateMenuItem() {
  if (!owner_ || closing_) return;
  if (!menuItem_) {
    menuItem_ = owner_->WindowMenu()->addAction(windowTitle());
    connect(menuItem_, &QAction::triggered, this, [this] {
      GuardBoundary("TFormChild.MenuItemClick", [this] { MenuItemClick(); }, this);
    });
  }
  menuItem_->setText(windowTitle());
  menuItem_->setIcon(windowIcon());
  if (TWindowBar *bar = owner_->WindowBar(); bar && bar->FindButton(this))
    bar->UpdateWindow(this, imageIndex_);
}

void TFormChild::MenuItemClick() {
  // A window the bar hid while minimised comes back as it was before.
  if (isMinimized() || isHidden()) {
    show();
    showNormal();
  }
  if (owner_ && owner_->MdiArea()) owner_->MdiArea()->setActiveSubWindow(this);
  raise();
}

void TFormChild::closeEvent(QCloseEvent *event) {
  QMdiSubWindow::closeEvent(event);
  // The base class decides first whether the window closes; closing_ keeps a second close event
  // from telling the owner twice.
  if (!event->isAccepted() || closing_) return;
  closing_ = true;
  GuardBoundary("TFormChild.FormClose", [this] {
    if (owner_) owner_->ChildClosing(this);
    delete menuItem_.data();
  }, this);
}

void TFormChild::changeEvent(QEvent *event) {
  QMdiSubWindow::changeEvent(event);
  if (event->type() == QEvent::WindowTitleChange) {
    GuardBoundary("TFormChild.CaptionChanged", [this] { UpdateMenuItem(); }, this);
  } else if (event->type() == QEvent::WindowStateChange && isMinimized() && owner_ &&
             owner_->WindowBar() && owner_->WindowBar()->Shown()) {
    // Hidden after the state change has run its course.
    QTimer::singleShot(0, this, [this] {
      // Asked again because the window may have been restored before the event loop ran this.
      if (isMinimized()) hide();
    });
  }
}

void TFormChild::KeepNormalGeometry() {
  // The geometry of a minimised or maximised window would overwrite the placement it returns to.
  if (!(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized))) normalGeometry_ = geometry();
}

void TFormChild::moveEvent(QMoveEvent *event) {
  QMdiSubWindow::moveEvent(event);
  KeepNormalGeometry();
}

void TFormChild::resizeEvent(QResizeEvent *event) {
  QMdiSubWindow::resizeEvent(event);
  KeepNormalGeometry();
}
