// The pending tray notifications and their tray icon: identity and order, what the icon
// shows and blinks, opening through the event bus, and the icon itself offscreen, where
// there is no notification area.
#include <gtest/gtest.h>

#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include "controls/UnitImageList.h"
#include "controls/UnitResImages.h"
#include "core/UnitOvantHandler.h"
#include "messenger/UnitBlinkTrayIcon.h"
#include "messenger/UnitInformer.h"
#include "messenger/UnitSyncBlinker.h"

namespace {

// Runs each test with a new shared informer list and a listener on the event bus. Changes are
// logged as {element, picture} and clicks as {kind, element}.
class Informers : public testing::Test {
 protected:
  void SetUp() override {
    listener.OnEvent = [this](QObject *, TMessage &m) {
      if (m.Msg == evInformerChanged) changed.emplace_back(m.WParam, m.LParam);
      // With takeClicks off the message passes with its result untouched, which stands for a click
      // that nobody handled.
      if (m.Msg == evInformerClicked && takeClicks) {
        const auto *informer = m.Data.As<const TOneInformer>();
        clicked.emplace_back(static_cast<int>(m.WParam), informer->ElementId);
        // A result other than zero tells the sender that the click was taken.
        m.Result = 1;
      }
    };
    informers = AcquireInformers();
  }
  // The list must be gone after each test: the next one would otherwise inherit entries, and the
  // tests without this fixture rely on there being none.
  void TearDown() override {
    ReleaseInformers();
    EXPECT_EQ(GetInformers(), nullptr);
  }
  static int Image(const char *strip, int frame) {
    return GetResImageIndex(QString::fromLatin1(strip), frame);
  }

  TOvantEvents listener;
  TInformers *informers = nullptr;
  bool takeClicks = true;
  std::vector<std::pair<std::intptr_t, std::intptr_t>> changed;
  std::vector<std::pair<int, std::int32_t>> clicked;
};

TEST_F(Informers, IdentityOrderAndTheNewestOneShownAndBlinking) {
  SetTrayHint(QStringLiteral("Ovantcenter"));
  // The result tells a new entry (true) from the renewal of an existing one (false).
  EXPECT_TRUE(AddInformer(501, ikNewMessage, 0, QStringLiteral("first")));
  EXPECT_TRUE(AddInformer(0, ikMissedCall, 7));
  EXPECT_TRUE(AddInformer(501, ikNewMessage, 1, QStringLiteral("other key")));
  // The same four values again: one entry, the second text, moved to the newest place.
  EXPECT_FALSE(AddInformer(501, ikNewMessage, 0, QStringLiteral("second")));
  ASSERT_EQ(informers->Count(), 3);
  // The renewed entry left the front, so the order is now the missed call, "other key", "second".
  EXPECT_EQ(informers->Item(0).Kind, ikMissedCall);
  EXPECT_EQ(informers->Item(2).Text, "second");
  EXPECT_EQ(informers->Item(2).Key, 0);

  TWBlinkTrayIcon *icon = informers->TrayIcon();
  // The program's hint is the first line and the newest entry's text the second.
  EXPECT_EQ(icon->Hint(), "Ovantcenter\r\nsecond");
  EXPECT_TRUE(icon->Blinking());
  EXPECT_EQ(icon->BlinkImageIndex(), Image("NEMB_INFORMERS", 1));

  // The shared blinker drives the icon; OnBlink follows while an element is concerned.
  std::vector<bool> phases;
  informers->OnBlink = [&](QObject *, bool phase) { phases.push_back(phase); };
  // The blinker is ticked by hand, so the phases do not depend on timing. The first tick turns the
  // phase on and the second turns it off.
  TSyncBlinker::Instance()->BlinkTick();
  TSyncBlinker::Instance()->BlinkTick();
  EXPECT_EQ(phases, (std::vector<bool>{true, false}));
  // A third tick leaves the phase on, so the icon must now show the blink picture.
  TSyncBlinker::Instance()->BlinkTick();
  EXPECT_TRUE(icon->BlinkPhase());
  // QImage counts images of different formats as unequal, so the expected picture is first
  // converted to the format of the icon's.
  EXPECT_EQ(icon->CurrentIcon().pixmap(16).toImage(),
            GetResImageList()->Image(Image("NEMB_INFORMERS", 1)).convertToFormat(
                icon->CurrentIcon().pixmap(16).toImage().format()));

  // The result is the number of entries removed, so repeating the call gives 0.
  EXPECT_EQ(RemoveInformer(501, ikNewMessage, 0), 1);
  EXPECT_EQ(RemoveInformer(501, ikNewMessage, 0), 0);
  EXPECT_EQ(icon->Hint(), "Ovantcenter\r\nother key");
  // Change notices are posted, not sent, and arrive only while the event loop runs. The check
  // therefore waits.
  QTRY_COMPARE(changed.size(), 4u);
  // Posted with the element's newest remaining picture, -1 when none is left.
  EXPECT_EQ(changed.back(), (std::pair<std::intptr_t, std::intptr_t>{501, Image("NEMB_INFORMERS", 1)}));
}

TEST_F(Informers, ClickingTheIconOpensTheNewestThroughTheBus) {
  AddInformer(501, ikNewMessage, 0);
  AddInformer(9, ikForumNotice, 0, QStringLiteral("Важно"));
  // The activation is passed in by hand, as there is no notification area to click in offscreen.
  informers->TrayIcon()->HandleActivation(QSystemTrayIcon::DoubleClick);
  ASSERT_EQ(clicked.size(), 1u);
  EXPECT_EQ(clicked[0], (std::pair<int, std::int32_t>{ikForumNotice, 9}));
  ASSERT_EQ(informers->Count(), 1);
  // The forum notice was removed by opening it, so the hint falls to the message of 501. That one
  // has no text of its own and no program hint was set, which leaves the default text alone.
  EXPECT_EQ(informers->TrayIcon()->Hint(), "Есть новые сообщения");  // no users catalog here

  takeClicks = false;
  EXPECT_EQ(informers->Open(0), 0);  // nobody took it; it is gone all the same
  EXPECT_EQ(informers->Count(), 0);
  EXPECT_FALSE(informers->TrayIcon()->Blinking());

  int fallback = 0;
  informers->OnNoInformerDblClick = [&](QObject *) { ++fallback; };
  // With the list empty a double click has nothing to open and goes to the fallback handler
  // instead.
  informers->TrayIcon()->HandleActivation(QSystemTrayIcon::DoubleClick);
  EXPECT_EQ(fallback, 1);
  // Exactly one notice may report that 501 has nothing left, the one posted when its only entry
  // was opened.
  QTRY_VERIFY(std::count(changed.begin(), changed.end(),
                         std::pair<std::intptr_t, std::intptr_t>{501, -1}) == 1);
}

TEST_F(Informers, ClearingKeepsRegistrationNoticesAndDefaultTextsFollowTheKind) {
  AddInformer(0, ikRegistration, 0);
  AddInformer(5, ikNoteReminder, 0, QString(), 77);
  AddInformer(5, ikNoteReminder, 0, QString(), 78);
  EXPECT_EQ(informers->Count(), 3);  // the sub-id tells them apart
  // Both reminders go, and the registration notice stays.
  ClearInformers();
  ASSERT_EQ(informers->Count(), 1);
  EXPECT_EQ(informers->Item(0).Kind, ikRegistration);

  const std::pair<std::uint8_t, const char *> texts[] = {
      {ikTaskMessage, "Есть новые сообщения по задачам"},
      {ikRegistration, "Получено сообщение регистрации"},
      {ikMissedCall, "Вам звонили"},
      {ikContactReminder, "Истекло время напоминания"},
      {ikTaskReminder, "Истекло время напоминания в задаче"},
      {ikNoteReminder, "Истекло время напоминания в заметке"},
      {42, "Новое событие"},
  };
  for (const auto &[kind, text] : texts) {
    // A fresh informer with only its kind set has no text, so the text returned is the default of
    // that kind. Kind 42 stands for an unknown one and gets the general text.
    TOneInformer informer;
    informer.Kind = kind;
    // The kind is cast because a std::uint8_t would be printed as a character.
    EXPECT_EQ(GetInformerText(informer), QString::fromUtf8(text)) << int(kind);
  }
  EXPECT_EQ(GetInformerImageIndex(ikContactReminder), Image("BTN_ALARMS", 1));
  EXPECT_EQ(GetInformerImageIndex(42), -1);
}

TEST(SharedInformers, DoNothingBeforeTheyExist) {
  ASSERT_EQ(GetInformers(), nullptr);
  EXPECT_FALSE(AddInformer(1, ikNewMessage, 0));
  // -1 means that there is no list at all, unlike 0 for a list without a match.
  EXPECT_EQ(RemoveInformer(1, ikNewMessage, 0), -1);
  EXPECT_FALSE(ShowTrayBalloon(QStringLiteral("t"), QStringLiteral("x"), false, nullptr, 5));
  // These three return nothing; the test is that they can be called without a list.
  ClearInformers();
  SetTrayHint(QStringLiteral("x"));
  RecreateTrayIcon();
}

TEST(TrayIcon, WorksOffscreenWithoutANotificationArea) {
  TWTrayIcon icon;
  icon.SetVisible(true);
  EXPECT_TRUE(icon.Visible());
  icon.SetHint(QString(200, u'ж'));
  EXPECT_EQ(icon.ShownHint().size(), 127);
  int balloonClicks = 0;
  // Nothing can show a balloon here; the handler is still the one a click would run.
  const bool shown = icon.ShowBalloon(QStringLiteral("Ovantcenter"), QStringLiteral("текст"), 5, 3,
                                      [&](QObject *) { ++balloonClicks; });
  // Whether a balloon can show depends on the platform, so the expected result comes from Qt's own
  // answers.
  EXPECT_EQ(shown, QSystemTrayIcon::isSystemTrayAvailable() && QSystemTrayIcon::supportsMessages());
  icon.HandleBalloonClick();
  EXPECT_EQ(balloonClicks, 1);
  // The icon must come back visible, since it was visible before.
  icon.Recreate();
  EXPECT_TRUE(icon.Visible());

  // Animation only with frames; the thread timer walks them and wraps.
  TImageList frames(16, 16);
  icon.SetAnimate(true);
  // Without frames the request is refused, and it has to be made again once they are set.
  EXPECT_FALSE(icon.Animate());
  // Twice as wide as a frame, so the strip gives the two frames 0 and 1.
  QImage frame(32, 16, QImage::Format_ARGB32);
  frame.fill(Qt::red);
  frames.Add(frame);
  icon.SetAnimateImages(&frames);
  icon.SetAnimateInterval(20);
  icon.SetAnimate(true);
  EXPECT_TRUE(icon.Animate());
  // Waiting for frame 1 first proves that the timer moved on; only then does frame 0 prove the
  // wrap.
  QTRY_COMPARE(icon.AnimateFrame(), 1);
  QTRY_COMPARE(icon.AnimateFrame(), 0);
  // The frames are declared after the icon and destroyed before it, so they are detached first.
  icon.SetAnimateImages(nullptr);
  EXPECT_FALSE(icon.Animate());
}

TEST(TrayIcon, ASingleClickWaitsOutTheDoubleClickAndARightClickWithoutMenuClicks) {
  TWTrayIcon icon;
  int clicks = 0, doubles = 0;
  icon.OnClick = [&](QObject *) { ++clicks; };
  icon.HandleActivation(QSystemTrayIcon::Trigger);  // no double-click handler: at once
  EXPECT_EQ(clicks, 1);
  icon.HandleActivation(QSystemTrayIcon::Context);  // no popup menu: acts as a click
  EXPECT_EQ(clicks, 2);

  icon.OnDblClick = [&](QObject *) { ++doubles; };
  // With a double-click handler set, a single click is held back on the timer, so the count is
  // still 2 right after it.
  icon.HandleActivation(QSystemTrayIcon::Trigger);
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(icon.ClickTimer()->interval(), TWTrayIcon::ClickDelay());
  QTRY_COMPARE_WITH_TIMEOUT(clicks, 3, TWTrayIcon::ClickDelay() + 2000);

  // A double click never runs the single-click action.
  icon.HandleActivation(QSystemTrayIcon::Trigger);
  // The double click arrives while the first click is still waiting and has to cancel it.
  icon.HandleActivation(QSystemTrayIcon::DoubleClick);
  EXPECT_EQ(doubles, 1);
  // Waits until the timer has stopped, so that a click wrongly left pending would have been
  // counted by the last check.
  QTRY_VERIFY_WITH_TIMEOUT(!icon.ClickTimer()->isActive(), TWTrayIcon::ClickDelay() + 2000);
  EXPECT_EQ(clicks, 3);
}

}  // namespace
