/*
 * Drives the smiley picker through real widgets: its button opens a drop-down panel, and a click
 * on a smiley there inserts it into the attached edit and closes the drop-down with a number as
 * the result. The fixture shows a window with the button and two kinds of edit. Its helpers open
 * the panel, find a smiley by the code that starts its tooltip, click it and wait until the
 * drop-down is gone. A test has to open the panel before it asks for a smiley. The tests without
 * the fixture check how the picker takes hold of a button and lets it go.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTextDocument>

#include "controls/UnitResImages.h"
#include "controls/UnitSmileButton.h"
#include "controls/UnitSmiles.h"
#include "controls/UnitWTRichEdit.h"
#include "controls/UnitWTSpeedButton.h"
#include "tests/controls/ControlsTestSupport.h"

namespace {

using testsupport::WaitFor;

// The code a smiley button of the picker stands for: the first word of its hint.
QString CodeOf(const QWidget *button) {
  // The hint ":-) Улыбнуться" gives ":-)", and a hint without a space, such as "(sun)", comes back
  // whole.
  return button->toolTip().section(u' ', 0, 0);
}

// Looks through the main part first, then the extra part, whether or not the latter is shown. Null
// means that no button bears the code; Choose turns that into a failed expectation and -1.
TWTSpeedButton *SmileyButton(const TSmilePanel &panel, const QString &code) {
  for (auto *part : {panel.MainPart(), panel.ExtraPart()})
    for (auto *button : part->findChildren<TWTSpeedButton *>())
      if (CodeOf(button) == code) return button;
  return nullptr;
}

// A message form with a line edit, a rich edit and the picker's button.
struct PickerFixture {
  // Members are destroyed in reverse order, so the picker goes before the host and still finds the
  // button and the edits, which the host owns as their parent.
  QWidget host;
  QLineEdit *line;
  TWTRichEdit *rich;
  TWTSpeedButton *button;
  TSmileButton picker;

  PickerFixture() {
    host.setGeometry(100, 100, 400, 300);
    line = new QLineEdit(&host);
    line->setGeometry(10, 60, 200, 22);
    rich = new TWTRichEdit(&host);
    rich->setGeometry(10, 90, 300, 120);
    button = new TWTSpeedButton(&host);
    button->setGeometry(10, 10, 40, 24);
    picker.SetButton(button);
    picker.SetEdit(line);
    host.show();
    // EXPECT rather than ASSERT, because a fatal assertion returns from the function in a way a
    // constructor does not allow.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&host));
  }
  // The setting belongs to no picker and would carry over into later tests, so it is turned back
  // on here, even when a failed ASSERT leaves a test early.
  ~PickerFixture() { SetShowSmiles(true); }

  // Null while there is no content or when the content is of another type.
  TSmilePanel *Panel() const { return dynamic_cast<TSmilePanel *>(picker.Content()); }
  bool Open() { return testsupport::OpenDropDown(host, button, picker) && Panel(); }
  // Clicks the smiley and answers the result the drop-down closed with.
  int Choose(const QString &code) {
    QPointer<TFormDropDown> form = picker.DropDownForm();
    TWTSpeedButton *smiley = SmileyButton(*Panel(), code);
    EXPECT_NE(smiley, nullptr) << code.toStdString();
    // EXPECT_NE does not stop the function, so this return keeps a missing smiley from being
    // clicked. The -1 cannot be mistaken for a result, which is an index plus 1000.
    if (!smiley || !form) return -1;
    QTest::mouseClick(smiley, Qt::LeftButton, {}, QPoint(5, 5));
    // The result is read before Gone() waits for the drop-down to disappear. A form that is still
    // visible has not answered yet, hence -1.
    const int result = form->isVisible() ? -1 : form->ModalResult();
    EXPECT_TRUE(Gone());
    return result;
  }
  bool Gone() { return testsupport::DropDownGone(picker); }
};

TEST(SmileButton, DressesItsButtonAndLetsAPreviousOneGo) {
  QWidget host;
  auto *taken = new TWTSpeedButton(&host);
  // Occupies group 43 among the children of the same host, so the search for a free group has to
  // go on to 44.
  taken->SetGroupIndex(43);
  auto *first = new TWTSpeedButton(&host);
  first->SetCaption("Смайлы");
  auto *second = new TWTSpeedButton(&host);
  TSmileButton picker;
  picker.SetButton(first);
  EXPECT_TRUE(first->Caption().isEmpty());
  EXPECT_TRUE(first->AllowAllUp());
  EXPECT_TRUE(first->ShowDropArrow());
  EXPECT_TRUE(first->AutoWidth());
  EXPECT_EQ(first->toolTip(), "Добавить смайл");
  EXPECT_EQ(first->GroupIndex(), 44) << "the first group from 43 up that is free";
  EXPECT_EQ(first->Images(), GetResImageList());
  EXPECT_EQ(first->ImageIndex(), GetResImageIndex("BTN_SMILE", 0));
  EXPECT_TRUE(first->OnClick);

  picker.SetButton(second);
  // Moving the picker to another button must clear the handler of the old one, or a click there
  // would still reach this picker.
  EXPECT_FALSE(first->OnClick);
  EXPECT_TRUE(second->OnClick);
  EXPECT_EQ(picker.Button(), second);
}

TEST(SmilePicker, OpensUnderItsButtonWithTheRowsOfTheTable) {
  PickerFixture f;
  ASSERT_TRUE(f.Open());
  TFormDropDown *form = f.picker.DropDownForm();
  TSmilePanel *panel = f.Panel();
  EXPECT_EQ(form->geometry().topLeft(), f.button->mapToGlobal(QPoint(0, f.button->height())));
  EXPECT_EQ(form->size(), panel->size());
  EXPECT_TRUE(f.button->Down());

  // Read the rows back from where the buttons sit.
  const int size = f.Panel()->MainPart()->findChildren<TWTSpeedButton *>().front()->width();
  std::vector<std::vector<QString>> rows(4);
  for (auto *part : {panel->MainPart(), panel->ExtraPart()}) {
    // Positions are relative to the part a button sits in. The extra part continues after the five
    // main columns, so a button at x = 2 * size there belongs to column 7.
    const int firstColumn = part == panel->MainPart() ? 0 : 5;
    for (auto *b : part->findChildren<TWTSpeedButton *>()) {
      EXPECT_EQ(b->height(), b->width());
      auto &row = rows[static_cast<std::size_t>(b->y() / size)];
      const auto column = static_cast<std::size_t>(firstColumn + b->x() / size);
      // The buttons come in child order, which need not be column order, so the row grows as far
      // as needed. A place that no button fills stays an empty string and fails the comparison
      // below.
      if (row.size() <= column) row.resize(column + 1);
      row[column] = CodeOf(b);
    }
  }
  const std::vector<std::vector<QString>> expected = {
      {":-)", ";-)", ":-D", ":-P", ":-*", "(inlove)", ":$", "(wasntme)", "(sun)", "(music)",
       "(rain)"},
      {":-(", ";-(", ":-E", ":-X", ":-[", ":^)", "|(", "(devil)", ":S", "(volleyball)",
       "(football)"},
      {":-|", ":-/", ":-o", "8-)", "@->", "(party)", "(yawn)", "(*)", "(tea)", "(o)", "(L)"},
      {":^!", ":^#", ":^?", ":^+", ":^-", "(cash)", "(beer)", "(punch)"},
  };
  EXPECT_EQ(rows, expected);
  EXPECT_EQ(SmileyButton(*panel, ":-)")->toolTip(), ":-) Улыбнуться");
  // A smiley without a description has its bare code as the hint.
  EXPECT_EQ(SmileyButton(*panel, "(sun)")->toolTip(), "(sun)");
  // The extra columns start closed: only the main five and the toggle are shown.
  EXPECT_FALSE(panel->ExtraPart()->isVisible());
  EXPECT_EQ(panel->MainPart()->width(), 5 * size);
  EXPECT_EQ(panel->height(), 4 * size + 4);
}

TEST(SmilePicker, ChosenSmileyGoesIntoTheEditAndClosesWithItsNumber) {
  PickerFixture f;
  TSmiles *smiles = f.picker.Smiles();
  f.line->setText("ab");
  // The cursor stands between the two letters, so the result "a:-Db" shows that the smiley goes in
  // at the cursor and leaves the rest of the text alone.
  f.line->setCursorPosition(1);
  ASSERT_TRUE(f.Open());
  // The result is the smiley's index in the table plus 1000: index 7 would give 1007.
  EXPECT_EQ(f.Choose(":-D"), smiles->FindByCode(":-D") + 1000);
  EXPECT_EQ(f.line->text(), "a:-Db");
  EXPECT_FALSE(f.button->Down());

  // Into the rich edit as a picture that reads back as its code; with pictures off
  // as the code itself.
  f.picker.SetEdit(f.rich);
  ASSERT_TRUE(f.Open());
  f.Choose("(beer)");
  // Switched off after "(beer)" is already in: that one remains a picture, a single replacement
  // character in the plain text, while the next smiley arrives as its three characters.
  SetShowSmiles(false);
  ASSERT_TRUE(f.Open());
  f.Choose(":-(");
  QString text;
  GetEditTextRange(f.rich, 0, -1, text);
  EXPECT_EQ(text, "(beer):-(");
  EXPECT_EQ(f.rich->document()->toPlainText(), QString(QChar::ObjectReplacementCharacter) + ":-(");
}

TEST(SmilePicker, ExtraColumnsToggleAndStayOpenForTheNextOpening) {
  PickerFixture f;
  ASSERT_TRUE(f.Open());
  TSmilePanel *panel = f.Panel();
  const int closedWidth = panel->width();
  EXPECT_EQ(panel->ToggleButton()->ImageIndex(), GetResImageIndex("BTN_ARROWS", 4));
  QTest::mouseClick(panel->ToggleButton(), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_TRUE(panel->ShowExtra());
  EXPECT_TRUE(panel->ExtraPart()->isVisible());
  EXPECT_EQ(panel->width(), closedWidth + panel->ExtraPart()->width() + 1);
  // QRect::right() is the last column inside the rectangle, so right() + 1 means that the toggle
  // touches the extra part without a gap.
  EXPECT_EQ(panel->ToggleButton()->geometry().left(), panel->ExtraPart()->geometry().right() + 1);
  EXPECT_EQ(panel->ToggleButton()->ImageIndex(), GetResImageIndex("BTN_ARROWS", 5));
  // The drop-down follows the new width and stays under its button.
  TFormDropDown *form = f.picker.DropDownForm();
  EXPECT_EQ(form->width(), panel->width());
  EXPECT_EQ(form->geometry().topLeft(), f.button->mapToGlobal(QPoint(0, f.button->height())));

  QTest::keyClick(form, Qt::Key_Escape);
  ASSERT_TRUE(f.Gone());
  // The picker keeps the state of the columns after the drop-down has closed, and the next opening
  // starts from it.
  EXPECT_TRUE(f.picker.ShowExtra());
  ASSERT_TRUE(f.Open());
  EXPECT_TRUE(f.Panel()->ExtraPart()->isVisible());
  EXPECT_EQ(f.Panel()->width(), f.picker.DropDownForm()->width());

  // Closed again and dismissed by a press on the button: the next opening starts closed.
  QTest::mouseClick(f.Panel()->ToggleButton(), Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseClick(f.button, Qt::LeftButton, {}, QPoint(5, 5));
  ASSERT_TRUE(f.Gone());
  EXPECT_FALSE(f.picker.ShowExtra());
}

TEST(SmilePicker, OutlivesItsEdit) {
  PickerFixture f;
  // The edit goes away before the picker opens. Edit() must then answer null, and a choice still
  // closes with its number although there is nowhere to insert it.
  delete f.line;
  EXPECT_EQ(f.picker.Edit(), nullptr);
  ASSERT_TRUE(f.Open());
  EXPECT_EQ(f.Choose(":-)"), f.picker.Smiles()->FindByCode(":-)") + 1000);
}

TEST(SmilePicker, ButtonOutlivesThePicker) {
  QWidget host;
  auto *button = new TWTSpeedButton(&host);
  {
    // The inner scope destroys the picker while its button lives on.
    TSmileButton picker;
    picker.SetButton(button);
  }
  EXPECT_FALSE(button->OnClick);
  // Has no expectation of its own: the click just has to pass without calling into the destroyed
  // picker.
  button->Click();
}

}  // namespace
