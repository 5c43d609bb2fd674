// TWindowBar, the task bar of a terminal window's request windows: one button per
// child window of the MDI area, pressed for the active one, with a menu to restore,
// maximise, minimise or close it. It owns its buttons, their menu and the terminal bar
// beside it, and remembers the size and state the last closed window had, for new ones.
#pragma once

#include <QMdiSubWindow>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <memory>
#include <vector>

#include "controls/UnitWTSpeedButton.h"

class QAction;
class QMdiArea;
class QMenu;
class TTerminalBar;

// A window's button; its window is its tag.
class TWindowButton : public TWTSpeedButton {
 public:
  TWindowButton(QMdiSubWindow *Window, QWidget *Parent);

  QMdiSubWindow *Window() const { return window_; }
  // The size the window last had in the normal state (none while it never had one).
  QSize NormalSize() const { return normalSize_; }
  void SetNormalSize(QSize Value) { normalSize_ = Value; }

 private:
  QPointer<QMdiSubWindow> window_;
  QSize normalSize_;
};

// Buttons of one bar share this group: at most one is down, and all may be up.
inline constexpr int kWindowButtonGroup = 23;

class TWindowBar : public QObject {
  Q_OBJECT
 public:
  // TerminalWindow is the MDI area of the terminal window; the terminal bar is made on
  // TerminalBarPanel, the window buttons go on ButtonPanel.
  TWindowBar(QMdiArea *TerminalWindow, QWidget *TerminalBarPanel, QWidget *ButtonPanel);
  ~TWindowBar() override;

  int Count() const { return static_cast<int>(buttons_.size()); }
  QMdiSubWindow *GetWindow(int Index) const;
  TWindowButton *GetButton(int Index) const;
  TWindowButton *FindButton(const QMdiSubWindow *Window) const;

  TWindowButton *AddWindow(QMdiSubWindow *Window, int ImageIndex);
  void RemoveWindow(QMdiSubWindow *Window);
  // The window's current caption and the given picture on its button.
  void UpdateWindow(QMdiSubWindow *Window, int ImageIndex);

  void BeginUpdate();
  void EndUpdate();
  void Arrange();

  bool Shown() const { return shown_; }
  void SetShown(bool Show);

  // Size and state for new windows: the last removed window's, 400 x 300 maximised at first.
  int GetDefaultWidth() const { return defaultWidth_; }
  int GetDefaultHeight() const { return defaultHeight_; }
  Qt::WindowState LastWindowState() const { return lastWindowState_; }
  void SetLastWindowState(Qt::WindowState Value) { lastWindowState_ = Value; }

  // A button's click, a window's activation or the button panel's resize; then the
  // change handler.
  void HandleEvent(QObject *Sender);

  TTerminalBar *TerminalBar() const { return terminalBar_.get(); }
  QMenu *WindowMenu() const { return menu_; }
  QWidget *ButtonPanel() const { return buttonPanel_; }

  // Called after every event the bar handles (the terminal window re-evaluates its
  // commands).
  TNotifyEvent OnChange;

 protected:
  bool eventFilter(QObject *Watched, QEvent *Event) override;

 private:
  void BuildWindowMenu();
  // What the window menu does before it opens on a button.
  void PrepareWindowMenu(TWindowButton *Button);
  void ShowWindowMenu(TWindowButton *Button, QPoint GlobalPos);
  void WindowMenuClick(QAction *Item);
  void RememberLastWindow(TWindowButton *Button);
  void DropButton(std::size_t Index);
  QMdiSubWindow *ActiveWindow() const;
  void ArrangeIcons();

  QPointer<QMdiArea> terminalWindow_;
  QPointer<QWidget> buttonPanel_;
  std::vector<QPointer<TWindowButton>> buttons_;  // owned; deleted with the bar
  QPointer<QMenu> menu_;                          // owned
  QPointer<TWindowButton> menuButton_;            // the button the menu opened on
  std::unique_ptr<TTerminalBar> terminalBar_;
  bool shown_ = true;
  int defaultWidth_ = 400;
  int defaultHeight_ = 300;
  Qt::WindowState lastWindowState_ = Qt::WindowMaximized;
  int updateCount_ = 0;
  int pendingArrange_ = 0;
  int addedSinceArrange_ = 0;
};
