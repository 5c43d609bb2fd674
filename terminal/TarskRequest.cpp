#include "terminal/TarskRequest.h"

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

double RoundedToCents(double value) {
  return std::round(value * 100.0) / 100.0;
}

std::uint8_t PriceOriginOf(double rouble, double currency) {
  if (rouble != 0 && currency != 0) return poBothOrNeither;
  if (currency != 0) return poRoubleDerived;
  if (rouble != 0) return poCurrencyDerived;
  return poBothOrNeither;
}

// The catalog's element of the reference when it belongs to that catalog.
TBaseElement *FindIn(const TBaseTerminal &terminal, const QString &ref, std::int32_t catalogId) {
  TBaseCatalogClient *client = terminal.CatalogClient();
  if (!client || ref.isEmpty() || RefCatalogId(ref) != catalogId) return nullptr;
  return client->FindElementByRef(ref);
}

}  // namespace

// The read content, kept from the read to Place.
struct TTarskReadLeftover : TLoaderLeftover {
  TTarskContent C;
};

TTarskRequest::TTarskRequest(TBaseTerminal *owner) : TBaseRequest(owner) {}

TTarskRequest::~TTarskRequest() = default;

void TTarskRequest::Assign(const TBaseRequest &source) {
  TBaseRequest::Assign(source);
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

void TTarskRequest::SetContent(const TTarskContent &content) {
  Content = WriteTarskContent(content);
}

void TTarskRequest::ReadContent() {
  read_.reset();
  const TBoardXmlReader *reader = Owner() ? Owner()->BoardXml.Get() : nullptr;
  if (!reader) throw Exception(QStringLiteral("Нет средства чтения содержания заявки"));
  auto read = std::make_unique<TTarskReadLeftover>();
  read->C = ReadTarskContent(*reader, Content);
  const TTarskContent *c = &read->C;
  AuthorName = c->AuthorName;
  ToolName = c->ToolName;
  RegionName = c->RegionName;
  OriginName = c->OriginName;
  Volume = StrToFloatDefLoose(c->Volume, 0);
  Price = StrToFloatDefLoose(c->RoublePrice, 0);
  CurrencyPrice = StrToFloatDefLoose(c->CurrencyPrice, 0);
  PriceOrigin = PriceOriginOf(Price, CurrencyPrice);
  SetTagsText(c->TagRefs);
  PostToSites = c->PostToSites;
  if (c->Side != opUnspecified) Operation = c->Side;
  Comment = c->Comment;
  read_ = std::move(read);
}

bool TTarskRequest::ParseBody(const QByteArray &body, MsgRef &reference) {
  ParseError.clear();
  reference = MsgRef{};
  try {
    std::int64_t cursor = 0;
    const MsgBodyHeader header = MsgBodyHeader::FromWord(BufReadHeader(body, cursor));
    if (header.Format != 2 || header.Flag >= 2)
      throw Exception(QStringLiteral("Неизвестный формат заявки %1").arg(header.Format));
    BufReadInt(body, cursor);
    const QByteArray content = BufReadString(body, cursor);
    if (content.size() > kTarskContentMaxBytes)
      throw Exception(QStringLiteral("Слишком длинное содержание заявки"));
    reference = BufReadMsgRef(body, cursor);
    Content = AnsiToWide1251(content);
    // The operation the content names wins over the body's side.
    Operation = opUnspecified;
    ReadContent();
    if (Operation == opUnspecified)
      Operation = header.Kind == Owner()->BuyBodyKind ? opBuy : opSale;
    // The sender is the author: a content that names somebody else is forged.
    const QString &author = read_->C.AuthorRef;
    if (!author.isEmpty() && (RefCatalogId(author) != cidUsers || RefElementId(author) != SenderId))
      throw Exception(QStringLiteral("Автор %1 не отправитель %2").arg(author).arg(SenderId));
    KeepForPlace();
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
      stream.WriteHeader(2, 1, Owner()->BodySubKind, side);
      stream.WriteInt(0);
      stream.WriteString(WideToAnsi1251(Content));
      if (reference && IsMsgRefValid(*reference)) WriteMsgRef(stream, reference);
      return true;
    case rsToDelete:
    case rsDeleteSending:
    case rsDeleteFailed:
      stream.WriteHeader(2, 1, Owner()->BodySubKind, bkDelete);
      stream.WriteHeader(2, 1, Owner()->BodySubKind, side);
      stream.WriteInt(ServerId);
      stream.WriteInt(Number);
      return true;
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
  if (Content.isEmpty()) return;
  // A stored content that no longer reads leaves the columns as they are.
  try {
    ReadContent();
    KeepForPlace();
  } catch (const std::exception &) {
    read_.reset();
  }
}

void TTarskRequest::KeepForPlace() {
  // The rest is the request's own fields by now, or nothing anybody shows. Let go on the
  // thread that read it: a fetch's hundred thousand contents freed on the GUI thread kept
  // it waiting on the loader's allocator, and the loader on it.
  TTarskContent &c = read_->C;
  TTarskContent placing;
  placing.ToolRef = std::move(c.ToolRef);
  placing.Properties = std::move(c.Properties);
  placing.OriginRef = std::move(c.OriginRef);
  placing.RegionRef = std::move(c.RegionRef);
  c = std::move(placing);
}

void TTarskRequest::Stored() {
  // The database holds it; an active request keeps it nowhere else (see Place).
  if (IsActive()) Content.clear();
}

void TTarskRequest::GetInsertValues(TSqlParams &values) const {
  TBaseRequest::GetInsertValues(values);
  values[rcAutoCalculate] = int(PriceOrigin);
  values[rcRegion] = RegionId;
  values[rcPriceInValute] = RoundedToCents(CurrencyPrice);
  values[rcContent] = Content;
}

void TTarskRequest::Place() {
  if (Placed()) return;
  TBaseTerminal &terminal = *Owner();
  if (read_) {
    const TTarskContent &c = read_->C;
    ToolId = 0;
    Tool = FindIn(terminal, c.ToolRef, terminal.ProductCatalogId);
    if (Tool) ToolId = RefElementId(c.ToolRef);
    UnmatchedProperties.clear();
    Values.Clear();
    const UnitKeyValue::TKeyList *keys = Tool ? ProductKeys(Tool) : nullptr;
    for (const TTarskProperty &p : c.Properties) {
      if (Tool) {
        TKeyObj *key = keys ? keys->FindByName(p.Key) : nullptr;
        if (!key) continue;
        QVariant value = p.Text;
        if (p.Type == QLatin1String("option"))
          value = p.ExKey;
        else if (p.Type == QLatin1String("float"))
          value = StrToFloatDefLoose(p.Text, 0);
        Values.Add(std::make_unique<TKeyValue>(key, value, p.Text));
      } else if (!p.Caption.isEmpty() && !p.Text.isEmpty()) {
        if (!UnmatchedProperties.isEmpty()) UnmatchedProperties += u' ';
        UnmatchedProperties += QStringLiteral("%1=\"%2\"").arg(p.Caption, p.Text);
      }
    }
    OriginElement = FindIn(terminal, c.OriginRef, cidRegions);
    RegionElement = FindIn(terminal, c.RegionRef, cidRegions);
    terminal.DropLeftover(std::move(read_));
  }
  PlaceInLists();
  if (IsActive()) Content.clear();
}
