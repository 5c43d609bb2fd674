/*
 * Connects sound devices, a microphone loopback test and a USB handset to the widgets of the voice
 * pages. Devices are held by name and resolved to a number when they are marked or opened, so a
 * list can keep a name whose device is gone. During a test, captured buffers go from in_ to out_,
 * and the played ones drive the level bar until Stop. The handset option compares its combos with
 * loadedMode_ and loadedMelody_, which RefreshFromDevice sets, and refreshing_ tells its own combo
 * updates from the user's.
 */
#include "shell/UnitVoiceOptions.h"

#include <QComboBox>
#include <QGroupBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "controls/UnitFlatStyle.h"
#include "core/SDK/IniFiles.h"
#include "core/UnitErrorGuard.h"
#include "phone/UnitBaseTelephonyBySkypeMate.h"
#include "phone/UnitCodecs.h"
#include "phone/UnitSIPvoip.h"
#include "phone/UnitSipCalls.h"
#include "phone/UnitSipPhoneCtrl.h"
#include "phone/UnitSoundInOut.h"
#include "phone/UnitTelephonyEvents.h"
#include "phone/UnitWaveHandles.h"

namespace {

constexpr int kHintColumns = 45;

}  // namespace

QString WrapHintText(const QString &text, int columns) {
  QStringList lines;
  QString line;
  for (const QString &word : text.split(u' ', Qt::SkipEmptyParts)) {
    // The 1 counts the joining blank: with 10 columns "aaaa bbbbb" fits exactly (4 + 1 + 5), while
    // a following "cc" would make 13 and starts a new line. A single word longer than the limit is
    // not split but gets a line to itself.
    if (!line.isEmpty() && line.size() + 1 + word.size() > columns) {
      lines << line;
      line.clear();
    }
    line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
  }
  if (!line.isEmpty()) lines << line;
  return lines.join(u'\n');
}

QString DeviceHintText(TDeviceRole role, const QString &name, int itemCount) {
  // itemCount includes the default entry, so a value below 2 means no real device exists; the hint
  // then speaks of the kind of device and leaves the name out.
  if (itemCount < 2) {
    switch (role) {
      case TDeviceRole::drInput:
        return QStringLiteral("В системе не обнаружено устройств ввода звука. Голосовая связь невозможна.");
      case TDeviceRole::drRinging:
        return QStringLiteral(
            "В системе не обнаружено устройств для вывода звука. Звуковое оповещение невозможно.");
      case TDeviceRole::drVoice:
        return QStringLiteral(
            "В системе не обнаружено устройств для вывода звука. Голосовая связь невозможна.");
    }
  }
  return QStringLiteral("Устройство ") + name +
         QStringLiteral(" отключено. Во время голосовой связи звук будет ") +
         (role == TDeviceRole::drInput ? QStringLiteral("считываться с устройства по умолчанию.")
                                       : QStringLiteral("выводиться на устройство по умолчанию."));
}

void FillDeviceList(QComboBox *combo, TDeviceRole role) {
  const QString current = combo->currentText();
  // Without the blocker, clearing and refilling would emit index changes that look like a choice
  // made by the user.
  const QSignalBlocker quiet(combo);
  QStringList names;
  if (role == TDeviceRole::drInput) {
    ListWaveInDevices(names);
  } else {
    ListWaveOutDevices(names, role == TDeviceRole::drVoice);
  }
  // Without devices the list still offers the default one.
  if (names.isEmpty()) names << kDefaultDeviceName;
  combo->clear();
  combo->addItems(names);
  int index = combo->findText(current);
  // A chosen device that is absent stays as an extra last entry; dropping it would silently move
  // the choice to entry 0. An empty earlier text adds nothing.
  if (index < 0 && !current.isEmpty()) {
    combo->addItem(current);
    index = combo->count() - 1;
  }
  combo->setCurrentIndex(std::max(index, 0));
}

void MarkMissingDevice(TFSAltComboBox *combo, TDeviceRole role) {
  const QString name = combo->currentText();
  const bool output = role != TDeviceRole::drInput;
  // A list of the default device alone says there are no devices of that kind.
  int devices = 0;
  // Real devices have numbers from 0, so the default entry and names kept for absent devices are
  // not counted.
  for (int i = 0; i < combo->count(); ++i)
    if (FindWaveDevice(combo->itemText(i), output) >= 0) ++devices;
  // The test is for kWaveDeviceMissing and not for any negative number, since the default entry is
  // negative too and still a valid choice. With no devices at all, even that entry is marked.
  const bool missing = devices == 0 || FindWaveDevice(name, output) == kWaveDeviceMissing;
  if (missing) {
    combo->SetErrorBorder(kFrameError);
    // The 1 stands for the default entry: one device present gives 2 and the hint about the named
    // device, none gives 1 and the hint that there are no devices.
    combo->setToolTip(WrapHintText(DeviceHintText(role, name, devices + 1), kHintColumns));
  } else {
    combo->SetErrorBorder(kFrameNormal);
    combo->setToolTip(QString());
  }
}

int DeviceNumberOf(const QString &name, bool output) {
  const int number = FindWaveDevice(name, output);
  return number >= 0 ? number : kDefaultWaveDevice;
}

TVoiceOption::TVoiceOption(TOptionContainer *container, const TSettingsKey &key,
                           TFSAltComboBox *combo, TDeviceRole role)
    : TSettingsOption(container, key, combo), combo_(combo), role_(role) {}

void TVoiceOption::SetControlValue(const QString &text) {
  combo_->SetErrorBorder(kFrameNormal);
  // The default name is taken to be entry 0 without a search, so the list has to start with it.
  int index = text == kDefaultDeviceName ? 0 : combo_->findText(text);
  if (index < 0) {
    combo_->addItem(text);
    index = combo_->count() - 1;
  }
  combo_->setCurrentIndex(index);
  // Marking reads the combo's current text, so it must follow the selection.
  MarkMissingDevice(combo_, role_);
}

// ---------------------------------------------------------------------------------------

TMicTest::TMicTest(QPushButton *button, QProgressBar *level, QComboBox *input, QComboBox *output,
                   QObject *parent)
    : QObject(parent), button_(button), level_(level), input_(input), output_(output),
      timer_(new QTimer(this)) {
  timer_->setSingleShot(true);
  timer_->setTimerType(Qt::PreciseTimer);
  timer_->setInterval(kTestMs);
  connect(timer_, &QTimer::timeout, this, [this] { Stop(); });
  level_->setRange(0, 1024);
  level_->setValue(0);
  level_->setVisible(false);
}

TMicTest::~TMicTest() {
  // The widgets may be gone already: only the devices are closed here.
  if (in_) GuardBoundary("TMicTest.Close", [this] { in_->Close(); });
  if (out_) GuardBoundary("TMicTest.Close", [this] { out_->Close(); });
}

// in_ doubles as the state flag: Start creates it and Stop resets it, so a second Start during a
// test does nothing.
bool TMicTest::Running() const { return in_ != nullptr; }

void TMicTest::Start() {
  if (Running()) return;
  TWaveFormatEx format;
  // The format is fetched before any widget or device is touched, so a failure here leaves the
  // idle page as it was.
  if (!TCodecs::FillPCMFormat(0, format)) {
    if (OnError) OnError(QStringLiteral("Не смогли получить PCM-формат"));
    return;
  }
  button_->setText(QStringLiteral("Завершить"));
  rawLevel_ = 0;
  level_->setValue(0);
  level_->setVisible(true);
  in_ = std::make_unique<TACMIn>();
  out_ = std::make_unique<TACMOut>();
  // Both callbacks are set before the devices open, so that the first buffers already find them.
  out_->OnBufferPlayed = [this](TACMOut *, TWaveHeader *header) {
    GuardBoundary("TMicTest.BufferPlayed", [&] {
      const int bytes = header->BufferLength;
      // A length below one 16-bit sample, or beyond the data held, is skipped so that LevelMeter
      // reads only bytes that exist.
      if (bytes < 2 || static_cast<size_t>(bytes) > header->Data.size()) return;
      // A loud voice fills the bar rather than being dropped by it.
      rawLevel_ = TCodecs::LevelMeter(rawLevel_, reinterpret_cast<const std::int16_t *>(header->Data.data()), bytes);
      // rawLevel_ returns to LevelMeter uncut and only the bar's value is limited: 1500 shows as
      // 1024. QProgressBar ignores values outside its range.
      level_->setValue(std::min(rawLevel_, level_->maximum()));
    });
  };
  in_->OnBufferFull = [this](TACMIn *, const char *data, int size) {
    GuardBoundary("TMicTest.BufferFull", [&] {
      if (out_) out_->Write(data, size);
    });
  };
  const bool opened = GuardBoundary("TMicTest.Start", [&] {
    // Playback opens before capture because a captured buffer is written to out_ at once.
    out_->Open(format, DeviceNumberOf(output_->currentText(), true));
    in_->Open(format, DeviceNumberOf(input_->currentText(), false));
  });
  if (!opened) {
    // One device may already be open when the other fails; Stop closes it and puts the widgets
    // back to idle.
    Stop();
    return;
  }
  timer_->start();
}

void TMicTest::Stop() {
  timer_->stop();
  // Capture closes first so that it stops feeding out_, and both are closed before either object
  // is destroyed. The null checks let Stop run when no test is active.
  if (in_) GuardBoundary("TMicTest.Close", [this] { in_->Close(); });
  if (out_) GuardBoundary("TMicTest.Close", [this] { out_->Close(); });
  in_.reset();
  out_.reset();
  button_->setText(QStringLiteral("Тестировать"));
  level_->setVisible(false);
  level_->setValue(0);
}

// ---------------------------------------------------------------------------------------

void EnableControlTree(QWidget *panel, bool enabled) {
  // Children are set one by one because Qt keeps an explicitly disabled widget disabled when its
  // parent is enabled again.
  panel->setEnabled(enabled);
  for (QWidget *child : panel->findChildren<QWidget *>()) child->setEnabled(enabled);
}

TUSBSettingsOption::TUSBSettingsOption(TOptionContainer *container, QGroupBox *group,
                                       QWidget *modePanel, QComboBox *mode, QWidget *melodyPanel,
                                       QComboBox *melody)
    : TOwnStateOption(container, QString(), group),
      group_(group), modePanel_(modePanel), melodyPanel_(melodyPanel), mode_(mode), melody_(melody),
      preview_(std::make_unique<QTimer>()) {
  preview_->setSingleShot(true);
  preview_->setInterval(kPreviewMs);
}

TUSBSettingsOption::~TUSBSettingsOption() = default;

// The handset is looked up afresh for each use and not stored. The result is null without a
// soft-phone, without an active device, or when that device is of another type.
TBaseTelephonyBySkypeMate *TUSBSettingsOption::GetDevice() {
  TSipPhoneCtrl *phone = SipPhoneCtrl();
  if (phone == nullptr) return nullptr;
  return dynamic_cast<TBaseTelephonyBySkypeMate *>(phone->SipAgent().Telephony().ActiveDevice());
}

void TUSBSettingsOption::HookControl() {
  QObject::connect(mode_, &QComboBox::currentIndexChanged, mode_, [this] { ComboChanged(mode_); });
  QObject::connect(melody_, &QComboBox::currentIndexChanged, melody_, [this] { ComboChanged(melody_); });
  QObject::connect(preview_.get(), &QTimer::timeout, preview_.get(), [this] { ComboChanged(preview_.get()); });
}

void TUSBSettingsOption::RefreshFromDevice(bool notify) {
  // While the count is above 0, ComboChanged ignores the index changes made below; otherwise
  // showing the handset's melody would send it back as a new choice. The scope exit lowers the
  // count even when a device call throws.
  ++refreshing_;
  TScopeExit done([this] { --refreshing_; });
  TBaseTelephonyBySkypeMate *device = GetDevice();
  if (device != nullptr) {
    loadedMode_ = device->DefaultChannel();
    mode_->setCurrentIndex(loadedMode_);
    // A negative channel or melody clears the combo's selection and disables its panel.
    EnableControlTree(modePanel_, loadedMode_ >= 0);
    loadedMelody_ = device->GetMelody();
    melody_->setCurrentIndex(loadedMelody_);
    EnableControlTree(melodyPanel_, loadedMelody_ >= 0);
    group_->setTitle(QStringLiteral("Подключено устройство ") + device->ModelName());
  } else {
    loadedMode_ = loadedMelody_ = -1;
    EnableControlTree(modePanel_, false);
    EnableControlTree(melodyPanel_, false);
    group_->setTitle(QStringLiteral("Устройство не подключено"));
  }
  if (notify && Container() != nullptr) Container()->NotifyChange(group_);
}

void TUSBSettingsOption::ComboChanged(QObject *sender) {
  GuardBoundary("TUSBSettingsOption.ComboChanged", [&] {
    if (sender == preview_.get()) {
      preview_->stop();
      if (TBaseTelephonyBySkypeMate *device = GetDevice()) device->SetMelody(loadedMelody_, 0);
      return;
    }
    if (refreshing_ > 0) return;
    if (sender == melody_) {
      // Each choice restarts the wait: with melody 2 loaded, picking 5 and a second later 7 sends
      // both to the handset, and 2 returns 2000 ms after the 7. The combo still shows 7, so
      // IsChanged stays true.
      preview_->stop();
      if (TBaseTelephonyBySkypeMate *device = GetDevice()) device->SetMelody(melody_->currentIndex(), -1);
      preview_->start();
    }
    if (Container() != nullptr) Container()->NotifyChange(sender);
  });
}

// Loading is not an edit, so the container is not notified.
void TUSBSettingsOption::LoadValue(TIniFile *) { RefreshFromDevice(false); }

bool TUSBSettingsOption::IsChanged() const {
  // A disabled combo never counts as changed, whatever index it was left with.
  return (mode_->isEnabled() && mode_->currentIndex() != loadedMode_) ||
         (melody_->isEnabled() && melody_->currentIndex() != loadedMelody_);
}

bool TUSBSettingsOption::SaveValue(TIniFile *ini, QString &) {
  // The handset's own failures never keep the other options from being saved.
  GuardBoundary("TUSBSettingsOption.SaveTo", [&] {
    // A pending preview must not touch the handset after the save. The loaded values are updated
    // next, so the saved choice becomes the one IsChanged compares with.
    preview_->stop();
    loadedMode_ = mode_->currentIndex();
    loadedMelody_ = melody_->currentIndex();
    if (TBaseTelephonyBySkypeMate *device = GetDevice()) {
      if (mode_->isEnabled()) device->SetDefaultChannel(loadedMode_);
      if (melody_->isEnabled()) device->SetMelody(loadedMelody_, 0);
      device->SaveConfig(*ini);
    }
  });
  return true;
}
