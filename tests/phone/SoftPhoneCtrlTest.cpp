// The soft-phone controller against real programs on loopback: kamailio as the registrar
// and proxy with digest authentication (the user's password is his session web id), a
// baresip far phone registered as a trader of the directory, the null sound devices, and
// the incoming-call popup offscreen. The directory and the call history are real stores.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include "catalogs/UnitCatalogFuncs.h"
#include "catalogs/UnitCatalogPhones.h"
#include "controls/UnitWTButtons.h"
#include "core/UnitOvantHandler.h"
#include "core/base/UnitDbBridges.h"
#include "core/SDK/UnitIniFile.h"
#include "core/widgets/UnitExActions.h"
#include "phone/UnitHistoryCalls.h"
#include "phone/UnitNullWaveDevice.h"
#include "phone/UnitPhonePopup.h"
#include "phone/UnitSDPObj.h"
#include "phone/UnitSipCalls.h"
#include "phone/UnitSipPhoneCtrl.h"
#include "phone/UnitTelephonyEvents.h"
#include "phone/UnitTelephonySounds.h"
#include "phone/UnitPhoneWindowLink.h"
#include "phone/widgets/UnitCatChoosePhone.h"
#include "phone/widgets/UnitFavElements.h"
#include "phone/widgets/UnitOvantSIPPhone.h"
#include "phone/widgets/UnitPhoneVisualCmp.h"
#include "phone/widgets/UnitRedirectDlg.h"
#include "phone/widgets/UnitVoiceVisual.h"
#include "tests/catalogs/CatalogStoreFixture.h"
#include "tests/core/ProgramLogCapture.h"
#include "tests/phone/FakeHandset.h"
#include "tests/phone/SipProgramPeers.h"
#include "tests/phone/SipTestPeers.h"

namespace {

const QByteArray kWebId = "734512";
const QByteArray kFarPassword = "far-2024";
constexpr std::int32_t kOwnId = 10001;
constexpr std::int32_t kFarId = 2001;

class TSoftPhone : public CatalogStoreFixture {
 protected:
  void SetUp() override {
    if (TKamailioPeer::Program().isEmpty() || TBaresipPeer::Program().isEmpty())
      GTEST_SKIP() << "kamailio or baresip is not installed (scripts/packages.txt)";
    CatalogStoreFixture::SetUp();
    Receive(B().Element(B::Insert, cidUsers, kFarId, QStringLiteral("Петров Иван"), QString())
                .Element(B::Insert, cidUsers, kOwnId, QStringLiteral("Зерно Трейдер"), QString()));
    client->SetCurrentUserID(kOwnId);
    ASSERT_TRUE(log_.Opened());
    ASSERT_EQ(StartProxyAndFarPhone(kamailio_, far_, QByteArray::number(kOwnId), kWebId,
                                    QByteArray::number(kFarId), kFarPassword),
              "");

    auto system = std::make_unique<TNullWaveSystem>(QStringList{QStringLiteral("Микрофон")},
                                                    QStringList{QStringLiteral("Динамик")}, true);
    waves_ = system.get();
    devices_ = std::make_unique<TWaveSystemOverride>(std::move(system));
    history_ = std::make_unique<TADOSimpleBridge>(dir.filePath(QStringLiteral("history.mdb")));
    history_->SetScriptResource(QStringLiteral("SQL_HISTORY"));
    ASSERT_TRUE(history_->Open()) << history_->LastError().toStdString();

    phone_ = AcquireSipPhoneCtrl();
    phone_->SetCatalogClient(client.get());
    phone_->DefaultRegistrar = kamailio_.Address();
    phone_->SetHistoryDatabase(history_.get());
    phone_->SipAgent().SetLocalPort(0);
  }

  void TearDown() override {
    if (phone_) ReleaseSipPhoneCtrl();
    for (TFormPhonePopup *popup : std::vector(TFormPhonePopup::Popups())) delete popup;
    devices_.reset();
    SetUsersCatalog(nullptr);
  }

  void GoOnline() {
    phone_->Activate(QString::number(kOwnId), QString::fromLatin1(kWebId), QStringLiteral("Зерно Трейдер"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return phone_->IsRegistered(); }, 10000)) << Trace();
  }

  std::string Trace() {
    return ("--- far phone\n" + far_.Output() + "\n--- its events\n" + far_.Events() + "\n--- proxy\n" +
            kamailio_.Output() + "\n--- ours\n" + log_.Text().toUtf8())
        .toStdString();
  }

  int Rows(const QString &where) {
    return history_->SelectInteger(QStringLiteral("SELECT COUNT(*) FROM SIPCALLS WHERE ") + where, -1);
  }

  TUserElement *FarUser() { return Users().GetUser(kFarId); }

  bool FarToneIsPlayed(qsizetype after) {
    return QTest::qWaitFor([&] {
      const QByteArray played = waves_->Played(0).mid(after);
      return played.size() >= 3200 && played.count('\0') < played.size() / 2;
    }, 10000);
  }

  ProgramLogCapture log_;
  TKamailioPeer kamailio_;
  TBaresipPeer far_;
  TNullWaveSystem *waves_ = nullptr;
  std::unique_ptr<TWaveSystemOverride> devices_;
  std::unique_ptr<TADOSimpleBridge> history_;
  TSipPhoneCtrl *phone_ = nullptr;
};

TEST_F(TSoftPhone, RegistersWithTheServicesRegistrarAndUnregistersAtAUserChange) {
  // The session's web id comes before the server list: the program's default registrar
  // (nobody there) is tried until the list names the real one.
  phone_->DefaultRegistrar = QStringLiteral("127.0.0.1:%1").arg(FreeLoopbackPort());
  phone_->Activate(QString::number(kOwnId), QString::fromLatin1(kWebId), QStringLiteral("Зерно Трейдер"));
  EXPECT_FALSE(phone_->IsRegistered());
  EXPECT_EQ(phone_->RegistrationText(), QStringLiteral("..."));
  Receive(B().Element(B::Insert, cidSettings, 5, QStringLiteral("servers"),
                      QStringLiteral("<OVANT_SETTINGS_TYPE>OVANT_SERVERS</OVANT_SETTINGS_TYPE><sip_host>%1</sip_host>")
                          .arg(kamailio_.Address())),
          2);
  SendAppEvent(evSettingsCatalogChanged, 0, 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return phone_->IsRegistered(); }, 10000)) << Trace();
  EXPECT_EQ(phone_->SipAgent().RegistrarPort(), kamailio_.Port());
  EXPECT_EQ(phone_->RegistrationText(), QStringLiteral("В сети"));
  EXPECT_EQ(phone_->SipAgent().LocalSDP().Address, QStringLiteral("127.0.0.1"));

  const int registers = log_.Count(QStringLiteral(">out> REGISTER"));
  phone_->UserChanged();
  EXPECT_FALSE(phone_->IsRegistered());
  EXPECT_EQ(phone_->RegistrationText(), QStringLiteral("Не в сети"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return log_.Count(QStringLiteral("<in<< SIP/2.0 200 OK")) >= 2; }, 10000))
      << Trace();
  // The withdrawal is challenged too and answered with the account still there.
  EXPECT_EQ(log_.Count(QStringLiteral(">out> REGISTER")), registers + 2);
  EXPECT_TRUE(QTest::qWaitFor([&] { return phone_->SipAgent().Password.isEmpty(); }, 5000));
  // The password is the web id: it goes into the digest and nowhere else.
  EXPECT_FALSE(log_.Text().contains(QString::fromLatin1(kWebId))) << Trace();
}

TEST_F(TSoftPhone, AnIncomingCallRingsIsAnsweredCarriesSoundAndIsRecordedWithItsCaller) {
  GoOnline();
  const qsizetype silence = waves_->Played(0).size();
  ASSERT_TRUE(far_.Command("dial", "sip:10001@" + kamailio_.Address().toUtf8()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !TFormPhonePopup::Popups().empty(); }, 10000)) << Trace();
  TFormPhonePopup *popup = TFormPhonePopup::Popups().front();
  EXPECT_TRUE(popup->isVisible());
  EXPECT_EQ(popup->lUserName()->text(), QStringLiteral("Петров Иван"));
  EXPECT_EQ(phone_->PhoneMode(), 2);
  EXPECT_EQ(phone_->SipAgent().Telephony().State(), tsCallIn);
  // The ring comes out of the speaker: the ring-in file beside the program.
  EXPECT_TRUE(QTest::qWaitFor([&] { return waves_->Played(0).size() > silence + 8000; }, 5000)) << Trace();

  const qsizetype ring = waves_->Played(0).size();
  QTest::mouseClick(popup->bAccept(), Qt::LeftButton);
  ASSERT_TRUE(far_.WaitEvent("CALL_ESTABLISHED")) << Trace();
  EXPECT_TRUE(QTest::qWaitFor([&] { return phone_->PhoneMode() == 3; }, 5000));
  EXPECT_TRUE(TFormPhonePopup::Popups().empty() || !TFormPhonePopup::Popups().front()->isVisible());
  EXPECT_TRUE(FarToneIsPlayed(ring)) << Trace();
  EXPECT_TRUE(QTest::qWaitFor([&] { return far_.Output().contains("incoming rtp for 'audio' established"); }, 10000))
      << Trace();

  ASSERT_TRUE(far_.Command("hangup"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Rows(QStringLiteral("1=1")) == 1; }, 10000)) << Trace();
  EXPECT_EQ(Rows(QStringLiteral("SC_OUT1=0 AND SC_ELID=2001 AND SC_CATID=2 AND SC_NUMBER='2001' AND SC_STATUS=0")), 1);
  EXPECT_EQ(phone_->PhoneMode(), 0);
  THistoryCalls list;
  list.SetDatabase(history_.get());
  list.SetCatalogClient(client.get());
  list.SetActive(true);
  ASSERT_EQ(list.rowCount(), 1);
  EXPECT_EQ(list.index(0, THistoryCalls::kParty).data().toString(), QStringLiteral("Петров Иван"));
}

// The caller's name in the popup opens his card in the directory; the popup stays and
// the call rings on. Where no card opens, the name gives way to what the call tells.
TEST_F(TSoftPhone, TheCallersNameInThePopupOpensHisCard) {
  std::vector<TBaseElement *> cards;
  bool directoryThere = false;
  TExActionList *list = ExActionList();
  list->EnsureAction(QString::fromLatin1(actRunInformationByElement), false);
  list->Detectors().Add(
      this, {}, [&](TAction *action, QObject *, bool &handled, bool execute, TDragBaseObj *target) {
        if (action->objectName() != QLatin1String(actRunInformationByElement) || !directoryThere)
          return;
        handled = true;
        if (execute) cards.push_back(target ? target->MainObject() : nullptr);
        action->setEnabled(true);
      });
  const auto unbind = qScopeGuard([&] { list->Detectors().RemoveOwner(this); });
  GoOnline();
  ASSERT_TRUE(far_.Command("dial", "sip:10001@" + kamailio_.Address().toUtf8()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !TFormPhonePopup::Popups().empty(); }, 10000))
      << Trace();
  TFormPhonePopup *popup = TFormPhonePopup::Popups().front();
  const QString caption = popup->lUserName()->text();
  QTest::mouseClick(popup->lUserName(), Qt::LeftButton);
  EXPECT_TRUE(cards.empty());
  // The far phone gives no display name: its address.
  const QString told = popup->lUserName()->text();
  EXPECT_NE(told, caption);
  EXPECT_TRUE(told.startsWith(QStringLiteral("sip:%1@127.0.0.1").arg(kFarId))) << told.toStdString();
  EXPECT_FALSE(told.contains(QLatin1Char('<'))) << told.toStdString();
  directoryThere = true;
  QTest::mouseClick(popup->lUserName(), Qt::LeftButton);
  EXPECT_EQ(cards, std::vector<TBaseElement *>{FarUser()});
  EXPECT_TRUE(popup->isVisible());
  EXPECT_EQ(phone_->SipAgent().Telephony().State(), tsCallIn);
  ASSERT_TRUE(far_.Command("hangup"));
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return phone_->SipAgent().Telephony().State() != tsCallIn; }, 10000));
}

TEST_F(TSoftPhone, UnknownCallersAreDeniedWhenTheUserAsksForIt) {
  GoOnline();
  // The far trader is in the directory but not in the user's contact list.
  phone_->SetDenyUnknown(true);
  ASSERT_TRUE(far_.Command("dial", "sip:10001@" + kamailio_.Address().toUtf8()));
  ASSERT_TRUE(far_.WaitEvent("CALL_CLOSED")) << Trace();
  EXPECT_TRUE(far_.Events().contains("403")) << Trace();
  EXPECT_TRUE(TFormPhonePopup::Popups().empty());
  EXPECT_EQ(phone_->SipAgent().Telephony().State(), tsReady);
  EXPECT_EQ(log_.Count(QStringLiteral("Звонок от неизвестного абонента отклонён")), 1) << Trace();

  // Nobody but the registrar speaks for a caller: an INVITE sent straight to us in the
  // name of a contact is not even answered.
  phone_->SetDenyUnknown(false);
  TLoopbackRegistrar forger;
  const QByteArray invite = "INVITE sip:10001@127.0.0.1 SIP/2.0\r\n"
                            "Via: SIP/2.0/UDP 127.0.0.1:" + QByteArray::number(forger.Port()) + ";branch=z9hG4bKforged\r\n"
                            "From: <sip:2001@127.0.0.1>;tag=f1\r\nTo: <sip:10001@127.0.0.1>\r\n"
                            "Call-ID: forged-1\r\nCSeq: 1 INVITE\r\nContent-Length: 0\r\n\r\n";
  forger.SendTo(phone_->SipAgent().LocalPort(), invite);
  EXPECT_TRUE(QTest::qWaitFor([&] { return log_.Count(QStringLiteral("ignored")) >= 1; }, 5000)) << Trace();
  EXPECT_TRUE(forger.Receive(300).isEmpty());
  EXPECT_TRUE(TFormPhonePopup::Popups().empty());
}

TEST_F(TSoftPhone, TheNamedCallActionOfAnotherWindowReachesTheFarPhone) {
  GoOnline();
  ASSERT_TRUE(ExecuteActionForElement(QString::fromLatin1(actCallToElement), FarUser(), 0, 0));
  TAction *action = ExActionList()->FindAction(QString::fromLatin1(actCallToElement));
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->text(), QStringLiteral("Позвонить \"Петров Иван\""));
  ASSERT_TRUE(far_.WaitEvent("CALL_INCOMING")) << Trace();
  EXPECT_EQ(phone_->PhoneMode(), 1);
  ASSERT_TRUE(far_.Command("accept"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return phone_->SipAgent().Telephony().State() == tsTalking; }, 10000)) << Trace();
  phone_->HandleKey(nullptr, pkHangUp);
  ASSERT_TRUE(far_.WaitEvent("CALL_CLOSED")) << Trace();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Rows(QStringLiteral("SC_OUT1=1")) == 1; }, 10000)) << Trace();
  EXPECT_EQ(Rows(QStringLiteral("SC_OUT1=1 AND SC_ELID=2001 AND SC_STATUS=0")), 1)
      << "status " << history_->SelectInteger(QStringLiteral("SELECT SC_STATUS FROM SIPCALLS"), -1);
  // The user's own card offers no call.
  ExecuteActionForElement(QString::fromLatin1(actCallToElement), Users().GetUser(kOwnId), 0, 0);
  EXPECT_FALSE(action->isEnabled());
}

// Closing every window in a call asks first: kept, the close is refused and the call goes
// on; agreed, the call ends and its row is there before the close goes on.
TEST_F(TSoftPhone, ClosingAllWindowsInACallAsksAndEndsTheCallWithItsRow) {
  GoOnline();
  ASSERT_TRUE(ExecuteActionForElement(QString::fromLatin1(actCallToElement), FarUser(), 0, 0));
  ASSERT_TRUE(far_.WaitEvent("CALL_INCOMING")) << Trace();
  ASSERT_TRUE(far_.Command("accept"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return phone_->SipAgent().Telephony().State() == tsTalking; }, 10000)) << Trace();
  int asked = 0;
  bool agree = false;
  phone_->ConfirmEndCalls = [&] { ++asked; return agree; };
  EXPECT_GT(SendAppEventUntilHandled(evQueryCloseAll, 0, 0), 0);
  EXPECT_EQ(phone_->SipAgent().Telephony().State(), tsTalking);
  agree = true;
  EXPECT_EQ(SendAppEventUntilHandled(evQueryCloseAll, 0, 0), 0);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(Rows(QStringLiteral("SC_OUT1=1 AND SC_ELID=2001 AND SC_STATUS=0")), 1) << Trace();
  EXPECT_EQ(phone_->SipAgent().CurrentCall(), nullptr);
  EXPECT_TRUE(far_.WaitEvent("CALL_CLOSED")) << Trace();
  // Without a call nothing is asked.
  EXPECT_EQ(SendAppEventUntilHandled(evQueryCloseAll, 0, 0), 0);
  EXPECT_EQ(asked, 2);
}

// The phone window on the same programs: the user dials with the keypad and talks with
// the far phone through the window, which shows each step and sends what the keys and
// the transfer dialog mean as INFO digits on the call.
class TPhoneWindow : public TSoftPhone {
 protected:
  void SetUp() override {
    TSoftPhone::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The window keeps its settings in the user's file.
    SetSettingsFilePath(dir.filePath(QStringLiteral("profile.ini")));
    host_ = std::make_unique<TPhoneWindowHost>(nullptr);
    slot_.emplace(PhoneWindowUp, *host_);
  }
  void TearDown() override {
    CloseRedirectDialog();
    slot_.reset();
    host_.reset();
    SetSettingsFilePath(QString());
    TSoftPhone::TearDown();
  }
  void Press(TFormOvantSIPPhone &window, const QString &keys) {
    for (QChar c : keys) {
      const int code = c == u'*' ? pkStar : c == u'#' ? pkHash : pkDigit0 + c.digitValue();
      TWTKeyButton *key = window.Key(code);
      ASSERT_NE(key, nullptr) << c.toLatin1();
      QTest::mouseClick(key, Qt::LeftButton);
    }
  }
  // The INFO digits the exchange received, in the Part's coding ("*" 10, "#" 11).
  QStringList Digits() {
    QStringList digits;
    const QString out = QString::fromUtf8(kamailio_.Output());
    qsizetype at = 0;
    while ((at = out.indexOf(QStringLiteral("call digit ["), at)) >= 0) {
      at += 12;
      digits << out.mid(at, out.indexOf(u']', at) - at);
    }
    return digits;
  }
  static QStringList Coded(const QString &keys) {
    QStringList digits;
    for (QChar c : keys) digits << (c == u'*' ? QStringLiteral("10") : c == u'#' ? QStringLiteral("11") : QString(c));
    return digits;
  }

  std::unique_ptr<TPhoneWindowHost> host_;
  std::optional<TWayUpInstall<TPhoneWindowLink>> slot_;
};

TEST_F(TPhoneWindow, KeypadDialsTheFarPhoneShowsTheCallSendsDigitsAndRecordsIt) {
  GoOnline();
  phone_->ShowPhone(QString(), nullptr);
  TFormOvantSIPPhone *window = host_->Window();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->StatusLine()->RegistrationText(), QStringLiteral("В сети"));
  EXPECT_FALSE(window->lTimer()->isVisible());
  // Idle, the keypad and the keyboard edit the dial field.
  Press(*window, QStringLiteral("20019"));
  QTest::mouseClick(window->Key(15), Qt::LeftButton);
  EXPECT_EQ(window->Chooser()->GetNumberText(), QStringLiteral("2001"));
  QTest::mouseClick(window->Key(pkDialOrAnswer), Qt::LeftButton);
  ASSERT_TRUE(far_.WaitEvent("CALL_INCOMING")) << Trace();
  EXPECT_TRUE(QTest::qWaitFor([&] { return phone_->SipAgent().Telephony().State() == tsRingBack; }, 10000))
      << Trace();
  EXPECT_EQ(window->DisplayMode(), 1);
  EXPECT_TRUE(window->Chooser()->Edit()->isReadOnly());

  ASSERT_TRUE(far_.Command("accept"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->DisplayMode() == 3; }, 10000)) << Trace();
  EXPECT_TRUE(window->lTimer()->isVisible());
  EXPECT_FALSE(window->StatusLine()->CodecText().isEmpty());
  EXPECT_EQ(window->StatusLine()->CallText(), QStringLiteral("Разговор"));
  // The far phone's tone moves the speaker's meter.
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->SpeakerLevel() > 0; }, 10000)) << Trace();

  // In conversation the keys are digits on the call, shown in the dial field as sent.
  Press(*window, QStringLiteral("5*"));
  EXPECT_EQ(window->Chooser()->GetNumberText(), QStringLiteral("20015*"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Digits().size() >= 2; }, 10000)) << Trace();
  EXPECT_EQ(Digits(), Coded(QStringLiteral("5*")));

  // A transfer typed into the dialog and confirmed: hold, the number, "#9#3".
  const int hold = phone_->SipAgent().CurrentCall()->HoldState();
  const QString prepared = hold < 0 ? QStringLiteral("*##") : hold > 0 ? QStringLiteral("##") : QString();
  QTest::mouseClick(window->ActionKey(QStringLiteral("btnTransfer")), Qt::LeftButton);
  TFormRedirectDlg *dialog = RedirectDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Перевести..."));
  // Every key of the phone goes to the dialog while it is open.
  Press(*window, QStringLiteral("30"));
  QTest::keyClicks(dialog->Chooser()->Edit(), QStringLiteral("05"));
  EXPECT_EQ(dialog->Chooser()->GetNumberText(), QStringLiteral("3005"));
  EXPECT_TRUE(dialog->bCall()->isEnabled());
  QTest::mouseClick(dialog->bOk(), Qt::LeftButton);
  EXPECT_EQ(RedirectDialog(), nullptr);
  const QStringList expected = Coded(QStringLiteral("5*") + prepared + QStringLiteral("3005#9#3"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return Digits().size() >= expected.size(); }, 15000)) << Trace();
  EXPECT_EQ(Digits(), expected) << Trace();

  // Closed in the conversation, the window leaves the call running and comes back in it,
  // with the keypad as the user left it.
  QTest::mouseClick(window->ActionKey(QStringLiteral("btnKeypad")), Qt::LeftButton);
  EXPECT_FALSE(window->KeypadShown());
  window->close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return host_->Window() == nullptr; }, 5000));
  EXPECT_EQ(phone_->SipAgent().Telephony().State(), tsTalking);
  phone_->ShowPhone(QString(), nullptr);
  window = host_->Window();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->DisplayMode(), 3);
  EXPECT_TRUE(window->lTimer()->isVisible());
  EXPECT_FALSE(window->KeypadShown());
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->lTimer()->text() != QStringLiteral("00:00"); }, 5000));

  // Escape in conversation hangs up; the call is in the window's history.
  QTest::keyClick(window, Qt::Key_Escape);
  ASSERT_TRUE(far_.WaitEvent("CALL_CLOSED")) << Trace();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->History()->rowCount() == 1; }, 10000)) << Trace();
  EXPECT_EQ(window->History()->index(0, THistoryCalls::kNumber).data().toString(), QStringLiteral("2001"));
  EXPECT_EQ(Rows(QStringLiteral("SC_OUT1=1 AND SC_NUMBER='2001' AND SC_ELID=2001 AND SC_STATUS=0")), 1);
  EXPECT_EQ(window->DisplayMode(), 0);
  EXPECT_FALSE(window->lTimer()->isVisible());
  EXPECT_FALSE(window->Chooser()->Edit()->isReadOnly());

  // The history's menu: the row is the far trader's (his SIP address), so no contact is
  // offered to be made of it; the history is cleared from it.
  window->History()->SetFocusedRow(0);
  window->PrepareMenus();
  const auto item = [&](const char *name) { return window->CallsMenu()->findChild<QAction *>(QString::fromLatin1(name)); };
  EXPECT_TRUE(item("miDelCall")->isEnabled());
  EXPECT_FALSE(item("miNewContact")->isVisible());
  item("miClearCalls")->trigger();
  EXPECT_EQ(window->History()->rowCount(), 0);
  window->PrepareMenus();
  EXPECT_FALSE(item("miClearCalls")->isEnabled());
}

// The popup's answer brings the phone window up with the caller, even when it held
// another number before the call came in.
TEST_F(TPhoneWindow, AnsweringFromThePopupShowsTheCallerInTheWindow) {
  GoOnline();
  phone_->ShowPhone(QStringLiteral("3005"), nullptr);
  TFormOvantSIPPhone *window = host_->Window();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(far_.Command("dial", "sip:10001@" + kamailio_.Address().toUtf8()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !TFormPhonePopup::Popups().empty(); }, 10000))
      << Trace();
  QTest::mouseClick(TFormPhonePopup::Popups().front()->bAccept(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->DisplayMode() == 3; }, 10000)) << Trace();
  EXPECT_EQ(window->Chooser()->GetNumberText(), QStringLiteral("2001"));
  EXPECT_EQ(window->lUser()->text(), QStringLiteral("Петров Иван"));
  ASSERT_TRUE(far_.Command("hangup"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->DisplayMode() == 0; }, 10000)) << Trace();
}

TEST_F(TPhoneWindow, TransferAndConferenceWaitForAConversationAndTheDialogsCodesFollowIt) {
  GoOnline();
  phone_->ShowPhone(QStringLiteral("2001"), nullptr);
  TFormOvantSIPPhone *window = host_->Window();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->Chooser()->GetNumberText(), QStringLiteral("2001"));
  // Not in a conversation: a hint, no dialog.
  QTest::mouseClick(window->ActionKey(QStringLiteral("btnConference")), Qt::LeftButton);
  EXPECT_EQ(RedirectDialog(), nullptr);
  EXPECT_EQ(window->LastBalloon(), QStringLiteral("Подключать собеседников в конференцию можно только в режиме разговора"));

  QTest::keyClick(window->Chooser()->Edit(), Qt::Key_Return);
  ASSERT_TRUE(far_.WaitEvent("CALL_INCOMING")) << Trace();
  ASSERT_TRUE(far_.Command("accept"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->DisplayMode() == 3; }, 10000)) << Trace();
  const int hold = phone_->SipAgent().CurrentCall()->HoldState();
  QTest::mouseClick(window->ActionKey(QStringLiteral("btnConference")), Qt::LeftButton);
  TFormRedirectDlg *dialog = RedirectDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Подключить..."));
  // Called twice: the second call ends the first new party's with "#5"; an edit after a
  // call clears the called state. The title bar's close abandons with "#8".
  QTest::keyClicks(dialog->Chooser()->Edit(), QStringLiteral("31"));
  QTest::mouseClick(dialog->bCall(), Qt::LeftButton);
  EXPECT_TRUE(dialog->NewPartyCalled());
  EXPECT_FALSE(dialog->bCall()->isEnabled());
  dialog->Chooser()->Edit()->clear();
  QTest::keyClicks(dialog->Chooser()->Edit(), QStringLiteral("32"));
  EXPECT_FALSE(dialog->NewPartyCalled());
  QTest::mouseClick(dialog->bCall(), Qt::LeftButton);
  dialog->close();
  EXPECT_EQ(RedirectDialog(), nullptr);
  const QStringList expected =
      Coded((hold < 0 ? QStringLiteral("*#7#5") : QStringLiteral("#7#5")) + QStringLiteral("31#9") +
            QStringLiteral("32#9#8"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return Digits().size() >= expected.size(); }, 15000)) << Trace();
  EXPECT_EQ(Digits(), expected) << Trace();

  // The call's end closes a dialog without a word more.
  QTest::mouseClick(window->ActionKey(QStringLiteral("btnTransfer")), Qt::LeftButton);
  ASSERT_NE(RedirectDialog(), nullptr);
  ASSERT_TRUE(far_.Command("hangup"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return RedirectDialog() == nullptr; }, 10000)) << Trace();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->DisplayMode() == 0; }, 10000)) << Trace();
  // No abandon code went after the call: there is none to carry it.
  EXPECT_NE(Digits().mid(Digits().size() - 2), Coded(QStringLiteral("#4"))) << Trace();
  EXPECT_EQ(phone_->SipAgent().CurrentCall(), nullptr);
}

// The favourite whose call rings blinks until it is answered, then shows the conversation
// until the far side hangs up; the marks follow the controller, not the window's mode.
TEST_F(TPhoneWindow, AFavouritesCallBlinksWhileItRingsAndIsMarkedWhileItTalks) {
  GoOnline();
  phone_->ShowPhone(QString(), nullptr);
  TFormOvantSIPPhone *window = host_->Window();
  ASSERT_NE(window, nullptr);
  TFavElementsVTV *grid = window->Favourites();
  grid->AddOrMove(FarUser(), 0, false, 0);
  const int own = grid->StateImage(FarUser());
  ASSERT_NE(own, 3);

  ASSERT_TRUE(far_.Command("dial", "sip:10001@" + kamailio_.Address().toUtf8()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !phone_->RingingElements().empty(); }, 10000)) << Trace();
  EXPECT_EQ(phone_->RingingElements(), std::vector<TBaseElement *>{FarUser()});
  EXPECT_TRUE(window->Blinking());
  // Both phases of the blink are seen.
  bool lit = false, dark = false;
  EXPECT_TRUE(QTest::qWaitFor([&] {
    const int image = grid->StateImage(FarUser());
    lit |= image == 3;
    dark |= image == 4;
    return lit && dark;
  }, 5000));

  QTest::mouseClick(window->Key(pkDialOrAnswer), Qt::LeftButton);
  ASSERT_TRUE(far_.WaitEvent("CALL_ESTABLISHED")) << Trace();
  ASSERT_TRUE(QTest::qWaitFor([&] { return phone_->TalkElement() == FarUser(); }, 10000)) << Trace();
  EXPECT_TRUE(phone_->RingingElements().empty());
  EXPECT_FALSE(window->Blinking());
  EXPECT_EQ(grid->StateImage(FarUser()), 3);

  ASSERT_TRUE(far_.Command("hangup"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return phone_->TalkElement() == nullptr; }, 10000)) << Trace();
  EXPECT_EQ(grid->StateImage(FarUser()), own);
}

// The menus' element commands work on what has the focus: the favourite of the grid, the
// row of the history, else the chosen contact; the call command offers the numbers.
TEST_F(TPhoneWindow, TheMenusCommandsWorkOnTheFocusedFavouriteRowOrChosenContact) {
  Receive(B().Element(B::Insert, cidUsers, 2002, QStringLiteral("Сидоров Пётр"), QString()));
  TUserElement *other = Users().GetUser(2002);
  ASSERT_NE(other, nullptr);
  phone_->ShowPhone(QString(), other);
  TFormOvantSIPPhone *window = host_->Window();
  ASSERT_NE(window, nullptr);
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  TFavElementsVTV *grid = window->Favourites();
  grid->AddOrMove(FarUser(), 0, false, 0);
  const auto callItem = [](QMenu *menu) -> QAction * {
    for (QAction *item : menu->actions())
      if (auto *named = dynamic_cast<TMenuItemStaticAction *>(item); named && named->ActionName() == QLatin1String(actCallToElement))
        return item;
    return nullptr;
  };
  const auto numbers = [](QAction *item) {
    QStringList texts;
    if (item->menu())
      for (QAction *sub : item->menu()->actions()) texts << sub->text();
    return texts;
  };

  // Choosing the favourite picks it into the dial field; another contact is then chosen.
  grid->Tree()->setCurrentIndex(grid->Tree()->model()->index(0, 0));
  EXPECT_EQ(window->Chooser()->SelectedElement(), FarUser());
  phone_->ShowPhone(QString(), other);
  ASSERT_EQ(window->Chooser()->SelectedElement(), other);
  grid->Tree()->setFocus();
  window->PrepareMenus();
  QAction *call = callItem(window->FavouritesMenu());
  ASSERT_NE(call, nullptr);
  EXPECT_TRUE(call->isVisible());
  EXPECT_EQ(call->text(), QStringLiteral("Позвонить ") + GetElementCaptionQuoted(FarUser()));
  EXPECT_EQ(numbers(call), QStringList{QStringLiteral("2001")});
  // The chosen contact's own menu: the window is the phone, so no call is offered there.
  EXPECT_EQ(callItem(window->ElementMenu()), nullptr);
  EXPECT_EQ(GetActionTarget()->MainObject(), other);

  // The history with no row: nothing to call.
  window->findChild<QTableView *>(QStringLiteral("VSTCalls"))->setFocus();
  window->PrepareMenus();
  EXPECT_FALSE(callItem(window->CallsMenu())->isVisible());
  // Anywhere else in the window the chosen contact.
  window->Chooser()->Edit()->setFocus();
  window->PrepareMenus();
  call = callItem(window->CallsMenu());
  EXPECT_TRUE(call->isVisible());
  EXPECT_EQ(numbers(call), QStringList{QStringLiteral("2002")});
  // A number picked from the favourite's call command goes into the dial field.
  grid->Tree()->setFocus();
  window->PrepareMenus();
  callItem(window->FavouritesMenu())->menu()->actions().front()->trigger();
  EXPECT_EQ(window->Chooser()->GetNumberText(), QStringLiteral("2001"));
  EXPECT_EQ(window->Chooser()->SelectedElement(), FarUser());
}

// The volume bar dragged by the user sets the device's volume, which it then shows.
TEST_F(TPhoneWindow, DraggingTheVolumeBarSetsTheDevicesVolume) {
  GoOnline();
  phone_->ShowPhone(QString(), nullptr);
  TFormOvantSIPPhone *window = host_->Window();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  TTelephonyEvents &telephony = phone_->SipAgent().Telephony();
  auto *bar = window->findChild<TProgressCallBack *>(QStringLiteral("visualVolume"));
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(bar->isEnabled()) << "no volume control on the test's devices";
  const int y = bar->height() / 2;
  QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(bar->width() - 1, y));
  QTest::mouseMove(bar, QPoint(bar->width() / 5, y));
  QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, y));
  const int dragged = bar->width() / 2 * 100 / bar->width();
  EXPECT_TRUE(QTest::qWaitFor([&] { return telephony.GetVolumePercent() == dragged; }, 5000))
      << telephony.GetVolumePercent();
  EXPECT_EQ(bar->Position(), dragged);
  telephony.SetVolumePercent(100);
  EXPECT_TRUE(QTest::qWaitFor([&] { return bar->Position() == 100; }, 5000));
}

// The status line names the handset that is plugged in, and forgets it when it goes.
TEST_F(TPhoneWindow, TheStatusLineNamesThePluggedInHandset) {
  phone_->ShowPhone(QString(), nullptr);
  TFormOvantSIPPhone *window = host_->Window();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->StatusLine()->DeviceText().isEmpty());
  TTelephonyEvents &telephony = phone_->SipAgent().Telephony();
  auto driver = std::make_unique<TFakeHandset>(&telephony, QStringLiteral("USB P2K"));
  TFakeHandset *handset = driver.get();
  telephony.AddDriver(std::move(driver));
  handset->plugged = true;
  telephony.SetEnabled(true);
  telephony.PollDevices();
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->StatusLine()->DeviceText() == QStringLiteral("USB P2K"); }, 10000))
      << window->StatusLine()->DeviceText().toStdString();
  handset->Unplug();
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->StatusLine()->DeviceText().isEmpty(); }, 10000));
}

// The window's date turns over at midnight by its own clock.
TEST_F(TPhoneWindow, TheDateTurnsOverAtMidnight) {
  QDateTime now(QDate(2027, 3, 9), QTime(23, 59, 58));
  SetAppEventClock([&now] { return now; });
  const auto restore = qScopeGuard([] { SetAppEventClock({}); });
  phone_->ShowPhone(QString(), nullptr);
  TFormOvantSIPPhone *window = host_->Window();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->lDate()->text() == QStringLiteral("09.03.27"); }, 5000))
      << window->lDate()->text().toStdString();
  // The clock asked for the start of the next day and wakes the window then.
  now = QDateTime(QDate(2027, 3, 10), QTime(0, 0, 1));
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->lDate()->text() == QStringLiteral("10.03.27"); }, 8000))
      << window->lDate()->text().toStdString();
}

}  // namespace
