/*
 * Records the document type named in a template's content and finds the first template of a given
 * type that is not deleted.
 */
#include "catalogs/UnitCatalogSkins.h"

#include "catalogs/UnitCatalogKinds.h"
#include "catalogs/UnitTagText.h"

void TSkinElement::SetContent(const QString &text) {
  TBaseElement::SetContent(text);
  documentType_ = GetTagValue(QStringLiteral("OVANT_DE_DOCUMENT_TYPE"), text);
}

TCatalogSkins::TCatalogSkins(TBaseCatalogClient *client, std::int32_t catalogID)
    : TBaseCatalog(client, catalogID) {
  SetElementClass(&CreateElementOf<TSkinElement>);
}

// Null when nothing matches. An empty type matches a template whose content names none.
TSkinElement *TCatalogSkins::FindByDocumentType(const QString &type) const {
  for (int i = 0; i < Count(); ++i) {
    auto *skin = dynamic_cast<TSkinElement *>(GetItem(i));
    if (skin && skin->DocumentType() == type && !skin->IsDeleted()) return skin;
  }
  return nullptr;
}

namespace {

// Both kinds are served by the same catalog class.
const TCatalogKindRegistration kSkinsKind({cidRegSkins, cidSkins},
                                          {.CatalogClass = &CreateCatalogOf<TCatalogSkins>});

}  // namespace
