// TOvantForm, the hidden main form of the run: it creates and owns the long-lived shared
// services (log, tray notices, event bus, stored objects, image registry, online client,
// catalogs with their database, registration, catalog receiver) in a fixed order, binds
// them to each signed-in user, closes every window on the way out and frees the services
// in a fixed order. It is never shown; the instance address of the start code is its
// public face.
//
//   constructing --log or catalog database unusable--> failed (no listener; program ends)
//   constructing --listener made--> waiting for the sign-in
//     --first OnUserChanged--> signed in (contact window exists for the rest of the run)
//     --CloseAll (counter > 0 while it runs)--> closed --loop ends--> destroyed
#pragma once

#include "shell/UnitDatabaseCheck.h"
#include "shell/UnitOvantStart.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class QWidget;
class TADOSimpleBridge;
class TAutoUpdater;
class TBaseCatContainer;
class TBaseCatalogClient;
class TCatalogsWiring;
class TConnectionWiring;
class TControlsWiring;
class TCoreWiring;
class TMessengerWiring;
class TForumsWiring;
class TPhoneWiring;
class TTerminalWiring;
class TCatalogUsers;
class TFormContact;
class TLogObject;
class TOnlineClient;
class TOnlineObjContainer;
class TOvantCatalogRcv;
class TOvantEvents;
class TOvantFormMessages;
class TRegContainer;
class TResourceImages;
class TStoreCheck;
enum class TStoreCheckResult;
class TTrader;
struct TMessage;

inline constexpr char kApplicationTitle[] = "Ворсилон";
inline constexpr int kLogCapKB = 600;
inline constexpr int kConnectionWaitMs = 15000;
// The demo account's password is a setting; this is its shipped value.
inline constexpr char kDemoPasswordDefault[] = "kelmor";
inline const QString kDemoPasswordKey = QStringLiteral("DemoPassword");
// In the data folder from a clean end of a run whose stores were all sound to the next
// start, which takes it away at once.
inline constexpr char kCleanEndMarker[] = "clean-end.marker";

struct TOvantFormOptions {
  QString DataFolder;   // empty: GetDataFolder()
  QString IniFileName;  // empty: GetIniFileName()
  // Unset members: the program's boxes.
  TDatabaseCheckUi DatabaseUi;
  std::function<void(const QString &text)> ShowError;
  // Each start-up and freeing step by its label, as it begins.
  std::function<void(const QString &step)> OnStep;
  int ConnectionWaitMs = kConnectionWaitMs;
  // Told to end the run; unset: the run's end is asked for (RequestRunEnd), 1 for a
  // start-up that failed.
  std::function<void()> OnTerminate;
};

class TOvantForm : public QObject, public TMainFormHost {
 public:
  // Installs its handlers on the message table (which must outlive it), when given.
  explicit TOvantForm(TOvantFormMessages *messages, TOvantFormOptions options = {});
  ~TOvantForm() override;
  TOvantForm(const TOvantForm &) = delete;
  TOvantForm &operator=(const TOvantForm &) = delete;

  bool EventListenerExists() const override { return events_ != nullptr; }
  void StartLogin() override;

  bool CheckDatabase(TADOSimpleBridge &bridge, int kind);
  void LoadServerSettings();
  static void LoadColors(const QString &iniFileName);

  void OnUserChanged(TTrader *trader);
  void OnActiveTraderPwdChanged(TTrader *trader);
  void RunRegistration();
  void TrayClick();
  void TrayDoubleClick();
  void HandleEvent(TMessage &message);
  void PasswordRejected();
  void EnsureContactWindow();

  // True when every window closed and the close-all ran to its end.
  bool CloseAll(QWidget *excluded, bool keepContactWindow);
  void WaitForConnection(bool disconnect);
  // The end of the desktop session: true when the program may end.
  bool QueryEndSession();
  // Above 0 while a close-all runs (nested ones count too).
  int ClosingCounter() const { return closingCounter_; }

  const QString &DataFolder() const { return dataFolder_; }
  const QString &IniFileName() const { return iniFileName_; }
  TOnlineClient *OnlineClient() const { return onlineClient_; }
  TBaseCatalogClient *CatalogClient() const { return catalogClient_.get(); }
  TRegContainer *RegContainer() const { return regContainer_.get(); }
  TOvantCatalogRcv *CatalogReceiver() const { return catalogReceiver_.get(); }
  TOnlineObjContainer *OnlineObjs() const { return onlineObjs_.get(); }
  TBaseCatContainer *CatViewContainer() const { return catViewContainer_.get(); }
  TFormContact *ContactWindow() const { return contactWindow_.get(); }
  TAutoUpdater *AutoUpdater() const { return autoUpdater_.get(); }


 private:
  void UseDemoCredentials();
  void EnsureAutoUpdater();
  void OnCheckUpdate();
  void Construct();
  void Step(const char *label);
  // Ends the run; the code is the program's when nothing asked for another end first.
  void Terminate(int exitCode = 0);
  void ShowError(const QString &text) const;
  void ConnectionProblem(const TMessage &message);
  void FreeServices();
  // The whole-file check of a store opened without it, once the program is up.
  void ScheduleStoreCheck(const QString &fileName, int kind);
  void StartStoreChecks();
  void StoreCheckDone(const QString &fileName, TStoreCheckResult result, const QString &detail);

  TOvantFormOptions options_;
  TOvantFormMessages *messages_;  // not owned
  // The ways up the program installs: those of the lower layers at start-up, those of the
  // catalogs and the messenger once the contact window exists; each goes before what it
  // points at.
  std::unique_ptr<TCoreWiring> coreWiring_;
  std::unique_ptr<TControlsWiring> controlsWiring_;
  std::unique_ptr<TConnectionWiring> connectionWiring_;
  std::unique_ptr<TCatalogsWiring> catalogsWiring_;
  std::unique_ptr<TMessengerWiring> messengerWiring_;
  std::unique_ptr<TForumsWiring> forumsWiring_;
  std::unique_ptr<TPhoneWiring> phoneWiring_;
  std::unique_ptr<TTerminalWiring> terminalWiring_;
  // In the order they are made; FreeServices frees them in its own order.
  TOnlineClient *onlineClient_ = nullptr;  // acquired
  TOvantEvents *events_ = nullptr;         // owned (child) once start-up completed
  std::unique_ptr<TBaseCatalogClient> catalogClient_;
  std::unique_ptr<TRegContainer> regContainer_;
  TCatalogUsers *users_ = nullptr;  // in catalogClient_
  int closingCounter_ = 0;
  QString dataFolder_;
  QString iniFileName_;
  bool useServerListFromSettings_ = true;
  TLogObject *log_ = nullptr;                // acquired
  TResourceImages *images_ = nullptr;        // acquired
  bool informersAcquired_ = false;
  bool busAttached_ = false;
  std::unique_ptr<TBaseCatContainer> catViewContainer_;
  std::unique_ptr<TOnlineObjContainer> onlineObjs_;
  std::unique_ptr<TOvantCatalogRcv> catalogReceiver_;
  std::unique_ptr<TFormContact> contactWindow_;
  std::unique_ptr<TAutoUpdater> autoUpdater_;  // from the first user change
  // After a clean end the stores open without reading every page; TStoreCheck reads them
  // once the program is up. A store that failed its check, or was found damaged, keeps
  // this run from leaving the marker, so the next start checks every store whole.
  bool previousEndClean_ = false;
  bool storesSound_ = false;  // set once the catalog passed its check
  bool up_ = false;
  std::map<QString, int> checkedKinds_;  // file -> database kind, of the stores checked later
  QStringList pendingChecks_;            // added before the program was up
  std::unique_ptr<TStoreCheck> storeCheck_;
};

// The one main form of the run, none before it is made and after it is gone.
TOvantForm *GetOvantForm();
// The process-wide references the main form publishes (the users catalog through
// SetUsersCatalog).
TOnlineObjContainer *GetOnlineObjContainer();
TOvantCatalogRcv *GetCatalogReceiver();
TFormContact *GetContactWindow();

// The build the online client reports and the update check compares.
std::uint16_t GetProgramBuildNumber();
// The message-server password of a stored account record.
QString UnscrambleServerPassword(const QByteArray &stored);
// "Не удалось выйти в сеть. Ошибка[%d] \"%s\"." and its kin.
QString FormatConnectionError(const QString &prefix, int code, const QString &text);
