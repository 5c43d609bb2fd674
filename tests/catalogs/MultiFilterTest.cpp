/*
 * Runs a TMultiFilter inside a shown window and drives it by real clicks, drag events and state
 * lines. The fixture gives the panel and the tree in the frame the same catalogs, aims the filter
 * at users and counts its OnChange calls. The tests then compare three things: the elements
 * chosen, the users they expand to, and how many notices were sent. One user action or one loaded
 * line must give a single notice, however many parts of the filter it moves.
 */
#include "catalogs/UnitCatCaptionPanel.h"
#include "catalogs/UnitCatPanel.h"
#include "catalogs/UnitCatTree.h"
#include "catalogs/UnitCatalogFuncs.h"
#include "catalogs/UnitElementDrag.h"
#include "catalogs/UnitFrameMultiFilter.h"
#include "catalogs/UnitMultiFilter.h"
#include "catalogs/UnitTreeElementObject.h"
#include "controls/UnitImageListBox.h"
#include "controls/UnitSimple.h"
#include "controls/UnitWTCheckBox.h"
#include "controls/UnitWTSystemButton.h"
#include "tests/catalogs/PickerFixture.h"

#include <QDir>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Keeps the list's order, so the comparisons below check order and repeats as well as content.
QStringList Captions(const TElementList &list) {
  QStringList out;
  for (int i = 0; i < list.Count(); ++i) out << list.GetItem(i)->GetCaption();
  return out;
}

class MultiFilter : public PickerFixture {
 protected:
  void SetUp() override {
    PickerFixture::SetUp();
    window.resize(520, 420);
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    toolBar = new QWidget(&window);
    toolBar->setFixedHeight(26);
    new QHBoxLayout(toolBar);
    column->addWidget(toolBar);
    host = new QWidget(&window);
    auto *row = new QHBoxLayout(host);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    column->addWidget(host, 1);
    filter = std::make_unique<TMultiFilter>(QStringLiteral("element"), &window, host, toolBar);
    const TCatalogIDSet catalogs{cidUsers, cidOrgs, cidRegions, cidSections};
    // The panel and the tree are separate views, so both need the catalogs. The casts give the
    // braced list a single element type.
    for (TBaseCatView *view : {static_cast<TBaseCatView *>(filter->Panel()),
                               static_cast<TBaseCatView *>(filter->Frame()->CatTreeFilter)}) {
      view->SetCatalogs(catalogs);
      view->SetEnabledCatalogs(catalogs);
    }
    // Elements() expands a chosen organisation or region to members of this catalog, which is why
    // picking agro yields a user.
    filter->TargetCatalogID = cidUsers;
    filter->SetCaption(QStringLiteral("Организация"));
    filter->SetCatalogContainer(&container);
    // Hooked up last, so the setup calls above cannot add to the count.
    filter->OnChange = [this](QObject *) { ++changes; };
    window.show();
    // Visibility checks and mouse clicks need a window that is really on screen. A failure here
    // skips the test body.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  TFrameMultiFilter *Frame() { return filter->Frame(); }
  QWidget *ListTarget() { return Frame()->ImageListBox1->viewport(); }
  QWidget *TreeTarget() { return Frame()->CatTreeFilter->Tree()->viewport(); }
  // A real drag of the references over and onto the control; whether it was accepted.
  bool Drop(QWidget *target, const QByteArray &refs, const QPoint &at = {4, 4}) {
    QMimeData data;
    // A null array leaves the format out altogether, while an empty one sends the format with no
    // bytes. The junk test uses both.
    if (!refs.isNull()) data.setData(QString::fromLatin1(kElementRefsMimeType), refs);
    data.setText(QStringLiteral("junk"));
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    // A refused enter ends the drag, so the target never sees a drop.
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    return true;
  }
  // The same text serves as a drag payload and as the Group field of a state line.
  QByteArray Refs(std::initializer_list<TBaseElement *> elements) {
    TElementList list;
    for (TBaseElement *e : elements) list.Add(e);
    return ElementListToRefText(list, QLatin1Char(',')).toLatin1();
  }

  QWidget window;
  QWidget *toolBar = nullptr;
  QWidget *host = nullptr;
  // Declared after the window, so it is destroyed first, while the widgets passed to its
  // constructor still exist.
  std::unique_ptr<TMultiFilter> filter;
  int changes = 0;
};

}  // namespace

TEST_F(MultiFilter, ExpansionKeepsTargetCatalogDescendantsAndLeavesAsTheyAre) {
  // An organisation with no children, while the target is users: only the rule for leaves can let
  // it through.
  TBaseElement *lonelyOrg = Add(cidOrgs, 12, QStringLiteral("Гамма"));
  const struct {
    std::vector<TBaseElement *> source;
    QStringList expected;
  } cases[] = {
      {{agro}, {"Иванов"}},    // through the organisation and its section, once
      {{region}, {"Иванов"}},  // the region itself is not a user
      {{beta, agro}, {"Петров", "Иванов"}},
      {{ivanov, agro}, {"Иванов"}},
      {{lonelyOrg}, {"Гамма"}},  // no children: taken whatever its catalog
  };
  for (const auto &c : cases) {
    TElementList source, dest;
    // Source order matters: beta before agro must give Петров before Иванов.
    for (TBaseElement *e : c.source) source.Add(e);
    ExpandElements(cidUsers, source, dest);
    EXPECT_EQ(Captions(dest), c.expected) << c.expected.join(',').toStdString();
  }
}

TEST_F(MultiFilter, PickingAnOrganisationFiltersByItsUsersWithOneNotice) {
  Frame()->CatTreeFilter->SelectElement(agro);
  EXPECT_EQ(filter->Panel()->SelectedElement(), agro) << "the panel follows the tree";
  EXPECT_EQ(changes, 0) << "nothing active yet";
  // The click has to move the frame's switch too, yet the mirrored change must not send a second
  // notice.
  QTest::mouseClick(filter->Panel()->CheckBox(), Qt::LeftButton);
  EXPECT_TRUE(Frame()->cbVisible->isChecked()) << "both switches move together";
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(filter->IsActive());
  // The filter works with the expanded users, but its description names the organisation that was
  // picked.
  EXPECT_EQ(Captions(filter->Elements()), QStringList{"Иванов"});
  QString description;
  filter->GetDescription(description);
  EXPECT_EQ(description, QStringLiteral("Агро"));

  TCommandElement all(kCmdAllChoice, QStringLiteral("Все"));
  // Handed over as if the panel had reported the choice. It switches the filter off, clears the
  // tree's selection and counts as one more notice.
  filter->ElementSelected(filter->Panel(), nullptr, &all);
  EXPECT_EQ(changes, 2);
  EXPECT_FALSE(filter->IsActive());
  EXPECT_EQ(Frame()->CatTreeFilter->SelectedElement(), nullptr);
}

TEST_F(MultiFilter, PressingThePanelOpensTheFrameAndCloseButtonShutsIt) {
  EXPECT_TRUE(Frame()->isHidden());
  QTest::mouseClick(filter->Panel()->CaptionPanel(), Qt::LeftButton);
  EXPECT_TRUE(Frame()->isVisible());
  QTest::mouseClick(Frame()->CloseButton, Qt::LeftButton);
  // Closing from the frame must also release the panel, or the panel would look pressed with
  // nothing open.
  EXPECT_FALSE(filter->Panel()->Down());
  EXPECT_TRUE(Frame()->isHidden());
}

// On a bar whose spare room goes to a stretch, as a window's filter bar, the panel still
// gets room for its caption beside its switch and buttons; a narrow window squeezes the
// caption, never the switch or the pick button.
TEST_F(MultiFilter, OnALaidOutBarThePanelKeepsItsCaptionSwitchAndPickButton) {
  // SetUp installed a QHBoxLayout here, so the cast holds; addStretch is not available on plain
  // QLayout.
  auto *row = static_cast<QBoxLayout *>(toolBar->layout());
  row->setContentsMargins(0, 0, 0, 0);
  row->addStretch(1);
  TCatPanel *panel = filter->Panel();
  // Layout settles in the event loop, hence the wait. In a 520 pixel window the panel has to come
  // below 260.
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel->width() < toolBar->width() / 2; }))
      << "the stretch takes the spare room";
  // Maps the part into the panel's coordinates, so a part cut off at the panel's edge fails even
  // though it is visible.
  const auto whole = [panel](QWidget *part) {
    const QRect place(part->mapTo(panel, QPoint(0, 0)), part->size());
    return part->isVisible() && part->width() > 0 && panel->rect().contains(place);
  };
  const auto fits = [panel] {
    const QWidget *caption = panel->CaptionPanel();
    return caption->width() >= caption->fontMetrics().horizontalAdvance(panel->Caption()) + 2;
  };
  // The longer caption comes second, so the panel has to grow after it was already laid out.
  for (const char *caption : {"Организация", "Организации и их сотрудники по регионам"}) {
    SCOPED_TRACE(caption);
    filter->SetCaption(QString::fromUtf8(caption));
    EXPECT_TRUE(QTest::qWaitFor(fits)) << panel->CaptionPanel()->width();
    EXPECT_GE(panel->width(), 150);
    EXPECT_TRUE(whole(panel->CheckBox()));
    EXPECT_TRUE(whole(panel->PickButton()));
  }
  // The long caption is still set and cannot fit in 60 pixels. Waiting until it no longer fits
  // ensures the new layout is in place before the switch and button are checked.
  window.resize(60, window.height());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !fits(); }));
  EXPECT_TRUE(whole(panel->CheckBox()));
  EXPECT_TRUE(whole(panel->PickButton()));
}

TEST_F(MultiFilter, DropOfTwoReferencesOntoTheTreeMakesAListWithOneNotice) {
  // Opens the frame, so the drop lands on a tree that is shown.
  filter->Panel()->SetDown(true);
  ASSERT_TRUE(Drop(TreeTarget(), Refs({petrov, ivanov})));
  EXPECT_TRUE(filter->IsGroupMode());
  EXPECT_EQ(Captions(Frame()->ChosenElements()), (QStringList{"Петров", "Иванов"}));
  EXPECT_EQ(Frame()->ImageListBox1->count(), 2);
  EXPECT_TRUE(filter->IsSwitchedOn());
  EXPECT_EQ(changes, 1);
  // With several elements chosen, the panel shows its list entry instead of any one of them.
  EXPECT_EQ(filter->Panel()->SelectedElement(), filter->Panel()->ListChoice());
  EXPECT_EQ(Captions(filter->Elements()), (QStringList{"Петров", "Иванов"}));

  // Dropped on the list beyond its last row, an organisation is appended.
  ASSERT_TRUE(Drop(ListTarget(), Refs({beta}), {4, 200}));
  // Бета stays in the list as itself, although its only user, Петров, is already there: expansion
  // happens in Elements(), not in the chosen list.
  EXPECT_EQ(Captions(Frame()->ChosenElements()), (QStringList{"Петров", "Иванов", "Бета"}));
  EXPECT_EQ(changes, 2);

  // Saving a pixmap does not create folders, so the directory must exist first.
  QDir().mkpath(QStringLiteral(OVANT_TEST_OUTPUT_DIR));
  EXPECT_TRUE(window.grab().save(QStringLiteral(OVANT_TEST_OUTPUT_DIR "/MultiFilterFrame.png")));
}

TEST_F(MultiFilter, RefusesJunkDropsAndElementsAlreadyChosen) {
  // Shows that the list accepts a good payload at this spot, and makes the last junk case a
  // duplicate.
  ASSERT_TRUE(Drop(ListTarget(), Refs({ivanov})));
  ASSERT_EQ(changes, 1);
  // Covers a missing format, an empty payload, malformed text, a payload one byte over the limit
  // and an element already in the list.
  const QByteArray junk[] = {QByteArray(),  "",       "abc",
                             "2:99999",     "9999:1", QByteArray(kMaxElementRefsBytes + 1, '1'),
                             Refs({ivanov})};
  for (const QByteArray &refs : junk)
    EXPECT_FALSE(Drop(ListTarget(), refs)) << refs.left(20).toStdString();
  EXPECT_EQ(Captions(Frame()->ChosenElements()), QStringList{"Иванов"});
  EXPECT_EQ(changes, 1);
}

TEST_F(MultiFilter, StateLineRestoresTheListAndRoundTrips) {
  const QString line = QStringLiteral("element=Allow:-1;IsGroup:-1;Press:0;Focused:nil;Group:%1;")
                           .arg(QString::fromLatin1(Refs({petrov, beta})));
  filter->LoadState(line);
  EXPECT_EQ(changes, 1) << "a whole line is one notice";
  EXPECT_TRUE(filter->IsGroupMode());
  EXPECT_EQ(filter->Panel()->SelectedElement(), filter->Panel()->ListChoice());
  // Петров comes both directly and through Бета, and is kept once.
  EXPECT_EQ(Captions(filter->Elements()), QStringList{"Петров"})
      << "the organisation gives its users, none twice";
  QString saved;
  filter->SaveState(saved);
  // Compares the whole text, so field order and the closing semicolon count too.
  EXPECT_EQ(saved, line);

  // Built without widgets and never given a container, so the references below cannot be resolved.
  TMultiFilter unbound(QStringLiteral("x"), nullptr, nullptr, nullptr);
  unbound.LoadState(QStringLiteral("Allow:-1;IsGroup:0;Focused:2:100;Group:2:100;"));
  EXPECT_FALSE(unbound.IsActive()) << "references need a catalog container";
}
