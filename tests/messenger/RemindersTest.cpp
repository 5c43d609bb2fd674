// Reminders and attention marks through a real stored-objects mirror in a temporary
// history database, the shared blinker driven by an injected clock, and the reminder
// panel opened from its button.
#include <gtest/gtest.h>

#include <QMenu>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "connection/UnitOnlineObjContainer.h"
#include "controls/UnitResImages.h"
#include "controls/UnitSimpleRoutines.h"
#include "controls/UnitTimePickComponent.h"
#include "controls/UnitWTButtons.h"
#include "controls/UnitWTPanels.h"
#include "controls/UnitWTSpeedButton.h"
#include "core/base/UnitDbBridges.h"
#include "messenger/UnitRemindDropDown.h"
#include "messenger/UnitRemindPanels.h"
#include "messenger/UnitSyncBlinker.h"

namespace {

// Runs reminder buttons, attention marks and their drop-down panels against a real database file
// while a test moves the time by hand. The components write tagged strings into stored objects,
// the container keeps those through the bridge, and a rebuilt container must read them back. The
// blinker is shared by its clients and reads its time from the fixture's field, so a test assigns
// a new time and then calls the alarm check or blink tick itself instead of waiting. Components
// must be gone before the container they are bound to is replaced or torn down.
class Reminders : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    AcquireResourceImages();
    now = QDateTime(QDate(2024, 3, 14), QTime(9, 30, 20));
    // The lambda reads the field at each call, so assigning a later time to it is enough to move
    // the blinker's clock.
    SetBlinkerClock([this] { return now; });
    db = OpenDb();
    objects = std::make_unique<TOnlineObjContainer>();
    objects->SetBridge(db.get());
  }
  void TearDown() override {
    // The container was given a raw pointer to the bridge, so it goes first. The clock is cleared
    // because its lambda captures this fixture, which is destroyed right after.
    objects.reset();
    db.reset();
    SetBlinkerClock(nullptr);
    ReleaseResourceImages();
    EXPECT_EQ(TSyncBlinker::Instance(), nullptr);  // every client left
  }
  // The path is the same on every call, so a second bridge finds what the first one stored. A
  // failed open is reported with EXPECT because ASSERT cannot be used in a function that returns a
  // value.
  std::unique_ptr<TADOSimpleBridge> OpenDb() {
    auto bridge = std::make_unique<TADOSimpleBridge>(dir.filePath(QStringLiteral("history.mdb")));
    bridge->SetScriptResource(QStringLiteral("SQL_HISTORY"));
    EXPECT_TRUE(bridge->Open()) << bridge->LastError().toStdString();
    return bridge;
  }
  // Stands for closing and reopening the program: whatever survives must have come from the
  // database file. The callers end the scope of every component bound to the old container before
  // calling this.
  void Restart() {
    objects.reset();
    db = OpenDb();
    objects = std::make_unique<TOnlineObjContainer>();
    objects->SetBridge(db.get());
  }
  TOnlineObjInfo *Reminders_() { return objects->GetObjInfo(OnlineObjId(okUserReminders)); }
  TOnlineObjInfo *Marks() { return objects->GetObjInfo(OnlineObjId(okUserAttention)); }
  // Counts from the injected clock, seconds included: with 09:30:20 as now, At(600) is 09:40:20.
  std::int64_t At(int secondsFromNow) const { return LocalSecondsOf(now) + secondsFromNow; }

  // A chat window's reminder button, registered with the blinker.
  struct Window {
    // The form is declared before the reminder, so the reminder is destroyed first, while the
    // button and form it was given still exist. The button is a child of the form and is deleted
    // with it.
    QWidget form;
    TWTSpeedButton *button = new TWTSpeedButton(&form);
    TReminderCmp reminder;
    Window(TOnlineObjInfo *object, const QString &tag) {
      reminder.SetButton(button);
      reminder.SetStoredObject(object);
      reminder.SetTagName(tag);
      reminder.SetIconChanger(std::make_unique<TFormIconChanger>(&form));
    }
    // Shows the window and opens the reminder panel from its button; null when it fails.
    TPanelRemindDropDown *OpenPanel() {
      form.resize(300, 100);
      form.show();
      if (!QTest::qWaitForWindowExposed(&form)) return nullptr;
      QTest::mouseClick(button, Qt::LeftButton);
      if (!QTest::qWaitFor([this] { return reminder.DropDownForm() != nullptr; })) return nullptr;
      // The cast also gives null when the drop-down holds some other kind of content, so callers
      // assert on the result before using it.
      return dynamic_cast<TPanelRemindDropDown *>(reminder.Content());
    }
  };

  // Members are destroyed in reverse order, so the folder outlives the database opened inside it
  // even when a test ends early.
  QTemporaryDir dir;
  QDateTime now;
  std::unique_ptr<TADOSimpleBridge> db;
  std::unique_ptr<TOnlineObjContainer> objects;
};

TEST_F(Reminders, ADueReminderBlinksDismissingStopsItAndTheNextIsScheduled) {
  Window first(Reminders_(), QStringLiteral("501"));
  Window second(Reminders_(), QStringLiteral("502"));
  // Due at 09:40:20, while the second reminder is due at 10:30:20, so the clock can later be set
  // between the two.
  first.reminder.SetReminder(QStringLiteral("call back"), At(600));
  second.reminder.SetReminder(QString(), At(3600));
  TSyncBlinker *blinker = TSyncBlinker::Instance();
  ASSERT_NE(blinker, nullptr);
  EXPECT_EQ(blinker->ReminderCount(), 2);
  // Ten minutes ahead: wake one second after it.
  EXPECT_TRUE(blinker->AlarmTimer()->isActive());
  EXPECT_EQ(blinker->AlarmTimer()->interval(), 601000);
  EXPECT_FALSE(blinker->BlinkTimer()->isActive());
  EXPECT_TRUE(first.button->Down());
  EXPECT_EQ(first.button->Caption(), "09:40");

  // The clock becomes 09:40:21, one second past the first reminder and 2999 seconds short of the
  // second.
  now = now.addSecs(601);
  blinker->AlarmCheck();  // the alarm timer's expiry
  EXPECT_TRUE(first.reminder.Due());
  EXPECT_FALSE(second.reminder.Due());
  EXPECT_TRUE(blinker->BlinkTimer()->isActive());
  EXPECT_EQ(blinker->BlinkTimer()->interval(), 600);
  // 2999 seconds remain, plus the one-second margin: 3000000 ms. The alarm moves on to the next
  // reminder even while the first is still blinking.
  EXPECT_EQ(blinker->AlarmTimer()->interval(), (3600 - 601) * 1000 + 1000);
  // On-phase first: the alarm picture and the alarm icon; then image 0 and the normal icon.
  blinker->BlinkTick();
  EXPECT_EQ(first.button->DownImageIndex(), blinker->AlarmImageIndex());
  EXPECT_EQ(first.reminder.IconChanger()->State(), 2);
  blinker->BlinkTick();
  EXPECT_EQ(first.button->DownImageIndex(), 0);
  EXPECT_EQ(first.reminder.IconChanger()->State(), 0);

  // Dismissing must end the due state, stop the blink timer as no other reminder is due, and put
  // back the resting picture whichever phase the last tick left.
  first.reminder.Clear();
  EXPECT_FALSE(first.reminder.Due());
  EXPECT_FALSE(blinker->BlinkTimer()->isActive());
  EXPECT_EQ(first.button->DownImageIndex(), GetResImageIndex(QStringLiteral("BTN_ALARMS"), 1));
  EXPECT_FALSE(first.button->Down());
  EXPECT_EQ(first.button->Caption(), "Напомнить");
  EXPECT_TRUE(blinker->AlarmTimer()->isActive());  // still waiting for the second one
  // Clearing writes empty values for both tags.
  EXPECT_EQ(Reminders_()->Tags().ReadString(QStringLiteral("501")), "");
  EXPECT_EQ(Reminders_()->Tags().ReadString(QStringLiteral("xmsg501")), "");
}

TEST_F(Reminders, TwoDueRemindersBlinkInOnePhaseAndAPastOneBlinksAtOnce) {
  Window first(Reminders_(), QStringLiteral("501"));
  first.reminder.SetTime(At(-60));
  TSyncBlinker *blinker = TSyncBlinker::Instance();
  EXPECT_TRUE(first.reminder.Due());
  EXPECT_TRUE(blinker->BlinkTimer()->isActive());
  EXPECT_FALSE(blinker->AlarmTimer()->isActive());  // nothing lies ahead
  // One set before its window registered it is picked up on registration.
  QWidget form;
  auto *button = new TWTSpeedButton(&form);
  // This one gets no stored object, tag or icon changer, so its time lives in the component alone
  // and it is registered by hand.
  TReminderCmp late;
  late.SetButton(button);
  late.SetTime(At(-60));
  late.SetRegistered(true);
  EXPECT_TRUE(late.Due());
  // One tick drives both buttons. They became due at different moments, yet must show the same
  // picture in each phase.
  blinker->BlinkTick();
  EXPECT_EQ(first.button->DownImageIndex(), blinker->AlarmImageIndex());
  EXPECT_EQ(button->DownImageIndex(), blinker->AlarmImageIndex());
  blinker->BlinkTick();
  EXPECT_EQ(first.button->DownImageIndex(), 0);
  EXPECT_EQ(button->DownImageIndex(), 0);
}

TEST_F(Reminders, TheStoredFormSurvivesARestartAndEscapesItsText) {
  // Three days of 86400 seconds lead to 17 March, 09:30:20. As the day differs from today, the
  // caption carries the date as well as the time.
  const std::int64_t time = At(3 * 86400);
  {
    Window w(Reminders_(), QStringLiteral("501"));
    w.reminder.SetReminder(QStringLiteral("price <b>& terms"), time);
    // The time is stored as plain decimal seconds under the tag itself, and the text separately
    // under the tag prefixed with xmsg. Only the stored text is escaped; the tooltip shows it as
    // typed.
    EXPECT_EQ(Reminders_()->Tags().ReadString(QStringLiteral("501")), QString::number(time));
    EXPECT_EQ(Reminders_()->Tags().ReadString(QStringLiteral("xmsg501")),
              "price &lt;b&gt;&amp; terms");
    EXPECT_EQ(w.button->Caption(), "17.03  09:30");
    EXPECT_EQ(w.button->toolTip(), "price <b>& terms");
  }
  Restart();
  TReminderCmp reloaded;
  int changes = 0;
  // Attached before the object and tag are set, so it counts the loading itself. Time and text
  // come from two stored values but must be announced as one change.
  reloaded.OnChange = [&](QObject *) { ++changes; };
  reloaded.SetStoredObject(Reminders_());
  reloaded.SetTagName(QStringLiteral("501"));
  EXPECT_EQ(reloaded.Time(), time);
  EXPECT_EQ(reloaded.Text(), "price <b>& terms");
  EXPECT_EQ(changes, 1);
}

TEST_F(Reminders, AttentionMarksSurviveARestartThroughTheStoredObjects) {
  {
    TAttentionOnCmp mark;
    QWidget form;
    auto *button = new TWTSpeedButton(&form);
    mark.SetButton(button);
    mark.SetStoredObject(Marks());
    mark.SetTagName(QStringLiteral("777"));
    // Stored as the level, a semicolon and the escaped text. The tab is kept in the stored value,
    // while the caption shows a space in its place.
    mark.SetMark(2, QStringLiteral("R&D \"grain\"\tlot"), true);
    EXPECT_EQ(Marks()->Tags().ReadString(QStringLiteral("777")),
              "2;R&amp;D &quot;grain&quot;\tlot");
    EXPECT_EQ(button->Caption(), "R&D \"grain\" lot");
    EXPECT_TRUE(button->Down());
    EXPECT_EQ(button->ImageIndex(), GetResImageIndex(QStringLiteral("BTN_ATTENTION_ON"), 5));
    // Moving the component to another tag must leave the mark under 777 stored, which is read back
    // after the restart.
    mark.SetTagName(QStringLiteral("778"));
    // Without text the stored value is the bare level with no semicolon, and the button falls back
    // to its general caption.
    mark.SetMark(3, QString(), true);
    EXPECT_EQ(Marks()->Tags().ReadString(QStringLiteral("778")), "3");
    EXPECT_EQ(button->Caption(), "Пометка");
  }
  Restart();
  TAttentionOnCmp again;
  again.SetStoredObject(Marks());
  again.SetTagName(QStringLiteral("777"));
  EXPECT_EQ(again.MarkLevel(), 2);
  EXPECT_EQ(again.MarkText(), "R&D \"grain\"\tlot");
  again.ClearMark();
  EXPECT_EQ(Marks()->Tags().ReadString(QStringLiteral("777")), "");
  again.SetTagName(QStringLiteral("778"));
  EXPECT_EQ(again.MarkLevel(), 3);
  EXPECT_EQ(again.MarkText(), "");
}

TEST(AttentionMark, LevelsParseFromStoredValues) {
  // The level is the number before the first semicolon, or the whole value when there is none. If
  // that part is empty or not a number the level is 0, so "x;2" gives 0 and not 2.
  const std::pair<const char *, int> cases[] = {{"2;x &amp; y", 2}, {"3", 3},     {"", 0},
                                                {"x;2", 0},         {";text", 0}, {"1;", 1}};
  for (const auto &[value, level] : cases)
    EXPECT_EQ(TAttentionOnCmp::ParseMarkLevel(QString::fromUtf8(value)), level) << value;
  QMenu menu;
  QAction *important = TAttentionOnCmp::GetMarkFolderMenuItem(&menu, 2);
  ASSERT_NE(important, nullptr);
  EXPECT_EQ(important->text(), "Важные");
  // Asking again for the same level returns the existing action instead of adding another. Level 1
  // has no folder item and adds nothing, which leaves two actions in the menu, for levels 2 and 3.
  EXPECT_EQ(TAttentionOnCmp::GetMarkFolderMenuItem(&menu, 2), important);
  EXPECT_EQ(TAttentionOnCmp::GetMarkFolderMenuItem(&menu, 3)->objectName(), "miAOFolder3");
  EXPECT_EQ(TAttentionOnCmp::GetMarkFolderMenuItem(&menu, 1), nullptr);
  EXPECT_EQ(menu.actions().size(), 2);
}

TEST(ReminderTimes, CaptionsAndPresetsFollowTheLocalClock) {
  // The last day of a long month, shortly before midnight and with odd seconds, so that rounding,
  // day change and month length all matter.
  const QDateTime now(QDate(2024, 1, 31), QTime(23, 50, 42));
  const auto at = [](int y, int m, int d, int h, int n) {
    return LocalSecondsOf(QDateTime(QDate(y, m, d), QTime(h, n)));
  };
  // The caption grows with distance: time alone for today, day and month within the same year, and
  // a two-digit year beyond it.
  EXPECT_EQ(FormatReminderCaption(at(2024, 1, 31, 7, 5), now), "07:05");
  EXPECT_EQ(FormatReminderCaption(at(2024, 12, 1, 7, 5), now), "01.12  07:05");
  EXPECT_EQ(FormatReminderCaption(at(2025, 2, 1, 7, 5), now), "01.02.25  07:05");
  // Presets 0 and 6 count from the current minute: 23:50:42 becomes 23:50, and 15 minutes more is
  // 00:05 the next day. Presets 7, 12 and 13 move to a later date at 06:00. A month from 31
  // January would be 31 February, so it becomes the 29th, 2024 being a leap year.
  const std::pair<int, std::int64_t> presets[] = {
      {0, at(2024, 2, 1, 0, 5)},    // 15 minutes, seconds cut, across midnight
      {6, at(2024, 2, 1, 23, 50)},  // 24 hours
      {7, at(2024, 2, 1, 6, 0)},    // tomorrow
      {12, at(2024, 2, 14, 6, 0)},  // two weeks
      {13, at(2024, 2, 29, 6, 0)},  // a month from the 31st: the month's last day
  };
  for (const auto &[index, expected] : presets)
    EXPECT_EQ(TPanelRemindDropDown::PresetTime(index, now), expected)
        << TPanelRemindDropDown::PresetCaption(index).toStdString();
  EXPECT_EQ(LocalDateTimeOf(at(2024, 2, 29, 6, 0)), QDateTime(QDate(2024, 2, 29), QTime(6, 0)));
}

TEST_F(Reminders, ThePanelSetsAPresetAndRefusesATimeAlreadyPast) {
  Window w(Reminders_(), QStringLiteral("501"));
  auto *panel = w.OpenPanel();
  ASSERT_NE(panel, nullptr);
  // The past-time notice has room for its whole text between the buttons.
  EXPECT_GE(panel->Notice()->width(),
            GetTextWidth(panel->Notice()->font(), panel->Notice()->Caption()) + 6);
  // No reminder yet: now, cut to the minute, plus five minutes.
  EXPECT_EQ(panel->ChosenTime(), QDateTime(QDate(2024, 3, 14), QTime(9, 35)));
  EXPECT_TRUE(panel->OkButton()->isEnabled());
  // isHidden tells whether the notice itself was hidden, whatever the visibility of its parents.
  EXPECT_TRUE(panel->Notice()->isHidden());
  // The editor takes the time as a fraction of a day: 9.0 / 24 is 0.375, or 09:00, half an hour
  // before the injected now.
  panel->TimeEdit()->SetTimeValue(9.0 / 24);  // 09:00 today is past
  panel->CheckExpired();
  EXPECT_FALSE(panel->OkButton()->isEnabled());
  EXPECT_FALSE(panel->Notice()->isHidden());
  panel->TextEdit()->setText(QStringLiteral("  ship the wheat  "));
  // The preset counts from now and not from the expired time in the editor: 09:30 plus 15 minutes
  // is 09:45. It must work while the OK button is disabled, and it also saves the typed text with
  // its outer spaces trimmed.
  QTest::mouseClick(panel->PresetButton(0), Qt::LeftButton);
  QTRY_VERIFY(w.reminder.DropDownForm() == nullptr);
  EXPECT_EQ(w.reminder.Time(), LocalSecondsOf(QDateTime(QDate(2024, 3, 14), QTime(9, 45))));
  EXPECT_EQ(w.reminder.Text(), "ship the wheat");
  EXPECT_EQ(w.button->Caption(), "09:45");
}

// The calendar speaks Russian whatever locale the system runs under.
TEST_F(Reminders, ThePanelsCalendarNamesMonthsAndDaysInRussian) {
  // The member copies the default locale before the constructor body replaces it, and the
  // destructor restores it even when an ASSERT leaves the test early. It must be declared before
  // the window, so that the panel is built under the English locale.
  struct EnglishSystem {
    QLocale system;
    EnglishSystem() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    ~EnglishSystem() { QLocale::setDefault(system); }
  } english;
  Window w(Reminders_(), QStringLiteral("502"));
  auto *panel = w.OpenPanel();
  ASSERT_NE(panel, nullptr);
  // These object names belong to the inner widgets of Qt's own calendar, so a Qt release that
  // renames them would make the lookup return null.
  auto *month =
      panel->Calendar()->findChild<QToolButton *>(QStringLiteral("qt_calendar_monthbutton"));
  ASSERT_NE(month, nullptr);
  EXPECT_EQ(month->text(), QStringLiteral("март"));
  auto *days =
      panel->Calendar()->findChild<QTableView *>(QStringLiteral("qt_calendar_calendarview"));
  ASSERT_NE(days, nullptr);
  // The calendar's model holds the weekday names in its first row, so this cell is the first
  // column's heading and also shows that the week starts on Monday.
  EXPECT_EQ(days->model()->index(0, 0).data().toString(), QStringLiteral("пн"));
  QTest::mouseClick(panel->CloseButton(), Qt::LeftButton);
  QTRY_VERIFY(w.reminder.DropDownForm() == nullptr);
}

// The delete buttons of both panels carry a picture beside the caption; neither may be cut.
TEST_F(Reminders, ThePanelsDeleteButtonsAreWideEnoughForCaptionAndPicture) {
  // Measures what the shown button needs by giving a fresh one the same font, text and picture and
  // asking for its automatic width.
  const auto wanted = [](TWTButton *shown) {
    TWTButton fresh;
    fresh.setFont(shown->font());
    fresh.setText(shown->text());
    fresh.SetImages(shown->Images());
    fresh.SetImageIndex(shown->ImageIndex());
    return fresh.GetAutoWidth();
  };
  TReminderCmp reminder;
  TPanelRemindDropDown remindPanel(&reminder);
  // Without a picture the width comparison would prove nothing about the room for one, so its
  // presence is required first.
  ASSERT_GE(remindPanel.ClearButton()->ImageIndex(), 0);
  EXPECT_EQ(remindPanel.ClearButton()->width(), wanted(remindPanel.ClearButton()));
  TAttentionOnCmp mark;
  TAttentionOnPanel markPanel(&mark);
  ASSERT_GE(markPanel.DeleteButton()->ImageIndex(), 0);
  EXPECT_EQ(markPanel.DeleteButton()->width(), wanted(markPanel.DeleteButton()));
}

TEST(BlinkClients, AWindowGetsBlinkEventsAndAClientWithNothingToTellStops) {
  // Records the phase carried by each blink event and passes other events on to QObject.
  struct Receiver : QObject {
    std::vector<std::intptr_t> phases;
    bool event(QEvent *e) override {
      if (e->type() != static_cast<QEvent::Type>(UM_BLINK)) return QObject::event(e);
      phases.push_back(static_cast<TBlinkEvent *>(e)->LParam);
      return true;
    }
  } window;
  TSyncWndBlink nothing;
  EXPECT_FALSE(nothing.SetBlinking(true));  // neither a window nor a handler
  TSyncWndBlink client(&window);
  ASSERT_TRUE(client.SetBlinking(true));
  TSyncBlinker *blinker = TSyncBlinker::Instance();
  ASSERT_NE(blinker, nullptr);
  EXPECT_TRUE(blinker->BlinkTimer()->isActive());
  blinker->BlinkTick();
  blinker->BlinkTick();
  // Waits for the events, so the test holds whether they are delivered at once or through the
  // event queue. The on phase arrives as 1, then the off phase as 0.
  QTRY_COMPARE(window.phases.size(), 2u);
  EXPECT_EQ(window.phases, (std::vector<std::intptr_t>{1, 0}));
  // The local blinker pointer must not be used after this call, so the next check asks for the
  // instance again.
  client.SetBlinking(false);
  EXPECT_EQ(TSyncBlinker::Instance(), nullptr);  // the last client took the blinker with it
}

}  // namespace
