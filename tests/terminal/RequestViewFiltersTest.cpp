// The request windows' filters: an element filter and the search filter of a real
// picker fed from the grids by drags and by the main window's element commands, and the
// window's caption that tells which are on.

#include <QDropEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QMimeData>

#include "catalogs/UnitBaseCatContainer.h"
#include "catalogs/UnitCatPanel.h"
#include "catalogs/UnitCatalogFuncs.h"
#include "catalogs/UnitElementDrag.h"
#include "catalogs/UnitFrameMultiFilter.h"
#include "catalogs/UnitMultiFilter.h"
#include "catalogs/UnitSearchFilter.h"
#include "controls/UnitFlatStyle.h"
#include "tests/terminal/RequestGridFixture.h"

#include <QCheckBox>

namespace {

class RequestViewFilters : public RequestGridTest {
 protected:
  void SetUp() override {
    RequestGridTest::SetUp();
    container.SetCatalogClient(&directory.client);
    rows = ArriveMany({{1, kUser, opBuy, kStart - 5},
                       {2, kColleague, opBuy, kStart - 4},
                       {3, kStranger, opBuy, kStart - 3},
                       {4, kStranger, opSale, kStart - 2},
                       {5, kLoneA, opSale, kStart - 1}});
    window = Window(kViewKindPosted, &frame);
    TBuySaleView &view = frame->View();
    // The period filter comes first, as the kind adds it; it stays off here.
    view.AddFilter(std::make_unique<TBaseFilter>(QStringLiteral("DateFrom")));
    auto search = CreateSearchFilter(QStringLiteral("Search"), frame->ToolBarTop());
    searchFilter = search.get();
    view.AddFilter(std::move(search));
    auto *bar = new QWidget(window.get());
    new QHBoxLayout(bar);
    auto *host = new QWidget(window.get());
    new QHBoxLayout(host);
    window->layout()->addWidget(bar);
    window->layout()->addWidget(host);
    auto people = std::make_unique<TMultiFilter>(QStringLiteral("Users"), window.get(), host, bar);
    const TCatalogIDSet catalogs{cidUsers, cidOrgs};
    people->Panel()->SetCatalogs(catalogs);
    people->Panel()->SetEnabledCatalogs(catalogs);
    people->TargetCatalogID = cidUsers;
    people->SetCaption(QStringLiteral("Участник"));
    people->SetCatalogContainer(&container);
    peopleFilter = people.get();
    view.AddFilter(std::move(people), 1);
    // The kind's share: the author or his firm is the one chosen.
    view.ApplyFilter = [this](const TBaseFilter &filter, std::vector<TBaseRequest *> &list, int) {
      if (&filter != peopleFilter) return;
      const TBaseElement *chosen = peopleFilter->Panel()->SelectedElement();
      std::erase_if(list, [chosen](const TBaseRequest *r) {
        return r->Author != chosen && (!r->Author || r->Author->GetOrganization() != chosen);
      });
    };
    view.Refresh();
  }

  // A real drag of the data over and onto the widget; whether it was accepted.
  static bool Drop(QWidget *target, QMimeData &data) {
    const QPoint at(4, 4);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    return drop.isAccepted();
  }
  static std::unique_ptr<QMimeData> ElementDrag(const QString &refs) {
    auto data = std::make_unique<QMimeData>();
    data->setData(QString::fromLatin1(kElementRefsMimeType), refs.toLatin1());
    return data;
  }
  TFilterDrag FromGrid(TViewArea &area) {
    return TFilterDrag{area.Tree(), nullptr, {}};
  }

  TBaseCatContainer container;
  std::vector<TBaseRequest *> rows;
  std::unique_ptr<QWidget> window;
  TFrameViewRequests *frame = nullptr;
  TSearchFilter *searchFilter = nullptr;
  TMultiFilter *peopleFilter = nullptr;
};

}  // namespace

TEST_F(RequestViewFilters, ACatalogElementDroppedOnAGridFiltersBothGrids) {
  TBuySaleView &view = frame->View();
  ASSERT_EQ(RowsOf(view.BuyArea()).size(), 3u);
  std::unique_ptr<QMimeData> firm8 = ElementDrag(QStringLiteral("1:8"));
  EXPECT_TRUE(Drop(view.SaleArea().Tree()->viewport(), *firm8));
  EXPECT_TRUE(peopleFilter->IsActive());
  EXPECT_EQ(RowsOf(view.BuyArea()), std::vector<TBaseRequest *>{rows[2]});
  EXPECT_EQ(RowsOf(view.SaleArea()), std::vector<TBaseRequest *>{rows[3]});
  EXPECT_TRUE(frame->GetCaptionText().endsWith(QStringLiteral(" - Выставленные заявки")))
      << frame->GetCaptionText().toStdString();

  // A dragged request row is not an element for the grid, nor is an element of a
  // catalog no filter shows.
  std::unique_ptr<QMimeData> row(view.BuyArea().Rows().mimeData({view.BuyArea().Rows().index(0, 0)}));
  EXPECT_FALSE(Drop(view.SaleArea().Tree()->viewport(), *row));
  std::unique_ptr<QMimeData> region = ElementDrag(QStringLiteral("%1:61").arg(cidRegions));
  EXPECT_FALSE(Drop(view.BuyArea().Tree()->viewport(), *region));

  frame->ClearAllFilters();
  EXPECT_FALSE(peopleFilter->IsActive());
  EXPECT_EQ(RowsOf(view.BuyArea()).size(), 3u);
}

TEST_F(RequestViewFilters, ARequestDraggedOntoFiltersGivesItsAuthorOrItsCell) {
  TBuySaleView &view = frame->View();
  TViewArea &buy = view.BuyArea();
  buy.FocusRequest(rows[1]);
  buy.Tree()->setCurrentIndex(buy.Rows().index(buy.Rows().RowOf(rows[1]), kColComment));
  bool accept = false;
  peopleFilter->OnDragOver(peopleFilter, FromGrid(buy), accept);
  ASSERT_TRUE(accept);
  peopleFilter->OnDragDrop(peopleFilter, FromGrid(buy));
  EXPECT_EQ(peopleFilter->Panel()->SelectedElement(), directory.User(kColleague));
  EXPECT_EQ(RowsOf(buy), std::vector<TBaseRequest *>{rows[1]});

  // The search filter takes the focused cell's text.
  frame->ClearAllFilters();
  buy.FocusRequest(rows[2]);
  buy.Tree()->setCurrentIndex(buy.Rows().index(buy.Rows().RowOf(rows[2]), kColComment));
  accept = false;
  searchFilter->OnDragOver(searchFilter, FromGrid(buy), accept);
  ASSERT_TRUE(accept);
  searchFilter->OnDragDrop(searchFilter, FromGrid(buy));
  EXPECT_EQ(searchFilter->Text(), QStringLiteral("Пшеница 3"));
  EXPECT_TRUE(searchFilter->IsActive());
  EXPECT_EQ(RowsOf(buy), std::vector<TBaseRequest *>{rows[2]});
  EXPECT_TRUE(RowsOf(view.SaleArea()).empty());

  // From anywhere else nothing is taken.
  accept = true;
  searchFilter->OnDragOver(searchFilter, TFilterDrag{frame->ToolBarTop(), nullptr, {}}, accept);
  EXPECT_FALSE(accept);
}

TEST_F(RequestViewFilters, ElementCommandsAndTheFilterPanelMenu) {
  EXPECT_FALSE(frame->ApplyElementFilter(1, 0, directory.client.GetOrCreateCatalog(cidRegions)
                                                   ->AddElement(61, QStringLiteral("Ростов"), 0, {})));
  EXPECT_TRUE(frame->ApplyElementFilter(1, 0, directory.User(kStranger)));
  EXPECT_TRUE(peopleFilter->IsActive());
  EXPECT_EQ(RowsOf(frame->View().SaleArea()), std::vector<TBaseRequest *>{rows[3]});

  QMenu menu;
  frame->FillFilterPanelMenu(menu);
  ASSERT_EQ(menu.actions().size(), 1);
  EXPECT_EQ(menu.actions()[0]->text(), QStringLiteral("Участник"));
  const bool down = peopleFilter->Panel()->Down();
  EXPECT_EQ(menu.actions()[0]->isChecked(), down);
  menu.actions()[0]->trigger();
  EXPECT_EQ(peopleFilter->Panel()->Down(), !down);

  // The state lines carry the filter, and loading them brings its choice back.
  QStringList lines;
  frame->View().SaveState(lines);
  ASSERT_FALSE(lines.filter(QStringLiteral("Users")).isEmpty()) << lines.join('|').toStdString();
  frame->ClearAllFilters();
  ASSERT_FALSE(peopleFilter->IsActive());
  frame->LoadState(lines);
  EXPECT_TRUE(peopleFilter->IsActive());
  EXPECT_EQ(RowsOf(frame->View().SaleArea()), std::vector<TBaseRequest *>{rows[3]});
}

TEST_F(RequestViewFilters, APickerOffersOnlyWhatTheOtherFiltersLetThrough) {
  const auto candidates = [this] {
    TElementList list;
    for (std::int32_t id : {kUser, kColleague, kStranger, kLoneA, kLoneB})
      list.Add(directory.User(id));
    for (std::int32_t firm : {7, 8}) list.Add(directory.client.GetCatalog(cidOrgs)->FindByID(firm));
    peopleFilter->Panel()->OnFilterElementList(peopleFilter->Panel(), list);
    QStringList captions;
    for (int i = 0; i < list.Count(); ++i) captions << list.GetItem(i)->GetCaption();
    captions.sort();
    return captions.join(u',');
  };
  // Every author with a request, with their firms; the one without requests is left out.
  EXPECT_EQ(candidates(), QStringLiteral("АО Элеватор,Иванов,ООО Зерно,Одиноков,Петров,Сидоров"));
  // The filter's own choice does not narrow its own candidates; the search does.
  frame->ApplyElementFilter(1, 0, directory.User(kUser));
  searchFilter->SetText(QStringLiteral("пшеница 4"));
  searchFilter->SetSwitchedOn(true);
  EXPECT_EQ(candidates(), QStringLiteral("АО Элеватор,Сидоров"));
}
