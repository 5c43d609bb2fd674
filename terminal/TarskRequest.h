// TTarskRequest: a request of the grain market. Beyond the plain request it carries its
// content (author, product and its property values, regions, side, prices, volume,
// comment, tags), reads and writes its message body, and maps onto every column of
// REQUESTS. Reading is split so that the loader thread does all the parsing: ParseBody
// and ReadRow read the content into the request's own fields, and Place, on the GUI
// thread, only looks up what it names in the catalogs.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>

#include "terminal/UnitBaseRequest.h"
#include "terminal/UnitKeyValue.h"

class TBaseElement;
struct TTarskContent;
struct TTarskReadLeftover;

// A longer content is refused: the dialog writes a few kilobytes at most.
inline constexpr int kTarskContentMaxBytes = 64 * 1024;

// Where the rouble and currency prices came from (RQ_AUTOCALCULATE).
inline constexpr std::uint8_t poCurrencyDerived = 1;
inline constexpr std::uint8_t poRoubleDerived = 2;
inline constexpr std::uint8_t poBothOrNeither = 4;
inline constexpr std::uint8_t poUnread = 5;

class TTarskRequest : public TBaseRequest {
 public:
  explicit TTarskRequest(TBaseTerminal *owner);
  ~TTarskRequest() override;

  void Assign(const TBaseRequest &source) override;
  void Place() override;
  void ReadRow(const TBridgeSelect &row) override;
  void GetInsertValues(TSqlParams &values) const override;
  void Stored() override;
  // The header, the content and the optional reference. The content must parse and name
  // no author but the sender (SenderId, set before): else false, with ParseError saying
  // why.
  bool ParseBody(const QByteArray &body, MsgRef &reference) override;
  bool WriteBody(TOvantMsgStream &stream, const std::optional<MsgRef> &reference) const override;

  // Sets the content from what the dialog chose (the text written from it).
  void SetContent(const TTarskContent &content);
  // Reads Content into the fields; throws Exception on a content that does not parse.
  void ReadContent();
  // The definitions of a product's properties; the product kind of the catalogs gives
  // them, none here.
  virtual const UnitKeyValue::TKeyList *ProductKeys(const TBaseElement *product) const;

  QString Content;  // dropped once an active request is placed
  UnitKeyValue::TKeyValueList Values;
  TBaseElement *RegionElement = nullptr;  // the catalog's
  TBaseElement *OriginElement = nullptr;  // the catalog's
  QString AuthorName, ToolName, RegionName, OriginName;
  QString UnmatchedProperties;
  double CurrencyPrice = 0;
  std::uint8_t PriceOrigin = poUnread;
  std::int32_t RegionId = 0;
  bool PostToSites = true;

 private:
  // ReadContent, giving the author reference the content names.
  QString ReadContentAuthor();

  // What the content names, kept from the read to Place.
  std::unique_ptr<TTarskReadLeftover> read_;
};
