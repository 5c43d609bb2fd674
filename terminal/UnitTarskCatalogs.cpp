/*
 * Builds the market's catalog elements from their XML content. Registration ties each catalog to
 * its element class; each element's SetContent then walks the tags and fills its key lists.
 * Product definitions go into the product catalog's shared list, which later products search by
 * name before making their own, while drop lists own their options outright.
 */
#include "terminal/UnitTarskCatalogs.h"

#include "catalogs/UnitCatalogBasis.h"
#include "catalogs/UnitCatalogClient.h"
#include "core/UnitXMLParcer.h"

#include <memory>

using UnitKeyValue::TKeyObj;

namespace {

// Closing tags don't match, so an element written as an open and close pair counts once.
bool IsElementTag(const TXmlParce &parser, const QString &name) {
  return (parser.TagKind() == TXmlParce::kTagOpen || parser.TagKind() == TXmlParce::kTagEmpty) &&
         parser.TagName() == name;
}

// A missing or unknown type falls back to text.
std::uint8_t KindOfType(const QString &type) {
  if (type == QLatin1String("interval")) return UnitKeyValue::kKeyInterval;
  if (type == QLatin1String("sprav")) return UnitKeyValue::kKeyDropList;
  return UnitKeyValue::kKeyText;
}

}  // namespace

TTarskProductCatalog::TTarskProductCatalog(TBaseCatalogClient *client, std::int32_t catalogID)
    : TBaseCatalog(client, catalogID) {
  SetElementClass(&CreateElementOf<TTarskProductElement>);
}

void TTarskProductElement::SetContent(const QString &text) {
  TTarskBaseElementClass::SetContent(text);
  // Drops only the references; the definitions stay with their owner, as other products may point
  // to them.
  properties_.Clear();
  // Null without a catalog as well as for one of another class; both cases use strays_.
  auto *catalog = dynamic_cast<TTarskProductCatalog *>(Catalog());
  for (TXmlParce parser(text); !parser.EndReached(); parser.NextTag()) {
    if (!IsElementTag(parser, QStringLiteral("tag"))) continue;
    const QString name = parser.GetAttr(QStringLiteral("name"));
    const QString caption = parser.GetAttr(QStringLiteral("caption"));
    TKeyObj *shared = catalog ? catalog->Properties().FindByName(name) : nullptr;
    if (shared) {
      // Seen at once by every product that refers to this definition.
      shared->Caption = caption;
    } else {
      auto key = std::make_unique<TKeyObj>();
      key->Name = name;
      key->Caption = caption;
      key->Kind = KindOfType(parser.GetAttr(QStringLiteral("type")));
      if (key->Kind == UnitKeyValue::kKeyDropList)
        key->DropListName = parser.GetAttr(QStringLiteral("sprav_name"));
      // Taken before the move below empties key; the pointer stays good because the owning list
      // keeps the object.
      shared = key.get();
      (catalog ? catalog->Properties() : strays_).Add(std::move(key));
    }
    properties_.Add(shared);
  }
}

void TTarskDropListElement::SetContent(const QString &text) {
  TTarskBaseElementClass::SetContent(text);
  options_.Clear();
  for (TXmlParce parser(text); !parser.EndReached(); parser.NextTag()) {
    if (IsElementTag(parser, QStringLiteral("sprav"))) {
      // Content without a "sprav" tag leaves the earlier name in place, though the options are
      // already cleared.
      dropListName_ = parser.GetAttr(QStringLiteral("name"));
    } else if (IsElementTag(parser, QStringLiteral("sprav_element"))) {
      auto option = std::make_unique<TKeyObj>();
      option->Name = parser.GetAttr(QStringLiteral("name"));
      option->Caption = parser.GetAttr(QStringLiteral("caption"));
      options_.Add(std::move(option));
    }
  }
}

void RegisterTarskCatalogs(TBaseCatalogClient &client) {
  if (TBaseCatalog *products =
          client.GetOrCreateCatalog(cidTarskProducts, &CreateCatalogOf<TTarskProductCatalog>))
    products->SetElementClass(&CreateElementOf<TTarskProductElement>);
  // No catalog class is passed here, unlike the other two; only the element class is set.
  if (TBaseCatalog *bases = client.GetOrCreateCatalog(cidTarskBasises))
    bases->SetElementClass(&CreateElementOf<TBasisElement>);
  if (TBaseCatalog *dropLists =
          client.GetOrCreateCatalog(cidTarskDropList, &CreateCatalogOf<TTarskDropListCatalog>))
    dropLists->SetElementClass(&CreateElementOf<TTarskDropListElement>);
}
