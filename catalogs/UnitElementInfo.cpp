/*
 * Turns raw directory text into page text: number placeholders are filled in, reference texts are
 * resolved to captions through the catalog client, and colours and font styles become HTML
 * fragments. The functions keep no state and do not call one another, so each can be used alone.
 */
#include "catalogs/UnitElementInfo.h"

#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogElement.h"
#include "catalogs/UnitCatalogID.h"
#include "catalogs/UnitElementList.h"
#include "core/UnitServiceLinks.h"

#include <QColor>
#include <QStringList>

QString ReplaceElementPlaceholders(QString content, std::int32_t userId, std::int32_t catalogId,
                                   std::int32_t elementId, std::uint32_t webId,
                                   const QStringList &serviceHosts) {
  content.replace(QStringLiteral("__USER_ID__"), QString::number(userId));
  content.replace(QStringLiteral("__CAT_ID__"), QString::number(catalogId));
  content.replace(QStringLiteral("__ELEMENT_ID__"), QString::number(elementId));
  return FillSessionId(content, webId, serviceHosts);
}

QString ReferenceCaptions(TBaseCatalogClient &client, const QString &valueName,
                          const QString &text) {
  TElementList list;
  list.LoadRefText(client, text);
  QString separator = QStringLiteral(", ");
  if (valueName == QLatin1String("region") && list.Count() == 1) {
    TBaseElement *parent = list.GetItem(0)->GetTreeParent();
    if (parent && parent->GetCatalogID() == cidRegions) {
      // TElementList itself can only append, so the parent is put in front through GetList(), and
      // the caption loop below needs no special case.
      list.GetList().insert(list.GetList().begin(), parent);
      separator = QStringLiteral(" / ");
    }
  }
  QStringList captions;
  for (int i = 0; i < list.Count(); ++i) captions << list.GetItem(i)->GetCaption();
  return captions.join(separator);
}

QString ColorToHtmlHex(const QColor &colour) {
  // Each channel is padded to two digits: 10, 200, 0 gives "0AC800", where an unpadded 0 would
  // shorten the code.
  return QStringLiteral("%1%2%3")
      .arg(colour.red(), 2, 16, QLatin1Char('0'))
      .arg(colour.green(), 2, 16, QLatin1Char('0'))
      .arg(colour.blue(), 2, 16, QLatin1Char('0'))
      .toUpper();
}

QString WrapFontStyleTags(const QString &text, int styleBits) {
  static const struct {
    int bit;
    const char *tag;
  } kTags[] = {{1, "b"}, {2, "i"}, {4, "u"}, {8, "s"}};
  QString result = text;
  // Each pass wraps the previous result, so the table order is the nesting order. Bits 5 (1 + 4)
  // put b around the text and then u around that; bits outside the table are ignored.
  for (const auto &tag : kTags) {
    if (!(styleBits & tag.bit)) continue;
    const QString name = QLatin1String(tag.tag);
    result = QLatin1Char('<') + name + QLatin1Char('>') + result + QStringLiteral("</") + name +
             QLatin1Char('>');
  }
  return result;
}
