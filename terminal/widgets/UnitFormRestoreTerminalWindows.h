// The terminal window's saved window set put to use: its request windows written to the
// window file when everything closes, and read back at the next sign-in, where the
// terminal's options decide whether they open at once, after the user chose them in
// TFormRestoreTerminalWindows, or not at all (the posted-requests view opens instead).
// The terminal window is reached through TTerminalWindowsHost.
//
//   dialog: shown (not modal, every window checked)
//     --"Открыть"--> the checked windows restored --> closed, freed
//     --"Начать новую сессию"--> every window closed, the posted view --> closed, freed
//     --closed otherwise--> nothing changes --> freed
#pragma once

#include "terminal/UnitTerminalWindowsFile.h"

#include <QDialog>

#include <vector>

class QCheckBox;
class QPushButton;
class QTreeWidget;
class TTerminalOptions;

inline constexpr char kRestoreWindowsCaption[] = "Восстановить окна предыдущей сессии?";

// What the restore needs of a terminal window.
class TTerminalWindowsHost {
 public:
  virtual ~TTerminalWindowsHost() = default;
  // The terminal's options; null while the window has no terminal.
  virtual TTerminalOptions *Options() const = 0;
  virtual QWidget *HostWindow() = 0;
  // The child windows on the window bar, request windows or not.
  virtual int ChildWindowCount() const = 0;
  // The request windows on the window bar, in its order.
  virtual std::vector<TSavedWindow> RequestWindows() const = 0;
  // Every child window, the active one last.
  virtual void CloseAllChildWindows() = 0;
  // A request window with the info's caption, the picture and view of its kind, its
  // placement (kNoPosition: the default) fitted to the screen and a view that takes its
  // state lines; null when it could not be opened.
  virtual QWidget *OpenRequestWindow(const TChildWindowInfo &info) = 0;
  virtual void MinimizeChild(QWidget *window) = 0;
  // In the window bar's state for new windows, in front.
  virtual void ActivateChild(QWidget *window) = 0;
  // New windows maximised, and the posted-requests view ("&Выставленные заявки") opens.
  virtual void OpenPostedRequestsView() = 0;
  // Held while many windows open, so that the window bar arranges once.
  virtual void BeginWindowsUpdate() {}
  virtual void EndWindowsUpdate() {}
  virtual void InvalidateCommands() {}
};

// Writes the window file when the window has a terminal and a child window on its bar.
void SaveTerminalWindows(TTerminalWindowsHost &host);
// Reads the window file and restores, asks or opens the posted-requests view.
void LoadTerminalWindows(TTerminalWindowsHost &host);
// Closes every child window, then opens those of the list in order.
void RestoreTerminalWindows(TTerminalWindowsHost &host, const std::vector<TChildWindowInfo> &infos);
// Both restore options into the terminal's settings file and into its options.
void SaveRestoreOptions(TTerminalOptions &options, bool showDialog, bool restoreAtStart);

class TFormRestoreTerminalWindows : public QDialog {
  // The terminal window finds the dialog it asks with among its children.
  Q_OBJECT

 public:
  // Parented to the host's window and centred on it; frees itself once closed.
  TFormRestoreTerminalWindows(TTerminalWindowsHost &host, std::vector<TChildWindowInfo> infos);
  ~TFormRestoreTerminalWindows() override;

  QTreeWidget *WTree() const { return wTree_; }
  QCheckBox *DontAskAgain() const { return chDontAskAgain_; }
  void bOpenClick();
  void bNewSessionClick();

 private:
  TTerminalWindowsHost &host_;
  std::vector<TChildWindowInfo> infos_;
  QTreeWidget *wTree_ = nullptr;        // child
  QCheckBox *chDontAskAgain_ = nullptr;  // child
  QPushButton *bOpen_ = nullptr;        // child
  QPushButton *bNewSession_ = nullptr;  // child
};
