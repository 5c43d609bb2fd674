// The favourites grid offscreen over the user's stored favourites object: where stored
// and unplaced favourites go, what a drop does to a column, how many columns a width
// shows, and the layout's way through the message service to the user's next start.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QFontInfo>
#include <QMimeData>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include "catalogs/UnitCatalogFuncs.h"
#include "catalogs/UnitElementDrag.h"
#include "core/widgets/UnitExActions.h"
#include "core/base/UnitStrUtils.h"
#include "phone/widgets/UnitFavElements.h"
#include "tests/messenger/SyncServiceFixture.h"

namespace {

constexpr std::uint32_t kFavourites = OnlineObjId(okPhoneFavourites);

// Where each favourite stands, as "caption@column:row" sorted.
QStringList Cells(const TFavElementsVTV &grid) {
  QStringList cells;
  for (int i = 0; i < grid.Count(); ++i) {
    const TPosElObj *cell = grid.Item(i);
    cells << QStringLiteral("%1@%2:%3").arg(cell->Element->GetCaption()).arg(cell->Column).arg(cell->Row);
  }
  cells.sort();
  return cells;
}

// A drag dropped on the view at the point, as the view gets it; false when it was refused.
bool DropOn(TFavElementsVTV &grid, const QMimeData *data, QPoint at) {
  QWidget *viewport = grid.Tree()->viewport();
  QDragEnterEvent enter(at, Qt::MoveAction, data, Qt::LeftButton, {});
  QApplication::sendEvent(viewport, &enter);
  if (!enter.isAccepted()) return false;
  QDragMoveEvent move(at, Qt::MoveAction, data, Qt::LeftButton, {});
  QApplication::sendEvent(viewport, &move);
  QDropEvent drop(QPointF(at), Qt::MoveAction, data, Qt::LeftButton, {});
  QApplication::sendEvent(viewport, &drop);
  return true;
}

// A drag of one of the grid's own favourites.
void DropOn(TFavElementsVTV &grid, const TBaseElement *element, QPoint at) {
  const std::unique_ptr<QMimeData> data = grid.DragData(element);
  ASSERT_TRUE(DropOn(grid, data.get(), at));
}

class TFavouritesGrid : public ::testing::Test {
 protected:
  void SetUp() override {
    users = catalogs.GetOrCreateCatalog(cidUsers);
    for (int id = 1; id <= 6; ++id) users->AddElement(1000 + id, QStringLiteral("Трейдер %1").arg(id), 0, QString());
    object = objects.GetObjInfo(kFavourites);
    grid = std::make_unique<TFavElementsVTV>(&host);
    grid->SetResolver(&catalogs);
    grid->SetFavObject(object);
    host.resize(300, 400);
    grid->Tree()->setGeometry(0, 0, 300, 400);
  }
  TBaseElement *User(int n) { return users->FindByID(1000 + n); }
  QString Ref(int n) { return GetElementRefText(User(n)); }

  TBaseCatalogClient catalogs;
  TBaseCatalog *users = nullptr;
  TOnlineObjContainer objects;
  TOnlineObjInfo *object = nullptr;
  QWidget host;
  std::unique_ptr<TFavElementsVTV> grid;
};

TEST_F(TFavouritesGrid, StoredCellsHoldAndUnplacedFavouritesTakeTheFirstFreeCells) {
  TSyncTags &tags = object->Tags();
  tags.WriteString(Ref(1), QStringLiteral("gxy=0:0;xy=0:0"));
  tags.WriteString(Ref(2), QStringLiteral("note=1"));
  tags.WriteString(Ref(3), QStringLiteral("gxy=-1:-1"));
  tags.WriteString(Ref(4), QStringLiteral("gxy=1:x"));
  tags.WriteString(QStringLiteral("xsettings"), QStringLiteral("gxy=5:5"));
  tags.WriteString(QStringLiteral("2:999999"), QStringLiteral("gxy=3:3"));
  grid->LoadFavourites();
  EXPECT_EQ(Cells(*grid), (QStringList{QStringLiteral("Трейдер 1@0:0"), QStringLiteral("Трейдер 2@1:0"),
                                       QStringLiteral("Трейдер 3@0:1"), QStringLiteral("Трейдер 4@1:1")}));
  // Each placed favourite now says where it is, and keeps what else its tag held.
  EXPECT_EQ(tags.ReadString(Ref(2)), QStringLiteral("note=1;xy=150:0;gxy=1:0"));
  EXPECT_EQ(PropListGet(tags.ReadString(Ref(3)), QStringLiteral("gxy"), {}), QStringLiteral("0:1"));
  EXPECT_EQ(PropListGet(tags.ReadString(Ref(4)), QStringLiteral("xy"), {}), QStringLiteral("150:17"));
  // What the controller adds while the grid is closed is placed at the next load.
  tags.WriteString(Ref(5), QStringLiteral("gxy=-1:-1"));
  grid->LoadFavourites();
  EXPECT_TRUE(Cells(*grid).contains(QStringLiteral("Трейдер 5@0:2")));
  // Removed, its tag goes with it.
  grid->RemoveFavourite(User(5));
  EXPECT_EQ(grid->FindPos(User(5)), nullptr);
  EXPECT_TRUE(tags.ReadString(Ref(5)).isEmpty());
}

TEST_F(TFavouritesGrid, ADropInAnOccupiedColumnPushesItsFavouritesDown) {
  grid->AddOrMove(User(1), 1, false, 2);
  grid->AddOrMove(User(2), 1, false, 3);
  grid->AddOrMove(User(6), 0, false, 2);
  grid->DropElements({User(3), User(4), User(5)}, 1, 2);
  EXPECT_EQ(Cells(*grid), (QStringList{QStringLiteral("Трейдер 1@1:5"), QStringLiteral("Трейдер 2@1:6"),
                                       QStringLiteral("Трейдер 3@1:2"), QStringLiteral("Трейдер 4@1:3"),
                                       QStringLiteral("Трейдер 5@1:4"), QStringLiteral("Трейдер 6@0:2")}));
  EXPECT_EQ(grid->SelectedElement(), User(3));
  // A favourite deleted from the directory goes at the next change of its catalog.
  User(2)->SetDeleted(1);
  grid->RemoveDeletedOfCatalog(cidUsers);
  EXPECT_EQ(grid->FindPos(User(2)), nullptr);
  EXPECT_EQ(grid->Count(), 5);
}

TEST_F(TFavouritesGrid, TheWidthDecidesTheColumnsAndAFarFavouriteBringsTheScrollBar) {
  grid->AddOrMove(User(1), 0, false, 0);
  const struct {
    int width;
    int columns;
    int firstWidth;
  } widths[] = {{290, 1, 290}, {450, 3, 150}, {460, 3, 154}};
  for (const auto &w : widths) {
    host.resize(w.width + 50, 400);
    grid->Tree()->viewport()->setFixedWidth(w.width);
    grid->Layout();
    EXPECT_EQ(grid->Tree()->model()->columnCount(), w.columns) << w.width;
    EXPECT_EQ(grid->Tree()->columnWidth(0), w.firstWidth) << w.width;
    EXPECT_EQ(grid->Tree()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff) << w.width;
  }
  grid->AddOrMove(User(2), 4, false, 0);
  EXPECT_EQ(grid->Tree()->model()->columnCount(), 5);
  EXPECT_EQ(grid->Tree()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

// A short name stays whole beside its 24 px state image in a 150 px cell, where Arial
// Narrow is missing too: a narrow face stands in for it.
TEST_F(TFavouritesGrid, AShortNameFitsItsCellWithoutArialNarrow) {
  const QFontMetrics metrics(grid->Tree()->font());
  const int text = metrics.horizontalAdvance(QStringLiteral("Склад Омск"));
  EXPECT_LE(24 + 12 + text, 150) << QFontInfo(grid->Tree()->font()).family().toStdString() << " "
                                 << text;
  EXPECT_TRUE(grid->Tree()->font().bold());
  EXPECT_EQ(grid->Tree()->font().pixelSize(), 18);
}

TEST_F(TFavouritesGrid, AClickOnTheStateImageCallsTheFavouriteAndOnTheNameOffersItsNumbers) {
  grid->AddOrMove(User(1), 0, false, 0);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  std::vector<TBaseElement *> called;
  grid->OnCall = [&](TFavElementsVTV *, TBaseElement *element, const QString &) { called.push_back(element); };
  std::vector<TBaseElement *> named;
  grid->OnNameClick = [&](TFavElementsVTV *, TBaseElement *element, const QPoint &) { named.push_back(element); };
  const QRect cell = grid->Tree()->visualRect(grid->Tree()->model()->index(0, 0));
  QTest::mouseClick(grid->Tree()->viewport(), Qt::LeftButton, {}, cell.center() + QPoint(30, 0));
  EXPECT_TRUE(called.empty());
  EXPECT_EQ(named, std::vector<TBaseElement *>{User(1)}) << "the name offers the numbers";
  EXPECT_EQ(grid->SelectedElement(), User(1));
  QTest::mouseClick(grid->Tree()->viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 10, cell.center().y()));
  EXPECT_EQ(called, std::vector<TBaseElement *>{User(1)});
  // A press with the right button away from the favourites leaves nothing chosen.
  QTest::mouseClick(grid->Tree()->viewport(), Qt::RightButton, {}, QPoint(10, 3 * TFavElementsVTV::kRowHeight));
  EXPECT_EQ(grid->SelectedElement(), nullptr);
}

// Contacts dragged in from another window: the window says itself what it drags (its
// chosen element, else all it holds), or the drag's references count; what cannot be a
// favourite stays out, and the transfer dialog's grid takes nothing.
TEST_F(TFavouritesGrid, ContactsDraggedFromOtherWindowsComeIn) {
  TBaseCatalog *products = catalogs.GetOrCreateCatalog(9);
  TBaseElement *wheat = products->AddElement(1, QStringLiteral("Пшеница"), 0, QString());
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  QMimeData refs;
  refs.setData(QString::fromLatin1(kElementRefsMimeType),
               (Ref(1) + u',' + GetElementRefText(wheat) + u',' + Ref(2)).toLatin1());
  const QPoint row1 = grid->Tree()->visualRect(grid->Tree()->model()->index(0, 0)).center() +
                      QPoint(0, TFavElementsVTV::kRowHeight);
  ASSERT_TRUE(DropOn(*grid, &refs, row1));
  EXPECT_EQ(Cells(*grid), (QStringList{QStringLiteral("Трейдер 1@0:1"), QStringLiteral("Трейдер 2@0:2")}));
  EXPECT_TRUE(object->Tags().ReadString(Ref(2)).contains(QStringLiteral("gxy=0:2")));

  QWidget other;
  TExActionList *actions = AcquireExActionList(&other);
  const auto release = qScopeGuard([&] { ReleaseExActionList(&other); });
  TBaseElement *chosen = nullptr;
  actions->Detectors().Add(
      &other,
      [&](QObject *, QWidget *control, bool &found, std::unique_ptr<TDragBaseObj> &target) {
        if (control != &other) return;
        if (!target) target = std::make_unique<TDragBaseObj>(&other);
        for (TBaseElement *held : {User(4), wheat, User(5)}) target->AddObject(held, true);
        target->SetMainObject(chosen);
        found = true;
      },
      {});
  const QMimeData none;
  const struct {
    TBaseElement *chosen;
    std::vector<TBaseElement *> dropped;
  } cases[] = {
      {User(3), {User(3)}},
      {wheat, {}},
      {nullptr, {User(4), User(5)}},
  };
  for (const auto &c : cases) {
    chosen = c.chosen;
    EXPECT_EQ(grid->DroppedElements(&none, &other), c.dropped) << (c.chosen ? c.chosen->GetCaption().toStdString() : "");
  }
  // Without a window that answers, a drag with nothing to read brings nothing.
  EXPECT_TRUE(grid->DroppedElements(&none, nullptr).empty());

  grid->DialogStyle = true;
  EXPECT_FALSE(DropOn(*grid, &refs, row1));
}

// The grid's layout goes up with the stored object and comes back at the user's next
// start, there or on another computer.
TEST(FavouritesGridService, ReorderedByDragAndReadBackAfterARestart) {
  SyncService service;
  std::vector<std::unique_ptr<QWidget>> hosts;
  const auto gridAt = [&](Installation &at) {
    TBaseCatalog *users = at.catalogs.GetOrCreateCatalog(cidUsers);
    for (int id = 1; id <= 3; ++id)
      if (!users->FindByID(1000 + id)) users->AddElement(1000 + id, QStringLiteral("Трейдер %1").arg(id), 0, QString());
    hosts.push_back(std::make_unique<QWidget>());
    hosts.back()->resize(300, 300);
    auto grid = std::make_unique<TFavElementsVTV>(hosts.back().get());
    grid->Tree()->setGeometry(0, 0, 300, 300);
    grid->SetResolver(&at.catalogs);
    grid->SetFavObject(at.objects.GetObjInfo(kFavourites));
    return grid;
  };
  QStringList shown;
  {
    Installation here(service);
    std::unique_ptr<TFavElementsVTV> grid = gridAt(here);
    ASSERT_TRUE(here.SyncObjects());
    TBaseCatalog *users = here.catalogs.GetCatalog(cidUsers);
    for (int id = 1; id <= 3; ++id) grid->AddOrMove(users->FindByID(1000 + id), -1, true, -1);
    ASSERT_EQ(Cells(*grid), (QStringList{QStringLiteral("Трейдер 1@0:0"), QStringLiteral("Трейдер 2@1:0"),
                                         QStringLiteral("Трейдер 3@0:1")}));
    // Трейдер 1 dragged onto the second column's second row.
    hosts.back()->show();
    DropOn(*grid, users->FindByID(1001),
           QPoint(grid->Tree()->columnViewportPosition(1) + 5, TFavElementsVTV::kRowHeight + 5));
    shown = Cells(*grid);
    ASSERT_EQ(shown, (QStringList{QStringLiteral("Трейдер 1@1:1"), QStringLiteral("Трейдер 2@1:0"),
                                  QStringLiteral("Трейдер 3@0:1")}));
    TOnlineObjInfo *object = here.objects.GetObjInfo(kFavourites);
    ASSERT_TRUE(PumpUntil([&] { return service.ObjectDate(kFavourites) != 0 && !object->UploadPending(); }))
        << here.peer.Failures().toStdString();
  }
  // The next start, on a computer that has never seen the grid.
  Installation later(service);
  std::unique_ptr<TFavElementsVTV> grid = gridAt(later);
  ASSERT_TRUE(later.SyncObjects());
  ASSERT_TRUE(PumpUntil([&] { return later.objects.GetObjInfo(kFavourites)->Received(); }));
  grid->LoadFavourites();
  EXPECT_EQ(Cells(*grid), shown);
}

}  // namespace
