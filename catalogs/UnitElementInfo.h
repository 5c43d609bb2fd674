// Text routines behind an element's information page: the placeholders of a description,
// the captions that stand for element references, and the small HTML helpers of styled
// captions. Widget-free, so the directory window and the information frame share them.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

class QColor;
class TBaseCatalogClient;

// Every "__USER_ID__", "__CAT_ID__" and "__ELEMENT_ID__" becomes the given number in
// decimal; "__SESSION_ID__" becomes webId only inside an https address of serviceHosts
// (and nothing elsewhere).
QString ReplaceElementPlaceholders(QString content, std::int32_t userId, std::int32_t catalogId,
                                   std::int32_t elementId, std::uint32_t webId,
                                   const QStringList &serviceHosts);

// The captions of the elements referred to in text ("catalog:key", several separated by
// ","). A single region under a region reads "parent / region"; otherwise ", " joins them.
QString ReferenceCaptions(TBaseCatalogClient &client, const QString &valueName,
                          const QString &text);

// "RRGGBB", upper case, alpha dropped.
QString ColorToHtmlHex(const QColor &colour);

// Font style bits (bold 1, italic 2, underline 4, strike-out 8) as tags around text,
// bold innermost and strike-out outermost. The text is inserted as it stands.
QString WrapFontStyleTags(const QString &text, int styleBits);
