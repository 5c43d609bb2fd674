// What the running program changes at once when a settings key was saved. The effects
// on components that exist reach them through the targets their owners hand in here;
// components that come later (the contact window, the soft-phone, forums, terminal)
// install an effect of their own for the keys they own.
#pragma once

#include <QPointer>
#include <QString>

#include <functional>

class TCatalogUsers;
class TContactList;
class TContactTreeView;
class TControlAutoAway;
class TFormHistory;
class TMsgManagerLink;
class TOnlineClient;
struct TSettingsKey;

// None is owned; whoever hands one in takes it out again (nullptr) before it goes. The
// online client and auto-away default to the program's shared ones while not set.
struct TSettingsTargets {
  TOnlineClient *Client = nullptr;
  TControlAutoAway *AutoAway = nullptr;
  TContactList *ContactList = nullptr;
  QPointer<TContactTreeView> ContactView;
  QPointer<TFormHistory> History;
  TMsgManagerLink *MsgManager = nullptr;
  TCatalogUsers *Users = nullptr;
};

TSettingsTargets &SettingsTargets();

// Runs after the built-in effect of the key, if any; an empty function removes it.
using TSettingsEffect = std::function<void(const TSettingsKey &key, const QString &value)>;
void SetSettingsEffect(const QString &section, const QString &key, TSettingsEffect effect);
void ClearSettingsEffects();

// The value is the key's value as saved (any form the key accepts). Keys outside the
// table and keys without an effect change nothing. A failing effect passes its exception
// on: the caller is the options' save, which reports it.
void ApplySettingsKey(const TSettingsKey &key, const QString &value);
bool ApplySettingsKey(const QString &section, const QString &key, const QString &value);
