#include "catalogs/UnitCatalogOrgs.h"

#include "catalogs/UnitCatalogFuncs.h"
#include "catalogs/UnitCatalogKinds.h"
#include "catalogs/UnitTagText.h"

void TOrgElement::SetContent(const QString &text) {
  TBaseElement::SetContent(text);
  email_ = GetTagValue(QStringLiteral("email"), text).trimmed();
}

void TSectionElement::SetContent(const QString &text) {
  TBaseElement::SetContent(text);
  std::vector<int> chiefs;
  ParseCatalogRefIDs(2, chiefs, GetTagValue(QStringLiteral("chief_id"), text));
  chief_ = chiefs.empty() ? 0 : chiefs.front();
  ParseCatalogRefIDs(2, deputies_, GetTagValue(QStringLiteral("deputy_chief_id"), text));
}

namespace {

// Regions lead mixed trees, organisations come next. The organisations keep the base
// element; nothing else gives the sections their kind, and their chiefs are read from it.
const TCatalogKindRegistration kRegionsKind({cidRegions},
                                            {.MadeByDefault = true, .TreeOrderWeight = 10});
const TCatalogKindRegistration kOrgsKind({cidOrgs}, {.MadeByDefault = true, .TreeOrderWeight = 5});
const TCatalogKindRegistration kSectionsKind({cidSections},
                                             {.ElementClass = &CreateElementOf<TSectionElement>,
                                              .MadeByDefault = true});

}  // namespace
