// The drop box: the prompt, choosing, the change event (once for an index beyond the
// entries), and the list dropped under the button.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QTest>

#include "controls/UnitBaseFormDropDown.h"
#include "controls/UnitDropBox.h"
#include "controls/UnitFlatStyle.h"
#include "controls/UnitWTSpeedButton.h"
#include "tests/controls/ControlsTestSupport.h"

namespace {

// Each test starts with a visible box of twelve entries, no choice made and the change counter at
// 0.
class DropBox : public ::testing::Test {
 protected:
  void SetUp() override {
    host.resize(300, 300);
    // The host is the parent and deletes the box; the pointer must not be deleted by the test.
    box = new TDropDownBox(&host);
    box->setGeometry(20, 20, 120, 20);
    box->SetEmptyText("Все");
    for (int i = 0; i < 12; ++i) box->Items() << QStringLiteral("Пункт %1").arg(i);
    box->OnChange = [this](QObject *) { ++changes; };
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  }
  QWidget host;
  TDropDownBox *box = nullptr;
  int changes = 0;
};

TEST_F(DropBox, PromptChoiceAndChangeEvents) {
  EXPECT_EQ(box->TextPanel()->Caption(), " Все");
  // Grey text tells the prompt apart from a chosen entry.
  EXPECT_EQ(box->TextPanel()->palette().color(QPalette::WindowText), ColorToQColor(clGray));
  box->SetItemIndex(3);
  EXPECT_EQ(box->TextPanel()->Caption(), " Пункт 3");
  EXPECT_EQ(changes, 1);
  box->SetItemIndex(3);
  // Setting the index it already has is no change and raises no event.
  EXPECT_EQ(changes, 1);
  // With twelve entries, 40 is out of range and becomes -1, which brings the prompt back.
  box->SetItemIndex(40);
  EXPECT_EQ(box->ItemIndex(), -1);
  EXPECT_EQ(box->TextPanel()->Caption(), " Все");
  EXPECT_EQ(changes, 2) << "an index beyond the entries reports once";
}

TEST_F(DropBox, ListHasEveryRowTheBoxWidthAndLinesUpWithTheButton) {
  box->SetItemIndex(2);
  box->DropDown();
  QListWidget *list = box->List();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->count(), 12);
  EXPECT_EQ(list->width(), box->width());
  // The list is high enough for its twelve rows, so none of them has to be scrolled to.
  EXPECT_EQ(list->height(), 12 * list->sizeHintForRow(0) + 2);
  EXPECT_EQ(list->currentRow(), 2);
  TFormDropDown *form = box->DropDownForm();
  ASSERT_NE(form, nullptr);
  const QWidget *button = box->DropButton();
  // QRect::right() is the last pixel inside the rectangle, so it is compared with the button's
  // pixel at width - 1.
  EXPECT_EQ(form->geometry().right(), button->mapToGlobal(QPoint(button->width() - 1, 0)).x());
}

TEST_F(DropBox, ClickInTheListChooses) {
  box->DropDown();
  QListWidget *list = box->List();
  ASSERT_NE(list, nullptr);
  const QRect r = list->visualItemRect(list->item(5));
  // The rows are drawn on the viewport, and visualItemRect gives its coordinates, so the click has
  // to go there and not to the list itself.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
  EXPECT_EQ(box->ItemIndex(), 5);
  EXPECT_TRUE(testsupport::WaitFor([&] { return box->DropDownForm() == nullptr; }));
}

TEST_F(DropBox, ButtonPressOnAnOpenListClosesItForGood) {
  box->DropDown();
  ASSERT_NE(box->DropDownForm(), nullptr);
  testsupport::SendClick(box->DropButton(), QPoint(5, 5));
  EXPECT_TRUE(testsupport::WaitFor([&] { return box->DropDownForm() == nullptr; }));
  // Gives a delayed reopening time to happen; checking at once would miss it.
  QTest::qWait(20);
  EXPECT_EQ(box->DropDownForm(), nullptr) << "not reopened by the same click";
}

}  // namespace
