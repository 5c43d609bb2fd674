// What the program installs for its market terminals once the contact window exists: one
// terminal window per kind, made when the contact window's item of that terminal is chosen
// and brought up afterwards, each on the program's online client, directory and
// registration, reading request content in the board dialect, signed in at every user
// change; and the host every terminal window reaches the program through (the database
// check, the contact window's commands, the sign-in, the comment window).
#pragma once

#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <memory>

#include "shell/UnitDatabaseCheck.h"
#include "shell/UnitTerminalBoardXml.h"
#include "terminal/UnitTarskTerminal.h"
#include "terminal/widgets/UnitFormTerMain.h"
#include "terminal/widgets/UnitTerminalServices.h"

class TBaseCatalogClient;
class TFormContact;
class TOnlineClient;
class TRegContainer;


class TTerminalWiring : public TTerminalWindowHost {
 public:
  // All outlive the wiring. runSignIn is the main form's sign-in.
  TTerminalWiring(TFormContact &contactWindow, TOnlineClient &online, TBaseCatalogClient &catalogs,
                  TRegContainer &registration, std::function<void()> runSignIn);
  ~TTerminalWiring() override;
  TTerminalWiring(const TTerminalWiring &) = delete;
  TTerminalWiring &operator=(const TTerminalWiring &) = delete;

  // The window of the kind: made (hidden until its sign-in shows it) on first use,
  // brought up afterwards. None when it could not be made.
  TFormTerMain *OpenTerminal(const QString &kind);
  TFormTerMain *Find(const QString &kind) const;

  bool OpenDatabase(TADOSimpleBridge &bridge) override;
  int SendToContactWindow(std::uint32_t message, std::int32_t wParam, std::int32_t lParam) override;
  void RunSignIn() override;
  void ShowComment(const QString &caption, const QString &bbcode) override;
  void ShowAbout(const TTerminalAboutInfo &about) override;

  // The boxes the database check shows; the program's start-up boxes unless a test
  // answers them.
  TDatabaseCheckUi DatabaseUi;
  // The model of a kind; the kinds' factory unless a test gives its own.
  TFormTerMain::TTerminalFactory Factory;

 private:
  struct TWindow {
    QPointer<TFormTerMain> Window;
    std::unique_ptr<TWayUpInstall<TBoardXmlReader>> BoardXml;
  };
  void Forget(TFormTerMain *window);
  void HandCatalogTabsToTheDirectory(TFormTerMain &window);
  void FitLauncher(TFormTerMain &window);

  TFormContact &contactWindow_;
  TOnlineClient &online_;
  TBaseCatalogClient &catalogs_;
  TRegContainer &registration_;
  std::function<void()> runSignIn_;
  TForumsBoardXmlReader boardXml_;
  std::map<QString, TWindow> windows_;  // the windows are owned; deleted with the wiring
  TWayUpInstall<TTerminalWindowHost> hostUp_;
};

// The program's terminal window of the kind (see TTerminalWiring::OpenTerminal); none
// before the contact window exists.
TFormTerMain *OpenTerminal(const QString &kind);
// The program's wiring, while it exists.
TTerminalWiring *GetTerminalWiring();
