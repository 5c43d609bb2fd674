// TTerminalBar, the row of buttons in the terminal window's bottom bar that open the
// other terminal kinds: one button per menu item of the launcher, and a toggle that
// shows or hides their captions. It owns nothing but what it puts on its panel.
#pragma once

#include <QPointer>

class QAction;
class QWidget;
class TWTSpeedButton;

class TTerminalBar {
 public:
  // The panel is hidden and gets width 0 until buttons are arranged on it.
  explicit TTerminalBar(QWidget *Panel);
  TTerminalBar(const TTerminalBar &) = delete;
  TTerminalBar &operator=(const TTerminalBar &) = delete;

  // A button that runs the item: its caption, its picture when it is a TExMenuItem, and
  // the item's name + "TerButton" as its own. None without a panel.
  TWTSpeedButton *AddButton(QAction *Item);
  void Arrange();
  void SetShowCaptions(bool Show);
  void ToggleCaptions();

  bool ShowCaptions() const { return showCaptions_; }
  int ButtonCount() const { return count_; }
  // Made with the first terminal button; none before.
  TWTSpeedButton *ToggleButton() const { return toggle_; }
  QWidget *Panel() const { return panel_; }

 private:
  int ToggleImageIndex() const;

  QPointer<QWidget> panel_;
  int count_ = 0;
  QPointer<TWTSpeedButton> toggle_;
  bool showCaptions_ = true;
};
