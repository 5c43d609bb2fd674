/*
 * Keeps one shared settings-file object for the process and offers guarded helpers on top of it.
 * The first acquire creates the object from the path set at that moment, later acquires only raise
 * its count, and the last release frees it. Calls without a section, typed ones included, end in
 * the overridden string reads and writes, where the default section is filled in. Storing or
 * restoring a component's settings is passed on to the handler installed in the way up.
 */
#include "core/SDK/UnitIniFile.h"

#include <QObject>
#include <memory>
#include <stdexcept>
#include <utility>

#include "core/UnitErrorGuard.h"

namespace {

// Unit state; the GUI thread alone touches it, so it takes no lock.
struct TUnitState {
  QString settingsFilePath;
  std::unique_ptr<TIniFileEx> shared;  // freed at the last release, or at program end
};

// Built on the first call, so other static objects can use it whatever the order in which source
// files are initialised.
TUnitState &State() {
  static TUnitState state;
  return state;
}

bool CallHandler(QObject *component, const QString &name, bool store) {
  TObjectSettingsStore *settings = ObjectSettingsUp.Get();
  // A missing handler and one that answers false end in the same exception below; only a true
  // answer returns.
  if (settings && settings->StoreOrRestore(component, name, store)) return true;
  const QString className =
      component != nullptr ? QString::fromLatin1(component->metaObject()->className()) : QString();
  const QString message = (store ? QStringLiteral("TIniFileEx.StoreObjectSettings failed ")
                                 : QStringLiteral("TIniFileEx.ReStoreObjectSettings failed ")) +
                          className;
  throw std::logic_error(message.toStdString());
}

// The holder lives inside the guarded lambda, so a failure to acquire is caught too, and the
// shared object is released before the guard turns a logic_error from the handler into false.
bool HandleColorDialog(QObject *component, const QString &name, bool store) {
  return GuardedValue("HandleColorDialog", false, [&] {
    TIniFileHolder ini;
    return store ? ini->StoreObjectSettings(component, name)
                 : ini->ReStoreObjectSettings(component, name);
  });
}

}  // namespace

TWayUp<TObjectSettingsStore> ObjectSettingsUp("ObjectSettings");

TIniFileEx::TIniFileEx(QString fileName)
    : TIniFile(std::move(fileName)), defaultSection_(QStringLiteral("Options")) {}

QString TIniFileEx::ReadString(const QString &section, const QString &key,
                               const QString &defaultValue) const {
  // The qualified call reaches the base reader directly; an unqualified one would call this
  // override again without end.
  return TIniFile::ReadString(section.isEmpty() ? defaultSection_ : section, key, defaultValue);
}

QString TIniFileEx::ReadRawString(const QString &section, const QString &key,
                                  const QString &defaultValue) const {
  return TIniFile::ReadRawString(section.isEmpty() ? defaultSection_ : section, key, defaultValue);
}

void TIniFileEx::WriteString(const QString &section, const QString &key, const QString &value) {
  TIniFile::WriteString(section.isEmpty() ? defaultSection_ : section, key, value);
}

bool TIniFileEx::GetBool(const QString &key, bool defaultValue, const QString &section) const {
  // An omitted section arrives here empty and stays so until ReadString replaces it:
  // GetBool("Key", true) ends up reading "Key" in "Options".
  return ReadBool(section, key, defaultValue);
}

std::int32_t TIniFileEx::GetInteger(const QString &key, std::int32_t defaultValue,
                                    const QString &section) const {
  return ReadInteger(section, key, defaultValue);
}

QString TIniFileEx::GetString(const QString &key, const QString &defaultValue,
                              const QString &section) const {
  return ReadString(section, key, defaultValue);
}

void TIniFileEx::SetBool(const QString &key, bool value, const QString &section) {
  WriteBool(section, key, value);
}

void TIniFileEx::SetInteger(const QString &key, std::int32_t value, const QString &section) {
  WriteInteger(section, key, value);
}

void TIniFileEx::SetString(const QString &key, const QString &value, const QString &section) {
  WriteString(section, key, value);
}

bool TIniFileEx::StoreObjectSettings(QObject *component, const QString &name) {
  return CallHandler(component, name, true);
}

bool TIniFileEx::ReStoreObjectSettings(QObject *component, const QString &name) {
  return CallHandler(component, name, false);
}

void SetSettingsFilePath(const QString &path) {
  State().settingsFilePath = path;
}

const QString &SettingsFilePath() {
  return State().settingsFilePath;
}

QString GetSettingsRelativePath(const QString &name) {
  const QString &path = State().settingsFilePath;
  if (name.isEmpty()) return path;
  // Keeps everything up to and including the last slash: "C:/data/profile.ini" with "a.ini" gives
  // "C:/data/a.ini". Without a slash lastIndexOf is -1, left(0) is empty and the bare name comes
  // back.
  return path.left(path.lastIndexOf(u'/') + 1) + name;
}

TIniFileEx *AcquireIniFile() {
  TUnitState &state = State();
  if (!state.shared) state.shared = std::make_unique<TIniFileEx>(state.settingsFilePath);
  // Counted only after creation has succeeded, so an exception from make_unique leaves no count
  // behind.
  ++state.shared->refCount_;
  return state.shared.get();
}

void ReleaseIniFile() {
  TUnitState &state = State();
  if (!state.shared) return;
  // Pointers from AcquireIniFile dangle once this reaches zero, so a release without its own
  // acquire would free the object under another holder.
  if (--state.shared->refCount_ <= 0) state.shared.reset();
}

bool ReadIniBool(const QString &key, bool defaultValue, const QString &section) {
  return GuardedValue("ReadIniBool", defaultValue, [&] {
    TIniFileHolder ini;
    return ini->GetBool(key, defaultValue, section);
  });
}

bool SaveColorDialogSettings(QObject *component, const QString &name) {
  return HandleColorDialog(component, name, true);
}

bool LoadColorDialogSettings(QObject *component, const QString &name) {
  return HandleColorDialog(component, name, false);
}
