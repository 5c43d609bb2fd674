/*
 * Drives the picker as a user would, with mouse and key events sent to a real view in an exposed
 * window. A click on the pick button opens the popup tree, which belongs to the container and not
 * to the view; keys still go to the view, while hovering and row clicks go to the popup's
 * viewport. A choice comes back through OnSelected, which the fixture records in a vector. Each
 * test compares that record with what the popup and the view show.
 */
#include "catalogs/UnitBaseCatView.h"
#include "catalogs/UnitPopupTreeView.h"
#include "tests/catalogs/PickerFixture.h"

#include <QDir>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The window is a member here, so it and its child widgets are destroyed before the inherited
// fixture that the view works with.
class PickerView : public PickerFixture {
 protected:
  void SetUp() override {
    PickerFixture::SetUp();
    window.resize(400, 300);
    view = new TBaseCatView(&window);
    view->setGeometry(20, 20, 250, 31);
    // The catalogs come first because the enabled and switchable sets must be subsets of them.
    view->SetCatalogs({cidUsers, cidOrgs, cidRegions});
    view->SetEnabledCatalogs({cidUsers, cidOrgs, cidRegions});
    view->SetSwitchableCatalogs({cidOrgs});
    view->SetCatalogContainer(&container);
    view->OnSelected = [this](QObject *, QObject *, TBaseElement *element) {
      selected.push_back(element);
    };
    outside = new QWidget(&window);
    outside->setGeometry(20, 250, 100, 30);
    window.show();
    // A fatal failure in SetUp keeps the test body from running, so no test sends events to a
    // window that never appeared.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    view->Refresh();
    // Cleared last, so the tests count only selections made after the setup.
    selected.clear();
  }

  TPopupTreeView *Popup() { return container.PopupTree(); }
  // The popup may not exist before the first opening, hence the null check. Shown has none and
  // needs a popup that has been opened.
  bool Open() { return Popup() && Popup()->isVisible(); }
  void ClickPick() { QTest::mouseClick(view->PickButton(), Qt::LeftButton); }
  // Every row's text, collapsed ones too.
  QStringList Shown() {
    QStringList lines;
    std::function<void(const QModelIndex &)> walk = [&](const QModelIndex &parent) {
      for (int r = 0; r < Popup()->model()->rowCount(parent); ++r) {
        const QModelIndex i = Popup()->model()->index(r, 0, parent);
        lines << i.data().toString();
        walk(i);
      }
    };
    walk(QModelIndex());
    return lines;
  }

  QWidget window;
  TBaseCatView *view = nullptr;
  QWidget *outside = nullptr;
  std::vector<TBaseElement *> selected;
};

TEST_F(PickerView, PickListOpensUnderTheViewAndFollowsTheKeys) {
  ClickPick();
  ASSERT_TRUE(Open());
  EXPECT_TRUE(view->PickButton()->Down());
  const QPoint viewBottom = view->mapToGlobal(QPoint(0, view->height()));
  EXPECT_EQ(Popup()->y(), viewBottom.y());
  // The view is 250 wide, so the list may be 220 to 500 wide.
  EXPECT_GE(Popup()->width(), view->width() - 30);
  EXPECT_LE(Popup()->width(), 2 * view->width());
  EXPECT_TRUE(view->hasFocus()) << "the view keeps the keyboard";
  EXPECT_EQ(Shown().first(), QStringLiteral("Сибирь"));

  QTest::keyClick(view, Qt::Key_Down);
  QTest::keyClick(view, Qt::Key_Down);
  ASSERT_NE(Popup()->FocusedRow(), nullptr);
  // Taken before Return, because that key closes the list.
  TBaseElement *focused = Popup()->FocusedRow()->Element;
  QTest::keyClick(view, Qt::Key_Return);
  EXPECT_FALSE(Open());
  ASSERT_EQ(selected.size(), 1u);
  EXPECT_EQ(selected[0], focused);
  EXPECT_EQ(view->SelectedElement(), focused);
  EXPECT_EQ(container.Recent().GetItem(0), focused);
  EXPECT_FALSE(view->PickButton()->Down());
}

TEST_F(PickerView, EscapeAndClicksOutsideCloseWithoutChoosing) {
  ClickPick();
  ASSERT_TRUE(Open());
  QTest::keyClick(view, Qt::Key_Down);
  QTest::keyClick(view, Qt::Key_Escape);
  EXPECT_FALSE(Open());
  EXPECT_TRUE(selected.empty());

  ClickPick();
  ASSERT_TRUE(Open());
  QTest::mouseClick(outside, Qt::LeftButton);
  EXPECT_FALSE(Open());
  EXPECT_TRUE(selected.empty());

  // A click on its own button only closes the list.
  ClickPick();
  ASSERT_TRUE(Open());
  // One click is a press and a release: the press may close the list, but the release must not
  // open it again.
  ClickPick();
  EXPECT_FALSE(Open());
  EXPECT_FALSE(view->PickButton()->Down());
  EXPECT_FALSE(view->PopupClosedByButton);
}

TEST_F(PickerView, ClickOnARowChoosesItAndHotTrackingFollowsTheMouse) {
  ClickPick();
  ASSERT_TRUE(Open());
  QWidget *rows = Popup()->viewport();
  const QModelIndex second = Popup()->indexBelow(Popup()->model()->index(0, 0));
  const QPoint at = Popup()->visualRect(second).center() + QPoint(20, 0);
  // A move with no button held is plain hovering. sendEvent delivers it at once, so the focused
  // row can be checked on the next line.
  QMouseEvent move(QEvent::MouseMove, at, rows->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(rows, &move);
  ASSERT_NE(Popup()->FocusedRow(), nullptr);
  TBaseElement *hovered = Popup()->FocusedRow()->Element;
  EXPECT_EQ(hovered->GetCaption(), Popup()->model()->data(second).toString());
  QTest::mouseClick(rows, Qt::LeftButton, {}, at);
  EXPECT_FALSE(Open());
  ASSERT_EQ(selected.size(), 1u);
  EXPECT_EQ(selected[0], hovered);
}

TEST_F(PickerView, CatalogButtonSwitchesItsCatalogOffAndTheListFollows) {
  TSpeedButtonCatalog *orgs = view->FindCatalogButton(cidOrgs);
  ASSERT_NE(orgs, nullptr);
  EXPECT_TRUE(orgs->Down());
  EXPECT_EQ(orgs->toolTip(), QStringLiteral("Включить/Выключить отображение организаций"));
  ClickPick();
  ASSERT_TRUE(Shown().contains(QStringLiteral("Агро")));

  // One click does two things here: it closes the open list and switches the catalog off.
  QTest::mouseClick(orgs, Qt::LeftButton);
  EXPECT_FALSE(Open()) << "a press on another button closes the list";
  EXPECT_FALSE(orgs->Down());
  EXPECT_FALSE(view->IsCatalogActive(cidOrgs));
  EXPECT_TRUE(view->IsCatalogActive(cidUsers));

  ClickPick();
  ASSERT_TRUE(Open());
  EXPECT_FALSE(Shown().contains(QStringLiteral("Агро")));
  EXPECT_FALSE(Shown().contains(QStringLiteral("Бета")));
  // Петров belongs to an organisation that is no longer listed, but he must stay in the list
  // himself.
  EXPECT_TRUE(Shown().contains(QStringLiteral("Петров")));

  view->SetSwitchableCatalogs({});
  EXPECT_EQ(view->FindCatalogButton(cidOrgs), nullptr);
}

// No reference image is compared: the test passes once the picture is saved, and its look is left
// to a person.
TEST_F(PickerView, RendersWithItsPickListOpen) {
  container.AddRecent(petrov);
  view->PickListHeadRows = kHeadRowUser | kHeadRowOrganization;
  ClickPick();
  ASSERT_TRUE(Open());
  QTest::keyClick(view, Qt::Key_Down);
  const QImage viewShot = view->grab().toImage();
  const QImage listShot = Popup()->grab().toImage();
  // The list is a separate window, so its offset from the view is taken in screen coordinates to
  // draw both as they stand on screen. The 8 added to each size leaves a margin of 4 on every
  // side.
  const QPoint offset = Popup()->pos() - view->mapToGlobal(QPoint(0, 0));
  QImage sheet(std::max(viewShot.width(), offset.x() + listShot.width()) + 8,
               offset.y() + listShot.height() + 8, QImage::Format_RGB32);
  sheet.fill(Qt::white);
  QPainter p(&sheet);
  p.drawImage(4, 4, viewShot);
  p.drawImage(4 + offset.x(), 4 + offset.y(), listShot);
  // Painting has to end before the image is saved.
  p.end();
  QDir().mkpath(QStringLiteral(OVANT_TEST_OUTPUT_DIR));
  EXPECT_TRUE(sheet.save(QStringLiteral(OVANT_TEST_OUTPUT_DIR "/CatViewPickList.png")));
}

}  // namespace
