// TCurrencyElement and TCatalogCurrencies: currencies (cidCurrency) with their ISO
// codes and exchange rate; the catalog keeps a rouble for prices that name no currency.
#pragma once

#include "catalogs/UnitBaseCatalog.h"
#include "catalogs/UnitCatalogElement.h"

#include <QString>

#include <cstdint>
#include <memory>

class TCurrencyElement : public TBaseElement {
 public:
  TCurrencyElement(TBaseCatalog *catalog, std::int32_t id);
  void SetContent(const QString &text) override;

  std::int32_t IsoNumber() const { return isoNumber_; }
  std::int32_t MinorUnit() const { return minorUnit_; }
  double ContentRate() const { return contentRate_; }
  double Rate() const { return rate_; }
  const QString &MajorUnitName() const { return majorUnitName_; }
  const QString &Symbol() const { return symbol_; }
  const QString &IsoText() const { return isoText_; }

 private:
  void SetDefaults();

  std::int32_t isoNumber_ = 0;
  std::int32_t minorUnit_ = 2;
  double contentRate_ = 1.0;  // the rate as the content last gave it
  double rate_ = 1.0;
  QString majorUnitName_;
  QString symbol_;
  QString isoText_;
};

class TCatalogCurrencies : public TBaseCatalog {
 public:
  TCatalogCurrencies(TBaseCatalogClient *client, std::int32_t catalogID);
  ~TCatalogCurrencies() override;
  const TCurrencyElement &DefaultCurrency() const { return *defaultCurrency_; }

 private:
  std::unique_ptr<TCurrencyElement> defaultCurrency_;  // id 0, not in the index
};

// "," or "." as the decimal separator, rounded to 3 places; false when it does not convert.
bool ReadExchangeRate(const QString &text, double &rate);
