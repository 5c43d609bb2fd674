#include "catalogs/UnitCatalogOrgs.h"

#include "catalogs/UnitCatalogFuncs.h"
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
