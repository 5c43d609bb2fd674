// The phone window offscreen with no exchange behind it: the keypad, the splitter and the
// window's size, the help page it opens, and the USB handset it names.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QLabel>
#include <QScopeGuard>
#include <QSplitter>
#include <QTableView>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>

#include "controls/UnitResImages.h"
#include "core/SDK/UnitIniFile.h"
#include "core/base/UnitDbBridges.h"
#include "core/widgets/UnitHelpHandler.h"
#include "phone/UnitBaseTelephonyBySkypeMate.h"
#include "phone/UnitHistoryCalls.h"
#include "phone/UnitNullWaveDevice.h"
#include "phone/UnitPhoneWindowLink.h"
#include "phone/UnitSipCalls.h"
#include "phone/UnitSipPhoneCtrl.h"
#include "phone/UnitTelephonyEvents.h"
#include "phone/UnitWaveDevices.h"
#include "phone/UnitYLUSBTel.h"
#include "phone/widgets/UnitCatChoosePhone.h"
#include "phone/widgets/UnitOvantSIPPhone.h"
#include "phone/widgets/UnitPhoneVisualCmp.h"
#include "tests/catalogs/CatalogStoreFixture.h"
#include "tests/phone/FakeUsbLibrary.h"
#include "tests/phone/SipProgramPeers.h"
#include "tests/phone/SipTestPeers.h"

namespace {

class PhoneWindowAlone : public CatalogStoreFixture {
 protected:
  void SetUp() override {
    CatalogStoreFixture::SetUp();
    devices_ = std::make_unique<TWaveSystemOverride>(std::make_unique<TNullWaveSystem>(
        QStringList{QStringLiteral("Микрофон")}, QStringList{QStringLiteral("Динамик")}));
    SetSettingsFilePath(dir.filePath(QStringLiteral("profile.ini")));
    phone_ = AcquireSipPhoneCtrl();
    phone_->SetCatalogClient(client.get());
    phone_->DefaultRegistrar = QStringLiteral("127.0.0.1:%1").arg(FreeLoopbackPort());
    host_ = std::make_unique<TPhoneWindowHost>(nullptr);
    slot_.emplace(PhoneWindowUp, *host_);
  }
  void TearDown() override {
    slot_.reset();
    host_.reset();
    if (phone_) ReleaseSipPhoneCtrl();
    devices_.reset();
    SetSettingsFilePath(QString());
    SetUsersCatalog(nullptr);
  }
  TFormOvantSIPPhone *Open() {
    phone_->ShowPhone(QString(), nullptr);
    TFormOvantSIPPhone *window = host_->Window();
    if (window) {
      EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    return window;
  }
  QWidget *Child(TFormOvantSIPPhone *window, const char *name) {
    return window->findChild<QWidget *>(QString::fromLatin1(name));
  }
  // The user drags the splitter's handle by dy (up when negative).
  void Drag(TFormOvantSIPPhone *window, int dy) {
    auto *split = window->findChild<QSplitter *>(QStringLiteral("wsplit"));
    QSplitterHandle *handle = split->handle(1);
    const QPoint from = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, from);
    QTest::mouseMove(handle, from + QPoint(0, dy));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, from + QPoint(0, dy));
  }

  std::unique_ptr<TWaveSystemOverride> devices_;
  TManualTime time_;  // the handset driver's clock
  TSipPhoneCtrl *phone_ = nullptr;
  std::unique_ptr<TPhoneWindowHost> host_;
  std::optional<TWayUpInstall<TPhoneWindowLink>> slot_;
};

// The splitter holds the history at its minimum and the keypad pane at its digit rows:
// dragged past either, it stops there; the two keys below the digits go while they do
// not fit and come back when they do.
TEST_F(PhoneWindowAlone, TheSplitterKeepsTheHistoryAndTheDigitsAndTheKeysBelowGoWhenCut) {
  TFormOvantSIPPhone *window = Open();
  ASSERT_NE(window, nullptr);
  QWidget *digits = Child(window, "pDigitButtons");
  QWidget *calls = Child(window, "VSTCalls");
  EXPECT_EQ(calls->height(), 94);
  EXPECT_TRUE(window->Key(15)->isVisible());
  EXPECT_TRUE(window->Key(16)->isVisible());
  const int digitRows = window->Key(17)->geometry().bottom() + 1;

  Drag(window, -1000);
  EXPECT_EQ(digits->height(), digitRows);
  EXPECT_GT(calls->height(), 94);
  EXPECT_TRUE(window->Key(15)->isHidden());
  EXPECT_TRUE(window->Key(16)->isHidden());
  EXPECT_TRUE(window->Key(pkDigit0)->isVisible());

  Drag(window, 1000);
  EXPECT_EQ(calls->height(), calls->minimumHeight());
  EXPECT_EQ(calls->minimumHeight(), 71);
  EXPECT_TRUE(window->Key(15)->isVisible());
  EXPECT_TRUE(window->Key(16)->isVisible());

  // Without the keypad only the favourites' own minimum holds the history back.
  QTest::mouseClick(window->ActionKey(QStringLiteral("btnKeypad")), Qt::LeftButton);
  EXPECT_FALSE(window->KeypadShown());
  Drag(window, -1000);
  EXPECT_LT(Child(window, "pKeyBoard")->height(), digitRows);

  // The next window comes back with the history as tall as the user left it.
  const int history = calls->height();
  window->close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return host_->Window() == nullptr; }, 5000));
  window = Open();
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(window->KeypadShown());
  EXPECT_EQ(Child(window, "VSTCalls")->height(), history);
}

// Shown again, the keypad takes its room from the history down to the history's minimum,
// and the window grows by what the history cannot give.
TEST_F(PhoneWindowAlone, TheKeypadShownAgainTakesItsRoomFromTheHistoryThenFromTheWindow) {
  struct Case {
    const char *name;
    int windowHeight;  // the window as the user left it, the keypad hidden
    int drag;          // the splitter moved up by this much
  };
  for (const Case &c :
       {Case{"room in the history", 505, 200}, Case{"the window grows", 300, 1000}}) {
    SCOPED_TRACE(c.name);
    TFormOvantSIPPhone *window = Open();
    ASSERT_NE(window, nullptr);
    window->resize(window->width(), c.windowHeight);
    QWidget *board = Child(window, "pKeyBoard");
    QWidget *calls = Child(window, "VSTCalls");
    QToolButton *toggle = window->ActionKey(QStringLiteral("btnKeypad"));
    // The keypad as the last window left it.
    if (window->KeypadShown()) QTest::mouseClick(toggle, Qt::LeftButton);
    ASSERT_FALSE(window->KeypadShown());
    Drag(window, -c.drag);
    const int digitRows = window->Key(17)->geometry().bottom() + 1;
    ASSERT_LT(board->height(), digitRows);
    const int missing = digitRows - board->height();
    const int spare = calls->height() - calls->minimumHeight();
    const int before = window->height();

    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_TRUE(window->KeypadShown());
    EXPECT_TRUE(QTest::qWaitFor([&] { return board->height() >= digitRows; }, 5000))
        << board->height();
    EXPECT_EQ(window->height(), before + std::max(0, missing - spare));
    EXPECT_EQ(calls->height(), calls->minimumHeight() + std::max(0, spare - missing));
    window->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return host_->Window() == nullptr; }, 5000));
  }
}

// F1 in the window opens the phone's own page of the help the program carries.
// The dial field's pick and search buttons show their own pictures on the header.
TEST_F(PhoneWindowAlone, TheDialFieldsPickAndSearchButtonsShowTheirPictures) {
  TFormOvantSIPPhone *window = Open();
  ASSERT_NE(window, nullptr);
  TResourceImages *registry = GetResourceImages();
  ASSERT_NE(registry, nullptr);
  const int pick = registry->GetImageIndex(QStringLiteral("PHONE_KEYPAD"), 3);
  ASSERT_GE(pick, 0);
  EXPECT_EQ(window->Chooser()->PickButton()->ImageIndex(), pick);
  EXPECT_EQ(window->Chooser()->SearchButton()->ImageIndex(),
            registry->GetImageIndex(QStringLiteral("PHONE_KEYPAD"), 4));
  EXPECT_EQ(window->Chooser()->PickButton()->Images(), registry->ImageList());
}

// The header's volume keys both stand free, their signs white on the blue, the mute key
// beside them.
// The answer and hang-up keys' strip has frames wider than high: each key shows its own
// whole frame, not a slice of the strip cut into squares.
TEST_F(PhoneWindowAlone, TheAnswerKeyShowsGreenAndTheHangUpKeyRed) {
  TFormOvantSIPPhone *window = Open();
  ASSERT_NE(window, nullptr);
  const auto count = [window](const char *name, auto pixelIs) {
    auto *key = window->findChild<QWidget *>(QString::fromLatin1(name));
    if (!key) return -1;
    const QImage image = key->grab().toImage();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) n += pixelIs(QColor(image.pixel(x, y))) ? 1 : 0;
    return n;
  };
  const auto green = [](const QColor &c) {
    return c.green() > c.red() + 60 && c.green() > c.blue() + 40;
  };
  const auto red = [](const QColor &c) {
    return c.red() > c.green() + 80 && c.red() > c.blue() + 80;
  };
  EXPECT_GT(count("btnGreen", green), 40);
  EXPECT_EQ(count("btnGreen", red), 0);
  EXPECT_GT(count("btnRed", red), 40);
  EXPECT_EQ(count("btnRed", green), 0);
}

TEST_F(PhoneWindowAlone, BothVolumeKeysAreThereBesideTheMuteKey) {
  TFormOvantSIPPhone *window = Open();
  ASSERT_NE(window, nullptr);
  auto *down = window->findChild<QToolButton *>(QStringLiteral("sbVolumeDown"));
  auto *up = window->findChild<QToolButton *>(QStringLiteral("sbVolumeUp"));
  auto *mute = window->findChild<QToolButton *>(QStringLiteral("wBtnMuteAll"));
  ASSERT_TRUE(down && up && mute);
  for (QToolButton *key : {down, up, mute})
    EXPECT_TRUE(key->isVisible()) << key->objectName().toStdString();
  EXPECT_FALSE(up->geometry().intersects(mute->geometry()));
  EXPECT_FALSE(up->geometry().intersects(down->geometry()));
  EXPECT_LT(down->x(), up->x());
  for (QToolButton *key : {down, up})
    EXPECT_EQ(key->palette().color(QPalette::ButtonText), QColor(Qt::white));
}

// A call picked in the history while idle is what the green key dials next; in a call
// the dial field goes on showing the call.
TEST_F(PhoneWindowAlone, PickingACallInTheHistoryPutsItsNumberIntoTheDialField) {
  TADOSimpleBridge history(dir.filePath(QStringLiteral("history.mdb")));
  history.SetScriptResource(QStringLiteral("SQL_HISTORY"));
  ASSERT_TRUE(history.Open()) << history.LastError().toStdString();
  phone_->SetHistoryDatabase(&history);
  const auto forget = qScopeGuard([&] { phone_->SetHistoryDatabase(nullptr); });
  TFormOvantSIPPhone *window = Open();
  ASSERT_NE(window, nullptr);
  const std::int64_t now = QDateTime::currentSecsSinceEpoch();
  ASSERT_TRUE(window->History()->AddCall(QStringLiteral("sip:3005@127.0.0.1"), 0, now - 60,
                                         now - 90, true, nullptr));
  ASSERT_TRUE(window->History()->AddCall(QStringLiteral("sip:4007@127.0.0.1"), 486, now, now, true,
                                         nullptr));
  auto *calls = window->findChild<QTableView *>(QStringLiteral("VSTCalls"));
  ASSERT_NE(calls, nullptr);
  ASSERT_EQ(calls->model()->rowCount(), 2);
  calls->setCurrentIndex(calls->model()->index(1, THistoryCalls::kParty));
  EXPECT_EQ(window->Chooser()->GetNumberText(), QStringLiteral("3005"));
  window->SetDisplayMode(3);
  calls->setCurrentIndex(calls->model()->index(0, THistoryCalls::kParty));
  EXPECT_EQ(window->Chooser()->GetNumberText(), QStringLiteral("3005"));
  window->SetDisplayMode(0);
}

// A long name of the dialled contact gives way to the volume keys (ending in "...") and
// is whole in its hint.
TEST_F(PhoneWindowAlone, ALongContactNameGivesWayToTheVolumeKeysAndIsWholeInItsHint) {
  const QString name = QStringLiteral("Эхо Ворсилона (автоответчик) товарной биржи Сибири");
  Receive(B().Element(B::Insert, cidUsers, 20100, name, QString()));
  TFormOvantSIPPhone *window = Open();
  ASSERT_NE(window, nullptr);
  window->ShowNumber(QStringLiteral("20100"), Users().GetUser(20100));
  EXPECT_EQ(window->lUser()->text(), name);
  EXPECT_EQ(window->lUser()->toolTip(), name);
  EXPECT_LT(window->lUser()->minimumSizeHint().width(),
            window->lUser()->fontMetrics().horizontalAdvance(name));
  auto *down = window->findChild<QToolButton *>(QStringLiteral("sbVolumeDown"));
  ASSERT_NE(down, nullptr);
  EXPECT_TRUE(down->isVisible());
  EXPECT_LE(window->lUser()->geometry().right(), down->geometry().left());
}

TEST_F(PhoneWindowAlone, F1OpensThePhonesHelpPage) {
  TFormOvantSIPPhone *window = Open();
  ASSERT_NE(window, nullptr);
  ASSERT_NE(HelpSystem(), nullptr) << "the window holds the help system";
  HelpSystem()->SetBaseFolder(QStringLiteral(OVANT_TEST_DATA_DIR "/../../../resources"));
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  QTest::keyClick(window->Chooser()->Edit(), Qt::Key_F1);
  QTextBrowser *viewer = HelpSystem()->Viewer();
  ASSERT_NE(viewer, nullptr) << "no page shown";
  EXPECT_TRUE(viewer->source().toLocalFile().endsWith(
      QStringLiteral("/Help/Dodo_didizovuvudi/2.Intranet_Office_Interface/Link_phone_call.htm")))
      << viewer->source().toString().toStdString();
  EXPECT_TRUE(viewer->toPlainText().contains(QStringLiteral("Окно «Фонивел»")))
      << viewer->toPlainText().toStdString();
  viewer->close();
}

// The status line names the handset that the USB driver finds, from the window's opening
// on, and follows it out and in again.
TEST_F(PhoneWindowAlone, TheStatusLineNamesTheHandsetTheUsbDriverFinds) {
  FakeLibrary fake;
  ASSERT_TRUE(fake.Ready()) << dlerror();
  TTelephonyEvents &telephony = phone_->SipAgent().Telephony();
  telephony.SetSettingsFileName(dir.filePath(QStringLiteral("profile.ini")));
  telephony.AddDriver(std::make_unique<TBaseTelephonyBySkypeMate>(&telephony, kFakeName, time_,
                                                                  std::vector{FakeFolder()}));
  fake.Plug(1, 520);
  telephony.SetEnabled(true);
  telephony.PollDevices();
  ASSERT_NE(telephony.ActiveDevice(), nullptr);

  TFormOvantSIPPhone *window = Open();
  ASSERT_NE(window, nullptr);
  TStatusLabel *status = window->StatusLine();
  EXPECT_EQ(status->DeviceText(), QStringLiteral("USB P2K"));
  EXPECT_TRUE(status->RightText().endsWith(QStringLiteral("USB P2K")))
      << status->RightText().toStdString();

  // Pulled out, the library says so from its own thread.
  fake.Notify(yl::kMsgError, 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return status->DeviceText().isEmpty(); }, 5000))
      << status->DeviceText().toStdString();
  telephony.PollDevices();
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return status->DeviceText() == QStringLiteral("USB P2K"); }, 5000))
      << status->DeviceText().toStdString();
  telephony.SetEnabled(false);
  telephony.PollDevices();
  fake.Plug(0, 0);
}

}  // namespace
