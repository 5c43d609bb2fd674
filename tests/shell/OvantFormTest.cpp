// The main form made in this process over a temporary data folder: the order in which it
// makes and frees its services, the start that cannot open its log, the demo user's
// sign-in, and the close-all with its veto, its refusing window and a nested run.
#include "shell/UnitOvantForm.h"

#include "catalogs/UnitBaseCatContainer.h"
#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogForums.h"
#include "catalogs/UnitCatalogID.h"
#include "connection/UnitOnlineClient.h"
#include "connection/UnitOnlineObjContainer.h"
#include "connection/UnitRegContainer.h"
#include "connection/widgets/UnitLogin.h"
#include "controls/UnitImageList.h"
#include "controls/UnitResImages.h"
#include "core/SDK/IniFiles.h"
#include "core/UnitOvantHandler.h"
#include "core/UnitWayUp.h"
#include "core/base/UnitDBSystem.h"
#include "core/base/UnitOvantSystem.h"
#include "messenger/UnitBlinkTrayIcon.h"
#include "messenger/UnitContactListService.h"
#include "messenger/UnitInformer.h"
#include "messenger/UnitMsgController.h"
#include "messenger/UnitSMControl.h"
#include "phone/UnitSipPhoneCtrl.h"
#include "shell/UnitFormContact.h"
#include "shell/UnitOvantFormMessages.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

const QStringList kStartOrder = {
    "Старт: заголовок",        "Старт: AcquireInformers",
    "Старт: AcquireLog",       "Старт: шина событий",
    "Старт: TOnlineObjContainer", "Старт: AcquireResourceImages",
    "Старт: AcquireOnlineClient", "Старт: TBaseCatalogClient",
    "Старт: CheckDatabase",    "Старт: картинки каталогов",
    "Старт: TRegContainer",    "Старт: TOvantCatalogRcv",
    "Старт: LoadColors",       "Старт: LoadServerSettings",
    "Старт: перехват исключений и подсказок", "Старт: OvantEvents"};

const QStringList kFreeOrder = {
    "OnlineClient.Shutdown() ", "ReleaseInformers() ",  "FormContact.Free() ",
    "G..CatRcv.Free() ",        "FRegContainer.Free() ", "OnlineObjContainer.Free() ",
    "UsersCatalog = nil",       "CatalogClient.Free() ", "ReleaseOnlineClient() ",
    "RemoveRefRecourceImages() ", "OvantEvents.Free() ", "Освобождение: ReleaseLog"};

// A window that may refuse its close and may run a close-all of its own meanwhile.
class Window : public QWidget {
 public:
  Window(const QString &name, QStringList &closed) : closed_(closed) { setObjectName(name); }
  bool refuse = false;
  std::function<void()> whileClosing;

 protected:
  void closeEvent(QCloseEvent *event) override {
    if (whileClosing) whileClosing();
    if (refuse) {
      event->ignore();
      return;
    }
    closed_ << objectName();
    event->accept();
  }

 private:
  QStringList &closed_;
};

class OvantForm : public testing::Test {
 protected:
  TOvantFormOptions Options() {
    TOvantFormOptions options;
    options.DataFolder = dir_.path() + QStringLiteral("/data/");
    options.IniFileName = dir_.path() + QStringLiteral("/data/ovant-center.ini");
    options.ShowError = [this](const QString &text) { errors_ << text; };
    options.OnStep = [this](const QString &step) { steps_ << step; };
    options.OnTerminate = [this] { ++terminated_; };
    return options;
  }
  std::unique_ptr<TOvantForm> Make() {
    return std::make_unique<TOvantForm>(&messages_, Options());
  }

  QTemporaryDir dir_;
  TOvantFormMessages messages_;
  QStringList steps_;
  QStringList errors_;
  int terminated_ = 0;
};

TEST_F(OvantForm, ServicesAreMadeAndFreedInTheirOrder) {
  {
    auto form = Make();
    ASSERT_TRUE(form->EventListenerExists()) << errors_.join('\n').toStdString();
    EXPECT_EQ(steps_, kStartOrder);
    EXPECT_EQ(GetOvantForm(), form.get());
    EXPECT_EQ(GetOnlineClient(), form->OnlineClient());
    EXPECT_TRUE(QFile::exists(form->DataFolder() + QStringLiteral("OvantCatalog.mdb")));
    steps_.clear();
  }
  EXPECT_EQ(steps_, kFreeOrder);
  EXPECT_EQ(GetOvantForm(), nullptr);
  EXPECT_EQ(GetOnlineClient(), nullptr);
  EXPECT_EQ(terminated_, 0);
  EXPECT_TRUE(errors_.isEmpty());
}

TEST_F(OvantForm, LogThatCannotBeOpenedIsToldAndTheStartStops) {
  QFile blocker(dir_.path() + QStringLiteral("/data"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));  // a file where the folder should be
  blocker.close();
  auto form = Make();
  EXPECT_FALSE(form->EventListenerExists());
  EXPECT_EQ(terminated_, 1);
  ASSERT_EQ(errors_.size(), 1);
  EXPECT_TRUE(errors_[0].startsWith(QStringLiteral("Нет доступа к файлу \"")));
  EXPECT_EQ(steps_.last(), QStringLiteral("Старт: AcquireLog"));
}

TEST_F(OvantForm, NobodySignedInBindsTheDemoUserWithThePasswordFromTheSettings) {
  QDir().mkpath(dir_.path() + QStringLiteral("/data"));
  TIniFile(dir_.path() + QStringLiteral("/data/ovant-center.ini"))
      .WriteString(QStringLiteral("Connecting"), kDemoPasswordKey, QStringLiteral("demo-from-ini"));
  auto form = Make();
  ASSERT_TRUE(form->EventListenerExists());
  std::vector<std::pair<std::intptr_t, std::intptr_t>> changing;
  TOvantEvents listener;
  listener.OnEvent = [&](QObject *, TMessage &m) {
    if (m.Msg == evUserChanging) changing.emplace_back(m.WParam, m.LParam);
  };
  form->RegContainer()->SetActiveTrader(nullptr);
  EXPECT_EQ(form->OnlineClient()->UserId(), kRegDemoUserId);
  ASSERT_NE(form->ContactWindow(), nullptr);
  EXPECT_EQ(form->CatalogClient()->CurrentUserID(), kRegDemoUserId);
  ASSERT_EQ(changing.size(), 1u);
  EXPECT_EQ(changing[0].second, kRegDemoUserId);
  // The contact window is made once and kept for the next change.
  TFormContact *window = form->ContactWindow();
  form->RegContainer()->SetActiveTrader(nullptr);
  EXPECT_EQ(form->ContactWindow(), window);
}

// Every way up the lower layers declare is filled by the program's own start-up, but for
// those whose side is not in the program yet; and the dispatcher and the message store
// work on the run's stored objects and registration. On the way out the form takes back
// what it installed.
TEST_F(OvantForm, StartUpFillsEveryWayUpAndLinksTheStoredObjectsAndTheRegistration) {
  const std::vector<std::string> notInTheProgramYet;
  const auto empty = [] {
    std::vector<std::string> names = EmptyWayUps();
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> before = empty();
  {
    auto form = Make();
    ASSERT_TRUE(form->EventListenerExists()) << errors_.join('\n').toStdString();
    form->RegContainer()->SetActiveTrader(nullptr);  // the first sign-in: the contact window
    ASSERT_NE(form->ContactWindow(), nullptr);
    EXPECT_EQ(empty(), notInTheProgramYet);
    TSMControl &dispatcher = form->ContactWindow()->ContactList().Dispatcher();
    EXPECT_EQ(dispatcher.ObjContainer(), form->OnlineObjs());
    EXPECT_EQ(dispatcher.RegContainer(), form->RegContainer());
    ASSERT_NE(SipPhoneCtrl(), nullptr);
    EXPECT_EQ(dispatcher.Phone.Get(), static_cast<TPhoneLink *>(SipPhoneCtrl()));
    ASSERT_NE(GetMsgController(), nullptr);
    EXPECT_EQ(GetMsgController()->UnreadMarks(),
              form->OnlineObjs()->GetObjInfo(OnlineObjId(okUnreadMarks)));
  }
  EXPECT_EQ(empty(), before);
}

TEST_F(OvantForm, TrayDoubleClickWithNothingWaitingOpensTheContactWindow) {
  auto form = Make();
  ASSERT_TRUE(form->EventListenerExists());
  form->RegContainer()->SetActiveTrader(nullptr);
  TFormContact *window = form->ContactWindow();
  ASSERT_NE(window, nullptr);
  window->SetShown(false);
  ASSERT_FALSE(window->IsShown());
  ASSERT_NE(GetInformers(), nullptr);
  GetInformers()->TrayIcon()->HandleActivation(QSystemTrayIcon::DoubleClick);
  EXPECT_TRUE(window->IsShown());
  // The tray's menu is the window's "Меню".
  EXPECT_EQ(GetInformers()->TrayIcon()->PopupMenu(), window->PopupMenuMain());
}

// The tray shows the own status's frame of the status strip, and while the forums have
// new notices and the user wants to be told of them, that frame with the forums' mark.
TEST_F(OvantForm, TrayShowsTheOwnStatusAndTheForumsMarkWhileTheyHaveNews) {
  auto form = Make();
  form->RegContainer()->SetActiveTrader(nullptr);
  TFormContact *window = form->ContactWindow();
  ASSERT_NE(window, nullptr);
  ASSERT_NE(GetInformers(), nullptr);
  const TWBlinkTrayIcon *tray = GetInformers()->TrayIcon();
  TContactList &list = window->ContactList();
  const auto plain = [&] {
    return GetResImageIndex(QStringLiteral("LINE_STATUSES"), list.OwnStatus());
  };
  const auto marked = [&] {
    return GetResourceImages()->GetOverlayImageIndex(
        QStringLiteral("FORUM_IMG_EX"), 0, QStringLiteral("LINE_STATUSES"), list.OwnStatus());
  };
  list.UpdateTrayStatus();
  ASSERT_GE(plain(), 0);
  EXPECT_EQ(tray->StatusImageIndex(), plain());
  ASSERT_NE(marked(), plain());

  TBaseCatalog *forums = form->CatalogClient()->GetOrCreateCatalog(cidForums);
  auto *board =
      dynamic_cast<TForumElement *>(forums->GetOrCreateElement(501, QStringLiteral("Зерно")));
  ASSERT_NE(board, nullptr);
  board->SetNewCount(3);
  EXPECT_TRUE(QTest::qWaitFor([&] { return tray->StatusImageIndex() == marked(); }, 5000));

  window->SetAllowUnreadNotices(false);
  EXPECT_EQ(tray->StatusImageIndex(), plain());
  window->SetAllowUnreadNotices(true);
  EXPECT_EQ(tray->StatusImageIndex(), marked());

  board->SetNewCount(0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return tray->StatusImageIndex() == plain(); }, 5000));
}

// The login window's pictures come from the start-up's host: its icon and proxy button
// from the strips, its logo from the picture of its own.
TEST_F(OvantForm, LoginWindowGetsItsIconButtonAndLogo) {
  auto form = Make();
  TLoginHost *host = LoginHostUp.Get();
  ASSERT_NE(host, nullptr);
  EXPECT_FALSE(host->Image(QStringLiteral("REG_ACT")).isNull());
  EXPECT_FALSE(host->Image(QStringLiteral("BTN_SETTINGS")).isNull());
  const QPixmap logo = host->Image(QStringLiteral("JPG_LOGO"));
  ASSERT_FALSE(logo.isNull());
  EXPECT_EQ(logo.size(), QPixmap(QStringLiteral(":/images/JPG_LOGO")).size()) << "drawn as it is";
}

TEST_F(OvantForm, TheSharedPickersButtonsHaveTheirPictures) {
  auto form = Make();
  const TBaseCatContainer *container = form->CatViewContainer();
  ASSERT_NE(container, nullptr);
  EXPECT_GE(container->PickImageIndex, 0);
  EXPECT_EQ(container->PickImageIndex, GetResImageIndex(QStringLiteral("BTN_CATVIEW"), 2));
  EXPECT_EQ(container->SearchImageIndex, GetResImageIndex(QStringLiteral("BTN_CATVIEW"), 1));
}

TEST_F(OvantForm, CloseAllAsksTheActiveWindowLastAndStopsAtTheFirstRefusal) {
  auto form = Make();
  ASSERT_TRUE(form->EventListenerExists());
  QStringList closed;
  Window first(QStringLiteral("first"), closed), second(QStringLiteral("second"), closed),
      third(QStringLiteral("third"), closed);
  for (Window *w : {&first, &second, &third}) w->show();
  int allClosed = 0;
  TOvantEvents listener;
  bool veto = true;
  listener.OnEvent = [&](QObject *, TMessage &m) {
    if (m.Msg == evQueryCloseAll && veto) m.Result = 1;
    if (m.Msg == evAllClosed) ++allClosed;
  };

  // A listener's veto: nothing is closed, nothing announced.
  EXPECT_FALSE(form->CloseAll(nullptr, false));
  EXPECT_TRUE(closed.isEmpty());
  EXPECT_EQ(form->ClosingCounter(), 0);
  veto = false;

  // The active window is asked last: when it refuses, every other one has closed.
  QApplication::setActiveWindow(&second);
  second.refuse = true;
  EXPECT_FALSE(form->CloseAll(nullptr, false));
  closed.sort();
  EXPECT_EQ(closed, (QStringList{QStringLiteral("first"), QStringLiteral("third")}));
  EXPECT_TRUE(second.isVisible());
  EXPECT_EQ(allClosed, 0);
  EXPECT_EQ(form->ClosingCounter(), 0);

  // A close-all run inside another one leaves the outer one closing.
  second.refuse = false;
  first.show();
  third.show();
  int counterAfterNested = -1;
  bool nestedRan = false;
  third.whileClosing = [&] {
    if (std::exchange(nestedRan, true)) return;
    form->CloseAll(&third, true);
    counterAfterNested = form->ClosingCounter();
  };
  closed.clear();
  EXPECT_TRUE(form->CloseAll(nullptr, false));
  EXPECT_EQ(counterAfterNested, 1);
  EXPECT_EQ(form->ClosingCounter(), 0);
  EXPECT_TRUE(closed.contains(QStringLiteral("first")));
  EXPECT_TRUE(closed.contains(QStringLiteral("second")));
  EXPECT_GE(allClosed, 1);
  for (Window *w : {&first, &second, &third}) EXPECT_FALSE(w->isVisible());
}

// The user is told "… Приложение закрывается." when his history cannot be opened at his
// sign-in: the run then ends, instead of going on (and online) without the history.
TEST_F(OvantForm, HistoryThatCannotBeOpenedAtTheSignInEndsTheRun) {
  auto form = Make();
  ASSERT_TRUE(form->EventListenerExists());
  QDir().mkpath(dir_.path() + QStringLiteral("/data/45001/history.mdb"));  // a folder in its place
  // The sign-in goes on after the failure; it must not go online anywhere.
  TIniFile(dir_.path() + QStringLiteral("/data/45001/profile.ini"))
      .WriteBool(QStringLiteral("Options"), QStringLiteral("ChDontGoOnlineAtStart"), true);
  form->RegContainer()->SetActiveTrader(
      std::make_unique<TTrader>(45001, XorWithMachineCode({}, "pw"), QStringLiteral("trader")));
  ASSERT_EQ(errors_.size(), 1) << errors_.join('\n').toStdString();
  EXPECT_TRUE(errors_[0].endsWith(QStringLiteral("Приложение закрывается.")))
      << errors_[0].toStdString();
  EXPECT_EQ(terminated_, 1);
}

// Through the start sequence: a catalog database that cannot be opened is told to the
// user and ends the program with a failure, not with the code of a clean end.
TEST_F(OvantForm, CatalogThatCannotBeOpenedEndsTheProgramWithAFailure) {
  QDir().mkpath(dir_.path() + QStringLiteral("/data/OvantCatalog.mdb"));
  TStartHandlers handlers;
  int loops = 0;
  handlers.CreateMainForm = [this](TOvantFormMessages &messages) -> std::unique_ptr<TMainFormHost> {
    TOvantFormOptions options = Options();
    options.OnTerminate = nullptr;  // the run's own end
    return std::make_unique<TOvantForm>(&messages, std::move(options));
  };
  handlers.ShowError = [this](const QString &text) { errors_ << text; };
  handlers.RunMessageLoop = [&] { ++loops; };
  TStartOptions start;
  start.Address = {dir_.path(), QStringLiteral("instance")};
  EXPECT_EQ(RunOvantStart(std::move(handlers), start), 1);
  EXPECT_EQ(loops, 0);
  ASSERT_EQ(errors_.size(), 1);
  EXPECT_TRUE(errors_[0].endsWith(QStringLiteral("Приложение закрывается.")))
      << errors_[0].toStdString();
}

// After a clean end the stores open without being read whole; damage that came while
// the program was not running is found by the check in the background and told, and
// the next start reads the store whole at its open and asks to repair it.
TEST_F(OvantForm, StoreDamagedAfterACleanEndIsFoundInTheBackgroundAndTold) {
  const QString catalog = dir_.path() + QStringLiteral("/data/OvantCatalog.mdb");
  const QString marker = dir_.path() + QStringLiteral("/data/") + QLatin1String(kCleanEndMarker);
  Make().reset();
  ASSERT_TRUE(QFile::exists(marker)) << "a clean end leaves its marker";
  {
    // A page that nothing reads at the start: the root of an index of phone numbers.
    TSqliteConnection db = OpenDatabaseConnection(catalog, false, nullptr, nullptr);
    ASSERT_TRUE(db);
    sqlite3_stmt *root = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db.get(),
                                 "SELECT rootpage, (SELECT page_size FROM pragma_page_size) FROM "
                                 "sqlite_schema WHERE name='PHONESNUMB7'",
                                 -1, &root, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(root), SQLITE_ROW);
    const qint64 page = sqlite3_column_int(root, 0), pageSize = sqlite3_column_int(root, 1);
    sqlite3_finalize(root);
    db.reset();
    QFile file(catalog);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.seek((page - 1) * pageSize));
    file.write(QByteArray(pageSize, '\x5A'));
  }
  QStringList questions;
  const auto withQuestions = [&] {
    TOvantFormOptions options = Options();
    options.DatabaseUi.AskYesNo = [&](const QString &text) {
      questions << text;
      return false;
    };
    return std::make_unique<TOvantForm>(&messages_, std::move(options));
  };
  {
    auto form = withQuestions();
    ASSERT_TRUE(form->EventListenerExists()) << errors_.join('\n').toStdString();
    EXPECT_TRUE(questions.isEmpty()) << "opened without reading the file whole";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !errors_.isEmpty(); }, 60000));
    EXPECT_TRUE(errors_[0].startsWith(QStringLiteral("База данных каталогов повреждена")))
        << errors_[0].toStdString();
    EXPECT_TRUE(errors_[0].contains(catalog));
  }
  EXPECT_FALSE(QFile::exists(marker)) << "damage found: the next start reads every store whole";
  auto again = withQuestions();
  EXPECT_FALSE(again->EventListenerExists());
  ASSERT_EQ(questions.size(), 1);
  EXPECT_TRUE(questions[0].endsWith(
      QStringLiteral("База данных каталогов повреждена. Пробовать отремонтировать?")));
}

TEST_F(OvantForm, CloseRequestAnswersClosingOrRefused) {
  auto form = Make();
  ASSERT_TRUE(form->EventListenerExists());
  QStringList closed;
  Window stubborn(QStringLiteral("stubborn"), closed);
  stubborn.refuse = true;
  stubborn.show();
  TInstanceMessage request;
  request.Msg = UM_CLOSEREQUEST;
  int ended = 0;
  messages_.OnTerminate = [&] { ++ended; };
  EXPECT_EQ(messages_.Dispatch(request), kCloseRequestRefused);
  EXPECT_EQ(ended, 0);
  stubborn.refuse = false;
  EXPECT_EQ(messages_.Dispatch(request), kCloseRequestClosing);
  EXPECT_EQ(ended, 1);
}

}  // namespace
