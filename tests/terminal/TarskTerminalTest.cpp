// The grain market's kind: its catalogs of products and drop lists, the kind's parameters,
// the cells of its request grids, their order, the product description and the factory.
#include <gtest/gtest.h>

#include "catalogs/UnitCatalogBasis.h"
#include "catalogs/UnitCatalogClient.h"
#include "terminal/UnitTarskCatalogs.h"
#include "terminal/UnitTarskTerminal.h"
#include "terminal/UnitTerminalKinds.h"
#include "tests/terminal/TarskCatalogKinds.h"
#include "tests/terminal/TarskFixture.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <typeinfo>

namespace {

using UnitKeyValue::TKeyObj;

// Fixture for the catalog tests: a bare client that knows the market's catalogs, with no terminal
// or user around it. Each test gets a new one, so element ids and property definitions don't carry
// over from one test to the next.
struct TarskCatalogs : ::testing::Test {
  TarskCatalogs() { RegisterTarskCatalogs(client); }

  // Adds a product under the given id and lets its content define the properties. The cast gives
  // null when the catalog makes an element of another class, so a null result means the market's
  // classes were not registered for this client.
  TTarskProductElement *Product(std::int32_t id, const QString &content) {
    return dynamic_cast<TTarskProductElement *>(
        client.GetCatalog(cidTarskProducts)->AddElement(id, QStringLiteral("p%1").arg(id), 0, content));
  }

  TBaseCatalogClient client;
};

TEST_F(TarskCatalogs, ClientMakesTheMarketsCatalogsAndElements) {
  ExpectTheMarketsCatalogKinds(client);
}

TEST_F(TarskCatalogs, ProductsShareDefinitionsByNameAndKeepTheFirstKind) {
  TTarskProductElement *wheat = Product(
      1, QStringLiteral("<tag name=\"protein\" caption=\"Протеин\" type=\"interval\"/>"
                        "<tag name=\"class\" caption=\"Класс\" type=\"sprav\" sprav_name=\"classes\"/>"
                        "<tag name=\"note\" caption=\"Примечание\" type=\"text\"></tag>"
                        "<el_priority>3</el_priority>"));
  ASSERT_NE(wheat, nullptr);
  // The content has four entries but three properties: el_priority is not a tag, so it is read as
  // the element's own priority and stays out of the list.
  ASSERT_EQ(wheat->Properties().Count(), 3);
  // Kept as a pointer on purpose: the later checks compare addresses, which tells a shared
  // definition from an equal copy.
  const TKeyObj *protein = wheat->Properties().Items(0);
  EXPECT_EQ(protein->Kind, UnitKeyValue::kKeyInterval);
  EXPECT_EQ(wheat->Properties().Items(1)->Kind, UnitKeyValue::kKeyDropList);
  EXPECT_EQ(wheat->Properties().Items(1)->DropListName, QStringLiteral("classes"));
  EXPECT_EQ(wheat->Properties().Items(2)->Kind, UnitKeyValue::kKeyText);
  EXPECT_EQ(wheat->Priority(), 3);  // the element's own keys are still read

  // Another product names protein with another type and caption: the one definition
  // stays, with the new caption.
  TTarskProductElement *barley = Product(
      2, QStringLiteral("<tag name=\"protein\" caption=\"Белок\" type=\"sprav\" sprav_name=\"x\"/>"));
  // Barley's tag finds the definition that wheat made under the same name. The type "sprav" and
  // the list name "x" are dropped together, so protein stays an interval with no drop list, and
  // just the caption changes, for wheat as well.
  ASSERT_EQ(barley->Properties().Count(), 1);
  EXPECT_EQ(barley->Properties().Items(0), protein);
  EXPECT_EQ(protein->Kind, UnitKeyValue::kKeyInterval);
  EXPECT_TRUE(protein->DropListName.isEmpty());
  EXPECT_EQ(protein->Caption, QStringLiteral("Белок"));
  auto *catalog = static_cast<TTarskProductCatalog *>(client.GetCatalog(cidTarskProducts));
  // Wheat brought three names and barley repeated one of them, so the catalog still counts three,
  // not four.
  EXPECT_EQ(catalog->Properties().Count(), 3);

  // A new content replaces the product's list; the definitions stay the catalog's.
  wheat->SetContent(QStringLiteral("<tag name=\"class\" caption=\"Класс\"/>"));
  // The list is replaced, not extended: three properties become one. The tag gives no type this
  // time, and the class definition is found by its name.
  ASSERT_EQ(wheat->Properties().Count(), 1);
  EXPECT_EQ(wheat->Properties().Items(0)->Name, QStringLiteral("class"));
  EXPECT_EQ(barley->Properties().Items(0), protein);
  // Protein and note are no longer in wheat's list, yet their definitions remain in the catalog.
  // Barley's pointer depends on this; if a definition went away with the list that first named it,
  // that pointer would dangle.
  EXPECT_EQ(catalog->Properties().Count(), 3);
}

TEST_F(TarskCatalogs, DropListReadsItsNameAndOptionsAndReplacesThem) {
  auto *list = dynamic_cast<TTarskDropListElement *>(client.GetCatalog(cidTarskDropList)->AddElement(
      5, QStringLiteral("l"), 0,
      QStringLiteral("<sprav name=\"classes\"><sprav_element name=\"c1\" caption=\"1 класс\"/>"
                     "<sprav_element name=\"c3\" caption=\"3 класс\"/></sprav>")));
  ASSERT_NE(list, nullptr);
  // The list's name comes from the name attribute of the sprav tag, not from the element's own
  // name, which is "l" here. Properties refer to a list by this inner name.
  EXPECT_EQ(list->DropListName(), QStringLiteral("classes"));
  ASSERT_EQ(list->Options().Count(), 2);
  EXPECT_EQ(list->Options().Items(1)->Name, QStringLiteral("c3"));
  EXPECT_EQ(list->Options().Items(1)->Caption, QStringLiteral("3 класс"));
  EXPECT_EQ(list->Options().Items(1)->Kind, UnitKeyValue::kKeyText);

  // A second content must clear the options first: two options become the one of the new content,
  // rather than three.
  list->SetContent(QStringLiteral("<sprav name=\"classes\"><sprav_element name=\"c2\" caption=\"2\"/></sprav>"));
  ASSERT_EQ(list->Options().Count(), 1);
  EXPECT_EQ(list->Options().Items(0)->Name, QStringLiteral("c2"));
}

// A market terminal of the user over the directory with the market's catalogs: wheat
// defines protein and class, bases 1 and 2 are the tags, and the numbers read in the
// Russian way.
class TarskKind : public ::testing::Test {
 protected:
  // The order matters. The catalog classes are registered before AddMarket fills the directory, so
  // wheat is made as a market product that can read tags. The terminal gets its folder and its
  // client before InitKind, which looks things up in the client's catalogs, and the database is
  // opened last. A failed assertion here skips the test body.
  void SetUp() override {
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    ASSERT_TRUE(dir.isValid());
    RegisterTarskCatalogs(directory.client);
    AddMarket(directory);
    wheat = directory.client.FindElement(kWheat, cidTarskProducts);
    // Protein comes first and class second, and the property texts expected in the cell tests
    // follow this order.
    wheat->SetContent(
        QStringLiteral("<tag name=\"protein\" caption=\"Протеин\" type=\"interval\"/>"
                       "<tag name=\"class\" caption=\"Класс\" type=\"sprav\" sprav_name=\"classes\"/>"));
    TBaseCatalog *bases = directory.client.GetCatalog(cidTarskBasises);
    bases->AddElement(1, QStringLiteral("Самовывоз"), 0, QString());
    bases->AddElement(2, QStringLiteral("НДС"), 0, QString());
    terminal.SetKindName(QStringLiteral("tarsk"));
    terminal.Options().SetDataFolder(dir.path());
    terminal.SetCatalogClient(&directory.client);
    terminal.InitKind();
    terminal.SetUser(kUser);
    ASSERT_TRUE(terminal.Bridge()->Open());
  }
  // The default locale belongs to the whole process, so the Russian one would leak into later
  // tests if it were not put back.
  void TearDown() override { QLocale::setDefault(locale); }

  // The request of the content as the loader hands it over; the model's one.
  TTarskRequest *Take(const TTarskContent &content, std::int32_t sender, std::int32_t number,
                      std::int32_t status = rsActive, std::int32_t date = kStart,
                      std::int32_t lifetime = 7 * kDay, std::int32_t serverId = 1,
                      bool stored = false) {
    // The request is filled while this function still owns it, and the reference stays good after
    // the move into the batch because the object itself does not move. The content is set and then
    // read into the fields first; number, status, date and lifetime are set over it afterwards.
    std::unique_ptr<TBaseRequest> request = terminal.NewUnownedRequest();
    auto &tarsk = static_cast<TTarskRequest &>(*request);
    tarsk.SenderId = sender;
    tarsk.SetContent(content);
    tarsk.ReadContent();
    tarsk.ServerId = serverId;
    tarsk.Number = number;
    tarsk.SetStatus(status);
    tarsk.Date = date;
    tarsk.Lifetime = lifetime;
    // Written to the database before the batch takes the request away. A test that reads the
    // content back through GetContent has to ask for this.
    if (stored) {
      EXPECT_TRUE(terminal.Bridge()->StoreRequest(tarsk));
    }
    TRequestBatch batch;
    batch.Generation = terminal.Generation();
    batch.Items.push_back({std::move(request), 0, 0, 0});
    terminal.TakeBatch(std::move(batch));
    // Looked up by server and number, the pair that identifies a request. The result is null if
    // the terminal did not take it, and the terminal keeps the ownership.
    return static_cast<TTarskRequest *>(terminal.FindRequest(serverId, number));
  }

  // Expected times are made in the machine's own zone, as the grid makes them, so the tests hold
  // in every time zone.
  static QString Local(std::int32_t date, const char *format) {
    return QDateTime::fromSecsSinceEpoch(date).toLocalTime().toString(QString::fromLatin1(format));
  }

  // Constructed before SetUp runs, so it holds the default locale from before the change to
  // Russian.
  QLocale locale;
  QTemporaryDir dir;
  // Declared before the terminal, which keeps a pointer to its client. Members are destroyed in
  // reverse order, so the terminal goes first, then the directory, then the temporary folder with
  // the database.
  TestDirectory directory;
  TTarskTerminal terminal;
  TForumsBoardXmlReader reader;
  // Joins the reader to the terminal's BoardXml, so it has to stand after both and is destroyed
  // before either of them.
  TWayUpInstall<TBoardXmlReader> readerUp{terminal.BoardXml, reader};
  TBaseElement *wheat = nullptr;
};

TEST_F(TarskKind, InitKindSetsTheParametersTabsForumAndCatalogs) {
  // A second terminal, because the fixture's has already been through InitKind. The two forums
  // named "Зерно" are added as 8 and then 5, so that picking the lowest id gives another result
  // than picking the first one added.
  TTarskTerminal fresh;
  TBaseCatalog *forums = directory.client.GetOrCreateCatalog(cidForums);
  forums->AddElement(3, QStringLiteral("Пшеница"), 0, QString());
  forums->AddElement(8, QStringLiteral("Зерно"), 0, QString());
  forums->AddElement(5, QStringLiteral("Зерно"), 0, QString());
  fresh.SetCatalogClient(&directory.client);
  std::vector<std::pair<QString, int>> asked;
  // Set before InitKind, which is when the images are asked for. The size is taken after the entry
  // is added, so the first question is answered with 101, the second with 102 and so on; an index
  // thus tells which question it came from.
  fresh.ImageIndexOf = [&asked](const QString &list, int frame) {
    asked.emplace_back(list, frame);
    return 100 + int(asked.size());
  };
  fresh.InitKind();

  EXPECT_EQ(fresh.MessageType(), 302);
  // The type stands above the low byte: 302 * 256 + 8 = 77320.
  EXPECT_EQ(fresh.MessageTypeWord(), (302 << 8) | 8);
  EXPECT_EQ(std::vector<int>({fresh.BuyBodyKind, fresh.SaleBodyKind, fresh.SubscriptionCode,
                              fresh.SpareKind, fresh.BodySubKind}),
            std::vector<int>({21, 22, 24, 25, 6}));
  EXPECT_EQ(fresh.DateColumn(), 3);
  EXPECT_EQ(fresh.TimeColumn(), 2);
  EXPECT_EQ(fresh.ProductCatalogId, cidTarskProducts);
  const TTerminalOptions &options = fresh.Options();
  EXPECT_NE(dynamic_cast<const TTarskTerminalOptions *>(&options), nullptr);
  EXPECT_TRUE(options.CalculatorCaption.isEmpty());
  EXPECT_TRUE(options.CalculatorProgram.isEmpty());
  EXPECT_EQ(options.HelpFile, QStringLiteral("Help/TARSKTerminal.chm"));
  EXPECT_EQ(options.KindWord, QStringLiteral("tarsk"));
  EXPECT_EQ(options.ProductWord, QStringLiteral("товару"));
  EXPECT_FALSE(options.Title.isEmpty());
  EXPECT_EQ(options.ForumId, 5);  // the first "Зерно" by id

  const auto &tabs = fresh.ReferenceTabs();
  ASSERT_EQ(tabs.size(), 3u);
  EXPECT_EQ(tabs[1].Caption, QStringLiteral("Товары"));
  EXPECT_EQ(tabs[1].MainCatalogId, cidTarskProducts);
  EXPECT_TRUE(IsCatalogInSet(tabs[1].SwitchableCatalogs, cidTarskProductFolders));
  EXPECT_FALSE(IsCatalogInSet(tabs[1].SwitchableCatalogs, cidTarskProducts));
  EXPECT_EQ(tabs[2].MainCatalogId, cidTarskBasises);
  EXPECT_TRUE(IsCatalogInSet(tabs[2].EnabledCatalogs, cidTarskBasisFolders));
  EXPECT_TRUE(IsCatalogInSet(tabs[2].EnabledCatalogs, cidTarskBasises));

  // Tabs first, then the four catalogs, each from its list's frame.
  const std::vector<std::pair<QString, int>> images{
      {"CATALOG_MAIN", 4},     {"CATALOG_EMITENTS", 3}, {"CATALOG_BASIS", 2},
      {"CATALOG_EMITENTS", 0}, {"CATALOG_EMITENTS", 1}, {"CATALOG_BASIS", 0},
      {"CATALOG_BASIS", 1}};
  EXPECT_EQ(asked, images);
  // Tabs are numbered from 0, so tab 1 holds the answer to the second question, 102. The products
  // and the tags asked fifth and seventh, hence 105 and 107 below.
  EXPECT_EQ(fresh.ReferenceTabImage(1), 102);
  EXPECT_EQ(directory.client.GetCatalog(cidTarskProducts)->ImageIndex(), 105);
  EXPECT_EQ(directory.client.GetCatalog(cidTarskBasises)->ImageIndex(), 107);
  EXPECT_EQ(fresh.DropListCatalog(), directory.client.GetCatalog(cidTarskDropList));
}

TEST_F(TarskKind, ProductChangesPassThroughTheTerminalAndOutliveIt) {
  TBaseCatalog *products = directory.client.GetCatalog(cidTarskProducts);
  int told = 0;
  // Must be set before the second terminal's InitKind. Assigning OnChange replaces whatever
  // handler was there, so setting it later would cut that terminal out and the test would no
  // longer show that it passes changes on.
  products->OnChange = [&told](TBaseCatalog *, const TElementList &) { ++told; };
  // The update brackets make one notification of each addition, so the counter grows by one per
  // call.
  const auto change = [&](std::int32_t id) {
    products->BeginUpdate();
    products->AddElement(id, QStringLiteral("Ячмень"), 0, QString());
    products->EndUpdate();
  };
  {
    TTarskTerminal other;
    other.SetCatalogClient(&directory.client);
    other.InitKind();
    change(4002);
    EXPECT_EQ(told, 1);  // the handler it found still hears of the change
  }
  change(4003);  // the terminal has gone: its handler must have gone with it
  EXPECT_EQ(told, 2);
}

TEST_F(TarskKind, CellTextsTipsHintsAndKinds) {
  TTarskContent full = FullContent(kStranger, QStringLiteral("Цена договорная"));
  full.Volume = QStringLiteral("1234567,5");
  TTarskRequest *foreign = Take(full, kStranger, 123456);

  // Server 0 gives the number its "Л" in place of the "A" form, and 31 days give the lifetime
  // "Месяц". The prices are set after Take, since reading the content would overwrite them.
  TTarskRequest *ownDerived = Take(FullContent(kUser, QStringLiteral("своя")), kUser, 12,
                                   rsToDelete, kStart, 31 * kDay, 0);
  ownDerived->Price = 9000;
  ownDerived->CurrencyPrice = 100;
  ownDerived->PriceOrigin = poRoubleDerived;

  TTarskContent bare = FullContent(kColleague, QStringLiteral("без цены"));
  bare.RoublePrice.clear();
  bare.Volume.clear();
  // The content has neither rouble price nor volume, so both cells are empty and their tips say
  // "без цены". The currency price of -1 is a real value that the grid shows as "отр." while the
  // tip and the export keep the number.
  TTarskRequest *colleague = Take(bare, kColleague, 13);
  colleague->CurrencyPrice = -1;
  colleague->PriceOrigin = poCurrencyDerived;

  // Sender 999, product 4999 and region 77 have no elements in the directory. The cells must then
  // fall back on the names carried by the content; the firm has no such name, so its cell stays
  // empty.
  TTarskContent unknown = FullContent(999, QStringLiteral("чужая"));
  unknown.AuthorName = QStringLiteral("Некто");
  unknown.ToolRef = Ref(cidTarskProducts, 4999);
  unknown.ToolName = QStringLiteral("Рожь");
  unknown.RegionRef = Ref(cidRegions, 77);
  unknown.RegionName = QStringLiteral("Кубань");
  TTarskRequest *stray = Take(unknown, 999, 14, rsDeleted);
  ASSERT_TRUE(foreign && ownDerived && colleague && stray);

  const QString tip = QStringLiteral("Заявка № A123-456 ") + Local(kStart, "hh:mm:ss dd.MM") +
                      QStringLiteral("  Срок хранения \"Неделя\"");
  // A tip given as {} is a null string and is not checked here, while "" is empty but not null and
  // demands an empty tip.
  struct Case {
    const TTarskRequest *request;
    int column;
    QString text, tip, hint;
  };
  const QString same = QStringLiteral("=");  // the hint or tip is the text
  // The "=" marker counts for tips and hints alone: in the colleague's column 1 the text "=" is
  // the cell's real text. In column 8 the known product shows the properties it defines, protein
  // and class, while the unknown one shows the property text as it came, "Примесь" included.
  // Column 17 lies past the last column, 16, and must give empty texts.
  const Case cases[] = {
      {foreign, 0, "A123-456", "№ A123-456", same},
      {ownDerived, 0, "Л12", "№ Л12", same},
      {foreign, 1, "", "Выставлена", "Выставлена"},
      {ownDerived, 1, "КУ", "К удалению", "К удалению"},
      {colleague, 1, "=", "Отправлена", "Отправлена"},  // a colleague's is own
      {stray, 1, "У", "Снята", "Снята"},
      {foreign, 2, Local(kStart, "hh:mm"), tip, same},
      {foreign, 3, Local(kStart, "dd.MM.yyyy"), tip, same},
      {foreign, 4, "АО Элеватор", {}, same},
      {stray, 4, "", "", same},
      {foreign, 6, "Сидоров", {}, same},
      {stray, 6, "Некто", "Некто", same},
      {foreign, 7, "Пшеница 3 класса", wheat->GetPathText(QStringLiteral("\\")), same},
      {stray, 7, "Рожь", "Рожь", same},
      {foreign, 8, "Протеин=13,5, Класс=3 \"класс\"", same, "Протеин=13,5 \r\nКласс=3 \"класс\""},
      {stray, 8, "Протеин=\"13,5\" Класс=\"3 \"класс\"\" Примесь=\"<2%\"", same, ""},
      {foreign, 9, "9000,50", "9000,5", same},
      {ownDerived, 9, "~9000,00", "9000", same},
      {colleague, 9, "", "без цены", same},
      {foreign, 10, "100,25", "100,25", same},
      {ownDerived, 10, "100,00", "100", same},
      {colleague, 10, "отр.", "-1", same},
      {foreign, 11, "Ростовская область", same, same},
      {stray, 11, "Кубань", same, same},
      {foreign, 12, "Таганрог", same, same},
      {foreign, 13, "1 234 567,50", "1 234 567,50 (т)", same},
      {colleague, 13, "", "без цены", same},
      {foreign, 14, "Неделя", same, same},
      {ownDerived, 14, "Месяц", same, same},
      {foreign, 15, "Самовывоз, НДС", same, same},
      {foreign, 16, "Цена договорная", same, same},
      {foreign, 17, "", "", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.request->Number << " column " << c.column);
    EXPECT_EQ(terminal.GetCellText(c.request, c.column), c.text);
    if (!c.tip.isNull()) {
      EXPECT_EQ(terminal.GetCellTip(c.request, c.column), c.tip == same ? c.text : c.tip);
    }
    EXPECT_EQ(terminal.GetCellHint(c.request, c.column), c.hint == same ? c.text : c.hint);
  }
  // The people's tips are their information lines, the firm's for the organisation.
  EXPECT_TRUE(terminal.GetCellTip(foreign, 6).contains(QStringLiteral("Сидоров")));
  EXPECT_NE(terminal.GetCellTip(foreign, 4), terminal.GetCellTip(foreign, 6));

  // The export's values: numbers where the grid shows them formatted.
  EXPECT_EQ(terminal.GetCellValue(foreign, 9), QVariant(9000.5));
  EXPECT_EQ(terminal.GetCellValue(colleague, 10), QVariant(-1.0));
  EXPECT_EQ(terminal.GetCellValue(foreign, 13), QVariant(1234567.5));
  EXPECT_EQ(terminal.GetCellValue(foreign, 16), QVariant(QStringLiteral("Цена договорная")));
  // The first argument is not a grid column: 1 gives the sender's id and 2 the currency price,
  // whereas columns 1 and 2 show the status and the time.
  EXPECT_EQ(terminal.GetFilterValue(2, colleague), QVariant(-1.0));
  EXPECT_EQ(terminal.GetFilterValue(1, colleague), QVariant(kColleague));

  // What each cell holds, and the element of the element cells.
  const TBaseCatalogClient &client = directory.client;
  struct Kind {
    const TTarskRequest *request;
    int column;
    int kind;
    const TBaseElement *element;
  };
  // Element cells whose element is unknown count as ckNothing, as the stray request's firm and
  // product show. Column 15 lists two tags but hands out one element, the first of them.
  const Kind kinds[] = {
      {foreign, 0, ckText, nullptr},
      {foreign, 1, ckNothing, nullptr},
      {foreign, 2, ckNothing, nullptr},
      {foreign, 3, ckText, nullptr},
      {foreign, 4, ckElement, client.FindElement(8, cidOrgs)},
      {stray, 4, ckNothing, nullptr},
      {foreign, 5, ckNote, nullptr},
      {foreign, 6, ckElement, directory.User(kStranger)},
      {foreign, 7, ckElement, wheat},
      {stray, 7, ckNothing, nullptr},
      {foreign, 8, ckNothing, nullptr},
      {foreign, 9, ckNumber, nullptr},
      {foreign, 10, ckNumber, nullptr},
      {foreign, 11, ckElement, client.FindElement(kRostov, cidRegions)},
      {foreign, 12, ckElement, client.FindElement(kTaganrog, cidRegions)},
      {foreign, 13, ckNumber, nullptr},
      {foreign, 14, ckNothing, nullptr},
      {foreign, 15, ckElement, client.FindElement(1, cidTarskBasises)},
      {foreign, 16, ckFreeText, nullptr},
      {foreign, 17, ckNothing, nullptr},
  };
  for (const Kind &k : kinds) {
    SCOPED_TRACE(testing::Message() << k.request->Number << " column " << k.column);
    // Reset for every case, so a cell without an element has to leave the pointer null and can't
    // pass on a value from the row before.
    TBaseElement *element = nullptr;
    EXPECT_EQ(terminal.GetCellKind(k.request, k.column, &element), k.kind);
    EXPECT_EQ(element, k.element);
  }
}

TEST_F(TarskKind, SortsNumbersAsNumbersAndLifetimeTiesByDateThenIdentity) {
  TTarskContent cheap = FullContent(kStranger, {});
  cheap.RoublePrice = QStringLiteral("900");
  cheap.Volume = QStringLiteral("20");
  TTarskContent dear = FullContent(kStranger, {});
  dear.RoublePrice = QStringLiteral("10000");
  dear.Volume = QStringLiteral("100");
  // The arguments after the status are date, lifetime and server. Request e has the shortest
  // lifetime but the latest date and the highest server; b, c and d share date and lifetime and
  // differ in server or number alone.
  TTarskRequest *a = Take(dear, kStranger, 2, rsActive, kStart + 10, 7 * kDay, 2);
  TTarskRequest *b = Take(cheap, kStranger, 9, rsActive, kStart, 7 * kDay, 1);
  TTarskRequest *c = Take(cheap, kStranger, 3, rsActive, kStart, 7 * kDay, 2);
  TTarskRequest *d = Take(dear, kStranger, 4, rsActive, kStart, 7 * kDay, 2);
  TTarskRequest *e = Take(cheap, kStranger, 1, rsActive, kStart + 99, kDay, 3);
  // Starts from the same order a, b, c, d, e each time. The sort is stable, so requests that the
  // comparison calls equal keep that order.
  const auto sorted = [&](int column) {
    std::vector<const TBaseRequest *> list{a, b, c, d, e};
    std::stable_sort(list.begin(), list.end(), [&](const TBaseRequest *x, const TBaseRequest *y) {
      return terminal.CompareRequests(column, x, y) < 0;
    });
    return list;
  };
  using List = std::vector<const TBaseRequest *>;
  // One day puts e first. The four with seven days go by date, which leaves a, ten seconds later,
  // at the end; b, c and d tie on the date too and go by server 1 before 2, then number 3 before
  // 4.
  EXPECT_EQ(sorted(kTarskColLifetime), (List{e, b, c, d, a}));
  EXPECT_EQ(sorted(kTarskColDate), (List{b, c, d, a, e}));
  // The server outranks the number: b is number 9 but on server 1, so it comes first, and e is
  // number 1 but on server 3, so it comes last.
  EXPECT_EQ(sorted(kTarskColNumber), (List{b, a, c, d, e}));
  // 900 before 10000, which as texts would come first.
  const List byPrice = sorted(kTarskColRoublePrice);
  EXPECT_EQ(byPrice.front()->Price, 900);
  EXPECT_EQ(byPrice.back()->Price, 10000);
  EXPECT_EQ(sorted(kTarskColVolume).back()->Volume, 100);
  // Equal comments compare as 0 although the two numbers differ, so no hidden tie-break by
  // identity applies here.
  EXPECT_EQ(terminal.CompareRequests(kTarskColComment, b, c), 0);

  // A column the kind says it compares by text sorts as its texts do, whatever the pair;
  // the grid then sorts it by the texts alone.
  const auto sign = [](int v) { return (v > 0) - (v < 0); };
  const List all{a, b, c, d, e};
  for (int column = 0; column < 17; ++column) {
    if (!terminal.ComparesByText(column)) continue;
    for (const TBaseRequest *x : all)
      for (const TBaseRequest *y : all)
        EXPECT_EQ(sign(terminal.CompareRequests(column, x, y)),
                  sign(terminal.GetCellText(x, column).compare(terminal.GetCellText(y, column), Qt::CaseInsensitive)))
            << "column " << column;
  }
  // These columns must not claim a text order, or the grid would sort them by their texts and put
  // 10000 before 900.
  for (int column : {kTarskColNumber, kTarskColDate, kTarskColRoublePrice, kTarskColVolume, kTarskColLifetime})
    EXPECT_FALSE(terminal.ComparesByText(column)) << column;
}

// Keeps what the terminal hands over at registration. The sort column starts at -1, which is no
// column, so a setup that never came can't look like a valid one.
class ColumnsView : public RecordingView {
 public:
  void SetupColumns(const std::vector<TRequestColumnDef> &defs, int sortColumn,
                    bool descending) override {
    columns = defs;
    sort = sortColumn;
    sortDescending = descending;
    ++setups;
  }
  std::vector<TRequestColumnDef> columns;
  int sort = -1;
  bool sortDescending = false;
  int setups = 0;
};

TEST_F(TarskKind, RegisteredViewGetsTheSeventeenColumnsSortedByDate) {
  for (const bool newOnTop : {false, true}) {
    SCOPED_TRACE(newOnTop);
    // Set before the registration, because the view receives its sort direction at that moment:
    // new requests on top means the date column descending.
    terminal.Options().NewRqOnTop = newOnTop;
    ColumnsView view;
    terminal.RegisterView(&view);
    ASSERT_EQ(terminal.ViewCount(), 1);
    EXPECT_EQ(view.setups, 1);
    ASSERT_EQ(view.columns.size(), 17u);
    EXPECT_EQ(view.sort, kTarskColDate);
    EXPECT_EQ(view.sortDescending, newOnTop);
    EXPECT_EQ(view.columns[13].Caption, QStringLiteral("Объем"));
    EXPECT_EQ(view.columns[8].Hint, view.columns[8].Caption);
    for (int i = 0; i < 17; ++i) {
      SCOPED_TRACE(i);
      // The two prices and the volume are the right-aligned columns. The number and the lifetime
      // are the two that start hidden.
      EXPECT_EQ(view.columns[size_t(i)].RightAligned, i == 9 || i == 10 || i == 13);
      EXPECT_EQ(view.columns[size_t(i)].Shown, i != 0 && i != 14);
      EXPECT_FALSE(view.columns[size_t(i)].Hint.isEmpty());
    }
    // The view lives for one round of the loop, so it has to leave the terminal before it is
    // destroyed; this also brings the view count back to 0 for the next round.
    terminal.UnregisterView(&view);
  }
}

TEST_F(TarskKind, DescriptionListsDropListsByPropertyNameAndEscapes) {
  // The caption carries markup to test the escaping. The property is named "class" while its drop
  // list is named "classes", and each of these names gets a list of its own below.
  wheat->SetContent(QStringLiteral(
      "<tag name=\"class\" caption=\"Класс <b>\" type=\"sprav\" sprav_name=\"classes\"/>"
      "<tag name=\"protein\" caption=\"Протеин\" type=\"interval\"/>"));
  TBaseCatalog *lists = directory.client.GetCatalog(cidTarskDropList);
  lists->AddElement(1, QStringLiteral("a"), 0,
                    QStringLiteral("<sprav name=\"class\"><sprav_element name=\"c1\" "
                                   "caption=\"1 &amp; 2 <i>\"/><sprav_element name=\"c3\"/></sprav>"));
  lists->AddElement(2, QStringLiteral("b"), 0,
                    QStringLiteral("<sprav name=\"classes\"><sprav_element name=\"x\" "
                                   "caption=\"по имени списка\"/></sprav>"));
  // This lookup goes by the name inside the list's content, so "classes" finds element 2, whose
  // own name is "b". An unknown name gives null.
  EXPECT_EQ(TTarskTerminal::FindDropList(lists, QStringLiteral("classes")),
            lists->FindByID(2));
  EXPECT_EQ(TTarskTerminal::FindDropList(lists, QStringLiteral("none")), nullptr);

  // The description looks the list up by the property's name, "class", so it shows the options of
  // list 1 and none of list 2. An entity in a caption is not decoded on reading: "1 &amp; 2" keeps
  // its five characters, and escaping its ampersand gives "&amp;amp;". Option c3 has no caption
  // and is shown by its name.
  const QString html = terminal.DescribeElement(wheat);
  EXPECT_TRUE(html.contains(QStringLiteral("<i>Класс &lt;b&gt;</i>")));
  EXPECT_TRUE(html.contains(QStringLiteral("<li>1 &amp;amp; 2 &lt;i&gt;</li><li>c3</li>")));
  EXPECT_FALSE(html.contains(QStringLiteral("по имени списка")));
  EXPECT_TRUE(html.contains(QStringLiteral("<i>Протеин</i></td><td valign=\"top\"> Значение </td>")));
  EXPECT_TRUE(html.contains(QStringLiteral(" Свойство ")));
  EXPECT_FALSE(html.contains(QStringLiteral("<b>")));
  // An element that is not a product has no description.
  EXPECT_TRUE(terminal.DescribeElement(directory.User(kUser)).isEmpty());
}

TEST_F(TarskKind, CalculatorStateRateContentAndDragElements) {
  TTarskRequest *request =
      Take(FullContent(kStranger, {}), kStranger, 21, rsActive, kStart, 7 * kDay, 1, true);
  request->PriceOrigin = poCurrencyDerived;
  // The prices are written with the Russian comma but without padding: 9000,5 here, where the grid
  // shows 9000,50. A null request gives an empty text.
  EXPECT_EQ(terminal.CalculatorStateText(request), QStringLiteral("9000,5;100,25;500;1"));
  EXPECT_TRUE(terminal.CalculatorStateText(nullptr).isEmpty());

  // Without a USD element the rate is 0 rather than an error, so a caller has to check it before
  // dividing by it.
  EXPECT_EQ(terminal.GetUsdRate(), 0);
  directory.client.GetOrCreateCatalog(cidCurrency)
      ->AddElement(1, QStringLiteral("USD"), 0, QStringLiteral("<exchange_rate>92,5</exchange_rate>"));
  EXPECT_DOUBLE_EQ(terminal.GetUsdRate(), 92.5);

  // Active requests keep their content in the database only.
  EXPECT_TRUE(request->Content.isEmpty());
  // The content comes back from the database, where Take stored it before handing the request
  // over, and must equal what the writer makes of the same fields.
  EXPECT_EQ(terminal.GetContent(request), WriteTarskContent(FullContent(kStranger, {})));

  TElementList dragged;
  terminal.GetDragElements(request, dragged);
  EXPECT_GE(dragged.IndexOf(request->RegionElement), 0);
  EXPECT_GE(dragged.IndexOf(request->OriginElement), 0);
  EXPECT_GE(dragged.IndexOf(wheat), 0);
  TElementList regions;
  // Starts false, so the check below proves that the terminal itself answered for the regions
  // catalog. The two elements found are the request's region and its place of origin, both from
  // that catalog.
  bool handled = false;
  terminal.CollectElements({request}, cidRegions, regions, handled);
  EXPECT_TRUE(handled);
  EXPECT_EQ(regions.Count(), 2);
  EXPECT_EQ(TTarskTerminal::FindElementById(Ref(cidRegions, kRostov), &directory.client),
            request->RegionElement);
}

// The kind's name is matched without regard to case, but the terminal reports it in lower case
// whichever spelling was asked for. Another kind, "bonds", still gets a terminal under its own
// name, just not this market's class.
TEST(TarskKindFactory, TarskInAnyCaseGivesTheMarketsTerminal) {
  for (const char *name : {"tarsk", "TARSK", "Tarsk"}) {
    std::unique_ptr<TBaseTerminal> terminal = CreateTerminalOfKind(QString::fromLatin1(name));
    EXPECT_NE(dynamic_cast<TTarskTerminal *>(terminal.get()), nullptr) << name;
    EXPECT_EQ(terminal->KindName(), QStringLiteral("tarsk"));
    EXPECT_NE(dynamic_cast<TTarskRequest *>(terminal->NewUnownedRequest().get()), nullptr);
  }
  std::unique_ptr<TBaseTerminal> other = CreateTerminalOfKind(QStringLiteral("bonds"));
  EXPECT_EQ(dynamic_cast<TTarskTerminal *>(other.get()), nullptr);
  EXPECT_EQ(other->KindName(), QStringLiteral("bonds"));
}

}  // namespace
