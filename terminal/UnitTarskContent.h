// The content of a market request: what its author chose and typed, as the board
// dialect carries it between terminals, and its writer and reader. The writer escapes
// every value and attribute, so that a comment can neither hide the author, the product
// or the prices from other terminals nor add elements of its own.
#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <vector>

#include "terminal/UnitBaseRequest.h"

class TBoardXmlReader;

// One value of the product's property grid.
struct TTarskProperty {
  QString Type;  // "option", "float" or "string"
  QString Caption;
  QString Key;    // the property's key
  QString ExKey;  // "option": the chosen option's key
  QString Text;   // as typed, or the option's caption
  bool operator==(const TTarskProperty &) const = default;
};

// Element references are "catalog:element" texts; an empty one means not chosen.
struct TTarskContent {
  QString AuthorRef, AuthorName;
  QString OrgRef, OrgName;  // the author's organisation
  QString ToolRef, ToolName;
  std::vector<TTarskProperty> Properties;
  QString OriginRef, OriginName;  // the region of origin
  QString RegionRef, RegionName;
  QString TagCaptions;  // joined by ", "
  QString TagRefs;      // joined by ","
  std::uint8_t Side = opUnspecified;
  QString RoublePrice, CurrencyPrice, Volume;  // as typed
  QString Comment;
  bool PostToSites = true;
  bool operator==(const TTarskContent &) const = default;
};

inline constexpr char kOrgCaption[] = "Организация";
inline constexpr char kOriginCaption[] = "Регион происхождения";
inline constexpr char kRegionCaption[] = "Регион";
inline constexpr char kTagsCaption[] = "Признаки";

// The content text, without a declaration line, three blanks of indent, CR LF line ends.
QString WriteTarskContent(const TTarskContent &content);
// Throws Exception on a text the reader refuses.
TTarskContent ReadTarskContent(const TBoardXmlReader &reader, const QString &text);
// The prices and the volume as StrToFloatDefLoose reads them (0 by default).
struct TTarskContentNumbers {
  double RoublePrice = 0, CurrencyPrice = 0, Volume = 0;
  bool operator==(const TTarskContentNumbers &) const = default;
};
// What a request shows of its content, read as ReadTarskContent reads it but for the
// organisation and the tag captions, left out, and the prices and the volume, given as
// numbers in place of their texts: the loader reads a hundred thousand contents a fetch.
TTarskContent ReadTarskShownContent(const TBoardXmlReader &reader, const QString &text,
                                    TTarskContentNumbers &numbers);

// "NULL" is 0; "." and "," both read as the decimal separator. False for no number.
bool TryStrToFloatLoose(QStringView text, double &value);
double StrToFloatDefLoose(QStringView text, double defaultValue);
// The catalog of a reference text; 0 when it is none.
std::int32_t RefCatalogId(QStringView ref);
// The element id of a reference text; 0 when it is none.
std::int32_t RefElementId(QStringView ref);
