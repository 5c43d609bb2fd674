// The public-note editor offscreen, on the shared online client signed in to the test
// message server: what the server receives, a rejected send, the offline state, the
// self-closing countdown and the memo's limit.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTest>
#include <atomic>

#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogID.h"
#include "catalogs/UnitCatalogUsers.h"
#include "connection/UnitOnlineClient.h"
#include "connection/UnitOvantProtocol.h"
#include "connection/UnitRegContainer.h"
#include "controls/UnitColors.h"
#include "controls/UnitWTButtons.h"
#include "controls/UnitWTPanels.h"
#include "core/base/UnitOvantSystem.h"
#include "core/base/UnitStrUtils.h"
#include "messenger/UnitFormTypeLiveMsg.h"
#include "tests/connection/ServerSetFixture.h"
#include "tests/core/widgets/WidgetTestSupport.h"

namespace {

const std::int32_t kNoteType = MakeMsgType(0, mbLiveMessage);

// Confirms the status, and each note with the code the test chose.
// Typed key by key, Cyrillic included (QTest::keyClicks takes Latin letters only).
void Type(QWidget *widget, const QString &text) {
  // Each character goes as a press and release with no real key code; the memo takes it from the
  // event's text.
  for (const QChar ch : text) {
    QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
  }
}

// The server's half of a test. The handler from Serve() runs apart from the test's own thread,
// hence the mutex and the atomic, and it captures this, so the object must outlive the server
// using it.
struct NoteSide {
  std::mutex mutex;
  std::vector<PeerSentMessage> notes;  // guarded by mutex
  // Read anew for each note, so a test may set it after the client has connected. 0 accepts,
  // another value rejects.
  std::atomic<std::int32_t> noteCode{0};
  std::function<void(PeerSecureSession &)> Serve() {
    return [this](PeerSecureSession &s) {
      for (int n = 1;; ++n) {
        PeerSentMessage m;
        // The only way out of the loop: the session ends when no further message can be read.
        if (!ReadSentMessage(s, m)) return;
        // Stays 0 for everything but notes, so the client can still go online while notes are
        // being rejected.
        std::int32_t code = 0;
        if (m.TypeWord == kNoteType) {
          // The note is stored before its confirmation is sent. A test that has seen the client
          // react to the confirmation can therefore read Notes() without waiting.
          std::lock_guard<std::mutex> lock(mutex);
          notes.push_back(m);
          code = noteCode;
        }
        ConfirmSentMessage(s, m, 1700000000, code, 1, n);
      }
    };
  }
  // Returns a copy made under the lock, so callers can walk through it while the server goes on
  // receiving.
  std::vector<PeerSentMessage> Notes() {
    std::lock_guard<std::mutex> lock(mutex);
    return notes;
  }
};

class PublicNoteEditor : public ServerSetTest {
 protected:
  // Serve() is called on side here, so side has to be declared before server; that order also
  // destroys the server first.
  PublicNoteEditor() : server(0, side.Serve()) {
    SetUsersCatalog(catalog.GetOrCreateCatalog(cidUsers));
    catalog.SetCurrentUserID(kSetUser);
    Own()->SetLiveMessage(QStringLiteral("<dategmt>1700000000</dategmt><livemsg>Куплю ячмень</livemsg>"));
    client = AcquireOnlineClient();
    Configure(*client, {server.peer.Port()});
    // Plays the program's part in passing results on to the editor. Jobs of another kind or
    // message type are dropped. The error text is stored before PublicNoteSent, which may put up a
    // message box.
    client->DefaultSendDone = [this](TIdJob *job) {
      const auto *sent = dynamic_cast<TOnlineJob *>(job);
      if (sent == nullptr || sent->TypeWord != kNoteType) return;
      errorTexts << job->ErrorText();
      PublicNoteSent(*job);
    };
  }
  // The form goes first, while the client and catalog still exist. The send hook captures this, so
  // it is cleared before the shared client is released.
  ~PublicNoteEditor() override {
    if (TFormTypeLiveMsg *form = GetFormTypeLiveMsg()) delete form;
    client->SetOnlineKey(QString());
    client->DefaultSendDone = nullptr;
    ReleaseOnlineClient();
    SetUsersCatalog(nullptr);
    // The tick is static and some tests shorten it; without this the next test would inherit their
    // speed.
    TFormTypeLiveMsg::CountdownTickMs = 1000;
  }
  TUserElement *Own() {
    return dynamic_cast<TUserElement *>(catalog.GetCurrentUser());
  }
  // The connection is made while events are pumped, so the result tells whether the client got
  // online in time.
  bool GoOnline() {
    client->SetOnlineKey(QStringLiteral("OnLine"));
    return PumpUntil([&] { return client->IsOnline(); });
  }
  TFormTypeLiveMsg *Open(bool selfClosing = false) {
    TFormTypeLiveMsg *form = OpenPublicNoteEditor(&catalog, selfClosing);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form));
    return form;
  }
  // The note the server received, as the receiving side reads it.
  QString ReceivedNote(const PeerSentMessage &m, std::int64_t &time) {
    // The text arrives as Windows-1251 bytes and is widened before its tags are parsed; the note's
    // time goes out through the reference.
    QString text;
    ParseLiveMessage(AnsiToWide1251(m.Text), time, text);
    return text;
  }
  QColor MemoColour(TFormTypeLiveMsg *form) {
    return form->mLiveMsg->palette().color(QPalette::Base);
  }

  NoteSide side;
  ServerPeer server;
  TBaseCatalogClient catalog;
  TOnlineClient *client = nullptr;
  QStringList errorTexts;
};

TEST_F(PublicNoteEditor, TheTypedNoteReachesTheServerAddressedToTheUserHimself) {
  ASSERT_TRUE(GoOnline());
  TFormTypeLiveMsg *form = Open();
  EXPECT_EQ(form->windowTitle(), "Моя публичная заметка");
  EXPECT_EQ(form->mLiveMsg->toPlainText(), "Куплю ячмень");  // his current note
  EXPECT_TRUE(form->bClear->isEnabled());
  EXPECT_TRUE(form->bOk->isEnabled());
  EXPECT_EQ(MemoColour(form), ColorToQColor(clWhite));

  form->mLiveMsg->clear();
  // The blanks at both ends are deliberate: they would be missing below if the editor trimmed the
  // note.
  Type(form->mLiveMsg, QStringLiteral(" Продаю пшеницу 3 класса "));
  // The note's time must fall between this moment and the check, both ends included, as the clock
  // counts whole seconds.
  const std::int64_t before = GetUtcUnixTime();
  QTest::mouseClick(form->bOk, Qt::LeftButton);
  EXPECT_FALSE(form->bOk->isEnabled());  // no second send while one is on its way

  ASSERT_TRUE(PumpUntil([&] { return GetFormTypeLiveMsg() == nullptr; }));  // sent: closed
  const std::vector<PeerSentMessage> notes = side.Notes();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].Recipient, kSetUser);
  // The literal, not kNoteType: the server filters by that constant, so comparing with it again
  // would prove nothing.
  EXPECT_EQ(notes[0].TypeWord, 2);
  EXPECT_EQ(notes[0].Option, 0);
  EXPECT_EQ(notes[0].Value, 0);
  std::int64_t time = 0;
  EXPECT_EQ(ReceivedNote(notes[0], time), " Продаю пшеницу 3 класса ");  // as typed
  EXPECT_GE(time, before);
  EXPECT_LE(time, GetUtcUnixTime());
  // The times differ from run to run, so only the frame is matched here; the last test checks the
  // whole string with fixed times.
  EXPECT_TRUE(notes[0].Text.startsWith("<dategmt>"));
  EXPECT_TRUE(notes[0].Text.contains("</livemsg><livedate>"));
  EXPECT_TRUE(notes[0].Text.endsWith("</livedate>"));
}

TEST_F(PublicNoteEditor, BlanksOnlyAndTheDeleteButtonBothSendAnEmptyNote) {
  ASSERT_TRUE(GoOnline());
  TFormTypeLiveMsg *form = Open();
  // Not an empty string, yet it must arrive as an empty text, without even the tags around it.
  form->mLiveMsg->setPlainText(QStringLiteral("  \n\t "));
  QTest::mouseClick(form->bOk, Qt::LeftButton);
  ASSERT_TRUE(PumpUntil([&] { return GetFormTypeLiveMsg() == nullptr; }));

  form = Open();
  // Sends at once, with no press of the OK button, so the second note is simply waited for.
  QTest::mouseClick(form->bClear, Qt::LeftButton);
  EXPECT_TRUE(form->mLiveMsg->toPlainText().isEmpty());
  ASSERT_TRUE(PumpUntil([&] { return side.Notes().size() == 2; }));
  for (const PeerSentMessage &m : side.Notes()) EXPECT_TRUE(m.Text.isEmpty());
}

TEST_F(PublicNoteEditor, ARejectedNoteKeepsTheWindowWithItsTextAndTellsTheServersError) {
  ASSERT_TRUE(GoOnline());
  side.noteCode = 5;
  TFormTypeLiveMsg *form = Open();
  form->mLiveMsg->setPlainText(QStringLiteral("Элеватор свободен"));
  QString shown;
  // Set up before the click, since a modal box would otherwise wait for someone to close it.
  WhenModal([&](QWidget *dialog) {
    shown = static_cast<QMessageBox *>(dialog)->text();
    dialog->close();
  });
  QTest::mouseClick(form->bOk, Qt::LeftButton);
  ASSERT_TRUE(PumpUntil([&] { return !shown.isEmpty(); }));
  ASSERT_EQ(errorTexts.size(), 1);
  EXPECT_FALSE(errorTexts[0].isEmpty());
  EXPECT_EQ(shown, "Заметка не отправлена. Ошибка: \"" + errorTexts[0] + "\"");
  ASSERT_EQ(GetFormTypeLiveMsg(), form);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->mLiveMsg->toPlainText(), "Элеватор свободен");
  EXPECT_TRUE(form->bOk->isEnabled());  // he may try again
}

TEST_F(PublicNoteEditor, OfflineTheEditorIsGreyRefusesToSendAndGoingOnlineEnablesIt) {
  TFormTypeLiveMsg *form = Open();
  EXPECT_FALSE(form->bOk->isEnabled());
  EXPECT_EQ(MemoColour(form), ColorToQColor(clBtnFace));

  QString shown;
  WhenModal([&](QWidget *dialog) {
    shown = static_cast<QMessageBox *>(dialog)->text();
    dialog->close();
  });
  // The OK button is disabled while offline, so the refusal is reached through the delete button,
  // which still takes clicks.
  QTest::mouseClick(form->bClear, Qt::LeftButton);
  ASSERT_TRUE(PumpUntil([&] { return !shown.isEmpty(); }));
  EXPECT_EQ(shown, "Ворсилон не в сети.\r\nДля выполнения операции войдите в сеть");
  EXPECT_EQ(form->mLiveMsg->toPlainText(), "Куплю ячмень");  // nothing cleared

  ASSERT_TRUE(GoOnline());
  // The client being online does not mean that the form has heard of it yet, so the button is
  // waited for.
  ASSERT_TRUE(PumpUntil([&] { return form->bOk->isEnabled(); }));  // without reopening
  EXPECT_EQ(MemoColour(form), ColorToQColor(clWhite));
  // The refused click left nothing behind to be sent once the connection was there.
  EXPECT_TRUE(side.Notes().empty());
}

TEST_F(PublicNoteEditor, ANoteFromElsewhereShowsBrieflyUnlessTheUserTakesTheWindow) {
  TFormTypeLiveMsg::CountdownTickMs = 30;
  QStringList captions;
  // The offscreen desktop activates the window it shows: that is not the user.
  TFormTypeLiveMsg *form = Open(true);
  // With the form as context the connection ends with it, while captions outlives both and can be
  // read after the window has closed.
  QObject::connect(form->TimerAutoClose, &QTimer::timeout, form,
                   [&] { captions << form->pBottom->Caption(); });
  EXPECT_TRUE(PumpUntil([&] { return GetFormTypeLiveMsg() == nullptr; }));
  ASSERT_FALSE(captions.isEmpty());
  EXPECT_EQ(captions.last(), "Форма закроется через 0 секунд");

  form = Open(true);
  EXPECT_EQ(form->pBottom->Caption(), "Форма закроется через 9 секунд");
  // A text edit gets its mouse events through the viewport, so the click is aimed there.
  QTest::mouseClick(form->mLiveMsg->viewport(), Qt::LeftButton);
  EXPECT_FALSE(form->CountingDown());
  EXPECT_TRUE(form->pBottom->Caption().isEmpty());
  // 20 ticks of 30 ms are 600 ms, about twice what a count from 9 needs, so a countdown still
  // running would have closed the window by now.
  Pump(20 * TFormTypeLiveMsg::CountdownTickMs);
  EXPECT_EQ(GetFormTypeLiveMsg(), form);
  form->close();

  // Once counting, the user's switch to the window keeps it.
  TFormTypeLiveMsg::CountdownTickMs = 150;
  form = Open(true);
  ASSERT_TRUE(PumpUntil([&] { return form->pBottom->Caption().contains(" 8 "); }));
  // The form is active from being shown, so another window must take over first; otherwise
  // activating the form would change nothing.
  QWidget other;
  other.show();
  other.activateWindow();
  ASSERT_TRUE(PumpUntil([&] { return other.isActiveWindow(); }));
  // Losing the activation must not stop the count, or the check after the switch back would prove
  // nothing.
  ASSERT_TRUE(form->CountingDown());
  form->activateWindow();
  ASSERT_TRUE(PumpUntil([&] { return !form->CountingDown(); }));
  EXPECT_EQ(GetFormTypeLiveMsg(), form);
}

TEST_F(PublicNoteEditor, ANoteFromElsewhereNeverClosesTheEditorTheUserIsTypingIn) {
  TFormTypeLiveMsg::CountdownTickMs = 30;
  TFormTypeLiveMsg *form = Open();
  form->mLiveMsg->setPlainText(QStringLiteral("Черновик"));
  // The second call returns the window already open and starts no countdown on it.
  EXPECT_EQ(OpenPublicNoteEditor(&catalog, true), form);
  EXPECT_FALSE(form->CountingDown());
  Pump(20 * TFormTypeLiveMsg::CountdownTickMs);
  ASSERT_EQ(GetFormTypeLiveMsg(), form);
  EXPECT_EQ(form->mLiveMsg->toPlainText(), "Черновик");
}

TEST_F(PublicNoteEditor, TheMemoTakesAtMost240CharactersAndKeepsWhatWasThere) {
  TFormTypeLiveMsg *form = Open();
  form->mLiveMsg->clear();
  // One short of the limit: "a" makes 240, and "b" and "c" are refused. Typing at the start shows
  // that the new characters are dropped, not the end of the old text.
  const QString start(239, QChar(u'ж'));
  form->mLiveMsg->setPlainText(start);
  form->mLiveMsg->moveCursor(QTextCursor::Start);
  Type(form->mLiveMsg, QStringLiteral("abc"));
  EXPECT_EQ(form->mLiveMsg->toPlainText(), "a" + start);

  form->mLiveMsg->clear();
  // Unlike a typed character, a long paste is not refused whole: its first 240 characters go in.
  form->mLiveMsg->insertPlainText(QString(300, QChar(u'x')));  // a paste beyond the limit
  EXPECT_EQ(form->mLiveMsg->toPlainText().size(), TFormTypeLiveMsg::kMaxLength);
}

TEST_F(PublicNoteEditor, TheOwnNoteChangingElsewhereFillsAnEmptyMemo) {
  TFormTypeLiveMsg *form = Open();
  // Opening filled the memo with the current note, and only an empty memo takes over a new one.
  form->mLiveMsg->clear();
  Own()->SetLiveMessage(QStringLiteral("<dategmt>1700000100</dategmt><livemsg>Новая</livemsg>"));
  ASSERT_TRUE(PumpUntil([&] { return form->mLiveMsg->toPlainText() == "Новая"; }));
  form->mLiveMsg->setPlainText(QStringLiteral("Моё"));
  Own()->SetLiveMessage(QStringLiteral("<dategmt>1700000200</dategmt><livemsg>Другая</livemsg>"));
  EXPECT_EQ(form->mLiveMsg->toPlainText(), "Моё");  // what he typed stays
}

TEST(LiveMessageText, TagsFollowEachOtherWithoutSeparators) {
  // The blanks and the "<" inside the note go out as they are, without escaping. The two times
  // differ, so swapping them would show.
  EXPECT_EQ(BuildLiveMessageText(QStringLiteral(" a<b "), 1700000000, 1700010800),
            "<dategmt>1700000000</dategmt><livemsg> a<b </livemsg><livedate>1700010800</livedate>");
}

}  // namespace
