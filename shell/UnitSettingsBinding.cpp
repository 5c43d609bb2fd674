// Options over the key table and the callbacks that give saved keys their effect.
#include "shell/UnitSettingsBinding.h"

#include <stdexcept>

#include "connection/UnitProxyInfo.h"
#include "connection/UnitSecretStore.h"
#include "core/SDK/IniFiles.h"
#include "shell/UnitAutostart.h"
#include "shell/UnitProxyPassword.h"
#include "shell/UnitSettingsApply.h"

// Ties entries of the settings table to page controls: BindSettingsKey chooses the option class,
// and the option then loads and saves its key. Loading puts the value from the ini file or the
// secret store into storedValue_, lets the loaded callback replace it and then fills the control.
// Saving takes the control's value back, and the saved callback passes it to ApplySettingsKey. The
// callbacks have to be installed before the first load, or the autostart state is not consulted.
// SaveSettingsOptions also runs the function held here when connection settings had changed.
std::function<void()> OnConnectionSettingsChanged;

// Only a reference to the key is kept, so the entry must outlive the option. Entries of
// SettingsKeys() do; a local copy would not.
TSettingsOption::TSettingsOption(TOptionContainer *container, const TSettingsKey &key,
                                 QWidget *control)
    : TOption(container, key.Section, key.Key, key.Default, control), key_(key) {
  QuoteValues = key.Form == TValueForm::vfQuoted;
  ApplyID = key.EventNumber;
  ApplyFlag = key.Announce;
}

// The callback runs before the control is filled because it may replace the stored value, as
// SettingsOptionLoaded does for autostart. In the other order the control would show the file's
// value.
void TSettingsOption::Loaded() {
  if (Container() != nullptr && Container()->OnOptionLoaded) Container()->OnOptionLoaded(this);
  SetControlValue(storedValue_);
}

// Call it only after storedValue_ holds the new value, since SettingsOptionSaved applies what
// StoredValue() returns.
void TSettingsOption::Saved() {
  if (Container() != nullptr && Container()->OnOptionSaved) Container()->OnOptionSaved(this);
}

QString TSettingsOption::SaveErrorText(const QString &shownValue, const QString &error) const {
  // The four texts go into one arg call, which fills all places in a single pass; a value
  // containing "%4" is therefore shown as it is.
  return QStringLiteral("Не удалось сохранить опцию \"%1@%2\"=\"%3\". Ошибка: \"%4\"")
      .arg(Section(), Key(), shownValue, error);
}

void TSettingsOption::LoadValue(TIniFile *ini) {
  if (ini == nullptr) throw std::logic_error("Ini Object must be not nil.");
  // The value in the form the control writes, so that an equal text of another
  // spelling ("True", "$000000FF") does not count as a change.
  storedValue_ = ReadSettingsKey(*ini, key_);
  Loaded();
}

bool TSettingsOption::SaveValue(TIniFile *ini, QString &errorText) {
  if (ini == nullptr) throw std::logic_error("Ini Object must be not nil.");
  const QString value = GetControlValue();
  try {
    WriteSettingsKey(*ini, key_, value);
    // Set only after the write succeeded, so a write that throws leaves the old stored value.
    storedValue_ = value;
    Saved();
    return true;
  } catch (const std::logic_error &) {
    // std::logic_error derives from std::exception, so this clause must stand first. Misuse, such
    // as writing a protected key, reaches the caller, while other failures become errorText.
    throw;
  } catch (const std::exception &e) {
    errorText = SaveErrorText(value, QString::fromUtf8(e.what()));
    return false;
  }
}

// The inherited version would not do: ReadSettingsKey returns an empty text for a protected key.
void TProxyPasswordOption::LoadValue(TIniFile *ini) {
  if (ini == nullptr) throw std::logic_error("Ini Object must be not nil.");
  storedValue_ = LoadProxyPassword(*ini, SecretStore());
  Loaded();
}

bool TProxyPasswordOption::SaveValue(TIniFile *ini, QString &errorText) {
  if (ini == nullptr) throw std::logic_error("Ini Object must be not nil.");
  const QString value = GetControlValue();
  // The password never shows in the error text.
  const QString shown(value.size(), u'*');
  try {
    QString error;
    // A refusal by the store returns before storedValue_ is touched and before the saved callback
    // runs.
    if (!SaveProxyPassword(*ini, SecretStore(), value, error)) {
      errorText = SaveErrorText(
          shown, QStringLiteral("хранилище паролей недоступно, пароль не сохранён. ") + error);
      return false;
    }
    storedValue_ = value;
    Saved();
    return true;
  } catch (const std::logic_error &) {
    throw;
  } catch (const std::exception &e) {
    errorText = SaveErrorText(shown, QString::fromUtf8(e.what()));
    return false;
  }
}

TOption *BindSettingsKey(TOptionContainer &container, const QString &section, const QString &key,
                         QWidget *control) {
  const TSettingsKey *entry = FindSettingsKey(section, key);
  if (entry == nullptr)
    throw std::logic_error(
        QStringLiteral("Unknown settings key %1@%2").arg(section, key).toStdString());
  // A protected key needs its own class, because WriteSettingsKey throws for that form.
  if (entry->Form == TValueForm::vfProtected)
    return container.Add<TProxyPasswordOption>(*entry, control);
  return container.Add<TSettingsOption>(*entry, control);
}

void SettingsOptionLoaded(TOption *option) {
  // The entry in the autostart folder is what counts, not what the file last held.
  if (option->Key().compare(kKeyAllowRunAtStartup, Qt::CaseInsensitive) == 0 &&
      option->Section().compare(kMainSection, Qt::CaseInsensitive) == 0)
    option->SetStoredValue(SettingsBoolText(IsAutostartEnabled()));
}

// The key is looked up again by name; an option whose key is not in the table has no effect and
// raises no error.
void SettingsOptionSaved(TOption *option) {
  ApplySettingsKey(option->Section(), option->Key(), option->StoredValue());
}

// Assignment drops callbacks set earlier, so anything that wraps these two has to be installed
// afterwards.
void InstallSettingsCallbacks(TOptionContainer &container) {
  container.OnOptionLoaded = SettingsOptionLoaded;
  container.OnOptionSaved = SettingsOptionSaved;
}

// The server and proxy sections count as a whole, but of the third section only the one key does;
// a change to another key there asks for no reload.
bool ConnectionSettingsChanged(const TOptionContainer &container) {
  for (int i = 0; i < container.Count(); ++i) {
    const TOption *option = container.GetOption(i);
    const bool connection =
        option->Section().compare(kOvantServersSection, Qt::CaseInsensitive) == 0 ||
        option->Section().compare(kConnectingSection, Qt::CaseInsensitive) == 0 ||
        (option->Section().compare(kOvantSettingsSection, Qt::CaseInsensitive) == 0 &&
         option->Key().compare(kKeyAutoSetOvantServers, Qt::CaseInsensitive) == 0);
    if (connection && option->IsChanged()) return true;
  }
  return false;
}

bool SaveSettingsOptions(TOptionContainer &container, QString &errorText) {
  // Must be asked before saving: a successful save makes the stored values equal to the controls,
  // and the changes could no longer be seen.
  const bool reload = ConnectionSettingsChanged(container);
  const bool saved = container.SaveChanged(errorText);
  if (reload && OnConnectionSettingsChanged) OnConnectionSettingsChanged();
  return saved;
}
