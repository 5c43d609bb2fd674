// TTerminalWindowsLink: a terminal window as its saved window set sees it: the request
// windows on its window bar written out with their placement and view state, and opened
// again from what was read. The terminal window owns it; it owns nothing.
#pragma once

#include "terminal/widgets/UnitFormRestoreTerminalWindows.h"

class TFormTerMain;

class TTerminalWindowsLink : public TTerminalWindowsHost {
 public:
  explicit TTerminalWindowsLink(TFormTerMain &window) : window_(window) {}

  TTerminalOptions *Options() const override;
  QWidget *HostWindow() override;
  int ChildWindowCount() const override;
  std::vector<TSavedWindow> RequestWindows() const override;
  void CloseAllChildWindows() override;
  QWidget *OpenRequestWindow(const TChildWindowInfo &info) override;
  void MinimizeChild(QWidget *window) override;
  void ActivateChild(QWidget *window) override;
  void OpenPostedRequestsView() override;
  void BeginWindowsUpdate() override;
  void EndWindowsUpdate() override;
  void InvalidateCommands() override;

 private:
  TFormTerMain &window_;
};
