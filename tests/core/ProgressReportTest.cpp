/*
 * Checks that a progress report notifies its listener when a value really changes, and that a
 * container passes on the changes of the report selected in it. A recorder hooked to OnChange
 * collects the marks while the test drives the setters. The container is itself a report, so the
 * same recorder fits it, and it stands in as the selected report while the chosen key has none.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/UnitProgressReport.h"

namespace {

// Records every notification with the change marks it carried.
struct Watch {
  // The handler holds this, so a Watch must not be moved or copied while its report can still
  // notify. The marks are read inside the callback because they are back at 0 once the setter
  // returns.
  explicit Watch(TProgressReport &Target) {
    Target.OnChange = [this](TProgressReport *Sender) { Seen.push_back(Sender->ChangeMarks()); };
  }
  std::vector<std::uint8_t> Seen;
};

TEST(ProgressReport, ChangesNotifyOnceWithTheirMarks) {
  TProgressReport report;
  EXPECT_EQ(report.Key(), -1);
  EXPECT_EQ(report.Percent(), -1);
  Watch watch(report);
  auto &seen = watch.Seen;

  report.SetCaption("Загрузка каталога");
  report.SetCaption("Загрузка каталога");
  report.BeginStage("Элементы", 50);
  report.SetPercent(10);
  report.SetPercent(10);
  // Five calls leave three entries: the repeated caption and the second 10 are silent, and
  // BeginStage sends one mark for its text and total together.
  EXPECT_EQ(seen, (std::vector<std::uint8_t>{TProgressReport::kChangeCaption,
                                             TProgressReport::kChangeStage,
                                             TProgressReport::kChangePercent}));
  EXPECT_EQ(report.ChangeMarks(), 0);
  EXPECT_EQ(report.Percent(), 10);

  // Reset drops the percentage and stage text but keeps the caption and the total of 50.
  report.Reset();
  EXPECT_EQ(seen.back(), TProgressReport::kChangeStage);
  EXPECT_EQ(report.Percent(), -1);
  EXPECT_TRUE(report.StageText().isEmpty());
  EXPECT_EQ(report.Caption(), "Загрузка каталога");
  EXPECT_EQ(report.Total(), 50);
}

TEST(ProgressReport, OnlyLongOrOpenEndedStagesShowProgress) {
  struct Case {
    const char *Text;
    int Total;
    bool Shows;
  };
  // The limit lies between 20 and 21 steps; -1 means an open-ended stage, and an empty text hides
  // even 100 steps.
  for (const Case c : {Case{"шаг", 20, false}, Case{"шаг", 21, true}, Case{"шаг", -1, true},
                       Case{"шаг", 0, false}, Case{"", 100, false}}) {
    TProgressReport report;
    report.BeginStage(QString::fromUtf8(c.Text), c.Total);
    EXPECT_EQ(report.ShowsProgress(), c.Shows) << c.Text << " " << c.Total;
  }
}

TEST(ProgressContainer, ForwardsOnlyTheSelectedReport) {
  TProgressContainer container;
  Watch watch(container);
  auto &seen = watch.Seen;
  TProgressReport *first = container.GetReport(1);
  EXPECT_EQ(container.GetReport(1), first);
  EXPECT_EQ(first->Key(), 1);
  EXPECT_EQ(container.FindReport(2), nullptr);
  EXPECT_EQ(container.SelectedReport(), &container);

  first->SetPercent(5);  // not selected yet
  EXPECT_TRUE(seen.empty());

  container.SelectReport(1);
  container.SelectReport(1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(container.SelectedReport(), first);
  first->SetCaption("Форум");
  EXPECT_EQ(seen.back(), TProgressReport::kChangeCaption);

  container.SelectReport(-1);  // keeps the report shown
  EXPECT_EQ(container.SelectedReport(), first);
  EXPECT_EQ(container.SelectedKey(), -1);
}

TEST(ProgressContainer, PageWithoutReportShowsContainerUntilSelectedAgain) {
  TProgressContainer container;
  Watch watch(container);
  auto &seen = watch.Seen;
  container.SelectReport(3);
  EXPECT_EQ(container.SelectedReport(), &container);
  TProgressReport *late = container.GetReport(3);
  seen.clear();
  late->BeginStage("Заявки", 100);
  EXPECT_TRUE(seen.empty());

  // A report created after its key was selected is not linked in by itself; leaving key 3 and
  // coming back picks it up.
  container.SelectReport(0);
  container.SelectReport(3);
  EXPECT_EQ(container.SelectedReport(), late);
  seen.clear();
  late->SetPercent(40);
  EXPECT_EQ(seen, (std::vector<std::uint8_t>{TProgressReport::kChangePercent}));
}

}  // namespace
