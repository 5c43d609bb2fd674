// What the launcher gives every terminal window it makes: ways to the other terminal
// kinds and to the contact window's "Открыть" menu, so that a trader working in one
// terminal reaches the rest without going back to the contact window.
#pragma once

#include <QString>

#include <functional>

class QMenu;
class QWidget;
class TTerminalBar;
class TWTButton;

// On the terminal bar a button for every shown terminal item of the menu but the kind's
// own, hinted "Открыть " and the item's caption; the bar is arranged. In the bottom panel
// the bold button "Открыть" with the menu opening above it, at the right. The mouse-move handler of
// the terminal window goes to every button made. Gives the "Открыть" button.
TWTButton *FitTerminalLauncher(QMenu &popupMenuOpen, const QString &kind, TTerminalBar &bar,
                               QWidget &bottomPanel, const std::function<void()> &onMouseMove);
