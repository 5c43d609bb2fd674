// The products filter of the real grain-market kind: the property grid comes from the
// product catalog's definitions and the drop-list catalog's options, and its conditions
// match the values the requests' contents carry.
#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <set>

#include "catalogs/UnitBaseCatContainer.h"
#include "catalogs/UnitCatPanel.h"
#include "catalogs/UnitFrameMultiFilter.h"
#include "terminal/UnitTarskCatalogs.h"
#include "terminal/UnitTarskFilters.h"
#include "terminal/UnitTarskTerminal.h"
#include "terminal/UnitTerminalOptions.h"
#include "terminal/widgets/UnitFramePropertyConditions.h"
#include "terminal/widgets/UnitTarskViewFilters.h"
#include "tests/terminal/TarskFixture.h"

namespace {

// Builds the real grain-market terminal over a small directory and runs requests through the
// filters of its view. SetUp registers the market's catalogs, gives wheat its property definitions
// and the drop-list catalog the options, and only then starts the kind, the user and the database.
// Take turns a class and a protein value into an active request in the model and remembers the
// model's pointer in all. The test then selects wheat in the products panel, sets conditions in
// the grid that appears, and applies the view's filters to a copy of all.
class TarskKindFilters : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    RegisterTarskCatalogs(directory.client);
    AddMarket(directory);
    directory.client.FindElement(kWheat, cidTarskProducts)
        ->SetContent(QStringLiteral(
            "<tag name=\"protein\" caption=\"Протеин\" type=\"interval\"/>"
            "<tag name=\"class\" caption=\"Класс\" type=\"sprav\" sprav_name=\"classes\"/>"));
    // The name "classes" has to equal the sprav_name in wheat's class definition above, since that
    // is the link from the property to its options; c3 and c4 are the keys the requests carry.
    directory.client.GetCatalog(cidTarskDropList)
        ->AddElement(1, QStringLiteral("Классы"), 0, QString())
        ->SetContent(QStringLiteral("<sprav name=\"classes\"><sprav_element name=\"c3\" "
                                    "caption=\"3 класс\"/><sprav_element name=\"c4\" "
                                    "caption=\"4 класс\"/></sprav>"));
    terminal.SetKindName(QStringLiteral("tarsk"));
    terminal.Options().SetDataFolder(dir.path());
    terminal.SetCatalogClient(&directory.client);
    terminal.InitKind();
    terminal.SetUser(kUser);
    ASSERT_TRUE(terminal.Bridge()->Open());
    container.SetCatalogClient(&directory.client);
  }

  // A request of the content's class and protein, as the loader hands it over.
  void Take(std::int32_t number, const char *classKey, const char *classCaption,
            const char *protein) {
    TTarskContent content = FullContent(kStranger, QStringLiteral("заявка"));
    // Replaces the three properties of FullContent, so a request differs from the others only in
    // the two values under test.
    content.Properties = {
        {QStringLiteral("float"), QStringLiteral("Протеин"), QStringLiteral("protein"), {},
         QString::fromUtf8(protein)},
        {QStringLiteral("option"), QStringLiteral("Класс"), QStringLiteral("class"),
         QString::fromUtf8(classKey), QString::fromUtf8(classCaption)},
    };
    std::unique_ptr<TBaseRequest> request = terminal.NewUnownedRequest();
    auto &tarsk = static_cast<TTarskRequest &>(*request);
    tarsk.SenderId = kStranger;
    tarsk.SetContent(content);
    tarsk.ReadContent();
    tarsk.ServerId = 1;
    tarsk.Number = number;
    tarsk.SetStatus(rsActive);
    tarsk.Date = kStart;
    tarsk.Lifetime = 7 * kDay;
    TRequestBatch batch;
    batch.Generation = terminal.Generation();
    batch.Items.push_back({std::move(request), 0, 0, 0});
    terminal.TakeBatch(std::move(batch));
    // The request was moved into the batch, so the pointer must come from the model, which owns
    // it; all only refers to it.
    all.push_back(terminal.FindRequest(1, number));
  }

  QTemporaryDir dir;
  TestDirectory directory;
  TTarskTerminal terminal;
  TForumsBoardXmlReader reader;
  // Declared after the terminal and the reader it joins, so it is destroyed before either of them.
  TWayUpInstall<TBoardXmlReader> readerUp{terminal.BoardXml, reader};
  TBaseCatContainer container;
  std::vector<TBaseRequest *> all;
};

TEST_F(TarskKindFilters, TheGridOffersTheCatalogsPropertiesAndMatchesTheRequests) {
  // With protein from 12 and class c3, number 1 passes (13,5), number 2 fails by class although
  // 12.0 is enough, and number 3 fails by protein (11). Comma and point both occur as decimal
  // signs.
  Take(1, "c3", "3 класс", "13,5");
  Take(2, "c4", "4 класс", "12.0");
  Take(3, "c3", "3 класс", "11");
  QWidget window;
  auto *column = new QVBoxLayout(&window);
  auto *bar = new QWidget(&window);
  new QHBoxLayout(bar);
  column->addWidget(bar);
  auto *host = new QWidget(&window);
  new QHBoxLayout(host);
  column->addWidget(host);
  TTarskViewHosts hosts;
  hosts.ToolBarTop = bar;
  hosts.HostPanel = host;
  TTarskViewFilters view =
      CreateTarskViewFilters(terminal, &container, hosts, TarskProductServices(terminal));
  // The products filter is found by its place in the view; another order gives null here and stops
  // the test.
  auto *products = dynamic_cast<TTarskMultiFilter *>(view.Filters[2].get());
  ASSERT_NE(products, nullptr);
  EXPECT_EQ(products->Frame()->width(), 300) << "the options' panel width";
  // Dragging the divider 40 pixels to the left widens the panel; too far stops at 450.
  const auto release = [&](int x) {
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(x, 5), QPointF(x, 5), Qt::LeftButton,
                   Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(products->Frame()->pDevider, &up);
  };
  // A release alone is enough to resize: 300 + 40 gives 340, and 340 + 400 would give 740, which
  // is cut to 450.
  release(-40);
  EXPECT_EQ(products->Frame()->width(), 340);
  release(-400);
  EXPECT_EQ(products->Frame()->width(), 450);
  EXPECT_EQ(static_cast<TTarskTerminalOptions &>(terminal.Options()).ToolFilterWidth, 450);
  products->Panel()->SelectElement(directory.client.FindElement(kWheat, cidTarskProducts));

  TFramePropertyConditions *grid = products->Grid();
  ASSERT_EQ(grid->topLevelItemCount(), 2);
  QTreeWidgetItem *classes = grid->topLevelItem(1);
  EXPECT_EQ(classes->text(0), QStringLiteral("Класс"));
  ASSERT_EQ(classes->childCount(), 2);
  EXPECT_EQ(classes->child(1)->text(0), QStringLiteral("4 класс"));

  grid->topLevelItem(0)->setText(1, QStringLiteral("12"));
  grid->topLevelItem(0)->setCheckState(0, Qt::Checked);
  // The property and its option have separate check boxes, and the test ticks both.
  classes->setCheckState(0, Qt::Checked);
  classes->child(0)->setCheckState(0, Qt::Checked);
  // Apply shortens the list it is given, so it gets a copy.
  std::vector<TBaseRequest *> list = all;
  TarskFiltersOfView(view, kStart).Apply(list);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]->Number, 1) << "protein from 12 and the 3rd class";
}

}  // namespace
