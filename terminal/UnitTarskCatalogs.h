// The grain market's own catalogs: the products with the property definitions they share,
// and the drop lists that hold the allowed values of list properties. The product catalog
// owns every definition; a product only refers to the ones its content names, so two
// products that name one property share one definition.
#pragma once

#include "catalogs/UnitBaseCatalog.h"
#include "terminal/UnitKeyValue.h"

#include <QString>

#include <cstdint>

class TBaseCatalogClient;

// The common base of the market's elements.
class TTarskBaseElementClass : public TBaseElement {
 public:
  using TBaseElement::TBaseElement;
};

class TTarskProductCatalog : public TBaseCatalog {
 public:
  TTarskProductCatalog(TBaseCatalogClient *client, std::int32_t catalogID);

  // Every definition any product has named, owned here for the whole run.
  UnitKeyValue::TKeyList &Properties() { return properties_; }
  const UnitKeyValue::TKeyList &Properties() const { return properties_; }

 private:
  UnitKeyValue::TKeyList properties_{true};
};

class TTarskProductElement : public TTarskBaseElementClass {
 public:
  using TTarskBaseElementClass::TTarskBaseElementClass;

  // Reads the "tag" elements: name, caption, type ("interval" or "sprav") and sprav_name.
  // A name the catalog knows already keeps its definition (and its kind); only the
  // caption follows the newest content.
  void SetContent(const QString &text) override;

  // This product's definitions, in content order; not owned.
  const UnitKeyValue::TKeyList &Properties() const { return properties_; }

 private:
  UnitKeyValue::TKeyList properties_{false};
  // Definitions made while the element sits in a catalog of another kind (no shared list
  // to keep them): they live as long as the element.
  UnitKeyValue::TKeyList strays_{true};
};

class TTarskDropListCatalog : public TBaseCatalog {
 public:
  using TBaseCatalog::TBaseCatalog;
};

class TTarskDropListElement : public TTarskBaseElementClass {
 public:
  using TTarskBaseElementClass::TTarskBaseElementClass;

  // Reads "sprav" (its name attribute names the list) and one option per "sprav_element"
  // (name and caption).
  void SetContent(const QString &text) override;

  const QString &DropListName() const { return dropListName_; }
  // The options, kind 0 each, owned.
  const UnitKeyValue::TKeyList &Options() const { return options_; }

 private:
  UnitKeyValue::TKeyList options_{true};
  QString dropListName_;
};

// Makes the market's catalogs on the client with their classes: products (16), bases (18)
// and drop lists (23). Called once at start-up, before the directory is loaded, so that
// the elements read from the store are made of the right classes.
void RegisterTarskCatalogs(TBaseCatalogClient &client);
