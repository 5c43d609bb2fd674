// The telephony device manager: the call state and what each move raises, the number,
// the busy line, the pick-up prompt, volume and mute, and the handset poll with a fake
// driver; then the manager as it stands on this machine, with no driver at all.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "core/SDK/IniFiles.h"
#include "phone/UnitNullWaveDevice.h"
#include "phone/UnitTelephonyEvents.h"
#include "tests/core/TestEnv.h"
#include "tests/phone/FakeHandset.h"

namespace {

using TJournal = QStringList;

// Writes each sound call into the journal that the manager's event handlers also write to, so a
// test can compare one list and see sounds and events in the order they came. Device names go into
// fields instead, so choosing a device leaves no entry to upset such a comparison.
class TFakeSounds : public TTelephonySounds {
 public:
  explicit TFakeSounds(TJournal &journal) : journal_(journal) {}
  void StopAll() override { journal_ << QStringLiteral("stop"); }
  // A bool goes through arg() as a number, so the entries read "busy 1" and "busy 0".
  void SetBusy(bool on) override { journal_ << QStringLiteral("busy %1").arg(on); }
  void SetRingBack(bool on) override { journal_ << QStringLiteral("ringback %1").arg(on); }
  void SetRingIn(bool on) override { journal_ << QStringLiteral("ringin %1").arg(on); }
  void SetWaitingCalls(int count) override { journal_ << QStringLiteral("waiting %1").arg(count); }
  void SetVoiceDevice(const QString &name) override { voiceDevice = name; }
  void SetRingDevice(const QString &name) override { ringDevice = name; }
  QString voiceDevice;
  QString ringDevice;

 private:
  // Held by reference: the list belongs to the fixture, which must keep it alive as long as the
  // manager that owns this fake.
  TJournal &journal_;
};

// A mixer-like volume: levels kept within 0 to 65535, every change reported.
class TFakeVolume : public TTelephonyVolume {
 public:
  // Only the name is kept; unlike the level and mute setters this raises no change, so attaching a
  // handset adds no "volume" entry.
  void SetDevice(const QString &name) override { device = name; }
  bool IsAvailable() const override { return available; }
  int MasterVolume() const override { return master; }
  int WaveVolume() const override { return wave; }
  bool MasterMute() const override { return masterMute; }
  bool WaveMute() const override { return waveMute; }
  void SetMasterVolume(int level) override { Change(master, level); }
  void SetWaveVolume(int level) override { Change(wave, level); }
  void SetMasterMute(bool on) override { Change(masterMute, on); }
  void SetWaveMute(bool on) override { Change(waveMute, on); }
  // Steps move the line level alone and go through SetWaveVolume, so a step is limited to the
  // range and reported like a direct setting.
  void VolumeUp(int percent) override { SetWaveVolume(std::min(65535, wave + Step(percent))); }
  void VolumeDown(int percent) override { SetWaveVolume(std::max(0, wave - Step(percent))); }

  // The state is public so that a test can write a level or mute directly, which skips both the
  // change report and the limits. The starting levels, full master and half line, make 50 percent.
  bool available = true;
  int master = 65535;
  int wave = 32768;
  bool masterMute = false;
  bool waveMute = false;
  QString device;

 private:
  // Whole-number division drops the fraction: 10 percent is 655350 / 100 = 6553, the figure the
  // step test expects.
  static int Step(int percent) { return percent * 65535 / 100; }
  template <class T>
  void Change(T &field, T value) {
    // Setting the value already held is silent, so a step down at 0 or up at 65535 reports
    // nothing.
    if (field == value) return;
    field = value;
    if (OnAnyChanged) OnAnyChanged(this);
  }
};

// Keeps what the manager last asked to show. Close() only drops the flag, so caption and text can
// still be read after the prompt has gone.
class TFakePrompt : public TPickUpPrompt {
 public:
  void Show(const QString &showCaption, const QString &showText) override {
    caption = showCaption;
    text = showText;
    shown = true;
  }
  void Close() override { shown = false; }
  bool Shown() const override { return shown; }
  QString caption;
  QString text;
  bool shown = false;
};

// Builds a manager from fakes and records what it raises in one journal. The manager owns the
// fakes, and the fixture keeps plain pointers for looking inside them. Timers are mostly not
// waited for: tests call PollDevices() and StateTimerTick() themselves.
class TelephonyEvents : public ::testing::Test {
 protected:
  TelephonyEvents() {
    auto sounds = std::make_unique<TFakeSounds>(journal);
    auto volume = std::make_unique<TFakeVolume>();
    auto prompt = std::make_unique<TFakePrompt>();
    // The pointers are taken before the moves below, which leave the local owners empty; this-> is
    // needed because the locals have the same names as the members.
    this->sounds = sounds.get();
    this->volume = volume.get();
    this->prompt = prompt.get();
    manager = std::make_unique<TTelephonyEvents>(std::move(sounds), std::move(volume));
    manager->SetPickUpPrompt(std::move(prompt));
    // Puts the settings in the temporary folder, so a handset volume saved by one test can't reach
    // another or the user's own file.
    manager->SetSettingsFileName(folder.filePath(QStringLiteral("config.ini")));
    // The handlers read the value back from the sender instead of being given it, so an entry also
    // proves that the manager had stored the new value before raising the event.
    manager->OnStateChanged = [this](TTelephonyEvents *sender) {
      journal << QStringLiteral("state ") + TelephonyStateName(sender->State());
    };
    manager->OnInCallChanged = [this](TTelephonyEvents *sender) {
      journal << QStringLiteral("incall %1").arg(sender->InCall());
    };
    manager->OnNumberChanged = [this](TTelephonyEvents *sender) {
      journal << QStringLiteral("number ") + sender->Number();
    };
    // With no handset attached the model is empty, so losing one is journalled as "device " with
    // nothing after the space.
    manager->OnDeviceChanged = [this](TTelephonyEvents *sender) {
      journal << QStringLiteral("device ") + sender->GetDeviceModel();
    };
    manager->OnDeviceEvent = [this](TTelephonyEvents *, int kind) {
      journal << QStringLiteral("key %1").arg(kind);
    };
    manager->OnVolumeChanged = [this](TTelephonyEvents *) { journal << QStringLiteral("volume"); };
  }

  // Adds a driver without attaching it. The reference is taken before ownership moves to the
  // manager and stays good only while the manager keeps the driver.
  TFakeHandset &AddHandset(QString model = QStringLiteral("Fake")) {
    auto handset = std::make_unique<TFakeHandset>(manager.get(), std::move(model));
    TFakeHandset &added = *handset;
    manager->AddDriver(std::move(handset));
    return added;
  }
  // Plugged in, the handset option on, and the poll that finds it.
  TFakeHandset &AttachHandset() {
    TFakeHandset &handset = AddHandset();
    handset.plugged = true;
    manager->SetEnabled(true);
    // Called directly in place of waiting for the poll timer, whose first interval is seconds
    // long.
    manager->PollDevices();
    EXPECT_EQ(manager->ActiveDevice(), &handset);
    // Attaching raises entries of its own, "stop" and "device Fake"; they are dropped so that
    // tests see only what follows.
    journal.clear();
    return handset;
  }
  // Walks the manager through real moves, so timers, mutes and in-call status are what those moves
  // leave behind, then empties the journal. Whatever the path raised can't be checked afterwards;
  // an empty path just clears the journal.
  void Reach(const std::vector<TTelephonyState> &path) {
    for (TTelephonyState state : path) manager->SetState(state);
    journal.clear();
  }

  // Member order matters here. The sound device override comes first, so it is in place before the
  // manager is made; the manager comes last, so it is destroyed first, while the journal its fakes
  // and handlers write to still exists.
  TWaveSystemOverride waves{std::make_unique<TNullWaveSystem>(
      QStringList{QStringLiteral("Микрофон")}, QStringList{QStringLiteral("Динамики")})};
  QTemporaryDir folder;
  TJournal journal;
  // These three point into objects the manager owns and are valid only as long as it lives.
  TFakeSounds *sounds = nullptr;
  TFakeVolume *volume = nullptr;
  TFakePrompt *prompt = nullptr;
  std::unique_ptr<TTelephonyEvents> manager;
};

TEST(TelephonyState, NamesAreTheLogTexts) {
  const QStringList names{"tsReady",      "tsConnecting", "tsRingBack", "tsSessionStarted",
                          "tsCallFailed", "tsTalking",    "tsCallIn",   "tsCallEnd"};
  // The index serves as the state's number, so the list also pins the order of the states: number
  // 5 must be named "tsTalking". The numbers just outside, 8 and -1, must give a text and not read
  // past the names.
  for (int state = 0; state < names.size(); ++state)
    EXPECT_EQ(TelephonyStateName(state), names[state]);
  EXPECT_EQ(TelephonyStateName(8), QStringLiteral("unknown"));
  EXPECT_EQ(TelephonyStateName(-1), QStringLiteral("unknown"));
}

// Without a handset each move plays its sound, is announced, and re-evaluates the call.
TEST_F(TelephonyEvents, EachMoveOfTheCallStateRaisesItsSoundAndEvents) {
  struct Case {
    // The moves made from tsReady before the one under test; their entries are cleared.
    std::vector<TTelephonyState> from;
    TTelephonyState to;
    QStringList raised;
    bool clearsLater;  // the state timer runs to bring it back to tsReady
  };
  // "incall" shows up only when its value changes. tsConnecting already counts as a call, so
  // ringing back and talking after it add no entry, while an incoming call starts to count at
  // tsTalking. Refusing one, tsCallIn to tsReady, therefore raises no "incall" at all.
  const std::vector<Case> cases{
      {{}, tsConnecting, {"stop", "state tsConnecting", "incall 1"}, false},
      {{tsConnecting}, tsRingBack, {"ringback 1", "state tsRingBack"}, false},
      {{tsConnecting, tsRingBack}, tsSessionStarted, {"stop", "state tsSessionStarted"}, false},
      {{tsConnecting, tsSessionStarted}, tsTalking, {"stop", "state tsTalking"}, false},
      {{tsConnecting}, tsCallFailed, {"busy 1", "state tsCallFailed", "incall 0"}, true},
      {{tsConnecting, tsTalking}, tsCallEnd, {"busy 1", "state tsCallEnd", "incall 0"}, true},
      {{}, tsCallIn, {"ringin 1", "state tsCallIn"}, false},
      {{tsCallIn}, tsTalking, {"stop", "state tsTalking", "incall 1"}, false},
      {{tsCallIn}, tsReady, {"stop", "state tsReady"}, false},
      {{tsConnecting, tsTalking}, tsTalking, {}, false},  // unchanged: nothing at all
  };
  for (const Case &c : cases) {
    // Each case starts from tsReady, since the one before may have ended in a failed call with its
    // state timer running.
    Reach({tsReady});
    Reach(c.from);
    manager->SetState(c.to);
    EXPECT_EQ(manager->State(), c.to);
    // The whole list is compared, which fixes the order too: the sound first, then the state, then
    // the in-call change.
    EXPECT_EQ(journal, c.raised) << TelephonyStateName(c.to).toStdString();
    EXPECT_EQ(manager->StateTimerActive(), c.clearsLater) << TelephonyStateName(c.to).toStdString();
  }
}

TEST_F(TelephonyEvents, EndedCallClearsOnceTheLineIsFree) {
  TFakeHandset &handset = AttachHandset();
  handset.SetOffHook(true);
  // The call ends while the handset is still off the hook, so the line counts as busy although the
  // state is tsCallEnd.
  Reach({tsTalking, tsCallEnd});
  manager->StateTimerTick();  // still picked up: the check repeats
  EXPECT_EQ(manager->State(), tsCallEnd);
  EXPECT_TRUE(manager->StateTimerActive());

  handset.SetOffHook(false);
  // Ticks are made by hand. The first one above found the line busy and left the timer running;
  // this one finds the handset down, moves to tsReady and stops the timer.
  manager->StateTimerTick();
  EXPECT_EQ(manager->State(), tsReady);
  EXPECT_FALSE(manager->StateTimerActive());
}

TEST_F(TelephonyEvents, EndedCallIsBackToReadyAfterTheStateTimerByItself) {
  Reach({tsConnecting, tsCallFailed});
  // Here the real timer has to fire, so the wait keeps the event loop running. It returns as soon
  // as the state is tsReady; 6000 ms is the longest it may take.
  EXPECT_TRUE(QTest::qWaitFor([this] { return manager->State() == tsReady; }, 6000));
  EXPECT_EQ(journal, (QStringList{"stop", "state tsReady"}));
}

// A call that came in while the handset was picked up waits; once the user hangs up the
// state goes round to tsReady again, which is the SIP agent's cue to offer it.
TEST_F(TelephonyEvents, WaitingCallIsOfferedAgainAfterHangingUp) {
  TFakeHandset &handset = AttachHandset();
  handset.SetOffHook(true);
  EXPECT_TRUE(manager->IsLineBusy(false));
  // The count has to be set before the walk to tsReady below, because it is what keeps the state
  // timer running in a state that otherwise stops it.
  manager->SetWaitingCalls(1);
  handset.SetOffHook(false);
  Reach({tsCallEnd, tsReady});  // the previous call of the line finished
  EXPECT_TRUE(manager->StateTimerActive());

  manager->StateTimerTick();
  // The state was tsReady already, yet the tick announces it again. SetState with an unchanged
  // state raises nothing, so this repeat can't be had by setting tsReady once more.
  EXPECT_EQ(journal, (QStringList{"state tsReady"}));
  // The timer goes on while a call waits, so the offer can be repeated if nobody takes it up.
  EXPECT_TRUE(manager->StateTimerActive());
  manager->SetWaitingCalls(0);
  journal.clear();
  Reach({tsReady});
  // With no call waiting the same tick in tsReady must stay silent, or listeners would be told of
  // a free line again and again.
  manager->StateTimerTick();
  EXPECT_TRUE(journal.isEmpty());
}

TEST_F(TelephonyEvents, DialledNumberAndIncomingCall) {
  Reach({tsConnecting, tsCallFailed});
  manager->SetNumber(QString());  // clearing the field keeps the failure on screen
  EXPECT_EQ(manager->State(), tsCallFailed);
  manager->SetNumber(QStringLiteral("5551234"));  // typing a new number starts over
  EXPECT_EQ(manager->State(), tsReady);
  EXPECT_EQ(manager->Number(), QStringLiteral("5551234"));

  // Accepted from tsReady: the caller's number takes the place of the typed 5551234 and the state
  // goes to tsCallIn.
  EXPECT_TRUE(manager->IncomingCall(QStringLiteral("3832001")));
  EXPECT_EQ(manager->Number(), QStringLiteral("3832001"));
  EXPECT_EQ(manager->State(), tsCallIn);
}

TEST_F(TelephonyEvents, HandsetShowsTheNumberAndDialsItsOwn) {
  // Set before any handset is there, so the handset can only have it if attaching passes on the
  // current number.
  manager->SetNumber(QStringLiteral("101"));
  TFakeHandset &handset = AttachHandset();
  EXPECT_EQ(handset.Number(), QStringLiteral("101"));  // given on attaching
  manager->SetNumber(QStringLiteral("102"));
  EXPECT_EQ(handset.Number(), QStringLiteral("102"));

  handset.Dial(QStringLiteral("3832"));
  EXPECT_EQ(manager->Number(), QStringLiteral("3832"));
  // The list has no "number 102": a number set by the program goes to the handset without an
  // event, and only the one dialled on the handset is announced.
  EXPECT_EQ(journal, (QStringList{"number 3832"}));

  // Added but never attached, so its dialling must leave the manager's number alone.
  TFakeHandset &idle = AddHandset(QStringLiteral("Other"));  // not the active one
  idle.Dial(QStringLiteral("999"));
  EXPECT_EQ(manager->Number(), QStringLiteral("3832"));
}

TEST_F(TelephonyEvents, LineBusyAndInCallFollowTheHandset) {
  struct Case {
    const char *name;
    bool offHook, hookIgnored, speaker, ringing;
    bool busy, inCall;
  };
  // The two answers differ on purpose: hands-free dialling and a ringing landline occupy the line
  // without being a call, and only a picked-up handset whose hook counts gives both.
  const std::vector<Case> cases{
      {"on the hook", false, false, false, false, false, false},
      {"picked up", true, false, false, false, true, true},
      {"picked up, hook ignored", true, true, false, false, false, false},
      {"dialling hands-free", false, false, true, false, true, false},
      {"landline ringing", false, false, false, true, true, false},
  };
  TFakeHandset &handset = AttachHandset();
  for (const Case &c : cases) {
    // The handset is put down before the ignore setting changes, so each case picks it up under
    // its own setting and not under that of the case before.
    handset.SetOffHook(false);
    handset.SetHookIgnored(c.hookIgnored);
    handset.SetOffHook(c.offHook);
    handset.SetSpeakerOpen(c.speaker);
    handset.SetLineRinging(c.ringing);
    EXPECT_EQ(manager->IsLineBusy(false), c.busy) << c.name;
    EXPECT_EQ(manager->IsInCall(), c.inCall) << c.name;
  }
  // The last case leaves the landline ringing, which would keep the line busy by itself and hide
  // what the state does.
  handset.SetOffHook(false);
  handset.SetSpeakerOpen(false);
  handset.SetLineRinging(false);
  manager->SetState(tsTalking);
  EXPECT_TRUE(manager->IsLineBusy(false));
  // Handset at rest, state tsTalking: passing false counts the state as a busy line, passing true
  // doesn't.
  EXPECT_FALSE(manager->IsLineBusy(true));
}

TEST_F(TelephonyEvents, HandsetOnTheHookWithoutSpeakerAsksToPickUp) {
  TFakeHandset &handset = AttachHandset();
  manager->IncomingCall(QStringLiteral("3832"));
  // False means the sound has nowhere to go yet: the handset is on the hook and has no speaker to
  // open. Asking also puts up the prompt, so this call is more than a query.
  EXPECT_FALSE(manager->EnsureHandsetReady());
  EXPECT_TRUE(prompt->shown);
  EXPECT_EQ(prompt->caption, QStringLiteral("Внимание!"));
  EXPECT_EQ(prompt->text, QStringLiteral("Снимите трубку телефона (гарнитуры)"));
  manager->SetState(tsTalking);  // leaving tsCallIn
  EXPECT_FALSE(prompt->shown);

  // The move to tsTalking closed the first prompt, so the question is put again before the handset
  // is pulled out.
  EXPECT_FALSE(manager->EnsureHandsetReady());
  handset.Unplug();  // a lost handset takes its prompt with it
  EXPECT_FALSE(prompt->shown);
  EXPECT_TRUE(manager->EnsureHandsetReady());  // no handset: the sound card plays
}

TEST_F(TelephonyEvents, HandsetReadyWhenPickedUpOrHandsFree) {
  struct Case {
    const char *name;
    bool offHook, hookIgnored, withSpeaker;
    bool speakerOpened;
  };
  // Any one of the three ways is enough. Only in the last does the manager have to act, by opening
  // the speaker itself.
  const std::vector<Case> cases{
      {"picked up", true, false, false, false},
      {"hook ignored", false, true, false, false},
      {"speaker opened for it", false, false, true, true},
  };
  TFakeHandset &handset = AttachHandset();
  for (const Case &c : cases) {
    // Closed before each case, so an open speaker afterwards is the work of EnsureHandsetReady()
    // and not left over.
    handset.SetSpeakerOpen(false);
    handset.SetOffHook(c.offHook);
    handset.SetHookIgnored(c.hookIgnored);
    handset.SetHasSpeaker(c.withSpeaker);
    EXPECT_TRUE(manager->EnsureHandsetReady()) << c.name;
    EXPECT_EQ(handset.SpeakerOpen(), c.speakerOpened) << c.name;
    EXPECT_FALSE(prompt->shown) << c.name;
  }
}

TEST_F(TelephonyEvents, OutgoingCallOpensTheSpeakerAndReadyClosesIt) {
  TFakeHandset &handset = AttachHandset();
  // The handset is on the hook and has a speaker, the one combination in this test where an
  // outgoing call opens it.
  handset.SetHasSpeaker(true);
  manager->OpenSpeakerForCall();
  EXPECT_TRUE(handset.SpeakerOpen());
  Reach({tsConnecting, tsTalking, tsCallEnd});
  // Made apart from the path above, as it is the move to tsReady that has to close the speaker.
  manager->SetState(tsReady);
  EXPECT_FALSE(handset.SpeakerOpen());

  handset.SetOffHook(true);  // picked up: the call goes to the handset's ear piece
  manager->OpenSpeakerForCall();
  EXPECT_FALSE(handset.SpeakerOpen());
}

TEST_F(TelephonyEvents, VolumePercentIsMasterTimesLineWithinRange) {
  struct Case {
    int master, line, percent;
  };
  // Both levels are shares of 65535 and are multiplied: half of half, 32768 with 32768, is 25
  // percent. A level out of range is first brought into it, so 90000 counts as full and -20 as 0.
  const std::vector<Case> cases{
      {65535, 32768, 50}, {65535, 65535, 100}, {0, 65535, 0},
      {32768, 32768, 25}, {90000, 65535, 100}, {-20, 65535, 0},
  };
  for (const Case &c : cases) {
    // Written straight into the fields, so even levels a real mixer would not give reach the
    // calculation.
    volume->master = c.master;
    volume->wave = c.line;
    EXPECT_EQ(manager->GetVolumePercent(), c.percent) << c.master << " x " << c.line;
  }
  volume->available = false;
  EXPECT_FALSE(manager->VolumeAvailable());
  // -1 keeps "no volume control" apart from 0, which is a real, silent level.
  EXPECT_EQ(manager->GetVolumePercent(), -1);
}

TEST_F(TelephonyEvents, AVolumeSetInPercentReadsBackAsSet) {
  for (const int percent : {0, 1, 37, 50, 99, 100}) {
    // Master is full, so the line level alone has to carry the percentage.
    volume->master = 65535;
    volume->wave = 0;
    manager->SetVolumePercent(percent);
    // Levels are whole numbers: 37 percent of 65535 is 24247.95, so the result is 37 again only if
    // the way there and back rounds suitably.
    EXPECT_EQ(manager->GetVolumePercent(), percent);
  }
  // Out-of-range requests end at the nearest limit, 250 at 100 and -5 at 0.
  manager->SetVolumePercent(250);
  EXPECT_EQ(manager->GetVolumePercent(), 100);
  manager->SetVolumePercent(-5);
  EXPECT_EQ(manager->GetVolumePercent(), 0);
}

TEST_F(TelephonyEvents, VolumeStepsUnmuteAndAreReported) {
  // One step down is 6553, which would give 3000 - 6553 = -3553; the level stops at 0 and the
  // change is reported once.
  volume->wave = 3000;
  manager->VolumeDown();  // 10 % of the range below 0 stops at 0
  EXPECT_EQ(volume->wave, 0);
  EXPECT_EQ(journal, (QStringList{"volume"}));

  manager->SetMute(true);
  // Muting from the program touches the line only and leaves the master mute to whoever set it.
  EXPECT_TRUE(volume->waveMute);
  EXPECT_FALSE(volume->masterMute);
  EXPECT_TRUE(manager->IsMuted());
  // Set by hand so that both mutes are on and the step up has two to clear.
  volume->masterMute = true;
  manager->VolumeUp();
  EXPECT_EQ(volume->wave, 6553);
  EXPECT_FALSE(manager->IsMuted());  // raising the volume unmutes both
  volume->wave = 65000;
  // 65000 + 6553 = 71553 is over the top, so the level ends at 65535.
  manager->VolumeUp();
  EXPECT_EQ(volume->wave, 65535);
}

TEST_F(TelephonyEvents, HandsetVolumeKeysStepTheHandsetAndAreSaved) {
  TFakeHandset &handset = AttachHandset();
  handset.DeviceEvent(kDeviceEventVolumeUp);
  handset.DeviceEvent(kDeviceEventVolumeUp);
  EXPECT_EQ(handset.volume, 70);
  // The keys stop at 10, not at 0. In steps of 10, six presses bring 70 down to 10 and the last
  // two change nothing.
  for (int i = 0; i < 8; ++i) handset.DeviceEvent(kDeviceEventVolumeDown);
  EXPECT_EQ(handset.volume, 10);
  // Read from the file through a new TIniFile, under the handset's model as section. The default
  // of 0 makes a missing entry fail the check.
  EXPECT_EQ(TIniFile(manager->SettingsFileName())
                .ReadInteger(QStringLiteral("Fake"), QStringLiteral("Volume"), 0),
            10);
  EXPECT_EQ(journal.count(QStringLiteral("key 13")), 2);  // the keys reach the controller too
}

TEST_F(TelephonyEvents, AutomaticUnmuteForTheCallRestoresTheMutesAfter) {
  struct Case {
    bool autoUnMute, masterMuted, lineMuted;
    bool unmutedInCall;
  };
  // Covers each mute alone, both together, the option switched off, and nothing muted, where
  // unmuting has nothing to do.
  const std::vector<Case> cases{
      {true, false, true, true},   {true, true, false, true},   {true, true, true, true},
      {false, false, true, false}, {true, false, false, false},
  };
  for (const Case &c : cases) {
    manager->SetAutoUnMute(c.autoUnMute);
    volume->masterMute = c.masterMuted;
    volume->waveMute = c.lineMuted;
    manager->SetState(tsConnecting);
    // During the call the sound is on if the manager unmuted it or if nothing was muted to begin
    // with; the second part covers the last case.
    EXPECT_EQ(!manager->IsMuted(), c.unmutedInCall || !(c.masterMuted || c.lineMuted));
    manager->SetState(tsCallEnd);
    manager->SetState(tsReady);
    // Each mute is remembered separately: with only the master muted before the call, only the
    // master may be muted after it.
    EXPECT_EQ(volume->masterMute, c.masterMuted);
    EXPECT_EQ(volume->waveMute, c.lineMuted);
  }
}

// The poll finds a handset when one is plugged in, hands it what the call shows, keeps
// quiet while it is attached and starts over when it is lost.
TEST_F(TelephonyEvents, PollAttachesAHandsetAndLosesItWhenUnplugged) {
  QFile config(manager->SettingsFileName());
  ASSERT_TRUE(config.open(QIODevice::WriteOnly));
  config.write("[Fake]\r\nVolume=80\r\n");
  // Closed before the poll, so that the volume of 80 is really in the file when the handset is
  // attached and its settings are read.
  config.close();
  TFakeHandset &handset = AddHandset();
  // The call comes in first, so the handset found later has to be given a number and a state that
  // were set without it.
  manager->IncomingCall(QStringLiteral("3832"));
  journal.clear();

  manager->SetEnabled(true);
  EXPECT_TRUE(manager->PollTimerActive());
  // Three intervals are in use: 7000 ms after switching on, 5000 ms after a poll that found
  // nothing, and 8000 ms after switching off with a handset attached.
  EXPECT_EQ(manager->PollInterval(), 7000);
  manager->PollDevices();  // nothing plugged in yet
  EXPECT_EQ(manager->ActiveDevice(), nullptr);
  EXPECT_TRUE(manager->PollTimerActive());
  EXPECT_EQ(manager->PollInterval(), 5000);

  handset.plugged = true;
  manager->PollDevices();
  EXPECT_EQ(manager->ActiveDevice(), &handset);
  // An attached handset isn't polled for; its loss is learnt from the handset itself, as Unplug()
  // shows below.
  EXPECT_FALSE(manager->PollTimerActive());
  // "stop" ends the ring the program was playing for the incoming call, because from here on the
  // handset makes the sounds.
  EXPECT_EQ(journal, (QStringList{"stop", "device Fake"}));
  EXPECT_EQ(handset.Number(), QStringLiteral("3832"));
  EXPECT_EQ(handset.State(), tsCallIn);
  EXPECT_EQ(handset.volume, 80);
  EXPECT_EQ(manager->GetOutputDeviceName(), QStringLiteral("Fake speaker"));
  EXPECT_EQ(manager->GetInputDeviceName(), QStringLiteral("Fake mic"));
  // The handset's speaker becomes the output for the volume control as well as for the voice, so
  // the volume steps act on what the user hears.
  EXPECT_EQ(volume->device, QStringLiteral("Fake speaker"));
  EXPECT_EQ(sounds->voiceDevice, QStringLiteral("Fake speaker"));

  journal.clear();
  manager->SetState(tsTalking);  // the handset shows it and makes its own sounds
  EXPECT_EQ(handset.shown.back(), tsTalking);
  EXPECT_FALSE(journal.contains(QStringLiteral("stop")));
  handset.DeviceEvent(kDeviceEventEnd);
  EXPECT_TRUE(journal.contains(QStringLiteral("key 2")));

  journal.clear();
  handset.Unplug();
  EXPECT_EQ(manager->ActiveDevice(), nullptr);
  EXPECT_EQ(journal, (QStringList{"device "}));
  EXPECT_TRUE(manager->PollTimerActive());
  // Without the handset its device names must not linger, or sound would go to a device that is
  // gone.
  EXPECT_EQ(manager->GetOutputDeviceName(), QStringLiteral("Default Device"));
  EXPECT_EQ(volume->device, QStringLiteral("Default Device"));
}

TEST_F(TelephonyEvents, DisablingReleasesTheHandsetAtTheNextTick) {
  TFakeHandset &handset = AttachHandset();
  // Switching off only schedules the release: the handset stays active until the next poll, which
  // lets it go and then stops the timer.
  manager->SetEnabled(false);
  EXPECT_TRUE(manager->PollTimerActive());
  EXPECT_EQ(manager->PollInterval(), 8000);
  EXPECT_EQ(manager->ActiveDevice(), &handset);
  manager->PollDevices();
  EXPECT_EQ(manager->ActiveDevice(), nullptr);
  EXPECT_FALSE(handset.Connected());
  EXPECT_EQ(journal, (QStringList{"device "}));
  EXPECT_FALSE(manager->PollTimerActive());
}

TEST_F(TelephonyEvents, FailingDriverIsPassedOverForTheNext) {
  // Added first and failing, so the poll has to get past it. Its detect count of 1 proves that it
  // was asked and not just skipped.
  TFakeHandset &broken = AddHandset(QStringLiteral("Broken"));
  TFakeHandset &second = AddHandset(QStringLiteral("Second"));
  broken.failDetect = true;
  second.plugged = true;
  manager->SetEnabled(true);
  manager->PollDevices();
  EXPECT_EQ(broken.detects, 1);
  EXPECT_EQ(manager->ActiveDevice(), &second);
  EXPECT_EQ(manager->GetDeviceModel(), QStringLiteral("Second"));

  // The broken driver still belongs to the manager and can send events, but it isn't the active
  // device, so its key must not reach the handlers.
  broken.DeviceEvent(kDeviceEventSend);  // only the attached handset's keys count
  EXPECT_FALSE(journal.contains(QStringLiteral("key 1")));
}

TEST_F(TelephonyEvents, DescribeNamesTheHandsetForTheLog) {
  TFakeHandset &handset = AttachHandset();
  EXPECT_EQ(handset.Describe(),
            QStringLiteral("Name=\"Fake\" ver=0x1A0 in=\"Fake mic\" out=\"Fake speaker\" "
                           "dualphone=False"));
}

TEST_F(TelephonyEvents, SoundDevicesGoToTheSounds) {
  manager->SetRingDevice(QStringLiteral("Наушники"));
  // The voice output goes to two places, the sounds and the volume control; the ring device goes
  // to the sounds alone.
  manager->SetVoiceOutputDevice(QStringLiteral("Динамики"));
  manager->SetInputDevice(QStringLiteral("Микрофон"));
  EXPECT_EQ(sounds->ringDevice, QStringLiteral("Наушники"));
  EXPECT_EQ(sounds->voiceDevice, QStringLiteral("Динамики"));
  EXPECT_EQ(volume->device, QStringLiteral("Динамики"));
  EXPECT_EQ(manager->GetInputDeviceName(), QStringLiteral("Микрофон"));
  manager->SetWaitingCalls(2);
  EXPECT_EQ(journal.back(), QStringLiteral("waiting 2"));
}

// As the program makes it here: no handset driver, whatever sound devices there are.
TEST(TelephonyEventsOnThisMachine, NoDriverFindsNoHandset) {
  // Made with no arguments and outside the fixture, so none of the fakes or null devices take
  // part.
  TTelephonyEvents manager;
  EXPECT_TRUE(manager.Drivers().empty());
  // Only the file name is compared, as the folder depends on the machine.
  EXPECT_EQ(manager.SettingsFileName().section('/', -1), QStringLiteral("config.ini"));
  manager.SetEnabled(true);
  manager.PollDevices();
  EXPECT_EQ(manager.ActiveDevice(), nullptr);
  EXPECT_EQ(manager.PollInterval(), 5000);
  EXPECT_TRUE(manager.PollTimerActive());
  // Having no handset counts as ready, so a call is never held up for one that doesn't exist.
  EXPECT_TRUE(manager.EnsureHandsetReady());
  EXPECT_FALSE(manager.VolumeAvailable());
  EXPECT_EQ(manager.GetVolumePercent(), -1);
  EXPECT_EQ(manager.GetOutputDeviceName(), QStringLiteral("Default Device"));
}

}  // namespace
