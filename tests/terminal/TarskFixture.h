// A terminal of the grain market's requests (TTarskRequest) with the board dialect's reader
// installed, the products and regions of a small directory, and the contents the tests
// post: every field, Cyrillic, and the characters that could break a content or a
// statement.
#pragma once

#include "catalogs/UnitBaseCatalog.h"
#include "terminal/TarskRequest.h"
#include "terminal/UnitTarskContent.h"
#include "shell/UnitTerminalBoardXml.h"
#include "tests/terminal/TerminalFixture.h"

inline constexpr std::int32_t kWheat = 4001;  // a product with property definitions
inline constexpr std::int32_t kRostov = 61;
inline constexpr std::int32_t kTaganrog = 62;

// A product's property definitions, as the product kind of the catalogs will give them.
class TestTarskRequest : public TTarskRequest {
 public:
  using TTarskRequest::TTarskRequest;
  const UnitKeyValue::TKeyList *ProductKeys(const TBaseElement *) const override;
};

class TarskTerminal : public TestTerminal {
 public:
  TarskTerminal() : readerUp_(BoardXml, reader_) {
    keys_.Add(std::make_unique<UnitKeyValue::TKeyObj>(
        UnitKeyValue::TKeyObj{QStringLiteral("protein"), UnitKeyValue::kKeyInterval, {},
                              QStringLiteral("Протеин")}));
    keys_.Add(std::make_unique<UnitKeyValue::TKeyObj>(
        UnitKeyValue::TKeyObj{QStringLiteral("class"), UnitKeyValue::kKeyDropList,
                              QStringLiteral("classes"), QStringLiteral("Класс")}));
  }
  std::unique_ptr<TBaseRequest> CreateRequest() override {
    return std::make_unique<TestTarskRequest>(this);
  }
  const UnitKeyValue::TKeyList &Keys() const { return keys_; }
  bool RealLoader = false;  // from the next SetUser

 protected:
  std::unique_ptr<TProgressThread> CreateLoader() override {
    return RealLoader ? TBaseTerminal::CreateLoader() : TestTerminal::CreateLoader();
  }

 private:
  UnitKeyValue::TKeyList keys_{true};
  TForumsBoardXmlReader reader_;
  TWayUpInstall<TBoardXmlReader> readerUp_;
};

inline const UnitKeyValue::TKeyList *TestTarskRequest::ProductKeys(const TBaseElement *) const {
  return &static_cast<TarskTerminal *>(Owner())->Keys();
}

// The directory's products and regions besides its people.
inline void AddMarket(TestDirectory &directory) {
  directory.client.GetOrCreateCatalog(cidTarskProducts)
      ->AddElement(kWheat, QStringLiteral("Пшеница 3 класса"), 0, QString());
  TBaseCatalog *regions = directory.client.GetOrCreateCatalog(cidRegions);
  regions->AddElement(kRostov, QStringLiteral("Ростовская область"), 0, QString());
  regions->AddElement(kTaganrog, QStringLiteral("Таганрог"), 0, QString());
}

inline QString Ref(std::int32_t catalog, std::int32_t id) {
  return QStringLiteral("%1:%2").arg(catalog).arg(id);
}

// A content of the author with every field the dialog fills.
inline TTarskContent FullContent(std::int32_t author, const QString &comment) {
  TTarskContent c;
  c.AuthorRef = Ref(cidUsers, author);
  c.AuthorName = QStringLiteral("Иванов \"Зерно\"");
  c.OrgRef = Ref(cidOrgs, 7);
  c.OrgName = QStringLiteral("ООО <Зерно> & К");
  c.ToolRef = Ref(cidTarskProducts, kWheat);
  c.ToolName = QStringLiteral("Пшеница 3 класса");
  c.Properties = {
      {QStringLiteral("float"), QStringLiteral("Протеин"), QStringLiteral("protein"), {},
       QStringLiteral("13,5")},
      {QStringLiteral("option"), QStringLiteral("Класс"), QStringLiteral("class"),
       QStringLiteral("c3"), QStringLiteral("3 \"класс\"")},
      {QStringLiteral("string"), QStringLiteral("Примесь"), QStringLiteral("mix"), {},
       QStringLiteral("<2%")},
  };
  c.OriginRef = Ref(cidRegions, kTaganrog);
  c.OriginName = QStringLiteral("Таганрог");
  c.RegionRef = Ref(cidRegions, kRostov);
  c.RegionName = QStringLiteral("Ростовская область");
  c.TagCaptions = QStringLiteral("Самовывоз, НДС");
  c.TagRefs = QStringLiteral("18:1,18:2");
  c.Side = opSale;
  c.RoublePrice = QStringLiteral("9000,50");
  c.CurrencyPrice = QStringLiteral("100.25");
  c.Volume = QStringLiteral("500");
  c.Comment = comment;
  c.PostToSites = false;
  return c;
}

// The body a trader's terminal posts for the content.
inline QByteArray PostedBody(TBaseTerminal &terminal, const TTarskContent &content,
                             std::optional<MsgRef> reference = std::nullopt) {
  std::unique_ptr<TBaseRequest> request = terminal.NewUnownedRequest();
  auto &tarsk = static_cast<TTarskRequest &>(*request);
  tarsk.SetContent(content);
  tarsk.Operation = content.Side == opBuy ? opBuy : opSale;
  TOvantMsgStream stream;
  EXPECT_TRUE(tarsk.WriteBody(stream, reference));
  return stream.GetDataString();
}

// The terminal of the user on a new database, over the directory with the market's
// products and regions.
class TarskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    AddMarket(directory);
    terminal.Options().SetDataFolder(dir.path());
    terminal.SetCatalogClient(&directory.client);
    terminal.SetUser(kUser);
    ASSERT_TRUE(terminal.Bridge()->Open());
  }

  QTemporaryDir dir;
  TestDirectory directory;
  TarskTerminal terminal;
};
