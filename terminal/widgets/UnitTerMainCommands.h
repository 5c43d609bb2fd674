// TTerMainCommands: the terminal window as its commands see it. It answers for the window's
// state (terminal, rights, child windows) and its current request frame, and turns each
// command into the window's services, the frame's filters and columns, the spreadsheet
// export and the filter library. It owns the window's filter library (read for the signed-in
// user when first needed after a user change) and the library window's place, and binds
// every request frame the window activates to the pop-up menu and the command update.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

#include "terminal/widgets/UnitExportSpreadsheet.h"
#include "terminal/widgets/UnitTerminalCommandHost.h"

class QMdiSubWindow;
class TFormNotMDI;
class TFormTerMain;
class TFrameLibrary;
class TFrameViewRequests;
class TLibFilter;
class TLibraryFilters;
class TViewArea;

class TTerMainCommands : public QObject, public TTerminalCommandHost {
 public:
  explicit TTerMainCommands(TFormTerMain &window);
  ~TTerMainCommands() override;

  // The request grids' context menu, given to every frame the window activates.
  void SetPopupMenu(QMenu *menu) { popup_ = menu; }

  // The signed-in user's saved filter sets; read anew after a user change.
  TLibraryFilters &Library();
  // The library window while it exists.
  TFormNotMDI *LibraryWindow() const;
  // A request window from the saved set: its kind, caption and filters.
  void OpenFromLibrary(const TLibFilter &item);

  // Where the export writes and how it opens the file; the documents folder and the
  // desktop's program by default.
  QString ExportFolder;
  TExportUi ExportUi;
  // A question's answer; a test answers it without showing the dialog.
  std::function<bool(const QString &text)> OnAsk;

  // --- TTerminalCommandHost: state
  TBaseTerminal *Terminal() const override;
  QWidget *HostWidget() const override;
  TBaseRequest *CurrentRequest() const override;
  std::vector<TBaseRequest *> SelectedRequests() const override;
  bool HasRequestWindow() const override;
  int CurrentWindowKind() const override;
  QString ActiveWindowCaption() const override;
  void SetActiveWindowCaption(const QString &caption) override;
  int RightsState() const override;
  int ChildWindowCount() const override;
  bool HasActiveChild() const override;
  bool RequestGridOf(QWidget *control, TBaseRequest *&focused, int &column) const override;
  bool OwnsControl(QWidget *control) const override;

  // --- the current buy-and-sale view
  bool IsBuySaleView() const override;
  TShownSides ShownSides() const override;
  void ShowSides(TShownSides sides) override;
  int CurrentAreaSide() const override;
  bool AreaHasFilterGroup(int side) const override;
  bool AreaFilterGroupOn(int side) const override;
  void SetAreaFilterGroup(int side, bool on) override;

  // --- what the commands ask
  void OpenRequestEditor(TDragBaseObj *source, int mode, TBaseRequest *request) override;
  void OpenRequestWindow(int kind, const TRequestWindowSource *source) override;
  void ApplyElementFilter(TBaseElement *element) override;
  void ClearAllFilters() override;
  void MatchRequests(int side, TBaseRequest *request) override;
  void SetWindowKind(int kind) override;
  void StoreColumnLayout() override;
  QString CurrentViewStateText() const override;
  void ExportCurrentView() override;
  void OpenForum(std::int32_t forumId) override;
  void ShowEventLog() override;
  void ShowOptions(int page, std::int32_t tag) override;
  void SendSupportMail() override;
  void RunCalculator(const QString &parameters) override;
  void RunSystemCalculator() override;
  void ShowHelp(bool context) override;
  void ShowAbout(const TTerminalAboutInfo &about) override;
  void SaveWindows() override;
  void RestoreWindows() override;
  void ShowChangeUser() override;
  void CloseTerminalWindow() override;
  void CloseActiveChild() override;
  void CloseAllChildren() override;
  void TileChildren() override;
  void CascadeChildren() override;
  void MinimizeChildren() override;
  bool WindowBarShown() const override;
  void SetWindowBarShown(bool shown) override;
  // The favourites of the window's catalog container.
  void EditFavorites(int tab) override;
  std::vector<TBaseElement *> FavoriteElements() const override;
  void AddFavorite(TBaseElement *element) override;
  QIcon CatalogIcon(const TBaseElement *element) const override;
  void ShowFilterLibrary() override;
  void FillFilterPanelMenu(QMenu *menu) override;
  bool FillColumnMenu(QMenu *menu) override;
  void FillLibraryItems(QMenu *menu) override;
  void ShowStatistics() override;

  // --- the filter library
  QString ProposeFilterName(const QString &caption) const override;
  bool FilterExists(const QString &name) const override;
  void StoreFilter(const QString &name) override;

  // --- questions and messages
  bool AskYesNo(const QString &text) override;
  bool AskOverwrite(const QString &text, QWidget *below) override;
  void ShowError(const QString &text) override;

 private:
  QMdiSubWindow *CurrentChild() const;
  TFrameViewRequests *Frame() const;
  TViewArea *CurrentArea() const;
  TViewArea *AreaOfSide(int side) const;
  QWidget *AdditionalOfSide(int side) const;
  // The frame's grids take the pop-up menu and its changes update the commands, once.
  void Adopt(TFrameViewRequests *frame);
  void Invalidate();

  TFormTerMain &window_;
  QPointer<QMenu> popup_;
  std::unique_ptr<TLibraryFilters> library_;
  QPointer<TFormNotMDI> libraryWindow_;  // frees itself when closed
};
