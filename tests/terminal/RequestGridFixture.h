// A terminal whose grids have columns of their own (number, status, time, date, author,
// comment, price), which it gives every request view at registration as a kind does, over
// the real request database of TerminalTest; and the request windows the tests open on it.
#pragma once

#include <QHeaderView>
#include <QDateTime>
#include <QTreeView>
#include <QVBoxLayout>

#include "core/base/UnitOvantSystem.h"
#include "terminal/widgets/UnitBuySaleView.h"
#include "terminal/widgets/UnitFrameViewRequests.h"
#include "terminal/widgets/UnitRequestRows.h"
#include "terminal/widgets/UnitViewArea.h"
#include "tests/terminal/TerminalFixture.h"

// Gives the request window tests a terminal with a fixed set of columns and a way to feed it
// requests. The terminal hands its columns to each view that registers, then supplies the cell
// texts and the order of two requests. The fixture prepares the terminal in SetUp, passes requests
// in as batches like a loader and returns the objects the terminal then holds. Window puts a
// request frame over that same terminal, so arriving requests reach its grids.
inline constexpr int kColNumber = 0;
inline constexpr int kColStatus = 1;
inline constexpr int kColTime = 2;
inline constexpr int kColDate = 3;
inline constexpr int kColAuthor = 4;
inline constexpr int kColComment = 5;
inline constexpr int kColPrice = 6;
inline constexpr int kGridColumns = 7;

class GridTerminal : public TestTerminal {
 public:
  GridTerminal() {
    // The loop index is the column number, so the kCol constants must run from 0 without gaps and
    // kGridColumns must be one more than the last. Price alone gets the first flag, and status
    // alone lacks the second.
    for (int i = 0; i < kGridColumns; ++i)
      columns.push_back({QStringLiteral("Кол%1").arg(i), QString(), 60 + 10 * i, i == kColPrice,
                         i != kColStatus});
  }
  void RegisterView(TTerminalView *view) override {
    // The base class registers the view first; only then does it receive its columns.
    TBaseTerminal::RegisterView(view);
    view->SetupColumns(columns, DateColumn(), Options().NewRqOnTop);
  }
  QString GetCellText(const TBaseRequest *request, int column) const override {
    switch (column) {
      case kColNumber:
        return request->GetNumberText();
      case kColStatus:
        return request->GetStatusMark();
      case kColTime:
        // Date holds UTC seconds, so the time and date texts depend on the time zone of the
        // machine running the tests.
        return UtcSecondsToLocalDateTime(std::uint32_t(request->Date)).toString("hh:mm:ss");
      case kColDate:
        return UtcSecondsToLocalDateTime(std::uint32_t(request->Date)).toString("dd.MM.yyyy");
      case kColAuthor:
        // A request may have no author, and its cell is then empty.
        return request->Author ? request->Author->GetCaption() : QString();
      case kColComment:
        return request->Comment;
      case kColPrice:
        // Always a point and two decimals: 12.5 becomes "12.50" in any locale.
        return QString::number(request->Price, 'f', 2);
      default:
        return {};
    }
  }
  int CompareRequests(int column, const TBaseRequest *a, const TBaseRequest *b) const override {
    // Compared as numbers, since by text "100.00" would come before "20.00".
    if (column == kColPrice) return a->Price < b->Price ? -1 : (a->Price > b->Price ? 1 : 0);
    if (column == kColNumber)
      return a->Number < b->Number ? -1 : (a->Number > b->Number ? 1 : 0);
    return TBaseTerminal::CompareRequests(column, a, b);
  }
  bool ComparesByText(int column) const override { return column == TextColumn; }

  std::vector<TRequestColumnDef> columns;
  // -1 equals no column index; a test sets a real one to have that column compared by text.
  int TextColumn = -1;  // the column said to compare by its text; none by default
};

class RequestGridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    terminal.Options().SetDataFolder(dir.path());
    terminal.SetCatalogClient(&directory.client);
    // The clock reads the fixture's member at each call, so a test moves the terminal's time by
    // changing now.
    terminal.SetClock([this] { return now; });
    terminal.SetUser(kUser);
    ASSERT_TRUE(terminal.Bridge()->Open());
    terminal.LoadProfile(false);
  }

  // A request the loader hands over, as from the feed: the views hear of it.
  TBaseRequest *Arrive(std::int32_t number, std::int32_t sender, std::uint8_t side,
                       std::int32_t date, std::int32_t status = rsActive, double price = 0) {
    // The values follow the field order of TNew; the comment is left out and gets its default.
    std::vector<TBaseRequest *> added = ArriveMany({{number, sender, side, date, status, price}});
    return added.front();
  }
  struct TNew {
    std::int32_t Number, Sender;
    std::uint8_t Side;
    std::int32_t Date, Status = rsActive;
    double Price = 0;
    QString Comment = {};  // empty: "Пшеница <number>"
  };
  std::vector<TBaseRequest *> ArriveMany(const std::vector<TNew> &items) {
    TRequestBatch batch;
    batch.Generation = terminal.Generation();
    for (const TNew &item : items) {
      std::unique_ptr<TBaseRequest> request = terminal.NewUnownedRequest();
      // The lookup below uses the same server id 1, so a number identifies a request and should
      // not be repeated within a test.
      request->ServerId = 1;
      request->Number = item.Number;
      request->SenderId = item.Sender;
      request->Author = directory.User(item.Sender);
      request->Operation = item.Side;
      request->Date = item.Date;
      request->Lifetime = 7 * kDay;
      request->Price = item.Price;
      // Number 3 without a comment of its own gets "Пшеница 3", which lets a text search single it
      // out.
      request->Comment = item.Comment.isEmpty() ? QStringLiteral("Пшеница %1").arg(item.Number) : item.Comment;
      request->SetStatus(item.Status);
      // Ownership moves into the batch here, which is why the pointers returned are looked up in
      // the terminal afterwards, in the order of the items.
      batch.Items.push_back({std::move(request), 0, 0, 0});
    }
    terminal.TakeBatch(std::move(batch));
    std::vector<TBaseRequest *> found;
    for (const TNew &item : items) found.push_back(terminal.FindRequest(1, item.Number));
    return found;
  }
  // A request window of the kind, shown at a size where a few dozen rows fit.
  std::unique_ptr<QWidget> Window(std::uint8_t kind, TFrameViewRequests **frame) {
    // The frame is a child of this window, so the pointer handed back through frame is valid only
    // while the caller keeps the window.
    auto window = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(window.get());
    *frame = new TFrameViewRequests(terminal, kind, window.get());
    layout->addWidget(*frame);
    window->resize(900, 700);
    window->show();
    return window;
  }
  static std::vector<TBaseRequest *> RowsOf(const TViewArea &area) { return area.Rows().Rows(); }

  // Members are destroyed in reverse order, so the terminal goes before the directory and the
  // folder it was given; keep it declared after both.
  QTemporaryDir dir;
  TestDirectory directory;
  GridTerminal terminal;
  std::int64_t now = kStart;
};
