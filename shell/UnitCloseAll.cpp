#include "shell/UnitCloseAll.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QWidget>

bool CloseFormQuietly(QWidget *form) {
  if (!form || !QApplication::topLevelWidgets().contains(form)) return true;
  if (auto *dialog = qobject_cast<QDialog *>(form);
      dialog && dialog->isModal() && dialog->isVisible()) {
    dialog->reject();
    return true;
  }
  const QPointer<QWidget> guard(form);
  return form->close() || !guard;
}

QList<QWidget *> ProgramForms() {
  QList<QWidget *> forms;
  for (QWidget *widget : QApplication::topLevelWidgets()) {
    // On X11 Qt draws the tray icon in a top-level window of its own: closed with the
    // forms, the icon would leave the tray after a change of user.
    if (widget->inherits("QSystemTrayIconSys")) continue;
    const Qt::WindowType type = widget->windowType();
    if (type == Qt::Window || type == Qt::Dialog) forms.append(widget);
  }
  return forms;
}

QList<QWidget *> CloseAllOrder(const QList<QWidget *> &forms, QWidget *active, QWidget *excluded,
                               const std::function<bool(QWidget *)> &skip) {
  QList<QWidget *> candidates;
  for (QWidget *form : forms)
    if (!skip || !skip(form)) candidates.append(form);
  if (active && candidates.removeOne(active)) candidates.prepend(active);
  if (excluded) candidates.removeAll(excluded);
  QList<QWidget *> order;
  for (auto it = candidates.crbegin(); it != candidates.crend(); ++it) order.append(*it);
  return order;
}
