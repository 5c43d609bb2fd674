// TSettingsElement and TCatalogSettings, the server-side settings (cidSettings): how
// the service configures the program. Each setting is an element whose content holds
// tagged values; readers ask for a setting by its type through the catalog client and
// hear of changes by an application event.
#pragma once

#include "catalogs/UnitBaseCatalog.h"
#include "catalogs/UnitCatalogElement.h"

#include <QString>

#include <cstdint>
#include <vector>

inline constexpr char kSettingTasksSystem[] = "TASKS_SYSTEM";
inline constexpr char kSettingBondStatusStyle[] = "OVANT_BOND_STATUS_STYLE";
inline constexpr char kSettingOvantServers[] = "OVANT_SERVERS";
inline constexpr char kSettingControlVersion[] = "CONTROL_VERSION";
inline constexpr char kSettingRealtyUrls[] = "REALTY_URLS";

class TSettingsElement : public TBaseElement {
 public:
  using TBaseElement::TBaseElement;
  void SetContent(const QString &text) override;
  QString GetDebugText() const override;
  const QString &SettingType() const { return settingType_; }

 private:
  QString settingType_;
};

class TCatalogSettings : public TBaseCatalog {
 public:
  static constexpr std::int32_t kCatalogID = cidSettings;

  TCatalogSettings(TBaseCatalogClient *client, std::int32_t catalogID);

  // Tells the windows while the changed settings are still listed, then the dependent
  // catalogs, then the base notification, which empties the list.
  void Changed() override;

  TSettingsElement *FindSetting(const QString &settingType) const;
  bool IsSettingPending(const QString &settingType) const;
  void RegisterDependent(TBaseCatalog *catalog);

  const std::vector<int> &VipUsers() const { return vipUsers_; }
  void SetVipUsers(std::vector<int> ids) { vipUsers_ = std::move(ids); }

 private:
  std::vector<TBaseCatalog *> dependents_;  // catalogs of the same client
  std::vector<int> vipUsers_;
};
