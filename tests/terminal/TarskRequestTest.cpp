// The market's request: its content and message body both ways, what the reader refuses,
// the withdrawal body, and its row of REQUESTS.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "core/base/Exception.h"
#include "tests/peers/MessageServerPeer.h"
#include "tests/terminal/TarskContentOfNodes.h"
#include "tests/terminal/TarskFixture.h"

namespace {

// Exercises the market request between its content, its message body, the model and the database.
// Body assembles raw bytes by hand, so the reader and writer are checked against a layout and not
// just against each other. Received makes a free request with a known sender, which ParseBody
// needs in order to judge the author; Take then moves it into the model, after which only the
// returned pointer may be used. The tests go from posting and parsing through refusals and
// withdrawal to a stored row read back, and two of them compare a direct reading with a slower
// reference one.
QByteArray Int32(std::int32_t value) {
  return PeerUnits::Int32(value);
}

// Lays out a posted body: four header bytes, a zero where a reference would stand, the content's
// length in bytes, then the content. The header is cut at exactly four bytes, so it needs no
// terminator but must have that many. The content has to be in its ANSI encoding already, because
// the length counts bytes and not characters.
QByteArray Body(const char *header, const QByteArray &content, const QByteArray &tail = {}) {
  return QByteArray(header, 4) + Int32(0) + Int32(std::int32_t(content.size())) + content + tail;
}

class TarskRequestTest : public TarskTest {
 protected:
  // The sender is set before any parsing, as a body whose author is someone else is refused. The
  // cast holds because the fixture's terminal creates TestTarskRequest objects; release hands the
  // ownership over to the new pointer.
  std::unique_ptr<TTarskRequest> Received(std::int32_t sender) {
    std::unique_ptr<TBaseRequest> request = terminal.NewUnownedRequest();
    request->SenderId = sender;
    return std::unique_ptr<TTarskRequest>(static_cast<TTarskRequest *>(request.release()));
  }
  // Takes the request into the model as the loader hands it over; the model's one.
  TTarskRequest *Take(std::unique_ptr<TTarskRequest> request, std::int32_t number) {
    // Server and number form the key FindRequest looks up at the end, so they must be set before
    // the batch is taken. The batch carries the terminal's current generation, as a loader's
    // would.
    request->ServerId = 1;
    request->Number = number;
    request->SetStatus(rsActive);
    TRequestBatch batch;
    batch.Generation = terminal.Generation();
    batch.Items.push_back({std::move(request), 0, 0, 0});
    terminal.TakeBatch(std::move(batch));
    return static_cast<TTarskRequest *>(terminal.FindRequest(1, number));
  }

  // Reads contents directly in the tests; the terminal parses with the reader its own fixture
  // installs.
  TForumsBoardXmlReader reader;
};

// Each content is posted, parsed back and compared field by field, then taken into the model,
// where its references become directory elements.
TEST_F(TarskRequestTest, ContentAndBodyRoundTrips) {
  // Leaves product, region, prices and tags empty, so the empty form of each of them makes the
  // round trip too.
  TTarskContent minimal;
  minimal.AuthorRef = Ref(cidUsers, kStranger);
  minimal.AuthorName = QStringLiteral("Сидоров");
  minimal.Side = opBuy;
  minimal.Comment = QStringLiteral("две строки\r\nвторая");
  TTarskContent foreignProduct = FullContent(kStranger, QStringLiteral("ячмень"));
  // Points the product at another catalog while keeping the properties, which then have no
  // definitions to be matched with.
  foreignProduct.ToolRef = Ref(cidCurrency, 1);
  struct Case {
    TTarskContent content;
    std::optional<MsgRef> reference;
  } cases[] = {
      // A comment that tries to end itself, name another author and keep the request
      // off the sites.
      {FullContent(kStranger, QStringLiteral("Цена \"договорная\" <b>&amp; & < > '</comment>"
                                             "</body><author><id>2:501</id></author>"
                                             "<body><onlyforterminal>True</onlyforterminal>")),
       MsgRef{3, 1, 77}},
      {minimal, std::nullopt},
      {foreignProduct, MsgRef{2, 2, 5}},
  };
  // Raised before each use, so the three cases become requests 101, 102 and 103; the checks after
  // the loop look up 101 and 103 by these numbers.
  std::int32_t number = 100;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.content.Comment.toStdString());
    const QByteArray body = PostedBody(terminal, c.content, c.reference);
    std::unique_ptr<TTarskRequest> parsed = Received(kStranger);
    MsgRef reference;
    ASSERT_TRUE(parsed->ParseBody(body, reference)) << parsed->ParseError.toStdString();
    // The text must survive unchanged, not just its meaning: the same string is later compared
    // with what the database returns.
    EXPECT_EQ(parsed->Content, WriteTarskContent(c.content));
    EXPECT_EQ(ReadTarskContent(reader, parsed->Content), c.content);
    EXPECT_EQ(reference.Kind, c.reference ? c.reference->Kind : 0);
    EXPECT_EQ(reference.Number, c.reference ? c.reference->Number : 0);
    EXPECT_EQ(parsed->Operation, c.content.Side);
    EXPECT_EQ(parsed->Comment, c.content.Comment);
    EXPECT_EQ(parsed->TagsText(), c.content.TagRefs);
    EXPECT_EQ(parsed->PostToSites, c.content.PostToSites);
    EXPECT_EQ(parsed->AuthorName, c.content.AuthorName);
    // The default of 0 covers the minimal content, whose price is an empty string.
    EXPECT_DOUBLE_EQ(parsed->Price, StrToFloatDefLoose(c.content.RoublePrice, 0));

    // Moves parsed away, so everything about the free request has to be checked above this line.
    TTarskRequest *placed = Take(std::move(parsed), ++number);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->Author, directory.User(kStranger));
    EXPECT_TRUE(placed->Content.isEmpty());  // active: kept in the database only
    const bool tarskProduct = RefCatalogId(c.content.ToolRef) == cidTarskProducts;
    EXPECT_EQ(placed->ToolId, tarskProduct ? kWheat : 0);
    EXPECT_EQ(placed->Tool != nullptr, tarskProduct);
    EXPECT_EQ(placed->RegionElement != nullptr, !c.content.RegionRef.isEmpty());
    EXPECT_EQ(placed->OriginElement != nullptr, !c.content.OriginRef.isEmpty());
  }
  const auto *full = static_cast<TTarskRequest *>(terminal.FindRequest(1, 101));
  EXPECT_DOUBLE_EQ(full->Price, 9000.5);
  EXPECT_DOUBLE_EQ(full->CurrencyPrice, 100.25);
  EXPECT_DOUBLE_EQ(full->Volume, 500);
  // The content gives both a rouble and a currency price, so neither was derived from the other.
  EXPECT_EQ(full->PriceOrigin, poBothOrNeither);
  EXPECT_EQ(full->RegionElement->GetCaption(), QStringLiteral("Ростовская область"));
  EXPECT_EQ(full->OriginElement->GetCaption(), QStringLiteral("Таганрог"));
  // The product's properties by their definitions; one the product does not define is left.
  ASSERT_EQ(full->Values.Count(), 2);
  // The text "13,5" becomes the number 13.5, while the joined text below still shows the comma as
  // typed. The third property, "mix", has no definition in the fixture's keys, hence the count of
  // two.
  EXPECT_DOUBLE_EQ(full->Values.Items(0)->AsFloat(), 13.5);
  EXPECT_EQ(full->Values.Items(1)->AsString(), QStringLiteral("c3"));
  EXPECT_EQ(full->Values.Join(QStringLiteral("; ")),
            QStringLiteral("Протеин=13,5; Класс=3 \"класс\""));
  // Not a product of the market: its properties stay text.
  const auto *foreign = static_cast<TTarskRequest *>(terminal.FindRequest(1, 103));
  EXPECT_EQ(foreign->Values.Count(), 0);
  EXPECT_EQ(foreign->UnmatchedProperties,
            QStringLiteral("Протеин=\"13,5\" Класс=\"3 \"класс\"\" Примесь=\"<2%\""));
}

// The content read straight from the walk is the one its nodes give, on the texts where
// the two could part: groups twice, values twice or missing, elements deeper or elsewhere,
// entities, quoted attributes, odd cases, refusals.
TEST_F(TarskRequestTest, ContentReadsAsItsNodesGiveIt) {
  // Two of these texts are read again by index after the loop, so a new one belongs behind them or
  // the indexes must follow.
  const QString texts[] = {
      WriteTarskContent(FullContent(kStranger, QStringLiteral("<&> \"x\""))),
      QStringLiteral("<author><name>a</name><id>2:1</id><id>2:2</id><name>b &amp; c</name>"
                     "<element><name>первая</name><id>1:5</id></element>"
                     "<element><id>1:6</id><name>вторая</name></element></author>"
                     "<author><name>c</name><tool><id>16:1</id></tool></author>"),
      QStringLiteral("<author><element><name>без id</name></element></author><author><id>2:3</id>"
                     "</author>"),
      QStringLiteral("<tool><name>t</name><element><id>3:1</id><name>o1</name></element>"
                     "<element><id>4:1</id><name>чужой</name></element>"
                     "<float caption=\"a\"\"b\" key='k1'>1,5</float>"
                     "<option caption='о' key=\"k&quot;2\" exkey=\"e&lt;\">x &gt; y</option>"
                     "<option key=\"k3\">без exkey</option><string exkey=\"no\">s</string>"
                     "<element><element><id>3:9</id></element></element><float/>"
                     "<id>16:2</id><url>http://a.invalid</url></tool>"
                     "<tool><id>16:3</id><string>ещё</string></tool>"),
      QStringLiteral("<body><comment>1</comment><comment>2</comment><theme>ПОКУПКА</theme>"
                     "<costrur>10</costrur><basisnames caption=\"x\">a, b</basisnames>"
                     "<basislist>18:1</basislist><onlyforterminal></onlyforterminal>"
                     "<element><id>3:7</id><name>r</name></element><element><id>3:8</id></element>"
                     "</body><body><theme>продажа</theme><theme>Покупка</theme><volume>5</volume>"
                     "<onlyforterminal>True</onlyforterminal><onlyforterminal/></body>"
                     "<body><theme>иначе</theme><comment/><comment>поздно</comment></body>"),
      QStringLiteral("<name>корень</name><id>2:9</id><comment>не в теле</comment>"
                     "<element><id>3:1</id><name>в корне</name></element>"
                     "<body><element><element><id>3:2</id></element></element>"
                     "<phone>1</phone><costusd caption=\"\">7</costusd></body>"),
      QStringLiteral("<body><theme exkey=\"buy\">Продажа</theme><comment>a &amp;amp; b</comment>"),
      QStringLiteral("<author><id>2:1</id></tool>"),
      QStringLiteral("<body><comment>без конца</body>"),
      QStringLiteral("<element>").repeated(kBoardXmlMaxDepth) +
          QStringLiteral("</element>").repeated(kBoardXmlMaxDepth),
      QString(),
  };
  for (const QString &text : texts)
    EXPECT_TRUE(content_of_nodes::SameAsOfNodes(reader, text)) << text.toStdString();
  // Not both refusing or both empty by mistake.
  EXPECT_EQ(ReadTarskContent(reader, texts[1]).OrgName, QStringLiteral("первая"));
  // The text has six property elements in its two tool groups, counting the empty float; five of
  // them are to be read.
  EXPECT_EQ(ReadTarskContent(reader, texts[3]).Properties.size(), 5u);
}

// Numbers as typed read as the full conversion reads them, the plain ones too that are
// read without it: same value to the bit (the sign of a zero too), same refusals.
TEST(TarskNumbers, LooseNumbersReadAsTheFullConversion) {
  // The reference conversion: spaces around the text are dropped, NULL counts as an accepted zero,
  // and a comma becomes a point before the full parse. So " 42 " gives 42, "13,5" gives 13.5, and
  // "1.2.3" is refused.
  const auto full = [](const QString &text, bool &ok) {
    QString normal = text.trimmed();
    if (normal == QLatin1String("NULL")) {
      ok = true;
      return 0.0;
    }
    normal.replace(u',', u'.');
    return normal.toDouble(&ok);
  };
  // Many texts sit at the edge of what a double holds exactly. 9007199254740993 is 2^53 + 1, which
  // has no double of its own, so a reading that adds up digits must still round as the full one
  // does.
  std::vector<QString> texts;
  for (const char *text : {"0",
                           "-0",
                           "00",
                           "007",
                           "-007",
                           "0.5",
                           "-0.5",
                           ".5",
                           "5.",
                           "-",
                           "",
                           ".",
                           "1e5",
                           "1.5e-3",
                           "123456789012345",
                           "1234567890123456",
                           "12345678901234567",
                           "9007199254740993",
                           "0.1",
                           "0.30000000000000004",
                           "99999999999999.9",
                           "0.000000000000001",
                           "13,5",
                           " 42 ",
                           "42 ",
                           "NULL",
                           " NULL ",
                           "1.2.3",
                           "--1",
                           "+1",
                           "inf",
                           "nan",
                           "1 000",
                           "12a",
                           "0x10"})
    texts.push_back(QString::fromLatin1(text));
  // Digits outside Latin-1 cannot pass through the char table above, so they are added as a wide
  // string.
  texts.push_back(QStringLiteral("١٢"));
  // The fixed seed makes a failure repeatable. Each round adds a fraction with 0 to 9 decimals
  // between minus and plus a million, and a whole number of up to 14 digits.
  std::mt19937 random(47);
  for (int i = 0; i < 20000; ++i) {
    const double number = std::uniform_real_distribution<double>(-1e6, 1e6)(random);
    texts.push_back(QString::number(number, 'f', int(random() % 10)));
    texts.push_back(QString::number(std::int64_t(random() % 100000000000000ull)));
  }
  for (const QString &text : texts) {
    bool ok = false;
    const double expected = full(text, ok);
    // Starts at a value hardly any text stands for, so a conversion that reports success without
    // writing its result is noticed.
    double value = -1;
    ASSERT_EQ(TryStrToFloatLoose(text, value), ok) << text.toStdString();
    // For a refused text only the refusal is compared, not what is left in value.
    if (!ok) continue;
    // NaN is unequal even to itself, so it cannot go through the equality check below.
    if (std::isnan(expected)) {
      ASSERT_TRUE(std::isnan(value)) << text.toStdString();
      continue;
    }
    ASSERT_EQ(value, expected) << text.toStdString();
    // 0.0 and -0.0 compare equal, so the sign bit is what tells "-0" from "0".
    ASSERT_EQ(std::signbit(value), std::signbit(expected)) << text.toStdString();
  }
}

// The first table holds bodies that must fail with a message, the second odd ones that must still
// be read, with the side and price expected of them.
TEST_F(TarskRequestTest, ReaderRefusesWhatDoesNotParseOrIsForged) {
  // Every refused body built on this one departs from a good content in a single respect, so the
  // refusal has to come from that respect.
  const QByteArray okContent = WideToAnsi1251(WriteTarskContent(FullContent(kStranger, {})));
  const QByteArray header = QByteArray("\x02\x01\x06\x16", 4);
  // The length field matches the data except in the cases about length itself. In "cut short" it
  // is computed from the shortened content, so the content's own reading has to refuse it. "Too
  // long" exceeds the limit by one byte.
  struct Case {
    const char *why;
    QByteArray body;
  } refused[] = {
      {"format 1", Body("\x01\x01\x06\x16", okContent)},
      {"flag 2", Body("\x02\x02\x06\x16", okContent)},
      {"short", QByteArray("\x02\x01\x06", 3)},
      {"length beyond the data", header + Int32(0) + Int32(4000) + okContent},
      {"negative length", header + Int32(0) + Int32(-5) + okContent},
      {"too long", Body("\x02\x01\x06\x16", QByteArray(kTarskContentMaxBytes + 1, 'x'))},
      {"groups crossed", Body("\x02\x01\x06\x16", "<author><id>2:503</id></tool>")},
      {"cut short", Body("\x02\x01\x06\x16", okContent.left(okContent.size() - 9))},
      {"another author",
       Body("\x02\x01\x06\x16", WideToAnsi1251(WriteTarskContent(FullContent(kUser, {}))))},
      {"an organisation as author", Body("\x02\x01\x06\x16", "<author><id>1:7</id></author>")},
  };
  for (const Case &c : refused) {
    // A new request for each body, so that an error text left by an earlier one cannot satisfy the
    // check.
    std::unique_ptr<TTarskRequest> request = Received(kStranger);
    MsgRef reference;
    EXPECT_FALSE(request->ParseBody(c.body, reference)) << c.why;
    EXPECT_FALSE(request->ParseError.isEmpty()) << c.why;
  }

  // The last header byte gives the side when there is no theme: 0x16 sale, 0x15 purchase. The
  // first row has a sale header and a purchase theme, and the theme wins. A price that is no
  // number, or NULL, gives 0 and does not refuse the body.
  struct Read {
    const char *kind;
    const char *content;
    std::uint8_t operation;
    double price;
  } read[] = {
      // Without an author element the sender is the author; the side from the theme in
      // any case, else from the body kind.
      {"\x02\x01\x06\x16", "<body><theme>ПОКУПКА</theme><costrur>9000,5</costrur></body>", opBuy,
       9000.5},
      {"\x02\x01\x06\x15", "<body><costrur>9000.5</costrur></body>", opBuy, 9000.5},
      {"\x02\x01\x06\x16", "<body><costrur>девять</costrur></body>", opSale, 0},
      {"\x02\x01\x06\x16", "<body><costrur>NULL</costrur></body>", opSale, 0},
  };
  for (const Read &r : read) {
    std::unique_ptr<TTarskRequest> request = Received(kStranger);
    MsgRef reference;
    // The literals are UTF-8 and are converted before Body measures them, since a Cyrillic letter
    // takes two bytes there and one in the ANSI text.
    ASSERT_TRUE(
        request->ParseBody(Body(r.kind, WideToAnsi1251(QString::fromUtf8(r.content))), reference))
        << r.content;
    EXPECT_EQ(request->Operation, r.operation) << r.content;
    EXPECT_DOUBLE_EQ(request->Price, r.price) << r.content;
    // These contents have a rouble price at most: with it the currency price counts as derived,
    // without it there is neither.
    EXPECT_EQ(request->PriceOrigin, r.price != 0 ? poCurrencyDerived : poBothOrNeither);
  }
}

// One request passes through three statuses, and the status alone decides what WriteBody produces:
// the content, nothing, or a withdrawal.
TEST_F(TarskRequestTest, BodiesByStatus) {
  std::unique_ptr<TTarskRequest> request = Received(kUser);
  request->SetContent(FullContent(kUser, QStringLiteral("x")));
  request->Operation = opSale;
  // Server and number do not appear in the posted body; they are set for the withdrawal, which
  // names the request by them.
  request->ServerId = 3;
  request->Number = 4567;
  TOvantMsgStream withReference;
  // A reference without a server id is not written.
  ASSERT_TRUE(request->WriteBody(withReference, MsgRef{2, 0, 9}));
  const QByteArray content = WideToAnsi1251(request->Content);
  // The reference has server id 0, so the body is the same as one posted without any reference.
  EXPECT_EQ(withReference.GetDataString(), Body("\x02\x01\x06\x16", content));
  // An active request writes nothing; the model sets "К удалению" first.
  request->SetStatus(rsActive);
  TOvantMsgStream none;
  // False must go with an untouched stream, so a caller never has a half-written body to send.
  EXPECT_FALSE(request->WriteBody(none, std::nullopt));
  EXPECT_EQ(none.Size(), 0);
  request->SetStatus(rsToDelete);
  TOvantMsgStream withdrawal;
  ASSERT_TRUE(request->WriteBody(withdrawal, std::nullopt));
  // The withdrawal's own header comes first, then the header of a sale request, as the request
  // would have been posted, then server 3 and number 4567. It carries no length and no content.
  EXPECT_EQ(withdrawal.GetDataString(),
            QByteArray("\x02\x01\x06\x18\x02\x01\x06\x16", 8) + Int32(3) + Int32(4567));
}

// Stores one active and one deleted request, reads the rows into new objects and takes them as an
// initial load.
TEST_F(TarskRequestTest, StoredRowReadsBackEveryColumn) {
  // The quotes, the semicolon and the dashes would end or alter a statement if the comment were
  // pasted into it as it is.
  const QString comment = QStringLiteral("д'Артаньян \"; DROP TABLE REQUESTS --");
  for (const std::int32_t status : {rsActive, rsDeleted}) {
    std::unique_ptr<TTarskRequest> request = Received(kStranger);
    MsgRef unused;
    // The fields are filled by parsing a posted body, as for a received request; those a body does
    // not carry are set by hand below.
    ASSERT_TRUE(request->ParseBody(PostedBody(terminal, FullContent(kStranger, comment)), unused));
    request->ServerId = 2;
    // The status doubles as the number, which keeps the two rows apart and lets the checks find
    // each by its status.
    request->Number = status;
    request->Date = kStart;
    request->Lifetime = 7 * kDay;
    request->RegionId = kRostov;
    request->Note = QStringLiteral("перезвонить");
    request->SetStatus(status);
    ASSERT_TRUE(terminal.Bridge()->StoreRequest(*request));
  }
  std::vector<std::unique_ptr<TBaseRequest>> rows;
  // Rows are only collected here; they go into the model in one batch once the reading is over.
  ASSERT_TRUE(terminal.Bridge()->ReadRequests([&](const TBridgeSelect &row) {
    rows.push_back(terminal.NewUnownedRequest());
    rows.back()->ReadRow(row);
    return true;
  }));
  ASSERT_EQ(rows.size(), 2u);
  TRequestBatch batch;
  batch.Generation = terminal.Generation();
  batch.InitialLoad = true;
  // Moves the requests out, leaving null pointers in rows; from here on the model's objects are
  // the ones to use.
  for (auto &row : rows) batch.Items.push_back({std::move(row), 0, 0, 0});
  terminal.TakeBatch(std::move(batch));
  for (const std::int32_t status : {rsActive, rsDeleted}) {
    const auto *read = static_cast<TTarskRequest *>(terminal.FindRequest(2, status));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->SenderId, kStranger);
    EXPECT_EQ(read->Operation, opSale);
    EXPECT_EQ(read->ToolId, kWheat);
    EXPECT_EQ(read->TagsText(), QStringLiteral("18:1,18:2"));
    EXPECT_EQ(read->Date, kStart);
    EXPECT_EQ(read->RegionId, kRostov);
    EXPECT_EQ(read->Lifetime, 7 * kDay);
    EXPECT_DOUBLE_EQ(read->Price, 9000.5);
    EXPECT_DOUBLE_EQ(read->CurrencyPrice, 100.25);
    EXPECT_DOUBLE_EQ(read->Volume, 500);
    EXPECT_EQ(read->PriceOrigin, poBothOrNeither);
    EXPECT_EQ(read->Comment, comment);
    EXPECT_EQ(read->Note, QStringLiteral("перезвонить"));
    EXPECT_FALSE(read->PostToSites);
    // A deleted request keeps its content at hand; an active one reads it when needed.
    EXPECT_EQ(read->Content.isEmpty(), status == rsActive);
    // The database gives the full content for both statuses, so an active request loses nothing by
    // not holding it in memory.
    EXPECT_EQ(terminal.Bridge()->GetContent(2, status),
              WriteTarskContent(FullContent(kStranger, comment)));
  }
}

}  // namespace
