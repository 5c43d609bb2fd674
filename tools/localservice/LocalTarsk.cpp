/*
 * Builds the messages of a demo market board and holds them in memory for clients to fetch.
 * Request contents are worked out from small tables and a running index, and timed events carry on
 * the index where the fixed history ends. History, events and users' messages share one list that
 * only grows: a withdrawal is a further message, not a removal. One mutex covers that list, the
 * step counter and the record of requests open to withdrawal.
 */
#include "tools/localservice/LocalTarsk.h"

#include <QString>
#include <algorithm>
#include <iterator>

#include "catalogs/UnitCatalogID.h"
#include "connection/UnitOvantMsgStream.h"
#include "connection/UnitOvantProtocol.h"
#include "core/base/UnitStrUtils.h"
#include "terminal/UnitBaseRequest.h"
#include "terminal/UnitTarskContent.h"
#include "tests/peers/CatalogMessageBuilder.h"
#include "tools/localservice/LocalDirectory.h"

namespace {

struct TNamed {
  std::int32_t Id;
  const char *Name;
};

// The demo traders (the directory's people), the products, bases and regions they trade.
const std::int32_t kTraders[] = {20001, 20002, 20003, 20005, 20007, 20008, 20010, 20011};
// Matched to kTraders by position, so both arrays must keep the same length and order.
const char *const kTraderNames[] = {"Иванов Иван Петрович",   "Петрова Анна Сергеевна",
                                    "Сидоров Олег Викторович", "Смирнов Алексей Игоревич",
                                    "Васильев Дмитрий Олегович", "Морозова Ольга Павловна",
                                    "Фёдорова Татьяна Ивановна", "Волков Андрей Степанович"};
// Requests pick entries by index modulo the table size. Adding or moving one changes what fixed
// requests say under their old numbers, and a client already holding those numbers does not get
// them again from SinceNumbers.
const TNamed kProducts[] = {{4001, "Пшеница 3 класса"}, {4002, "Пшеница 4 класса"},
                            {4003, "Ячмень фуражный"},   {4004, "Овёс"},
                            {4005, "Кукуруза"},          {4006, "Горох"}};
const TNamed kBases[] = {{1, "Самовывоз"}, {2, "С НДС"}, {3, "Франко-элеватор"}, {4, "ЖД"}};
const TNamed kRegions[] = {{1, "Омская область"}, {2, "Алтайский край"}};
const char *const kComments[] = {
    "Качество подтверждено протоколом лаборатории.",
    "Оплата по факту выгрузки, торг уместен.",
    "Отгрузка \"с колёс\", объём <b>до 1000 т</b> & более по договорённости.",
    "Урожай этого года, влажность 13%.",
    "Срочно! Цена действует до конца недели.",
    "Возможна отсрочка платежа.",
};

constexpr std::int32_t kRequestStep = 97 * 60;  // the fixed requests are this far apart
constexpr std::int32_t kWeek = 7 * 86400;
constexpr std::uint8_t kBuyKind = 21, kSaleKind = 22, kSubKind = 6;

QString Utf(const char *text) { return QString::fromUtf8(text); }

QString Ref(std::int32_t catalog, std::int32_t id) {
  return QStringLiteral("%1:%2").arg(catalog).arg(id);
}

QByteArray Int32(std::int32_t value) { return PeerUnits::Int32(value); }

// The request the i-th step of a trader posts.
QByteArray RequestBody(int i, std::int32_t trader, const char *traderName, std::uint8_t side) {
  const TNamed &product = kProducts[i % std::size(kProducts)];
  const TNamed &region = kRegions[i % std::size(kRegions)];
  const TNamed &basis = kBases[i % std::size(kBases)];
  TTarskContent c;
  c.AuthorRef = Ref(cidUsers, trader);
  c.AuthorName = Utf(traderName);
  c.ToolRef = Ref(cidTarskProducts, product.Id);
  c.ToolName = Utf(product.Name);
  c.Properties = {{QStringLiteral("float"), QStringLiteral("Влажность"), QStringLiteral("moisture"),
                   {}, QString::number(12 + i % 4) + QStringLiteral(",5")}};
  c.RegionRef = Ref(cidRegions, region.Id);
  c.RegionName = Utf(region.Name);
  c.TagRefs = Ref(cidTarskBasises, basis.Id);
  c.TagCaptions = Utf(basis.Name);
  c.Side = side == kBuyKind ? opBuy : opSale;
  // For i = 109 the product 4033 wraps to 33, giving 11033; the whole-number division below makes
  // that 122.
  c.RoublePrice = QString::number(11000 + (i * 37) % 4000);
  c.CurrencyPrice = QString::number((11000 + (i * 37) % 4000) / 90);
  c.Volume = QString::number(100 * (1 + i % 20));
  c.Comment = Utf(kComments[i % std::size(kComments)]);
  // Encoded before the size is taken, because the length field must count the encoded bytes that
  // follow.
  const QByteArray content = WideToAnsi1251(WriteTarskContent(c));
  return QByteArray("\x02\x01", 2) + char(kSubKind) + char(side) + Int32(0) +
         Int32(std::int32_t(content.size())) + content;
}

QByteArray WithdrawalBody(std::int32_t serverId, std::int32_t number) {
  return QByteArray("\x02\x01", 2) + char(kSubKind) + char(bkDelete) + QByteArray("\x02\x01", 2) +
         char(kSubKind) + char(kSaleKind) + Int32(serverId) + Int32(number);
}

}  // namespace

void AddTarskCatalogs(CatalogMessageBuilder &records) {
  using B = CatalogMessageBuilder;
  for (const TNamed &p : kProducts)
    records.Element(
        B::Insert, cidTarskProducts, p.Id, Utf(p.Name),
        QStringLiteral("<tag name=\"moisture\" caption=\"Влажность\" type=\"interval\"/>"));
  for (const TNamed &b : kBases) records.Element(B::Insert, cidTarskBasises, b.Id, Utf(b.Name));
  // The dollar's rate, by which the terminal converts a price given in one currency.
  records.Element(B::Insert, cidCurrency, 840, QStringLiteral("USD"),
                  QStringLiteral("<iso_number>840</iso_number><iso_minor_unit>2</iso_minor_unit>"
                                 "<iso_text>USD</iso_text><symbol>$</symbol>"
                                 "<major_unit_name>доллар США</major_unit_name>"
                                 "<exchange_rate>92,50</exchange_rate>"));
}

TLocalTarsk::TLocalTarsk(std::int32_t startTime) {
  for (int i = 0; i < kTarskFixedRequests; ++i) {
    const std::size_t t = std::size_t(i) % std::size(kTraders);
    const std::uint8_t side = (i / 3) % 2 ? kSaleKind : kBuyKind;
    const std::int32_t number = i + 1;
    // Several ages: a week or a month to live, the oldest already over.
    const std::int32_t lifetime = i % 4 ? 30 * 86400 : kWeek;
    // The first request is 300 steps of 5820 seconds old, about 20 days, and the last is one step
    // old. A week is just under 104 steps, so week-long requests up to number 197 have run out at
    // the start, while the 30-day ones still stand.
    messages_.push_back({kTarskServerId, number, kTraders[t], TypeWord(),
                         startTime - (kTarskFixedRequests - i) * kRequestStep, lifetime,
                         RequestBody(i, kTraders[t], kTraderNames[t], side)});
    standing_.push_back({kTraders[t], kTarskServerId, number});
  }
}

std::int32_t TLocalTarsk::TypeWord() {
  return MakeMsgType(kTarskBoard, mbBoard);
}

// The bound is inclusive: a client asking from the date of its last message gets that message
// again.
std::vector<PeerUnits::Message> TLocalTarsk::SinceTime(std::int32_t time) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<PeerUnits::Message> out;
  std::copy_if(messages_.begin(), messages_.end(), std::back_inserter(out),
               [time](const PeerUnits::Message &m) { return m.Date >= time; });
  return out;
}

std::vector<PeerUnits::Message> TLocalTarsk::SinceNumbers(
    const std::vector<std::pair<std::int32_t, std::int32_t>> &known) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<PeerUnits::Message> out;
  for (const PeerUnits::Message &m : messages_) {
    const auto server = std::find_if(known.begin(), known.end(),
                                     [&m](const auto &k) { return k.first == m.ServerId; });
    // A server absent from known counts as wholly new, so an empty list fetches everything. With
    // {3, 298} the client gets 299 and 300 of server 3 and all messages of other servers. Numbers
    // must grow within a server, or a late low one is skipped.
    if (server == known.end() || m.Number > server->second) out.push_back(m);
  }
  return out;
}

PeerUnits::Message TLocalTarsk::NextEvent(std::int32_t number, std::int32_t date) {
  std::lock_guard<std::mutex> lock(mutex_);
  const int step = step_++;
  // Eight traders against a cycle of three give each trader three turns in 24 steps: the first
  // posts at steps 0 and 16 and withdraws at step 8.
  const std::size_t t = std::size_t(step) % std::size(kTraders);
  PeerUnits::Message m{kLocalServerId, number, kTraders[t], TypeWord(), date, 30 * 86400, {}};
  // Every third step a trader withdraws his oldest request still standing.
  const auto own = std::find_if(standing_.begin(), standing_.end(),
                                [&](const TStanding &s) { return s.Trader == kTraders[t]; });
  // A trader with nothing left to withdraw posts instead.
  if (step % 3 == 2 && own != standing_.end()) {
    m.Value = 0;
    // Built before the erase, which makes own invalid.
    m.Text = WithdrawalBody(own->ServerId, own->Number);
    standing_.erase(own);
  } else {
    // Step 0 uses index 300: the first product at 14100 roubles.
    m.Text = RequestBody(kTarskFixedRequests + step, kTraders[t], kTraderNames[t],
                         step % 2 ? kSaleKind : kBuyKind);
    standing_.push_back({kTraders[t], kLocalServerId, number});
  }
  // A withdrawn request stays in the list ahead of its withdrawal, so a later fetch can return
  // both, in that order.
  messages_.push_back(m);
  return m;
}

// Stores the message without checking its type, so the caller must pass just this board's
// messages. It leaves standing_ alone, so NextEvent never withdraws a user's request.
void TLocalTarsk::Keep(const PeerUnits::Message &m) {
  std::lock_guard<std::mutex> lock(mutex_);
  messages_.push_back(m);
}
