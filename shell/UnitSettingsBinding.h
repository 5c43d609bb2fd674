// Binding of the table's settings keys to the controls of the options pages: options
// that read and write a key in its form, the proxy password kept in the secret store,
// and the load and save callbacks that make the autostart entry show and a saved key
// take effect at once.
#pragma once

#include <QString>

#include <functional>

#include "core/widgets/UnitOptionContainer.h"
#include "shell/UnitSettingsKeys.h"

class TSettingsOption : public TOption {
 public:
  TSettingsOption(TOptionContainer *container, const TSettingsKey &key, QWidget *control);

  void LoadValue(TIniFile *ini) override;
  bool SaveValue(TIniFile *ini, QString &errorText) override;

  const TSettingsKey &SettingsKey() const { return key_; }

 protected:
  void Loaded();
  void Saved();
  QString SaveErrorText(const QString &shownValue, const QString &error) const;

 private:
  const TSettingsKey &key_;
};

// Loads from and saves to the secret store (SecretStore()); a clear value left in the
// file by an earlier installation is moved there at the first load.
class TProxyPasswordOption : public TSettingsOption {
 public:
  using TSettingsOption::TSettingsOption;

  void LoadValue(TIniFile *ini) override;
  bool SaveValue(TIniFile *ini, QString &errorText) override;
};

// The option of the table's key on the control: a TProxyPasswordOption for the proxy
// password, else a TSettingsOption. Throws std::logic_error for a key the table lacks.
TOption *BindSettingsKey(TOptionContainer &container, const QString &section, const QString &key,
                         QWidget *control);

// The loaded callback shows the autostart entry's state for AllowRunAtSturtup; the
// saved callback applies the key (ApplySettingsKey). The dialog may wrap them.
void SettingsOptionLoaded(TOption *option);
void SettingsOptionSaved(TOption *option);
void InstallSettingsCallbacks(TOptionContainer &container);

// True when an option of the server list, AutoSetOvantServers or the proxy keys has an
// unsaved change.
bool ConnectionSettingsChanged(const TOptionContainer &container);

// Saves the changed options; when the connection settings were among them, runs
// OnConnectionSettingsChanged afterwards, even after a failed save.
bool SaveSettingsOptions(TOptionContainer &container, QString &errorText);
// Installed by the main form: its reload of the server and proxy settings.
extern std::function<void()> OnConnectionSettingsChanged;
