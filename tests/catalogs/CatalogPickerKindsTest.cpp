/*
 * Checks the catalog pickers on the small directory that PickerFixture sets up. The first two
 * groups need no window: they test which elements a typed text offers, and how a set of checked
 * elements answers, names itself and reports changes. The rest place real views in a shown window,
 * drive them with synthetic keys and clicks, and look at the selection, the shared drop-down tree
 * and the captions. Those views report through one handler that fills two parallel lists, the
 * elements selected and the objects that caused it. Some tests also save a picture of the view,
 * which is not compared with anything.
 */
#include "catalogs/UnitCaseTabs.h"
#include "catalogs/UnitCatCaptionPanel.h"
#include "catalogs/UnitCatEdit.h"
#include "catalogs/UnitCatGroup.h"
#include "catalogs/UnitCatPanel.h"
#include "catalogs/UnitCatSuggestions.h"
#include "catalogs/UnitCatTree.h"
#include "catalogs/UnitCatalogFuncs.h"
#include "catalogs/UnitCatalogRowDelegate.h"
#include "catalogs/UnitCheckElements.h"
#include "catalogs/UnitPopupTreeView.h"
#include "catalogs/UnitSpeedButtonElement.h"
#include "controls/UnitPopupListbox.h"
#include "controls/UnitSimple.h"
#include "tests/catalogs/PickerFixture.h"

#include <QDir>
#include <QPainter>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QStringList Captions(const TCatSuggestionList &list) {
  QStringList out;
  for (const TCatSuggestion &entry : list) out << entry.Caption;
  return out;
}

// Typed characters as the keyboard sends them (QTest's key clicks know only ASCII).
void Type(QWidget *widget, const QString &text) {
  // The events go straight to the widget and carry the character as their text; the key code is
  // unknown, so only the text can have an effect.
  for (const QChar c : text) {
    QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
  }
}

// The view and, when open, its drop-down drawn where they are on screen, as one picture.
void SaveSheet(QWidget *view, QWidget *list, const QString &name) {
  // The offset is the list's screen position measured from the view's top left corner. For a 250
  // by 22 view with a 250 by 40 list right below it, the offset is (0, 22) and the sheet 258 by
  // 70, with 4 pixels of margin on each side. Without a list the empty image adds nothing and the
  // sheet is 258 by 30.
  const QImage viewShot = view->grab().toImage();
  QImage listShot;
  QPoint offset(0, view->height());
  if (list && list->isVisible()) {
    listShot = list->grab().toImage();
    offset = list->pos() - view->mapToGlobal(QPoint(0, 0));
  }
  QImage sheet(std::max(viewShot.width(), offset.x() + listShot.width()) + 8,
               std::max(viewShot.height(), offset.y() + listShot.height()) + 8,
               QImage::Format_RGB32);
  sheet.fill(Qt::white);
  QPainter painter(&sheet);
  painter.drawImage(4, 4, viewShot);
  if (!listShot.isNull()) painter.drawImage(4 + offset.x(), 4 + offset.y(), listShot);
  painter.end();
  // Saving an image does not create missing folders, so the path is made first.
  QDir().mkpath(QStringLiteral(OVANT_TEST_OUTPUT_DIR));
  EXPECT_TRUE(sheet.save(QStringLiteral(OVANT_TEST_OUTPUT_DIR "/%1.png").arg(name)));
}

// ---- Headless: what a typed text offers and selects ----

class CatSuggestionsTest : public PickerFixture {
 protected:
  // The base SetUp comes first because it creates the elements. They are added out of caption
  // order, which gives the ordering test something to prove.
  void SetUp() override {
    PickerFixture::SetUp();
    TElementList list;
    for (TBaseElement *element : {petrov, ivanov, agro, beta, sales}) list.Add(element);
    suggestions.SetElements(list);
  }
  // Accepts every element, so that the result depends on the text alone.
  TCatSuggestionList Fill(const QString &text) {
    return suggestions.Fill(text, [](TBaseElement *) { return true; });
  }
  TCatSuggestions suggestions;
};

TEST_F(CatSuggestionsTest, KeepsElementsInCaptionOrder) {
  QStringList order;
  for (int i = 0; i < suggestions.Elements().Count(); ++i)
    order << suggestions.Elements().GetItem(i)->GetCaption();
  EXPECT_EQ(order, (QStringList{"Агро", "Бета", "Иванов", "Петров", "Продажи"}));
}

// Spaces around the text are ignored, and text of spaces alone offers nothing. In the layout case
// the keys b and d carry и and в on a Russian keyboard, so "bd" is read as "ив" and finds Иванов.
TEST_F(CatSuggestionsTest, TypedTextMatchesInEitherCaseAndLayout) {
  const struct {
    const char *typed;
    QStringList expected;
  } cases[] = {
      {"ив", {"Иванов"}},
      {"ИВ", {"Иванов"}},
      {"  Ив ", {"Иванов"}},
      {"п", {"Петров", "Продажи"}},  // one letter: captions that begin with it
      {"в", {}},                     // no caption begins with it
      {"ов", {"Иванов", "Петров"}},  // more letters: anywhere in the caption
      {"bd", {"Иванов"}},            // typed in the Latin layout
      {"", {}},
      {"   ", {}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(Captions(Fill(QString::fromUtf8(c.typed))), c.expected) << c.typed;
}

// Both Иванов and Петров contain "ов", so the missing one can only be due to the filter. The size
// is asserted first because the next line reads the first entry.
TEST_F(CatSuggestionsTest, SkipsWhatTheViewMayNotSelect) {
  const TCatSuggestionList list =
      suggestions.Fill(QStringLiteral("ов"), [&](TBaseElement *e) { return e != petrov; });
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].Element, ivanov);
}

// All 500 captions begin with "Ры", so the size shows where Fill stops: one entry past
// kSuggestionLimit.
TEST_F(CatSuggestionsTest, StopsAfterOneHundredAndOne) {
  TElementList many;
  for (int i = 0; i < 500; ++i)
    many.Add(Add(cidMarkets, 1000 + i, QStringLiteral("Рынок %1").arg(i)));
  suggestions.SetElements(many);
  EXPECT_EQ(Fill(QStringLiteral("ры")).size(), std::size_t(kSuggestionLimit + 1));
}

// Unlike Fill, this needs the whole caption: "Иван" is the start of one and still finds nothing.
TEST_F(CatSuggestionsTest, ExactCaptionInAnyCaseNamesTheElement) {
  EXPECT_EQ(suggestions.FindTyped(QStringLiteral("иВАНОВ")), ivanov);
  EXPECT_EQ(suggestions.FindTyped(QStringLiteral("Иван")), nullptr);
  EXPECT_EQ(suggestions.FindTyped(QString()), nullptr);
}

// ---- Headless: the checked elements of a group picker ----

class CheckElementsTest : public PickerFixture {
 protected:
  // Counts the notices, so the tests can tell one report for a whole batch from one per element.
  void SetUp() override {
    PickerFixture::SetUp();
    checks.OnChange = [this](QObject *) { ++changes; };
  }
  // Writes the elements that a mode returns as references joined by commas, so a test can compare
  // them as text or count them by splitting.
  QString Ref(int mode) {
    TElementList list;
    checks.GetCheckedElements(list, mode);
    return ElementListToRefText(list, QLatin1Char(','));
  }
  bool AcceptsAll(const TBaseElement *) { return true; }

  TCheckElements checks;
  int changes = 0;
};

// The caption text starts with a space. With nothing checked, it is the text passed in.
TEST_F(CheckElementsTest, ChecksAndUnchecksWithOneNoticeEach) {
  checks.SetChecked(petrov, true);
  checks.SetChecked(petrov, true);
  EXPECT_TRUE(checks.IsChecked(petrov));
  EXPECT_EQ(checks.GetCheckState(petrov), Qt::Checked);
  EXPECT_EQ(changes, 1) << "an unchanged state is no change";
  EXPECT_EQ(checks.CaptionText(QStringLiteral("Все")), QStringLiteral(" Петров"));
  checks.SetChecked(petrov, false);
  EXPECT_EQ(checks.Count(), 0);
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(checks.CaptionText(QStringLiteral("Все")), QStringLiteral(" Все"));
}

// Agro, Sales and Ivanov are all checked, but the last two have a checked parent, so the caption
// and the "without checked parent" mode name only Agro. The filter catalog narrows the last mode
// to users, which leaves Ivanov.
TEST_F(CheckElementsTest, AFolderIsCheckedWithItsMembersAndStandsForThem) {
  checks.CheckWithDescendants(agro, [](const TBaseElement *) { return true; });
  EXPECT_EQ(changes, 1) << "one batch";
  for (TBaseElement *element : {agro, sales, ivanov}) EXPECT_TRUE(checks.IsChecked(element));
  EXPECT_FALSE(checks.IsChecked(region));
  EXPECT_EQ(checks.CaptionText(QString()), QStringLiteral(" Агро"));
  EXPECT_EQ(Ref(kCheckedWithoutCheckedParent), GetElementRefText(agro));
  EXPECT_EQ(Ref(kCheckedAll).split(',').size(), 3);
  checks.FilterCatalogId = cidUsers;
  EXPECT_EQ(Ref(kCheckedOfFilterCatalog), GetElementRefText(ivanov));

  // SetChecked touches one element and not its members. With the folder unchecked, the two members
  // no longer have a checked parent and appear in the caption themselves.
  checks.SetChecked(agro, false);
  EXPECT_EQ(checks.CaptionText(QString()), QStringLiteral(" Иванов; Продажи"));
}

// The hidden user is put under Beta next to Petrov, so one call meets a shown member and a hidden
// one. The filter then refuses the sections catalog, first for a member of Agro and then for the
// very element the call starts from; in both cases Sales stays unchecked.
TEST_F(CheckElementsTest, OnlyAcceptedVisibleMembersAreChecked) {
  hidden->AddParent(beta, true);
  checks.CheckWithDescendants(
      beta, [](const TBaseElement *e) { return e->GetCatalogID() != cidSections; });
  EXPECT_TRUE(checks.IsChecked(petrov));
  EXPECT_FALSE(checks.IsChecked(hidden)) << "hidden members are left out";
  checks.CheckWithDescendants(
      agro, [](const TBaseElement *e) { return e->GetCatalogID() != cidSections; });
  EXPECT_FALSE(checks.IsChecked(sales));
  checks.CheckWithDescendants(
      sales, [](const TBaseElement *e) { return e->GetCatalogID() != cidSections; });
  EXPECT_FALSE(checks.IsChecked(sales)) << "an element the view does not accept";
}

// Changes between BeginUpdate and EndUpdate are held back, and the closing call reports them once,
// however many there were.
TEST_F(CheckElementsTest, BatchesGiveOneNotice) {
  checks.BeginUpdate();
  checks.SetChecked(petrov, true);
  checks.SetChecked(ivanov, true);
  EXPECT_EQ(changes, 0);
  checks.EndUpdate();
  EXPECT_EQ(changes, 1);
  checks.BeginUpdate();
  checks.EndUpdate();
  EXPECT_EQ(changes, 1) << "an empty batch tells nothing";
}

// ---- Offscreen views ----

class PickerKinds : public PickerFixture {
 protected:
  // The window must be on screen before views get focus, clicks or a drop-down. If this assertion
  // fails, the test body is not run.
  void SetUp() override {
    PickerFixture::SetUp();
    window.resize(420, 360);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  // Builds a view of the wanted kind as a child of the window, which owns it, so tests do not
  // delete it. All its catalogs start enabled. The records are cleared after the first Refresh, so
  // whatever the set-up itself selects does not count in a test.
  template <class T>
  T *Place(const QRect &geometry, const TCatalogIDSet &catalogs) {
    auto *view = new T(&window);
    view->setGeometry(geometry);
    view->SetCatalogs(catalogs);
    view->SetEnabledCatalogs(catalogs);
    view->SetCatalogContainer(&container);
    view->OnSelected = [this](QObject *, QObject *sender, TBaseElement *element) {
      selected.push_back(element);
      senders.push_back(sender);
    };
    view->show();
    view->Refresh();
    selected.clear();
    senders.clear();
    return view;
  }
  // Can be null, which Open checks for; tests assert Open before they use the tree or click in it.
  TPopupTreeView *Popup() { return container.PopupTree(); }
  // Hovers, then clicks the pick list at a point of its rows.
  void ClickRow(const QPoint &at) {
    // An item view receives the mouse on its viewport, and the points from visualRect are in the
    // viewport's coordinates too.
    QWidget *rows = Popup()->viewport();
    QMouseEvent move(QEvent::MouseMove, at, rows->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(rows, &move);
    QTest::mouseClick(rows, Qt::LeftButton, {}, at);
  }
  bool Open() { return Popup() && Popup()->isVisible(); }
  // Every row's text in the tree, collapsed ones too.
  static QStringList Rows(QTreeView *tree) {
    QStringList lines;
    std::function<void(const QModelIndex &, int)> walk = [&](const QModelIndex &parent, int depth) {
      for (int r = 0; r < tree->model()->rowCount(parent); ++r) {
        const QModelIndex i = tree->model()->index(r, 0, parent);
        lines << QString(depth * 2, QLatin1Char(' ')) + i.data().toString();
        walk(i, depth + 1);
      }
    };
    walk(QModelIndex(), 0);
    return lines;
  }
  // Finds the first row with exactly this text at any depth. Without a match the index is invalid,
  // so callers assert isValid before they ask for its rectangle.
  QModelIndex RowOf(TExVSTree *tree, const QString &text) {
    const QModelIndexList found =
        tree->model()->match(tree->model()->index(0, 0), Qt::DisplayRole, text, 1,
                             Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? QModelIndex() : found.first();
  }

  QWidget window;
  std::vector<TBaseElement *> selected;
  std::vector<QObject *> senders;
};

// Down moves onto the first suggestion and Return takes it; the element also goes to the front of
// the container's recent list.
TEST_F(PickerKinds, TypingInTheEditAndChoosingASuggestionSelects) {
  auto *view = Place<TCatEdit>(QRect(10, 10, 250, 22), {cidUsers, cidOrgs});
  view->SetEmptyCaption(QStringLiteral("Кого найти"));
  view->Edit()->setFocus();
  QTRY_VERIFY(view->Edit()->hasFocus());
  Type(view->Edit(), QStringLiteral("ив"));
  // The drop-down need not be open when the last key has been handled, so the check is repeated
  // for a while.
  QTRY_VERIFY(view->Edit()->IsDroppedDown());
  EXPECT_EQ(view->Edit()->List()->Items(), QStringList{QStringLiteral("Иванов")});
  // The list is as wide as the whole view, not just its edit.
  EXPECT_EQ(view->Edit()->List()->width(), view->width());
  SaveSheet(view, view->Edit()->List(), QStringLiteral("CatEditSuggestions"));

  QTest::keyClick(view->Edit(), Qt::Key_Down);
  QTest::keyClick(view->Edit(), Qt::Key_Return);
  EXPECT_FALSE(view->Edit()->IsDroppedDown());
  EXPECT_EQ(view->SelectedElement(), ivanov);
  EXPECT_EQ(view->Edit()->text(), QStringLiteral("Иванов"));
  EXPECT_EQ(container.Recent().GetItem(0), ivanov);
}

// A complete caption selects at once, without Return, and the edit then shows the element's own
// spelling, "Бета" for the typed "бета".
TEST_F(PickerKinds, TypingACaptionSelectsAndLeavingDropsStrayText) {
  auto *view = Place<TCatEdit>(QRect(10, 10, 250, 22), {cidUsers, cidOrgs});
  auto *other = new QLineEdit(&window);
  other->setGeometry(10, 300, 100, 22);
  other->show();
  view->Edit()->setFocus();
  QTRY_VERIFY(view->Edit()->hasFocus());
  Type(view->Edit(), QStringLiteral("бета"));
  EXPECT_EQ(view->SelectedElement(), beta);
  ASSERT_FALSE(senders.empty());
  EXPECT_EQ(senders.back(), view->Edit());
  EXPECT_EQ(view->Edit()->text(), QStringLiteral("Бета"));
  // The cursor stands after the fourth letter, so the keys that follow make "Бетаxyz", which names
  // no element. The selection stays, and losing focus puts the caption back.
  EXPECT_EQ(view->Edit()->cursorPosition(), 4);

  QTest::keyClicks(view->Edit(), QStringLiteral("xyz"));
  EXPECT_EQ(view->SelectedElement(), beta) << "text that names nothing changes nothing";
  other->setFocus();
  QTRY_VERIFY(other->hasFocus());
  EXPECT_EQ(view->Edit()->text(), QStringLiteral("Бета"));

  view->Edit()->setFocus();
  QTRY_VERIFY(view->Edit()->hasFocus());
  view->Edit()->selectAll();
  QTest::keyClick(view->Edit(), Qt::Key_Delete);
  EXPECT_EQ(view->SelectedElement(), nullptr) << "an emptied edit clears the selection";
}

// Covers both directions between the tree and its selection: selecting in code focuses the node
// and fills the edit, and clicking a row selects its element with the tree as sender.
TEST_F(PickerKinds, TreeListsTheDirectoryAndFollowsACatalogButton) {
  auto *view =
      Place<TCatTree>(QRect(10, 10, 300, 230), {cidUsers, cidOrgs, cidRegions, cidSections});
  view->SetSwitchableCatalogs({cidUsers});
  view->PressCatalogButton(cidUsers);
  ASSERT_NE(view->FindCatalogButton(cidUsers), nullptr);
  EXPECT_TRUE(view->FindCatalogButton(cidUsers)->Down());
  EXPECT_EQ(view->Tree()->objectName(), QStringLiteral("VirtualTree"));
  const QStringList all = Rows(view->Tree());
  for (const char *caption : {"Сибирь", "Агро", "Продажи", "Бета", "Петров"})
    EXPECT_TRUE(all.filter(QString::fromUtf8(caption)).size() > 0)
        << caption << all.join('|').toStdString();
  EXPECT_TRUE(all.filter(QStringLiteral("Скрытов")).isEmpty());
  // The edit must end above the tree. The tree's corner is mapped into the view's coordinates so
  // that the two can be compared.
  EXPECT_EQ(view->Edit()->geometry().bottom() < view->Tree()->mapTo(view, QPoint(0, 0)).y(), true);

  view->SelectElement(petrov);
  ASSERT_NE(view->Tree()->FocusedNode(), nullptr);
  EXPECT_EQ(GetTreeElementObject(view->Tree(), view->Tree()->FocusedNode())->Element, petrov);
  EXPECT_EQ(view->Edit()->text(), QStringLiteral("Петров"));
  SaveSheet(view, nullptr, QStringLiteral("CatTree"));

  // Switching users off takes them out of the tree.
  QTest::mouseClick(view->FindCatalogButton(cidUsers), Qt::LeftButton);
  EXPECT_FALSE(view->FindCatalogButton(cidUsers)->Down());
  const QStringList without = Rows(view->Tree());
  EXPECT_TRUE(without.filter(QStringLiteral("Петров")).isEmpty());
  EXPECT_FALSE(without.filter(QStringLiteral("Агро")).isEmpty());
  EXPECT_EQ(view->SelectedElement(), nullptr) << "the selected user is no longer listed";

  // A click on a row selects its element.
  const QModelIndex betaRow = RowOf(view->Tree(), QStringLiteral("Бета"));
  ASSERT_TRUE(betaRow.isValid());
  QTest::mouseClick(view->Tree()->viewport(), Qt::LeftButton, {},
                    view->Tree()->visualRect(betaRow).center());
  EXPECT_EQ(view->SelectedElement(), beta);
  EXPECT_EQ(senders.back(), view->Tree());
}

// The counterpart of choosing with Down: here Return is pressed with no suggestion chosen, so it
// only closes the list and moves on to the tree.
TEST_F(PickerKinds, EnterOnAnUnchosenSuggestionInTheTreeSelectsNothing) {
  auto *view =
      Place<TCatTree>(QRect(10, 10, 300, 230), {cidUsers, cidOrgs, cidRegions, cidSections});
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  view->Edit()->setFocus();
  QTRY_VERIFY(view->Edit()->hasFocus());
  Type(view->Edit(), QStringLiteral("пет"));
  QTRY_VERIFY(view->Edit()->IsDroppedDown());
  QTest::keyClick(view->Edit(), Qt::Key_Return);
  EXPECT_FALSE(view->Edit()->IsDroppedDown());
  // The checks below wait until the focus is in the tree, because a Qt item view that gains focus
  // without a current row makes one current by itself, and that must not count as a choice.
  QTRY_VERIFY(view->Tree()->hasFocus());
  EXPECT_EQ(view->SelectedElement(), nullptr);
  EXPECT_TRUE(selected.empty()) << "the tree's first row was never chosen";
  EXPECT_FALSE(view->Tree()->currentIndex().isValid());
}

TEST_F(PickerKinds, TreeKeepsItsPlaceAcrossARefreshAndCollapsesOntoTheParent) {
  auto *view =
      Place<TCatTree>(QRect(10, 10, 300, 120), {cidUsers, cidOrgs, cidRegions, cidSections});
  // Forty more rows, "Звено 00" to "Звено 39", make the tree longer than its 120 pixels, so there
  // is something to scroll.
  for (int i = 0; i < 40; ++i)
    Add(cidOrgs, 500 + i, QStringLiteral("Звено %1").arg(i, 2, 10, QLatin1Char('0')));
  view->Refresh();
  view->ExpandAll();
  view->SelectElement(ivanov);
  TExVSTree *tree = view->Tree();
  // Scrolled after the selection, as selecting may itself move the tree. The assertion that the
  // position is above 0 keeps the comparison after Refresh from passing on a tree that never
  // moved.
  tree->verticalScrollBar()->setValue(tree->verticalScrollBar()->maximum() / 2);
  const int scrolled = tree->verticalScrollBar()->value();
  ASSERT_GT(scrolled, 0);
  view->Refresh();
  EXPECT_EQ(tree->verticalScrollBar()->value(), scrolled);
  EXPECT_EQ(view->SelectedElement(), ivanov);
  EXPECT_EQ(GetTreeElementObject(tree, tree->FocusedNode())->Element, ivanov);

  // The node is read after the Refresh, not kept from before it. Collapsing its parent hides the
  // focused row, so focus and selection both move up to the parent.
  PVirtualNode focused = tree->FocusedNode();
  ASSERT_NE(focused->Parent, nullptr);
  PVirtualNode parent = focused->Parent;
  tree->collapse(tree->Nodes()->IndexOf(parent));
  EXPECT_EQ(tree->FocusedNode(), parent);
  EXPECT_EQ(view->SelectedElement(), GetTreeElementObject(tree, parent)->Element);
}

// The caption part and the pick button act separately: the first toggles Down, the second opens
// the list.
TEST_F(PickerKinds, PanelTogglesAndOffersAllAndTheListChoice) {
  auto *view = Place<TCatPanel>(QRect(10, 10, 200, 22), {cidUsers, cidOrgs});
  view->SetEmptyCaption(QStringLiteral("Любой"));
  int downChanges = 0;
  view->OnDownChanged = [&](QObject *) { ++downChanges; };
  EXPECT_TRUE(view->SearchButton()->isHidden());
  EXPECT_EQ(view->Caption(), QStringLiteral(" Любой"));

  QTest::mouseClick(view->CaptionPanel(), Qt::LeftButton);
  EXPECT_TRUE(view->Down());
  // The pressed look is read from the frame colours: the shadow is 0xFFFFFF while down and
  // 0x8396A0 once released.
  EXPECT_EQ(view->CaptionPanel()->ColorHighLight(), TColor(0x99A8AC));
  EXPECT_EQ(view->CaptionPanel()->ColorShadow(), TColor(0xFFFFFF));
  QTest::mouseClick(view->CaptionPanel(), Qt::LeftButton);
  EXPECT_FALSE(view->Down());
  EXPECT_EQ(view->CaptionPanel()->ColorShadow(), TColor(0x8396A0));
  EXPECT_EQ(downChanges, 2);

  QTest::mouseClick(view->PickButton(), Qt::LeftButton);
  ASSERT_TRUE(Open());
  const QStringList rows = Rows(Popup());
  ASSERT_GE(rows.size(), 3);
  EXPECT_EQ(rows[0], QStringLiteral("Все"));
  EXPECT_EQ(rows[1], QStringLiteral("Список элементов"));
  {
    // Fewer rows than the list may show: all of them fit, the last one whole, no scroll bar.
    QModelIndex last = Popup()->model()->index(0, 0);
    // Steps down through the rows on display; when there is none below, the last valid index is
    // the bottom row.
    for (QModelIndex next = last; next.isValid(); next = Popup()->indexBelow(next)) last = next;
    Popup()->scrollToTop();
    // A QRect's bottom is its last pixel row, so in a viewport 60 high a row that fits whole ends
    // at 59 or less.
    EXPECT_LE(Popup()->visualRect(last).bottom(), Popup()->viewport()->height() - 1);
    EXPECT_FALSE(Popup()->verticalScrollBar()->isVisible());
  }
  SaveSheet(view, Popup(), QStringLiteral("CatPanel"));
  // The keys go to the view while the list is open, and the view passes them on: Down and Return
  // take the first row, "Все". The element reported is the view's own command for all, with the
  // popup tree as sender.
  QTest::keyClick(view, Qt::Key_Down);
  QTest::keyClick(view, Qt::Key_Return);
  EXPECT_FALSE(Open());
  ASSERT_EQ(selected.size(), 1u);
  EXPECT_EQ(selected[0], view->AllCommand());
  EXPECT_EQ(senders[0], Popup());

  view->SelectElement(petrov);
  EXPECT_EQ(view->Caption(), QStringLiteral(" Петров"));
  // The box may not exist, in which case the condition is false and the check passes.
  EXPECT_FALSE(view->CheckBox() && static_cast<QCheckBox *>(view->CheckBox())->isChecked())
      << "a selection from code leaves the check box";
}

TEST_F(PickerKinds, GroupChecksInItsPickListAndListsTheCheckedInItsCaption) {
  auto *view =
      Place<TCatGroup>(QRect(10, 10, 250, 22), {cidUsers, cidOrgs, cidRegions, cidSections});
  view->SetEmptyCaption(QStringLiteral("Все"));
  EXPECT_EQ(view->Caption(), QStringLiteral(" Все"));
  QTest::mouseClick(view->CaptionPanel(), Qt::LeftButton);
  ASSERT_TRUE(Open());
  // The checks are attached to the popup tree only while it serves this view; after the list
  // closes, the test expects null here.
  QTRY_VERIFY(view->Checks().Tree() == Popup());
  // Rows inside collapsed folders have no rectangle to click, so everything is expanded first.
  Popup()->expandAll();

  // A click on a box checks that row and leaves the list open.
  const QModelIndex petrovRow = RowOf(Popup(), QStringLiteral("Петров"));
  ASSERT_TRUE(petrovRow.isValid());
  // Only the returned value is asserted, that this row has a check state to show; the state itself
  // is not compared.
  Qt::CheckState state = Qt::Unchecked;
  ASSERT_TRUE(Popup()->OnGetCheckState(
      GetTreeElementObject(Popup(), Popup()->Nodes()->NodeOf(petrovRow)), state));
  // Asks the row delegate where it puts the box, so the click hits it whatever the indent or row
  // height.
  const QPoint box =
      static_cast<TCatalogRowDelegate *>(Popup()->itemDelegate())->CheckRect(petrovRow).center();
  ClickRow(box);
  EXPECT_TRUE(Open());
  EXPECT_TRUE(view->Checks().IsChecked(petrov));
  EXPECT_EQ(view->Caption(), QStringLiteral(" Петров"));
  // Beta was never clicked and the caption names only Petrov: a folder's state is worked out from
  // its shown members.
  EXPECT_EQ(view->Checks().GetCheckState(beta), Qt::Checked) << "its only shown member is checked";
  SaveSheet(view, Popup(), QStringLiteral("CatGroup"));

  // Choosing a folder's label checks it with its members and closes the list.
  const QModelIndex agroRow = RowOf(Popup(), QStringLiteral("Агро"));
  ASSERT_TRUE(agroRow.isValid());
  // Aimed to the right of the row's centre, away from the box, because a click on the label means
  // choosing and not just checking.
  const QPoint label = Popup()->visualRect(agroRow).center() + QPoint(20, 0);
  ClickRow(label);
  EXPECT_FALSE(Open());
  EXPECT_EQ(view->Checks().Tree(), nullptr);
  for (TBaseElement *element : {agro, sales, ivanov})
    EXPECT_TRUE(view->Checks().IsChecked(element));
  EXPECT_EQ(view->Caption(), QStringLiteral(" Петров; Агро"));

  // A checked element that was hidden stays in the list, so it can be unchecked.
  petrov->SetHidden(true);
  TElementList listed;
  view->ListForPick(listed, false);
  EXPECT_GE(listed.IndexOf(petrov), 0);
}

// Each tab carries its own catalogs, enabled and switchable sets and selected element, and
// activating it hands them to the view.
TEST_F(PickerKinds, FavouritesTabsSwitchTheViewsCatalogs) {
  auto *view = Place<TCatTree>(QRect(10, 10, 300, 230), {cidUsers});
  TCaseTabs tabs;
  int changed = 0;
  tabs.OnTabChanged = [&](TCaseTabs *) { ++changed; };
  TCaseTab *people = tabs.AddTab(QStringLiteral("Люди"));
  people->Catalogs = people->EnabledCatalogs = {cidUsers};
  people->KeyName = QStringLiteral("User");
  TCaseTab *firms = tabs.AddTab(QStringLiteral("Фирмы"));
  firms->Catalogs = {cidOrgs, cidRegions};
  firms->EnabledCatalogs = {cidRegions};
  firms->SwitchableCatalogs = {cidOrgs};
  firms->SelectedElement = beta;
  // Attaching the view already activates the first tab, so one notice has been given before any
  // tab is chosen.
  tabs.SetView(view);
  EXPECT_EQ(changed, 1);

  tabs.ActivateTab(1);
  EXPECT_EQ(tabs.ActiveIndex(), 1);
  EXPECT_EQ(changed, 2);
  EXPECT_TRUE(view->Catalogs() == (TCatalogIDSet{cidOrgs, cidRegions}));
  ASSERT_NE(view->FindCatalogButton(cidOrgs), nullptr);
  EXPECT_FALSE(view->FindCatalogButton(cidOrgs)->Down());
  // The second tab starts with orgs switchable but not enabled, so only the region is listed. Beta
  // is still the selected element, although its row is not shown.
  EXPECT_EQ(Rows(view->Tree()), QStringList{QStringLiteral("Сибирь")});
  EXPECT_EQ(view->SelectedElement(), beta) << "the tab's element";

  // With two tabs, 1 is the active index, while 2 and -1 lie outside the range.
  for (int index : {1, 2, -1}) tabs.ActivateTab(index);
  EXPECT_EQ(changed, 2) << "the active index or one out of range changes nothing";

  // Beta belongs to the tab that is already active, so no notice follows; what changes is that the
  // orgs button goes down. Petrov then needs the other tab, which brings the count to 3.
  tabs.SelectElementTab(beta, true);
  EXPECT_EQ(tabs.ActiveIndex(), 1);
  EXPECT_TRUE(view->FindCatalogButton(cidOrgs)->Down()) << "the element's catalog is switched on";
  EXPECT_EQ(view->SelectedElement(), beta);

  tabs.SelectElementTab(petrov, true);
  EXPECT_EQ(tabs.ActiveIndex(), 0);
  EXPECT_EQ(changed, 3);
  EXPECT_EQ(view->SelectedElement(), petrov);
  EXPECT_EQ(tabs.FindTabOfCatalog(cidRegions), firms);
  // A tab that is not visible is passed over in the search, though it still holds the catalog.
  firms->Visible = false;
  EXPECT_EQ(tabs.FindTabOfCatalog(cidRegions), nullptr);
}

// The button and the view follow each other: a click selects the button's element, and selecting
// that element in code presses the button.
TEST_F(PickerKinds, ElementButtonFollowsTheSelectionAndGoesBack) {
  auto *view = Place<TCatEdit>(QRect(10, 10, 250, 22), {cidUsers, cidOrgs});
  auto *button = new TSpeedButtonElement(&window, view);
  button->setGeometry(10, 60, 23, 22);
  button->SetGroupIndex(7);
  // Alone in its group, the button can be released by a second click only if the group may have no
  // button down.
  button->SetAllowAllUp(true);
  button->SetElement(agro);
  button->show();
  // This is the selection the button returns to: pressing replaces Beta with Agro, and releasing
  // brings Beta back.
  view->SelectElement(beta);
  EXPECT_FALSE(button->Down());
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_TRUE(button->Down());
  EXPECT_EQ(view->SelectedElement(), agro);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_FALSE(button->Down());
  EXPECT_EQ(view->SelectedElement(), beta) << "released, it goes back to what was selected";
  view->SelectElement(agro);
  EXPECT_TRUE(button->Down());
  // The view keeps a list of its buttons. After the deletion the entry must be gone or null, and
  // the last selection makes the view work with that list once more.
  delete button;
  EXPECT_TRUE(view->ElementButtons().empty() || !view->ElementButtons().front());
  view->SelectElement(beta);
}

}  // namespace
