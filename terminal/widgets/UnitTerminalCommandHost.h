// TTerminalCommandHost: what the terminal's commands need of the window that carries them.
// The window answers for its current request window, view and area and offers its
// services; the commands hold no window state of their own beyond the suspended flag.
// The questions and messages have defaults over the terminal's own dialogs, so that a
// window overrides only what it shows differently; tests answer them themselves.
#pragma once

#include <QIcon>
#include <QString>

#include <cstdint>
#include <vector>

class QMenu;
class QWidget;
class TBaseElement;
class TBaseRequest;
class TBaseTerminal;
class TDragBaseObj;

// Which sides a buy-and-sale view shows.
enum class TShownSides { Both, BuyOnly, SaleOnly };

// The source of a request window opened like another one: its kind, caption and the view's
// state text, as a saved filter set carries them.
struct TRequestWindowSource {
  std::uint8_t Kind = 1;
  QString Caption;
  QString StateText;
};

// What the About box shows for the terminal.
struct TTerminalAboutInfo {
  QString Title;          // "Ворсилон Терминал"
  QString LogoResource;   // "JPG_LOGO"
  QString VersionFormat;  // "Терминал <caption>  (%s b)"
  QString SiteUrl;
};

class TTerminalCommandHost {
 public:
  virtual ~TTerminalCommandHost() = default;

  // --- state
  virtual TBaseTerminal *Terminal() const = 0;
  // The window the dialogs are owned by.
  virtual QWidget *HostWidget() const = 0;
  // The focused request of the current area; none without a request window.
  virtual TBaseRequest *CurrentRequest() const = 0;
  // Those selected in the current area's grid, in any order.
  virtual std::vector<TBaseRequest *> SelectedRequests() const = 0;
  // An active child window that holds a request frame.
  virtual bool HasRequestWindow() const = 0;
  virtual bool HasCurrentView() const { return HasRequestWindow(); }
  // The current frame's window kind: 0 own, 1 posted, 2 archive; -1 without a frame.
  virtual int CurrentWindowKind() const = 0;
  virtual QString ActiveWindowCaption() const { return {}; }
  virtual void SetActiveWindowCaption(const QString &caption) { (void)caption; }
  // 0 full rights, 2 limited, 3 blocked.
  virtual int RightsState() const { return 0; }
  virtual int ChildWindowCount() const { return HasRequestWindow() ? 1 : 0; }
  virtual bool HasActiveChild() const { return HasRequestWindow(); }
  // Whether the control is a request grid of this terminal's frames, with its focused
  // request (none when no row is focused) and focused column.
  virtual bool RequestGridOf(QWidget *control, TBaseRequest *&focused, int &column) const {
    (void)control; (void)focused; (void)column;
    return false;
  }
  // The control's form is this window or one it owns.
  virtual bool OwnsControl(QWidget *control) const { (void)control; return false; }

  // --- the current view, when it is a buy-and-sale view
  virtual bool IsBuySaleView() const { return false; }
  virtual TShownSides ShownSides() const { return TShownSides::Both; }
  virtual void ShowSides(TShownSides sides) { (void)sides; }
  // 0 buy, 1 sale.
  virtual int CurrentAreaSide() const { return 0; }
  virtual bool AreaHasFilterGroup(int side) const { (void)side; return false; }
  virtual bool AreaFilterGroupOn(int side) const { (void)side; return false; }
  virtual void SetAreaFilterGroup(int side, bool on) { (void)side; (void)on; }

  // --- what the commands ask the window to do
  // Mode 0 new, 1 copy, 2 change; the source pre-selects a product for a new one.
  virtual void OpenRequestEditor(TDragBaseObj *source, int mode, TBaseRequest *request) = 0;
  // Kind 0 own, 1 posted, 2 archive; with a source its kind, caption and filters instead.
  virtual void OpenRequestWindow(int kind, const TRequestWindowSource *source) = 0;
  virtual void ApplyElementFilter(TBaseElement *element) { (void)element; }
  virtual void ClearAllFilters() {}
  // The kind's matching filter: the side's filter group on, its limits from the request.
  virtual void MatchRequests(int side, TBaseRequest *request) { (void)side; (void)request; }
  virtual void SetWindowKind(int kind) { (void)kind; }
  virtual void StoreColumnLayout() {}
  virtual QString CurrentViewStateText() const { return {}; }
  virtual void ExportCurrentView() {}
  // What goes to the contact window: the forum (its id), the event log, the options (page
  // and the terminal page's tag) and the support mail.
  virtual void OpenForum(std::int32_t forumId) { (void)forumId; }
  virtual void ShowEventLog() {}
  virtual void ShowOptions(int page, std::int32_t tag) { (void)page; (void)tag; }
  virtual void SendSupportMail() {}
  virtual void RunCalculator(const QString &parameters) { (void)parameters; }
  virtual void RunSystemCalculator() {}
  virtual void ShowHelp(bool context) { (void)context; }
  virtual void ShowAbout(const TTerminalAboutInfo &about) { (void)about; }
  // The diagnostics menu: the kind's test data (own requests only or anybody's), and the
  // open windows saved and restored.
  virtual void GenerateTestRequests(bool own) { (void)own; }
  virtual void SaveWindows() {}
  virtual void RestoreWindows() {}
  virtual void ShowChangeUser() {}
  virtual void CloseTerminalWindow() {}
  virtual void CloseActiveChild() {}
  virtual void CloseAllChildren() {}
  virtual void TileChildren() {}
  virtual void CascadeChildren() {}
  virtual void MinimizeChildren() {}
  virtual bool WindowBarShown() const { return true; }
  virtual void SetWindowBarShown(bool shown) { (void)shown; }
  virtual void EditFavorites(int tab) { (void)tab; }
  virtual void ShowFilterLibrary() {}
  // The favourite elements in list order, those outside the terminal's product tab as
  // none (so that an item keeps its element's place in the list); adding one; the
  // picture of an element's catalog.
  virtual std::vector<TBaseElement *> FavoriteElements() const { return {}; }
  virtual void AddFavorite(TBaseElement *element) { (void)element; }
  virtual QIcon CatalogIcon(const TBaseElement *element) const { (void)element; return {}; }
  // Refill the submenus the window's parts own: the view's element filter panels, the
  // current area's columns (false when it could not be filled), the saved filter sets.
  virtual void FillFilterPanelMenu(QMenu *menu) { (void)menu; }
  virtual bool FillColumnMenu(QMenu *menu) { (void)menu; return false; }
  virtual void FillLibraryItems(QMenu *menu) { (void)menu; }
  virtual void ShowStatistics() {}

  // --- the filter library, for storing the current filters
  virtual QString ProposeFilterName(const QString &caption) const { return caption; }
  virtual bool FilterExists(const QString &name) const { (void)name; return false; }
  // Stores the current view's state under the name; throws on failure.
  virtual void StoreFilter(const QString &name) { (void)name; }

  // --- questions and messages, captioned "Внимание"
  virtual bool AskYesNo(const QString &text);
  virtual void ShowError(const QString &text);
  // "Отмена" or "Да", placed just under the dialog given (the filter's name box).
  virtual bool AskOverwrite(const QString &text, QWidget *below);
  // True with the edited value on OK.
  virtual bool InputQuery(const QString &caption, const QString &prompt, QString &value);
  // The hourglass while a command runs.
  virtual void SetBusyCursor(bool busy);
};
