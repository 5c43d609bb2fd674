/*
 * Keys each setting by the type named in its content, finds settings by that type and passes
 * changes on. Reading the content of one particular setting also refreshes the list of VIP user
 * ids held by the catalog. When settings change, Changed tells the application first, then the
 * registered catalogs, then the base class. The client's readers go through the same lookup and
 * give an empty text, a default or false when the setting cannot be found or read.
 */
#include "catalogs/UnitCatalogSettings.h"

#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogFuncs.h"
#include "catalogs/UnitCatalogKinds.h"
#include "catalogs/UnitElementList.h"
#include "catalogs/UnitTagText.h"
#include "core/UnitErrorGuard.h"
#include "core/UnitOvantHandler.h"

#include <algorithm>

void TSettingsElement::SetContent(const QString &text) {
  TBaseElement::SetContent(text);
  settingType_ = GetTagValue(QStringLiteral("OVANT_SETTINGS_TYPE"), text);
  if (settingType_ != QLatin1String(kSettingTasksSystem)) return;
  // An element outside a settings catalog has nowhere to put the ids and skips this. The vector
  // starts empty and replaces the old list, so an id dropped from the tag is dropped from the
  // catalog too.
  if (auto *settings = dynamic_cast<TCatalogSettings *>(Catalog())) {
    std::vector<int> ids;
    ParseCatalogRefIDs(2, ids, GetTagValue(QStringLiteral("vipusers"), text));
    settings->SetVipUsers(std::move(ids));
  }
}

QString TSettingsElement::GetDebugText() const {
  return TBaseElement::GetDebugText() + QStringLiteral(" setType=%1").arg(settingType_);
}

TCatalogSettings::TCatalogSettings(TBaseCatalogClient *client, std::int32_t catalogID)
    : TBaseCatalog(client, catalogID) {
  SetElementClass(&CreateElementOf<TSettingsElement>);
}

void TCatalogSettings::Changed() {
  if (ChangedElements().Count() == 0) return;
  // One failing listener must not keep the catalogs from the change.
  GuardBoundary("TCatalogSettings.Changed", [] { SendAppEvent(evSettingsCatalogChanged, 0, 0); });
  for (TBaseCatalog *dependent : dependents_)
    GuardBoundary("TCatalogSettings.Changed", [dependent] { dependent->SettingsChanged(); });
  TBaseCatalog::Changed();
}

// Returns the first match in list order. Deleted settings are passed over, so a live one of the
// same type further down is still found.
TSettingsElement *TCatalogSettings::FindSetting(const QString &settingType) const {
  for (int i = 0; i < Count(); ++i) {
    auto *setting = dynamic_cast<TSettingsElement *>(GetItem(i));
    if (setting && setting->SettingType() == settingType && !setting->IsDeleted()) return setting;
  }
  return nullptr;
}

bool TCatalogSettings::IsSettingPending(const QString &settingType) const {
  const TSettingsElement *setting = FindSetting(settingType);
  return setting && ChangedElements().IndexOf(setting) >= 0;
}

void TCatalogSettings::RegisterDependent(TBaseCatalog *catalog) {
  // A repeated registration is ignored, so a catalog gets one SettingsChanged call per change. The
  // pointers are not owned.
  if (catalog && std::find(dependents_.begin(), dependents_.end(), catalog) == dependents_.end())
    dependents_.push_back(catalog);
}

QString TBaseCatalogClient::GetSettingText(const QString &settingType) {
  return GuardedValue("TBaseCatalogClient.GetSettingText", QString(), [&] {
    auto *settings =
        dynamic_cast<TCatalogSettings *>(GetOrCreateCatalog(TCatalogSettings::kCatalogID));
    const TSettingsElement *setting = settings ? settings->FindSetting(settingType) : nullptr;
    return setting ? ReadElementContent(setting->ID(), setting->GetCatalogID()) : QString();
  });
}

QString TBaseCatalogClient::GetSettingTag(const QString &settingType, const QString &key,
                                          const QString &defaultValue) {
  // A tag that is present but empty counts as missing and gives the default.
  const QString value = GetTagValue(key, GetSettingText(settingType));
  return value.isEmpty() ? defaultValue : value;
}

bool TBaseCatalogClient::IsSettingChanged(const QString &settingType) const {
  return GuardedValue("TBaseCatalogClient.IsSettingChanged", false, [&] {
    // Uses GetCatalog, not GetOrCreateCatalog as GetSettingText does: without a settings catalog
    // the answer is simply false.
    const auto *settings =
        dynamic_cast<TCatalogSettings *>(GetCatalog(TCatalogSettings::kCatalogID));
    return settings && settings->IsSettingPending(settingType);
  });
}

namespace {

const TCatalogKindRegistration kSettingsKind({cidSettings},
                                             {.CatalogClass = &CreateCatalogOf<TCatalogSettings>});

}  // namespace
