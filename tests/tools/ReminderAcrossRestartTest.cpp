// The program's own start-up (the main form with every service it wires) run in this
// process, offscreen, against the local service program, signed in as a trader would be:
// a reminder and a "Не забыть" mark set with the chat window's own buttons go into his
// stored objects, here and at the service, come back when the program is started again,
// and the reminder falls due there with its tray notice, whose double click brings up the
// chat.
#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogID.h"
#include "connection/UnitOnlineClient.h"
#include "connection/UnitOnlineObjContainer.h"
#include "connection/UnitRegContainer.h"
#include "controls/UnitFlatStyle.h"
#include "controls/UnitWTButtons.h"
#include "controls/UnitWTSpeedButton.h"
#include "core/UnitOvantHandler.h"
#include "messenger/UnitFormMsg.h"
#include "messenger/UnitInformer.h"
#include "messenger/UnitMsgManager.h"
#include "messenger/UnitRemindDropDown.h"
#include "messenger/UnitRemindPanels.h"
#include "messenger/UnitSyncBlinker.h"
#include "messenger/UnitWTMsgTabs.h"
#include "shell/UnitFormContact.h"
#include "shell/UnitOvantForm.h"
#include "shell/UnitOvantFormMessages.h"
#include "tests/tools/ProgramRunFixture.h"

#include <QRadioButton>

#include <atomic>
#include <ctime>

namespace {

using namespace localservice_test;
using program_screen::ReadAll;

constexpr std::int32_t kPetrova = 20002;

// How far the program's clocks run ahead of the real one in the second run.
std::atomic<std::int64_t> gAhead{0};
std::int64_t LocalNowAhead() { return std::int64_t(std::time(nullptr)) + gAhead; }
QDateTime NowAhead() { return QDateTime::currentDateTime().addSecs(gAhead); }

class ReminderAcrossRestart : public testing::Test {
 protected:
  void SetUp() override {
    data_ = dir_.filePath(QStringLiteral("program/"));
    QDir().mkpath(data_);
  }
  void TearDown() override {
    form_.reset();
    gAhead = 0;
    SetAppEventClock({});
    SetBlinkerClock({});
    TWTMsgTab::LocalNow = [] { return std::int64_t(std::time(nullptr)); };
  }

  // The main form made as the program makes it, and the trader signed in as the login
  // window does once the account server said yes; true once online with his stored
  // objects and the colleague's directory entry in.
  bool StartSignedIn(const TLoginAnswer &answer) {
    TOvantFormOptions options;
    options.DataFolder = data_;
    options.IniFileName = data_ + QStringLiteral("ovant-center.ini");
    options.ShowError = [this](const QString &text) { errors_ << text; };
    options.OnTerminate = [] {};
    form_ = std::make_unique<TOvantForm>(&messages_, std::move(options));
    if (!form_->EventListenerExists()) return false;
    form_->RegContainer()->SetActiveTrader(
        std::make_unique<TTrader>(answer.UserId, answer.ServerPassword, QStringLiteral("ivanov")));
    TOnlineObjInfo *reminders = Object(okUserReminders);
    return QTest::qWaitFor(
        [&] {
          return form_->OnlineClient()->IsOnline() && reminders->Received() &&
                 !reminders->Requested() &&
                 form_->CatalogClient()->FindElement(kPetrova, cidUsers) != nullptr;
        },
        60000);
  }
  void Close() {
    EXPECT_TRUE(form_->CloseAll(nullptr, false));
    form_.reset();
  }
  TOnlineObjInfo *Object(std::uint32_t kind) const {
    return form_->OnlineObjs()->GetObjInfo(OnlineObjId(kind));
  }
  // The stored object's row in his history database holds the text.
  bool KeptHere(std::uint32_t kind, const QString &text) const {
    return SelectCount(data_ + QStringLiteral("%1/history.mdb").arg(kIvanov),
                       QStringLiteral("SELECT count(*) FROM SEROBJ WHERE SO_ID=%1 AND "
                                      "instr(SO_SERCNT, ?1) > 0")
                           .arg(OnlineObjId(kind))
                           .toLatin1()
                           .constData(),
                       text) == 1;
  }
  // The service's copy of the stored object holds the text.
  bool KeptAtTheService(std::uint32_t kind, const QString &text) const {
    return SelectCount(dir_.filePath(QStringLiteral("service/localservice.db")),
                       QStringLiteral("SELECT count(*) FROM OBJECTS WHERE OWNER=%1 AND OBJ_ID=%2 "
                                      "AND instr(BODY, ?1) > 0")
                           .arg(kIvanov)
                           .arg(OnlineObjId(kind))
                           .toLatin1()
                           .constData(),
                       QString::fromLatin1(WideToAnsi1251(text).toHex())) == 1;
  }
  TFormMsg *Chat() { return form_->ContactWindow()->MsgManager().OpenMsgWindow(kPetrova, false); }
  // The contact's reminder notices in the tray's list.
  int ReminderNotices() const {
    int n = 0;
    if (TInformers *informers = GetInformers())
      for (int i = 0; i < informers->Count(); ++i)
        n += informers->Item(i).Kind == ikContactReminder && informers->Item(i).ElementId == kPetrova;
    return n;
  }

  QTemporaryDir dir_;
  QString data_;
  TOvantFormMessages messages_;
  QStringList errors_;
  std::unique_ptr<TOvantForm> form_;
};

TEST_F(ReminderAcrossRestart, ReminderAndMarkSetInTheChatWindowAreStoredAndTheReminderFallsDue) {
  Service service(dir_.filePath(QStringLiteral("service")));
  ASSERT_TRUE(service.Started()) << service.Process().readAllStandardOutput().toStdString();
  WriteServiceSettings(data_ + QStringLiteral("ovant-center.ini"), service);
  const TLoginAnswer answer = AskAccountServer(service, QStringLiteral("ivanov"));
  ASSERT_EQ(answer.UserId, kIvanov);
  const QString log = data_ + QStringLiteral("Ovant-Center.log");
  ASSERT_TRUE(StartSignedIn(answer)) << errors_.join(u'\n').toStdString() << ReadAll(log).toStdString();

  TFormMsg *chat = Chat();
  ASSERT_NE(chat, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(chat));
  // "Напомнить": the text, then "in a quarter of an hour".
  QTest::mouseClick(chat->Reminder()->Button(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return chat->Reminder()->DropDownForm() != nullptr; }, 10000));
  auto *reminder = dynamic_cast<TPanelRemindDropDown *>(chat->Reminder()->Content());
  ASSERT_NE(reminder, nullptr);
  const QString text = QStringLiteral("Позвонить насчёт ячменя");
  reminder->TextEdit()->setText(text);
  QTest::mouseClick(reminder->PresetButton(0), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return chat->Reminder()->DropDownForm() == nullptr; }, 10000));
  const std::int64_t due = chat->Reminder()->Time();
  ASSERT_GT(due, 0);
  // "Не забыть!" of the mark's panel.
  QTest::mouseClick(chat->Attention()->Button(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return chat->Attention()->DropDownForm() != nullptr; }, 10000));
  auto *mark = dynamic_cast<TAttentionOnPanel *>(chat->Attention()->Content());
  ASSERT_NE(mark, nullptr);
  mark->Radio(1)->setChecked(true);
  QTest::mouseClick(mark->OkButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return chat->Attention()->DropDownForm() == nullptr; }, 10000));
  EXPECT_EQ(chat->Attention()->MarkLevel(), 1);

  const QString tag = QString::number(kPetrova);
  EXPECT_TRUE(QTest::qWaitFor([&] { return KeptHere(okUserReminders, text); }, 20000))
      << "the reminder is in his stored objects";
  EXPECT_TRUE(QTest::qWaitFor([&] { return KeptHere(okUserAttention, tag); }, 20000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return KeptAtTheService(okUserReminders, text); }, 30000))
      << "and went to the service\n" << ReadAll(log).toStdString();
  EXPECT_TRUE(QTest::qWaitFor([&] { return KeptAtTheService(okUserAttention, tag); }, 30000));
  EXPECT_EQ(ReminderNotices(), 0) << "not due yet";
  Close();
  if (HasFailure()) return;

  // Started again once the reminder's time has come.
  gAhead = 20 * 60;
  SetAppEventClock(&NowAhead);
  SetBlinkerClock(&NowAhead);
  TWTMsgTab::LocalNow = &LocalNowAhead;
  ASSERT_TRUE(StartSignedIn(answer)) << errors_.join(u'\n').toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return ReminderNotices() == 1; }, 30000))
      << "the due reminder raises its tray notice\n" << ReadAll(log).toStdString();
  TFormMsg *again = form_->ContactWindow()->MsgManager().FindWindow(kPetrova);
  ASSERT_NE(again, nullptr) << "its chat opens quietly";
  EXPECT_EQ(again->Reminder()->Time(), due);
  EXPECT_EQ(again->Reminder()->Text(), text);
  EXPECT_EQ(again->Attention()->MarkLevel(), 1) << "the mark came back too";
  EXPECT_TRUE(again->isMinimized()) << "unseen yet";

  // The tray icon's double click takes the newest notice, the reminder's: its chat comes up.
  TInformers *informers = GetInformers();
  ASSERT_TRUE(informers && informers->Count() > 0);
  ASSERT_EQ(informers->Item(informers->Count() - 1).Kind, ikContactReminder);
  EXPECT_EQ(informers->OpenNewest(), 1);
  EXPECT_EQ(ReminderNotices(), 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !again->isMinimized() && again->isVisible(); }, 10000))
      << "the chat comes up";
  Close();
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join(u'\n').toStdString();
}

}  // namespace
