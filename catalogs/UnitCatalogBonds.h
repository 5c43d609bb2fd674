// TBondElement and TCatalogBonds: bonds (cidBonds), grouped under bond groups
// (cidBondTypes). A bond without a style of its own is drawn in the style the
// server-side settings give its status.
#pragma once

#include "catalogs/UnitBaseCatalog.h"
#include "catalogs/UnitCatalogElement.h"

#include <QString>

#include <memory>
#include <vector>

class TBondElement : public TBaseElementCanBeeGrouped {
 public:
  static constexpr std::int32_t kBondGroupsCatalogID = cidBondTypes;

  using TBaseElementCanBeeGrouped::TBaseElementCanBeeGrouped;

  void SetContent(const QString &text) override;
  TStyleObj *GetStyle() const override;
  void AddParent(TBaseElement *parent, bool asFirst) override;
  void RemoveParent(TBaseElement *parent) override;

  const QString &IssueNumber() const { return issueNumber_; }
  const QString &Status() const { return status_; }

 private:
  QString issueNumber_;
  QString status_;
};

class TCatalogBonds : public TBaseCatalog {
 public:
  TCatalogBonds(TBaseCatalogClient *client, std::int32_t catalogID);
  ~TCatalogBonds() override;

  void SettingsChanged() override;
  TStyleObjKey *GetStatusStyle(const TBaseElement *bond);
  void LoadStatusStyles();
  int StatusStyleCount() const { return statusStyles_ ? int(statusStyles_->size()) : 0; }

 private:
  std::unique_ptr<std::vector<std::unique_ptr<TStyleObjKey>>> statusStyles_;  // made on first use
  bool loaded_ = false;
};
