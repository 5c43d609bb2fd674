// The filters of a grain-market view on real tool bars, offscreen: made in their order,
// set as a trader sets them (the products' property grid included), turned into the rules
// the terminal applies, stored in the filter library and, after a restart, loaded into a
// new view's filters that let the same requests through.
#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>

#include <set>

#include "catalogs/UnitBaseCatContainer.h"
#include "catalogs/UnitCatPanel.h"
#include "catalogs/UnitCatTree.h"
#include "catalogs/UnitComboFilter.h"
#include "catalogs/UnitFrameMultiFilter.h"
#include "catalogs/UnitGroupOfFilters.h"
#include "catalogs/UnitSearchFilter.h"
#include "catalogs/UnitSpinFilter.h"
#include "catalogs/UnitTreeElementObject.h"
#include "controls/UnitDropBox.h"
#include "controls/UnitWTCheckBox.h"
#include "controls/UnitWTSpinEdit.h"
#include "terminal/UnitLibraryFilters.h"
#include "terminal/UnitTarskFilters.h"
#include "terminal/widgets/UnitFramePropertyConditions.h"
#include "terminal/widgets/UnitTarskViewFilters.h"
#include "tests/terminal/TarskMarketFixture.h"

namespace {

using UnitKeyValue::TKeyValue;

// One window of a view: its general tool bar, the host of the side frames, the two areas'
// tool bars and group switches, and the filters made on them.
struct ViewWindow {
  ViewWindow(TBaseTerminal &terminal, TBaseCatContainer &container,
             const TTarskProductServices &products) {
    window.resize(900, 500);
    auto *column = new QVBoxLayout(&window);
    QWidget *bars[3];
    for (QWidget *&bar : bars) {
      bar = new QWidget(&window);
      bar->setFixedHeight(26);
      new QHBoxLayout(bar);
      column->addWidget(bar);
    }
    auto *host = new QWidget(&window);
    new QHBoxLayout(host);
    column->addWidget(host, 1);
    TTarskViewHosts hosts;
    hosts.Terminal = &window;
    hosts.ToolBarTop = bars[0];
    hosts.HostPanel = host;
    hosts.BuyToolBar = bars[1];
    hosts.SaleToolBar = bars[2];
    hosts.BuyGroupButton = new TWTCheckBox(bars[1]);
    hosts.SaleGroupButton = new TWTCheckBox(bars[2]);
    filters = CreateTarskViewFilters(terminal, &container, hosts, products);
    window.show();
  }
  template <class T>
  T *Find(const char *name) const {
    for (const auto &f : filters.Filters)
      if (f->FilterName() == QLatin1String(name)) return dynamic_cast<T *>(f.get());
    return nullptr;
  }
  // The view's state lines: every filter, then the two groups with their members.
  QStringList State() const {
    QStringList lines;
    for (const auto &f : filters.Filters) {
      QString line;
      f->SaveState(line);
      lines << line;
    }
    filters.BuyGroup->WriteStates(lines);
    filters.SaleGroup->WriteStates(lines);
    return lines;
  }
  // A saved state given back line by line to the filter of the line's name.
  void Load(const QStringList &lines) {
    for (const QString &line : lines) {
      const QString name = line.section(u'=', 0, 0);
      TBaseFilter *filter = Find<TBaseFilter>(name.toUtf8().constData());
      for (TGroupOfFilters *group : {filters.BuyGroup.get(), filters.SaleGroup.get()}) {
        if (group->FilterName() == name) filter = group;
        if (!filter) filter = group->FindFilter(name);
      }
      ASSERT_NE(filter, nullptr) << name.toStdString();
      filter->LoadState(line);
    }
  }

  QWidget window;
  TTarskViewFilters filters;
};

class TarskViewFiltersTest : public TarskMarketTest {
 protected:
  void SetUp() override {
    TarskMarketTest::SetUp();
    terminal.ReferenceTabs() = {
        {QStringLiteral("Организации"), {}, {cidOrgs, cidUsers}, {cidOrgs, cidUsers}, {}, cidOrgs},
        {QStringLiteral("Товары"), {}, {cidTarskProductFolders, cidTarskProducts},
         {cidTarskProductFolders, cidTarskProducts}, {cidTarskProductFolders}, cidTarskProducts},
        {QStringLiteral("Признаки"), {}, {cidTarskBasisFolders, cidTarskBasises},
         {cidTarskBasisFolders, cidTarskBasises}, {cidTarskBasisFolders}, cidTarskBasises},
    };
    container.SetCatalogClient(&directory.client);
    products.ProductKeys = [this](const TBaseElement *product) -> const UnitKeyValue::TKeyList * {
      return product && product->ID() == kWheat ? &terminal.Keys() : nullptr;
    };
    // number, sender, side, product, rouble price, protein, hours old, comment
    const struct {
      std::int32_t number, sender;
      std::uint8_t side;
      std::int32_t product;
      double rouble;
      double protein;
      int hours;
      const char *comment;
    } rows[] = {
        {1, kUser, opBuy, kWheat, 6000, 13.0, 1, "Урожай, самовывоз"},
        {2, kColleague, opBuy, kWheat, 4000, 13.0, 1, "урожай"},      // too cheap a buy
        {3, kColleague, opBuy, kWheat, 6000, 11.0, 1, "УРОЖАЙ"},      // too little protein
        {4, kStranger, opBuy, kWheat, 6000, 13.0, 1, "урожай"},       // another firm
        {5, kUser, opBuy, kBarley, 6000, 13.0, 1, "урожай"},          // another product
        {6, kUser, opBuy, kWheat, 6000, 13.0, 30, "урожай"},          // too old
        {7, kUser, opSale, kWheat, 9000, 13.0, 1, "урожай в продаже"},  // sales: no buy limit
        {8, kUser, opBuy, kWheat, 6000, 13.0, 1, "ячмень"},          // no search match
    };
    for (const auto &row : rows) {
      TTarskRequest &r = NewRequest(row.number, row.sender, row.side);
      r.Tool = Element(cidTarskProducts, row.product);
      r.Price = row.rouble;
      r.Date = std::int32_t(kStart - row.hours * 3600);
      r.Comment = QString::fromUtf8(row.comment);
      r.Values.Add(std::make_unique<TKeyValue>(terminal.Keys().Items(0), row.protein,
                                               QString::number(row.protein)));
    }
    TakeAll();
  }

  std::set<std::int32_t> Passing(const TTarskViewFilters &filters) const {
    std::vector<TBaseRequest *> list = all;
    TarskFiltersOfView(filters, kStart).Apply(list);
    std::set<std::int32_t> numbers;
    for (const TBaseRequest *r : list) numbers.insert(r->Number);
    return numbers;
  }

  TBaseCatContainer container;
  TTarskProductServices products;
};

TEST_F(TarskViewFiltersTest, ATraderSetIsStoredAndFiltersAgainAfterARestart) {
  auto first = std::make_unique<ViewWindow>(terminal, container, products);
  QStringList names;
  for (const auto &f : first->filters.Filters) names << f->FilterName();
  EXPECT_EQ(names, (QStringList{"Search", "Basis", "Emitent", "User", "Region", "DateFrom"}));
  EXPECT_EQ(Passing(first->filters).size(), all.size()) << "nothing is on at first";

  // The search, in another case than the rows.
  auto *search = first->Find<TSearchFilter>(kTarskFilterSearch);
  search->SetText(QStringLiteral("уРоЖаЙ"));
  search->SetSwitchedOn(true);
  // The colleagues' firm.
  auto *users = first->Find<TMultiFilter>(kTarskFilterUser);
  users->Frame()->CatTreeFilter->SelectElement(directory.client.GetOrCreateCatalog(cidOrgs)->FindByID(7));
  users->SetSwitchedOn(true);
  // "Сегодня"... at kStart: the last 8 hours instead, the same on every clock.
  auto *age = first->Find<TComboFilter>(kTarskFilterDateFrom);
  age->Box()->SetItemIndex(3);
  age->CheckBox()->setChecked(true);
  // Wheat, and in its property grid protein from 12,5.
  auto *wheat = first->Find<TTarskMultiFilter>(kTarskFilterEmitent);
  ASSERT_NE(wheat, nullptr);
  wheat->Panel()->SelectElement(directory.client.GetOrCreateCatalog(cidTarskProducts)->FindByID(kWheat));
  TFramePropertyConditions *grid = wheat->Grid();
  ASSERT_EQ(grid->topLevelItemCount(), 2) << "protein and class of the wheat";
  EXPECT_EQ(grid->topLevelItem(0)->text(0), QStringLiteral("Протеин"));
  EXPECT_FALSE(wheat->IsSwitchedOn());
  grid->topLevelItem(0)->setText(1, QStringLiteral("12,5"));
  grid->topLevelItem(0)->setCheckState(0, Qt::Checked);
  EXPECT_TRUE(wheat->IsSwitchedOn()) << "a checked condition switches the filter on";
  // The buy area's limits from request 1's prices.
  SetPriceFilters(static_cast<const TTarskRequest &>(*all[0]), *first->filters.BuyGroup, kTarskAreaBuy);
  EXPECT_TRUE(first->filters.BuyGroup->IsActive());
  EXPECT_EQ(first->filters.BuyGroup->FindFilter(kTarskFilterBuySpinCost)->IsActive(), true);

  EXPECT_EQ(Passing(first->filters), (std::set<std::int32_t>{1, 7}));

  // Stored in the library, and after a restart opened in a new view.
  const QString file = dir.filePath(QStringLiteral("tarskgroupfilters.ini"));
  TLibraryFilters(file).SaveFilterSet(QStringLiteral("Урожай коллег"), first->State(), 1);
  first.reset();
  TLibraryFilters library(file);
  library.Load();
  ASSERT_EQ(library.Count(), 1);
  ViewWindow second(terminal, container, products);
  second.Load(library.Items(0)->StateLines);
  EXPECT_EQ(second.State(), library.Items(0)->StateLines);
  auto *reopened = second.Find<TTarskMultiFilter>(kTarskFilterEmitent);
  ASSERT_EQ(reopened->Grid()->topLevelItemCount(), 2);
  EXPECT_EQ(reopened->Grid()->topLevelItem(0)->checkState(0), Qt::Checked);
  EXPECT_EQ(reopened->Grid()->topLevelItem(0)->text(1), QStringLiteral("12,5"));
  EXPECT_EQ(Passing(second.filters), (std::set<std::int32_t>{1, 7}));

  // Unchecking the last condition switches the products filter off again.
  reopened->Grid()->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
  EXPECT_FALSE(reopened->IsSwitchedOn());
  EXPECT_EQ(Passing(second.filters), (std::set<std::int32_t>{1, 3, 5, 7}));
}

// A request dropped over the grid's "Макс" column gives maxima, over the others minima.
TEST_F(TarskViewFiltersTest, ARequestDroppedOnThePropertyGridBecomesTheConditions) {
  ViewWindow view(terminal, container, products);
  auto *wheat = view.Find<TTarskMultiFilter>(kTarskFilterEmitent);
  const auto &model = static_cast<const TTarskRequest &>(*all[2]);  // protein 11
  wheat->DropRequest(model, true);
  EXPECT_TRUE(wheat->IsSwitchedOn());
  ASSERT_EQ(wheat->Grid()->topLevelItemCount(), 2);
  EXPECT_EQ(wheat->Grid()->topLevelItem(0)->text(2), QStringLiteral("11"));
  EXPECT_TRUE(wheat->Grid()->topLevelItem(0)->text(1).isEmpty());
  EXPECT_EQ(Passing(view.filters), (std::set<std::int32_t>{3}));
  wheat->DropRequest(model, false);
  EXPECT_EQ(wheat->Grid()->topLevelItem(0)->text(1), QStringLiteral("11"));
  EXPECT_EQ(Passing(view.filters), (std::set<std::int32_t>{1, 2, 3, 4, 6, 7, 8}));
}

// A trader narrows the chosen product by typing a bound: the row becomes a condition
// and the product stays chosen; emptying the bound takes the condition back.
TEST_F(TarskViewFiltersTest, TypingABoundChecksItsRowAndKeepsTheProduct) {
  ViewWindow view(terminal, container, products);
  auto *wheat = view.Find<TTarskMultiFilter>(kTarskFilterEmitent);
  wheat->Panel()->SelectElement(
      directory.client.GetOrCreateCatalog(cidTarskProducts)->FindByID(kWheat));
  wheat->SetSwitchedOn(true);
  const std::set<std::int32_t> ofWheat = Passing(view.filters);
  QTreeWidgetItem *protein = wheat->Grid()->topLevelItem(0);
  ASSERT_NE(protein, nullptr);
  protein->setText(1, QStringLiteral("12,5"));
  EXPECT_EQ(protein->checkState(0), Qt::Checked);
  EXPECT_TRUE(wheat->IsSwitchedOn());
  const std::set<std::int32_t> narrowed = Passing(view.filters);
  EXPECT_LT(narrowed.size(), ofWheat.size());
  EXPECT_TRUE(std::includes(ofWheat.begin(), ofWheat.end(), narrowed.begin(), narrowed.end()))
      << testing::PrintToString(narrowed);
  protein->setText(1, QString());
  EXPECT_EQ(protein->checkState(0), Qt::Unchecked);
}

// The panel's pick list starts with "Свойства товаров", which opens the grid.
TEST_F(TarskViewFiltersTest, ThePropertiesRowOfThePickListOpensTheGrid) {
  ViewWindow view(terminal, container, products);
  auto *wheat = view.Find<TTarskMultiFilter>(kTarskFilterEmitent);
  TTreeRowObjects rows;
  wheat->Panel()->OnCorrectPickList(wheat->Panel(), rows, TElementList());
  ASSERT_EQ(rows.TopLevel().size(), 1u);
  EXPECT_EQ(rows.TopLevel()[0]->Element->GetCaption(), QStringLiteral("Свойства товаров"));
  wheat->SetGroupMode(true);
  EXPECT_TRUE(wheat->Grid()->isHidden());
  wheat->Panel()->DoSelectedCommand(nullptr, wheat->PropertiesElement());
  EXPECT_FALSE(wheat->IsGroupMode());
  EXPECT_TRUE(wheat->Panel()->Down());
  EXPECT_FALSE(wheat->Grid()->isHidden());
  EXPECT_EQ(wheat->Tabs()->currentIndex(), 0);
  EXPECT_FALSE(wheat->IsSwitchedOn()) << "nothing else changes";
}

}  // namespace
