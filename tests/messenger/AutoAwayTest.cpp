// Auto-away over a fake desktop: a clock the test moves, input and lock it sets, and a
// poll timer it fires itself; plus the real desktop source where nothing answers.
#include <gtest/gtest.h>

#include <vector>

#include "core/base/Exception.h"
#include "messenger/UnitAutoAway.h"

namespace {

constexpr std::int64_t kMinute = 60000;

// The desktop the fake source reads: a millisecond clock, the last input, the lock.
struct FakeDesktop {
  std::int64_t now = 1000000;
  std::int64_t lastInput = 1000000;
  bool locked = false;
  bool measures = true;
  bool testsLock = true;
  bool idleFails = false;

  void Input() { lastInput = now; }
  void Wait(std::int64_t ms) { now += ms; }
};

class FakeIdleSource : public TIdleSource {
 public:
  explicit FakeIdleSource(FakeDesktop &desktop) : d_(desktop) {}
  bool CanMeasureIdle() const override { return d_.measures; }
  std::int64_t IdleTime() override {
    if (d_.idleFails) throw Exception(QStringLiteral("idle time lost"));
    return d_.measures ? d_.now - d_.lastInput : 0;
  }
  bool CanTestLock() const override { return d_.testsLock; }
  bool DesktopLocked() override { return d_.testsLock && d_.locked; }

 private:
  FakeDesktop &d_;
};

class FakePollTimer : public TPollTimer {
 public:
  void Start(int intervalMs) override {
    interval_ = intervalMs;
    active_ = true;
  }
  void Stop() override { active_ = false; }
  bool Active() const override { return active_; }
  int Interval() const override { return interval_; }
  // One poll, as the running timer would give it.
  void Fire() {
    if (active_ && OnTimer) OnTimer();
  }

 private:
  bool active_ = false;
  int interval_ = 0;
};

class AutoAway : public ::testing::Test {
 protected:
  AutoAway() {
    auto timer = std::make_unique<FakePollTimer>();
    timer_ = timer.get();
    control = std::make_unique<TControlAutoAway>(std::make_unique<FakeIdleSource>(desktop),
                                                 std::move(timer));
    control->OnChange = [this](TControlAutoAway *c) { changes.push_back(c->State()); };
  }
  // The settings' defaults: 7 minutes to away, 30 to not available, no lock test.
  void UseDefaults() {
    control->SetAwayOnTime(true);
    control->AwayMinutes = 7;
    control->NotAvailableOnTime = true;
    control->NotAvailableMinutes = 30;
  }
  // Waits and lets the timer poll once.
  int After(std::int64_t ms) {
    desktop.Wait(ms);
    timer_->Fire();
    return control->State();
  }

  FakeDesktop desktop;
  FakePollTimer *timer_ = nullptr;
  std::unique_ptr<TControlAutoAway> control;
  std::vector<int> changes;
};

TEST_F(AutoAway, IdleMinutesGiveAwayThenNotAvailableAndInputBringsThePresenceBack) {
  UseDefaults();
  control->SetActive(true);
  EXPECT_EQ(control->State(), kAutoAwayPresent);
  EXPECT_TRUE(timer_->Active());
  EXPECT_EQ(timer_->Interval(), kAutoAwayIdlePollMs);

  EXPECT_EQ(After(7 * kMinute - 1), kAutoAwayPresent);
  EXPECT_EQ(After(1), kAutoAwayAway);
  EXPECT_EQ(timer_->Interval(), kAutoAwayFastPollMs);  // input is noticed within 5 s
  EXPECT_EQ(After(23 * kMinute - 1), kAutoAwayAway);
  EXPECT_EQ(After(1), kAutoAwayNotAvailable);
  EXPECT_EQ(After(kMinute), kAutoAwayNotAvailable);

  desktop.Input();
  EXPECT_EQ(After(kAutoAwayFastPollMs), kAutoAwayPresent);
  EXPECT_EQ(timer_->Interval(), kAutoAwayIdlePollMs);
  EXPECT_EQ(changes, (std::vector<int>{kAutoAwayAway, kAutoAwayNotAvailable, kAutoAwayPresent}));
}

TEST_F(AutoAway, ALockedScreenGivesAwayAtOnceOnlyWithTheLockTestOn) {
  control->SetActive(true);
  EXPECT_FALSE(timer_->Active());  // no test on: nothing to poll for
  desktop.locked = true;
  control->Check();
  EXPECT_EQ(control->State(), kAutoAwayPresent);

  control->SetAwayOnLock(true);
  EXPECT_TRUE(timer_->Active());
  EXPECT_EQ(timer_->Interval(), kAutoAwayLockPollMs);
  EXPECT_EQ(After(kAutoAwayLockPollMs), kAutoAwayAway);  // no idle time needed

  desktop.locked = false;
  EXPECT_EQ(After(kAutoAwayFastPollMs), kAutoAwayPresent);
  EXPECT_EQ(changes, (std::vector<int>{kAutoAwayAway, kAutoAwayPresent}));
}

TEST_F(AutoAway, WhileLockedTheIdleTimeStillDecidesNotAvailable) {
  control->SetAwayOnLock(true);
  control->NotAvailableOnTime = true;
  control->NotAvailableMinutes = 30;
  control->SetActive(true);
  desktop.locked = true;
  EXPECT_EQ(After(kAutoAwayLockPollMs), kAutoAwayAway);
  EXPECT_EQ(After(30 * kMinute), kAutoAwayNotAvailable);
}

TEST_F(AutoAway, AnInactiveControllerFallsBackToPresentAndNeverPolls) {
  UseDefaults();
  control->SetActive(true);
  EXPECT_EQ(After(8 * kMinute), kAutoAwayAway);

  // The user picked another status: the automatic one is dropped at once.
  control->SetActive(false);
  EXPECT_EQ(control->State(), kAutoAwayPresent);
  EXPECT_FALSE(timer_->Active());
  desktop.Wait(60 * kMinute);
  control->Check();
  EXPECT_EQ(control->State(), kAutoAwayPresent);
  EXPECT_EQ(changes, (std::vector<int>{kAutoAwayAway, kAutoAwayPresent}));
}

TEST_F(AutoAway, WithoutAnIdleTimeTheUserIsNeverIdleButTheLockStillCounts) {
  desktop.measures = false;
  UseDefaults();
  control->SetAwayOnLock(true);
  control->SetActive(true);
  EXPECT_FALSE(control->CanMeasureIdle());
  EXPECT_EQ(control->GetIdleTime(-5), -5);
  EXPECT_EQ(After(120 * kMinute), kAutoAwayPresent);
  desktop.locked = true;
  EXPECT_EQ(After(kAutoAwayLockPollMs), kAutoAwayAway);
}

TEST_F(AutoAway, AFailingIdleSourceKeepsTheLockResultAndTheNextPollRuns) {
  control->SetAwayOnLock(true);
  control->NotAvailableOnTime = true;
  control->SetActive(true);
  desktop.locked = true;
  desktop.idleFails = true;
  EXPECT_THROW(control->Check(), Exception);
  EXPECT_EQ(control->State(), kAutoAwayAway);  // the lock was seen before the failure

  timer_->Fire();  // the poll is a boundary: logged, not thrown
  desktop.idleFails = false;
  desktop.locked = false;
  EXPECT_EQ(After(kAutoAwayFastPollMs), kAutoAwayPresent);  // not left busy
}

TEST(AutoAwayDesktop, OffscreenNothingAnswersAndTheUserIsNeverIdle) {
  TControlAutoAway control;
  control.SetAwayOnTime(true);
  control.AwayMinutes = 1;
  control.SetActive(true);
  EXPECT_FALSE(control.CanMeasureIdle());
  EXPECT_EQ(control.GetIdleTime(), 0);
  EXPECT_EQ(control.State(), kAutoAwayPresent);
  EXPECT_EQ(GetControlAutoAway(), &control);
}

}  // namespace
