// The options dialog through the program's start-up, offscreen: opened from the contact
// window's "Настройки", every page of its tree, a change of each kind applied to what uses
// it and written to its file, read back after a restart, dropped by "Отмена", a save that
// fails, the server list with its add-server dialog, the device choices and the
// microphone test on a recorded signal, the trading terminal's tab and the demo user's
// two pages.
#include "shell/UnitOvantParams.h"

#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogUsers.h"
#include "connection/UnitOnlineClient.h"
#include "connection/UnitProxyInfo.h"
#include "connection/UnitRegContainer.h"
#include "connection/UnitSecretStore.h"
#include "connection/widgets/UnitLogin.h"
#include "controls/UnitFlatStyle.h"
#include "controls/UnitSimpleRoutines.h"
#include "controls/UnitWTPanels.h"
#include "core/SDK/IniFiles.h"
#include "core/UnitColorNotation.h"
#include "core/UnitOvantHandler.h"
#include "core/base/UnitOvantSystem.h"
#include "core/widgets/UnitHelpHandler.h"
#include "core/widgets/UnitProgressDisplay.h"
#include "messenger/UnitHistory.h"
#include "messenger/UnitMessengerDefaults.h"
#include "phone/UnitBaseTelephonyBySkypeMate.h"
#include "phone/UnitNullWaveDevice.h"
#include "phone/UnitSipCalls.h"
#include "phone/UnitSipPhoneCtrl.h"
#include "phone/UnitSoundInOut.h"
#include "phone/UnitTelephonyEvents.h"
#include "phone/UnitVisualInOut.h"
#include "phone/UnitWaveDevices.h"
#include "shell/UnitFormContact.h"
#include "shell/UnitOptionsPageKit.h"
#include "shell/UnitOvantForm.h"
#include "shell/UnitOvantFormMessages.h"
#include "shell/UnitOvantParamsAddServer.h"
#include "shell/UnitServersOption.h"
#include "shell/UnitSettingsKeys.h"
#include "shell/UnitVoiceOptions.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <dlfcn.h>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace {

// The profile folder and the signed-in trader both take this number, so the user's settings lie in
// `data/45001/profile.ini`.
constexpr std::int32_t kUser = 45001;

// Runs act on the next modal dialog as soon as it shows.
void WhenModal(std::function<void(QWidget *dialog)> act) {
  // Call this before the click that opens the dialog: that click may not return until the dialog
  // is closed, and the timer can still fire from the dialog's own event loop.
  auto *timer = new QTimer(qApp);
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  QObject::connect(timer, &QTimer::timeout, timer, [timer, clock, act = std::move(act)] {
    QWidget *dialog = QApplication::activeModalWidget();
    // The timer waits up to 30 seconds. If no dialog has come by then, the code below stops it
    // without calling act, so the caller's own expectations have to notice that nothing happened.
    if (dialog == nullptr && clock->elapsed() < 30000) return;
    // The timer stops before act runs, because act may process events itself, and a second tick
    // would then act on the dialog again.
    timer->stop();
    timer->deleteLater();
    if (dialog != nullptr) act(dialog);
  });
  timer->start(10);
}

// Gives the text as it stands after the equals sign, quotes included. The default "<absent>" tells
// a key that is not there from one stored with an empty value.
QString Raw(const QString &file, const QString &section, const QString &key) {
  return TIniFile(file).ReadRawString(section, key, QStringLiteral("<absent>"));
}

// Fixture for the whole program around the dialog: a temporary data folder, substitutes for the
// secret store and the sound devices, and hooks that answer the modal questions. A test changes
// controls through Open and Control, presses the dialog's buttons, then looks at the files with
// Raw and at applied_, shown_ and asked_ for what was announced, told or asked.
class OptionsDialog : public testing::Test {
 protected:
  // The substitutes and hooks go in first and the main form starts last, so whatever the start-up
  // looks up is already the test's own.
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    SetSecretStore(std::make_unique<TMemorySecretStore>());
    // One microphone and one loudspeaker that exist on no machine. Tests pick them by these names,
    // and a test that needs other devices puts its own override on top.
    waves_ = std::make_unique<TWaveSystemOverride>(std::make_unique<TNullWaveSystem>(
        QStringList{QStringLiteral("Микрофон USB")}, QStringList{QStringLiteral("Динамики")}));
    // The three hooks are process-wide variables. Their old values are kept here and put back by
    // TearDown, because the lambdas below capture this fixture and must not outlive it.
    saved_ = {ShowOptionError, AskOptionQuestion, ChooseOptionColour};
    ShowOptionError = [this](QWidget *, const QString &text) { shown_ << text; };
    // Answers yes without a box, so the code behind an accepted question runs in the test; asked_
    // shows whether the question came at all.
    AskOptionQuestion = [this](QWidget *, const QString &text) {
      asked_ << text;
      return true;
    };
    // Stands in for the colour chooser. A click on a colour panel takes chosenColour_ at once, by
    // default 0x00123456, which the settings file holds as "$00123456".
    ChooseOptionColour = [this](QWidget *, TColor &colour) {
      colour = chosenColour_;
      return true;
    };
    // Keeps the first parameter of each evOptionsApplied in order of arrival. A test can thus tell
    // which group of options was announced, and that others were not.
    listener_.OnEvent = [this](QObject *, TMessage &m) {
      if (m.Msg == evOptionsApplied) applied_.push_back(static_cast<int>(m.WParam));
    };
    Start(false);
  }
  // Takes things down in the reverse of their use: the listener first, so that closing adds
  // nothing to applied_, then the dialog, the main form it belongs to, and the sound devices last.
  // The secret store, proxy and row colours are process-wide and would otherwise carry over into
  // the next test.
  void TearDown() override {
    listener_.OnEvent = {};
    CloseSettings();
    form_.reset();
    waves_.reset();
    std::tie(ShowOptionError, AskOptionQuestion, ChooseOptionColour) = saved_;
    SetSecretStore(nullptr);
    SetProxyInfo(TProxyInfo{});
    RowColors() = DefaultRowColors();
  }

  QString Data() const { return dir_.path() + QStringLiteral("/data/"); }
  QString GlobalFile() const { return Data() + QStringLiteral("ovant-center.ini"); }
  QString ProfileFile() const { return Data() + QString::number(kUser) + QStringLiteral("/profile.ini"); }

  // Starts the main form on the fixture's data folder and signs in, with demo set as the demo
  // user. A failed ASSERT leaves this function alone, not the test that called it, which is why
  // SetUp calls it last.
  void Start(bool demo) {
    TOvantFormOptions options;
    options.DataFolder = Data();
    options.IniFileName = GlobalFile();
    options.ShowError = [this](const QString &text) { errors_ << text; };
    options.OnTerminate = [] {};
    form_ = std::make_unique<TOvantForm>(&messages_, options);
    ASSERT_TRUE(form_->EventListenerExists()) << errors_.join('\n').toStdString();
    if (demo) {
      // Signing in with no trader gives the demo user, which has no profile of its own; the two
      // demo tests below rely on this.
      form_->RegContainer()->SetActiveTrader(nullptr);
      return;
    }
    // The sign-in must not go online anywhere.
    QDir().mkpath(Data() + QString::number(kUser));
    // Has to be in the profile before SetActiveTrader signs the user in, because the sign-in is
    // what it holds back.
    TIniFile(ProfileFile()).WriteBool(QStringLiteral("Options"), QStringLiteral("ChDontGoOnlineAtStart"), true);
    form_->RegContainer()->SetActiveTrader(
        std::make_unique<TTrader>(kUser, XorWithMachineCode({}, "pw"), QStringLiteral("trader")));
    ASSERT_NE(form_->ContactWindow(), nullptr);
  }
  // Drops the dialog and the main form but keeps the data folder, so what shows afterwards comes
  // from the files. Pointers to the old form, dialog or controls are dead after this call and must
  // be fetched again.
  void Restart() {
    CloseSettings();
    form_.reset();
    Start(false);
  }
  // As the user opens it: "Настройки" of the contact window's menu.
  TFormOvantParams &Open() {
    // A function that returns a value cannot use ASSERT, so the checks here are EXPECT and the
    // test goes on after a failure.
    TFormContact *window = form_->ContactWindow();
    QAction *item = window->FindMenuItem(QStringLiteral("MIParams"));
    EXPECT_TRUE(item->isEnabled());
    window->OnMenuItemClick(item);
    TFormOvantParams *dialog = GetOptionsWindow();
    EXPECT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    return *dialog;
  }
  // Selects the tree node (or the tab) of that caption and gives its page.
  static QWidget *Page(TFormOvantParams &dialog, const QString &caption) {
    // The terminal's options are the second tab beside the tree, not a node in it, so this caption
    // is handled before the tree is searched.
    if (caption == QStringLiteral("Терминал")) {
      dialog.PageControl()->setCurrentIndex(1);
      return dialog.PageControl()->currentWidget();
    }
    // A page in the list can be visible only while the first tab is in front, so the tab is
    // switched back before a node is selected.
    dialog.PageControl()->setCurrentIndex(0);
    // The search goes through nested nodes too. The first match is taken, so a caption must occur
    // once in the tree, as the next check demands.
    const auto items = dialog.TreeMenu()->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
    EXPECT_EQ(items.size(), 1) << caption.toStdString();
    if (items.isEmpty()) return nullptr;
    dialog.TreeMenu()->setCurrentItem(items[0]);
    return dialog.PageList()->currentWidget();
  }
  template <class T>
  static T *Control(TFormOvantParams &dialog, const QString &caption, const char *name) {
    // Selecting the page is part of the job: the control is searched on that page alone, and the
    // page stays in front afterwards. Names are matched by case, which separates "ClPnl1hour" of
    // the colours page from "clPnl1hour" of the terminal tab.
    QWidget *page = Page(dialog, caption);
    T *control = page ? page->findChild<T *>(QLatin1String(name)) : nullptr;
    EXPECT_NE(control, nullptr) << name;
    return control;
  }

  // Members are destroyed in reverse order, so the folder declared first outlives everything that
  // may still write to it, and messages_ outlives the form that holds its address.
  QTemporaryDir dir_;
  TOvantFormMessages messages_;
  std::unique_ptr<TOvantForm> form_;
  std::unique_ptr<TWaveSystemOverride> waves_;
  std::tuple<decltype(ShowOptionError), decltype(AskOptionQuestion), decltype(ChooseOptionColour)> saved_;
  TOvantEvents listener_;
  std::vector<int> applied_;
  // Three separate records: errors_ is what the main form reports, shown_ what the options dialog
  // reports, asked_ the questions it puts.
  QStringList errors_, shown_, asked_;
  TColor chosenColour_ = 0x00123456;
};

TEST_F(OptionsDialog, EveryPageOfTheTreeOpensAndShowsItsTextsWhole) {
  TFormOvantParams &dialog = Open();
  const QStringList expected = {"Контакты", "Сообщения", "Форум", "Общие", "Цвета", "Статус",
                                "Голосовая связь", "USB Гарнитура", "Звуковое оповещение", "Серверы",
                                "Прокси", "Параметры запуска", "Обновления"};
  QStringList captions;
  // The iterator walks parents before their children, whether or not a node is expanded, so the
  // comparison covers the order and completeness of the tree but not its nesting.
  for (QTreeWidgetItemIterator it(dialog.TreeMenu()); *it; ++it) captions << (*it)->text(0);
  EXPECT_EQ(captions, expected);
  EXPECT_EQ(dialog.PageControl()->count(), 2);
  EXPECT_EQ(dialog.PageControl()->tabText(1), QStringLiteral("Терминал"));
  // Every key of the settings table has its control somewhere in the dialog.
  for (const TSettingsKey &key : SettingsKeys())
    EXPECT_NE(dialog.findChild<QWidget *>(key.Control), nullptr) << key.Key.toStdString();
  // The user's own server list shows.
  Control<QCheckBox>(dialog, QStringLiteral("Серверы"), "chAutoOvantServers")->setChecked(false);
  // A picture of each page is left in the build's output folder, so that the layout can also be
  // looked at by eye.
  const QString shots = QStringLiteral(OVANT_TEST_OUTPUT_DIR "/options");
  QDir().mkpath(shots);
  int n = 0;
  for (const QString &caption : expected + QStringList{QStringLiteral("Терминал")}) {
    QWidget *page = Page(dialog, caption);
    ASSERT_NE(page, nullptr);
    // Gives the newly selected page its layout. Without it the widths measured below could be
    // those from before the page was shown.
    QApplication::processEvents();
    EXPECT_TRUE(page->isVisible()) << caption.toStdString();
    // A text shorter on screen than it needs is cut off.
    for (QWidget *w : page->findChildren<QWidget *>()) {
      // Check boxes, push buttons and tool buttons all derive from QAbstractButton, so this one
      // cast covers them along with the labels. Hidden widgets are left out because their size
      // need not be settled.
      if (!w->isVisible() || !(qobject_cast<QLabel *>(w) || qobject_cast<QAbstractButton *>(w))) continue;
      EXPECT_GE(w->width(), w->minimumSizeHint().width()) << caption.toStdString() << ": " << w->objectName().toStdString();
    }
    // The number is padded to two digits, so the files sort in page order, from 01.png for
    // "Контакты" to 14.png for "Терминал".
    EXPECT_TRUE(dialog.grab().save(QStringLiteral("%1/%2.png").arg(shots).arg(++n, 2, 10, QLatin1Char('0'))));
  }
}

// One change of each kind of value, on each page that holds one: applied, it reaches
// what uses it at once, stands in its file as that file writes it, and shows again after
// a restart.
TEST_F(OptionsDialog, ChangesAppliedTakeEffectAreSavedAndShowAfterARestart) {
  // One line of the table is one option followed the whole way: change sets the control, used asks
  // the part of the program it steers, stored is the raw text in the file, and shows reads the
  // control again after the restart.
  struct Row {
    const char *page;
    const char *control;
    std::function<void(QWidget *)> change;
    std::function<bool(QWidget *)> shows;
    // True for an option kept in the program-wide file, false for one in the user's profile.
    bool global;
    // The text is compared raw, so it has to be written as the file has it: "0" or "1" for a check
    // box, "$00123456" for a colour, and a device name inside its quotes.
    const char *section, *key, *stored;
    std::function<bool()> used;
    int event;  // announced, or -1
  };
  // The rows capture this variable by reference and are built before it is set. It must point at
  // the current form whenever used is called, so it is assigned again after the restart.
  TOvantForm *form = nullptr;
  const auto check = [](bool on) { return [on](QWidget *w) { static_cast<QCheckBox *>(w)->setChecked(on); }; };
  const auto checked = [](bool on) { return [on](QWidget *w) { return static_cast<QCheckBox *>(w)->isChecked() == on; }; };
  // Controls are fetched by name as plain QWidget and the functions cast them without a check, so
  // a row must name a control of the very type its functions cast to.
  const std::vector<Row> rows = {
      {"Контакты", "ChStayOnTop", check(false), checked(false), false, "Options", "ContactFormOnTop", "0",
       [&] { return !form->ContactWindow()->IsStayOnTop(); }, -1},
      {"Статус", "speReconnectTimeOut", [](QWidget *w) { static_cast<QSpinBox *>(w)->setValue(45); },
       [](QWidget *w) { return static_cast<QSpinBox *>(w)->value() == 45; }, false, "Options", "speReconnectTimeOut",
       "45", [&] { return form->OnlineClient()->ReconnectInterval() == 45; }, -1},
      {"Общие", "cbShowStatusBar", check(false), checked(false), false, "Options", "ShowStstusBar", "0",
       [&] { return form->ContactWindow()->History().StatusBar->isHidden(); }, -1},
      {"Форум", "chLetUnderMouseFocus", check(true), checked(true), false, "Options", "ChLetUnderMouseFocus", "1",
       [] { return true; }, 1},
      {"Прокси", "eConnectionProxyAddress",
       [](QWidget *w) {
         // The address counts only with the proxy switched on: used also asks for
         // GetProxyInfo().Enabled, so this row turns the switch on together with the text.
         w->parentWidget()->findChild<QCheckBox *>(QStringLiteral("chConnectionUseProxy"))->setChecked(true);
         static_cast<QLineEdit *>(w)->setText(QStringLiteral("127.0.0.1"));
       },
       [](QWidget *w) { return static_cast<QLineEdit *>(w)->text() == QStringLiteral("127.0.0.1"); }, true,
       "Connecting", "ProxyAdres", "127.0.0.1", [] { return GetProxyInfo().Enabled && GetProxyInfo().Host == QStringLiteral("127.0.0.1"); }, -1},
      {"Цвета", "ClPnl1hour", [](QWidget *w) { QTest::mouseClick(w, Qt::LeftButton); },
       [](QWidget *w) { return static_cast<TBrdPanel *>(w)->Color() == 0x00123456; }, true, "Colors",
       "COLOR_MSG_RCV_1_HOUR", "$00123456", [] { return RowColors().Msg1Hour == 0x00123456; }, -1},
      {"Голосовая связь", "comboOutVoice",
       [](QWidget *w) { static_cast<QComboBox *>(w)->setCurrentText(QStringLiteral("Динамики")); },
       [](QWidget *w) { return static_cast<QComboBox *>(w)->currentText() == QStringLiteral("Динамики"); }, false,
       "Options", "VoiceOutSoundDevice", "\"Динамики\"",
       [] { return SipPhoneCtrl()->VoiceOutDevice() == QStringLiteral("Динамики"); }, -1},
      {"Терминал", "chNewRqOnTop", check(true), checked(true), false, "TARSK_MAIN", "NewRqOnTop", "1",
       [] { return true; }, kTerminalTabTag},
  };
  form = form_.get();
  TFormOvantParams *dialog = &Open();
  for (const Row &row : rows) {
    SCOPED_TRACE(row.control);
    auto *control = Control<QWidget>(*dialog, QString::fromUtf8(row.page), row.control);
    ASSERT_NE(control, nullptr);
    row.change(control);
    EXPECT_TRUE(dialog->BApply()->isEnabled());
    // Forgets what earlier rows announced, so that the comparison below concerns this one Apply.
    applied_.clear();
    dialog->BApply()->click();
    EXPECT_TRUE(shown_.isEmpty()) << shown_.join('\n').toStdString();
    // After a successful save the applied values are the new loaded state, so there is nothing
    // left to apply.
    EXPECT_FALSE(dialog->BApply()->isEnabled());
    EXPECT_TRUE(row.used());
    // The whole list is compared, so an extra announcement fails as much as a missing one. The
    // "Форум" row expects exactly {1}, and the "Контакты" row, marked -1, expects an empty list.
    EXPECT_EQ(applied_, row.event < 0 ? std::vector<int>{} : std::vector<int>{row.event});
    const QString file = row.global ? GlobalFile() : ProfileFile();
    EXPECT_EQ(Raw(file, QLatin1String(row.section), QLatin1String(row.key)), QString::fromUtf8(row.stored));
  }
  Restart();
  form = form_.get();
  dialog = &Open();
  // A second pass over all rows after the last Apply also shows that saving a later row did not
  // undo an earlier one.
  for (const Row &row : rows) {
    SCOPED_TRACE(row.control);
    EXPECT_TRUE(row.shows(Control<QWidget>(*dialog, QString::fromUtf8(row.page), row.control)));
  }
  // The pages were all visited by the loop above, so this also says that loading values into the
  // controls does not count as a change.
  EXPECT_FALSE(dialog->BApply()->isEnabled());
  // "ОК" with nothing changed closes the window; the next one is a new one.
  dialog->BOk()->click();
  QApplication::processEvents();
  EXPECT_EQ(GetOptionsWindow(), nullptr);
}

TEST_F(OptionsDialog, CancelDropsEveryChange) {
  // The whole file is kept byte by byte, so the comparison after "Отмена" would catch an added key
  // or a rewritten value anywhere in it, not just in the options touched here.
  const QByteArray before = [&] {
    QFile f(ProfileFile());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }();
  TFormOvantParams &dialog = Open();
  Control<QCheckBox>(dialog, QStringLiteral("Контакты"), "ChStayOnTop")->setChecked(false);
  // The three changes are spread on purpose over a profile option, a program-wide one and the
  // terminal tab, as these are saved in different places.
  Control<QCheckBox>(dialog, QStringLiteral("Прокси"), "chConnectionUseProxy")->setChecked(true);
  Control<QCheckBox>(dialog, QStringLiteral("Терминал"), "chNewRqOnTop")->setChecked(true);
  dialog.BCancel()->click();
  QApplication::processEvents();
  EXPECT_EQ(GetOptionsWindow(), nullptr);
  EXPECT_TRUE(applied_.empty());
  EXPECT_TRUE(form_->ContactWindow()->IsStayOnTop());
  QFile f(ProfileFile());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), before);
  // Absent rather than "0": the cancelled dialog must not have written the key at all, not even
  // with its old value.
  EXPECT_EQ(Raw(GlobalFile(), QStringLiteral("Connecting"), QStringLiteral("ConnectingUseProxy")), QStringLiteral("<absent>"));
  TFormOvantParams &again = Open();
  EXPECT_TRUE(Control<QCheckBox>(again, QStringLiteral("Контакты"), "ChStayOnTop")->isChecked());
  EXPECT_FALSE(Control<QCheckBox>(again, QStringLiteral("Терминал"), "chNewRqOnTop")->isChecked());
  // Escape is "Отмена" too.
  QPointer<TFormOvantParams> escaped(&again);
  // The key goes to the dialog itself, whichever control has the focus.
  QTest::keyClick(&again, Qt::Key_Escape);
  QApplication::processEvents();
  // processEvents outside a running event loop leaves deferred deletions waiting, so they are sent
  // by hand. Only then can the QPointer show that the window was really destroyed and not just
  // hidden.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(GetOptionsWindow(), nullptr);
  EXPECT_TRUE(escaped.isNull());
}

// The user's settings file cannot be written (a folder stands in its place, which no
// write gets past, whoever runs the test): the user is told what was not saved, nothing
// is announced as applied, "ОК" keeps the window, and the program-wide settings are
// saved all the same.
TEST_F(OptionsDialog, SaveThatFailsIsToldAnnouncesNothingAndKeepsTheProgramWideSave) {
  // The dialog is opened first, so it loads its values from a good file; the folder takes the
  // file's place afterwards and only the save meets it.
  TFormOvantParams &dialog = Open();
  ASSERT_TRUE(QFile::remove(ProfileFile()));
  ASSERT_TRUE(QDir().mkpath(ProfileFile()));
  Control<QCheckBox>(dialog, QStringLiteral("Форум"), "chLetUnderMouseFocus")->setChecked(true);
  Control<QCheckBox>(dialog, QStringLiteral("Терминал"), "chNewRqOnTop")->setChecked(true);
  // The colour belongs to the program-wide file, so this one Save has two parts, of which the
  // profile part fails and this part must succeed.
  QTest::mouseClick(Control<TBrdPanel>(dialog, QStringLiteral("Цвета"), "ClPnlEven"), Qt::LeftButton);
  dialog.BOk()->click();
  QApplication::processEvents();
  ASSERT_EQ(GetOptionsWindow(), &dialog) << "a failed save keeps the window open";
  // Both failed values are reported in one message, so the user gets a single box however many
  // options were changed.
  ASSERT_EQ(shown_.size(), 1);
  // Each value that was not saved is named.
  for (const char *key : {"Options@ChLetUnderMouseFocus", "TARSK_MAIN@NewRqOnTop"})
    EXPECT_TRUE(shown_[0].contains(QStringLiteral("Не удалось сохранить опцию \"%1\"").arg(QLatin1String(key))))
        << shown_[0].toStdString();
  EXPECT_TRUE(applied_.empty());
  // The values that were not saved still count as changes, so the user can try again.
  EXPECT_TRUE(dialog.BApply()->isEnabled());
  EXPECT_EQ(Raw(GlobalFile(), QStringLiteral("Colors"), QStringLiteral("COLOR_EVEN_LINE")), QStringLiteral("$00123456"));
}

TEST_F(OptionsDialog, ColourPanelsOfAGroupStandInOneColumn) {
  TFormOvantParams &dialog = Open();
  for (const QString &caption : {QStringLiteral("Цвета"), QStringLiteral("Терминал")}) {
    QWidget *page = Page(dialog, caption);
    ASSERT_NE(page, nullptr);
    QApplication::processEvents();
    // Collects, for each group of panels, the distinct left edges measured on the page. Panels at
    // 120, 120 and 120 leave one entry, while one at 124 among them leaves two and fails the check
    // below.
    std::map<QWidget *, std::set<int>> lefts;
    for (TBrdPanel *panel : page->findChildren<TBrdPanel *>())
      lefts[panel->parentWidget()].insert(panel->mapTo(page, QPoint(0, 0)).x());
    // Both pages have their panels in two groups. The exact count keeps the check from passing on
    // a page where no panels were found.
    EXPECT_EQ(lefts.size(), 2u) << caption.toStdString();
    for (const auto &[group, xs] : lefts) EXPECT_EQ(xs.size(), 1u) << caption.toStdString();
  }
}

TEST_F(OptionsDialog, ProxyFieldsFollowTheirSwitches) {
  TFormOvantParams &dialog = Open();
  QWidget *page = Page(dialog, QStringLiteral("Прокси"));
  auto *use = page->findChild<QCheckBox *>(QStringLiteral("chConnectionUseProxy"));
  auto *auth = page->findChild<QCheckBox *>(QStringLiteral("cbConnectionProxyAuthorization"));
  const auto enabled = [page](const char *name) { return page->findChild<QWidget *>(QLatin1String(name))->isEnabled(); };
  // The first two values are the switches to set, the last two what must be enabled then. In the
  // second case the sign-in box is ticked with the proxy off, and the user and password fields
  // still stay disabled: they need both switches.
  const struct {
    bool use, auth, address, user;
  } cases[] = {{false, false, false, false}, {false, true, false, false}, {true, false, true, false}, {true, true, true, true}};
  for (const auto &c : cases) {
    use->setChecked(c.use);
    // setChecked works on a disabled box as well, which is how the case of a ticked sign-in box
    // without a proxy is reached.
    auth->setChecked(c.auth);
    EXPECT_EQ(enabled("eConnectionProxyAddress"), c.address) << c.use << c.auth;
    EXPECT_EQ(enabled("cbConnectionProxyType"), c.address) << c.use << c.auth;
    EXPECT_EQ(auth->isEnabled(), c.use);
    EXPECT_EQ(enabled("eConnectionProxyUser"), c.user) << c.use << c.auth;
    EXPECT_EQ(enabled("eConnectionProxyPassword"), c.user) << c.use << c.auth;
  }
}

// The contact window's sound switch shows in an open dialog as the loaded state, not as
// a change of the user's; the handset page without a handset changes nothing.
TEST_F(OptionsDialog, SoundSwitchAndAbsentHandsetCountAsNoChange) {
  TFormOvantParams &dialog = Open();
  auto *sound = Control<QCheckBox>(dialog, QStringLiteral("Звуковое оповещение"), "cbPlaySoundOnMsg");
  ASSERT_TRUE(sound->isChecked());
  // The change comes from outside the dialog, so the open page has to follow it and take it as its
  // new loaded state. That is why Apply stays disabled below.
  form_->ContactWindow()->SetSoundOn(false);
  EXPECT_FALSE(sound->isChecked());
  EXPECT_FALSE(dialog.BApply()->isEnabled());
  QWidget *usb = Page(dialog, QStringLiteral("USB Гарнитура"));
  auto *group = usb->findChild<QGroupBox *>(QStringLiteral("gbUSBPhone"));
  EXPECT_EQ(group->title(), QStringLiteral("Устройство не подключено"));
  EXPECT_FALSE(usb->findChild<QComboBox *>(QStringLiteral("cbUSBMelody"))->isEnabled());
  // Announces a device change although no handset came, which makes the page refresh itself with
  // nothing to show; that refresh must not look like a user's change either.
  SendAppEvent(evTelephonyDeviceChanged, 0, 0);
  EXPECT_FALSE(dialog.BApply()->isEnabled());
  // Applying with nothing changed and no handset counts as success and reports nothing.
  EXPECT_TRUE(dialog.ApplyOptions());
  EXPECT_TRUE(shown_.isEmpty());
}

// A handset plugged in while the dialog is open fills its page; a melody chosen plays
// once, the loaded one comes back on the handset until Apply keeps the new one there and
// in the user's profile.
TEST_F(OptionsDialog, HandsetPluggedInFillsItsPageAndApplyKeepsTheMelody) {
  const QString library = QStringLiteral(OVANT_FAKE_USB_DIR "/libfake_ylusbtel.so");
  // A shared library is loaded once in a process, so the driver that opens the same file later
  // works with the state set through the functions looked up here.
  void *fake = dlopen(QFile::encodeName(library).constData(), RTLD_NOW);
  ASSERT_NE(fake, nullptr) << dlerror();
  const auto plug = reinterpret_cast<void (*)(std::int32_t, std::uint32_t)>(dlsym(fake, "FakeYL_Plug"));
  const auto takeCallsRaw = reinterpret_cast<std::int32_t (*)(char *, std::int32_t)>(dlsym(fake, "FakeYL_TakeCalls"));
  ASSERT_TRUE(plug && takeCallsRaw);
  QString calls;
  // Adds what the fake has recorded since the last call to one growing text and returns the whole.
  // A call picked up during an earlier wait is therefore still found later, and the blank keeps
  // two portions from running together.
  const auto takeCalls = [&] {
    char buffer[4096];
    takeCallsRaw(buffer, sizeof buffer);
    calls += QString::fromUtf8(buffer) + u' ';
    return calls;
  };

  TFormOvantParams &dialog = Open();
  QWidget *page = Page(dialog, QStringLiteral("USB Гарнитура"));
  auto *group = page->findChild<QGroupBox *>(QStringLiteral("gbUSBPhone"));
  auto *melody = page->findChild<QComboBox *>(QStringLiteral("cbUSBMelody"));
  auto *mode = page->findChild<QComboBox *>(QStringLiteral("cbDefaultUsb"));
  EXPECT_EQ(group->title(), QStringLiteral("Устройство не подключено"));

  plug(1, 520);  // a P2K: melodies, no landline channel
  TTelephonyEvents &telephony = SipPhoneCtrl()->SipAgent().Telephony();
  // The driver is given the fake's file name and its folder in place of the real library, and
  // takes its time from the phone agent.
  auto driver = std::make_unique<TBaseTelephonyBySkypeMate>(&telephony, QStringLiteral("libfake_ylusbtel.so"),
                                                           SipPhoneCtrl()->SipAgent().TimeSource(),
                                                           std::vector<std::string>{OVANT_FAKE_USB_DIR});
  // The driver now belongs to the phone's telephony, which lives as long as the main form; this
  // decides the order of the clean-up at the end.
  telephony.AddDriver(std::move(driver));
  telephony.SetEnabled(true);
  // Asks for devices at once, so the handset is known here without waiting for a periodic poll.
  telephony.PollDevices();
  ASSERT_NE(TUSBSettingsOption::GetDevice(), nullptr);
  // The page is updated through events, so the test runs the event loop until the title changes.
  ASSERT_TRUE(QTest::qWaitFor([&] { return group->title().startsWith(QStringLiteral("Подключено устройство ")); }, 30000));
  EXPECT_TRUE(melody->isEnabled());
  EXPECT_FALSE(mode->isEnabled());
  EXPECT_EQ(melody->currentIndex(), 0);
  EXPECT_FALSE(dialog.BApply()->isEnabled()) << "the handset's own values are no change";
  // Throws away the calls made while the handset was being set up, so that the matches below can
  // come only from choosing a melody and applying it.
  takeCalls();
  calls.clear();

  melody->setCurrentText(QStringLiteral("Мелодия5"));
  // The number after the comma is the melody's position counted from zero: "Мелодия5" gives 4. The
  // trial carries -1 before the comma, where the melody that is kept below carries 0.
  EXPECT_TRUE(takeCalls().contains(QStringLiteral("8201:-1,4"))) << calls.toStdString();
  EXPECT_TRUE(dialog.BApply()->isEnabled());
  // The loaded melody, position 0, is set again after the trial without any action of the user, so
  // the test waits for it. The choice in the dialog remains and still counts as a change.
  ASSERT_TRUE(QTest::qWaitFor([&] { return takeCalls().contains(QStringLiteral("8201:0,0")); }, 30000))
      << calls.toStdString();
  dialog.BApply()->click();
  // The text of the trial call, "8201:-1,4", does not contain "8201:0,4", so this match proves a
  // call made by Apply.
  EXPECT_TRUE(takeCalls().contains(QStringLiteral("8201:0,4"))) << calls.toStdString();
  EXPECT_FALSE(dialog.BApply()->isEnabled());
  EXPECT_TRUE(TIniFile(ProfileFile()).SectionExists(QStringLiteral("USB P2K")));
  CloseSettings();
  form_.reset();  // the driver goes with the phone, before the library is let go
  // Unplugs the fake by hand, because dlclose does not promise to unload the library, and its
  // state could otherwise reach a later test.
  plug(0, 0);
  dlclose(fake);
}

// A new way of naming contacts offers to drop the names the user gave them, and the
// directory names everyone the new way at once.
TEST_F(OptionsDialog, DisplayNameChangeOffersToUndoOwnNamesAndRenamesAtOnce) {
  auto *users = dynamic_cast<TCatalogUsers *>(GetUsersCatalog());
  ASSERT_NE(users, nullptr);
  // The directory needs somebody with a name given by the user, or the question about undoing
  // names would have no reason to come.
  users->AddElement(45002, QStringLiteral("Петров"), 0, QStringLiteral("<lastname>Петров</lastname>"));
  users->GetUser(45002)->SetContactName(QStringLiteral("Петя"));
  TFormOvantParams &dialog = Open();
  auto *names = Control<QComboBox>(dialog, QStringLiteral("Контакты"), "cbContactUserName");
  EXPECT_EQ(names->currentText(), QStringLiteral("Фамилия Имя"));
  names->setCurrentText(QStringLiteral("Имя Фамилия"));
  dialog.BApply()->click();
  // The fixture's hook answers yes, so the given name "Петя" is expected to be gone on the next
  // line.
  EXPECT_EQ(asked_, QStringList{QStringLiteral("Некоторые контакты были переименованы. Отменить переименование?")});
  EXPECT_TRUE(users->GetUser(45002)->ContactName().isEmpty());
  EXPECT_EQ(users->NameMode(), 3);
  // The profile keeps the caption of the list entry, while the directory works with a number for
  // the same choice, so the caption must stay as it is for old profiles to be read.
  EXPECT_EQ(Raw(ProfileFile(), QStringLiteral("Options"), QStringLiteral("ChContactUserName")), QStringLiteral("Имя Фамилия"));
}

TEST_F(OptionsDialog, AddServerDialogTakesWhatAResolverTakes) {
  struct Case {
    const char *address;
    const char *port;
    bool accepted;
  };
  // A bare host name and an IPv6 address pass. Refused are an empty address, a blank inside or in
  // front, and a leading hyphen. Of the ports 1 passes, while 0, 70000 and an empty one do not: a
  // port is at most 65535.
  const Case cases[] = {{"localhost", "5000", true}, {"srv", "5000", true},   {"10.0.0.1", "5000", true},
                        {"::1", "5000", true},       {"msg.example.ru", "1", true}, {"", "5000", false},
                        {"a b", "5000", false},      {" srv", "5000", false}, {"10.0.0.1", "0", false},
                        {"10.0.0.1", "", false},     {"10.0.0.1", "70000", false}, {"-srv", "5000", false}};
  for (const Case &c : cases) {
    // The values come in through the constructor with no typing, so the button's state has to be
    // right from the start and not only after an edit.
    TFormAddServer dialog(nullptr, QStringLiteral("Добавить сервер"), QString::fromUtf8(c.address),
                          QString::fromUtf8(c.port));
    EXPECT_EQ(dialog.BApply()->isEnabled(), c.accepted) << c.address << ":" << c.port;
  }
  TFormAddServer dialog(nullptr, QStringLiteral("Добавить сервер"), QStringLiteral("srv"), QString());
  // Letters are dropped while typing: of "5a0x0" the digits 5, 0 and 0 remain. The empty port at
  // the start kept the dialog unfinished, and the typed one completes it.
  QTest::keyClicks(dialog.EditPort(), QStringLiteral("5a0x0"));
  EXPECT_EQ(dialog.Port(), QStringLiteral("500"));
  EXPECT_TRUE(dialog.BApply()->isEnabled());
}

// Through the page: entries added, edited, unchecked and removed are written in list
// order, renumbered, and the main form takes the new list.
TEST_F(OptionsDialog, ServerListIsEditedAndWrittenInListOrder) {
  TFormOvantParams &dialog = Open();
  // With the automatic list switched off, the page shows the user's own list, which the rest of
  // the test works on.
  Control<QCheckBox>(dialog, QStringLiteral("Серверы"), "chAutoOvantServers")->setChecked(false);
  QWidget *page = Page(dialog, QStringLiteral("Серверы"));
  auto *list = page->findChild<QTreeWidget *>(QStringLiteral("ListViewOvant"));
  auto *add = page->findChild<QToolButton *>(QStringLiteral("tbOvantAdd"));
  auto *edit = page->findChild<QToolButton *>(QStringLiteral("tbOvantEdit"));
  auto *remove = page->findChild<QToolButton *>(QStringLiteral("tbOvantDel"));
  ASSERT_TRUE(list && add && edit && remove);
  EXPECT_TRUE(list->isVisibleTo(page));
  EXPECT_FALSE(edit->isEnabled());
  const auto enter = [](const QString &address, const QString &port, bool accept) {
    // Captures by copy, because address and port are references to temporaries of the call below,
    // and the timer runs this code after enter has returned.
    WhenModal([=](QWidget *modal) {
      auto *form = dynamic_cast<TFormAddServer *>(modal);
      // Inside a lambda ASSERT leaves the lambda alone, so an unexpected dialog stays open and the
      // caller's click does not go on by itself.
      ASSERT_NE(form, nullptr);
      form->EditAdress()->setText(address);
      form->EditPort()->setText(port);
      (accept ? form->BApply() : form->findChild<QPushButton *>(QStringLiteral("BCancel")))->click();
    });
  };
  for (const char *host : {"localhost", "srv", "10.0.0.1", "::1"}) {
    // Arms the answer before the click, as the click is what opens the dialog.
    enter(QString::fromUtf8(host), QStringLiteral("5000"), true);
    add->click();
  }
  // Refused input: the dialog can only be cancelled, and nothing is added.
  enter(QStringLiteral("a b"), QStringLiteral("5000"), false);
  add->click();
  ASSERT_EQ(list->topLevelItemCount(), 4);
  list->setCurrentItem(list->topLevelItem(1));
  enter(QStringLiteral("srv2"), QStringLiteral("5001"), true);
  edit->click();
  list->topLevelItem(2)->setCheckState(0, Qt::Unchecked);
  list->setCurrentItem(list->topLevelItem(0));
  remove->click();
  dialog.BApply()->click();
  EXPECT_TRUE(shown_.isEmpty()) << shown_.join('\n').toStdString();
  const QString s = QStringLiteral("Ovant_Servers");
  // Compares all keys of the section with their order: first the count, then host, port and state
  // of each server. A leftover Server_4 key from a longer list would fail here.
  EXPECT_EQ(TIniFile(GlobalFile()).ReadSection(s),
            (QStringList{"ServersNumber", "Server_1_Host", "Server_1_Port", "Server_1_Actual", "Server_2_Host",
                         "Server_2_Port", "Server_2_Actual", "Server_3_Host", "Server_3_Port", "Server_3_Actual"}));
  EXPECT_EQ(Raw(GlobalFile(), s, QStringLiteral("ServersNumber")), QStringLiteral("3"));
  EXPECT_EQ(Raw(GlobalFile(), s, QStringLiteral("Server_1_Host")), QStringLiteral("srv2"));
  EXPECT_EQ(Raw(GlobalFile(), s, QStringLiteral("Server_1_Port")), QStringLiteral("5001"));
  EXPECT_EQ(Raw(GlobalFile(), s, QStringLiteral("Server_2_Actual")), QStringLiteral("0"));
  EXPECT_EQ(Raw(GlobalFile(), s, QStringLiteral("Server_3_Host")), QStringLiteral("::1"));
  EXPECT_EQ(Raw(GlobalFile(), QStringLiteral("Ovant_Settings"), QStringLiteral("AutoSetOvantServers")), QStringLiteral("0"));
  // Deleting every entry leaves the count alone in the section.
  while (list->topLevelItemCount() > 0) remove->click();
  dialog.BApply()->click();
  // The nine keys of the three servers saved before must be gone from the file too, not merely be
  // out of reach of the count.
  EXPECT_EQ(TIniFile(GlobalFile()).ReadSection(s), QStringList{"ServersNumber"});
  EXPECT_EQ(Raw(GlobalFile(), s, QStringLiteral("ServersNumber")), QStringLiteral("0"));
}

TEST_F(OptionsDialog, ServerListFromAShortSectionAndTheCheckBoxAloneCountsAsAChange) {
  // The section promises two servers but describes one, and that one without its state key. It is
  // written before Open, since the page takes its list from the file.
  TIniFile ini(GlobalFile());
  ini.WriteString(QStringLiteral("Ovant_Servers"), QStringLiteral("ServersNumber"), QStringLiteral("2"));
  ini.WriteString(QStringLiteral("Ovant_Servers"), QStringLiteral("Server_1_Host"), QStringLiteral("srv"));
  ini.WriteString(QStringLiteral("Ovant_Servers"), QStringLiteral("Server_1_Port"), QStringLiteral("5000"));
  TFormOvantParams &dialog = Open();
  auto *list = Control<QTreeWidget>(dialog, QStringLiteral("Серверы"), "ListViewOvant");
  // The count decides the number of rows: the server without keys still gets one, with an empty
  // address and its box checked, because a missing state counts as on.
  ASSERT_EQ(list->topLevelItemCount(), 2);
  EXPECT_EQ(list->topLevelItem(1)->text(0), QString());
  EXPECT_EQ(list->topLevelItem(1)->checkState(0), Qt::Checked);
  list->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
  EXPECT_TRUE(dialog.BApply()->isEnabled());
  // Ticking the box again leads back to the loaded state, and Apply goes off: the list is compared
  // with what was loaded, and edits are not merely noted.
  list->topLevelItem(0)->setCheckState(0, Qt::Checked);
  EXPECT_FALSE(dialog.BApply()->isEnabled());
}

// A recorded signal stands in for the microphone: a square wave of a level the test
// sets, at the pace of a real device.
class SignalWaves : public TWaveSystem {
 public:
  // Atomic, because the test changes it while a stream may be reading it on another thread.
  std::atomic<int> Amplitude{800};
  std::mutex lock;  // guards the two lists
  // The device numbers asked for, in order of opening, so that a test can tell the system's
  // default from a device chosen by its position.
  std::vector<int> openedIn, openedOut;

  QStringList InputDevices() const override { return {QStringLiteral("Микрофон")}; }
  QStringList OutputDevices() const override { return {QStringLiteral("Динамики")}; }
  int OpenInput(int device, const TWaveFormatEx &, std::unique_ptr<TWaveInStream> &stream) override {
    std::lock_guard hold(lock);
    openedIn.push_back(device);
    // The stream keeps a reference to Amplitude, so a change reaches streams already open, and
    // this object has to outlive them.
    stream = std::make_unique<In>(Amplitude);
    return kWaveNoError;
  }
  int OpenOutput(int device, const TWaveFormatEx &format, std::unique_ptr<TWaveOutStream> &stream) override {
    std::lock_guard hold(lock);
    openedOut.push_back(device);
    // The sound played back goes nowhere; opening the output still counts, since its device number
    // was noted above.
    stream = MakeNullWaveOutStream(format);
    return kWaveNoError;
  }

 private:
  class In : public TWaveInStream {
   public:
    explicit In(std::atomic<int> &amplitude) : amplitude_(amplitude) {}
    bool Read(char *data, int bytes) override {
      // Waits as long as the block would take to record: 8000 samples of two bytes are 16 bytes a
      // millisecond, so 1600 bytes take 100 ms. An abort ends the wait early and gives false; a
      // wait that runs out goes on to fill the buffer.
      std::unique_lock hold(lock_);
      // 8000 samples of two bytes a second.
      if (changed_.wait_for(hold, std::chrono::milliseconds(bytes / 16), [this] { return aborted_; })) return false;
      auto *samples = reinterpret_cast<std::int16_t *>(data);
      // The sign changes after every eight samples: with an amplitude of 800, samples 0 to 7 are
      // -800 and 8 to 15 are +800. A full wave is 16 samples, which at 8000 a second makes 500 Hz.
      for (int i = 0; i < bytes / 2; ++i)
        samples[i] = static_cast<std::int16_t>((i / 8) % 2 ? amplitude_.load() : -amplitude_.load());
      return true;
    }
    // The flag is set under the lock, so a reader about to wait cannot miss it. It stays set, so
    // later reads on this stream return false at once.
    void Abort() override {
      std::lock_guard hold(lock_);
      aborted_ = true;
      changed_.notify_all();
    }

   private:
    std::atomic<int> &amplitude_;
    std::mutex lock_;
    std::condition_variable changed_;
    bool aborted_ = false;
  };
};

TEST_F(OptionsDialog, MicrophoneTestShowsTheLevelOfWhatItHearsOnTheChosenDevices) {
  auto owned = std::make_unique<SignalWaves>();
  // The override takes ownership on the next line, so the test keeps a reference to reach the
  // amplitude and the lists.
  SignalWaves &waves = *owned;
  // Comes before Open, so that the page fills its device lists from these devices and not from the
  // fixture's.
  TWaveSystemOverride signal(std::move(owned));
  TFormOvantParams &dialog = Open();
  QWidget *page = Page(dialog, QStringLiteral("Голосовая связь"));
  auto *button = page->findChild<QPushButton *>(QStringLiteral("btnTestMicro"));
  auto *level = page->findChild<QProgressBar *>(QStringLiteral("pbMicro"));
  auto *input = page->findChild<QComboBox *>(QStringLiteral("comboInputDevices"));
  ASSERT_TRUE(button && level && input);
  EXPECT_EQ(input->currentText(), kDefaultDeviceName);
  EXPECT_FALSE(level->isVisibleTo(page));
  button->click();
  EXPECT_EQ(button->text(), QStringLiteral("Завершить"));
  EXPECT_TRUE(level->isVisibleTo(page));
  // The signal has a level of 800, so 700 is reached only if it really gets to the bar, with some
  // room for how the level is worked out.
  ASSERT_TRUE(QTest::qWaitFor([&] { return level->value() >= 700; }, 30000)) << level->value();
  waves.Amplitude = 0;
  // The bar has to come down again when the signal goes silent, so it shows the present level and
  // not the highest so far.
  ASSERT_TRUE(QTest::qWaitFor([&] { return level->value() < 100; }, 30000)) << level->value();
  // The same button ends the running test, and the bar is hidden and set back to zero.
  button->click();
  EXPECT_EQ(button->text(), QStringLiteral("Тестировать"));
  EXPECT_FALSE(level->isVisibleTo(page));
  EXPECT_EQ(level->value(), 0);
  {
    // "Default Device" is the system's default device, not the first one.
    std::lock_guard hold(waves.lock);
    // Compared as whole lists, so each device was opened exactly once. The lock is held just for
    // this block: opening a device takes it too, and the second test below would otherwise be
    // stuck.
    EXPECT_EQ(waves.openedIn, std::vector<int>{kDefaultWaveDevice});
    EXPECT_EQ(waves.openedOut, std::vector<int>{kDefaultWaveDevice});
  }
  // A chosen device is opened by its number, and the test ends by itself.
  input->setCurrentText(QStringLiteral("Микрофон"));
  QElapsedTimer clock;
  clock.start();
  button->click();
  ASSERT_TRUE(dialog.MicTest()->Running());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.MicTest()->Running(); }, 60000));
  // The test must run its full time. The 20 ms allow for a timer that fires slightly early.
  EXPECT_GE(clock.elapsed(), TMicTest::kTestMs - 20);
  EXPECT_EQ(button->text(), QStringLiteral("Тестировать"));
  std::lock_guard hold(waves.lock);
  // The last device opened is number 0, the place of "Микрофон" in InputDevices, although the list
  // on the page has the default device as an entry of its own.
  EXPECT_EQ(waves.openedIn.back(), 0);
}

TEST_F(OptionsDialog, StoredDeviceThatIsGoneIsShownMarkedWithItsHint) {
  // The quotes keep the two leading blanks of the name, which would otherwise be lost when the
  // file is read.
  TIniFile(ProfileFile()).WriteString(QStringLiteral("Options"), QStringLiteral("VoiceOutSoundDevice"),
                                      QStringLiteral("\"  Старые колонки\""));
  TFormOvantParams &dialog = Open();
  auto *voice = Control<TFSAltComboBox>(dialog, QStringLiteral("Голосовая связь"), "comboOutVoice");
  EXPECT_EQ(voice->currentText(), QStringLiteral("  Старые колонки"));
  EXPECT_EQ(voice->ErrorBorder(), kFrameError);
  // The name goes into the hint as it is, blanks included, which is why three blanks follow
  // "Устройство" in the expected text.
  const QString hint = WrapHintText(QStringLiteral("Устройство   Старые колонки отключено. Во время голосовой связи звук "
                                               "будет выводиться на устройство по умолчанию."), 45);
  EXPECT_EQ(voice->toolTip(), hint);
  for (const QString &line : voice->toolTip().split(u'\n')) EXPECT_LE(line.size(), 45);
  // A missing device is shown as stored and is not replaced by the default, so looking at the page
  // changes nothing in the profile.
  EXPECT_FALSE(dialog.BApply()->isEnabled());
  // Choosing an entry that exists takes away both the marking and the hint.
  voice->setCurrentIndex(0);
  EXPECT_EQ(voice->ErrorBorder(), kFrameNormal);
  EXPECT_TRUE(voice->toolTip().isEmpty());
  // Saved and read back, the name keeps its leading blanks.
  voice->setCurrentText(QStringLiteral("  Старые колонки"));
  // The absent device stays in the list after another was chosen. Going back to it restores the
  // loaded value, so nothing is left to apply.
  EXPECT_FALSE(dialog.BApply()->isEnabled());
}

TEST_F(OptionsDialog, WithoutInputDevicesTheListOffersTheDefaultAndSaysVoiceIsImpossible) {
  // Lies over the fixture's devices for this test and must be in place before the page fills its
  // lists.
  TWaveSystemOverride none(std::make_unique<TNullWaveSystem>(QStringList{}, QStringList{QStringLiteral("Динамики")}));
  TFormOvantParams &dialog = Open();
  auto *input = Control<TFSAltComboBox>(dialog, QStringLiteral("Голосовая связь"), "comboInputDevices");
  // The one entry is the default device, so the list is not empty even with no microphone; the
  // border and the hint carry the warning.
  EXPECT_EQ(input->count(), 1);
  EXPECT_EQ(input->ErrorBorder(), kFrameError);
  EXPECT_EQ(input->toolTip(),
            WrapHintText(QStringLiteral("В системе не обнаружено устройств ввода звука. Голосовая связь невозможна."), 45));
}

TEST_F(OptionsDialog, TerminalTabFollowsItsRulesAndAnnouncesOnlyItsAnnouncedKeys) {
  TFormOvantParams &dialog = Open();
  auto *showDialog = Control<QCheckBox>(dialog, QStringLiteral("Терминал"), "chShowRestoreWindosDialog");
  auto *restore = Control<QCheckBox>(dialog, QStringLiteral("Терминал"), "chRestoreWindowsAtStart");
  ASSERT_TRUE(showDialog->isChecked());
  // The box for restoring windows at the start is open to the user only while the question about
  // it is switched off; the lines below check both directions.
  EXPECT_FALSE(restore->isEnabled());
  showDialog->setChecked(false);
  EXPECT_TRUE(restore->isEnabled());
  showDialog->setChecked(true);
  EXPECT_FALSE(restore->isEnabled());
  Control<QComboBox>(dialog, QStringLiteral("Терминал"), "cbAutoDeleteOldRqTime")->setCurrentIndex(2);
  dialog.BApply()->click();
  // This key is saved but not announced, unlike "NewRqOnTop" of the same tab, so a listener cannot
  // count on an announcement for each terminal option.
  EXPECT_TRUE(applied_.empty());
  EXPECT_EQ(Raw(ProfileFile(), QStringLiteral("TARSK_MAIN"), QStringLiteral("AutoDeleteOldRqTime")), QStringLiteral("2"));
  // The gradient is offered for the youngest age here, not on the messenger's colours.
  QTest::mouseClick(Control<TBrdPanel>(dialog, QStringLiteral("Цвета"), "ClPnl1hour"), Qt::LeftButton);
  EXPECT_TRUE(asked_.isEmpty());
  // Differs from the panel clicked above by the case of its first letter only; both are in the
  // same dialog.
  auto *hour1 = Control<TBrdPanel>(dialog, QStringLiteral("Терминал"), "clPnl1hour");
  chosenColour_ = 0x000000FF;
  QTest::mouseClick(hour1, Qt::LeftButton);
  ASSERT_EQ(asked_, QStringList{QStringLiteral("Установить градиент для промежуточных цветов?")});
  auto *hour2 = dialog.PageControl()->widget(1)->findChild<TBrdPanel *>(QStringLiteral("clPnl2hour"));
  // Only the first panel was clicked. The second got its blended colour because the hook answered
  // yes to the gradient.
  EXPECT_EQ(hour2->Color(), BlendColors(0x000000FF, 0x00CEA5DE, 33));
  // Help: no help file beside the program, no help button.
  EXPECT_FALSE(dialog.PageControl()->widget(1)->findChild<QToolButton *>(QStringLiteral("bHelp"))->isVisibleTo(dialog.PageControl()->widget(1)));
}

// F1 on a messenger page and the terminal tab's help button open their pages of the help
// the build carries beside the program.
TEST_F(OptionsDialog, F1AndTheTerminalHelpButtonOpenTheirPagesBesideTheProgram) {
  ASSERT_NE(HelpSystem(), nullptr);
  // Set before the dialog is opened, since the terminal tab offers its help button only if the
  // help is found beside the program.
  HelpSystem()->SetBaseFolder(QFileInfo(QStringLiteral(OVANT_PROGRAM)).absolutePath());
  TFormOvantParams &dialog = Open();
  dialog.activateWindow();
  // The key press below needs an active window and a focused control, so the test waits until the
  // window system reports the dialog as active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  // Checks the page in the help viewer and then closes it, so that the next call cannot be
  // satisfied by the window left from the one before.
  const auto shown = [](const char *page, const char *text) {
    QTextBrowser *viewer = HelpSystem()->Viewer();
    ASSERT_NE(viewer, nullptr) << "no page shown";
    EXPECT_TRUE(viewer->source().toLocalFile().endsWith(QString::fromUtf8(page)))
        << viewer->source().toString().toStdString();
    EXPECT_TRUE(viewer->toPlainText().contains(QString::fromUtf8(text)))
        << viewer->toPlainText().toStdString();
    viewer->close();
  };
  auto *smiles = Control<QCheckBox>(dialog, QStringLiteral("Сообщения"), "chMSGShowSmiles");
  // A missing page would be told in a modal box; the test stops before it.
  ASSERT_TRUE(QFileInfo(HelpSystem()->PagePath(FindHelpContext(smiles))).isFile());
  smiles->setFocus();
  QTest::keyClick(smiles, Qt::Key_F1);
  shown("/Help/Dodo_didizovuvudi/011_Ovant_option.htm", "Звуковое оповещение");
  auto *help = Control<QToolButton>(dialog, QStringLiteral("Терминал"), "bHelp");
  ASSERT_TRUE(help->isVisible()) << "the terminal's help lies beside the program";
  // Stops here if the page is missing, for the same reason as above: the message box would wait
  // for an answer that nobody gives.
  ASSERT_TRUE(QFileInfo(HelpSystem()->PagePath(FindHelpContext(help))).isFile());
  QTest::mouseClick(help, Qt::LeftButton);
  shown("/Help/TARSKTerminal/Terminal Options.htm", "Продажа над Покупкой");
}

TEST_F(OptionsDialog, ShowSettingsOpensTheAskedPageOrTab) {
  struct Case {
    int page;
    int subpage;
    int tab;
    const char *node;  // nullptr: the selection stays
  };
  // The cases run on one window, each starting from the state the last one left. The terminal page
  // with its own tag opens the second tab and leaves the tree's selection alone; with an unknown
  // tag, here 5, it leads back to the first tab, again with the selection unchanged.
  const Case cases[] = {{kOptionsPageTerminal, kTerminalTabTag, 1, nullptr},
                        {kOptionsPageProxy, 0, 0, "Прокси"},
                        {kOptionsPageGeneral, 0, 0, "Общие"},
                        {kOptionsPageUpdates, 0, 0, "Обновления"},
                        {kOptionsPageTerminal, 5, 0, nullptr}};
  ShowSettings(kOptionsPageVoice);
  TFormOvantParams *dialog = GetOptionsWindow();
  ASSERT_NE(dialog, nullptr);
  for (const Case &c : cases) {
    // Read before the call, as it is the expected caption for the cases that must not move the
    // selection.
    const QString before = dialog->TreeMenu()->currentItem()->text(0);
    ShowSettings(c.page, c.subpage);
    EXPECT_EQ(GetOptionsWindow(), dialog) << "one window a process";
    EXPECT_EQ(dialog->PageControl()->currentIndex(), c.tab) << c.page << "/" << c.subpage;
    EXPECT_EQ(dialog->TreeMenu()->currentItem()->text(0), c.node ? QString::fromUtf8(c.node) : before);
  }
  // A request for settings has to bring back a window the user has minimised, not just switch its
  // page unseen.
  dialog->showMinimized();
  ShowSettings(kOptionsPageServers);
  EXPECT_FALSE(dialog->isMinimized());
  // The message window's options command comes the way up the program installs.
  TOptionsDialog *up = OptionsDialogUp.Get();
  ASSERT_NE(up, nullptr);
  up->ShowOptions(kOptionsPageMessages);
  EXPECT_EQ(dialog->TreeMenu()->currentItem()->text(0), QStringLiteral("Сообщения"));
  // The window message names the page in its low byte and the tab in its second number.
  TInstanceMessage message;
  message.Msg = UM_SHOWOPTIONS;
  // The low byte of 0x1201 is 1, the page; the 0x12 above it must be ignored. Read as a whole, the
  // number would name no page.
  message.WParam = 0x1201;
  message.LParam = kTerminalTabTag;
  // The result 1 says that the contact window handled the message; the tab below shows that it
  // went to the open dialog.
  EXPECT_EQ(form_->ContactWindow()->Messages().Dispatch(message), 1);
  EXPECT_EQ(dialog->PageControl()->currentIndex(), 1);
}

TEST_F(OptionsDialog, DemoUserGetsTheServersAndProxyPagesOnly) {
  // SetUp has already signed in the ordinary user, so that session is ended before the demo user's
  // begins.
  CloseSettings();
  form_.reset();
  Start(true);
  TFormOvantParams &dialog = Open();
  EXPECT_TRUE(dialog.DemoMode());
  // The demo user has no profile, so pages that save to one are left out; the two that remain keep
  // their values in the program-wide file.
  EXPECT_EQ(dialog.ProfileOptions(), nullptr);
  QStringList captions;
  for (QTreeWidgetItemIterator it(dialog.TreeMenu()); *it; ++it) captions << (*it)->text(0);
  EXPECT_EQ(captions, (QStringList{"Серверы", "Прокси"}));
  EXPECT_EQ(dialog.PageControl()->count(), 1);
  // With a single tab there is nothing to switch between, so the bar is hidden.
  EXPECT_FALSE(dialog.PageControl()->tabBar()->isVisible());
}

TEST(OptionsUpdateCheck, NewerBuildIsFoundOnlyInAFullVersion) {
  const QString setting = QStringLiteral("<newver>120</newver><url>http://127.0.0.1/setup</url>");
  struct Case {
    // An empty url means that no update is offered.
    const char *controlVersion, *fileVersion, *url;
  };
  // The offered number is compared with the fourth part of the version: 120 against 118 gives the
  // address, 120 against 120 nothing. A prefix "v." is allowed. A version of three parts, a number
  // such as "12x" or an offer without an address also gives nothing.
  const Case cases[] = {{"<newver>120</newver><url>http://127.0.0.1/setup</url>", "1.3.5.118", "http://127.0.0.1/setup"},
                        {"<newver>120</newver><url>http://127.0.0.1/setup</url>", "v.1.3.5.118", "http://127.0.0.1/setup"},
                        {"<newver>120</newver><url>http://127.0.0.1/setup</url>", "1.3.5.120", ""},
                        {"<newver>120</newver><url>http://127.0.0.1/setup</url>", "1.3.5", ""},
                        {"<newver>12x</newver><url>http://127.0.0.1/setup</url>", "1.3.5.118", ""},
                        {"<newver>120</newver>", "1.3.5.118", ""}};
  for (const Case &c : cases)
    EXPECT_EQ(CheckNewVersion(QString::fromUtf8(c.controlVersion), QString::fromUtf8(c.fileVersion)),
              QString::fromUtf8(c.url))
        << c.controlVersion << " " << c.fileVersion;
}

}  // namespace

// The login window's "…" opens the dialog on its proxy page, before anybody signed in.
TEST_F(OptionsDialog, LoginWindowsProxyButtonOpensTheProxyPageBeforeASignIn) {
  // Ends the session SetUp began; the demo start after it stands for the program before anybody
  // has signed in.
  CloseSettings();
  form_.reset();
  Start(true);
  TLoginHost *host = LoginHostUp.Get();
  ASSERT_NE(host, nullptr) << "the start-up fills the login window's host";
  ASSERT_TRUE(host->HasProxySettings());
  // Goes through the login window's host, the path its button takes, so the wiring done at the
  // start-up is tested along with the dialog.
  host->ShowProxySettings();
  TFormOvantParams *dialog = GetOptionsWindow();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_TRUE(dialog->DemoMode());
  ASSERT_NE(dialog->TreeMenu()->currentItem(), nullptr);
  EXPECT_EQ(dialog->TreeMenu()->currentItem()->text(0), QStringLiteral("Прокси"));
}
