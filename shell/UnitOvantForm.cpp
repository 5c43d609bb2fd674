/*
 * Starts the program's services, ties them together, moves them from one user to the next and
 * takes them down. Construct builds them in order of dependence and returns early when the log or
 * the catalogue database cannot be used. OnUserChanged points profile, credentials and catalogues
 * at the new user and creates the contact window with its wirings if there is none. CloseAll asks
 * listeners and windows for consent and then waits for the connection. The destructor frees users
 * of a service before the service, and leaves a marker that lets the next start postpone the full
 * database check.
 */
#include "shell/UnitOvantForm.h"

#include "catalogs/UnitBaseCatContainer.h"
#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogID.h"
#include "catalogs/UnitCatalogReceiver.h"
#include "catalogs/UnitCatalogUsers.h"
#include "connection/UnitConnectionJobs.h"
#include "connection/UnitIdBaseClient.h"
#include "connection/widgets/UnitLogin.h"
#include "connection/UnitOnlineClient.h"
#include "connection/UnitOnlineObjContainer.h"
#include "connection/UnitOvantErrors.h"
#include "connection/UnitRegContainer.h"
#include "controls/UnitResImages.h"
#include "core/base/Exception.h"
#include "core/SDK/IniFiles.h"
#include "core/SDK/UnitIniFile.h"
#include "core/UnitErrorGuard.h"
#include "core/UnitLog.h"
#include "core/UnitOvantHandler.h"
#include "core/base/UnitDbBridges.h"
#include "core/base/UnitOvantSystem.h"
#include "core/base/UnitStoreCheck.h"
#include "core/base/UnitStrUtils.h"
#include "core/widgets/UnitExDialogs.h"
#include "messenger/UnitAutoAway.h"
#include "messenger/UnitControlNotepad.h"
#include "messenger/UnitFormNewMyNote.h"
#include "messenger/UnitContactListService.h"
#include "messenger/UnitFormNotepad.h"
#include "messenger/UnitHistory.h"
#include "messenger/UnitInformer.h"
#include "messenger/UnitMessengerDefaults.h"
#include "messenger/UnitNoteHotMenus.h"
#include "messenger/UnitSMControl.h"
#include "messenger/UnitUnknownMsgStore.h"
#include "messenger/UnitUserHistoryDatabase.h"
#include "phone/UnitSipPhoneCtrl.h"
#include "shell/UnitAutoUpdater.h"
#include "shell/UnitCatalogsWiring.h"
#include "shell/UnitCloseAll.h"
#include "shell/UnitCmdLineSwitches.h"
#include "shell/UnitConnectionWiring.h"
#include "shell/UnitControlsWiring.h"
#include "shell/UnitCoreWiring.h"
#include "shell/UnitMessengerWiring.h"
#include "terminal/UnitTarskCatalogs.h"
#include "terminal/UnitTarskTerminal.h"
#include "shell/UnitForumsWiring.h"
#include "shell/UnitPhoneWiring.h"
#include "shell/UnitTerminalWiring.h"
#include "shell/UnitFormContact.h"
#include "shell/UnitOvantFormMessages.h"
#include "shell/UnitRunEnd.h"
#include "catalogs/UnitEditGroupElements.h"
#include "connection/UnitSecretStore.h"
#include "shell/UnitConnectionSettings.h"
#include "shell/UnitSettingsApply.h"
#include "shell/UnitSettingsBinding.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QSessionManager>
#include <QTimer>

#include <utility>

namespace {

// Set at the start of the constructor and cleared near the end of the destructor. The free Get
// functions below go through it and return null while no form exists.
TOvantForm *gOvantForm = nullptr;

// What the switches of a command line open in this program. "-PHONE" opens the phone
// once the soft-phone controller exists, and a "callto:" argument (a desktop's call link
// handed to the program) goes the way of a clicked call link.
// A terminal's switch opens what the contact window's "Открыть" offers: the grain
// market's terminal; the other kinds' items are hidden there, so their switches fail
// as their items' own errors and open nothing.
TCmdLineActions ContactWindowActions(TFormContact &contacts) {
  // The contact window is captured by reference, so the actions may be used only while it lives;
  // the callers build them afresh for each command line.
  TCmdLineActions actions;
  actions.ShowContacts = [&contacts] { contacts.ShowContacts(); };
  actions.ShowNotepad = [] { ShowNotepad(); };
  actions.OpenNote = [](std::int32_t id) { OpenNoteOrTell(id); };
  // Left unset while there is no soft-phone controller, so the switch has no action to run.
  if (SipPhoneCtrl()) actions.ShowPhone = [] { SipPhoneCtrl()->ShowPhone(QString(), nullptr); };
  actions.OpenTerminal = [](const QString &kind) {
    if (kind != QLatin1String(kTarskKindName))
      throw Exception(QStringLiteral("Терминал \"%1\" в программе не установлен").arg(kind));
    if (!OpenTerminal(kind)) throw Exception(QStringLiteral("Терминал \"%1\" не открылся").arg(kind));
  };
  actions.OpenCallLink = [](const QString &link) {
    SendAppEvent(evLinkClicked, 0, 0, TEventData::Of(link));
  };
  return actions;
}

constexpr int kCatalogMain = 3;
constexpr int kCatalogNews = 24;

const QString kTitle = QString::fromUtf8(kApplicationTitle);

// Qt keeps override cursors on a stack, so each call with true needs exactly one with false.
// Without a QApplication there is no cursor to set and the call does nothing.
void SetBusyCursor(bool busy) {
  if (!qobject_cast<QApplication *>(QCoreApplication::instance())) return;
  if (busy) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

}  // namespace

TOvantForm *GetOvantForm() {
  return gOvantForm;
}
TOnlineObjContainer *GetOnlineObjContainer() {
  return gOvantForm ? gOvantForm->OnlineObjs() : nullptr;
}
TOvantCatalogRcv *GetCatalogReceiver() {
  return gOvantForm ? gOvantForm->CatalogReceiver() : nullptr;
}
TFormContact *GetContactWindow() {
  return gOvantForm ? gOvantForm->ContactWindow() : nullptr;
}

std::uint16_t GetProgramBuildNumber() {
  std::uint16_t major = 0, minor = 0, release = 0, build = 0;
  GetFileVersion(QCoreApplication::applicationFilePath(), major, minor, release, build);
  return build;
}

QString UnscrambleServerPassword(const QByteArray &stored) {
  const QByteArray plain = XorWithMachineCode({}, stored);
  // The password ends at the first zero byte and the rest is padding to ignore: "abc", a zero and
  // two more bytes give "abc". Without a zero byte the whole array is taken.
  const qsizetype end = plain.indexOf('\0');
  return AnsiToWide1251(end < 0 ? plain : plain.left(end));
}

QString FormatConnectionError(const QString &prefix, int code, const QString &text) {
  // The text is inserted last, so a "%1" inside a server's message is not taken for a place to
  // fill.
  return QStringLiteral("%1. Ошибка[%2] \"%3\".").arg(prefix).arg(code).arg(text);
}

// ---------------------------------------------------------------------------------------
// Start-up

TOvantForm::TOvantForm(TOvantFormMessages *messages, TOvantFormOptions options)
    : options_(std::move(options)), messages_(messages) {
  // Published before Construct, because code called during the start-up may already ask for the
  // form through the Get functions.
  gOvantForm = this;
  Construct();
}

void TOvantForm::Step(const char *label) {
  const QString text = QString::fromUtf8(label);
  // Steps taken before the log is acquired reach OnStep alone; so do steps after it is given back.
  if (log_) WriteLog(text);
  if (options_.OnStep) options_.OnStep(text);
}

void TOvantForm::ShowError(const QString &text) const {
  if (options_.ShowError) {
    options_.ShowError(text);
  } else {
    ExMessageDlg(nullptr, text, mtError, MsgButtons(mbOK));
  }
}

// A set OnTerminate replaces the run-end request and does not receive the exit code. In either
// case the callers return by themselves afterwards; the start-up does so right after each failure.
void TOvantForm::Terminate(int exitCode) {
  if (options_.OnTerminate) {
    options_.OnTerminate();
    return;
  }
  RequestRunEnd(exitCode);
}

// Each service is created after the ones it is given. An early return leaves the later members
// null, which is why FreeServices tests pointers and flags before it uses them. The two wirings
// made first are also the last to go.
void TOvantForm::Construct() {
  coreWiring_ = std::make_unique<TCoreWiring>();
  controlsWiring_ = std::make_unique<TControlsWiring>();
  Step("Старт: заголовок");
  QCoreApplication::setApplicationName(kTitle);
  // The line is only stored here. It is acted on when OnUserChanged has prepared the user's data,
  // since most switches need the contact window.
  if (messages_) messages_->SetPendingCommandLine(GetCommandLineText());
  dataFolder_ = AddTrailingBackslash(options_.DataFolder.isEmpty() ? GetDataFolder() : options_.DataFolder);

  Step("Старт: AcquireInformers");
  TInformers *informers = AcquireInformers();
  informersAcquired_ = true;
  informers->OnClick = [this](QObject *) { TrayClick(); };
  informers->OnNoInformerDblClick = [this](QObject *) { TrayDoubleClick(); };

  Step("Старт: AcquireLog");
  log_ = AcquireLog();
  const QString logName = dataFolder_ + QLatin1String(LogFile);
  QDir().mkpath(dataFolder_);
  // Without a writable log the run ends with code 1 before any database is touched.
  if (!log_->Open(logName, kLogCapKB, QString())) {
    ShowError(QStringLiteral("Нет доступа к файлу \"%1\"").arg(logName));
    Terminate(1);
    return;
  }
  GuardBoundary("TOvantForm.Create", [] {
    WriteLog(GetSystemInfoText() + QStringLiteral("; ") +
             GetFileVersionText(QCoreApplication::applicationFilePath()));
  });

  Step("Старт: шина событий");
  TOvantEvents::AttachHandler(nullptr);
  busAttached_ = true;

  Step("Старт: TOnlineObjContainer");
  onlineObjs_ = std::make_unique<TOnlineObjContainer>();

  Step("Старт: AcquireResourceImages");
  images_ = AcquireResourceImages();
  catViewContainer_ = std::make_unique<TBaseCatContainer>();

  iniFileName_ = options_.IniFileName.isEmpty() ? GetIniFileName() : options_.IniFileName;
  useServerListFromSettings_ = true;

  Step("Старт: AcquireOnlineClient");
  onlineClient_ = AcquireOnlineClient();
  onlineClient_->OnHello = [](TIdJob *, std::int32_t, std::int32_t, std::int32_t serverTime) {
    GuardBoundary("OnOvantCenterRcvHello", [serverTime] {
      WriteLog(QStringLiteral("НАЧАЛО СЕССИИ. ВРЕМЯ НА СЕРВЕРЕ=%1 ВРЕМЯ НА ЛОКАЛЬНОЙ МАШИНЕ=%2, BIAS=%3")
                   .arg(serverTime)
                   .arg(GetUtcUnixTime())
                   .arg(GetTimeZoneBias(), 0, 'f', 6));
    });
  };
  onlineClient_->OnLog = [](QObject *, const QString &text) { WriteLog(text); };
  onlineObjs_->SetClient(onlineClient_);

  Step("Старт: TBaseCatalogClient");
  catalogClient_ = std::make_unique<TBaseCatalogClient>();
  catalogClient_->SetDataFolder(dataFolder_);
  catalogClient_->OnLog = [](QObject *, const QString &text) { WriteLog(text); };
  catViewContainer_->SetCatalogClient(catalogClient_.get());
  // users_ stays null if the catalogue under this id is of another type, so the code below tests
  // it before use.
  users_ = dynamic_cast<TCatalogUsers *>(
      catalogClient_->GetOrCreateCatalog(cidUsers, &CreateCatalogOf<TCatalogUsers>));
  SetUsersCatalog(users_);
  RegisterTarskCatalogs(*catalogClient_);

  // A run that ended cleanly closed its stores whole: this start opens them without
  // reading every page and has them read once it is up. The marker is taken away at
  // once, so a run that ends otherwise leaves none for the next start.
  const QString marker = dataFolder_ + QLatin1String(kCleanEndMarker);
  // Both conditions count. A marker that exists but cannot be removed is treated as an unclean
  // end, because it would survive this run and vouch for it even after a crash.
  previousEndClean_ = QFile::exists(marker) && QFile::remove(marker);
  if (!previousEndClean_)
    WriteLog(QStringLiteral(
        "Нет отметки о штатном завершении: базы данных проверяются целиком при открытии"));

  Step("Старт: CheckDatabase");
  // Starts as false, so the start-up goes on only if the check really ran and succeeded.
  bool databaseOk = false;
  catalogClient_->WithBridge(
      [&](TADOSimpleBridge &bridge) { databaseOk = CheckDatabase(bridge, dbkCatalog); });
  if (!databaseOk) {
    Terminate(1);
    return;
  }
  // From here on the flag can only drop to false, through a failed CheckDatabase or through damage
  // found in the background. The destructor writes the clean-end marker only if it is still true.
  storesSound_ = true;

  Step("Старт: картинки каталогов");
  catViewContainer_->UseProgramImages();
  GuardBoundary("TOvantForm.Create", [this] {
    const auto image = [this](int catalogId, int frame) {
      // No factory is passed, so the result may be null and such a catalogue is skipped. The guard
      // around the four calls keeps a failure here from ending the start-up.
      if (TBaseCatalog *catalog = catalogClient_->GetOrCreateCatalog(catalogId, nullptr))
        catalog->SetImageIndex(images_->GetImageIndex(QStringLiteral("CATALOG_MAIN"), frame));
    };
    image(kCatalogMain, 0);
    image(cidOrgs, 1);
    image(cidUsers, 2);
    image(kCatalogNews, 9);
  });

  Step("Старт: TRegContainer");
  // users_ is read at each lookup rather than copied, so once FreeServices sets it to null the
  // lookup answers null too.
  regContainer_ = std::make_unique<TRegContainer>([this](std::int32_t id) -> TUserElement * {
    return users_ ? users_->GetUser(id) : nullptr;
  });
  regContainer_->OnUserChanged = [this](TTrader *trader) {
    GuardBoundary("TOvantForm.OnUserChanged", [&] { OnUserChanged(trader); }, this);
  };
  regContainer_->OnTraderRefreshed = [this](TTrader *trader) {
    // The container reports the first decision for nobody (the demo user again) as a
    // refresh; for the program it is the first user change all the same.
    if (!contactWindow_) {
      GuardBoundary("TOvantForm.OnUserChanged", [&] { OnUserChanged(trader); }, this);
      return;
    }
    GuardBoundary("TOvantForm.OnActiveTraderPwdChanged", [&] { OnActiveTraderPwdChanged(trader); },
                  this);
  };

  Step("Старт: TOvantCatalogRcv");
  catalogReceiver_ = std::make_unique<TOvantCatalogRcv>();
  catalogReceiver_->SetCatalogClient(catalogClient_.get());
  catalogReceiver_->ActivateGroup(0);
  catalogReceiver_->OnLog = [](TOvantCatalogRcv *, const QString &text) { WriteLog(text); };
  catalogReceiver_->SetClient(onlineClient_);
  onlineClient_->AddScrObject(catalogReceiver_.get());

  SetTrayHint(QStringLiteral("запускается \"%1\"").arg(kTitle));
  SetBusyCursor(true);
  {
    // Whatever leaves the rest of the start-up, the cursor and the hint come back.
    TScopeExit restore([] {
      SetBusyCursor(false);
      SetTrayHint(kTitle);
    });
    WriteLog(QStringLiteral("Запустились"));
    Step("Старт: LoadColors");
    LoadColors(iniFileName_);
    Step("Старт: LoadServerSettings");
    LoadServerSettings();
    // Changed connection settings take effect at once: the options re-read them here.
    SettingsTargets().Client = onlineClient_;
    OnConnectionSettingsChanged = [this] { LoadServerSettings(); };
    WriteLog(QStringLiteral("Программа запущена"));

    Step("Старт: перехват исключений и подсказок");
    if (messages_) {
      messages_->OnCommandLine = [this] {
        WriteLog(QStringLiteral("UM_COMMANDLINE ") + messages_->PendingCommandLine());
        // Before the contact window exists the pending line is kept and only the login is started;
        // OnUserChanged processes the line later. Once the window exists, the line is processed
        // here and cleared so that it does not act twice.
        if (contactWindow_) {
          // With none acting, a second start shows the contact window.
          AppProcessCurrentCmdLine(messages_->PendingCommandLine(), true,
                                   ContactWindowActions(*contactWindow_));
          messages_->SetPendingCommandLine(QString());
        } else {
          ::StartLogin(*regContainer_);
        }
        RecreateTrayIcon();
      };
      messages_->OnRunSignIn = [this] { RunRegistration(); };
      messages_->OnCloseRequest = [this] {
        // A start-up box still waits for its answer (the sign-in's database check): the
        // run ends without it, and the start-up's steps after it never run, so there is
        // nothing to close and no settings that were read to save.
        if (const TRunEnd *end = TRunEnd::Current(); end && end->StartupBoxOpen()) {
          WriteLog(QStringLiteral("Закрытие во время запуска"));
          RequestRunEnd(0);
          return true;
        }
        return CloseAll(nullptr, false);
      };
    }
    // Session events exist only in a GUI application. A refused close-all cancels the end of the
    // session.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
      QObject::connect(app, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &session) {
        if (!QueryEndSession()) session.cancel();
      });
    }
    connectionWiring_ = std::make_unique<TConnectionWiring>(*catalogClient_, [this] {
      // The run ends only if every window agreed to close; a refusal leaves the program running.
      if (CloseAll(nullptr, false)) Terminate();
    });

    Step("Старт: OvantEvents");
    events_ = new TOvantEvents(this);
    events_->OnEvent = [this](QObject *, TMessage &message) { HandleEvent(message); };
  }
  // Up once the event loop turns: the checks of the stores opened so far start then.
  QTimer::singleShot(0, this, [this] { StartStoreChecks(); });
}

void TOvantForm::StartLogin() {
  // The login form asks the account server through the message server first: until a
  // user is registered that connection is the demo user's, with the demo password.
  if (!regContainer_->ActiveTrader()) UseDemoCredentials();
  ::StartLogin(*regContainer_);
}

void TOvantForm::UseDemoCredentials() {
  // Read from the file at each call, so a changed demo password is picked up at the next use. A
  // missing key gives the built-in default.
  const QString demo = TIniFile(iniFileName_).ReadString(
      kConnectingSection, kDemoPasswordKey, QString::fromLatin1(kDemoPasswordDefault));
  onlineClient_->SetUser(kRegDemoUserId, demo);
}

// Opens a store through the common check and fills in the dialogs the options left unset: for
// errors first the store dialogs' own function, then the form's, then the default. After a clean
// end the full read is postponed to the background. It serves the catalogue at start-up and,
// through the hook set in EnsureContactWindow, the history databases.
bool TOvantForm::CheckDatabase(TADOSimpleBridge &bridge, int kind) {
  TDatabaseCheckUi ui = options_.DatabaseUi;
  const TDatabaseCheckUi defaults = DefaultDatabaseCheckUi();
  if (!ui.ShowError) ui.ShowError = options_.ShowError ? options_.ShowError : defaults.ShowError;
  if (!ui.AskYesNo) ui.AskYesNo = defaults.AskYesNo;
  if (!ui.Interrupted) ui.Interrupted = defaults.Interrupted;
  // Damage the open's first statements meet is still found there (and the user asked);
  // the rest of the file is read later.
  const bool later = previousEndClean_;
  bridge.SetWholeFileCheck(!later);
  const bool ok = ::CheckDatabase(bridge, kind, ui);
  // Put back to the full check, so the shortened one applies to this opening alone.
  bridge.SetWholeFileCheck(true);
  if (!ok) {
    // One failed store is enough to withhold the marker for the whole run.
    storesSound_ = false;
  } else if (later) {
    // Queued only when the opening succeeded; after a full check there is nothing left to read
    // later.
    ScheduleStoreCheck(bridge.FileName(), kind);
  }
  return ok;
}

void TOvantForm::ScheduleStoreCheck(const QString &fileName, int kind) {
  // The kind is remembered by file name because the background check reports only the name, and
  // the damage message needs the kind.
  checkedKinds_[fileName] = kind;
  // Until the event loop turns, the names just wait in a list. StartStoreChecks passes each
  // through this method again, this time with up_ set, so it goes on to the checker.
  if (!up_) {
    pendingChecks_ << fileName;
    return;
  }
  if (!storeCheck_) {
    storeCheck_ = std::make_unique<TStoreCheck>(
        [this](const QString &file, TStoreCheckResult result, const QString &detail) {
          // The result is queued to the form's thread, where it may write state and show a box.
          // With the form as context, Qt drops calls still waiting when the form is destroyed.
          QMetaObject::invokeMethod(
              this, [this, file, result, detail] { StoreCheckDone(file, result, detail); },
              Qt::QueuedConnection);
        });
  }
  WriteLog(QStringLiteral("Проверка базы данных \"%1\" в фоне").arg(fileName));
  storeCheck_->Add(fileName);
}

void TOvantForm::StartStoreChecks() {
  // Set before the loop: otherwise ScheduleStoreCheck would put every name back into the waiting
  // list. The list is emptied first, so nothing is scheduled twice.
  up_ = true;
  for (const QString &fileName : std::exchange(pendingChecks_, {}))
    ScheduleStoreCheck(fileName, checkedKinds_[fileName]);
}

void TOvantForm::StoreCheckDone(const QString &fileName, TStoreCheckResult result,
                                const QString &detail) {
  GuardBoundary(
      "TOvantForm.StoreCheckDone",
      [&] {
        switch (result) {
          case TStoreCheckResult::Sound:
            WriteLog(QStringLiteral("База данных \"%1\" проверена: повреждений нет").arg(fileName));
            break;
          // A check that could not run says nothing about the store, so it is logged and the
          // clean-end marker stays possible.
          case TStoreCheckResult::NotChecked:
            WriteLog(QStringLiteral("База данных \"%1\" не проверена: %2").arg(fileName, detail));
            break;
          case TStoreCheckResult::Damaged: {
            // Clearing the flag is what makes the message true: without a marker the next start
            // reads the stores whole while opening them.
            storesSound_ = false;
            const QString text =
                QStringLiteral(
                    "База данных %1 повреждена (\"%2\": %3).\r\nПри следующем запуске "
                    "программа проверит её и предложит отремонтировать.")
                    .arg(DatabaseKindName(checkedKinds_[fileName]), fileName, detail);
            WriteLog(text);
            ShowError(text);
            break;
          }
        }
      },
      this);
}

// Runs at start-up and again whenever the connection settings change. It needs the online client
// and the catalogue client, as the server list setting comes from the catalogues.
void TOvantForm::LoadServerSettings() {
  TIniFile ini(iniFileName_);
  LoadConnectionSettings(*onlineClient_, ini, catalogClient_->GetSettingText(kOvantServersSetting),
                         SecretStore());
  onlineClient_->SetClientBuild(GetProgramBuildNumber());
  useServerListFromSettings_ =
      ini.ReadBool(QStringLiteral("Ovant_Settings"), QStringLiteral("AutoSetOvantServers"), true);
}

void TOvantForm::LoadColors(const QString &iniFileName) {
  ReadColorSettings(TIniFile(iniFileName), RowColors());
}

// ---------------------------------------------------------------------------------------
// The user change

void TOvantForm::OnUserChanged(TTrader *trader) {
  // Taken before SetUser below replaces it, so the event carries both ids: the user being left and
  // the one coming.
  const std::int32_t oldId = onlineClient_->UserId();
  const std::int32_t newId = regContainer_->GetUserId();
  SendAppEvent(evUserChanging, oldId, newId);
  // Each user has a profile of his own: id 1234 gives "1234/profile.ini" in the data folder. The
  // path changes after the event, so listeners to evUserChanging still run under the former path,
  // and before the rights are read below.
  SetSettingsFilePath(dataFolder_ + QString::number(newId) + QStringLiteral("/profile.ini"));
  onlineObjs_->SetUserChanging(true);
  TIniFileHolder ini;
  // The guard clears the flag on every way out of the method. It is still set while the contact
  // window signs in, because the inner block ends first.
  TScopeExit userChanged([this] { onlineObjs_->SetUserChanging(false); });
  WriteLog(QStringLiteral("OnUserChanging"));
  if (trader) trader->Rights = ini->GetString(QStringLiteral("rightstr"), QString());
  EnsureAutoUpdater();
  HideTrayBalloon();
  {
    // Even when binding the user fails, a contact window signs in for him.
    TScopeExit signIn([this] {
      EnsureContactWindow();
      contactWindow_->ContactList().SignIn();
    });
    if (trader) {
      // The credentials are in place before the inner block ends, and its end runs SignIn, so the
      // login uses the new user's id and password.
      onlineClient_->SetUser(trader->UserId, UnscrambleServerPassword(trader->ServerPassword));
      WriteLog(QStringLiteral("New User is %1").arg(trader->UserId));
    } else {
      UseDemoCredentials();
      WriteLog(QStringLiteral("New User is Demo"));
    }
    // Drops what was registered for the former user. The catalogue receiver serves every user and
    // is added again at once, before the sign-in can bring catalogue data.
    onlineClient_->ClearScrObjects();
    onlineClient_->AddScrObject(catalogReceiver_.get());
    catalogClient_->SetCurrentUserID(newId);
    if (users_) users_->ResetAllPresence();
  }
  // The start's own switches act once the user's data is there; the line is used up.
  if (contactWindow_ && messages_) {
    // With false there is no fallback: a start without switches does not bring up the contact
    // window by itself, unlike a second start. The line is cleared, so the next user change does
    // not repeat it.
    AppProcessCurrentCmdLine(messages_->PendingCommandLine(), false,
                             ContactWindowActions(*contactWindow_));
    messages_->SetPendingCommandLine(QString());
  }
  GuardBoundary("TOvantForm.OnCheckUpdate", [this] { OnCheckUpdate(); });
}

void TOvantForm::EnsureAutoUpdater() {
  // The updater is made once and kept across user changes.
  if (autoUpdater_) return;
  autoUpdater_ = std::make_unique<TAutoUpdater>();
  autoUpdater_->CheckHandler = [this](TAutoUpdater &updater) {
    CheckForUpdate(updater, catalogClient_->GetSettingText(QString::fromLatin1(kControlVersionSetting)),
                   GetProgramBuildNumber());
  };
  autoUpdater_->CloseAll = [this](QWidget *excluded) { return CloseAll(excluded, false); };
  autoUpdater_->Terminate = [this] { Terminate(); };
  // Given the settings file, it runs its first check.
  autoUpdater_->SetIniFile(iniFileName_);
}

void TOvantForm::OnCheckUpdate() {
  if (autoUpdater_) autoUpdater_->Check();
}

void TOvantForm::OnActiveTraderPwdChanged(TTrader *trader) {
  WriteLog(QStringLiteral("OnActiveTraderPwdChanged"));
  // The user stays the same, so only the credentials are replaced. Profile, windows and catalogues
  // are left alone, in contrast to OnUserChanged.
  if (trader) onlineClient_->SetUser(trader->UserId, UnscrambleServerPassword(trader->ServerPassword));
}

void TOvantForm::RunRegistration() {
  if (!regContainer_->ActiveTrader()) ::StartLogin(*regContainer_);
}

void TOvantForm::TrayClick() {
  // A single click does something only until a trader has been decided; after that the double
  // click handles the window.
  if (!regContainer_->TraderSet()) ::StartLogin(*regContainer_);
}

void TOvantForm::TrayDoubleClick() {
  if (!regContainer_->TraderSet()) {
    ::StartLogin(*regContainer_);
  } else if (contactWindow_) {
    // A window that is shown and active gets hidden. One that is hidden, or shown behind other
    // windows, is asked to show, so the double click does not hide a window the user was not
    // working in.
    contactWindow_->SetShown(!(contactWindow_->IsShown() && contactWindow_->isActiveWindow()));
  } else {
    RunRegistration();
  }
}

// Creates the contact window and everything that hangs on it, once. The order matters: the wirings
// take the window by reference, the history's hooks come next, and PrepareLogin follows when all
// is connected. FreeServices removes the wirings before the window for the same reason.
void TOvantForm::EnsureContactWindow() {
  if (contactWindow_) return;
  TFormContact::TServices services;
  services.Client = onlineClient_;
  services.Catalogs = catalogClient_.get();
  services.Users = users_;
  services.OnlineObjs = onlineObjs_.get();
  services.CatContainer = catViewContainer_.get();
  // The services call back into the form, so they are usable only while it lives; FreeServices
  // destroys the window before the members these functions use.
  services.CloseAll = [this](bool keepContactWindow) { return CloseAll(nullptr, keepContactWindow); };
  services.Terminate = [this] { Terminate(); };
  services.RunSignIn = [this] { RunRegistration(); };
  services.ShowChangeUser = [this] {
    ::ShowChangeUser(*regContainer_, [this] { return CloseAll(nullptr, true); });
  };
  contactWindow_ = std::make_unique<TFormContact>(std::move(services));
  catalogsWiring_ = std::make_unique<TCatalogsWiring>(*contactWindow_, *catalogReceiver_);
  messengerWiring_ =
      std::make_unique<TMessengerWiring>(*contactWindow_, *onlineObjs_, *regContainer_);
  forumsWiring_ = std::make_unique<TForumsWiring>(*contactWindow_, *onlineClient_, *catalogClient_,
                                                  *onlineObjs_, *regContainer_);
  phoneWiring_ = std::make_unique<TPhoneWiring>(*contactWindow_, *catalogClient_, onlineClient_, iniFileName_);
  terminalWiring_ = std::make_unique<TTerminalWiring>(
      *contactWindow_, *onlineClient_, *catalogClient_, *regContainer_, [this] {
        if (!regContainer_->TraderSet()) ::StartLogin(*regContainer_);
      });
  UserHistoryDatabase &history = contactWindow_->History().Database();
  // Set before PrepareLogin, so a history database opened from then on goes through the same
  // check, background reading and soundness flag as the catalogue.
  history.SetOpenDatabaseChecked([this](TADOSimpleBridge &bridge, const QString &kind) {
    return CheckDatabase(bridge, DatabaseKindOf(kind));
  });
  // The user was told that the program closes: it does, before it goes online without
  // the history.
  history.OnTerminate = [this](const QString &reason) {
    WriteLog(reason);
    Terminate(1);
  };
  contactWindow_->PrepareLogin();
}

void TOvantForm::HandleEvent(TMessage &message) {
  switch (message.Msg) {
    case evConnectionStateChanged:
      // The tray icon is animated while either bit is set, going online or reconnecting. Any other
      // state stops it.
      SetTrayAnimate((onlineClient_->State() & (kOnlineGoingOnline | kOnlineReconnecting)) != 0);
      break;
    case evConnectionLost:
    case evGoOnlineFailed:
      ConnectionProblem(message);
      break;
    default:
      break;
  }
}

void TOvantForm::ConnectionProblem(const TMessage &message) {
  WriteLog(QStringLiteral("OnOvantCenterNeedReconnect"));
  // Closing or changing the user is no news to report.
  if (closingCounter_ > 0) return;
  SetTrayAnimate(false);
  const auto kind = static_cast<TErrorSource>(message.WParam);
  const auto code = static_cast<std::int32_t>(message.LParam);
  const bool lost = message.Msg == evConnectionLost;
  // Codes 17 and 44 from the server mean that the user is at work on another computer. Automatic
  // away is switched off then. The source is part of the test because the same number from another
  // source takes the general branch.
  if (kind == esServer && (code == 17 || code == 44)) {
    QString caption;
    if (users_) users_->GetCurrentUserCaption(caption);
    const QString text =
        lost ? QStringLiteral("Разрыв соединения. Пользователь %1 работает в системе с другого комьютера.").arg(caption)
             : QStringLiteral("Не удалось выйти в сеть. Пользователь %1 работает системе с другого комьютера.").arg(caption);
    ShowTrayBalloon(kTitle, text, true, nullptr, 10);
    if (contactWindow_) contactWindow_->ContactList().Dispatcher().AutoAway().SetActive(false);
  } else if (kind == esServer && code == 11) {
    // The server refused the password, so an error text alone would not help: the user is sent to
    // sign in again.
    PasswordRejected();
  } else {
    const QString text = FormatConnectionError(QStringLiteral("Не удалось выйти в сеть"), code,
                                               GetJobErrorText(kind, code, onlineClient_->LastErrorText()));
    WriteLog(text);
    // A failed attempt to go online is shown in a balloon, a lost connection is only logged. Code
    // 5 after evGoOnlineFailed therefore gives a log line and a balloon, after evConnectionLost
    // just the log line.
    if (!lost) ShowTrayBalloon(kTitle, text, true, nullptr, 10);
  }
}

void TOvantForm::PasswordRejected() {
  ShowTrayBalloon(QStringLiteral("Пароль в системе не принят"),
                  QStringLiteral("Для продолжения работы необходимо пройти авторизацию"), false, nullptr,
                  10);
  RestartLogin(*regContainer_);
}

// ---------------------------------------------------------------------------------------
// Close-all

bool TOvantForm::CloseAll(QWidget *excluded, bool keepContactWindow) {
  // A close-all inside another one (while it pumps messages) must not end the outer
  // one's quiet time when it returns.
  ++closingCounter_;
  TScopeExit leave([this] { --closingCounter_; });
  // Listeners are asked before any window is touched, so a refusal here leaves everything open.
  // The first parameter is 1 when the contact window is to stay.
  if (SendAppEventUntilHandled(evQueryCloseAll, keepContactWindow ? 1 : 0, 0) != 0) {
    WriteLog(QStringLiteral("CloseAll refused by a listener"));
    return false;
  }
  QWidget *contact = contactWindow_.get();
  const QList<QWidget *> order =
      CloseAllOrder(ProgramForms(), QApplication::activeWindow(), excluded, [&](QWidget *form) {
        // Picks the forms that stay: a login form in every case, the contact window and its
        // history only when the caller keeps the contact window, as for a change of user.
        return (keepContactWindow && form == contact) || dynamic_cast<TFormLogin *>(form) ||
               (contact && form == &contactWindow_->History() && keepContactWindow);
      });
  for (QWidget *form : order) {
    bool closed = true;
    const bool ran = GuardBoundary("CloseAll", [&] {
      WriteLog(QStringLiteral("Try Close Form %1 %2")
                   .arg(form->objectName(), QString::fromLatin1(form->metaObject()->className())));
      closed = CloseFormQuietly(form);
    });
    // Only a refusal stops the close-all; a form whose closing failed with an error is passed
    // over, so it cannot block the end of the run. Windows closed before a refusal stay closed.
    if (ran && !closed) {
      WriteLog(QStringLiteral("CloseAll refused by %1").arg(form->objectName()));
      return false;
    }
  }
  // Saved only after every window has agreed, and only for a signed-in trader whose contact window
  // is about to go.
  if (regContainer_->ActiveTrader() && !keepContactWindow && contactWindow_)
    GuardBoundary("TContactList.SaveSettings", [this] { contactWindow_->ContactList().SaveSettings(); });
  SendAppEvent(evAllClosed, 0, 0);
  // Comes after the windows, so jobs they queued while closing still get the waiting time. Keeping
  // the contact window also keeps the connection.
  WaitForConnection(!keepContactWindow);
  return true;
}

// Waits until the active client has no jobs left and no finished ones remain to be handed back.
// With disconnect set, a disconnect job is queued behind the others first, so the work before it
// can still finish. Returns at once when there is no connection.
void TOvantForm::WaitForConnection(bool disconnect) {
  if (!onlineClient_ || !onlineClient_->IsConnected()) return;
  if (disconnect) {
    // The end of this connection is on request: nothing is to reconnect it.
    onlineClient_->SetAutoReconnect(false);
    onlineClient_->AddJob(std::make_unique<TIdDisconnectJob>());
  }
  QElapsedTimer elapsed;
  elapsed.start();
  do {
    TIdBaseClient *active = onlineClient_->ActiveClient();
    if (!active || (active->GetJobCount() <= 0 && onlineClient_->HandBackCount() == 0)) return;
    // The hand-back of finished jobs depends on the event loop, so a plain sleep would run into
    // the time limit. User events are processed as well, which is why CloseAll can be entered
    // again from here.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (QCoreApplication::closingDown()) return;
  } while (elapsed.elapsed() <= options_.ConnectionWaitMs);
  if (disconnect) {
    GuardBoundary("WaitForConnection", [this] {
      // The queued disconnect did not get its turn in time, so the connection is cut directly. A
      // caller that keeps the connection gets only the log line.
      if (TIdBaseClient *active = onlineClient_->ActiveClient()) active->Disconnect();
    });
  }
  WriteLog(QStringLiteral("TIMEOUT OvantCenter WaitFor"));
}

bool TOvantForm::QueryEndSession() {
  // A refusal leaves the program running and makes the caller cancel the end of the session.
  if (!CloseAll(nullptr, false)) return false;
  WriteLog(QStringLiteral("System shutdown."));
  Terminate();
  return true;
}

// ---------------------------------------------------------------------------------------
// Destruction

TOvantForm::~TOvantForm() {
  // Before the stores close: a check still reading one is interrupted, and none is told.
  storeCheck_.reset();
  // Cleared only if it still points at this form's client, so a target set by someone else is left
  // alone. It is done before the client is released.
  if (SettingsTargets().Client == onlineClient_) SettingsTargets().Client = nullptr;
  OnConnectionSettingsChanged = nullptr;
  GuardBoundary("TOvantForm.Destroy", [this] { FreeServices(); }, this);
  // Every store is closed now: the next start may open them without reading them whole.
  if (storesSound_) {
    // Opening for writing creates the file and nothing is written into it, since the next start
    // tests only whether it exists. A start-up that failed the catalogue check does not get here.
    QFile marker(dataFolder_ + QLatin1String(kCleanEndMarker));
    if (!marker.open(QIODevice::WriteOnly))
      WriteLog(QStringLiteral("Отметка о штатном завершении не записана: ") + marker.errorString());
  }
  // The message object outlives the form, and its handlers captured this; the reset removes them
  // together with any pending command line.
  if (messages_) *messages_ = TOvantFormMessages();
  if (gOvantForm == this) gOvantForm = nullptr;
  Step("Освобождение: ReleaseLog");
  // The log goes last because Step and the guarded steps before it write to it. The pointer is
  // cleared first, so a later Step no longer uses it.
  if (log_) {
    log_ = nullptr;
    ReleaseLog();
  }
}

// Takes the services down in an order where nothing loses what it still uses: incoming calls stop
// first, then the windows go, then the containers, and the shared clients and images at the end.
// It also serves a start-up that broke off early, so pointers may be null here.
void TOvantForm::FreeServices() {
  if (log_) WriteLog(QStringLiteral("Memory gona be free"));
  connectionWiring_.reset();
  // The handler is emptied now although the object is deleted near the end, so events sent during
  // the release no longer reach HandleEvent.
  if (events_) events_->OnEvent = {};
  // Each step fails alone; its label and message go to the log.
  const auto step = [this](const char *label, auto &&action) {
    Step(label);
    GuardBoundary(label, action, this);
  };
  // Nothing a job completion or a pushed message reaches may go while the connection
  // threads and the hand-back still run.
  if (onlineClient_) {
    step("OnlineClient.Shutdown() ", [this] {
      // The registered objects and handlers are removed before Shutdown, so data arriving while it
      // runs finds no receiver about to be destroyed. The client object itself is given back
      // further down, as the windows and containers still refer to it.
      onlineClient_->ClearScrObjects();
      onlineClient_->OnRcvNemb = nullptr;
      onlineClient_->OnHello = nullptr;
      onlineClient_->Shutdown();
    });
  }
  if (autoUpdater_) step("AutoUpdater.Free() ", [this] { autoUpdater_.reset(); });
  if (informersAcquired_) {
    Step("ReleaseInformers() ");
    // The flag, not the pointer, records that this form owes a release. The handlers captured this
    // and are removed first, since the informers are shared and may stay alive.
    informersAcquired_ = false;
    if (TInformers *informers = GetInformers()) {
      informers->OnClick = nullptr;
      informers->OnNoInformerDblClick = nullptr;
    }
    ReleaseInformers();
  }
  step("FormContact.Free() ", [this] {
    if (!contactWindow_) return;
    // The terminal windows sign out of the registration and the online client first.
    terminalWiring_.reset();
    forumsWiring_.reset();
    phoneWiring_.reset();
    messengerWiring_.reset();
    catalogsWiring_.reset();
    // The stored objects went into its database.
    if (onlineObjs_) onlineObjs_->SetBridge(nullptr);
    if (catalogClient_) catalogClient_->SetHistoryBridge(nullptr);
    contactWindow_.reset();
  });
  // The receiver passes what it gets to the catalogue client, so it goes before that client.
  step("G..CatRcv.Free() ", [this] { catalogReceiver_.reset(); });
  step("FRegContainer.Free() ", [this] { regContainer_.reset(); });
  step("OnlineObjContainer.Free() ", [this] { onlineObjs_.reset(); });
  Step("UsersCatalog = nil");
  // The users catalogue belongs to the catalogue client, so the global pointer and users_ are
  // cleared before the client is destroyed below.
  SetUsersCatalog(nullptr);
  users_ = nullptr;
  step("CatalogClient.Free() ", [this] {
    // The view container lives a little longer than the client and must not keep a pointer to it.
    if (catViewContainer_) catViewContainer_->SetCatalogClient(nullptr);
    catalogClient_.reset();
  });
  if (onlineClient_) {
    Step("ReleaseOnlineClient() ");
    // Cleared before the release, so no later step finds a client that may be gone.
    onlineClient_ = nullptr;
    ReleaseOnlineClient();
  }
  step("RemoveRefRecourceImages() ", [this] {
    catViewContainer_.reset();
    if (images_) {
      images_ = nullptr;
      ReleaseResourceImages();
    }
  });
  step("OvantEvents.Free() ", [this] {
    // Deleted after the other services, because sending and receiving program events has to work
    // while they close.
    delete events_;
    events_ = nullptr;
  });
  controlsWiring_.reset();
  coreWiring_.reset();
}
