// The filter library's window part, offscreen: its buttons wait for a focused row,
// deleting the last row focuses the one before, renaming follows the rules of an empty
// or a taken caption, the arrows and the sort reorder the file, and opening a set hands
// it to the window and closes the host.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "controls/UnitResImages.h"
#include "controls/UnitSpeedButton.h"
#include "terminal/UnitLibraryFilters.h"
#include "terminal/widgets/UnitFrameLibrary.h"
#include "tests/terminal/TerminalFixture.h"

namespace {

// The window part works on a real library file in a temporary folder. Rows() reads what the window
// shows and Reloaded() what the file holds, so the tests can tell a change on screen from a saved
// one.
class FrameLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    AcquireResourceImages();
    // The captions are deliberately out of alphabetical order, so both moving and sorting have
    // something to change.
    for (const char *caption : {"Пшеница", "Ячмень", "Архив"})
      library.Add(QString::fromUtf8(caption), QStringLiteral("Search=Allow:0;"), 1);
    // Questions and messages are recorded instead of opening a box that would block the test; a
    // question is answered with the current value of answer.
    frame.Ask = [this](const QString &question) {
      questions << question;
      return answer;
    };
    frame.Tell = [this](const QString &text) { told << text; };
    frame.SetLibrary(&library);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  }
  void TearDown() override { ReleaseResourceImages(); }
  QStringList Rows() const {
    QStringList rows;
    for (int i = 0; i < frame.TreeLib->topLevelItemCount(); ++i)
      rows << frame.TreeLib->topLevelItem(i)->text(0);
    return rows;
  }
  // A second library object reads the same file from scratch, so the result shows what was saved
  // and not what the first one keeps in memory.
  QStringList Reloaded() const {
    TLibraryFilters again(library.FileName());
    again.Load();
    QStringList captions;
    for (int i = 0; i < again.Count(); ++i) captions << again.Items(i)->Caption;
    return captions;
  }
  // The trader types a caption over the row's.
  void Type(int row, const QString &text) {
    // Setting the text raises the tree's change signal, as finishing an edit in place does. The
    // handling may end later, so the wait accepts any outcome: the row shows another text, the
    // trader was asked or told something, or the library took the trimmed caption.
    frame.TreeLib->topLevelItem(row)->setText(0, text);
    const int before = int(told.size() + questions.size());
    PumpUntil([&] { return Rows().value(row) != text || int(told.size() + questions.size()) > before ||
                           library.Items(row)->Caption == text.trimmed(); },
              2000);
  }
  void Click(TSpeedButton *button) {
    ASSERT_FALSE(button->size().isEmpty());
    QTest::mouseClick(button, Qt::LeftButton);
  }

  // The order matters: the library's path is built from dir, and the frame points to the library.
  // Destruction runs backwards, so the frame goes first and the folder last.
  QTemporaryDir dir;
  TLibraryFilters library{dir.filePath(QStringLiteral("tarskgroupfilters.ini"))};
  TFrameLibrary frame;
  QStringList questions, told;
  bool answer = false;
};

// The trader sees the tool bar's buttons: each draws its caption, not an empty strip.
TEST_F(FrameLibraryTest, TheToolBarsButtonsAreDrawn) {
  for (TSpeedButton *button : {frame.tbChangeName, frame.tbDel, frame.tbApply, frame.sbMoveUp,
                               frame.sbMoveDown, frame.sbSortAlphabetical, frame.tbHelp}) {
    SCOPED_TRACE(button->Caption().toStdString());
    const QImage picture =
        frame.grab(QRect(button->mapTo(&frame, QPoint(0, 0)), button->size())).toImage();
    // The corner pixel is taken as the background, and every pixel of another colour counts as
    // drawn.
    const QRgb background = picture.pixel(0, 0);
    int drawn = 0;
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x) drawn += picture.pixel(x, y) != background;
    EXPECT_GT(drawn, 10);
  }
}

TEST_F(FrameLibraryTest, ButtonsDeleteAndReorderThroughTheFile) {
  EXPECT_EQ(Rows(), (QStringList{"Пшеница", "Ячмень", "Архив"}));
  EXPECT_FALSE(frame.TreeLib->topLevelItem(0)->icon(0).isNull()) << "the window kind's picture";
  // Without a current row there is nothing to delete or open, so those buttons must be off.
  frame.TreeLib->setCurrentItem(nullptr);
  EXPECT_FALSE(frame.tbDel->isEnabled());
  EXPECT_FALSE(frame.tbApply->isEnabled());
  frame.FocusIndex(2);
  EXPECT_TRUE(frame.tbDel->isEnabled());
  // The answer is still false here, so the deletion going through shows that it does not wait for
  // a yes.
  Click(frame.tbDel);
  EXPECT_EQ(Rows(), (QStringList{"Пшеница", "Ячмень"}));
  EXPECT_EQ(frame.FocusedIndex(), 1) << "the row before the deleted last one";
  Click(frame.sbMoveDown);  // the last down: nothing
  Click(frame.sbMoveUp);
  EXPECT_EQ(Rows(), (QStringList{"Ячмень", "Пшеница"}));
  EXPECT_EQ(frame.FocusedIndex(), 0) << "the moved row stays focused";
  Click(frame.sbMoveUp);  // the first up: nothing
  EXPECT_EQ(Reloaded(), (QStringList{"Ячмень", "Пшеница"}));
  Click(frame.sbSortAlphabetical);
  EXPECT_EQ(Reloaded(), (QStringList{"Пшеница", "Ячмень"}));
  EXPECT_EQ(Rows(), Reloaded());
}

TEST_F(FrameLibraryTest, RenamingFollowsTheRulesOfEmptyAndTakenCaptions) {
  // Blanks are trimmed before the check, so three spaces count as an empty caption.
  Type(0, QStringLiteral("   "));
  EXPECT_EQ(told, QStringList{QStringLiteral("Название фильтра не может быть пустым")});
  EXPECT_EQ(Rows().value(0), QStringLiteral("Пшеница")) << "the old caption back";

  Type(0, QStringLiteral(" Ячмень "));  // taken; the trader says no
  EXPECT_EQ(questions, QStringList{QStringLiteral("Фильтр \"Ячмень\" уже существует. Перезаписать?")});
  EXPECT_EQ(Reloaded(), (QStringList{"Пшеница", "Ячмень", "Архив"}));

  answer = true;
  // With a yes the renamed row takes the place of the one that had the caption: three sets become
  // two, and "Ячмень" now stands first.
  Type(0, QStringLiteral("Ячмень"));
  EXPECT_EQ(Reloaded(), (QStringList{"Ячмень", "Архив"}));
  EXPECT_EQ(Rows(), Reloaded());

  Type(1, QStringLiteral("Архив 2026"));
  EXPECT_EQ(Reloaded(), (QStringList{"Ячмень", "Архив 2026"}));
  // Only the two attempts at the taken "Ячмень" asked; the free name "Архив 2026" was saved
  // without a question.
  EXPECT_EQ(questions.size(), 2);
}

TEST_F(FrameLibraryTest, OpeningASetHandsItOverAndClosesTheHost) {
  TLibFilter *applied = nullptr;
  int closed = 0;
  QString topic;
  frame.OnApply = [&](TLibFilter *item) { applied = item; };
  frame.OnClose = [&] { ++closed; };
  frame.OnHelp = [&](const QString &t) { topic = t; };
  frame.FocusIndex(1);
  Click(frame.tbApply);
  // The same pointer is expected: the window receives the library's own item, not a copy.
  EXPECT_EQ(applied, library.Items(1));
  EXPECT_EQ(closed, 1);
  applied = nullptr;
  const QPoint row = frame.TreeLib->visualItemRect(frame.TreeLib->topLevelItem(2)).center();
  // The single click focuses row 2 first, as a real double click does. Row positions are in
  // viewport coordinates, so the events go to the viewport.
  QTest::mouseClick(frame.TreeLib->viewport(), Qt::LeftButton, {}, row);
  QTest::mouseDClick(frame.TreeLib->viewport(), Qt::LeftButton, {}, row);
  EXPECT_EQ(applied, library.Items(2));
  Click(frame.tbHelp);
  EXPECT_EQ(topic, QStringLiteral("::/Save Filter.htm"));
}

}  // namespace
