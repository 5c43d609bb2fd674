/*
 * Reads a stock's fields from its tagged content and adds the short name of its sort to the
 * stock's name. The sort names are not in the stock: they are parsed from a select input in a
 * description template the first time one is needed, then kept in two key lists. GetSortText leads
 * from the element to its catalog, which loads the lists before it searches them.
 */
#include "catalogs/UnitCatalogStocks.h"

#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogKinds.h"
#include "catalogs/UnitTagText.h"

namespace {

// The value of name="..." inside the tag text; empty when absent.
QString AttributeValue(const QString &tag, const QString &name) {
  // The quote is part of the mark, so only the form name="..." is found, case-sensitively. A value
  // without a closing quote gives an empty text.
  const QString mark = name + QStringLiteral("=\"");
  const qsizetype at = tag.indexOf(mark);
  if (at < 0) return {};
  const qsizetype from = at + mark.size();
  const qsizetype end = tag.indexOf(QLatin1Char('"'), from);
  return end < 0 ? QString() : tag.mid(from, end - from);
}

// The keys decide the length: keys 1, 2, 3 with names a, b give 1=a, 2=b and 3 with an empty name.
// Surplus names are dropped.
void FillPairs(TKeyList &list, const QStringList &keys, const QStringList &values) {
  list.Clear();
  for (qsizetype i = 0; i < keys.size(); ++i)
    list.Add(keys[i], i < values.size() ? values[i] : QString());
}

}  // namespace

bool GetSelectOptions(const QString &html, const QString &selectName, QStringList &firstList,
                      const QString &firstAttribute, const QString &secondAttribute,
                      QStringList &secondList) {
  firstList.clear();
  secondList.clear();
  const QString mark =
      QStringLiteral("<INPUT TYPE=\"SELECT\" NAME=\"") + selectName + QLatin1Char('"');
  const qsizetype at = html.indexOf(mark);
  if (at < 0) return false;
  // Attributes are sought only up to the input's closing bracket, so those of a later input are
  // not picked up. An unclosed tag runs to the end of the text.
  const qsizetype end = html.indexOf(QLatin1Char('>'), at);
  const QString tag = end < 0 ? html.mid(at) : html.mid(at, end - at);
  const QString first = firstAttribute.isEmpty() ? QStringLiteral("VALUES") : firstAttribute;
  const QString second = secondAttribute.isEmpty() ? QStringLiteral("OPTIONS") : secondAttribute;
  const QString firstValue = AttributeValue(tag, first);
  const QString secondValue = AttributeValue(tag, second);
  // Splitting an empty text would give a list of one empty string, so an empty attribute leaves
  // its list empty instead.
  if (!firstValue.isEmpty()) firstList = firstValue.split(QLatin1Char('|'));
  if (!secondValue.isEmpty()) secondList = secondValue.split(QLatin1Char('|'));
  return true;
}

void TStockElement::SetContent(const QString &text) {
  TBaseElementCanBeeGrouped::SetContent(text);
  longTitle_ = GetTagValue(QStringLiteral("long_title"), text);
  gosNumber_ = GetTagValue(QStringLiteral("gos_number"), text);
  code_ = GetTagValue(QStringLiteral("code"), text);
  sort_ = GetTagValue(QStringLiteral("sort"), text);
  // The key ends in the Cyrillic "с", as the server writes it.
  tradingCode_ = GetTagValue(QStringLiteral("cod_rt") + QChar(0x0441), text);
  QString shortName;
  // Needs sort_, so it comes after the tags are read. A sort without a short name leaves the
  // stock's name as it is.
  GetSortText(shortName);
  if (!shortName.isEmpty()) SetName(Name() + QLatin1Char(' ') + shortName);
}

void TStockElement::GetSortText(QString &text) const {
  text.clear();
  if (auto *stocks = dynamic_cast<TCatalogStocks *>(Catalog()))
    stocks->GetShortSortName(sort_, false, text);
}

TCatalogStocks::TCatalogStocks(TBaseCatalogClient *client, std::int32_t catalogID)
    : TBaseCatalog(client, catalogID) {
  SetElementClass(&CreateElementOf<TStockElement>);
}

void TCatalogStocks::EnsureSortNames() {
  // loaded_ is set only once the input has been found, so a template that lacks it is asked for
  // again at the next call.
  if (loaded_ || !Client()) return;
  const QString html = Client()->GetTemplateContent(QStringLiteral("DOC_STOCK_INFO"), cidSkins);
  QStringList values, names;
  if (!GetSelectOptions(html, QStringLiteral("sort"), values, QStringLiteral("VALUES"),
                        QStringLiteral("SHORTVALUES"), names))
    return;
  FillPairs(shortSortNames_, values, names);
  // The same input is read a second time for the long names; values is cleared and refilled, which
  // keeps the keys of both lists alike.
  GetSelectOptions(html, QStringLiteral("sort"), values, QStringLiteral("VALUES"),
                   QStringLiteral("OPTIONS"), names);
  FillPairs(fullSortNames_, values, names);
  loaded_ = true;
}

void TCatalogStocks::GetShortSortName(const QString &value, bool keepValue, QString &text) {
  EnsureSortNames();
  const TOneKey *found = shortSortNames_.FindKey(value);
  text = found ? found->Value : (keepValue ? value : QString());
}

const TKeyList &TCatalogStocks::FullSortNames() {
  EnsureSortNames();
  return fullSortNames_;
}

namespace {

const TCatalogKindRegistration kStocksKind({cidStockEmitents},
                                           {.CatalogClass = &CreateCatalogOf<TCatalogStocks>});

}  // namespace
