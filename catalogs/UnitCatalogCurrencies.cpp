/*
 * Reads currencies and their exchange rates from tagged element text. A currency starts with the
 * defaults and goes back to them when its content is empty; otherwise each field comes from its
 * tag. The catalog also owns one default currency made from the same defaults.
 */
#include "catalogs/UnitCatalogCurrencies.h"

#include "catalogs/UnitCatalogKinds.h"
#include "catalogs/UnitTagText.h"

#include <cmath>

bool ReadExchangeRate(const QString &text, double &rate) {
  QString number = text.trimmed();
  number.replace(QLatin1Char(','), QLatin1Char('.'));
  bool ok = false;
  const double value = number.toDouble(&ok);
  if (!ok || !std::isfinite(value)) return false;
  // Three decimals are kept: 92,45678 becomes 92.457.
  rate = std::round(value * 1000.0) / 1000.0;
  return true;
}

TCurrencyElement::TCurrencyElement(TBaseCatalog *catalog, std::int32_t id)
    : TBaseElement(catalog, id) {
  SetDefaults();
}

void TCurrencyElement::SetDefaults() {
  isoText_ = QStringLiteral("RUB");
  isoNumber_ = 0;
  minorUnit_ = 2;
  rate_ = 1.0;
  contentRate_ = rate_;
  symbol_.clear();
  majorUnitName_.clear();
}

void TCurrencyElement::SetContent(const QString &text) {
  TBaseElement::SetContent(text);
  if (text.isEmpty()) {
    SetDefaults();
    return;
  }
  isoNumber_ = GetTagIntOrZero(QStringLiteral("iso_number"), text);
  minorUnit_ = GetTagIntOrZero(QStringLiteral("iso_minor_unit"), text);
  // An unreadable rate becomes 0, unlike empty content, which gives 1.
  if (!ReadExchangeRate(GetTagValue(QStringLiteral("exchange_rate"), text), rate_)) rate_ = 0;
  contentRate_ = rate_;
  majorUnitName_ = GetTagValue(QStringLiteral("major_unit_name"), text);
  symbol_ = GetTagValue(QStringLiteral("symbol"), text);
  isoText_ = GetTagValue(QStringLiteral("iso_text"), text);
}

TCatalogCurrencies::TCatalogCurrencies(TBaseCatalogClient *client, std::int32_t catalogID)
    : TBaseCatalog(client, catalogID),
      defaultCurrency_(std::make_unique<TCurrencyElement>(this, 0)) {
  SetElementClass(&CreateElementOf<TCurrencyElement>);
  // SetDefaults has already run in the element's constructor, so the name is RUB.
  defaultCurrency_->SetName(defaultCurrency_->IsoText());
}

TCatalogCurrencies::~TCatalogCurrencies() = default;

namespace {

const TCatalogKindRegistration kCurrenciesKind(
    {cidCurrency}, {.CatalogClass = &CreateCatalogOf<TCatalogCurrencies>});

}  // namespace
