// How the close-all closes the program's windows: which windows take part, in which
// order they are asked (the active one last), and what closing one quietly means. The
// main form runs it; the rules live here so they hold without it.
#pragma once

#include <QList>

#include <functional>

class QWidget;

// Closes the window as the system's close command would: one that is gone already, or
// a modal dialog (cancelled), counts as closed; otherwise its close query decides.
bool CloseFormQuietly(QWidget *form);

// The program's top-level windows (no menus, tips or pop-ups), in creation order.
QList<QWidget *> ProgramForms();

// The windows to close, in the order they are to be asked: the reverse of the form
// list with the active window moved to the front first, so that it is asked last.
// Windows that skip tells to leave, and the excluded one, are not listed.
QList<QWidget *> CloseAllOrder(const QList<QWidget *> &forms, QWidget *active, QWidget *excluded,
                               const std::function<bool(QWidget *)> &skip);
