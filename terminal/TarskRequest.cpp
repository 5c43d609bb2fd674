/*
 * Turns a request's content text into fields, catalog links and message bytes. ReadContentAuthor
 * does the parsing for ReadContent, ParseBody and ReadRow: it fills the plain fields and leaves in
 * read_ the references and properties that need a catalog. Place later resolves those, hands read_
 * to the terminal and enters the request in the lists. WriteBody and GetInsertValues work from
 * Content, which an active request gives up in Stored or Place; Assign then fetches it through the
 * bridge.
 */
#include "terminal/TarskRequest.h"

#include <QVarLengthArray>

#include <cmath>

#include "catalogs/UnitBaseCatalog.h"
#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogElement.h"
#include "catalogs/UnitCatalogID.h"
#include "connection/UnitOvantMsgStream.h"
#include "core/base/Exception.h"
#include "core/base/UnitStrUtils.h"
#include "terminal/UnitBaseElements.h"
#include "terminal/UnitBoardXmlReader.h"
#include "terminal/UnitTarskContent.h"
#include "terminal/UnitTerminalBridge.h"

using UnitKeyValue::TKeyObj;
using UnitKeyValue::TKeyValue;

namespace {

// Rounds to the nearest hundredth, halves away from zero: 12.346 becomes 1235 / 100 = 12.35.
double RoundedToCents(double value) {
  return std::round(value * 100.0) / 100.0;
}

// When just one price is given, the other is marked as derived: rouble 0 with currency 150 gives
// poRoubleDerived. Both set and both zero share one value.
std::uint8_t PriceOriginOf(double rouble, double currency) {
  if (rouble != 0 && currency != 0) return poBothOrNeither;
  if (currency != 0) return poRoubleDerived;
  if (rouble != 0) return poCurrencyDerived;
  return poBothOrNeither;
}

// The catalog's element of the reference when it belongs to that catalog.
TBaseElement *FindIn(const TBaseTerminal &terminal, QStringView ref, std::int32_t catalogId) {
  // The catalog part of the reference is checked before the lookup, so a reference into another
  // catalog counts as not found.
  TBaseCatalogClient *client = terminal.CatalogClient();
  if (!client || ref.isEmpty() || RefCatalogId(ref) != catalogId) return nullptr;
  return client->FindElementByRef(ref.toString());
}

}  // namespace

// What Place looks up of the read content, its texts one after another in one string: a
// fetch's hundred thousand of these are freed long after their read, and a string each
// was a free each of memory gone cold.
struct TTarskReadLeftover : TLoaderLeftover {
  // Offsets and not pointers, so a slice stays valid when Texts reallocates. A view made from it
  // lives only as long as Texts does.
  struct TSlice {
    qsizetype From = 0, Size = 0;
  };
  struct TProperty {
    QString Type;
    TSlice Caption, Key, ExKey, Text;
  };

  explicit TTarskReadLeftover(const TTarskContent &c) {
    // The lengths are summed first so that Texts is allocated once. References of 5 and 3
    // characters become the slices {0, 5} and {5, 3}.
    qsizetype size = c.ToolRef.size() + c.OriginRef.size() + c.RegionRef.size();
    for (const TTarskProperty &p : c.Properties)
      size += p.Caption.size() + p.Key.size() + p.ExKey.size() + p.Text.size();
    Texts.reserve(size);
    ToolRef = Add(c.ToolRef);
    OriginRef = Add(c.OriginRef);
    RegionRef = Add(c.RegionRef);
    for (const TTarskProperty &p : c.Properties)
      Properties.push_back({p.Type, Add(p.Caption), Add(p.Key), Add(p.ExKey), Add(p.Text)});
  }

  QStringView View(TSlice slice) const { return QStringView(Texts).mid(slice.From, slice.Size); }
  QString Text(TSlice slice) const { return View(slice).toString(); }

  QString Texts;
  TSlice ToolRef, OriginRef, RegionRef;
  // Products carry a handful of properties: room for them without a list of their own.
  QVarLengthArray<TProperty, 4> Properties;

 private:
  TSlice Add(const QString &text) {
    const TSlice slice{Texts.size(), text.size()};
    Texts += text;
    return slice;
  }
};

TTarskRequest::TTarskRequest(TBaseTerminal *owner) : TBaseRequest(owner) {}

// Defined here, where TTarskReadLeftover is complete; the header only declares it, and unique_ptr
// needs the full type to delete it.
TTarskRequest::~TTarskRequest() = default;

void TTarskRequest::Assign(const TBaseRequest &source) {
  TBaseRequest::Assign(source);
  // A source of another request type gives only its base fields. The names, Values and read_ are
  // not copied here: they come from reading Content and from Place.
  const auto *tarsk = dynamic_cast<const TTarskRequest *>(&source);
  if (!tarsk) return;
  CurrencyPrice = tarsk->CurrencyPrice;
  PriceOrigin = tarsk->PriceOrigin;
  RegionId = tarsk->RegionId;
  // An active request keeps its content in the database only.
  Content = tarsk->Content;
  if (Content.isEmpty() && Owner() && Owner()->Bridge())
    Content = Owner()->Bridge()->GetContent(source.ServerId, source.Number);
}

const UnitKeyValue::TKeyList *TTarskRequest::ProductKeys(const TBaseElement *) const {
  return nullptr;
}

// Only the text changes; the fields keep their old values until ReadContent runs.
void TTarskRequest::SetContent(const TTarskContent &content) {
  Content = WriteTarskContent(content);
}

void TTarskRequest::ReadContent() {
  ReadContentAuthor();
}

QString TTarskRequest::ReadContentAuthor() {
  // Dropped first, so that a read that throws leaves Place nothing from an earlier content.
  read_.reset();
  const TBoardXmlReader *reader = Owner() ? Owner()->BoardXml.Get() : nullptr;
  if (!reader) throw Exception(QStringLiteral("Нет средства чтения содержания заявки"));
  TTarskContentNumbers numbers;
  // Parsing comes before the first assignment, so content that does not parse leaves the fields
  // below unchanged.
  TTarskContent content = ReadTarskShownContent(*reader, Content, numbers);
  AuthorName = content.AuthorName;
  ToolName = content.ToolName;
  RegionName = content.RegionName;
  OriginName = content.OriginName;
  Volume = numbers.Volume;
  Price = numbers.RoublePrice;
  CurrencyPrice = numbers.CurrencyPrice;
  PriceOrigin = PriceOriginOf(Price, CurrencyPrice);
  SetTagsText(content.TagRefs);
  PostToSites = content.PostToSites;
  // A content without a side keeps the current Operation, which lets ParseBody fall back on the
  // body's kind.
  if (content.Side != opUnspecified) Operation = content.Side;
  Comment = content.Comment;
  // The leftover copies its texts and does not hold the author reference, so that one can be moved
  // out afterwards.
  read_ = std::make_unique<TTarskReadLeftover>(content);
  return std::move(content.AuthorRef);
}

bool TTarskRequest::ParseBody(const QByteArray &body, MsgRef &reference) {
  ParseError.clear();
  reference = MsgRef{};
  try {
    // Each read moves the cursor on, so the order of the reads is the layout of the body: header,
    // a number that is skipped, content, reference.
    std::int64_t cursor = 0;
    const MsgBodyHeader header = MsgBodyHeader::FromWord(BufReadHeader(body, cursor));
    if (header.Format != 2 || header.Flag >= 2)
      throw Exception(QStringLiteral("Неизвестный формат заявки %1").arg(header.Format));
    BufReadInt(body, cursor);
    const QByteArray content = BufReadString(body, cursor);
    // The limit applies to the bytes before they are converted: 65536 pass, 65537 are refused.
    if (content.size() > kTarskContentMaxBytes)
      throw Exception(QStringLiteral("Слишком длинное содержание заявки"));
    reference = BufReadMsgRef(body, cursor);
    Content = AnsiToWide1251(content);
    // The operation the content names wins over the body's side.
    Operation = opUnspecified;
    const QString author = ReadContentAuthor();
    // Any kind other than BuyBodyKind counts as a sale.
    if (Operation == opUnspecified)
      Operation = header.Kind == Owner()->BuyBodyKind ? opBuy : opSale;
    // The sender is the author: a content that names somebody else is forged.
    if (!author.isEmpty() && (RefCatalogId(author) != cidUsers || RefElementId(author) != SenderId))
      throw Exception(QStringLiteral("Автор %1 не отправитель %2").arg(author).arg(SenderId));
    return true;
  } catch (const std::exception &e) {
    ParseError = QString::fromUtf8(e.what());
    return false;
  }
}

bool TTarskRequest::WriteBody(TOvantMsgStream &stream,
                              const std::optional<MsgRef> &reference) const {
  const std::uint8_t side = Operation == opBuy ? Owner()->BuyBodyKind : Owner()->SaleBodyKind;
  switch (Status()) {
    case rsSaved:
    case rsSending:
    case rsSendFailed:
      // Format 2 with flag 1 is within what ParseBody accepts, and the zero fills the number it
      // skips.
      stream.WriteHeader(2, 1, Owner()->BodySubKind, side);
      stream.WriteInt(0);
      stream.WriteString(WideToAnsi1251(Content));
      if (reference && IsMsgRefValid(*reference)) WriteMsgRef(stream, reference);
      return true;
    case rsToDelete:
    case rsDeleteSending:
    case rsDeleteFailed:
      // A deletion carries two headers, the delete one and then the one with the request's side,
      // followed by the two numbers that identify the request instead of its content.
      stream.WriteHeader(2, 1, Owner()->BodySubKind, bkDelete);
      stream.WriteHeader(2, 1, Owner()->BodySubKind, side);
      stream.WriteInt(ServerId);
      stream.WriteInt(Number);
      return true;
    // In other states nothing is written, and false tells the caller there is no body.
    default:
      return false;
  }
}

void TTarskRequest::ReadRow(const TBridgeSelect &row) {
  TBaseRequest::ReadRow(row);
  PriceOrigin = std::uint8_t(row.FieldAsInteger(rcAutoCalculate));
  RegionId = row.FieldAsInteger(rcRegion);
  CurrencyPrice = row.FieldAsFloat(rcPriceInValute);
  Content = row.FieldAsString(rcContent);
  // Without content the column values stand. Otherwise ReadContent replaces the prices and
  // PriceOrigin with those of the content, while RegionId stays as the column gave it.
  if (Content.isEmpty()) return;
  // A stored content that no longer reads leaves the columns as they are.
  try {
    ReadContent();
  } catch (const std::exception &) {
    read_.reset();
  }
}

void TTarskRequest::Stored() {
  // The database holds it; an active request keeps it nowhere else (see Place).
  if (IsActive()) Content.clear();
}

// Content goes out as it stands, so the values must be gathered before an active request gives it
// up. The currency price is rounded only for the row; the field keeps its precision.
void TTarskRequest::GetInsertValues(TSqlParams &values) const {
  TBaseRequest::GetInsertValues(values);
  values[rcAutoCalculate] = int(PriceOrigin);
  values[rcRegion] = RegionId;
  values[rcPriceInValute] = RoundedToCents(CurrencyPrice);
  values[rcContent] = Content;
}

void TTarskRequest::Place() {
  // Makes a repeated call harmless: the request is not listed twice.
  if (Placed()) return;
  TBaseTerminal &terminal = *Owner();
  if (read_) {
    const TTarskReadLeftover &r = *read_;
    // ToolId stays 0 unless the product is found, so it is set exactly when Tool is.
    ToolId = 0;
    Tool = FindIn(terminal, r.View(r.ToolRef), terminal.ProductCatalogId);
    if (Tool) ToolId = RefElementId(r.View(r.ToolRef));
    UnmatchedProperties.clear();
    Values.Clear();
    const UnitKeyValue::TKeyList *keys = Tool ? ProductKeys(Tool) : nullptr;
    for (const TTarskReadLeftover::TProperty &p : r.Properties) {
      const QString text = r.Text(p.Text);
      if (Tool) {
        TKeyObj *key = keys ? keys->FindByName(r.Text(p.Key)) : nullptr;
        // A known product takes only properties its key list defines. ProductKeys returns null in
        // this class, so Values stays empty unless a subclass supplies the keys.
        if (!key) continue;
        // An option stores its ExKey as the value and a float its parsed number, with 0 as the
        // default; other types store the text. The text is kept beside the value in each case.
        QVariant value = text;
        if (p.Type == QLatin1String("option"))
          value = r.Text(p.ExKey);
        else if (p.Type == QLatin1String("float"))
          value = StrToFloatDefLoose(text, 0);
        Values.Add(std::make_unique<TKeyValue>(key, value, text));
      } else if (p.Caption.Size > 0 && !text.isEmpty()) {
        if (!UnmatchedProperties.isEmpty()) UnmatchedProperties += u' ';
        // Without a product, the properties are kept as readable text such as A="1" B="2". The
        // two-argument arg() fills both places in one pass, so a %2 inside a caption is not
        // replaced.
        UnmatchedProperties += QStringLiteral("%1=\"%2\"").arg(r.Text(p.Caption), text);
      }
    }
    OriginElement = FindIn(terminal, r.View(r.OriginRef), cidRegions);
    RegionElement = FindIn(terminal, r.View(r.RegionRef), cidRegions);
    // r refers into read_, so it is handed over only after the last lookup.
    terminal.DropLeftover(std::move(read_));
  }
  // The lists come after the lookups, so the request enters them with its product and regions
  // resolved.
  PlaceInLists();
  if (IsActive()) Content.clear();
}
