// The request windows over a real terminal model: sorting, the focused and the newest row
// across refreshes and arrivals, what each window kind shows, the saved layout and state
// lines, drags, captions and sides, and the colours of rows.

#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "catalogs/UnitCatalogBasis.h"
#include "catalogs/UnitElementDrag.h"
#include "controls/UnitColors.h"
#include "controls/UnitFontScale.h"
#include "tests/terminal/RequestGridFixture.h"

namespace {

// Ascending or descending by the terminal's comparison, with ties in any order.
bool SortedBy(const TBaseTerminal &terminal, const std::vector<TBaseRequest *> &rows, int column,
              bool descending) {
  // Starting at 1 lets an empty or one-row grid pass as sorted. Comparing neighbours is enough,
  // and since only a strictly wrong order fails, equal rows pass in both directions.
  for (size_t i = 1; i < rows.size(); ++i) {
    const int order = terminal.CompareRequests(column, rows[i - 1], rows[i]);
    if (descending ? order < 0 : order > 0) return false;
  }
  return true;
}

// Clicks the middle of a section, clear of the edges where a press would start a resize. The
// position is relative to the header's viewport, which is the widget that receives the mouse. A
// hidden section has no middle, so callers must show the column first.
void ClickHeader(QTreeView *tree, int column, Qt::MouseButton button = Qt::LeftButton) {
  QHeaderView *header = tree->header();
  const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                  header->height() / 2);
  QTest::mouseClick(header->viewport(), button, {}, at);
}

}  // namespace

TEST_F(RequestGridTest, HeaderClicksSortByEveryColumnAndBack) {
  // Enough rows that the grid sorts text columns by their texts read once; the number and
  // price columns, whose order is not their texts', must still come out in the kind's.
  std::vector<TNew> items;
  // The multipliers shuffle the rows without repeating a number, time or price: 37 shares no
  // factor with 100, so i = 1 gives number 137 and i = 3 gives 111. The authors do repeat, every
  // third row being the colleague's, which leaves many ties in that column.
  for (int i = 0; i < 100; ++i)
    items.push_back({100 + (i * 37) % 100, i % 3 ? kStranger : kColleague, opBuy,
                     kStart - (i * 7919) % 5000, rsActive, double((i * 31) % 113) / 4});
  ArriveMany(items);
  TFrameViewRequests *frame = nullptr;
  auto window = Window(kViewKindPosted, &frame);
  TViewArea &buy = frame->View().BuyArea();
  QTreeView *tree = buy.Tree();
  ASSERT_EQ(buy.Rows().rowCount(), 100);
  EXPECT_TRUE(SortedBy(terminal, RowsOf(buy), kColDate, false));

  for (int column = 0; column < kGridColumns; ++column) {
    // Some columns start hidden, the status among them, and a hidden header section cannot be
    // clicked.
    if (!buy.ColumnVisible(column)) buy.SetColumnVisible(column, true);
    // Each round starts from the date ascending. The first click on another column therefore moves
    // the sort there still ascending, while the first click on the date turns it to descending.
    // The second click turns the direction in both cases.
    ClickHeader(tree, column);
    const bool descending = column == kColDate;  // the sort column turns, others keep it
    EXPECT_EQ(buy.SortColumn(), column);
    EXPECT_EQ(buy.SortDescending(), descending) << column;
    EXPECT_TRUE(SortedBy(terminal, RowsOf(buy), column, descending)) << column;
    ClickHeader(tree, column);
    EXPECT_EQ(buy.SortDescending(), !descending) << column;
    EXPECT_TRUE(SortedBy(terminal, RowsOf(buy), column, !descending)) << column;
    // Back to the date, ascending.
    buy.SortBy(kColDate, false);
  }
  // Columns the kind compares by their texts skip the check; either way, rows of equal
  // texts keep the order they had.
  for (const bool declared : {false, true}) {
    // With kColAuthor the terminal declares that column as compared by its texts; -1 matches no
    // column, so the same sorts run both ways.
    terminal.TextColumn = declared ? kColAuthor : -1;
    for (const bool descending : {false, true}) {
      // The date order is laid down first, so that rows with equal authors have a known order for
      // the next sort to preserve.
      buy.SortBy(kColDate, false);
      buy.SortBy(kColAuthor, descending);
      const std::vector<TBaseRequest *> rows = RowsOf(buy);
      EXPECT_TRUE(SortedBy(terminal, rows, kColAuthor, descending)) << declared << descending;
      for (size_t i = 1; i < rows.size(); ++i) {
        // Rows by different authors say nothing about ties.
        if (terminal.CompareRequests(kColAuthor, rows[i - 1], rows[i]) != 0) continue;
        // Within one author the dates must still rise, even when the authors are sorted
        // descending. Getting the descending order by reversing the ascending one would turn the
        // ties round as well and fail here.
        EXPECT_LE(terminal.CompareRequests(kColDate, rows[i - 1], rows[i]), 0) << declared << descending << i;
      }
    }
  }
  terminal.TextColumn = -1;
  buy.SortBy(kColDate, false);
  // A right click on the header leaves the sort alone.
  ClickHeader(tree, kColPrice, Qt::RightButton);
  // Both the area's own record and the arrow drawn in the header are checked, since either could
  // move without the other.
  EXPECT_EQ(buy.SortColumn(), kColDate);
  EXPECT_EQ(tree->header()->sortIndicatorSection(), kColDate);
}

TEST_F(RequestGridTest, FocusAndNewestRowSurviveThousandArrivalsAndRefresh) {
  std::vector<TNew> items;
  // One second apart and rising, so the last item is the newest row in the default date order.
  for (int i = 0; i < 50; ++i) items.push_back({1 + i, kStranger, opSale, kStart - 100000 + i});
  const std::vector<TBaseRequest *> first = ArriveMany(items);
  TFrameViewRequests *frame = nullptr;
  auto window = Window(kViewKindPosted, &frame);
  TViewArea &sale = frame->View().SaleArea();
  QTreeView *tree = sale.Tree();
  ASSERT_EQ(sale.Rows().rowCount(), 50);
  // Without new requests on top the last (newest) row is focused after the first refresh.
  EXPECT_EQ(sale.FocusedRequest(), first.back());
  // Focus goes to a row in the middle, which the default choice of the newest row could not
  // produce by accident. Scrolling to the bottom then puts the newest row in sight, apart from the
  // focused one.
  ASSERT_TRUE(sale.FocusRequest(first[10]));
  tree->scrollToBottom();
  QCoreApplication::processEvents();

  // The buy grid is sorted by price: arrivals must land in price order there.
  frame->View().BuyArea().SortBy(kColPrice, true);
  items.clear();
  // Odd i goes to the sale grid, 500 rows on top of the 50. All times fall after those of the
  // first 50, and they arrive out of order: i = 27 gives 27 * 37 = 999, the latest time, so the
  // row that ends up last is followed by 972 more arrivals, the sale ones of which must be
  // inserted above it.
  for (int i = 0; i < 1000; ++i)
    items.push_back({1000 + i, kStranger, std::uint8_t(i % 2 ? opSale : opBuy),
                     kStart - 90000 + (i * 37) % 1000, rsActive, double((i * 7919) % 1000)});
  ArriveMany(items);
  QCoreApplication::processEvents();

  ASSERT_EQ(sale.Rows().rowCount(), 550);
  EXPECT_TRUE(SortedBy(terminal, RowsOf(sale), kColDate, false));
  EXPECT_EQ(sale.FocusedRequest(), first[10]);
  // The selection must hold the focused row alone; rows inserted around it must not be drawn into
  // it.
  EXPECT_EQ(sale.SelectedRequests(), std::vector<TBaseRequest *>{first[10]});
  // 549 is the last of the 550 rows. Testing the centre of the cell accepts a row that is slightly
  // cut at the edge of the viewport.
  const QRect last = tree->visualRect(sale.Rows().index(549, 0));
  EXPECT_TRUE(last.isValid() && tree->viewport()->rect().contains(last.center()))
      << "the newest row scrolled out of sight";
  TViewArea &buy = frame->View().BuyArea();
  EXPECT_EQ(buy.Rows().rowCount(), 500);
  EXPECT_TRUE(SortedBy(terminal, RowsOf(buy), kColPrice, true));

  // A smaller window keeps the newest row in sight.
  window->resize(900, 400);
  // Looks the last row up afresh on each call, because its rectangle changes while the resize is
  // being worked through.
  const auto newestInSight = [&] {
    const QRect newest = tree->visualRect(sale.Rows().index(sale.Rows().rowCount() - 1, 0));
    return newest.isValid() && tree->viewport()->rect().contains(newest.center());
  };
  // Polled rather than checked once, as the new size reaches the tree through events.
  EXPECT_TRUE(PumpUntil(newestInSight)) << "lost the newest row on resize";

  // A full refresh keeps the focus too.
  terminal.RefreshViews();
  EXPECT_EQ(sale.FocusedRequest(), first[10]);
  // Focus and selection are separate states in Qt, so the row must also be selected again after
  // the refresh.
  EXPECT_TRUE(tree->selectionModel()->isRowSelected(sale.Rows().RowOf(first[10]), {}));
}

TEST_F(RequestGridTest, EachWindowKindShowsItsRequests) {
  // The times rise by one second from request to request, which fixes the order of the rows
  // expected below.
  TBaseRequest *own = Arrive(1, kUser, opBuy, kStart - 10);
  TBaseRequest *colleague = Arrive(2, kColleague, opBuy, kStart - 9);
  TBaseRequest *withdrawing = Arrive(3, kStranger, opBuy, kStart - 8, rsToDelete);
  TBaseRequest *deleted = Arrive(4, kStranger, opBuy, kStart - 7, rsDeleted);
  TBaseRequest *sale = Arrive(5, kStranger, opSale, kStart - 6);
  TFrameViewRequests *ownFrame = nullptr, *posted = nullptr, *archive = nullptr;
  auto w1 = Window(kViewKindOwn, &ownFrame);
  auto w2 = Window(kViewKindPosted, &posted);
  auto w3 = Window(kViewKindArchive, &archive);
  using Rows = std::vector<TBaseRequest *>;
  // The own window takes the user's and the colleague's requests but not the stranger's.
  EXPECT_EQ(RowsOf(ownFrame->View().BuyArea()), (Rows{own, colleague}));
  // A request in rsToDelete is still posted; only rsDeleted moves a request to the archive.
  EXPECT_EQ(RowsOf(posted->View().BuyArea()), (Rows{own, colleague, withdrawing}));
  EXPECT_EQ(RowsOf(posted->View().SaleArea()), (Rows{sale}));
  EXPECT_EQ(RowsOf(archive->View().BuyArea()), (Rows{deleted}));

  // The author's withdrawal deletes it: it leaves the posted window for the archive.
  withdrawing->SetStatus(rsDeleted);
  terminal.NotifyRequestChanged(withdrawing);
  EXPECT_EQ(RowsOf(posted->View().BuyArea()), (Rows{own, colleague}));
  // The withdrawn request comes first because the archive is sorted by the request's date, kStart
  // - 8 before kStart - 7, and not by when the row got there.
  EXPECT_EQ(RowsOf(archive->View().BuyArea()), (Rows{withdrawing, deleted}));

  // Switching a window to the archive reloads its rows and greys its header bars.
  posted->SetWindowKind(kViewKindArchive);
  // The two rows are the archived buy requests, withdrawing and deleted; the own and the
  // colleague's rows must be gone.
  EXPECT_EQ(RowsOf(posted->View().BuyArea()).size(), 2u);
  EXPECT_EQ(posted->BuyBar()->palette().color(QPalette::Window), QColor(0x80, 0x80, 0x80));
  EXPECT_EQ(posted->BuyLabel()->palette().color(QPalette::WindowText), QColor(Qt::white));
}

TEST_F(RequestGridTest, RemovingTheFocusedRowFocusesTheNextOrThePrevious) {
  const std::vector<TBaseRequest *> rows = ArriveMany({{1, kStranger, opBuy, kStart - 3},
                                                       {2, kStranger, opBuy, kStart - 2},
                                                       {3, kStranger, opBuy, kStart - 1}});
  TFrameViewRequests *frame = nullptr;
  auto window = Window(kViewKindPosted, &frame);
  TViewArea &buy = frame->View().BuyArea();
  // The middle row has a neighbour on both sides, so the first removal shows that the next row is
  // preferred. After it rows[2] is the last one, and removing that leaves only the previous row to
  // take the focus.
  buy.FocusRequest(rows[1]);
  terminal.RemoveRequest(rows[1]);
  EXPECT_EQ(buy.FocusedRequest(), rows[2]);
  terminal.RemoveRequest(rows[2]);
  EXPECT_EQ(buy.FocusedRequest(), rows[0]);
  // The selection has to follow the focus, or commands on the selected rows would find none.
  EXPECT_EQ(buy.SelectedRequests(), std::vector<TBaseRequest *>{rows[0]});
}

TEST_F(RequestGridTest, NewRequestsOnTopFocusTheFirstRow) {
  // Set before the window is made, since the area's initial sort direction is expected to follow
  // it.
  terminal.Options().NewRqOnTop = true;
  ArriveMany({{1, kStranger, opBuy, kStart - 3}, {2, kStranger, opBuy, kStart - 2}});
  TFrameViewRequests *frame = nullptr;
  auto window = Window(kViewKindPosted, &frame);
  TViewArea &buy = frame->View().BuyArea();
  EXPECT_TRUE(buy.SortDescending());
  // Request 2 is the later of the two, so with the dates descending it is the first row.
  EXPECT_EQ(buy.FocusedRequest(), terminal.FindRequest(1, 2));
  QStringList lines;
  frame->View().SaveState(lines);
  EXPECT_TRUE(lines.isEmpty()) << "a default sort writes no line: " << lines.join('|').toStdString();
}

TEST_F(RequestGridTest, ColumnLayoutTextIsWrittenAndReadBack) {
  TFrameViewRequests *frame = nullptr;
  auto window = Window(kViewKindPosted, &frame);
  TViewArea &buy = frame->View().BuyArea();
  // One change of each kind: widths, a column hidden, a column shown, and the price moved to the
  // front. Each has to be seen in its own line of the saved text.
  buy.SetColumnWidth(0, 80);
  buy.SetColumnWidth(1, 120);
  buy.SetColumnVisible(kColComment, false);
  buy.SetColumnVisible(kColStatus, true);
  buy.SetColumnPosition(kColPrice, 0);
  QStringList lines;
  buy.SaveColumnLayout(lines);
  // The columns left alone keep the kind's widths, grown for the desktop font.
  const auto scaled = [&buy](int pixels) {
    // Only untouched columns are scaled; the 80 and 120 set above are written exactly as given.
    return QString::number(ScaledPixels(pixels, buy.Tree()));
  };
  // Values stand in column order, with -1 for a visible column and 0 for a hidden one. The price
  // is the last column, so its move to the front gives it position 0 at the end of the list and
  // pushes each of the others one place on, 0 to 1 and so on up to 5 to 6.
  EXPECT_EQ(
      lines,
      (QStringList{
          "BUYCOLCOUNT=7;",
          "BUYWIDTH=80:120:" +
              QStringList{scaled(80), scaled(90), scaled(100), scaled(110), scaled(120)}.join(':') +
              ';',
          "BUYVISIBLE=-1:-1:-1:-1:-1:0:-1;", "BUYPOSITION=1:2:3:4:5:6:0;"}));
  frame->StoreColumnLayout();
  // Four lines for the buy grid and four for the sale grid.
  EXPECT_EQ(terminal.Options().TreeOptions.size(), 8);
  // Through the user's profile, as at the next sign-in.
  terminal.SaveProfile();
  // Emptied so that the eight lines counted after loading can only have come from the profile.
  terminal.Options().TreeOptions.clear();
  terminal.LoadProfile(false);
  EXPECT_EQ(terminal.Options().TreeOptions.size(), 8);

  // A new window takes the stored layout; its sale grid keeps its own lines.
  TFrameViewRequests *second = nullptr;
  auto window2 = Window(kViewKindOwn, &second);
  QStringList again;
  second->View().BuyArea().SaveColumnLayout(again);
  // The stored layout is not tied to the window kind: it was saved from a posted window and is
  // taken by an own one.
  EXPECT_EQ(again, lines);
  EXPECT_FALSE(second->View().SaleArea().ColumnVisible(kColStatus));

  // The column count guards the rest: if it is missing, not a number or not 7, the widths and the
  // visibility are ignored together. With a good count, values are judged one by one, so 33:abc:44
  // sets column 0 to 33 and leaves column 1 alone. Keys match in any case, and True and False are
  // read as well as numbers.
  struct Case {
    const char *text;
    int width0;
    bool commentVisible;
  } cases[] = {
      {"BUYCOLCOUNT=9;BUYWIDTH=33:33;BUYVISIBLE=0:0:0:0:0:0:0;", 60, true},   // other count
      {"BUYWIDTH=33:33;", 60, true},                                          // no count
      {"BUYCOLCOUNT=x7;BUYWIDTH=33;", 60, true},                              // not a number
      {"BUYCOLCOUNT=7;BUYWIDTH=33:abc:44;BUYVISIBLE=-1:-1:-1:-1:-1:True;", 33, true},
      {"buycolcount=7;BUYWIDTH=35;BUYVISIBLE=1:1:1:1:1:False;", 35, false},
  };
  for (const Case &c : cases) {
    TFrameViewRequests *fresh = nullptr;
    // Without this the new window would begin with the layout stored earlier in the test and not
    // with the kind's widths.
    terminal.Options().TreeOptions.clear();
    auto w = Window(kViewKindPosted, &fresh);
    TViewArea &area = fresh->View().BuyArea();
    area.LoadColumnLayout(QString::fromLatin1(c.text));
    const int width0 = c.width0 == 60 ? ScaledPixels(60, area.Tree()) : c.width0;  // 60: the kind's
    EXPECT_EQ(area.ColumnWidth(0), width0) << c.text;
    EXPECT_EQ(area.ColumnWidth(1), ScaledPixels(70, area.Tree()))
        << c.text;  // never changed by these texts
    EXPECT_EQ(area.ColumnVisible(kColComment), c.commentVisible) << c.text;
  }
}

TEST_F(RequestGridTest, StateLinesCarrySidesAndSorting) {
  TFrameViewRequests *frame = nullptr;
  auto window = Window(kViewKindPosted, &frame);
  TBuySaleView &view = frame->View();
  // A sorting line holds the column, 1 for descending or 0 for ascending, and the number of
  // columns it was written for. 2;1;7 is taken as column 2 descending.
  frame->LoadState({"ViewType=vtSale", "BUYSorting=2;1;7;", "SALESorting=5;1;9;"});
  EXPECT_EQ(frame->ShownSides(), kSidesSale);
  // isHidden tells whether the panel itself was hidden, whatever the state of the window around
  // it.
  EXPECT_TRUE(frame->BuyPanel()->isHidden());
  EXPECT_EQ(view.BuyArea().SortColumn(), 2);
  EXPECT_TRUE(view.BuyArea().SortDescending());
  EXPECT_EQ(view.SaleArea().SortColumn(), kColDate) << "a line for 9 columns is ignored";

  QStringList lines;
  view.SaveState(lines);
  // The sale grid kept its default sort, so it adds no line.
  EXPECT_EQ(lines, (QStringList{"ViewType=vtSale", "BUYSorting=2;1;7;"}));

  // An unknown view type falls back to both sides, even though only the sale side was shown
  // before. The lower-case key is still read, and 4;0;7 gives column 4, the author, ascending.
  frame->LoadState({"ViewType=x", "buysorting=4;0;7;"});
  EXPECT_EQ(frame->ShownSides(), kSidesBoth);
  EXPECT_EQ(view.BuyArea().SortColumn(), kColAuthor);
  EXPECT_FALSE(view.BuyArea().SortDescending());
}

TEST_F(RequestGridTest, ArrowsCaptionsAndColumnMenu) {
  TFrameViewRequests *frame = nullptr;
  auto window = Window(kViewKindPosted, &frame);
  EXPECT_EQ(frame->GetCaptionText(), QStringLiteral("Выставленные заявки"));
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Выставленные заявки"));
  // The arrow is a toggle. The first click leaves the buy side alone, the second brings both back,
  // and the tooltip names what the next click will do, not what is shown now.
  frame->ArrowUp()->click();
  EXPECT_EQ(frame->ShownSides(), kSidesBuy);
  EXPECT_TRUE(frame->SalePanel()->isHidden());
  EXPECT_EQ(frame->ArrowUp()->toolTip(), QStringLiteral("Заявки на покупку и продажу"));
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Выставленные заявки на покупку"));
  frame->ArrowUp()->click();
  EXPECT_EQ(frame->ShownSides(), kSidesBoth);
  EXPECT_FALSE(frame->SalePanel()->isHidden());
  EXPECT_EQ(frame->ArrowUp()->toolTip(), QStringLiteral("Только заявки на покупку"));

  QMenu menu;
  TViewArea &sale = frame->View().SaleArea();
  // Changes only when the menu calls back, so the later check shows that the trigger reached the
  // callback with its tag.
  int clicked = -100;
  frame->FillColumnMenu(menu, sale, [&clicked](int tag) { clicked = tag; });
  const QList<QAction *> actions = menu.actions();
  // The first seven items are indexed by column number, and the last two, at 8 and 9, apply the
  // layout to other windows.
  ASSERT_EQ(actions.size(), kGridColumns + 3);
  EXPECT_FALSE(actions[kColStatus]->isChecked());
  EXPECT_TRUE(actions[kColComment]->isChecked());
  EXPECT_EQ(actions[kGridColumns + 1]->text(),
            QStringLiteral("Задать текущие значения для всех окон \"Продажа\""));
  actions[kGridColumns + 2]->trigger();
  EXPECT_EQ(clicked, kColumnMenuAllAreas);

  // Apply-to-all of the same area only: another window's sale grid follows, its buy
  // grid does not.
  TFrameViewRequests *other = nullptr;
  auto window2 = Window(kViewKindOwn, &other);
  sale.SetColumnWidth(kColComment, 222);
  // The sale area is made the current one before the command, as it would be when its header menu
  // is opened.
  frame->View().SetCurrentArea(&sale);
  frame->ColumnMenuClick(kColumnMenuSameArea, sale);
  EXPECT_EQ(other->View().SaleArea().ColumnWidth(kColComment), 222);
  // 110 is the comment column's own width for this kind, so both buy grids must still have it
  // after the command.
  const int kindWidth = ScaledPixels(110, sale.Tree());
  EXPECT_EQ(other->View().BuyArea().ColumnWidth(kColComment), kindWidth);
  EXPECT_EQ(frame->View().BuyArea().ColumnWidth(kColComment), kindWidth);
  // A tag that is a column number toggles that column, and the status column was hidden until now.
  frame->ColumnMenuClick(kColStatus, sale);
  EXPECT_TRUE(sale.ColumnVisible(kColStatus));
}

TEST_F(RequestGridTest, DraggedRowsCarryTheirIdentitiesAndElements) {
  const std::vector<TBaseRequest *> rows =
      ArriveMany({{7, kColleague, opBuy, kStart - 2}, {8, kLoneA, opBuy, kStart - 1}});
  TFrameViewRequests *frame = nullptr;
  auto window = Window(kViewKindPosted, &frame);
  TViewArea &buy = frame->View().BuyArea();
  buy.Tree()->selectAll();
  // Holds one index for each selected cell, so both rows come up several times; the texts below
  // must still name each request once.
  const QModelIndexList selected = buy.Tree()->selectionModel()->selectedIndexes();
  // mimeData hands over a new object that the caller has to delete.
  std::unique_ptr<QMimeData> data(buy.Rows().mimeData(selected));
  ASSERT_TRUE(data);
  // One request on each line, in the order of the rows.
  EXPECT_EQ(data->data(kRequestRefsMimeType), QByteArray("1:7\n1:8"));
  // The colleague, his firm, and the user without one.
  EXPECT_EQ(data->data(kElementRefsMimeType), QByteArray("2:502,1:7,2:504"));
  EXPECT_TRUE(data->text().contains(QStringLiteral("Петров")));
  EXPECT_TRUE(data->text().contains(QStringLiteral("Пшеница 8")));
  // With nothing selected there is no data object at all, and Qt starts no drag without one.
  EXPECT_EQ(buy.Rows().mimeData({}), nullptr);
}

TEST_F(RequestGridTest, AgeBandsAndRowLooks) {
  TTerminalOptions &options = terminal.Options();
  options.Hour1Color = clRed;
  options.Hour2Color = clLime;
  options.Hour4Color = clBlue;
  options.Hour8Color = clYellow;
  // Ages on either side of the limits: 59 minutes is in the first band and 61 in the second. The
  // last band reaches a little past 8 * 60 = 480 minutes, as 485 still has its colour and 487 has
  // none.
  const struct {
    int minutes;
    std::optional<TColor> colour;
  } bands[] = {{59, clRed}, {61, clLime}, {239, clBlue}, {485, clYellow}, {487, std::nullopt}};
  for (const auto &band : bands)
    EXPECT_EQ(GetAgeColor(terminal, kStart - band.minutes * 60, kStart), band.colour)
        << band.minutes;

  // An italic basis is drawn in Verdana; the age cell keeps its colour when selected.
  TBaseCatalog *bases = directory.client.GetOrCreateCatalog(cidTarskBasises);
  auto *basis = dynamic_cast<TBasisElement *>(bases->AddElement(3, QStringLiteral("FCA"), 0, {}));
  ASSERT_NE(basis, nullptr);
  basis->SetUserFontStyle(TStyleRecord::kItalic | TStyleRecord::kBold);
  basis->SetUserBackground(clAqua);
  // 59 minutes old by the clock fixed below, which puts it in the first band, red.
  TBaseRequest *request = Arrive(1, kStranger, opBuy, kStart - 59 * 60);
  // The 3 is the number of the basis added above; the tag is what gives the row that basis's font
  // and background.
  request->SetTagsText(QStringLiteral("18:3"));
  TFrameViewRequests *frame = nullptr;
  auto window = Window(kViewKindPosted, &frame);
  TViewArea &buy = frame->View().BuyArea();
  // A fixed clock keeps the age at exactly 59 minutes however long the test takes.
  buy.Delegate().Clock = [] { return std::int64_t(kStart); };
  buy.Tree()->selectAll();
  QStyleOptionViewItem option;
  // CellLook is called directly with a hand-made option, so no painting is needed and the selected
  // state can be set at will.
  option.state = QStyle::State_Selected;
  option.font = buy.Tree()->font();
  const auto age = buy.Delegate().CellLook(option, buy.Rows().index(0, kColTime));
  ASSERT_TRUE(age.Background);
  EXPECT_EQ(*age.Background, ColorToQColor(clRed));
  EXPECT_FALSE(age.Font.bold()) << "bold does not count in the age column";
  const auto comment = buy.Delegate().CellLook(option, buy.Rows().index(0, kColComment));
  EXPECT_FALSE(comment.Background) << "a selected row shows the selection";
  EXPECT_EQ(comment.Font.family(), QStringLiteral("Verdana"));
  EXPECT_TRUE(comment.Font.bold());
  // The tree still has the row selected, yet the basis's background comes back: the delegate goes
  // by the option's state, not by the tree's selection.
  option.state = {};
  EXPECT_EQ(buy.Delegate().CellLook(option, buy.Rows().index(0, kColComment)).Background,
            ColorToQColor(clAqua));
}

TEST_F(RequestGridTest, TheFirstRowsWidenTheColumnsTheirTextsDoNotFitOnce) {
  std::vector<TNew> items;
  for (int i = 0; i < 50; ++i) items.push_back({1 + i, kStranger, opBuy, kStart - 1000 + i});
  const std::vector<TBaseRequest *> first = ArriveMany(items);
  const QString longText = QStringLiteral("Пшеница 3 класса, самовывоз со склада в Омске");
  // Set before the window is made, so that the text is there when the columns are first fitted.
  first[3]->Comment = longText;
  TFrameViewRequests *frame = nullptr;
  auto window = Window(kViewKindPosted, &frame);
  TViewArea &buy = frame->View().BuyArea();
  QHeaderView *header = buy.Tree()->header();
  ASSERT_EQ(buy.Rows().rowCount(), 50);
  // At least the text's own width, as a cell may need margins on top of it.
  EXPECT_GE(header->sectionSize(kColComment), QFontMetrics(buy.Tree()->font()).horizontalAdvance(longText));
  // Columns whose texts fit keep the kind's width.
  EXPECT_EQ(header->sectionSize(kColNumber), ScaledPixels(60, buy.Tree()));

  // Rows arriving in an empty grid are fitted too.
  TFrameViewRequests *saleFrame = nullptr;
  // All requests so far are buys, so this window's sale grid is still empty and has not been
  // fitted.
  auto saleWindow = Window(kViewKindPosted, &saleFrame);
  QHeaderView *saleHeader = saleFrame->View().SaleArea().Tree()->header();
  const int before = saleHeader->sectionSize(kColComment);
  ArriveMany({{200, kStranger, opSale, kStart, rsActive, 0, longText}});
  EXPECT_GT(saleHeader->sectionSize(kColComment), before);

  // Later rows do not move the columns under the user's eyes.
  const int fitted = header->sectionSize(kColComment);
  std::vector<TBaseRequest *> later = ArriveMany({{100, kStranger, opBuy, kStart}});
  // Twice the text that set the width, so a second fitting would be bound to widen the column. The
  // refresh makes the grid go over its rows again and so gives it the chance.
  later[0]->Comment = longText + longText;
  frame->View().Refresh();
  EXPECT_EQ(header->sectionSize(kColComment), fitted);
}
