/*
 * Turns the entries of a popup menu into buttons on a terminal's bar and adds one more button that
 * opens the whole menu from the bottom panel. A single pass over the menu's actions fills the bar,
 * which is arranged once after the loop. An event filter parented to each button passes mouse
 * moves to one shared callback, so the filters need no cleanup of their own.
 */
#include "shell/UnitTerminalLauncher.h"

#include "controls/UnitWTButtons.h"
#include "controls/UnitWTSpeedButton.h"
#include "terminal/widgets/UnitTerminalBar.h"

#include <QBoxLayout>
#include <QEvent>
#include <QMenu>
#include <QPointer>
#include <QScreen>

#include <algorithm>

namespace {

// Hands the button's mouse moves to the terminal window, as its own controls do.
class TMouseMoveForwarder : public QObject {
 public:
  TMouseMoveForwarder(QWidget *watched, std::function<void()> onMove)
      : QObject(watched), onMove_(std::move(onMove)) {
    // Without tracking Qt reports moves only while a mouse button is held down, so plain hovering
    // would not reach the filter.
    watched->setMouseTracking(true);
    watched->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() == QEvent::MouseMove && onMove_) onMove_();
    // False lets the event go on to the button, which still handles its own hover.
    return false;
  }

 private:
  std::function<void()> onMove_;
};

void ForwardMouseMoves(QWidget *button, const std::function<void()> &onMouseMove) {
  if (button && onMouseMove) new TMouseMoveForwarder(button, onMouseMove);  // owned by the button
}

}  // namespace

TWTButton *FitTerminalLauncher(QMenu &popupMenuOpen, const QString &kind, TTerminalBar &bar,
                               QWidget &bottomPanel, const std::function<void()> &onMouseMove) {
  const QString ownKind = kind.toLower();
  for (QAction *item : popupMenuOpen.actions()) {
    const QString name = item->objectName();
    // The kind is matched without regard to case: for kind "Gas" an item named "miTerGas" is
    // skipped, while "miTer" itself must match exactly.
    if (!item->isVisible() || !name.contains(QLatin1String("miTer")) || name.toLower().contains(ownKind))
      continue;
    TWTSpeedButton *button = bar.AddButton(item);
    if (!button) continue;
    button->setToolTip(QStringLiteral("Открыть ") + item->text());
    ForwardMouseMoves(button, onMouseMove);
  }
  ForwardMouseMoves(bar.ToggleButton(), onMouseMove);
  bar.Arrange();

  auto *open = new TWTButton(&bottomPanel);  // owned by the panel
  open->setObjectName(QStringLiteral("bOpenTerminals"));
  open->setText(QStringLiteral("Открыть"));
  QFont bold = open->font();
  bold.setBold(true);
  open->setFont(bold);
  open->setFixedWidth(open->GetAutoWidth());
  // It stands at the window's bottom: the menu opens above it, measured once its items
  // are settled for this opening.
  const QPointer<QMenu> menu(&popupMenuOpen);
  open->OnClick = [open, menu](QObject *) {
    if (!menu) return;
    const QPoint top = open->mapToGlobal(QPoint(0, 0));
    menu->popup(QPoint(top.x(), top.y() - menu->sizeHint().height()));
    // With the button at y 900, a menu 300 high opens at 600; one 1000 high would start at -100
    // and is held at the screen's top edge instead.
    const int screenTop = open->screen() ? open->screen()->availableGeometry().top() : 0;
    menu->move(top.x(), std::max(screenTop, top.y() - menu->height()));
  };
  ForwardMouseMoves(open, onMouseMove);
  if (auto *row = qobject_cast<QBoxLayout *>(bottomPanel.layout())) {
    row->addWidget(open, 0, Qt::AlignRight);
  } else {
    open->adjustSize();
    open->move(bottomPanel.width() - open->width(), 0);
  }
  open->show();
  return open;
}
