// Windows the program places itself (menus, drop-downs, message boxes, dialogs centred
// over their owner) are kept wholly inside the work area of a monitor: a contact window
// docked at the screen's edge would otherwise push what opens from it off the screen.
#pragma once

class QWidget;

// Moves a top-level window into the work area it overlaps most when it stands outside.
void KeepOnScreen(QWidget *window);
// From now on, in this application, every pop-up window (menu, drop-down) is kept on
// screen whenever it shows, moves or grows, and every dialog when it shows. Once is
// enough; later calls do nothing.
void InstallScreenFit();
