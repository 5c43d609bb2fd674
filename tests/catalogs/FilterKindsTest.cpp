/*
 * Drives the catalog filters of a tool bar and checks three things: what their text state lines
 * load and save, when they switch on or off, and how many change notices they send. A state line
 * has the form Name=Key:Value;Key:Value; and goes in through LoadState and out through SaveState.
 * Most tests hang a Counter on a filter's OnChange and then act as a user would, so the expected
 * counts build up from step to step and depend on the order of the calls. The last tests cover a
 * group, a list, a drop of a tree row and a period value.
 */
#include "catalogs/UnitBaseFilter.h"
#include "catalogs/UnitButtonFormFilter.h"
#include "catalogs/UnitCatEdit.h"
#include "catalogs/UnitCatalogFuncs.h"
#include "catalogs/UnitComboFilter.h"
#include "catalogs/UnitGroupOfFilters.h"
#include "catalogs/UnitOneElementFilter.h"
#include "catalogs/UnitSearchFilter.h"
#include "catalogs/UnitSpinFilter.h"
#include "catalogs/UnitTreeElementObject.h"
#include "controls/UnitDropBox.h"
#include "controls/UnitFlatStyle.h"
#include "controls/UnitWTCheckBox.h"
#include "controls/UnitWTSpeedButton.h"
#include "controls/UnitWTSpinEdit.h"
#include "core/base/Exception.h"
#include "tests/catalogs/PickerFixture.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Counts the notifications a filter sends its owner.
struct Counter {
  int count = 0;
  // Takes over the filter's OnChange and keeps a pointer to this counter, so the counter must stay
  // in place for as long as the filter can still notify.
  void Attach(TBaseFilter &filter) {
    filter.OnChange = [this](QObject *) { ++count; };
  }
};

// A period filter as the terminal would make one: the value typed into its edit.
class TPeriodFilter : public TButtonFormFilter {
 public:
  // The name passed to the base is the one that stands before the equals sign in this filter's
  // state line.
  explicit TPeriodFilter(QWidget *parent) : TButtonFormFilter(QStringLiteral("Period")) {
    // This text is what the edit shows when no period is set; Clear puts it back.
    SetDefaultText(QStringLiteral("(любой)"));
    auto *edit = new QLineEdit(parent);
    auto *button = new TWTSpeedButton(parent);
    SetControls(edit, button);
    auto *box = new TWTCheckBox(parent);
    // A click on the box goes through ControlChanged, the same entry the other filters use, so it
    // follows the common rules for notices.
    SetSwitchControl(box, [this](QObject *sender) { ControlChanged(sender); });
  }
  // No form opens here; the tests hand the value over through SetValue or LoadState.
  void ShowForm() override {}
};

// Gives each test a visible tool bar with a layout. Filters are locals of the test body, so they
// go before the tool bar, which then deletes the child widgets still left in it.
class FilterKinds : public PickerFixture {
 protected:
  void SetUp() override {
    PickerFixture::SetUp();
    toolBar.resize(600, 30);
    // A layout constructed with a parent widget installs itself there and is owned by it, so the
    // pointer need not be kept.
    new QHBoxLayout(&toolBar);
    toolBar.show();
  }
  QWidget toolBar;
};

}  // namespace

TEST(FilterState, BooleansAndNumbersReadAsTheOwnersWroteThem) {
  // A number other than 0 reads as true, whatever its sign, and the words are accepted in
  // differing letter case.
  for (const char *yes : {"-1", "1", "7", "True", "TRUE", "true"})
    EXPECT_TRUE(StateTextToBool(QString::fromLatin1(yes))) << yes;
  for (const char *no : {"0", "False", "false"}) EXPECT_FALSE(StateTextToBool(QString::fromLatin1(no))) << no;
  // Text that is neither a number nor one of the words throws; it does not quietly read as false.
  EXPECT_THROW(StateTextToBool(QStringLiteral("maybe")), Exception);
  EXPECT_THROW(StateTextToInt(QStringLiteral("x2")), Exception);
  // Trailing dots and blanks both go, but a text made up of the dots alone is kept, so the result
  // does not become empty.
  EXPECT_EQ(StripEllipsis(QStringLiteral("Агро...  ")), QStringLiteral("Агро"));
  EXPECT_EQ(StripEllipsis(QStringLiteral("...")), QStringLiteral("..."));
}

TEST(FilterState, UpdatesNestAndReportOnceAtTheOutermostEnd) {
  TWTCheckBox box;
  TSearchFilter filter(QStringLiteral("Search"));
  TFSEdit edit;
  filter.SetEdit(&edit);
  filter.SetCheckBox(&box);
  Counter changes;
  changes.Attach(filter);

  // The nesting depth runs 1, 2, 1, 0. The three changes in between are held back until the last
  // EndUpdate, which then compares the filter's activity before and after.
  filter.BeginUpdate();
  filter.BeginUpdate();
  filter.ControlChanged(nullptr);
  filter.ControlChanged(nullptr);
  filter.EndUpdate();
  filter.ControlChanged(nullptr);
  filter.EndUpdate();
  EXPECT_EQ(changes.count, 0) << "inactive before and after";

  // Two values change here, the switch and the text, yet the load sends one notice because it is
  // itself a single update.
  filter.LoadState(QStringLiteral("Search=Allow:-1;Text:abc;"));
  EXPECT_EQ(changes.count, 1);
  filter.SetSwitchedOn(false);
  EXPECT_EQ(changes.count, 2) << "switching off is reported once";
  filter.SetText(QStringLiteral("другое"));
  EXPECT_EQ(changes.count, 2) << "a change of a filter that stays off is not";
  // Surplus EndUpdate calls must leave the depth at 0. A negative depth would make the next
  // BeginUpdate fail to hold notices back.
  filter.EndUpdate();
  filter.EndUpdate();
  EXPECT_EQ(filter.UpdateCount(), 0);
}

TEST(FilterState, AFailingPairKeepsThePairsBeforeAndTheCount) {
  TWTCheckBox box;
  TSearchFilter filter(QStringLiteral("Search"));
  filter.SetCheckBox(&box);
  // A pair is split at its first colon, so Text:a:b gives the value a:b. The pairs are applied
  // from left to right, which is why the text is already set when Allow throws.
  EXPECT_THROW(filter.LoadState(QStringLiteral("Text:a:b;Allow:maybe;")), Exception);
  EXPECT_EQ(filter.Text(), QStringLiteral("a:b"));
  // The update must be closed on the way out of the exception too; a depth left at 1 would silence
  // the filter from then on.
  EXPECT_EQ(filter.UpdateCount(), 0);
  // The text a:b from the failed load is still there, so Allow alone is enough to make the filter
  // active.
  filter.LoadState(QStringLiteral("Allow:-1;nonsense;;"));
  EXPECT_TRUE(filter.IsActive()) << "a line without a name loads; a bare key is ignored";
}

TEST_F(FilterKinds, EveryKindsStateLineRoundTrips) {
  auto search = CreateSearchFilter(QStringLiteral("Search"), &toolBar);
  TComboFilter combo(QStringLiteral("DateFrom"), &toolBar);
  // Three items are needed because one of the lines below restores index 2.
  combo.Box()->Items() << QStringLiteral("день") << QStringLiteral("неделя") << QStringLiteral("месяц");
  TSpinFilter spin(QStringLiteral("BuySpinCost"), QStringLiteral("Цена"), &toolBar);
  TPeriodFilter period(&toolBar);
  TCatEdit picker(&toolBar);
  picker.SetCatalogs({cidUsers, cidOrgs});
  picker.SetCatalogContainer(&container);
  // Declared before the filter that is given it, so that it is destroyed after that filter.
  TWTCheckBox elementBox(&toolBar);
  TOneElementFilter element(QStringLiteral("element"));
  element.SetCatEdit(&picker);
  element.SetCheckBox(&elementBox);
  QWidget groupBar;
  TWTCheckBox groupSwitch;
  TGroupOfFilters group(QStringLiteral("BuyGroup"), &groupBar, &groupSwitch);

  // The lines run in order on shared filters, so a second line for the same filter must overwrite
  // what the first one left: the combo goes from index 2 to -1, and the element from 2:100
  // (catalog, then element) to nil.
  const struct {
    TBaseFilter *filter;
    const char *line;
  } cases[] = {
      {search.get(), "Search=Allow:-1;Text:a:b c;"},
      {search.get(), "Search=Allow:0;Text:;"},
      {&combo, "DateFrom=Allow:-1;ItemIndex:2;"},
      {&combo, "DateFrom=Allow:0;ItemIndex:-1;"},
      {&spin, "BuySpinCost=Allow:0;Value:12,5;"},
      {&spin, "BuySpinCost=Allow:-1;Value:-5;"},
      {&period, "Period=Allow:-1;Value:01.02.2024-05.02.2024;"},
      {&element, "element=Allow:-1;SelEl:2:100;"},
      {&element, "element=Allow:0;SelEl:nil;"},
      {&group, "BuyGroup=Allow:-1;"},
  };
  for (const auto &c : cases) {
    const QString line = QString::fromUtf8(c.line);
    c.filter->LoadState(line);
    QString saved;
    // SaveState writes into the string it is given. The saved text must equal the loaded one
    // exactly, including key order, the decimal comma and the closing semicolon.
    c.filter->SaveState(saved);
    EXPECT_EQ(saved, line);
  }
  // The last element line above said nil, which has to drop the element chosen by the line before
  // it.
  EXPECT_EQ(element.Element(), nullptr);
  spin.LoadState(QStringLiteral("Value:abc;"));
  EXPECT_TRUE(spin.Edit()->text().isEmpty()) << "a value the edit cannot hold is dropped";
}

TEST_F(FilterKinds, OneNotificationPerUserActionAndAtMostOneWhileRestoring) {
  TSearchFilter search(QStringLiteral("Search"));
  PlaceSearchControls(&search, &toolBar, 5);
  TComboFilter combo(QStringLiteral("DateFrom"), &toolBar);
  combo.Box()->Items() << QStringLiteral("день") << QStringLiteral("неделя");
  TSpinFilter spin(QStringLiteral("Cost"), QStringLiteral("Цена"), &toolBar);
  Counter s, c, p;
  s.Attach(search);
  c.Attach(combo);
  p.Attach(spin);

  // Restoring: an inactive line tells nothing, an active one tells once at the end.
  search.LoadState(QStringLiteral("Search=Allow:0;Text:зерно;"));
  combo.LoadState(QStringLiteral("DateFrom=Allow:0;ItemIndex:1;"));
  spin.LoadState(QStringLiteral("Cost=Allow:0;Value:3;"));
  // Counts only go up, so a sum of 0 proves that each of the three is 0.
  EXPECT_EQ(s.count + c.count + p.count, 0);
  spin.LoadState(QStringLiteral("Cost=Allow:-1;Value:4;"));
  EXPECT_EQ(p.count, 1);
  EXPECT_TRUE(spin.IsActive());

  // Typing stops the search (one notice when it was on), Enter starts the typed one.
  search.LoadState(QStringLiteral("Allow:-1;"));
  // The line carries no text, so the word restored while the filter was off is still there and
  // makes the search active. The later counts build on this one.
  ASSERT_EQ(s.count, 1);
  search.Edit()->setFocus();
  // Three keys add only one notice, 1 to 2: the first key switches the search off, and the other
  // two change a filter that is already off.
  QTest::keyClicks(search.Edit(), QStringLiteral("xyz"));
  EXPECT_EQ(s.count, 2);
  EXPECT_FALSE(search.IsActive());
  QTest::keyClick(search.Edit(), Qt::Key_Return);
  EXPECT_EQ(s.count, 3);
  // The keys were added behind the restored word, and the active text is the whole of it in upper
  // case.
  EXPECT_EQ(search.GetActiveText(), QStringLiteral("ЗЕРНОXYZ"));

  // Choosing in the combo switches it on with one notice.
  combo.Box()->SetItemIndex(0);
  EXPECT_EQ(c.count, 1);
  EXPECT_TRUE(combo.IsActive());

  // Each spin of an active spin filter is one notice; a negative value shows the red frame.
  QTest::keyClick(spin.Edit(), Qt::Key_Down);
  EXPECT_EQ(p.count, 2);
  spin.SetValue(-5);
  EXPECT_EQ(p.count, 3);
  EXPECT_EQ(spin.Edit()->ErrorBorder(), kFrameError);
  // Zero is not negative, so the normal frame returns. This step is the fourth notice; the digit
  // typed next is the fifth.
  spin.SetValue(0);
  EXPECT_EQ(spin.Edit()->ErrorBorder(), kFrameNormal);
  // Typing a digit switches the filter off: one notice, then silence while it stays off.
  QTest::keyClick(spin.Edit(), Qt::Key_7);
  EXPECT_EQ(p.count, 5);
  EXPECT_FALSE(spin.IsActive());
  QTest::keyClick(spin.Edit(), Qt::Key_8);
  EXPECT_EQ(p.count, 5);
}

TEST_F(FilterKinds, PickingTheOneElementSwitchesItOnAndAllSwitchesItOff) {
  TCatEdit picker(&toolBar);
  picker.SetCatalogs({cidUsers, cidOrgs});
  // The catalogs are set twice, once as those the picker knows and once as those enabled in it.
  picker.SetEnabledCatalogs({cidUsers, cidOrgs});
  picker.SetCatalogContainer(&container);
  TWTCheckBox box(&toolBar);
  TOneElementFilter filter(QStringLiteral("element"));
  filter.SetCatEdit(&picker);
  filter.SetCheckBox(&box);
  Counter changes;
  changes.Attach(filter);

  // The filter hears of the pick through the picker it was given in SetCatEdit; setting the
  // element and ticking the box together make one notice.
  picker.SelectElement(beta);  // as the pick list does
  EXPECT_EQ(changes.count, 1);
  EXPECT_TRUE(filter.IsActive());
  EXPECT_EQ(filter.Element(), beta);
  TCommandElement all(kCmdAllChoice, QStringLiteral("Все"));
  // Called directly in place of a choice in the list. The command clears the picker's element as
  // well as the switch.
  filter.EditSelectedCommand(&all);
  EXPECT_EQ(changes.count, 2);
  EXPECT_FALSE(filter.IsActive());
  EXPECT_EQ(picker.SelectedElement(), nullptr);

  // Unlike a pick, a load does not switch the filter on because an element arrives; Allow:0 wins.
  // The reference text is built from the element, so no id is written out here.
  filter.LoadState(QStringLiteral("element=Allow:0;SelEl:%1;").arg(GetElementRefText(agro)));
  EXPECT_EQ(filter.Element(), agro) << "restoring keeps the switch as the line says";
  EXPECT_FALSE(box.isChecked());
  EXPECT_EQ(changes.count, 2);
}

TEST_F(FilterKinds, GroupReportsItsMembersAndFindsByName) {
  QWidget groupBar;
  new QHBoxLayout(&groupBar);
  TWTCheckBox groupSwitch;
  TGroupOfFilters group(QStringLiteral("BuyGroup"), &groupBar, &groupSwitch);
  // The member deliberately has the same name as its group, to show which of the two a search by
  // name returns.
  auto member = std::make_unique<TSpinFilter>(QStringLiteral("BuyGroup"), QStringLiteral("Цена"), &groupBar);
  // The group takes ownership in the next call, so the plain pointer has to be taken before the
  // move.
  TSpinFilter *spin = member.get();
  group.AddFilter(std::move(member));
  group.AddFilter(std::make_unique<TComboFilter>(QStringLiteral("Kind"), &groupBar));
  Counter changes;
  changes.Attach(group);

  // The group compares its own name before it asks its members, and the comparison respects letter
  // case.
  EXPECT_EQ(group.FindFilter(QStringLiteral("BuyGroup")), &group);
  EXPECT_EQ(group.FindFilter(QStringLiteral("Kind")), group.GetMember(1));
  EXPECT_EQ(group.FindFilter(QStringLiteral("kind")), nullptr);

  // Switching the group on shows its bar, but the group counts as active only once a member is
  // active too.
  groupSwitch.click();
  EXPECT_FALSE(groupBar.isHidden());
  EXPECT_EQ(changes.count, 0) << "nothing of the group is active yet";
  // The text is entered while the member is still off, so it sends nothing; the click that follows
  // is the one notice.
  spin->Edit()->setText(QStringLiteral("10"));
  spin->CheckBox()->click();
  EXPECT_EQ(changes.count, 1);
  EXPECT_TRUE(group.IsActive());

  QStringList lines;
  group.WriteStates(lines);
  // The group's own line comes first, then the members in the order they were added, inactive ones
  // included.
  EXPECT_EQ(lines, (QStringList{"BuyGroup=Allow:-1;", "BuyGroup=Allow:-1;Value:10;", "Kind=Allow:0;ItemIndex:-1;"}));
  group.Clear();
  EXPECT_EQ(changes.count, 2) << "clearing the group tells once";
  EXPECT_TRUE(groupBar.isHidden());
}

TEST_F(FilterKinds, ResetAllTellsTheOwnerOnce) {
  TFilterList list;
  int notices = 0;
  list.OnChange = [&](QObject *) { ++notices; };
  for (const char *name : {"A", "B", "C"}) {
    auto filter = std::make_unique<TSpinFilter>(QString::fromLatin1(name), QString(), &toolBar);
    // Each filter is loaded before it joins the list, so these changes do not reach the list's
    // OnChange and the count still starts at 0.
    filter->LoadState(QStringLiteral("Allow:-1;Value:1;"));
    list.AddFilter(std::move(filter));
  }
  ASSERT_TRUE(list.GetFilter(2)->IsActive());
  list.ResetAll();
  // Three active filters go off within one reset, and the list folds that into one notice.
  EXPECT_EQ(notices, 1);
  EXPECT_FALSE(list.GetFilter(0)->IsActive());
}

TEST_F(FilterKinds, SearchTakesADroppedRowWithoutItsEllipsis) {
  TSearchFilter search(QStringLiteral("Search"));
  PlaceSearchControls(&search, &toolBar, 0);
  QTreeWidget rows;
  rows.addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("Пшеница 3 класс...")}));
  rows.addTopLevelItem(new QTreeWidgetItem(QStringList{QString()}));
  // The drag data names only the tree; the row that is dropped is the tree's current item.
  rows.setCurrentItem(rows.topLevelItem(0));
  bool accept = false;
  search.DoDragOver(search.Edit(), {&rows, nullptr, {}}, accept);
  EXPECT_TRUE(accept);
  // The drop both fills in the text and switches the search on, with no Enter needed.
  search.DoDragDrop(search.Edit(), {&rows, nullptr, {}});
  EXPECT_EQ(search.Text(), QStringLiteral("Пшеница 3 класс"));
  EXPECT_TRUE(search.IsActive());
  // The flag is still true from the first drag, so the false below must have been written by this
  // call.
  rows.setCurrentItem(rows.topLevelItem(1));
  search.DoDragOver(search.Edit(), {&rows, nullptr, {}}, accept);
  EXPECT_FALSE(accept) << "an empty row is refused";
}

TEST_F(FilterKinds, PeriodValueSwitchesOnlyWithAValue) {
  TPeriodFilter period(&toolBar);
  period.SetValue(QStringLiteral("01.02-05.02"));
  EXPECT_TRUE(period.IsActive());
  QString text;
  period.GetDescription(text);
  EXPECT_EQ(text, QStringLiteral("За период: 01.02-05.02"));
  // Clear brings back the default text, and that text does not count as a value, so the filter is
  // inactive.
  period.Clear();
  EXPECT_EQ(period.ValueControl()->text(), QStringLiteral("(любой)"));
  EXPECT_FALSE(period.IsActive());
  // With nothing to filter by, setting the value must not tick the switch.
  period.SetValue(QString());
  EXPECT_FALSE(period.IsSwitchedOn());
}
