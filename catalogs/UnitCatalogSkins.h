// TSkinElement and TCatalogSkins, description templates (cidRegSkins and cidSkins): an
// element's description is rendered through the template its content names, or the one
// of its document type.
#pragma once

#include "catalogs/UnitBaseCatalog.h"
#include "catalogs/UnitCatalogElement.h"

class TSkinElement : public TBaseElement {
 public:
  using TBaseElement::TBaseElement;
  void SetContent(const QString &text) override;
  const QString &DocumentType() const { return documentType_; }

 private:
  QString documentType_;
};

class TCatalogSkins : public TBaseCatalog {
 public:
  TCatalogSkins(TBaseCatalogClient *client, std::int32_t catalogID);
  TSkinElement *FindByDocumentType(const QString &type) const;
};
