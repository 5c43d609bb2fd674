/*
 * Exercises one catalog popup menu shared by the trees of two views and checks that its commands
 * follow the control it was opened for. The fixture fills both trees through one container; a test
 * usually focuses a row, opens the menu and triggers items found by object name or action name.
 * Named actions go through the action list, whose detectors turn the focused row into a target and
 * then set the item's state or run it. Search and collapse act on the view behind the popup's
 * control instead.
 */
#include "catalogs/UnitBaseCatView.h"
#include "catalogs/UnitCatPopupMenu.h"
#include "catalogs/UnitCatSearchPanel.h"
#include "controls/UnitExpandStorage.h"
#include "controls/UnitSimple.h"
#include "controls/UnitWTSpeedButton.h"
#include "core/widgets/UnitExActions.h"
#include "tests/catalogs/PickerFixture.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Two catalog-tree views on one window sharing one menu, as a terminal window has them.
// Each view's tree is named as the tree views name theirs.
class CatPopupMenu : public PickerFixture {
 protected:
  void SetUp() override {
    PickerFixture::SetUp();
    // The fixture itself is the key of this acquire, so TearDown must release with the same
    // pointer.
    AcquireExActionList(this);
    window.resize(600, 260);
    // The views start at x 10 and 310 and are 250 wide, so they sit side by side without overlap
    // in the 600 wide window.
    for (int i = 0; i < 2; ++i) {
      TBaseCatView *view = views[i] = new TBaseCatView(&window);
      view->setGeometry(10 + 300 * i, 10, 250, 200);
      view->SetCatalogs({cidUsers, cidOrgs, cidRegions});
      view->SetEnabledCatalogs({cidUsers, cidOrgs, cidRegions});
      view->SetCatalogContainer(&container);
      view->UpdateActiveCatalogs();
      trees[i] = AddTree(view, rows[i]);
      AttachPopupMenu(trees[i], &menu);
    }
    menu.BuildItems();
    outside = new QWidget(&window);
    outside->setGeometry(10, 220, 50, 20);
    window.show();
    // The tests rely on keyboard focus, which a widget gets only in an active window, hence the
    // two waits.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  }
  void TearDown() override {
    // A test may end with the popup still open, so it is closed before the action list is
    // released.
    menu.hide();
    ReleaseExActionList(this);
  }

  // Builds a tree as a child of the view and fills it in two steps: the container turns the view's
  // elements into row objects in the list, then the nodes are made from that list. The list is a
  // fixture member because GetTreeElementObject reads the row objects back from the nodes long
  // after this returns.
  TExVSTree *AddTree(TBaseCatView *view, TTreeRowObjects &list) {
    auto *tree = new TExVSTree(view);
    tree->setObjectName(QStringLiteral("VirtualTree"));
    tree->setGeometry(0, 31, 250, 169);
    tree->setHeaderHidden(true);
    tree->OnGetText = [this](TExVSTree *t, PVirtualNode node, int, TVSTTextType kind,
                             QString &text) {
      container.TreeGetText(GetTreeElementObject(t, node), kind, text);
    };
    TElementList elements;
    view->ListForPick(elements, false);
    container.AddElementsToTree(view, list, elements, nullptr);
    AddRowNodes(tree, list);
    tree->expandAll();
    return tree;
  }

  // Opens the menu for a control the way a right click does; the focus is where the
  // user left it.
  void PopupOn(QWidget *control) {
    // Hiding a popup left from an earlier call makes the visibility check below prove that this
    // call opened it.
    menu.hide();
    PopupMenuFor(control, &menu, control->mapToGlobal(QPoint(5, 5)));
    ASSERT_TRUE(menu.isVisible());
  }
  // Focuses the tree, then selects the first node whose row object holds this very element,
  // compared by pointer. An element without a row fails the test.
  void FocusRow(TExVSTree *tree, const TBaseElement *element) {
    tree->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tree->hasFocus(); }));
    for (PVirtualNode node = tree->GetFirst(); node; node = tree->GetNext(node)) {
      if (GetTreeElementObject(tree, node)->Element == element) {
        SelectNode(tree, node);
        return;
      }
    }
    FAIL() << "no row";
  }
  QAction *Item(const char *name) { return menu.findChild<QAction *>(QString::fromLatin1(name)); }
  // Matches on ActionName, which only TActMenuItem entries carry; other entries drop out at the
  // cast. Gives null when no entry matches.
  TActMenuItem *ActionItem(const char *actionName) {
    for (QAction *item : menu.actions())
      if (auto *act = dynamic_cast<TActMenuItem *>(item); act && act->ActionName == actionName)
        return act;
    return nullptr;
  }
  // Counts expanded nodes over the whole tree, so 0 means that nothing is left open at any depth.
  int ExpandedRows(const TExVSTree *tree) {
    int count = 0;
    for (PVirtualNode node = tree->GetFirst(); node; node = tree->GetNext(node))
      if (tree->isExpanded(tree->Nodes()->IndexOf(node))) ++count;
    return count;
  }

  QWidget window;
  TBaseCatView *views[2] = {};
  TExVSTree *trees[2] = {};
  TTreeRowObjects rows[2];
  QWidget *outside = nullptr;
  TDefCatPopupMenu menu;
};

TEST_F(CatPopupMenu, RunsItsNamedActionsOnTheFocusedElementOfTheTree) {
  std::vector<TBaseElement *> ran;
  TExActionList *list = ExActionList();
  list->EnsureAction(QString::fromLatin1(actRunInformationByElement), false);
  // The detector serves two calls: with execute false it sets the action's text and state for the
  // menu, with execute true it runs the action on the target.
  list->Detectors().Add(
      this, {},
      [&](TAction *action, QObject *, bool &handled, bool execute, TDragBaseObj *target) {
        // Detectors are asked about other actions too; leaving without touching handled lets those
        // stay unclaimed.
        if (action->objectName() != QLatin1String(actRunInformationByElement)) return;
        handled = true;
        if (execute) {
          // A missing target is recorded as null, so a run without one would show up in the checks
          // instead of crashing.
          ran.push_back(target ? target->MainObject() : nullptr);
          return;
        }
        action->setText(QStringLiteral("Информация"));
        action->setEnabled(target && target->MainObject());
        action->setVisible(true);
      });

  FocusRow(trees[0], ivanov);
  PopupOn(trees[0]);
  TActMenuItem *info = ActionItem(actRunInformationByElement);
  ASSERT_NE(info, nullptr);
  EXPECT_TRUE(info->isVisible());
  EXPECT_EQ(info->text(), QStringLiteral("Информация"));
  EXPECT_FALSE(ActionItem(actRunInExCalculator)->isVisible()) << "no terminal registered it";
  info->trigger();
  ASSERT_EQ(ran.size(), 1u);
  EXPECT_EQ(ran[0], ivanov);

  // The same menu and action are used again with only the focus and the popup control changed, so
  // a target kept from the first popup would give ivanov here.
  FocusRow(trees[1], beta);
  PopupOn(trees[1]);
  ActionItem(actRunInformationByElement)->trigger();
  ASSERT_EQ(ran.size(), 2u);
  EXPECT_EQ(ran[1], beta) << "the target follows the focused tree at every popup";
}

TEST_F(CatPopupMenu, SearchAndCollapseActOnTheViewItOpenedOn) {
  // Without expanded rows at the start, the later count of 0 would prove nothing.
  ASSERT_GT(ExpandedRows(trees[1]), 0);
  PopupOn(trees[1]);
  EXPECT_TRUE(Item("miSearchElement")->isVisible());
  EXPECT_EQ(Item("miSearchElement")->shortcut(), QKeySequence(QStringLiteral("Ctrl+F")));
  ASSERT_TRUE(Item("miTogleExpandAll")->isVisible());
  Item("miTogleExpandAll")->trigger();
  EXPECT_EQ(ExpandedRows(trees[1]), 0);
  EXPECT_GT(ExpandedRows(trees[0]), 0) << "the other view keeps its rows";

  PopupOn(trees[1]);
  Item("miSearchElement")->trigger();
  TCatSearchPanel *panel = nullptr;
  // The drop-down is a window of its own, not a child of the test window, so it is looked for
  // among the application's top-level widgets.
  for (QWidget *top : QApplication::topLevelWidgets())
    if (auto *form = dynamic_cast<TFormDropDown *>(top); form && form->isVisible())
      for (QObject *child : form->children())
        if (auto *found = dynamic_cast<TCatSearchPanel *>(child)) panel = found;
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->View(), views[1]);
  EXPECT_TRUE(views[1]->SearchButton()->Down());
  EXPECT_FALSE(views[0]->SearchButton()->Down());
}

TEST_F(CatPopupMenu, OffersOnlyTheCommandsTheViewHas) {
  // Each setting takes one command from the first view: the hidden button removes search, the
  // undecorated root removes collapse.
  views[0]->SearchButton()->hide();
  trees[0]->setRootIsDecorated(false);  // a flat list
  const struct {
    QWidget *control;
    bool search, collapse;
  } cases[] = {
      {trees[0], false, false},
      {trees[1], true, true},
      {outside, false, false},
  };
  // One menu serves the three cases in the order off, on, off, so state left over from the
  // previous popup would be caught in both directions.
  for (const auto &c : cases) {
    PopupOn(c.control);
    EXPECT_EQ(Item("miSearchElement")->isVisible(), c.search) << c.control->objectName().toStdString();
    EXPECT_EQ(Item("miTogleExpandAll")->isVisible(), c.collapse);
    EXPECT_FALSE(ActionItem(actRunInformationByElement)->isVisible()) << "nothing registered";
    EXPECT_FALSE(ActionItem(actRunInExCalculator)->isVisible());
  }

  // A hidden search command does nothing even when its shortcut reaches it.
  PopupOn(trees[0]);
  // Triggers the item directly, as a shortcut would, although the popup has just hidden it.
  Item("miSearchElement")->trigger();
  EXPECT_FALSE(views[0]->SearchButton()->Down());
}

// A key pressed in any window asks every detector for a target. A tree of another kind
// (the contact tree) keeps objects of its own in its nodes: the catalog container must
// not take them for its rows.
TEST_F(CatPopupMenu, TreeOfAnotherKindGivesNoCatalogTarget) {
  struct TOtherRow {
    int Kind = 7;
    void *Payload = nullptr;
  } other;
  auto *tree = new TExVSTree(&window);
  // The node's data points to a plain struct that is no catalog row object; reading it as one
  // would interpret Kind and Payload as foreign fields.
  tree->AddChild(nullptr, &other);
  tree->show();
  tree->setFocus();
  SelectNode(tree, tree->GetFirst());
  // Makes sure there is a focused node to ask about, so the refusal below is not merely due to an
  // empty focus.
  ASSERT_EQ(tree->FocusedNode(), tree->GetFirst());

  std::unique_ptr<TDragBaseObj> target;
  EXPECT_FALSE(ExActionList()->Detectors().DetectTarget(nullptr, tree, target));
  EXPECT_EQ(target, nullptr);
  EXPECT_EQ(GetTreeElementObject(tree, tree->GetFirst()), nullptr);

  // The counterpart: the same detectors do give a target for a real catalog tree, so the refusal
  // above comes from the kind of tree.
  FocusRow(trees[0], ivanov);
  ASSERT_TRUE(ExActionList()->Detectors().DetectTarget(nullptr, trees[0], target));
  EXPECT_EQ(target->MainObject(), ivanov) << "a catalog tree's focused row still is one";
}

}  // namespace
