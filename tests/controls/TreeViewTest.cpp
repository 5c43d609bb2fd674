/*
 * Checks a tree control and a picture list box by driving them with keys, mouse and tooltip
 * events, then reading focus, column widths and the pixels of a grabbed picture. The tree's nodes
 * carry pointers to row records, and callbacks set by each test turn those into texts, icons and
 * hints. Layout and paint checks mostly show the widget and process the pending events first,
 * since sizes and positions are settled only then. Search tests also depend on time: letters typed
 * within Qt's keyboard input interval join into one search text, so a test waits longer than that
 * to begin a new one.
 */
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "controls/UnitImageList.h"
#include "controls/UnitImageListBox.h"
#include "controls/UnitSimple.h"
#include "tests/controls/ControlsTestSupport.h"

namespace {

using testsupport::Shot;

// A node stores only the address of its Row, so the Row must stay in place for as long as the tree
// may ask for its text.
struct Row {
  QString name, city;
};

// A tree of rows with two columns, the texts coming from the rows.
class TreeFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.AddColumn("Имя", 100);
    tree.AddColumn("Город", 100);
    tree.OnGetText = [](TExVSTree *, PVirtualNode node, int column, TVSTTextType type,
                        QString &text) {
      // A request for the static text returns early and leaves the string as the tree passed it
      // in.
      const auto *row = static_cast<const Row *>(node->Data);
      if (type == ttStatic) return;
      text = column == 1 ? row->city : row->name;
    };
    // Taken by reference, as the address of a loop copy would be dead after each round.
    for (Row &r : rows) tree.AddChild(nullptr, &r);
  }
  // Walks the nodes in tree order and gives null when no name matches; each node visited must
  // carry a Row.
  PVirtualNode NodeNamed(const QString &name) {
    for (PVirtualNode n = tree.GetFirst(); n; n = tree.GetNext(n)) {
      if (static_cast<Row *>(n->Data)->name == name) return n;
    }
    return nullptr;
  }
  // Gives an empty string when nothing is focused, so a test can compare without a null check.
  QString Focused() {
    return tree.FocusedNode() ? static_cast<Row *>(tree.FocusedNode()->Data)->name : QString();
  }

  // Declared before the tree and so destroyed after it: the nodes never outlast these rows. The
  // vector must not grow once SetUp has handed out the addresses.
  std::vector<Row> rows{
      {"Агроснаб", "Омск"}, {"Зерно", "Тара"}, {"Омега", "Курган"}, {"Тарск", "Омск"}};
  TExVSTree tree;
};

}  // namespace

TEST_F(TreeFixture, IncrementalSearchTriesEveryVisibleColumn) {
  tree.keyboardSearch("ом");
  EXPECT_EQ(Focused(), QString());  // off until enabled
  tree.SetIncrementalSearchEnabled(true);
  EXPECT_EQ(tree.IncrementalSearch(), isAll);
  tree.keyboardSearch("ом");
  EXPECT_EQ(Focused(), "Агроснаб");  // its city matches, from the first node on
  tree.SetFocusedNode(NodeNamed("Зерно"));
  tree.keyboardSearch("Ку");  // typed at once: "омКу" matches none, the focus stays
  EXPECT_EQ(Focused(), "Зерно");
  // Lets the typed text expire; without the wait the next letters would be added to the failed
  // "омКу".
  QTest::qWait(QApplication::keyboardInputInterval() + 50);
  tree.keyboardSearch("Ку");
  EXPECT_EQ(Focused(), "Омега");
  // Hiding the city column: only names count.
  tree.SetColumnVisible(1, false);
  QTest::qWait(QApplication::keyboardInputInterval() + 50);
  // Going down from here, "Зерно" comes first and its city "Тара" begins with the letter. Landing
  // on "Тарск" therefore proves that the hidden city column is left out.
  tree.SetFocusedNode(NodeNamed("Агроснаб"));
  tree.keyboardSearch("т");
  EXPECT_EQ(Focused(), "Тарск");
  // Switching it off also drops the owner's handler.
  tree.SetIncrementalSearchEnabled(false);
  EXPECT_EQ(tree.IncrementalSearch(), isNone);
  EXPECT_FALSE(tree.OnIncrementalSearch);
}

namespace {

// Ends the test program when a call that must return does not: a loop that never ends
// fails in seconds instead of holding the whole run.
class Watchdog {
 public:
  // The text is kept as a bare pointer and read on the other thread, so it must outlive the
  // object; string literals do.
  explicit Watchdog(const char *what, std::chrono::seconds limit = std::chrono::seconds(10))
      : thread_([this, what, limit] {
          std::unique_lock lock(mutex_);
          // The predicate form ignores stray wake-ups and sees a flag set before the wait began.
          // It gives false only when the limit passes with done_ still unset.
          if (!done_cv_.wait_for(lock, limit, [this] { return done_; })) {
            std::fprintf(stderr, "Watchdog: %s did not return\n", what);
            // A call stuck on the test's own thread cannot be made to return from here, so the
            // whole process ends.
            std::abort();
          }
        }) {}
  ~Watchdog() {
    {
      // Setting the flag under the lock keeps the wake-up from slipping in between the thread's
      // check and its sleep, which would hold the destructor until the limit.
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    done_cv_.notify_one();
    // Required: destroying a std::thread that is still joinable terminates the program.
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;  // guarded by mutex_
  // Last on purpose: members are built in order, and the thread uses the mutex, the condition and
  // the flag as soon as it starts.
  std::thread thread_;
};

}  // namespace

TEST_F(TreeFixture, SearchFromANodeInsideACollapsedParentEnds) {
  Row child{"Ячмень", "Ейск"};
  PVirtualNode grain = NodeNamed("Зерно");
  PVirtualNode barley = tree.AddChild(grain, &child);
  tree.SetIncrementalSearchEnabled(true);
  tree.SetFocusedNode(barley);  // scrolling to it opens its parent
  // Collapsing leaves the focus on the child, now hidden. A walk over visible rows never comes
  // back to such a start node, so it needs another way to know that it has gone round.
  tree.collapse(tree.Nodes()->IndexOf(grain));
  ASSERT_EQ(tree.FocusedNode(), barley);
  {
    Watchdog watchdog("a search that no visible row matches");
    // No name or city contains this letter, so the search has to try all the visible rows and give
    // up with the focus unmoved.
    tree.keyboardSearch("щ");
  }
  EXPECT_EQ(Focused(), "Ячмень");
  QTest::qWait(QApplication::keyboardInputInterval() + 50);
  {
    Watchdog watchdog("a search from a hidden node");
    tree.keyboardSearch("ом");  // from the parent's row on: not "Агроснаб" before it
  }
  EXPECT_EQ(Focused(), "Омега");
}

// Calls the search handler directly, with no key typed, to see which column it reads when none is
// visible.
TEST_F(TreeFixture, SearchWithoutVisibleColumnsAsksTheInvalidColumn) {
  std::vector<int> asked;
  tree.OnGetText = [&](TExVSTree *, PVirtualNode, int column, TVSTTextType, QString &text) {
    asked.push_back(column);
    text = "x";
  };
  tree.SetIncrementalSearchEnabled(true);
  tree.SetColumnVisible(0, false);
  tree.SetColumnVisible(1, false);
  // Hiding the columns may already have asked for texts; only the request made by the search
  // should count.
  asked.clear();
  int result = -1;
  // The result starts at -1 so that the 0 for a match must come from the handler: the text given
  // for the invalid column equals the searched "x".
  tree.OnIncrementalSearch(&tree, tree.GetFirst(), "x", result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(asked, std::vector<int>{InvalidColumn});
}

TEST(ExVSTree, OwnAutoFitTable) {
  // The main column gets what the other two, 100 and 80 wide, leave over: 400 - 180 = 220 and 300
  // - 180 = 120. At 230 only 50 would remain and at 100 less than nothing, and both give the lower
  // bound of 100.
  struct Case {
    int client, expected;
  } cases[] = {{400, 220}, {100, 100}, {230, 100}, {300, 120}};
  for (const Case &c : cases) {
    TExVSTree tree;
    // Without a frame and scroll bars the viewport is as wide as the widget, so the table's client
    // widths can be set by resize().
    tree.setFrameShape(QFrame::NoFrame);
    tree.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tree.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tree.AddColumn("a", 100);
    tree.AddColumn("b", 50);
    tree.AddColumn("c", 80);
    tree.SetMainColumn(1);
    tree.SetOwnAutoResize(true);
    EXPECT_FALSE(tree.HeaderAutoResize());
    tree.resize(c.client, 200);
    tree.show();
    QApplication::processEvents();
    // Checked first, because the expected widths mean nothing if the window system gave another
    // size.
    ASSERT_EQ(tree.viewport()->width(), c.client);
    EXPECT_EQ(tree.ColumnWidth(1), c.expected) << c.client;
  }
}

TEST(ExVSTree, AutoFitPrefersTheAutoSizeColumnAndSkipsUnchangedSizes) {
  TExVSTree tree;
  tree.setFrameShape(QFrame::NoFrame);
  tree.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  tree.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  tree.AddColumn("a", 100);
  tree.AddColumn("b", 50);
  // The chosen column takes the rest beside the 50 of the other one: 300 - 50 = 250, and 320 - 50
  // = 270 after the widening.
  tree.SetAutoSizeIndex(0);
  tree.SetOwnAutoResize(true);
  tree.resize(300, 100);
  tree.show();
  QApplication::processEvents();
  EXPECT_EQ(tree.ColumnWidth(0), 250);
  // Only the height changes: the columns are not touched.
  int resized = 0;
  // Connected after the first fit, so the count starts from settled widths and shows even a resize
  // that ends at the same place.
  QObject::connect(tree.header(), &QHeaderView::sectionResized, [&] { ++resized; });
  tree.resize(300, 150);
  QApplication::processEvents();
  EXPECT_EQ(resized, 0);
  tree.resize(320, 150);
  QApplication::processEvents();
  EXPECT_EQ(tree.ColumnWidth(0), 270);
  tree.SetOwnAutoResize(false);
  EXPECT_TRUE(tree.HeaderAutoResize());
}

// The text shows only while there are no nodes, the text is not empty and it is not hidden; the
// steps at the end break one condition at a time.
TEST(ExVSTree, EmptyTextShowsCentredUntilANodeOrHidden) {
  TExVSTree tree;
  tree.resize(300, 200);
  tree.EmptyTextColor = clRed;
  tree.SetEmptyText("Список пуст");
  EXPECT_TRUE(tree.EmptyTextVisible());
  const QImage image = Shot(*tree.viewport());
  bool redNearCentre = false, redAtEdge = false;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      // Low green as well as high red, since a white background is high in both. The conditional
      // picks one of the two flags as the target of the assignment: within 60 by 15 pixels of the
      // middle counts as centred.
      if (image.pixelColor(x, y).red() > 200 && image.pixelColor(x, y).green() < 80) {
        (std::abs(x - image.width() / 2) < 60 && std::abs(y - image.height() / 2) < 15
             ? redNearCentre
             : redAtEdge) = true;
      }
    }
  }
  EXPECT_TRUE(redNearCentre);
  EXPECT_FALSE(redAtEdge);
  PVirtualNode node = tree.AddChild(nullptr);
  EXPECT_FALSE(tree.EmptyTextVisible());
  tree.DeleteNode(node);
  EXPECT_TRUE(tree.EmptyTextVisible());
  tree.SetEmptyTextHidden(true);
  EXPECT_FALSE(tree.EmptyTextVisible());
  tree.SetEmptyTextHidden(false);
  tree.SetEmptyText("");
  EXPECT_FALSE(tree.EmptyTextVisible());
}

TEST_F(TreeFixture, MaxColumnWidthAndStaticText) {
  const QFontMetrics fm(tree.font());
  // The widest text of the column decides, here "Курган", with ten pixels added around it.
  EXPECT_EQ(tree.GetMaxColumnWidth(1), fm.horizontalAdvance("Курган") + 4 + 4 + 2);
  tree.OnGetText = [](TExVSTree *, PVirtualNode, int, TVSTTextType type, QString &text) {
    text = type == ttStatic ? "(3)" : "Имя";
  };
  EXPECT_EQ(tree.GetStaticTextWidth(tree.GetFirst(), 0), 0);  // static texts are off
  tree.ShowStaticText = true;
  // The static text's width is added to the node's own, while the ten pixels are counted once.
  EXPECT_EQ(tree.GetMaxColumnWidth(0),
            fm.horizontalAdvance("Имя") + fm.horizontalAdvance("(3)") + 10);
  TExVSTree empty;
  // A tree without nodes gives zero, not the ten pixels of an empty cell.
  EXPECT_EQ(empty.GetMaxColumnWidth(0), 0);
}

TEST_F(TreeFixture, PictureRoomKeepsTextOutOfTheRightEnd) {
  tree.resize(220, 120);
  tree.header()->hide();
  tree.SetColumnWidth(0, 200);
  tree.SetColumnVisible(1, false);
  // Sixty full blocks are far wider than the 200 pixel column, so the text would reach the right
  // end if nothing held it back.
  rows[0].name = QString(60, QChar(0x2588));  // a full block: a long dark run
  tree.OnIsTherePicture = [](TExVSTree *, PVirtualNode, int, int &width, TPictureType &) {
    width = 80;
  };
  tree.show();
  QApplication::processEvents();
  const QRect cell = tree.visualRect(tree.Nodes()->IndexOf(tree.GetFirst()));
  const QImage image = Shot(*tree.viewport());
  // Scans a single line of pixels through the middle of the first row; the upper bound is not
  // included.
  auto darkIn = [&](int from, int to) {
    for (int x = from; x < to; ++x) {
      if (image.pixelColor(x, cell.center().y()).lightness() < 100) return true;
    }
    return false;
  };
  // The first scan proves that text was drawn at all, without which the empty right end would
  // prove nothing. The two ranges leave the pixel on the border between them unchecked.
  EXPECT_TRUE(darkIn(cell.left(), cell.right() - 80));
  EXPECT_FALSE(darkIn(cell.right() - 79, cell.right()));
  EXPECT_FALSE(tree.IsColumnEmpty(tree.GetFirst(), 0));
  // The handler has the last word: the same cell, still full of text, now counts as empty.
  tree.OnGetIsColumnEmpty = [](TExVSTree *, PVirtualNode, int, bool &empty) { empty = true; };
  EXPECT_TRUE(tree.IsColumnEmpty(tree.GetFirst(), 0));
}

TEST_F(TreeFixture, SpecialHintOverTheIconIsArmedFirst) {
  TImageList images(16, 16);
  QImage strip(16, 16, QImage::Format_RGB32);
  strip.fill(Qt::blue);
  // The strip holds no fuchsia, the mask colour, so the icon stays a solid blue square that can be
  // found by colour.
  images.AddMasked(strip, clFuchsia);
  tree.SetImages(&images);
  tree.OnGetImageIndex = [](TExVSTree *, PVirtualNode, int column, int &index) {
    if (column == 0) index = 0;
  };
  tree.HintMode = hmTooltip;
  int special = 0, corrected = 0;
  tree.OnGetSpecialHint = [&](TExVSTree *, PVirtualNode, int, QString &hint, bool &take) {
    // Counts the calls and takes the hint at every place. When the special hint goes away off the
    // icon, it is thus the position that decides, not this answer.
    ++special;
    hint = "В сети";
    take = true;
  };
  tree.OnCorrectHint = [&](TExVSTree *, THintInfo &) { ++corrected; };
  tree.resize(300, 200);
  tree.show();
  QApplication::processEvents();
  const QRect cell = tree.visualRect(tree.Nodes()->IndexOf(tree.GetFirst()));
  // Find a point on the icon.
  QPoint onIcon;
  // Looks from the left edge for the first blue pixel and steps two further in, clear of the
  // icon's border. A null point means that none was found in thirty pixels.
  for (int x = cell.left(); x < cell.left() + 30 && onIcon.isNull(); ++x) {
    if (Shot(*tree.viewport()).pixelColor(x, cell.center().y()) == QColor(Qt::blue)) {
      onIcon = QPoint(x + 2, cell.center().y());
    }
  }
  ASSERT_FALSE(onIcon.isNull());
  // Sends the tooltip event directly, so each request comes at a chosen moment without waiting for
  // the mouse to rest.
  auto request = [&](QPoint at) {
    QHelpEvent help(QEvent::ToolTip, at, tree.viewport()->mapToGlobal(at));
    QApplication::sendEvent(tree.viewport(), &help);
  };
  // The first request only arms the hint, so OnCorrectHint is not called yet; the second one at
  // the same place shows it.
  request(onIcon);
  EXPECT_TRUE(tree.SpecialHintArmed());
  EXPECT_FALSE(tree.SpecialHintShowing());
  EXPECT_EQ(corrected, 0);
  request(onIcon);
  EXPECT_TRUE(tree.SpecialHintShowing());
  EXPECT_EQ(corrected, 1);
  request(onIcon);  // the same place: the timer restarts, nothing else
  EXPECT_EQ(corrected, 1);
  // Off the icon the special hint goes and the tree's own hint runs.
  request(QPoint(cell.right() - 5, cell.center().y()));
  EXPECT_FALSE(tree.SpecialHintShowing());
  EXPECT_EQ(corrected, 2);
  EXPECT_EQ(special, 4);
}

TEST(ImageListBox, StripesIconsAndIndent) {
  QWidget form;
  TImageListBox box(&form);
  box.resize(200, 120);
  TImageList images(16, 16);
  QImage strip(16, 16, QImage::Format_RGB32);
  strip.fill(Qt::blue);
  images.AddMasked(strip, clFuchsia);
  box.SetImageList(&images);
  int marks[] = {0, 1, 0};  // index 1 equals the image count: no icon
  // Each item keeps the address of its mark, which the callback reads back as the icon index; the
  // array must therefore live as long as the box paints.
  for (int &m : marks) box.AddItem("строка", &m);
  box.OnGetImageIndex = [](TImageListBox *, void *object, int &index) {
    index = *static_cast<int *>(object);
  };
  box.SetStripedRows(true);
  form.show();
  QApplication::processEvents();
  const QImage image = Shot(box);
  // The picture is of the whole box with its frame, while item rectangles are relative to the
  // viewport, so they are shifted by this offset.
  const QPoint origin = box.viewport()->mapTo(&box, QPoint(0, 0));
  const QRect r0 = box.visualItemRect(box.item(0)).translated(origin);
  const QRect r1 = box.visualItemRect(box.item(1)).translated(origin);
  // Sampled at the right end, beyond the short text. The first row has the stripe colour and the
  // second the plain base colour.
  EXPECT_EQ(QColorToColor(image.pixelColor(r0.right() - 2, r0.top())), 0xEAEAEAu);
  EXPECT_EQ(image.pixelColor(r1.right() - 2, r1.top()), box.palette().color(QPalette::Base));
  EXPECT_EQ(image.pixelColor(r0.left() + 8, r0.center().y()), QColor(Qt::blue));
  EXPECT_NE(image.pixelColor(r1.left() + 8, r1.center().y()), QColor(Qt::blue));
  // Text of row 1 starts near the left edge, not 18 pixels in.
  bool inked = false;
  // Room for an icon would push the text out of these 14 pixels. Pure blue has a lightness near
  // 127, above the limit used here, so an icon would not pass for ink.
  for (int x = r1.left(); x < r1.left() + 14; ++x) {
    for (int y = r1.top(); y <= r1.bottom(); ++y)
      inked = inked || image.pixelColor(x, y).lightness() < 120;
  }
  EXPECT_TRUE(inked);
}

TEST(ImageListBox, DragMovesOnlyWhenAllowedAndDeleteSelected) {
  QWidget form;
  TImageListBox box(&form);
  box.resize(200, 120);
  for (const char *s : {"a", "b", "c"}) box.AddItem(s);
  form.show();
  QApplication::processEvents();
  auto drag = [&](int from, int to) {
    const QPoint a = box.visualItemRect(box.item(from)).center();
    const QPoint b = box.visualItemRect(box.item(to)).center();
    QTest::mousePress(box.viewport(), Qt::LeftButton, {}, a);
    // Built by hand to carry the left button as held during the move, which is what makes it a
    // drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(b), box.viewport()->mapToGlobal(QPointF(b)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box.viewport(), &move);
    QTest::mouseRelease(box.viewport(), Qt::LeftButton, {}, b);
  };
  drag(0, 2);
  EXPECT_EQ(box.item(0)->text(), "a");
  box.SetAllowMove(true);
  std::vector<std::pair<int, int>> asked;
  // The arguments are the old and new index, and permission comes in as true; leaving it so lets
  // "a" go from row 0 to row 2.
  box.OnNotifyMoveIndex = [&](TImageListBox *, int from, int to, bool &allow) {
    asked.emplace_back(from, to);
    EXPECT_TRUE(allow);
  };
  drag(0, 2);
  EXPECT_EQ(box.item(2)->text(), "a");
  EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{0, 2}}));
  // No drag is left over once the button is released.
  EXPECT_EQ(box.DragIndex(), -1);

  // Deleting the last of three rows cannot keep index 2, so the selection moves up to 1.
  box.setCurrentRow(2);
  EXPECT_TRUE(box.DeleteSelected());
  EXPECT_EQ(box.count(), 2);
  EXPECT_EQ(box.currentRow(), 1);  // the new last item
  box.setCurrentRow(-1);
  EXPECT_FALSE(box.DeleteSelected());
}
