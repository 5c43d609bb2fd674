// The property grid through its tree offscreen: typing into the in-place editors, the marks
// of values not accepted, the check boxes that follow the values, the empty text.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include "terminal/UnitNodeItems.h"
#include "terminal/widgets/UnitFrameEditProps.h"
#include "tests/core/widgets/WidgetTestSupport.h"

namespace {

// Drives the property grid the way a user does and compares the stored values with what the tree's
// model gives for display. Rows go into the node list that the grid exposes; Product supplies one
// number row and one drop-list row, while the check box test builds a small hierarchy of its own.
// Type edits a cell through its in-place editor, whereas TreeNewText hands the grid a new text
// directly. A refused text stays in Value with Invalid set, and Validate later reports it. Several
// tests find the editor by keyboard focus, so the window has to be active first.
class PropertyGrid : public ::testing::Test {
 protected:
  void SetUp() override {
    grid.AddColumn(QStringLiteral("Свойство"), 150);
    grid.AddColumn(QStringLiteral("Значение"), 80, Qt::AlignRight);
    grid.SetEmptyText(QStringLiteral("Выберите товар из списка"));
    grid.resize(300, 240);
    grid.show();
    grid.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&grid));
  }
  // Fills the grid as the new request does for a product.
  void Product() {
    TNodeItems &items = grid.Items();
    // Every BeginUpdate needs its EndUpdate: the check box test shows that a toggle made between
    // the two changes nothing.
    items.BeginUpdate();
    protein = items.Add(nullptr, QStringLiteral("protein"), QStringLiteral("Протеин"));
    protein->AddValue(QStringLiteral("protein"), {}, nkNumber);
    protein->Show();
    cls = items.Add(nullptr, QStringLiteral("class"), QStringLiteral("Класс"));
    TNodeSubItem *choice = cls->AddValue(QStringLiteral("class"), {}, nkDropList);
    // The key comes first and the caption second. The user sees and types "4 класс", while the
    // value stores "c4".
    choice->AddOption(QStringLiteral("c3"), QStringLiteral("3 класс"));
    choice->AddOption(QStringLiteral("c4"), QStringLiteral("4 класс"));
    cls->Show();
    items.EndUpdate();
  }
  // Types into the cell's in-place editor and ends the edit with Enter.
  void Type(TNodeItem *row, const QString &text) {
    const QModelIndex cell = grid.IndexOf(row, 1);
    // Making a cell current opens its editor by itself, so edit() below is only for a cell that
    // was current already.
    grid.Tree()->setCurrentIndex(cell);
    // Already current after the last Enter: its editor may have closed meanwhile.
    if (!grid.Tree()->indexWidget(cell)) grid.Tree()->edit(cell);
    QWidget *editor = grid.Tree()->indexWidget(cell);
    ASSERT_NE(editor, nullptr) << "no editor opened";
    auto *edit = qobject_cast<QLineEdit *>(editor);
    // A number cell is edited in a plain line edit, a list cell in a combo box whose inner line
    // edit takes the text. A combo box that is not editable has none, which the next check would
    // catch.
    if (auto *combo = qobject_cast<QComboBox *>(editor)) edit = combo->lineEdit();
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    // insert() deletes the selection first, so an empty text clears the cell.
    edit->insert(text);  // Cyrillic cannot be typed key by key
    QTest::keyClick(edit, Qt::Key_Return);
  }
  QColor Foreground(TNodeItem *row, int column) {
    return grid.IndexOf(row, column).data(Qt::ForegroundRole).value<QColor>();
  }

  TFramePropertyEdit grid;
  // Both pointers are set by Product and stay null in tests that add their own rows.
  TNodeItem *protein = nullptr;
  TNodeItem *cls = nullptr;
};

TEST_F(PropertyGrid, EmptyTextUntilTheFirstRow) {
  EXPECT_TRUE(grid.EmptyTextShown());
  Product();
  EXPECT_FALSE(grid.EmptyTextShown());
  EXPECT_EQ(grid.Tree()->model()->rowCount(), 2);
  grid.Clear();
  EXPECT_TRUE(grid.EmptyTextShown());
  EXPECT_EQ(grid.Tree()->model()->rowCount(), 0);
}

TEST_F(PropertyGrid, NumbersAndChoicesNotAcceptedAreKeptRedAndTold) {
  Product();
  int changes = 0;
  // Hooked up after Product, so that adding the rows is not counted as a change.
  grid.Items().OnChange = [&changes](TNodeItems *) { ++changes; };
  const TNodeSubItem *number = protein->Values(0);
  Type(protein, QStringLiteral("12.5"));
  // The text is stored as typed, with its point; the separator is not rewritten as in the
  // calculator's fields.
  EXPECT_EQ(number->Value, QStringLiteral("12.5"));
  EXPECT_FALSE(number->Invalid);
  EXPECT_EQ(changes, 1) << "one change for one edit";
  Type(protein, QStringLiteral("12,5,1"));
  EXPECT_EQ(number->Value, QStringLiteral("12,5,1"));
  EXPECT_TRUE(number->Invalid);
  EXPECT_EQ(Foreground(protein, 0), QColor(Qt::red)) << "the caption of its row too";
  EXPECT_EQ(Foreground(protein, 1), QColor(Qt::red));

  const TNodeSubItem *choice = cls->Values(0);
  Type(cls, QStringLiteral("4 класс"));
  EXPECT_EQ(choice->Value, QStringLiteral("c4"));
  EXPECT_EQ(grid.IndexOf(cls, 1).data().toString(), QStringLiteral("4 класс"));
  // No option has this caption, so the typed text itself is kept where a key would stand, and the
  // value is marked.
  Type(cls, QStringLiteral("5 класс"));
  EXPECT_EQ(choice->Value, QStringLiteral("5 класс"));
  EXPECT_TRUE(choice->Invalid);

  QString told;
  // Arranged before Validate, which does not return until its message box is closed.
  WhenModal([&told](QWidget *dialog) {
    auto *box = qobject_cast<QMessageBox *>(dialog);
    ASSERT_NE(box, nullptr);
    told = box->text();
    box->buttons().value(0)->click();
  });
  EXPECT_FALSE(grid.Validate());
  // Both rows are invalid at this point; the message names the first one.
  EXPECT_EQ(told, QStringLiteral("Ошибка ввода в поле \"Протеин\"!"));
  // Empty is an accepted number, so clearing the cell also removes its mark.
  Type(protein, QString());
  Type(cls, QStringLiteral("3 класс"));
  EXPECT_TRUE(protein->Values(0)->Value.isEmpty());
  EXPECT_FALSE(protein->HasInvalidValue());
  EXPECT_TRUE(grid.Validate());
}

TEST_F(PropertyGrid, ChoosingFromTheListStoresTheKeyAtOnce) {
  Product();
  grid.Tree()->setCurrentIndex(grid.IndexOf(cls, 1));
  auto *combo = qobject_cast<QComboBox *>(QApplication::focusWidget());
  ASSERT_NE(combo, nullptr);
  combo->setCurrentIndex(0);
  // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the test
  // sends it itself. The key must be stored without Enter or leaving the editor.
  emit combo->activated(0);
  EXPECT_EQ(cls->Values(0)->Value, QStringLiteral("c3"));
  EXPECT_EQ(QApplication::focusWidget(), combo) << "the editor stays open";
}

TEST_F(PropertyGrid, BoxesFollowTheValuesUpToTheAncestors) {
  TNodeItems &items = grid.Items();
  items.BeginUpdate();
  TNodeItem *group = items.Add(nullptr, QStringLiteral("quality"), QStringLiteral("Качество"));
  group->SetCheckable(true);
  group->Show();
  TNodeItem *a = items.Add(group, QStringLiteral("protein"), QStringLiteral("Протеин"));
  a->SetCheckable(true);
  a->AddValue(QStringLiteral("protein_min"), {}, nkNumber);
  a->AddValue(QStringLiteral("protein_max"), {}, nkNumber);
  a->Show();
  TNodeItem *b = items.Add(group, QStringLiteral("gluten"), QStringLiteral("Клейковина"));
  b->SetCheckable(true);
  b->AddValue(QStringLiteral("gluten_min"), {}, nkNumber);
  b->Show();
  items.EndUpdate();
  // Without an item name the value is looked for in any row; with one, only in that row, so
  // "gluten" does not find a value of "protein".
  EXPECT_EQ(items.FindValue({}, QStringLiteral("protein_max")), a->Values(1));
  EXPECT_EQ(items.FindValue(QStringLiteral("gluten"), QStringLiteral("protein_max")), nullptr);

  // One filled value out of two is enough to check a row, and a checked child checks its group.
  // Below, the group stays checked while b still has its 20 and is cleared when that goes as well.
  grid.TreeNewText(a->Values(1), QStringLiteral("14"));
  EXPECT_TRUE(a->Checked());
  EXPECT_TRUE(group->Checked());
  EXPECT_EQ(grid.IndexOf(a, 0).data(Qt::FontRole).value<QFont>().bold(), true);
  grid.TreeNewText(b->Values(0), QStringLiteral("20"));
  grid.TreeNewText(a->Values(1), QString());
  EXPECT_FALSE(a->Checked());
  EXPECT_TRUE(group->Checked()) << "the other child is still checked";
  grid.TreeNewText(b->Values(0), QString());
  EXPECT_FALSE(group->Checked());
  EXPECT_EQ(grid.CheckedCount(), 0);

  // The user's box through the tree; while the list updates a toggle changes nothing.
  grid.Tree()->model()->setData(grid.IndexOf(b, 0), Qt::Checked, Qt::CheckStateRole);
  EXPECT_TRUE(b->Checked());
  EXPECT_TRUE(group->Checked());
  items.BeginUpdate();
  grid.Tree()->model()->setData(grid.IndexOf(b, 0), Qt::Unchecked, Qt::CheckStateRole);
  items.EndUpdate();
  EXPECT_TRUE(b->Checked());
  // The two are b and its group; the toggle made during the update did not count.
  EXPECT_EQ(grid.CheckedCount(), 2);
}

TEST_F(PropertyGrid, ArrowKeysGoFromOneEditableCellToTheNext) {
  Product();
  grid.Tree()->setCurrentIndex(grid.IndexOf(protein, 1));
  QWidget *editor = QApplication::focusWidget();
  ASSERT_NE(editor, nullptr);
  QTest::keyClick(editor, Qt::Key_Return);
  EXPECT_EQ(grid.Tree()->currentIndex(), grid.IndexOf(cls, 1)) << "Enter moves to the next cell";
  grid.Tree()->setFocus();
  // Sent to the tree itself and not to an editor that may be open in the cell.
  QTest::keyClick(grid.Tree(), Qt::Key_Up);
  EXPECT_EQ(grid.Tree()->currentIndex(), grid.IndexOf(protein, 1));
}

TEST(NodeItems, NumbersReadOneWayAndTheShownTextOfAChoice) {
  bool ok = false;
  // A minus is accepted here without asking, while ParsePriceText needs an argument for it.
  EXPECT_DOUBLE_EQ(ParseNumberText(QStringLiteral("-2.5"), ok), -2.5);
  EXPECT_TRUE(ok);
  // The last argument is the fallback returned for a text that is no number.
  EXPECT_DOUBLE_EQ(ParseNumberText(QStringLiteral("1,2,3"), ok, 7), 7);
  EXPECT_FALSE(ok);
  TNodeItems items;
  TNodeItem *row = items.Add(nullptr, QStringLiteral("k"), QStringLiteral("К"));
  TNodeSubItem *choice = row->AddValue(QStringLiteral("k"), QStringLiteral("x"), nkDropList);
  EXPECT_EQ(choice->GetText(), QStringLiteral("x")) << "no options: the value itself";
  choice->AddOption(QStringLiteral("x"), QStringLiteral("Икс"));
  EXPECT_EQ(choice->GetText(), QStringLiteral("Икс"));
  // With options present, a text matching no caption is refused, though the same value without
  // options was simply shown as it is.
  choice->SetText(QStringLiteral("нет"));
  EXPECT_TRUE(choice->Invalid);
}

}  // namespace
