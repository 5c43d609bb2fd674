// TIniFileEx and TIniFileHolder: the per-user settings file "profile.ini", one shared,
// reference-counted TIniFileEx in which an empty section name means "Options", and the
// way up through which windows store and restore their placement and layouts. Used on the
// GUI thread only.
#pragma once

#include <QString>
#include <cstdint>

#include "core/SDK/IniFiles.h"
#include "core/UnitWayUp.h"

class QObject;

// How windows and their parts keep placement and layout, known to the layer of the
// controls; installed by the program at start-up.
class TObjectSettingsStore {
 public:
  virtual ~TObjectSettingsStore() = default;
  // Stores (store true) or restores a component's settings in the shared file under the
  // section; false when it does not know the component's class.
  virtual bool StoreOrRestore(QObject *component, const QString &section, bool store) = 0;
};
extern TWayUp<TObjectSettingsStore> ObjectSettingsUp;

class TIniFileEx : public TIniFile {
 public:
  explicit TIniFileEx(QString fileName);

  // An empty section means DefaultSection(); the typed reads and writes of the base go
  // through these two and so follow the same rule.
  QString ReadString(const QString &section, const QString &key,
                     const QString &defaultValue) const override;
  QString ReadRawString(const QString &section, const QString &key,
                        const QString &defaultValue) const override;
  void WriteString(const QString &section, const QString &key, const QString &value) override;

  bool GetBool(const QString &key, bool defaultValue, const QString &section = {}) const;
  std::int32_t GetInteger(const QString &key, std::int32_t defaultValue,
                          const QString &section = {}) const;
  QString GetString(const QString &key, const QString &defaultValue,
                    const QString &section = {}) const;
  void SetBool(const QString &key, bool value, const QString &section = {});
  void SetInteger(const QString &key, std::int32_t value, const QString &section = {});
  void SetString(const QString &key, const QString &value, const QString &section = {});

  // Hand the component to the registered handler. No handler, or a handler that does not
  // know the class, is a programming error: std::logic_error naming the class.
  bool StoreObjectSettings(QObject *component, const QString &name);
  bool ReStoreObjectSettings(QObject *component, const QString &name);

  std::int32_t RefCount() const { return refCount_; }
  const QString &DefaultSection() const { return defaultSection_; }

 private:
  friend TIniFileEx *AcquireIniFile();
  friend void ReleaseIniFile();

  std::int32_t refCount_ = 0;
  const QString defaultSection_;
};

// Full path of the per-user settings file; read only when the shared instance is created,
// so a new path takes effect once the last holder of the old instance has released it.
void SetSettingsFilePath(const QString &path);
const QString &SettingsFilePath();
// The settings file's own path for an empty name, else the file beside it of that name.
QString GetSettingsRelativePath(const QString &name);

// Every acquire is paired with a release; TIniFileHolder does the pairing.
TIniFileEx *AcquireIniFile();
void ReleaseIniFile();

class TIniFileHolder {
 public:
  TIniFileHolder() : ini_(AcquireIniFile()) {}
  ~TIniFileHolder() { ReleaseIniFile(); }
  TIniFileHolder(const TIniFileHolder &) = delete;
  TIniFileHolder &operator=(const TIniFileHolder &) = delete;

  TIniFileEx *operator->() const { return ini_; }
  TIniFileEx &operator*() const { return *ini_; }

 private:
  TIniFileEx *ini_;
};

// These never throw: any failure gives the default, or false.
bool ReadIniBool(const QString &key, bool defaultValue, const QString &section = {});
bool SaveColorDialogSettings(QObject *component, const QString &name);
bool LoadColorDialogSettings(QObject *component, const QString &name);
