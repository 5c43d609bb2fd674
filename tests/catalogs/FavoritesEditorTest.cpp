// The favourites editor: the list's edit commands and what saving writes into the
// container, headless; then the window offscreen, opened from a view or a case tab and
// driven by clicks and keys.
#include "catalogs/UnitCaseTabs.h"
#include "catalogs/UnitCatTree.h"
#include "catalogs/UnitEditGroupElements.h"
#include "catalogs/UnitGroupEditList.h"
#include "controls/UnitImageListBox.h"
#include "controls/UnitSimple.h"
#include "controls/UnitWTButtons.h"
#include "controls/UnitWTSpeedButton.h"
#include "tests/catalogs/PickerFixture.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Gives the catalog:id form in which the container keeps its favourites.
QString Ref(const TBaseElement *element) {
  return QStringLiteral("%1:%2").arg(element->GetCatalogID()).arg(element->ID());
}

QString Refs(std::initializer_list<const TBaseElement *> elements) {
  QStringList parts;
  for (const TBaseElement *element : elements) parts << Ref(element);
  return parts.join(QLatin1Char(','));
}

// ---- Headless: the list's rules ----

class GroupEditList : public PickerFixture {
 protected:
  // Replaces whatever the list held before, so one test can load several times.
  void Load(std::initializer_list<TBaseElement *> elements) {
    TElementList list;
    for (TBaseElement *element : elements) list.Add(element);
    lists.Load(list);
  }
  // Returns the elements in their current order, which is what saving will write.
  std::vector<TBaseElement *> Items() { return lists.EditedList().GetList(); }
  TGroupEditList lists;
};

TEST_F(GroupEditList, AddsOnceAppendsAndSelectsTheAdded) {
  Load({agro, beta});
  // Loading selects nothing; the tests pick an index themselves before using a command that acts
  // on the selection.
  EXPECT_EQ(lists.ItemIndex(), -1);
  EXPECT_FALSE(lists.AddElement(agro)) << "already listed";
  EXPECT_FALSE(lists.AddElement(nullptr));
  EXPECT_EQ(lists.Count(), 2);
  EXPECT_TRUE(lists.AddElement(ivanov));
  EXPECT_EQ(Items(), (std::vector<TBaseElement *>{agro, beta, ivanov}));
  // The added element goes to the end and becomes the selected one, so a following MoveUp acts on
  // it at once.
  EXPECT_EQ(lists.ItemIndex(), 2);
  lists.SetItemIndex(7);
  EXPECT_EQ(lists.ItemIndex(), -1) << "an index outside the list selects nothing";
}

TEST_F(GroupEditList, MovesOnlyWhereThereIsRoomAndKeepsTheMovedSelected) {
  // One row of the table: the starting selection, the direction, whether the move is expected to
  // happen, and the selection afterwards.
  struct Case {
    const char *name;
    int selected;
    bool up;
    bool changes;
    int selectedAfter;
  };
  const Case cases[] = {
      {"down with nothing selected", -1, false, false, -1},
      {"down on the last", 2, false, false, 2},
      {"up on the first", 0, true, false, 0},
      {"up with nothing selected", -1, true, false, -1},
      {"down on the first", 0, false, true, 1},
      {"up on the last", 2, true, true, 1},
  };
  for (const Case &c : cases) {
    // Loaded anew for each row, since a successful move would change the order for the next one.
    Load({agro, beta, ivanov});
    lists.SetItemIndex(c.selected);
    const bool changed = c.up ? lists.MoveUp() : lists.MoveDown();
    EXPECT_EQ(changed, c.changes) << c.name;
    EXPECT_EQ(lists.ItemIndex(), c.selectedAfter) << c.name;
    if (!c.changes) {
      EXPECT_EQ(Items(), (std::vector<TBaseElement *>{agro, beta, ivanov})) << c.name;
    }
  }
  Load({agro, beta, ivanov});
  lists.SetItemIndex(1);
  ASSERT_TRUE(lists.MoveDown());
  EXPECT_EQ(Items(), (std::vector<TBaseElement *>{agro, ivanov, beta}));
  // Starting from agro, ivanov, beta, taking index 2 to index 0 gives beta, agro, ivanov. The
  // selection goes to 0 together with the moved item.
  EXPECT_TRUE(lists.MoveItem(2, 0)) << "a drag in the list";
  EXPECT_EQ(Items(), (std::vector<TBaseElement *>{beta, agro, ivanov}));
  EXPECT_EQ(lists.ItemIndex(), 0);
  // Valid targets are 0 to 2 with three items; 3, one past the end, is refused.
  EXPECT_FALSE(lists.MoveItem(0, 3));
}

TEST_F(GroupEditList, RemovingMovesTheSelectionBackOrToTheNewFirst) {
  Load({agro, beta, ivanov});
  EXPECT_FALSE(lists.RemoveSelected()) << "nothing selected";
  lists.SetItemIndex(2);
  ASSERT_TRUE(lists.RemoveSelected());
  // After a removal the selection steps back by one, here from 2 to 1.
  EXPECT_EQ(lists.ItemIndex(), 1);
  // Removing the first item has nothing to step back to, so the selection stays at 0, on the
  // element that moved up. Only an empty list ends at -1.
  lists.SetItemIndex(0);
  ASSERT_TRUE(lists.RemoveSelected());
  EXPECT_EQ(Items(), (std::vector<TBaseElement *>{beta}));
  EXPECT_EQ(lists.ItemIndex(), 0) << "the new first";
  ASSERT_TRUE(lists.RemoveSelected());
  EXPECT_EQ(lists.Count(), 0);
  EXPECT_EQ(lists.ItemIndex(), -1);
}

TEST_F(GroupEditList, MenuOffersAddForAnUnlistedTreeElementAndDeleteForASelectedItem) {
  Load({agro});
  // The first argument says whether the menu belongs to the list; false means the tree, whose
  // current element is the second argument.
  EXPECT_TRUE(lists.MenuState(false, beta).Add);
  EXPECT_FALSE(lists.MenuState(false, agro).Add);
  EXPECT_FALSE(lists.MenuState(false, nullptr).Add);
  EXPECT_FALSE(lists.MenuState(false, beta).Delete);
  // In the list's menu beta cannot be added although it is unlisted, and Delete depends on the
  // selection alone.
  EXPECT_FALSE(lists.MenuState(true, beta).Add);
  EXPECT_FALSE(lists.MenuState(true, beta).Delete);
  lists.SetItemIndex(0);
  EXPECT_TRUE(lists.MenuState(true, beta).Delete);
}

TEST_F(GroupEditList, SavingPutsTheEditedFirstDropsTheRemovedAndKeepsOtherCatalogs) {
  // The stored order mixes the catalogs on purpose, so that the result shows both what is moved to
  // the front and what keeps its place.
  container.SetFavoritesRefText(Refs({ivanov, agro, region, beta}));
  Load({agro, beta});  // the organisations shown
  // Removing agro leaves beta selected, sales is appended and selected, and MoveUp puts it first:
  // the edited list becomes sales, beta.
  lists.SetItemIndex(0);
  lists.RemoveSelected();
  lists.AddElement(sales);
  lists.MoveUp();
  lists.SaveTo(container);
  QString text;
  container.GetFavoritesRefText(text);
  // agro was loaded and has gone from the edited list, so it is dropped. ivanov and region were
  // never loaded, so they stay, in their old order, after the edited ones.
  EXPECT_EQ(text, Refs({sales, beta, ivanov, region}));
  // Saving empties both lists, so the object holds no elements from the finished editing.
  EXPECT_EQ(lists.ShownList().Count(), 0);
  EXPECT_EQ(lists.EditedList().Count(), 0);
}

// ---- Offscreen: the window ----

class FavoritesEditorForm : public PickerFixture {
 protected:
  void SetUp() override {
    PickerFixture::SetUp();
    // Installed after the base set-up, so that the container's request to edit favourites finds
    // the real window behind it.
    editorUp.emplace(FavoritesEditorUp, FavoritesEditorWindow());
    window.resize(420, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The window is the parent and owns the view; the plain pointer is valid as long as the window
    // is.
    view = new TCatTree(&window);
    view->setGeometry(10, 10, 300, 230);
    // The regions are outside the view: their favourite belongs to no editing here.
    view->SetCatalogs({cidUsers, cidOrgs, cidSections});
    view->SetEnabledCatalogs({cidUsers, cidOrgs, cidSections});
    view->SetSwitchableCatalogs({cidUsers});
    view->SetCatalogContainer(&container);
    view->show();
    view->Refresh();
    // The region is kept as a favourite outside the view's catalogs; the tests use it to see that
    // saving leaves such entries alone.
    container.SetFavoritesRefText(Refs({ivanov, agro, region}));
  }
  void TearDown() override {
    // A test that failed midway may leave an editor open, so any that remain are deleted here,
    // before the base class takes down what they work on.
    editorUp.reset();
    // Deleting one window may take other top-level widgets with it. The guarded pointers turn null
    // then, so the loop does not touch a widget that is gone.
    std::vector<QPointer<QWidget>> windows;
    for (QWidget *w : QApplication::topLevelWidgets()) windows.emplace_back(w);
    for (const QPointer<QWidget> &w : windows)
      if (auto *editor = dynamic_cast<TFormGroupEdit *>(w.data())) delete editor;
    PickerFixture::TearDown();
  }

  // Opens the editor by way of the container, as the view does. The checks are EXPECT, not ASSERT,
  // because a fatal assertion cannot be used in a function that returns a value.
  TFormGroupEdit *OpenFromView() {
    container.EditFavorites(view);
    TFormGroupEdit *editor = FormGroupEdit();
    EXPECT_NE(editor, nullptr);
    if (editor) {
      EXPECT_TRUE(QTest::qWaitForWindowExposed(editor));
    }
    return editor;
  }
  // Reads the captions from the list box, not from the lists behind it, so a comparison also
  // proves that the box was refreshed.
  static QStringList Items(TFormGroupEdit *editor) {
    QStringList items;
    for (int i = 0; i < editor->LBox()->count(); ++i) items << editor->LBox()->item(i)->text();
    return items;
  }
  QString Favorites() const {
    QString text;
    container.GetFavoritesRefText(text);
    return text;
  }
  // Searches the model from its first row through all levels and takes the first exact match. An
  // invalid index means there is no such row.
  static QModelIndex RowOf(TExVSTree *tree, const QString &text) {
    const QModelIndexList found = tree->model()->match(tree->model()->index(0, 0), Qt::DisplayRole,
                                                       text, 1, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? QModelIndex() : found.first();
  }
  static void ClickTreeRow(TFormGroupEdit *editor, const QString &text, bool twice = false) {
    TExVSTree *tree = editor->CatTree()->Tree();
    const QModelIndex row = RowOf(tree, text);
    // Leaves only this helper when the row is missing; the test itself goes on.
    ASSERT_TRUE(row.isValid()) << text.toStdString();
    // The row must be in view before its rectangle is read, or the click could land outside the
    // viewport.
    tree->scrollTo(row);
    const QPoint at = tree->visualRect(row).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    // Follows the plain click above, as a real double click begins with one.
    if (twice) QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
  }
  // Clicks go to the viewport, the widget that receives the mouse in an item view, not to the box
  // around it.
  static void ClickItem(TFormGroupEdit *editor, int index, Qt::MouseButton button = Qt::LeftButton) {
    TImageListBox *box = editor->LBox();
    QTest::mouseClick(box->viewport(), button, {}, box->visualItemRect(box->item(index)).center());
  }
  // The window is destroyed some time after the click that closes it, so events are run until the
  // guarded pointer turns null.
  static void WaitGone(const QPointer<TFormGroupEdit> &editor) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor.isNull(); }));
  }

  // Optional so that SetUp and TearDown decide when it exists, independent of the order in which
  // the members are built.
  std::optional<TWayUpInstall<TFavoritesEditor>> editorUp;
  QWidget window;
  TCatTree *view = nullptr;
};

TEST_F(FavoritesEditorForm, OpensOnTheViewsFavouritesAndSaveWritesTheEditedOrder) {
  QPointer<TFormGroupEdit> editor = OpenFromView();
  ASSERT_TRUE(editor);
  QString hint;
  view->GetFavoritesHint(hint);
  EXPECT_EQ(editor->windowTitle(), hint);
  EXPECT_EQ(Items(editor), (QStringList{"Иванов", "Агро"})) << "favourites of the view's catalogs";
  EXPECT_EQ(editor->CatTree()->FavoritesButton(), nullptr);
  ASSERT_NE(editor->CatTree()->FindCatalogButton(cidUsers), nullptr) << "the view's switchable set";
  EXPECT_EQ(editor->sbSave()->text(), QStringLiteral("Сохранить"));
  EXPECT_LT(editor->sbSave()->x(), editor->bCancel()->x());
  EXPECT_LT(editor->bCancel()->x(), editor->HelpButton()->x());
  // right() of a QRect is x + width - 1, hence the further 1: the gap between the two buttons is
  // exactly 6 pixels.
  EXPECT_EQ(editor->bCancel()->x() - editor->sbSave()->geometry().right() - 1, 6);

  ClickTreeRow(editor, QStringLiteral("Бета"));
  QTest::mouseClick(editor->sbRight(), Qt::LeftButton);
  EXPECT_EQ(Items(editor), (QStringList{"Иванов", "Агро", "Бета"}));
  EXPECT_EQ(editor->LBox()->currentRow(), 2);
  // Бета is still the current row of the tree, so the second press offers the same element again.
  QTest::mouseClick(editor->sbRight(), Qt::LeftButton);
  EXPECT_EQ(editor->LBox()->count(), 3) << "an element already listed is not added again";

  // A double click in the tree adds without the button.
  ClickTreeRow(editor, QStringLiteral("Петров"), true);
  EXPECT_EQ(Items(editor), (QStringList{"Иванов", "Агро", "Бета", "Петров"}));

  ClickItem(editor, 0);
  QTest::mouseClick(editor->sbLeft(), Qt::LeftButton);
  EXPECT_EQ(Items(editor), (QStringList{"Агро", "Бета", "Петров"}));
  EXPECT_EQ(editor->LBox()->currentRow(), 0) << "the new first";

  ClickItem(editor, 2);
  // One press moves the item up a single place, from 2 to 1, not to the top of the list.
  QTest::mouseClick(editor->sbTop(), Qt::LeftButton);
  EXPECT_EQ(Items(editor), (QStringList{"Агро", "Петров", "Бета"}));
  EXPECT_EQ(editor->LBox()->currentRow(), 1);
  EXPECT_EQ(Favorites(), Refs({ivanov, agro, region})) << "nothing saved before Сохранить";

  QTest::mouseClick(editor->sbSave(), Qt::LeftButton);
  WaitGone(editor);
  EXPECT_EQ(FormGroupEdit(), nullptr);
  // The edited three come first in their new order and Иванов is gone. The region, which the
  // editor never showed, is kept at the end.
  EXPECT_EQ(Favorites(), Refs({agro, petrov, beta, region}));
}

TEST_F(FavoritesEditorForm, CancelEscOrClosingKeepTheFavourites) {
  const QString before = Favorites();
  for (const char *way : {"Отменить", "Esc", "close"}) {
    QPointer<TFormGroupEdit> editor = OpenFromView();
    ASSERT_TRUE(editor) << way;
    // Each round first makes real changes, a removal by Delete and an addition by Return in the
    // tree, so that there is something to discard.
    ClickItem(editor, 0);
    QTest::keyClick(editor->LBox(), Qt::Key_Delete);
    ClickTreeRow(editor, QStringLiteral("Бета"));
    QTest::keyClick(editor->CatTree()->Tree(), Qt::Key_Return);
    ASSERT_EQ(Items(editor), (QStringList{"Агро", "Бета"})) << way;
    if (QByteArray(way) == "Esc") {
      QTest::keyClick(editor->LBox(), Qt::Key_Escape);
    } else if (QByteArray(way) == "close") {
      editor->close();
    } else {
      QTest::mouseClick(editor->bCancel(), Qt::LeftButton);
    }
    WaitGone(editor);
    EXPECT_EQ(Favorites(), before) << way;
    // With no editor open there is nothing to save, and the call reports false.
    EXPECT_FALSE(SaveOpenFavoritesEditor()) << way;
  }
}

TEST_F(FavoritesEditorForm, KeysMenuAndDragsActOnTheListAndTheTree) {
  QPointer<TFormGroupEdit> editor = OpenFromView();
  ASSERT_TRUE(editor);
  TImageListBox *box = editor->LBox();

  // Shift+arrows move the selected item; the model follows the box.
  ClickItem(editor, 0);
  // Shift turns the arrow from a change of selection into a move of the selected item.
  QTest::keyClick(box, Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(Items(editor), (QStringList{"Агро", "Иванов"}));
  EXPECT_EQ(box->currentRow(), 1);
  QTest::keyClick(box, Qt::Key_Up, Qt::ShiftModifier);
  EXPECT_EQ(Items(editor), (QStringList{"Иванов", "Агро"}));

  // A drag of an item with the mouse reorders both.
  QWidget *rows = box->viewport();
  const QPoint first = box->visualItemRect(box->item(0)).center();
  const QPoint second = box->visualItemRect(box->item(1)).center();
  QTest::mousePress(rows, Qt::LeftButton, {}, first);
  // The move event is built by hand because it must carry the left button as held down; for a move
  // the changed button itself is NoButton.
  QMouseEvent move(QEvent::MouseMove, second, rows->mapToGlobal(second), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(rows, &move);
  QTest::mouseRelease(rows, Qt::LeftButton, {}, second);
  EXPECT_EQ(Items(editor), (QStringList{"Агро", "Иванов"}));
  // Read from the lists behind the box, since the captions alone would not show that both follow
  // the same order.
  EXPECT_EQ(editor->Lists().GetItem(0), agro);

  // A right press selects what is under the pointer, so the menu acts on it.
  ClickItem(editor, 1, Qt::RightButton);
  EXPECT_EQ(box->currentRow(), 1);
  EXPECT_TRUE(box->hasFocus());
  // Called directly, this sets the state of the menu entries without showing the menu. The box has
  // the focus, so the entries are those for the list.
  editor->PopupMenu1Popup();
  EXPECT_FALSE(editor->NAddElement()->isEnabled());
  EXPECT_TRUE(editor->NDelElement()->isEnabled());
  // Three pixels above the lower edge, well below the two rows, so no item lies under the pointer.
  const QPoint empty(5, box->viewport()->height() - 3);
  QTest::mouseClick(box->viewport(), Qt::RightButton, {}, empty);
  EXPECT_EQ(editor->Lists().ItemIndex(), -1);
  editor->PopupMenu1Popup();
  EXPECT_FALSE(editor->NDelElement()->isEnabled());
  editor->NDelElement()->trigger();
  EXPECT_EQ(box->count(), 2) << "nothing selected, nothing removed";

  // In the tree: the menu offers only an unlisted element; Insert adds it.
  ClickTreeRow(editor, QStringLiteral("Агро"));
  editor->PopupMenu1Popup();
  EXPECT_FALSE(editor->NAddElement()->isEnabled());
  editor->CatTree()->ExpandAll();
  ClickTreeRow(editor, QStringLiteral("Продажи"));
  editor->PopupMenu1Popup();
  EXPECT_TRUE(editor->NAddElement()->isEnabled());
  EXPECT_FALSE(editor->NDelElement()->isEnabled());
  QTest::keyClick(editor->CatTree()->Tree(), Qt::Key_Insert);
  EXPECT_EQ(Items(editor), (QStringList{"Агро", "Иванов", "Продажи"}));

  // Drops: only from the tree and only an unlisted element.
  bool accept = true;
  // The caller's flag starts as true, so a refusal is visible. What is dragged is the current tree
  // element, still Продажи here, and it has just been listed.
  editor->LBoxDragOver(editor->CatTree()->Tree(), accept);
  EXPECT_FALSE(accept) << "Продажи is listed now";
  ClickTreeRow(editor, QStringLiteral("Бета"));
  editor->LBoxDragOver(&window, accept);
  EXPECT_FALSE(accept) << "not from the tree";
  // Here the source is the viewport of the tree, and it counts as the tree just as the widget
  // itself does.
  editor->LBoxDragOver(editor->CatTree()->Tree()->viewport(), accept);
  EXPECT_TRUE(accept);
  editor->LBoxDragDrop(editor->CatTree()->Tree());
  EXPECT_EQ(Items(editor).last(), QStringLiteral("Бета"));

  // A double click on an item removes it.
  const QPoint at = box->visualItemRect(box->item(0)).center();
  // Both halves of the double click use the point computed beforehand; after the second one the
  // item is no longer there to ask.
  QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(box->viewport(), Qt::LeftButton, {}, at);
  EXPECT_EQ(Items(editor), (QStringList{"Иванов", "Продажи", "Бета"}));

  // Esc in the open menu closes only the menu.
  QMenu *menu = editor->PopupMenu1();
  // popup returns at once, so the test can go on to send Esc while the menu is open.
  menu->popup(box->mapToGlobal(QPoint(10, 10)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
  QTest::keyClick(menu, Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); }));
  EXPECT_EQ(FormGroupEdit(), editor.data());
}

TEST_F(FavoritesEditorForm, OneEditorIsReusedAndTheDraggedWidthOutlivesIt) {
  QPointer<TFormGroupEdit> editor = OpenFromView();
  ASSERT_TRUE(editor);

  // Opening again while it is open replaces the lists in the same window.
  ClickTreeRow(editor, QStringLiteral("Бета"));
  QTest::mouseClick(editor->sbRight(), Qt::LeftButton);
  ASSERT_EQ(editor->LBox()->count(), 3);
  // The same window comes back with the lists as the container has them; the unsaved Бета is lost.
  EXPECT_EQ(OpenFromView(), editor.data());
  EXPECT_EQ(Items(editor), (QStringList{"Иванов", "Агро"}));

  // Dragging the splitter left widens the list, within its limits.
  QWidget *splitter = editor->PanelSplitter();
  // Drags in one step by dx pixels. The list lies to the right of the splitter, so a negative dx
  // widens it and a positive one narrows it.
  auto drag = [&](int dx) {
    const QPoint from(10, 50);
    QTest::mousePress(splitter, Qt::LeftButton, {}, from);
    const QPoint to = from + QPoint(dx, 0);
    QMouseEvent move(QEvent::MouseMove, to, splitter->mapToGlobal(from) + QPoint(dx, 0),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(splitter, &move);
    QTest::mouseRelease(splitter, Qt::LeftButton, {}, to);
  };
  drag(1000);
  EXPECT_EQ(editor->PanelRight()->width(), TFormGroupEdit::kRightMinWidth);
  // 230 after 50 pixels of widening means the drag started from the minimum of 180, not from some
  // point further right that the 1000 would have reached.
  drag(-50);
  EXPECT_EQ(editor->PanelRight()->width(), 230);
  // The tree takes what the list leaves of the client width, less a fixed 10 pixels.
  EXPECT_EQ(editor->CatTree()->width() + 230, TFormGroupEdit::kClientWidth - 10);
  drag(-500);
  EXPECT_EQ(editor->PanelRight()->width(), TFormGroupEdit::kRightMaxWidth);
  // Dragging further at the limit must not pile up: the next drag of 210 to the right starts from
  // the maximum of 430 and ends at 220.
  drag(-210);
  EXPECT_EQ(editor->PanelRight()->width(), TFormGroupEdit::kRightMaxWidth);
  drag(210);
  EXPECT_EQ(editor->PanelRight()->width(), 220);

  QTest::mouseClick(editor->bCancel(), Qt::LeftButton);
  WaitGone(editor);
  // The width is kept by the class, not the window, so it can be read after the editor has been
  // destroyed and serves the next one.
  EXPECT_EQ(TFormGroupEdit::RememberedRightWidth(), 220);

  // A case tab names the window and gives its own catalogs.
  TCaseTabs tabs;
  TCaseTab *firms = tabs.AddTab(QStringLiteral("Фирмы"));
  // Only organisations and regions belong to this tab, so of the three favourites Иванов stays
  // hidden from its editor.
  firms->Catalogs = {cidOrgs, cidRegions};
  firms->EnabledCatalogs = {cidOrgs, cidRegions};
  QPointer<TFormGroupEdit> second = EditTabFavorites(&container, *firms);
  ASSERT_TRUE(second);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(second));
  EXPECT_EQ(second->windowTitle(), QStringLiteral("Избранные Фирмы"));
  EXPECT_EQ(second->PanelRight()->width(), 220) << "the width of the last editor";
  EXPECT_EQ(Items(second), (QStringList{"Агро", "Сибирь"}));

  // Another window's activation presses its "Сохранить".
  ClickItem(second, 1);
  QTest::mouseClick(second->sbLeft(), Qt::LeftButton);
  EXPECT_TRUE(SaveOpenFavoritesEditor());
  WaitGone(second);
  // The region was shown and removed, so it goes. agro, the edited part, is written first, and the
  // hidden ivanov follows although it stood first before.
  EXPECT_EQ(Favorites(), Refs({agro, ivanov}));
}

TEST_F(FavoritesEditorForm, OwnSaveRoutineAndTheContainersHelpAreCalled) {
  auto *editor = new TFormGroupEdit();
  // The editor deletes itself when it closes, so the guarded pointer is what can still be asked
  // afterwards.
  QPointer<TFormGroupEdit> guard = editor;
  TElementList list;
  list.Add(petrov);
  int saves = 0;
  editor->Open(&container, {cidUsers}, true,
               [&](QObject *sender) {
                 ++saves;
                 EXPECT_EQ(sender, editor);
                 // The routine runs while the edited list is still filled, so it can take its
                 // result from there.
                 EXPECT_EQ(editor->Lists().EditedList().GetItem(0), petrov);
               },
               &list, {}, {cidUsers});
  ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
  EXPECT_EQ(Items(editor), QStringList{"Петров"});
  QObject *helpSender = nullptr;
  container.OnHelp = [&](QObject *sender) { helpSender = sender; };
  QTest::keyClick(editor->LBox(), Qt::Key_F1);
  // F1 pressed in the list box reaches the container's help handler with the editor, not the box,
  // as the sender.
  EXPECT_EQ(helpSender, editor);
  QTest::mouseClick(editor->sbSave(), Qt::LeftButton);
  WaitGone(guard);
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(Favorites(), Refs({ivanov, agro, region})) << "the own routine saves instead";
}

TEST_F(FavoritesEditorForm, GoesWithItsContainer) {
  auto other = std::make_unique<TBaseCatContainer>();
  // Both containers share one client, so the fixture's elements can be favourites in either.
  other->SetCatalogClient(&client);
  other->SetFavoritesRefText(Refs({beta}));
  TCaseTab tab(nullptr, QStringLiteral("Фирмы"));
  tab.Catalogs = tab.EnabledCatalogs = {cidOrgs};
  QPointer<TFormGroupEdit> editor = EditTabFavorites(other.get(), tab);
  ASSERT_TRUE(editor);
  EXPECT_EQ(Items(editor), QStringList{"Бета"});
  // An open editor refers to its container, so destroying the container has to close the window as
  // well.
  other.reset();
  WaitGone(editor);
  EXPECT_EQ(FormGroupEdit(), nullptr);
}

TEST_F(FavoritesEditorForm, RendersWithFixtureData) {
  QPointer<TFormGroupEdit> editor = OpenFromView();
  ASSERT_TRUE(editor);
  editor->CatTree()->ExpandAll();
  ClickTreeRow(editor, QStringLiteral("Продажи"));
  QTest::mouseClick(editor->sbRight(), Qt::LeftButton);
  ClickItem(editor, 1);
  // Saving an image does not create missing folders, so the folder is made first.
  QDir().mkpath(QStringLiteral(OVANT_TEST_OUTPUT_DIR));
  const QImage shot = editor->grab().toImage();
  // The image is measured in device pixels, so this equality holds at a display scale of 1.
  EXPECT_EQ(shot.size(), QSize(TFormGroupEdit::kClientWidth, TFormGroupEdit::kClientHeight));
  EXPECT_TRUE(shot.save(QStringLiteral(OVANT_TEST_OUTPUT_DIR "/FavoritesEditor.png")));
}

}  // namespace
