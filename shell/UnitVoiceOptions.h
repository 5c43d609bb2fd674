// The options of the voice pages that need more than a plain binding: the sound-device
// choices that keep a device no longer present (marked, with a hint), the microphone test
// that plays back what the microphone hears and shows its level, and the USB handset
// settings, which live in the handset and its settings file rather than in a key.
//
// Microphone test:  Idle --Start (devices open)--> Testing --Stop / 8000 ms / a device
//                   error--> Idle
// Handset page:     no handset (panels disabled) <--RefreshFromDevice--> handset (panels
//                   follow what it reports); a melody chosen plays once, 2000 ms later the
//                   loaded one is selected on the handset again until Apply keeps it
#pragma once

#include <QObject>
#include <QString>

#include <memory>

#include "shell/UnitOptionsPageKit.h"
#include "shell/UnitSettingsBinding.h"

class QComboBox;
class QGroupBox;
class QProgressBar;
class QPushButton;
class QTimer;
class QWidget;
class TACMIn;
class TACMOut;
class TBaseTelephonyBySkypeMate;
class TFSAltComboBox;

enum class TDeviceRole { drInput, drRinging, drVoice };

// Why a device cannot be used, for the hint of its choice.
QString DeviceHintText(TDeviceRole role, const QString &name, int itemCount);
// The text broken into lines of at most `columns` characters at blanks.
QString WrapHintText(const QString &text, int columns);
// Fills the list from the audio layer: "Default Device" and the devices, for the ringing
// device also "На все доступные устройства". The current text stays selected (added when
// no device has that name).
void FillDeviceList(QComboBox *combo, TDeviceRole role);
// The error frame and the hint follow whether the chosen device is there.
void MarkMissingDevice(TFSAltComboBox *combo, TDeviceRole role);
// The wave device number of a chosen name: the system's default device for
// "Default Device", for "На все доступные устройства" and for a name no device has.
int DeviceNumberOf(const QString &name, bool output);

// A device name: a name the list does not hold is added, selected and marked.
class TVoiceOption : public TSettingsOption {
 public:
  TVoiceOption(TOptionContainer *container, const TSettingsKey &key, TFSAltComboBox *combo,
               TDeviceRole role);
  void SetControlValue(const QString &text) override;

 private:
  TFSAltComboBox *combo_;
  TDeviceRole role_;
};

class TMicTest : public QObject {
 public:
  static constexpr int kTestMs = 8000;
  TMicTest(QPushButton *button, QProgressBar *level, QComboBox *input, QComboBox *output,
           QObject *parent);
  ~TMicTest() override;

  bool Running() const;
  // Errors are told through OnError; the test then does not run.
  void Start();
  void Stop();
  std::function<void(const QString &text)> OnError;

 private:
  std::unique_ptr<TACMIn> in_;
  std::unique_ptr<TACMOut> out_;
  QPushButton *button_;
  QProgressBar *level_;
  QComboBox *input_;
  QComboBox *output_;
  QTimer *timer_;  // child
  int rawLevel_ = 0;
};

// The handset's default channel and melody; no key, nothing in the dialog's files.
class TUSBSettingsOption : public TOwnStateOption {
 public:
  static constexpr int kPreviewMs = 2000;
  TUSBSettingsOption(TOptionContainer *container, QGroupBox *group, QWidget *modePanel,
                     QComboBox *mode, QWidget *melodyPanel, QComboBox *melody);
  ~TUSBSettingsOption() override;

  void LoadValue(TIniFile *ini) override;
  bool SaveValue(TIniFile *ini, QString &errorText) override;
  bool IsChanged() const override;
  void HookControl() override;

  void RefreshFromDevice(bool notify);
  // The soft-phone's active handset when it is a USB one.
  static TBaseTelephonyBySkypeMate *GetDevice();

 private:
  void ComboChanged(QObject *sender);

  QGroupBox *group_;
  QWidget *modePanel_, *melodyPanel_;
  QComboBox *mode_, *melody_;
  std::unique_ptr<QTimer> preview_;
  int loadedMode_ = -1;
  int loadedMelody_ = -1;
  int refreshing_ = 0;
};

// Enables or disables the panel and every control in it, grey while disabled.
void EnableControlTree(QWidget *panel, bool enabled);
