// The USB handset driver over a stand-in handset library, loaded by the driver by name
// from the folder the test names as the system's library folder: the device plugged in
// and out, its models, keys, hook and speaker, automatic dialling and the end key on a
// clock driven by hand, the channels of the landline adapters and the per-model
// settings; then the libraries the loading rules refuse, and no library at all.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>

#include "core/SDK/IniFiles.h"
#include "phone/UnitBaseTelephonyBySkypeMate.h"
#include "phone/UnitSipCalls.h"
#include "phone/UnitSipPhoneCtrl.h"
#include "phone/UnitTelephonyEvents.h"
#include "phone/UnitYLUSBTel.h"
#include "tests/core/ProgramLogCapture.h"
#include "tests/core/TestEnv.h"
#include "tests/phone/FakeUsbLibrary.h"
#include "tests/phone/SipTestPeers.h"

namespace {

const QString kNoEntryName = QStringLiteral("libfake_ylusbtel_noentry.so");

bool IsLoaded(const QString &path) {
  void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  dlclose(handle);
  return true;
}

class UsbHandset : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fake.Ready()) << dlerror();
    ASSERT_TRUE(log.Opened());
    manager = std::make_unique<TTelephonyEvents>();
    manager->SetSettingsFileName(folder.filePath(QStringLiteral("config.ini")));
    manager->OnDeviceEvent = [this](TTelephonyEvents *, int kind) { events.push_back(kind); };
    manager->OnDeviceChanged = [this](TTelephonyEvents *) { ++deviceChanges; };
  }

  // The driver over the stand-in, added to the manager.
  TBaseTelephonyBySkypeMate &AddDriver(const QString &name = kFakeName,
                                        std::vector<std::string> folders = {FakeFolder()}) {
    auto made = std::make_unique<TBaseTelephonyBySkypeMate>(manager.get(), name, time,
                                                            std::move(folders));
    made->OnLibraryRefused = [this](const QString &message) { refusals << message; };
    TBaseTelephonyBySkypeMate &added = *made;
    manager->AddDriver(std::move(made));
    return added;
  }
  // A device of the version plugged in and found by the manager's poll.
  TBaseTelephonyBySkypeMate &Attach(std::uint32_t version, std::int16_t channel = -1) {
    fake.Plug(1, version);
    fake.SetChannel(channel);
    TBaseTelephonyBySkypeMate &driver = AddDriver();
    manager->SetEnabled(true);
    manager->PollDevices();
    EXPECT_EQ(manager->ActiveDevice(), &driver);
    fake.TakeCalls();
    events.clear();
    return driver;
  }
  // A notification as the library sends it, from its own thread, then delivered.
  void Notify(int message, std::intptr_t parameter = 0) {
    fake.Notify(message, parameter);
    QCoreApplication::sendPostedEvents();
  }
  void Key(int code) { Notify(yl::kGenKeyDown, code); }

  FakeLibrary fake;
  ProgramLogCapture log;
  QTemporaryDir folder;
  TManualTime time;
  std::unique_ptr<TTelephonyEvents> manager;
  std::vector<int> events;
  int deviceChanges = 0;
  QStringList refusals;
};

TEST_F(UsbHandset, PlugInAndRemoval) {
  fake.Plug(0, 0);
  TBaseTelephonyBySkypeMate &driver = AddDriver();
  manager->SetEnabled(true);
  manager->PollDevices();
  EXPECT_EQ(manager->ActiveDevice(), nullptr);
  EXPECT_TRUE(manager->PollTimerActive());

  fake.Plug(1, 520);
  manager->PollDevices();
  ASSERT_EQ(manager->ActiveDevice(), &driver);
  EXPECT_EQ(deviceChanges, 1);
  EXPECT_EQ(driver.ModelName(), "USB P2K");
  EXPECT_EQ(driver.InputDevice(), "USB Phone Mic");
  EXPECT_EQ(manager->GetOutputDeviceName(), "USB Phone Speaker");
  EXPECT_TRUE(log.Text().contains(QStringLiteral(
      "usb Connected Name=\"USB P2K\" ver=0x208 in=\"USB Phone Mic\" out=\"USB Phone Speaker\"")));

  // Pulled out: the library reports the error and the manager looks again.
  Notify(yl::kMsgError);
  EXPECT_EQ(manager->ActiveDevice(), nullptr);
  EXPECT_FALSE(driver.Connected());
  EXPECT_EQ(deviceChanges, 2);
  EXPECT_TRUE(manager->PollTimerActive());
  // A device that is gone reports nothing any more.
  Key(145);
  EXPECT_TRUE(events.empty());

  manager->PollDevices();
  ASSERT_EQ(manager->ActiveDevice(), &driver);
  // Turned off: the next poll lets go of the device and closes it.
  fake.TakeCalls();
  manager->SetEnabled(false);
  manager->PollDevices();
  EXPECT_EQ(manager->ActiveDevice(), nullptr);
  EXPECT_EQ(fake.TakeCalls(), "65535");
}

TEST_F(UsbHandset, RecognisesEveryModelOfTheTable) {
  struct Case {
    std::uint32_t version;
    const char *shown;
    const char *section;
    bool speaker;
    bool hookIgnored;
    bool dual;
  };
  const Case cases[] = {
      {256, "USB P1K", "USB P1K", false, true, false},
      {399, "USB P1K", "USB P1K", false, true, false},
      {4096, "USB P1KH", "USB P1KH", false, false, false},
      {4352, "USB P6SH", "USB P6SH", false, false, false},
      {400, "USB P6K", "USB P6K", false, true, false},
      {416, "USB P6S", "USB P6S", false, true, false},
      {448, "USB P9R", "USB P9R", false, true, false},
      {432, "USB M2K", "USB M2K", false, false, false},
      {2560, "USB P5D", "USB P5D", false, false, false},
      {2688, "USB P8D", "USB P8D", false, true, false},
      {2736, "USB W1D", "USB W1D", true, true, false},
      {2768, "USB W1D", "USB W1D", true, true, true},
      {4384, "USB P8DH", "USB P8DH", false, false, false},
      {520, "USB P2K", "USB P2K", true, false, false},
      {560, "USB P4K", "USB P4K", true, false, false},
      {768, "USB P9K", "USB P9K", true, false, false},
      {1279, "USB P4V", "USB P4V", true, false, false},
      {1280, "USB B1K", "USB B1K", false, false, false},
      {1312, "USB B2K", "USB B2K", false, false, false},
      {1400, "USB B2K", "USB B2K", false, false, false},
      {1344, "USB B3K", "USB B3K", false, false, false},
      {1536, "USB CTI_T1", "USB CTI_T1", false, false, false},
      {1546, "USB CTI_T2", "USB CTI_T2", false, false, false},
      {1792, "USB CTI_B1", "USB CTI_B1", false, false, false},
      {2048, "USB ACR_T1", "USB ACR_T1", false, false, false},
      {4620, "USB-T4K", "USB T4K", false, false, true},
      {3000, "USB", "USB", false, false, false},
  };
  TBaseTelephonyBySkypeMate &driver = AddDriver();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.version);
    fake.Plug(1, c.version);
    ASSERT_TRUE(driver.Detect());
    EXPECT_EQ(driver.Version(), c.version);
    EXPECT_EQ(driver.ModelName(), c.shown);
    EXPECT_EQ(driver.SettingsSection(), c.section);
    EXPECT_EQ(driver.HasSpeaker(), c.speaker);
    EXPECT_EQ(driver.HookIgnored(), c.hookIgnored);
    EXPECT_EQ(driver.DualPhone(), c.dual);
    driver.Disconnect();
  }
}

TEST_F(UsbHandset, KeysBecomeTheManagersDeviceEvents) {
  Attach(520);
  const std::pair<int, int> keys[] = {
      {145, kDeviceEventSend}, {3, kDeviceEventSend},   {19, kDeviceEventEnd},
      {49, kDeviceEventDigit0}, {128, kDeviceEventDigit0}, {0, kDeviceEventDigit0 + 1},
      {137, kDeviceEventDigit0 + 9}, {48, kDeviceEventStar}, {140, kDeviceEventPound},
      {51, kDeviceEventUp},    {141, kDeviceEventDown}, {153, kDeviceEventHold},
  };
  for (const auto &[code, kind] : keys) {
    SCOPED_TRACE(code);
    events.clear();
    Key(code);
    EXPECT_EQ(events, std::vector<int>({kind}));
  }
  // Keys of the family that mean nothing to the soft-phone raise nothing.
  events.clear();
  Key(116);
  Key(250);
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(log.Text().contains(QStringLiteral("YL_CALLBACK_GEN_KEYDOWN UNKNOWNKEY=250")));

  // The volume keys set the handset's own volume, one step at a time.
  fake.TakeCalls();
  Key(152);
  EXPECT_EQ(fake.TakeCalls(), "8199:60");
  Key(151);
  Key(151);
  EXPECT_EQ(fake.TakeCalls(), "8199:50 8199:40");

  // The number typed on the handset becomes the manager's.
  fake.NotifyText(yl::kGenKeyBufChanged, "8123");
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(manager->Number(), "8123");
}

TEST_F(UsbHandset, CallStateAndHookOnTheDevice) {
  TBaseTelephonyBySkypeMate &driver = Attach(520);
  manager->IncomingCall(QStringLiteral("201"));
  EXPECT_EQ(fake.TakeCalls(), "4099:201");
  // Picking up answers.
  Notify(yl::kGenOffHook);
  EXPECT_TRUE(driver.OffHook());
  EXPECT_EQ(events, std::vector<int>({kDeviceEventSend}));
  EXPECT_TRUE(manager->IsLineBusy(true));
  manager->SetState(tsTalking);
  manager->SetState(tsCallEnd);
  EXPECT_EQ(fake.TakeCalls(), "4102 4103:CALL END");
  events.clear();
  // Hanging up ends the call.
  Notify(yl::kGenHangUp);
  EXPECT_FALSE(driver.OffHook());
  EXPECT_EQ(events, std::vector<int>({kDeviceEventEnd}));

  // The hands-free key of a model with a speaker: opened while idle, with the dial tone;
  // closed again, it hangs up.
  manager->SetState(tsReady);
  fake.TakeCalls();
  events.clear();
  Key(yl::kKeyHandFree);
  EXPECT_TRUE(driver.SpeakerOpen());
  EXPECT_EQ(fake.TakeCalls(), "265 263");
  Key(yl::kKeyHandFree);
  EXPECT_FALSE(driver.SpeakerOpen());
  EXPECT_EQ(events, std::vector<int>({kDeviceEventEnd}));
}

TEST_F(UsbHandset, AutoDialsAfterThePause) {
  TBaseTelephonyBySkypeMate &driver = Attach(520);
  Notify(yl::kGenOffHook);
  EXPECT_EQ(fake.TakeCalls(), "263");  // the dial tone, the speaker stays closed
  EXPECT_FALSE(driver.SpeakerOpen());
  Notify(yl::kMsgDigitPressed);
  Notify(yl::kMsgDigitPressed);
  time.Advance(TTelephonyEvents::kAutoDialDelay - 1);
  EXPECT_TRUE(events.empty());
  time.Advance(1);
  EXPECT_EQ(events, std::vector<int>({kDeviceEventSend}));
  EXPECT_TRUE(log.Text().contains(QStringLiteral("Автоматически нажимаем на клавишу")));

  // The clear key, or hanging up, stops the dialling.
  events.clear();
  Notify(yl::kMsgDigitPressed);
  Key(yl::kKeyClear);
  time.Advance(TTelephonyEvents::kAutoDialDelay);
  EXPECT_TRUE(events.empty());
  Notify(yl::kMsgDigitPressed);
  Notify(yl::kGenHangUp);
  time.Advance(TTelephonyEvents::kAutoDialDelay);
  EXPECT_EQ(events, std::vector<int>({kDeviceEventEnd}));
}

TEST_F(UsbHandset, HookIgnoredModelDoesNotAutoDial) {
  Attach(300);  // P1K: its hook switch does not count
  Notify(yl::kGenOffHook);
  Notify(yl::kMsgDigitPressed);
  time.Advance(TTelephonyEvents::kAutoDialDelay * 2);
  EXPECT_TRUE(events.empty());
}

TEST_F(UsbHandset, EndThenSendInAConversation) {
  Attach(520);
  manager->SetState(tsTalking);
  // END then SEND within 300 ms: one event 3.
  Key(19);
  time.Advance(200);
  EXPECT_TRUE(events.empty());
  Key(145);
  EXPECT_EQ(events, std::vector<int>({kDeviceEventEndThenSend}));
  time.Advance(1000);
  EXPECT_EQ(events.size(), 1u);

  // END alone: event 2 once 300 ms have passed.
  events.clear();
  Key(19);
  time.Advance(TBaseTelephonyBySkypeMate::kEndKeyHoldMs - 1);
  EXPECT_TRUE(events.empty());
  time.Advance(1);
  EXPECT_EQ(events, std::vector<int>({kDeviceEventEnd}));

  // END then a digit: the end goes first, then the digit.
  events.clear();
  Key(19);
  Key(130);
  EXPECT_EQ(events, std::vector<int>({kDeviceEventEnd, kDeviceEventDigit0 + 2}));
}

TEST_F(UsbHandset, AdapterSwitchesChannelsAtCallStartAndEnd) {
  // A B2K adapter on the landline, whose settings want USB by default.
  TIniFile(manager->SettingsFileName()).WriteInteger(QStringLiteral("USB B2K"),
                                                     QStringLiteral("defchannel"), 1);
  TBaseTelephonyBySkypeMate &driver = Attach(1320, yl::kChannelPstn);
  EXPECT_EQ(driver.CurrentChannel(), yl::kChannelPstn);
  EXPECT_EQ(driver.DefaultChannel(), yl::kChannelUsb);
  // Keys on the landline are the landline's.
  Key(145);
  EXPECT_TRUE(events.empty());

  // Picking up switches to USB, which the adapter confirms.
  Notify(yl::kGenOffHook);
  EXPECT_EQ(fake.TakeCalls(), "8218:1");
  Notify(yl::kGenInUsb);
  EXPECT_EQ(driver.CurrentChannel(), yl::kChannelUsb);
  Notify(yl::kGenHangUp);
  EXPECT_EQ(events, std::vector<int>({kDeviceEventEnd}));
  fake.TakeCalls();

  // A landline call while idle and on-hook switches back so that it can be taken; the
  // line counts as busy until it has stopped ringing.
  Notify(yl::kGenPstnRingStart);
  EXPECT_EQ(fake.TakeCalls(), "8218:0");
  EXPECT_TRUE(manager->IsLineBusy(false));
  Notify(yl::kGenInPstn);
  time.Advance(TBaseTelephonyBySkypeMate::kPstnRingStartMs);
  EXPECT_FALSE(driver.LineRinging());

  // With "USB only" the adapter stays on USB for a landline ring.
  driver.SetDefaultChannel(yl::kChannelUsbOnly);
  EXPECT_EQ(fake.TakeCalls(), "8218:1 8220:1");
  Notify(yl::kGenInUsb);
  Notify(yl::kGenPstnRingStart);
  EXPECT_EQ(fake.TakeCalls(), "");
  // Leaving "USB only" goes back to the landline.
  driver.SetDefaultChannel(yl::kChannelUsb);
  EXPECT_EQ(fake.TakeCalls(), "8218:0 8220:0");
}

TEST_F(UsbHandset, SettingsMoveFromConfigIniToTheProfile) {
  const QString config = manager->SettingsFileName();
  TIniFile(config).WriteInteger(QStringLiteral("USB P2K"), QStringLiteral("volumeout"), 40);
  TIniFile(config).WriteInteger(QStringLiteral("USB P2K"), QStringLiteral("melodyid"), 3);
  fake.Plug(1, 520);
  AddDriver();
  manager->SetEnabled(true);
  manager->PollDevices();
  EXPECT_EQ(fake.TakeCalls(), "0 8201:0,3 8199:40");

  // The user's options are loaded: from now on the settings are the profile's.
  const QString profile = folder.filePath(QStringLiteral("profile.ini"));
  manager->SetSettingsFileName(profile);
  Key(152);
  EXPECT_EQ(TIniFile(profile).ReadInteger(QStringLiteral("USB P2K"), QStringLiteral("volumeout"), 0),
            50);
  EXPECT_EQ(TIniFile(profile).ReadInteger(QStringLiteral("USB P2K"), QStringLiteral("melodyid"), 0),
            3);
  EXPECT_FALSE(TIniFile(profile).ValueExists(QStringLiteral("USB P2K"), QStringLiteral("defchannel")));
  EXPECT_EQ(TIniFile(config).ReadInteger(QStringLiteral("USB P2K"), QStringLiteral("volumeout"), 0),
            40);
}

TEST_F(UsbHandset, LateNotificationAfterTheDriverIsGoneReachesNothing) {
  Attach(520);
  manager.reset();  // frees the driver, which closes the device
  fake.Notify(yl::kGenKeyDown, 145);
  QCoreApplication::sendPostedEvents();
  EXPECT_TRUE(events.empty());
}

// A library that the rules refuse is never opened, and the user is told why, once.
TEST_F(UsbHandset, RefusedLibraryIsNotLoaded) {
  QTemporaryDir shared;
  ASSERT_TRUE(QFile::copy(FakePath(kFakeName), shared.filePath(kFakeName)));
  ASSERT_EQ(chmod(QFile::encodeName(shared.path()).constData(), 0777), 0);
  // A copy in the working folder, which goes again however the test ends.
  struct WorkingFolderCopy {
    QString path = QDir::current().filePath(QStringLiteral("libcwd_ylusbtel.so"));
    WorkingFolderCopy() { QFile::remove(path); }
    ~WorkingFolderCopy() { QFile::remove(path); }
  } working;
  const QString &cwdCopy = working.path;
  ASSERT_TRUE(QFile::copy(FakePath(kFakeName), cwdCopy));
  struct Case {
    const char *what;
    QString name;
    std::vector<std::string> folders;
    QString path;      // the file that must not be loaded
    QString because;   // part of the message
  };
  const Case cases[] = {
      {"without the entry point", kNoEntryName, {FakeFolder()}, FakePath(kNoEntryName),
       QStringLiteral("нет функции YL_DeviceIoControl")},
      {"in a folder others may write", kFakeName, {QFile::encodeName(shared.path()).toStdString()},
       shared.filePath(kFakeName), QStringLiteral("может изменить не только администратор")},
      {"only in the working folder", QStringLiteral("libcwd_ylusbtel.so"), {FakeFolder()}, cwdCopy,
       QStringLiteral("не найден в системных папках библиотек")},
      {"named with a folder", QStringLiteral("./libcwd_ylusbtel.so"), {FakeFolder()}, cwdCopy,
       QStringLiteral("имя файла без папки")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    refusals.clear();
    const int logged = log.Count(QStringLiteral("usb USBPhone LOADDLL "));
    manager = std::make_unique<TTelephonyEvents>();
    TBaseTelephonyBySkypeMate &driver = AddDriver(c.name, c.folders);
    fake.Plug(1, 520);
    manager->SetEnabled(true);
    manager->PollDevices();
    manager->PollDevices();
    EXPECT_EQ(manager->ActiveDevice(), nullptr);
    EXPECT_FALSE(driver.Connected());
    EXPECT_FALSE(IsLoaded(c.path));
    ASSERT_EQ(refusals.size(), 1);
    EXPECT_TRUE(refusals[0].contains(c.because)) << refusals[0].toStdString();
    EXPECT_TRUE(refusals[0].startsWith(QStringLiteral("Библиотека USB-телефона")));
    EXPECT_EQ(log.Count(QStringLiteral("usb USBPhone LOADDLL ")) - logged, 1);
    manager.reset();
  }
}

// Without a library in the program's settings there is no driver: nothing is looked for,
// loaded or logged.
TEST_F(UsbHandset, NothingRunsWithoutAConfiguredLibrary) {
  TIniFile settings(folder.filePath(QStringLiteral("ovant-center.ini")));
  EXPECT_EQ(MakeUsbHandsetDriver(*manager, settings, time), nullptr);
  settings.WriteString(kUsbPhoneLibrarySection, kUsbPhoneLibraryKey, kFakeName);
  const std::unique_ptr<TBaseTelephonyBySkypeMate> driver =
      MakeUsbHandsetDriver(*manager, settings, time);
  ASSERT_NE(driver, nullptr);
  EXPECT_EQ(driver->LibraryFileName(), kFakeName);
}

// The soft-phone the program starts takes the handset its settings name, once; without a
// name it has no handset driver and starts as it always did.
TEST_F(UsbHandset, TheSoftPhoneTakesTheHandsetTheProgramsSettingsName) {
  TSipPhoneCtrl *phone = AcquireSipPhoneCtrl();
  const auto &drivers = phone->SipAgent().Telephony().Drivers();
  TIniFile settings(folder.filePath(QStringLiteral("ovant-center.ini")));
  EXPECT_FALSE(phone->AddUsbHandset(settings));
  EXPECT_TRUE(drivers.empty());
  settings.WriteString(kUsbPhoneLibrarySection, kUsbPhoneLibraryKey, kFakeName);
  EXPECT_TRUE(phone->AddUsbHandset(settings));
  EXPECT_FALSE(phone->AddUsbHandset(settings));
  ASSERT_EQ(drivers.size(), 1u);
  EXPECT_EQ(dynamic_cast<TBaseTelephonyBySkypeMate &>(*drivers.front()).LibraryFileName(), kFakeName);
  ReleaseSipPhoneCtrl();
}

}  // namespace
