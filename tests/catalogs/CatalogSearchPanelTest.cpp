/*
 * Drives two drop-down panels through key and mouse events: the catalog search panel opened by a
 * view's search button, and a small text prompt opened for a plain button. The first fixture
 * stores a few regions, organisations and users, types into the panel and compares the result tree
 * as indented text. A chosen row goes from the panel to the view, which reports it through
 * OnSelected and keeps it as its selected element. Closing a drop-down destroys its panel, so
 * tests that close one hold it by QPointer and wait for null.
 */
#include "catalogs/UnitBaseCatContainer.h"
#include "catalogs/UnitBaseCatView.h"
#include "catalogs/UnitCatSearchPanel.h"
#include "catalogs/UnitSearchStrPanel.h"
#include "controls/UnitExpandStorage.h"
#include "controls/UnitFlatStyle.h"
#include "controls/UnitSimple.h"
#include "controls/UnitWTButtons.h"
#include "controls/UnitWTSpeedButton.h"
#include "tests/catalogs/CatalogStoreFixture.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The open drop-down's content of the given kind, or none.
template <class T>
T *OpenDropDown() {
  for (QWidget *top : QApplication::topLevelWidgets()) {
    auto *form = dynamic_cast<TFormDropDown *>(top);
    // A drop-down that has closed can still be among the top-level widgets until it is deleted, so
    // hidden ones are skipped.
    if (!form || !form->isVisible()) continue;
    // By class: the panels have no meta-object of their own.
    for (QObject *child : form->children())
      if (auto *content = dynamic_cast<T *>(child)) return content;
  }
  return nullptr;
}

// Typed character by character, as key events with their text (QTest's own typing knows
// only ASCII).
void TypeText(QWidget *widget, const QString &text) {
  // sendEvent delivers each event before it returns, so the widget has handled the whole text when
  // the function ends.
  for (const QChar ch : text) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(widget, &release);
  }
}

// The rows of a tree as "depth x two blanks, text", in display order.
QStringList TreeLines(const QTreeView *tree) {
  QStringList lines;
  // A std::function rather than auto, because the lambda has to call itself by name.
  std::function<void(const QModelIndex &, int)> walk = [&](const QModelIndex &parent, int depth) {
    for (int r = 0; r < tree->model()->rowCount(parent); ++r) {
      const QModelIndex i = tree->model()->index(r, 0, parent);
      // Two blanks for each level: a top row has none, a row at depth 2 has four.
      lines << QString(depth * 2, QLatin1Char(' ')) + i.data().toString();
      walk(i, depth + 1);
    }
  };
  walk(QModelIndex(), 0);
  return lines;
}

// Offers a view with a search button over a small stored catalog, and records which element was
// selected and whether a search panel sent it.
class SearchPanel : public CatalogStoreFixture {
 protected:
  void SetUp() override {
    CatalogStoreFixture::SetUp();
    B batch;
    // Name and content get the same text, so a match does not depend on which of the two is
    // searched.
    auto plain = [&](int catalog, int id, const QString &name) {
      batch.Element(B::Insert, catalog, id, name, name);
    };
    // Users are named x and carry their last name in the content. The results show the last name,
    // so it must come from there.
    auto user = [&](int id, const QString &lastName) {
      batch.Element(B::Insert, cidUsers, id, QStringLiteral("x"),
                    QStringLiteral("<lastname>%1</lastname>").arg(lastName));
    };
    plain(cidRegions, 1, QStringLiteral("Омская область"));
    plain(cidOrgs, 10, QStringLiteral("ООО Омск-Зерно"));
    plain(cidOrgs, 11, QStringLiteral("Агроном"));
    // This pair tells a literal percent sign from a wildcard: as a wildcard, 50% would find both.
    plain(cidOrgs, 12, QStringLiteral("Скидка 50%"));
    plain(cidOrgs, 13, QStringLiteral("Скидка 50 процентов"));
    // Likewise for the underscore, which as a single-character wildcard would also match the row
    // below.
    plain(cidOrgs, 14, QStringLiteral("на_всё"));
    plain(cidOrgs, 15, QStringLiteral("наXвсё"));
    user(100, QStringLiteral("Громов"));
    user(101, QStringLiteral("Ломов"));
    // Upper case on purpose, so that a lower-case search proves that case is ignored for Cyrillic.
    user(102, QStringLiteral("ИВАНОВ"));
    // Forms the chain region 1, organisation 10, user 101, which the layout test expects back as
    // three nested rows.
    batch.Link(B::Insert, cidRegions, 1, cidOrgs, 10, 1)
        .Link(B::Insert, cidOrgs, 10, cidUsers, 101, 1);
    Receive(batch);
    ASSERT_NE(client->FindElement(101, cidUsers), nullptr);

    container.SetCatalogClient(client.get());
    window.resize(420, 120);
    view = new TBaseCatView(&window);
    view->setGeometry(150, 20, 250, 31);
    view->SetCatalogs({cidUsers, cidOrgs, cidRegions});
    view->SetEnabledCatalogs({cidUsers, cidOrgs, cidRegions});
    view->SetCatalogContainer(&container);
    view->OnSelected = [this](QObject *, QObject *owner, TBaseElement *element) {
      // The sender is gone once the drop-down closes: its kind is taken now.
      selections.push_back({dynamic_cast<TCatSearchPanel *>(owner) != nullptr, element});
    };
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Refreshing may itself select an element, so the records are cleared afterwards and start
    // empty in each test.
    view->Refresh();
    selections.clear();
  }

  // Clicks the real button, so the call toggles: with a panel already open it would close it. Null
  // means that none is open afterwards.
  TCatSearchPanel *Open() {
    QTest::mouseClick(view->SearchButton(), Qt::LeftButton);
    return OpenDropDown<TCatSearchPanel>();
  }
  // Empties the edit first, then types. The panel searches at each change, so the rows seen
  // afterwards belong to the complete text.
  void Type(TCatSearchPanel *panel, const QString &text) {
    panel->Edit()->clear();
    TypeText(panel->Edit(), text);
  }
  TBaseElement *User(int id) { return client->FindElement(id, cidUsers); }

  TBaseCatContainer container;
  QWidget window;
  TBaseCatView *view = nullptr;
  std::vector<std::pair<bool, TBaseElement *>> selections;  // from a search panel, element
};

TEST_F(SearchPanel, OpensUnderTheSearchButtonAndFindsTextsLiterally) {
  EXPECT_EQ(view->SearchButton()->toolTip(), QStringLiteral("Поиск по имени и информации"));
  TCatSearchPanel *panel = Open();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->View(), view);
  EXPECT_TRUE(view->SearchButton()->Down());
  // The button's rectangle is moved to screen coordinates, because the drop-down is a window and
  // its geometry is given in those.
  const QRect button(view->SearchButton()->mapToGlobal(QPoint(0, 0)), view->SearchButton()->size());
  const QRect form = panel->window()->geometry();
  EXPECT_EQ(form.right(), button.right()) << "right edges aligned";
  // QRect::bottom() is the last row inside the button, so the form begins one pixel below it with
  // no gap and no overlap.
  EXPECT_EQ(form.top(), button.bottom() + 1);
  // The button depends on there being text, not on results: it is off here, and the loop expects
  // it on even for a text that finds nothing.
  EXPECT_FALSE(panel->SearchButton()->isEnabled());

  // Besides ignoring case, the cases check that % and _ stand for themselves; as wildcards they
  // would match nearly any text here.
  const struct {
    const char *text;
    QStringList rows;
  } cases[] = {
      {"иван", {QStringLiteral("ИВАНОВ")}},
      {"%", {QStringLiteral("Скидка 50%")}},
      {"_", {QStringLiteral("на_всё")}},
      {"50%", {QStringLiteral("Скидка 50%")}},
      {"нет такого", {}},
  };
  for (const auto &c : cases) {
    Type(panel, QString::fromUtf8(c.text));
    EXPECT_EQ(TreeLines(panel->ResultTree()), c.rows) << c.text;
    EXPECT_TRUE(panel->SearchButton()->isEnabled()) << c.text;
  }

  Type(panel, QStringLiteral("иван"));
  // Leaves three letters, which still match the same user.
  QTest::keyClick(panel->Edit(), Qt::Key_Backspace);
  EXPECT_EQ(TreeLines(panel->ResultTree()), QStringList{QStringLiteral("ИВАНОВ")})
      << "each change searches again";
  // An empty text must clear the results instead of matching everything.
  panel->Edit()->clear();
  EXPECT_TRUE(TreeLines(panel->ResultTree()).isEmpty());
  EXPECT_EQ(panel->Results().Count(), 0);
  EXPECT_FALSE(panel->SearchButton()->isEnabled());
}

TEST_F(SearchPanel, ResultsAreLaidOutAsACatalogTreeRegionsThenOrganisationsThenTheRest) {
  TCatSearchPanel *panel = Open();
  ASSERT_NE(panel, nullptr);
  // Matches five of the ten elements: the region, two organisations and two users. The last one
  // typed in upper case and the other organisations lack these letters.
  Type(panel, QStringLiteral("ом"));
  // Found users first (the view's catalog order), yet shown by the trees' own order: a
  // region, then an organisation, then users, each under its found ancestor.
  EXPECT_EQ(TreeLines(panel->ResultTree()), (QStringList{
                                                QStringLiteral("Омская область"),
                                                QStringLiteral("  ООО Омск-Зерно"),
                                                QStringLiteral("    Ломов"),
                                                QStringLiteral("Агроном"),
                                                QStringLiteral("Громов"),
                                            }));
  // Counts found elements at every depth, whereas the tree has just three top rows.
  EXPECT_EQ(panel->Results().Count(), 5);
  EXPECT_TRUE(panel->ResultTree()->isExpanded(panel->ResultTree()->model()->index(0, 0)));

  // Enabling catalogs is followed by UpdateActiveCatalogs, which makes the change count for
  // searches. The region and organisation are then no longer found, so user 101 loses its place
  // under them and becomes a top row.
  view->SetEnabledCatalogs({cidUsers});
  view->UpdateActiveCatalogs();
  Type(panel, QStringLiteral("ом"));
  EXPECT_EQ(TreeLines(panel->ResultTree()),
            (QStringList{QStringLiteral("Громов"), QStringLiteral("Ломов")}))
      << "only the view's active catalogs are searched";
}

TEST_F(SearchPanel, KeysMoveBetweenTextAndResultsAndEnterChoosesForTheView) {
  // Turns null when the panel is destroyed, which is how the test notices that it closed.
  QPointer<TCatSearchPanel> panel = Open();
  ASSERT_TRUE(panel);
  Type(panel, QStringLiteral("ов"));
  // Moving down from the first result further on needs at least two rows.
  ASSERT_GE(TreeLines(panel->ResultTree()).size(), 3);
  // The edit has the focus and no result is focused yet, so Enter must leave the panel open.
  QTest::keyClick(panel->Edit(), Qt::Key_Return);
  EXPECT_TRUE(panel) << "Enter without a focused result chooses nothing";

  QTest::keyClick(panel->Edit(), Qt::Key_Down);
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel->ResultTree()->hasFocus(); }));
  TBaseElement *first = panel->SelectedResult();
  ASSERT_NE(first, nullptr);
  // Up on the first row has nowhere to go within the tree and returns the focus to the edit.
  QTest::keyClick(panel->ResultTree(), Qt::Key_Up);
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel->Edit()->hasFocus(); }));

  // The first Down enters the results on the first row again and the second, sent to the tree,
  // moves on to the next. Choosing a row other than the first shows that the current row is used
  // and not a default.
  QTest::keyClick(panel->Edit(), Qt::Key_Down);
  QTest::keyClick(panel->ResultTree(), Qt::Key_Down);
  TBaseElement *second = panel->SelectedResult();
  ASSERT_NE(second, nullptr);
  ASSERT_NE(second, first);
  QTest::keyClick(panel->ResultTree(), Qt::Key_Return);
  // The panel is gone from here on; the checks below use the element pointers taken before it
  // closed.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !panel; }));
  ASSERT_EQ(selections.size(), 1u);
  EXPECT_EQ(selections[0].second, second);
  EXPECT_TRUE(selections[0].first) << "the panel is the selection's sender";
  EXPECT_EQ(view->SelectedElement(), second);
  // The choice also becomes the newest entry of the container's recent elements, which are kept
  // newest first.
  EXPECT_EQ(container.Recent().GetItem(0), second);
  EXPECT_FALSE(view->SearchButton()->Down());
}

TEST_F(SearchPanel, DoubleClickChoosesTheRowAndCancelOrChooseWithoutARowOnlyClose) {
  QPointer<TCatSearchPanel> panel = Open();
  ASSERT_TRUE(panel);
  Type(panel, QStringLiteral("ломов"));
  // A row was found but none is focused, so the button closes the panel without a selection.
  QTest::mouseClick(panel->ChooseButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !panel; }));
  EXPECT_TRUE(selections.empty());

  // A closed panel is destroyed, so each round opens a new one and types the text again.
  panel = Open();
  ASSERT_TRUE(panel);
  Type(panel, QStringLiteral("ломов"));
  QTest::mouseClick(panel->CancelButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !panel; }));
  EXPECT_TRUE(selections.empty());

  panel = Open();
  ASSERT_TRUE(panel);
  Type(panel, QStringLiteral("ломов"));
  QTreeView *tree = panel->ResultTree();
  // The rectangle is in viewport coordinates, which is why the double click goes to the viewport
  // and not to the tree.
  const QRect row = tree->visualRect(tree->model()->index(0, 0));
  // Right of the row's text still hits the row.
  QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {},
                     QPoint(tree->viewport()->width() - 4, row.center().y()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !panel; }));
  ASSERT_EQ(selections.size(), 1u);
  EXPECT_EQ(selections[0].second, User(101));
}

TEST_F(SearchPanel, ASecondClickOnTheSearchButtonOnlyClosesIt) {
  QPointer<TCatSearchPanel> panel = Open();
  ASSERT_TRUE(panel);
  // The click lands on the button while its own drop-down is open. If it closed the panel and were
  // then taken as a fresh click, a new one would appear, which the search for an open drop-down
  // rules out.
  QTest::mouseClick(view->SearchButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !panel; }));
  EXPECT_EQ(OpenDropDown<TCatSearchPanel>(), nullptr);
  EXPECT_FALSE(view->SearchButton()->Down());
}

TEST_F(SearchPanel, RendersWithResults) {
  TCatSearchPanel *panel = Open();
  ASSERT_NE(panel, nullptr);
  Type(panel, QStringLiteral("ом"));
  // Focuses a row so that the picture shows the selected state too.
  SelectNode(panel->ResultTree(), panel->ResultTree()->GetFirst());
  const QImage shot = panel->window()->grab().toImage();
  EXPECT_EQ(shot.width(), 230);
  // QImage::save does not create folders, so the path is made first.
  QDir().mkpath(QStringLiteral(OVANT_TEST_OUTPUT_DIR));
  EXPECT_TRUE(shot.save(QStringLiteral(OVANT_TEST_OUTPUT_DIR "/CatSearchPanel.png")));
}

// Needs no catalog: a button to open the prompt at and a list of the texts it handed over.
class SearchStrPanel : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(300, 80);
    button = new TWTSpeedButton(&window);
    button->setGeometry(200, 10, 22, 20);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  // The callback reads the text from the sender while the panel still exists. Should the sender be
  // something else, a question mark is recorded and the comparison fails.
  QPointer<TSearchStrPanel> Open() {
    return ShowSearchStrPanel(button, [this](QObject *sender) {
      auto *panel = dynamic_cast<TSearchStrPanel *>(sender);
      searched << (panel ? panel->Edit()->text() : QStringLiteral("?"));
    });
  }

  QWidget window;
  TWTSpeedButton *button = nullptr;
  QStringList searched;
};

TEST_F(SearchStrPanel, HandsItsTextToTheCallbackAndNeverAnEmptyOne) {
  QPointer<TSearchStrPanel> panel = Open();
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->FindButton()->text(), QStringLiteral("Искать"));
  // QRect::right() is the last column inside the form, so it is compared with the button's last
  // column, width - 1, and not with its width.
  EXPECT_EQ(panel->window()->geometry().right(),
            button->mapToGlobal(QPoint(button->width() - 1, 0)).x());
  QTest::keyClick(panel->Edit(), Qt::Key_Return);
  EXPECT_TRUE(panel) << "Enter in an empty edit does nothing";
  TypeText(panel->Edit(), QStringLiteral("пшеница"));
  QTest::keyClick(panel->Edit(), Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !panel; }));
  // The callback ran once, for the typed text; the Enter on the empty edit added nothing.
  EXPECT_EQ(searched, QStringList{QStringLiteral("пшеница")});

  panel = Open();
  ASSERT_TRUE(panel);
  // Unlike Enter, the button closes the prompt even when the edit is empty, but the callback stays
  // unused and the count remains 1.
  QTest::mouseClick(panel->FindButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !panel; }));
  EXPECT_EQ(searched.size(), 1) << "an empty text is not searched, yet the prompt closes";

  panel = Open();
  ASSERT_TRUE(panel);
  TypeText(panel->Edit(), QStringLiteral("ячмень"));
  // With a text, the button takes the same route as Enter: the text is handed over and the prompt
  // closes.
  QTest::mouseClick(panel->FindButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !panel; }));
  EXPECT_EQ(searched.last(), QStringLiteral("ячмень"));
}

}  // namespace
