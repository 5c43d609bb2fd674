// The built-in effects of saved keys and the effects later owners install.
#include "shell/UnitSettingsApply.h"

#include <map>
#include <utility>

#include "catalogs/UnitCatalogUsers.h"
#include "connection/UnitOnlineClient.h"
#include "connection/UnitRegContainer.h"
#include "controls/UnitSmiles.h"
#include "core/UnitColorNotation.h"
#include "core/UnitLog.h"
#include "core/widgets/UnitProgressDisplay.h"
#include "messenger/UnitAutoAway.h"
#include "messenger/UnitContactListService.h"
#include "messenger/UnitContactTreeView.h"
#include "messenger/UnitHistory.h"
#include "messenger/UnitMessengerDefaults.h"
#include "messenger/UnitMessengerLinks.h"
#include "shell/UnitAutostart.h"
#include "shell/UnitSettingsKeys.h"

namespace {

using TKeyName = std::pair<QString, QString>;  // section and key, upper case

// Upper-casing both parts makes lookups independent of case: an effect installed for "colors" is
// found for "Colors". Every access to the map has to build its pair here, or an entry stored under
// another spelling would be missed.
TKeyName NameOf(const QString &section, const QString &key) {
  return {section.toUpper(), key.toUpper()};
}

// Created at the first call, so an owner can install an effect before anything else here has run.
// The map holds one function per pair, and a second installation replaces the first.
std::map<TKeyName, TSettingsEffect> &Effects() {
  static std::map<TKeyName, TSettingsEffect> effects;
  return effects;
}

// A client handed in through the targets wins over the shared one. The choice is made anew at each
// call, so a changed target counts from the next saved key; callers still test the result for
// null.
TOnlineClient *Client() {
  TOnlineClient *client = SettingsTargets().Client;
  return client != nullptr ? client : GetOnlineClient();
}

TControlAutoAway *AutoAway() {
  TControlAutoAway *control = SettingsTargets().AutoAway;
  return control != nullptr ? control : GetControlAutoAway();
}

// The fallback covers empty text, text that is no number and a number too large for int. The
// fallbacks passed below (20, 7 and 30) repeat the defaults in the settings table and need to
// change together with them.
int NumberOr(const QString &text, int fallback) {
  bool ok = false;
  const int value = text.trimmed().toInt(&ok);
  return ok ? value : fallback;
}

// Returns a pointer into the live row colours, so assigning through it changes them directly. A
// key that names none of the six colours gives nullptr.
TColor *RowColour(const QString &key) {
  TRowColors &colours = RowColors();
  const std::pair<const char *, TColor *> table[] = {
      {kColorEvenLineKey, &colours.EvenLine}, {kColorOddLineKey, &colours.OddLine},
      {kColorMsg1HourKey, &colours.Msg1Hour}, {kColorMsg2HourKey, &colours.Msg2Hour},
      {kColorMsg4HourKey, &colours.Msg4Hour}, {kColorMsg8HourKey, &colours.Msg8Hour},
  };
  for (const auto &[name, colour] : table) {
    if (key.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return colour;
  }
  return nullptr;
}

// At most one branch runs per key. The names are compared with their case, which works because the
// key comes from the table in the table's own spelling; a key without a branch does nothing here.
void BuiltInEffect(const TSettingsKey &key, const QString &value) {
  const QString &k = key.Key;
  const bool on = SettingsBool(value, false);
  const TSettingsTargets &t = SettingsTargets();
  if (k == kKeyAllowRunAtStartup) {
    // A refused entry shows at the next load of the options, which read the entry.
    QString error;
    SetAutostartEnabled(on, error);
  } else if (TColor *colour = key.Section == QLatin1String(kColorsSection) ? RowColour(k)
                                                                            : nullptr) {
    TColor parsed = 0;
    // A text that does not parse leaves the present colour in place.
    if (StringToColor(value.trimmed(), parsed)) *colour = parsed;
  } else if (k == QLatin1String("ChAllowReconnect")) {
    if (TOnlineClient *client = Client()) client->SetAutoReconnect(on);
  } else if (k == QLatin1String("speReconnectTimeOut")) {
    if (TOnlineClient *client = Client()) client->SetReconnectInterval(NumberOr(value, 20));
  } else if (k == QLatin1String("ChAutoAwayOnTime")) {
    if (TControlAutoAway *away = AutoAway()) away->SetAwayOnTime(on);
  } else if (k == QLatin1String("speAutoAwayOnTimeInterval")) {
    if (TControlAutoAway *away = AutoAway()) away->AwayMinutes = NumberOr(value, 7);
  } else if (k == QLatin1String("ChAutoAwayOnWLock")) {
    if (TControlAutoAway *away = AutoAway()) away->SetAwayOnLock(on);
  } else if (k == QLatin1String("ChAutoNAOnTime")) {
    if (TControlAutoAway *away = AutoAway()) away->NotAvailableOnTime = on;
  } else if (k == QLatin1String("speAutoNAOnTimeInterval")) {
    if (TControlAutoAway *away = AutoAway()) away->NotAvailableMinutes = NumberOr(value, 30);
  } else if (k == QLatin1String("PlaySoundOnRcvMsg")) {
    if (t.ContactList != nullptr) t.ContactList->SetFlag(clSoundOnRcvMsg, on);
  } else if (k == QLatin1String("PlaySoundOnRcvMsgVoice")) {
    if (t.ContactList != nullptr) t.ContactList->SetFlag(clSoundOnRcvMsgVoice, on);
  } else if (k == QLatin1String("chAllowSortContactsByStatus")) {
    if (t.ContactView != nullptr) t.ContactView->SetSortByStatus(on);
  } else if (k == QLatin1String("chShowCountInGroups")) {
    if (t.ContactView != nullptr) t.ContactView->SetShowCountInGroups(on);
  } else if (k == QLatin1String("ChMsgShowSmiles")) {
    SetShowSmiles(on);
  } else if (k == QLatin1String("ShowStstusBar")) {
    // The history window can exist without its status bar, so both are tested.
    if (t.History != nullptr && t.History->StatusBar != nullptr)
      t.History->StatusBar->setVisible(on);
  } else if (k == QLatin1String("DefaultSortDirectionIsDescended")) {
    if (t.History != nullptr) t.History->SetSortDescending(on);
  } else if (k == QLatin1String("ShowElipsisInView")) {
    if (t.History != nullptr) t.History->SetShowEllipsis(on);
  } else if (k == QLatin1String("EnsureNewMsgFormExsist")) {
    if (t.MsgManager != nullptr) t.MsgManager->SetEnsureNewMsgForm(on);
  } else if (k == kKeyContactUserName) {
    // The value may be the shown text or the internal name; either becomes the index that the
    // catalog takes as its mode.
    if (t.Users != nullptr)
      t.Users->SetNameMode(DisplayNameIndex(value, kDefaultDisplayNameIndex));
  }
}

}  // namespace

TSettingsTargets &SettingsTargets() {
  static TSettingsTargets targets;
  return targets;
}

// Assignment replaces an earlier effect of the same key, and removing one that was never installed
// does nothing.
void SetSettingsEffect(const QString &section, const QString &key, TSettingsEffect effect) {
  if (effect)
    Effects()[NameOf(section, key)] = std::move(effect);
  else
    Effects().erase(NameOf(section, key));
}

void ClearSettingsEffects() {
  Effects().clear();
}

// The built-in effect comes first, so an installed one already sees its result. If the built-in
// effect throws, the installed one does not run.
void ApplySettingsKey(const TSettingsKey &key, const QString &value) {
  BuiltInEffect(key, value);
  const auto found = Effects().find(NameOf(key.Section, key.Key));
  if (found != Effects().end()) found->second(key, value);
}

// False means only that the table has no such key; a known key without an effect still returns
// true.
bool ApplySettingsKey(const QString &section, const QString &key, const QString &value) {
  const TSettingsKey *entry = FindSettingsKey(section, key);
  if (entry == nullptr) return false;
  ApplySettingsKey(*entry, value);
  return true;
}
