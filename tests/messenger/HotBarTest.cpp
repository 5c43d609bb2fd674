// The hot bar offscreen on a real panel with the image registry: the buttons of the
// contact window in their order, the layout when one hides, the active pictures and
// hints, the click and menu events, and the cut captions of the shared menu.
#include "messenger/UnitHotBar.h"

#include "controls/UnitExPopupMenu.h"
#include "controls/UnitResImages.h"
#include "controls/UnitWTSpeedButton.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QTest>
#include <QWidget>

namespace {

// Each test gets its own panel and bar. The panel is declared first, so the bar is destroyed while
// its panel still exists.
class HotBar : public testing::Test {
 protected:
  // The handler is in place before a test calls SetPanel, because the bar asks for each button's
  // state while it makes the button. Set later, it would miss those refreshes.
  void SetUp() override {
    panel.resize(200, 23);
    bar.OnHotButton = [this](THotButtonInfo *info, int action) {
      // An event without a button is logged as kind -1. Logging comes before the test's own hook,
      // so the log is complete even when the hook returns early.
      events.push_back({info ? info->Kind() : -1, action});
      if (OnEvent) OnEvent(info, action);
    };
  }
  // Gives the x positions in the order of the kinds passed, not in screen order. Each kind must
  // already have a button, since the result of the search is used unchecked.
  std::vector<int> Lefts(std::initializer_list<int> kinds) const {
    std::vector<int> x;
    for (int kind : kinds) x.push_back(bar.FindByKind(std::uint8_t(kind))->Button()->x());
    return x;
  }

  QWidget panel;
  THotBar bar;
  std::vector<std::pair<int, int>> events;
  THotBar::THotButtonEvent OnEvent;
};

TEST_F(HotBar, ContactWindowButtonsInOrderAndAHiddenOneMovesTheLaterOnesLeftAtOnce) {
  bar.SetPanel(&panel);
  ASSERT_EQ(GetHotBar(), &bar);
  std::vector<int> kinds;
  for (THotButtonInfo *info : bar.Buttons()) kinds.push_back(info->Kind());
  EXPECT_EQ(kinds, (std::vector<int>{1, 2, 3, 4, 10, 14, 8}));
  // Each asked its owner for its state once, as it was made.
  EXPECT_EQ(events.size(), 7u);
  for (const auto &[kind, action] : events) EXPECT_EQ(action, hbaRefresh) << kind;
  TWTSpeedButton *first = bar.FindByKind(1)->Button();
  // The button fills the panel's height below its top margin: 2 + 21 = 23.
  EXPECT_EQ(first->geometry(), QRect(1, 2, 23, 21));
  // Buttons stand edge to edge from x = 1 in steps of 23, so the seventh is at 1 + 6 * 23 = 139.
  EXPECT_EQ(Lefts({1, 2, 3, 4, 10, 14, 8}), (std::vector<int>{1, 24, 47, 70, 93, 116, 139}));

  bar.FindByKind(3)->SetVisible(false);
  // The panel is never shown here, so isVisible() would be false for every button. isHidden()
  // tells an explicitly hidden one apart.
  EXPECT_TRUE(bar.FindByKind(3)->Button()->isHidden());
  // Kind 4 takes the place at 47 that kind 3 left. No events are processed in between, so the
  // layout has to run inside SetVisible itself.
  EXPECT_EQ(Lefts({1, 2, 4, 10, 14, 8}), (std::vector<int>{1, 24, 47, 70, 93, 116}));
  bar.FindByKind(3)->SetVisible(true);
  EXPECT_EQ(Lefts({3, 4}), (std::vector<int>{47, 70}));

  // A kind made hidden takes no place; an unknown kind makes no button.
  THotButtonInfo *community = bar.AddButton(12);
  ASSERT_NE(community, nullptr);
  EXPECT_FALSE(community->Visible());
  EXPECT_EQ(bar.AddButton(15), nullptr);
  EXPECT_EQ(bar.AddButton(0), nullptr);
  // A second button of kind 8 gets a place of its own, the eighth: 1 + 7 * 23 = 162. The hidden
  // kind 12 before it adds nothing to the sum.
  THotButtonInfo *help = bar.AddButton(8);
  EXPECT_EQ(help->Button()->x(), 162);
  EXPECT_EQ(bar.FindByButton(help->Button()), help);
  EXPECT_EQ(bar.FindByButton(&panel), nullptr);
}

TEST_F(HotBar, ActiveButtonShowsItsActiveImageOrKeepsItsImageWithTheOverlayAndHint) {
  bar.SetPanel(&panel);
  THotButtonInfo *attention = bar.FindByKind(1);
  TWTSpeedButton *button = attention->Button();
  const int image = GetResImageIndex(QStringLiteral("BTN_ATTENTION_ON"), 0);
  const int activeImage = GetResImageIndex(QStringLiteral("BTN_ATTENTION_ON"), 2);
  // With a negative index the comparisons below could pass by matching one missing picture with
  // another.
  ASSERT_GE(image, 0);
  EXPECT_EQ(button->ImageIndex(), image);
  EXPECT_EQ(button->toolTip(), QStringLiteral("Нет событий с пометками"));
  SetHotButtonActive(1, true);
  EXPECT_EQ(button->ImageIndex(), activeImage);
  EXPECT_EQ(button->toolTip(), QStringLiteral("Открыть события с пометками"));
  // The button is still active here, so its picture changes back at once while the hint stays that
  // of the active state.
  attention->SetActiveImageIndex(-1);
  EXPECT_EQ(button->ImageIndex(), image) << "no active image: the image stays";
  EXPECT_EQ(button->toolTip(), QStringLiteral("Открыть события с пометками"));
  SetHotButtonActive(1, false);
  EXPECT_EQ(button->toolTip(), QStringLiteral("Нет событий с пометками"));

  // The tasks button has only an overlay for its active state.
  THotButtonInfo *tasks = bar.AddButton(9);
  tasks->SetImageIndex(image);
  const int overlay = GetResImageIndex(QStringLiteral("MARK_UNDER"), 6);
  ASSERT_GE(overlay, 0);
  EXPECT_EQ(tasks->Button()->OverlayImageIndex(), -1);
  tasks->SetActive(true);
  EXPECT_EQ(tasks->Button()->ImageIndex(), image);
  EXPECT_EQ(tasks->Button()->OverlayImageIndex(), overlay);
  EXPECT_EQ(tasks->Button()->toolTip(), QStringLiteral("Открыть задачи"));

  // The owner is asked again on request; no bar's button, nothing.
  events.clear();
  RequestHotButtonState(9);
  RequestHotButtonState(5);
  EXPECT_EQ(events, (std::vector<std::pair<int, int>>{{9, hbaRefresh}}));
}

TEST_F(HotBar, ClickReachesTheOwnerAndTheMenuIsEmptiedBeforeItsOwnerFillsIt) {
  bar.SetPanel(&panel);
  // Moved away from the screen's left edge, so that a menu opening leftwards has room and Qt need
  // not shift it.
  panel.move(400, 300);
  panel.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
  events.clear();
  QTest::mouseClick(bar.FindByKind(3)->Button(), Qt::LeftButton);
  EXPECT_EQ(events, (std::vector<std::pair<int, int>>{{3, hbaClick}}));

  int fills = 0;
  OnEvent = [&](THotButtonInfo *info, int action) {
    if (action != hbaMenu) return;
    ++fills;
    EXPECT_TRUE(bar.PopupMenu()->actions().isEmpty()) << "emptied first";
    bar.AddMenuItem(QStringLiteral("miNote_%1").arg(fills), QStringLiteral("Заметка"), nullptr, {}, -1);
    EXPECT_EQ(info->Kind(), 14);
  };
  THotButtonInfo *notes = bar.FindByKind(14);
  // The second round is the real check of the emptying: without it miNote_1 would still be there
  // when the hook runs again, and the menu would end with two items.
  for (int round = 1; round <= 2; ++round) {
    bar.PopupFor(notes);
    QTRY_VERIFY(bar.PopupMenu()->isVisible());
    EXPECT_EQ(fills, round);
    ASSERT_EQ(bar.PopupMenu()->actions().size(), 1);
    EXPECT_EQ(bar.PopupMenu()->actions().front()->objectName(), QStringLiteral("miNote_%1").arg(round));
    // It opens leftwards, its right edge at the button's.
    const QWidget *button = notes->Button();
    EXPECT_EQ(bar.PopupMenu()->x() + bar.PopupMenu()->width(),
              button->mapToGlobal(QPoint(button->width(), 0)).x());
    // Hidden again so that the visibility check of the next round waits for a new opening, not the
    // old one.
    bar.PopupMenu()->hide();
  }
}

TEST_F(HotBar, MenuCaptionsOfSixtyFourCharactersAreCutWithTheWholeTextAsHint) {
  // The two lengths lie on either side of the limit. The Cyrillic letter takes two bytes in UTF-8,
  // so a cut that counted bytes would give a different text.
  const QString s63(63, QLatin1Char('x')), s64 = QStringLiteral("я") + QString(63, QLatin1Char('y'));
  QAction *whole = bar.AddMenuItem(QStringLiteral("miWhole"), s63, nullptr, {}, -1);
  QAction *cut = bar.AddMenuItem(QString(), s64, nullptr, {}, 3);
  EXPECT_EQ(whole->objectName(), QStringLiteral("miWhole"));
  EXPECT_EQ(whole->text(), s63);
  // QAction derives a tooltip from its text when none was set, so both results mean that no hint
  // of its own was needed.
  EXPECT_TRUE(whole->toolTip() == s63 || whole->toolTip().isEmpty());
  // 60 characters and three dots make 63, the longest length that is left whole.
  EXPECT_EQ(cut->text(), s64.left(60) + QStringLiteral("..."));
  EXPECT_EQ(cut->toolTip(), s64);
  EXPECT_EQ(qobject_cast<TExMenuItem *>(cut)->ImageIndex(), 3);

  // Under a parent the item goes into the parent's own submenu, drawn as the root is.
  QAction *folder = bar.AddMenuItem(QStringLiteral("miFolder"), QStringLiteral("Важные"), nullptr, {}, -1);
  bool clicked = false;
  QAction *inner = bar.AddMenuItem(QStringLiteral("miInner"), QStringLiteral("Петров"), folder,
                                   [&](QAction *item) { clicked = item->objectName() == QLatin1String("miInner"); }, -1);
  QAction *separator = bar.AddMenuSeparator(folder);
  ASSERT_NE(qobject_cast<TExPopupMenu *>(folder->menu()), nullptr);
  EXPECT_EQ(folder->menu()->actions(), (QList<QAction *>{inner, separator}));
  EXPECT_TRUE(separator->isSeparator());
  inner->trigger();
  EXPECT_TRUE(clicked);
  // Only the whole, cut and folder items are in the root menu; the inner item and the separator
  // went into the folder's submenu.
  EXPECT_EQ(bar.PopupMenu()->actions().size(), 3);
}

}  // namespace
