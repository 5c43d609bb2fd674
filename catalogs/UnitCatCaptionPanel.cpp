/*
 * Turns left-button releases and double clicks into callbacks, after the base class has handled
 * the event.
 */
#include "catalogs/UnitCatCaptionPanel.h"

#include "core/UnitErrorGuard.h"

#include <QMouseEvent>

TCatCaptionPanel::TCatCaptionPanel(QWidget *parent) : TFSPanel(parent) {
  setCursor(Qt::PointingHandCursor);
  SetAlignment(taLeftJustify);
}

// A press released outside the panel does not count as a click.
void TCatCaptionPanel::mouseReleaseEvent(QMouseEvent *event) {
  TFSPanel::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnClick)
    GuardBoundary("TCatCaptionPanel.Click", [&] { OnClick(); });
}

// Qt delivers a release after each press, so a double click also runs OnClick twice.
void TCatCaptionPanel::mouseDoubleClickEvent(QMouseEvent *event) {
  TFSPanel::mouseDoubleClickEvent(event);
  if (event->button() == Qt::LeftButton && OnDblClick)
    GuardBoundary("TCatCaptionPanel.DblClick", [&] { OnDblClick(); });
}
