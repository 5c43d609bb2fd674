#include "shell/UnitTerminalWiring.h"

#include "catalogs/UnitBaseCatView.h"
#include "catalogs/UnitCaseTabs.h"
#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogViewer.h"
#include "core/UnitErrorGuard.h"
#include "core/UnitLog.h"
#include "forums/widgets/UnitFormComment.h"
#include "shell/UnitFormContact.h"
#include "shell/UnitFormContactMessages.h"
#include "shell/UnitTerminalLauncher.h"
#include "terminal/UnitBaseElements.h"
#include "terminal/UnitTerminalKinds.h"
#include "terminal/UnitTerminalOptions.h"
#include "terminal/widgets/UnitTerminalCommandHost.h"
#include "terminal/widgets/UnitWindowBar.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>

namespace {

TTerminalWiring *gTerminalWiring = nullptr;

}  // namespace

TTerminalWiring::TTerminalWiring(TFormContact &contactWindow, TOnlineClient &online,
                                 TBaseCatalogClient &catalogs, TRegContainer &registration,
                                 std::function<void()> runSignIn)
    : DatabaseUi(DefaultDatabaseCheckUi()), contactWindow_(contactWindow), online_(online),
      catalogs_(catalogs), registration_(registration), runSignIn_(std::move(runSignIn)),
      hostUp_(TerminalWindowHost, *this) {
  gTerminalWiring = this;
}

TTerminalWiring::~TTerminalWiring() {
  if (gTerminalWiring == this) gTerminalWiring = nullptr;
  for (auto &[kind, entry] : windows_) {
    // The reader leaves the terminal's slot before the terminal goes.
    entry.BoardXml.reset();
    delete entry.Window.data();
  }
  windows_.clear();
}

TFormTerMain *TTerminalWiring::Find(const QString &kind) const {
  const auto it = windows_.find(kind.toLower());
  return it == windows_.end() ? nullptr : it->second.Window.data();
}

TFormTerMain *TTerminalWiring::OpenTerminal(const QString &kind) {
  const QString name = kind.toLower();
  if (TFormTerMain *window = Find(name)) {
    GuardBoundary("TTerminalWiring.ShowAndActivate", [window] { window->ShowAndActivate(); }, window);
    return window;
  }
  TFormTerMain *made = nullptr;
  GuardBoundary("TTerminalWiring.OpenTerminal", [&] {
    TWindow &entry = windows_[name];
    // The reader goes into every terminal as it is made, before anything reads content.
    auto factory = [this, &entry](const QString &kindName) {
      std::unique_ptr<TBaseTerminal> terminal;
      if (Factory) {
        terminal = Factory(kindName);
      } else {
        terminal = CreateTerminalOfKind(kindName);
        // The users' folders lie where the program keeps its other data.
        if (!catalogs_.DataFolder().isEmpty()) terminal->Options().SetDataFolder(catalogs_.DataFolder());
      }
      entry.BoardXml = std::make_unique<TWayUpInstall<TBoardXmlReader>>(terminal->BoardXml, boardXml_);
      return terminal;
    };
    auto window = std::make_unique<TFormTerMain>(name, registration_, catalogs_, online_, factory);
    made = window.get();
    entry.Window = window.release();
    made->OnTerminalClosed = [this](TFormTerMain *closed) { Forget(closed); };
    made->RegisterSignIn();
    HandCatalogTabsToTheDirectory(*made);
    FitLauncher(*made);
  });
  if (!made) {
    WriteLog(QStringLiteral("%1 Error").arg(name));
    windows_.erase(name);
    return nullptr;
  }
  // Closed at once when its database could not be opened.
  return Find(name);
}

// The directory window gets a page of the terminal's catalogs whenever it is made, and an
// element the terminal's tabs are asked to show from the main page's catalogs shows there.
void TTerminalWiring::HandCatalogTabsToTheDirectory(TFormTerMain &window) {
  TCatalogViewer *viewer = contactWindow_.CatalogViewer();
  if (!viewer) return;
  TCaseTabs &tabs = window.CaseTabs();
  tabs.OnSelectElement = [viewer](TCaseTabs *sender, TBaseElement *element, bool &handled,
                                  bool activate) {
    viewer->TabsSelectElement(sender, element, handled, activate);
  };
  // The window lives until the program ends, but the directory may outlive it there.
  QPointer<TFormTerMain> owner(&window);
  viewer->RegisterPageHandler(
      &tabs, true,
      [owner](void *, QTabWidget *pages) {
        if (owner) owner->AddCatalogTab(pages);
      },
      &window);
}

// The other terminals and the contact window's "Открыть" menu are reached from the
// terminal window itself; its buttons' hints go to the window's status bar.
void TTerminalWiring::FitLauncher(TFormTerMain &window) {
  auto *bottom = window.findChild<QWidget *>(QStringLiteral("PanelBarBottom"));
  QMenu *menu = contactWindow_.PopupMenuOpen();
  if (!window.WindowBar() || !window.WindowBar()->TerminalBar() || !bottom || !menu) return;
  QPointer<TFormTerMain> owner(&window);
  FitTerminalLauncher(*menu, window.KindName(), *window.WindowBar()->TerminalBar(), *bottom,
                      [owner] {
                        const QWidget *under = QApplication::widgetAt(QCursor::pos());
                        if (owner) owner->ShowStatusText(under ? under->toolTip() : QString());
                      });
}

void TTerminalWiring::Forget(TFormTerMain *window) {
  for (auto it = windows_.begin(); it != windows_.end(); ++it) {
    if (it->second.Window != window) continue;
    it->second.BoardXml.reset();
    windows_.erase(it);
    return;
  }
}

bool TTerminalWiring::OpenDatabase(TADOSimpleBridge &bridge) {
  return CheckDatabase(bridge, dbkTerminal, DatabaseUi);
}

int TTerminalWiring::SendToContactWindow(std::uint32_t message, std::int32_t wParam,
                                         std::int32_t lParam) {
  TInstanceMessage command;
  command.Msg = message;
  command.WParam = wParam;
  command.LParam = lParam;
  return contactWindow_.Messages().Dispatch(command);
}

void TTerminalWiring::RunSignIn() {
  if (runSignIn_) runSignIn_();
}

void TTerminalWiring::ShowComment(const QString &caption, const QString &bbcode) {
  ShowFormComment(caption, bbcode, true);
}

void TTerminalWiring::ShowAbout(const TTerminalAboutInfo &about) {
  contactWindow_.ShowAboutBox(about.SiteUrl, about.Title, about.LogoResource, about.VersionFormat);
}

TFormTerMain *OpenTerminal(const QString &kind) {
  return gTerminalWiring ? gTerminalWiring->OpenTerminal(kind) : nullptr;
}

TTerminalWiring *GetTerminalWiring() { return gTerminalWiring; }
