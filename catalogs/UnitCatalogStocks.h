// TStockElement and TCatalogStocks, stocks (cidStockEmitents): grain lots with their
// state number and sort. The names of the sorts come from the options of the stock
// description template's "sort" input.
#pragma once

#include "catalogs/UnitBaseCatalog.h"
#include "catalogs/UnitCatalogElement.h"
#include "catalogs/UnitElementList.h"

#include <QString>
#include <QStringList>

class TStockElement : public TBaseElementCanBeeGrouped {
 public:
  using TBaseElementCanBeeGrouped::TBaseElementCanBeeGrouped;

  void SetContent(const QString &text) override;
  void GetSortText(QString &text) const;

  const QString &LongTitle() const { return longTitle_; }
  const QString &GosNumber() const { return gosNumber_; }
  const QString &Code() const { return code_; }
  const QString &Sort() const { return sort_; }
  const QString &TradingCode() const { return tradingCode_; }

 private:
  QString longTitle_;
  QString gosNumber_;
  QString code_;
  QString sort_;
  QString tradingCode_;
};

class TCatalogStocks : public TBaseCatalog {
 public:
  TCatalogStocks(TBaseCatalogClient *client, std::int32_t catalogID);

  // The value itself when it has no short name and keepValue is set, else empty.
  void GetShortSortName(const QString &value, bool keepValue, QString &text);
  const TKeyList &FullSortNames();

 private:
  void EnsureSortNames();

  TKeyList shortSortNames_;
  TKeyList fullSortNames_;
  bool loaded_ = false;
};

// The "|"-separated parts of two attributes of the template's select input of that name;
// false when the template has no such input.
bool GetSelectOptions(const QString &html, const QString &selectName, QStringList &firstList,
                      const QString &firstAttribute, const QString &secondAttribute,
                      QStringList &secondList);
