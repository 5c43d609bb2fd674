// Check boxes that switch linked controls: the link-state table, restoring the enabled
// state when a link goes, a freed control, and the width that follows the caption.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QStyle>
#include <memory>

#include "core/base/Exception.h"
#include "controls/UnitWTCheckBox.h"
#include "controls/UnitWTGroupBox.h"

namespace {

// One row of the truth table: the option bits, the box's checked and enabled states, and the
// enabled state that the linked control should get.
struct LinkCase {
  TWTLinkedControlsOptions options;
  bool checked, enabled, expected;
};

class LinkStates : public ::testing::TestWithParam<LinkCase> {};

TEST_P(LinkStates, Table) {
  const LinkCase c = GetParam();
  EXPECT_EQ(LinkState(c.options, c.checked, c.enabled), c.expected);
}

// With the default options the box must be both checked and enabled. An invert bit flips its own
// input: unchecked with wtloInvertChecked gives true. A state whose link bit is missing does not
// count, so the fourth row is true although the box is disabled. With no bits at all the result is
// false, even for a checked and enabled box.
INSTANTIATE_TEST_SUITE_P(
    Options, LinkStates,
    ::testing::Values(LinkCase{kDefaultLinkOptions, true, true, true},
                      LinkCase{kDefaultLinkOptions, false, true, false},
                      LinkCase{kDefaultLinkOptions, true, false, false},
                      LinkCase{wtloLinkChecked | wtloInvertChecked, false, false, true},
                      LinkCase{wtloLinkChecked | wtloInvertChecked, true, true, false},
                      LinkCase{wtloLinkEnabled, false, true, true},
                      LinkCase{wtloLinkEnabled | wtloInvertEnabled, true, false, true},
                      LinkCase{0, true, true, false}));

TEST(LinkedCheckBox, CheckingAndDisablingTheBoxDriveTheLinkedControl) {
  QWidget host;
  auto *box = new TWTCheckBox(&host);
  auto *edit = new QLineEdit(&host);
  box->setChecked(true);
  box->LinkedControls().Add()->SetControl(edit);
  EXPECT_TRUE(edit->isEnabled());
  box->setChecked(false);
  EXPECT_FALSE(edit->isEnabled());
  // click() goes the way of a user's click, so the link has to follow that as well as
  // setChecked().
  box->click();
  EXPECT_TRUE(edit->isEnabled());
  // The box is still checked here. The default options also link its enabled state, so disabling
  // the box alone is enough to switch the edit off.
  box->setEnabled(false);
  EXPECT_FALSE(edit->isEnabled());
}

TEST(LinkedCheckBox, RemovingALinkRestoresTheEarlierStateOnlyWithRestoreEnabled) {
  QWidget host;
  auto *box = new TWTCheckBox(&host);
  auto *a = new QLineEdit(&host);
  auto *b = new QLineEdit(&host);
  box->LinkedControls().Add()->SetControl(a);
  // A new box is unchecked, so the control is disabled as soon as it is linked, without waiting
  // for the next change of the box.
  EXPECT_FALSE(a->isEnabled());
  box->LinkedControls().Delete(0);
  // The state from before the link comes back, not the one that the box last dictated.
  EXPECT_TRUE(a->isEnabled());

  box->LinkedControls().SetRestoreEnabled(false);
  box->LinkedControls().Add()->SetControl(b);
  box->LinkedControls().Delete(0);
  // With restoring off, the control stays as the link left it, and the caller has to enable it
  // again.
  EXPECT_FALSE(b->isEnabled());
}

TEST(LinkedCheckBox, FreeingALinkedControlEmptiesTheLink) {
  QWidget host;
  auto *box = new TWTCheckBox(&host);
  auto *edit = new QLineEdit(&host);
  TWTLinkedControl *link = box->LinkedControls().Add();
  link->SetControl(edit);
  delete edit;
  // The link object itself stays in the list, only without a control, so the pointer from Add() is
  // still valid.
  EXPECT_EQ(link->Control(), nullptr);
  box->setChecked(true);  // must not touch the freed control
}

TEST(LinkedCheckBox, LinkingToItselfThrowsAndChangesNothing) {
  QWidget host;
  auto *box = new TWTCheckBox(&host);
  TWTLinkedControl *link = box->LinkedControls().Add();
  // A box linked to itself would be disabled by unchecking it and could not be clicked back on.
  // The call throws before it stores the control, so the link remains empty.
  EXPECT_THROW(link->SetControl(box), Exception);
  EXPECT_EQ(link->Control(), nullptr);
}

TEST(LinkedCheckBox, AssignCopiesLinksAndRestoreFlag) {
  QWidget host;
  auto *from = new TWTCheckBox(&host);
  auto *to = new TWTCheckBox(&host);
  auto *edit = new QLineEdit(&host);
  from->LinkedControls().Add()->SetControl(edit);
  // Both settings differ from the defaults, so a copy that left them out would show up in the
  // checks below.
  from->LinkedControls().Items(0)->SetOptions(wtloLinkChecked | wtloInvertChecked);
  from->LinkedControls().SetRestoreEnabled(false);
  to->SetLinkedControls(from->LinkedControls());
  ASSERT_EQ(to->LinkedControls().Count(), 1);
  EXPECT_EQ(to->LinkedControls().Items(0)->Options(), wtloLinkChecked | wtloInvertChecked);
  EXPECT_FALSE(to->LinkedControls().RestoreEnabled());
}

TEST(LinkedCheckBox, AutoWidthOfAnEmptyCaption) {
  QWidget host;
  auto *box = new TWTCheckBox(&host);
  box->SetExtraWidth(5);
  box->SetCaption(QString());
  const int check = box->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box);
  // Without text the width is the indicator, the extra width and 1. For an indicator of 13 that
  // makes 13 + 5 + 1 = 19.
  EXPECT_EQ(box->width(), check + 5 + 1);
  box->SetCaption("Сохранять пароль");
  // With text, a gap of 8 and the text's own width are added, so the box must be wider than 13 + 8
  // + 5 + 1 = 27 for the same indicator.
  EXPECT_GT(box->width(), check + 8 + 5 + 1);
}

TEST(GroupBox, ThemedCaptionSitsOnTheFrameLine) {
  TWTGroupBox box("Прокси");
  box.resize(200, 100);
  const QRect caption = box.CaptionRect();
  EXPECT_EQ(caption.left(), 8);
  EXPECT_EQ(caption.top(), 0);
  // The frame's top line runs through the middle of the caption: a font height of 16 puts it at 16
  // / 2 - 1 = 7, while the caption starts at 0.
  EXPECT_EQ(box.FrameRect().top(), box.fontMetrics().height() / 2 - 1);
  EXPECT_TRUE(TWTGroupBox().CaptionRect().isEmpty());
}

}  // namespace
