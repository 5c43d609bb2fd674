// The terminal's dialog for real: the input box asks its completion handler whether to
// close, the message box answers with its buttons, and a box shown without being modal
// closes when another window takes the activation unless its owner holds it open.
#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>
#include <QTimer>
#include <stdexcept>

#include "terminal/widgets/UnitFormDialog.h"
#include "tests/controls/ControlsTestSupport.h"

using testsupport::WaitFor;

namespace {

// activateWindow only asks for the activation, which arrives later through events, so the result
// is waited for.
bool Activate(QWidget &window) {
  window.activateWindow();
  return WaitFor([&] { return QApplication::activeWindow() == &window; });
}

// A closed dialog frees itself from the event loop.
bool Gone(const QPointer<TFormDialog> &dialog) {
  return WaitFor([&] {
    // Deferred deletions are delivered by hand, so the wait does not depend on control returning
    // to an outer event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return dialog.isNull();
  });
}

// Two top-level windows stand around the dialog: its owner, and another one that a test activates
// to take the activation away.
class FormDialogTest : public testing::Test {
 protected:
  void SetUp() override {
    owner.setGeometry(100, 100, 600, 400);
    owner.show();
    other.setGeometry(750, 100, 200, 200);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
  }
  void TearDown() override {
    // Held open, the dialog does not react to losing the activation while it is torn down. If it
    // has already freed itself the pointer is null and both steps do nothing.
    if (dialog) dialog->SetKeepOpen(true);
    delete dialog.data();
  }

  // An input box shown as the terminal shows it: not modal, and active.
  void ShowInput(TDialogCompleteEvent handler) {
    dialog = new TFormDialog(&owner);
    closes = 0;
    dialog->OnClose = [this](TFormDialog *) { ++closes; };
    dialog->SetupInput(QStringLiteral("Введите название фильтра"), QStringLiteral("Пшеница"),
                       std::move(handler), &data);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    // The dialog closes on losing the activation, so it must have had it first; otherwise the
    // tests on deactivation would have nothing to lose.
    ASSERT_TRUE(Activate(*dialog));
  }

  QWidget owner;
  QWidget other;
  // Becomes null when the dialog deletes itself, which is how Gone() sees it and how TearDown
  // avoids a second delete.
  QPointer<TFormDialog> dialog;
  int data = 42;
  int closes = 0;
};

TEST_F(FormDialogTest, InputBoxLaysOutItsEditAndDefaultButton) {
  ShowInput({});
  TFSEdit *edit = dialog->Edit();
  EXPECT_EQ(edit->geometry().topLeft(), QPoint(6, 6));
  EXPECT_EQ(edit->width(), 280);
  EXPECT_EQ(edit->maxLength(), 255);
  EXPECT_EQ(edit->selectedText(), QStringLiteral("Пшеница"));
  // The 280 wide edit with a margin of 6 on each side: 6 + 280 + 6 = 292.
  EXPECT_EQ(dialog->width(), 292);
  QPushButton *ok = dialog->FirstButton();
  EXPECT_EQ(ok->text(), QStringLiteral("Ок"));
  EXPECT_TRUE(ok->isDefault());
  // QRect::bottom() is the last row inside the rectangle, so + 1 steps below the edit and + 6 adds
  // the gap.
  EXPECT_EQ(ok->y(), edit->geometry().bottom() + 1 + 6);
  EXPECT_EQ(ok->height(), edit->height() + 3);
  // Allows for rounding when the space left over is odd. A button 75 wide leaves 217, so x is 108
  // and its middle 108 + 37 = 145, one less than 146. A button 80 wide leaves 212 and its middle
  // is exactly 146.
  EXPECT_EQ(ok->x() + ok->width() / 2, 292 / 2 - (292 - ok->width()) % 2);
  EXPECT_EQ(dialog->height(), ok->geometry().bottom() + 1 + 6);
}

TEST_F(FormDialogTest, CompletionHandlerDecidesWhetherTheInputBoxCloses) {
  int calls = 0;
  bool allow = false;
  bool keptOpenMeanwhile = false;
  // The handler captures by reference, so setting allow later changes the answer of the same
  // handler for the second attempt.
  ShowInput([&](void *userData, TFormDialog *sender, bool &close) {
    ++calls;
    EXPECT_EQ(userData, &data);
    EXPECT_EQ(sender->Edit()->text(), QStringLiteral("Пшеница 3"));
    keptOpenMeanwhile = sender->KeepOpen();
    close = allow;
  });
  // The whole text is selected when the box opens, so typing at once would replace it. End drops
  // the selection and " 3" is appended.
  QTest::keyClick(dialog->Edit(), Qt::Key_End);
  QTest::keyClicks(dialog->Edit(), QStringLiteral(" 3"));
  QTest::mouseClick(dialog->FirstButton(), Qt::LeftButton);
  EXPECT_EQ(calls, 1);
  // The box holds itself open while the handler runs and lets go afterwards, so KeepOpen() is true
  // inside the handler and false again here.
  EXPECT_TRUE(keptOpenMeanwhile);
  EXPECT_TRUE(dialog->isVisible()) << "the handler said no";
  EXPECT_FALSE(dialog->KeepOpen());
  EXPECT_EQ(closes, 0);

  allow = true;
  QTest::keyClick(dialog->Edit(), Qt::Key_Return);  // the default button
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(Gone(dialog));
}

TEST_F(FormDialogTest, LosingTheActivationClosesWithoutAskingTheHandler) {
  int calls = 0;
  ShowInput([&](void *, TFormDialog *, bool &) { ++calls; });
  other.show();
  ASSERT_TRUE(Activate(other));
  EXPECT_TRUE(Gone(dialog));
  EXPECT_EQ(calls, 0);
  // OnClose is still called once: the owner learns of the closing although the completion handler
  // was not asked.
  EXPECT_EQ(closes, 1);
}

TEST_F(FormDialogTest, KeptOpenItStaysUntilReleasedWhileInactive) {
  ShowInput({});
  dialog->SetKeepOpen(true);
  other.show();
  ASSERT_TRUE(Activate(other));
  QTest::qWait(50);  // what the dialog would do with the deactivation it has had
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(dialog->isVisible());
  // Released while it is active again, it stays.
  ASSERT_TRUE(Activate(*dialog));
  dialog->SetKeepOpen(false);
  EXPECT_TRUE(dialog->isVisible());
  // Released while another window is active, it goes.
  dialog->SetKeepOpen(true);
  ASSERT_TRUE(Activate(other));
  // The deactivation passed while the box was held, so no further event will close it; letting go
  // has to notice that the box is inactive.
  dialog->SetKeepOpen(false);
  EXPECT_TRUE(Gone(dialog));
}

TEST_F(FormDialogTest, HandlerThatKeepsTheBoxOpenFromTheBackgroundStillClosesIt) {
  // The handler refuses to close but leaves another window active. When the hold ends after the
  // handler, the box is inactive and goes, just as one released in the background does.
  ShowInput([&](void *, TFormDialog *sender, bool &close) {
    other.show();
    ASSERT_TRUE(Activate(other));
    EXPECT_TRUE(sender->isVisible()) << "held open while the handler runs";
    close = false;
  });
  QTest::mouseClick(dialog->FirstButton(), Qt::LeftButton);
  EXPECT_TRUE(Gone(dialog));
}

TEST_F(FormDialogTest, HandlerThatRaisesStillClosesTheBox) {
  ShowInput([](void *, TFormDialog *, bool &) { throw std::runtime_error("имя занято"); });
  QTest::mouseClick(dialog->FirstButton(), Qt::LeftButton);
  // The exception must not escape into Qt's event handling. The box has closed by the time the
  // click returns, as if the handler had agreed.
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(Gone(dialog));
}

TEST_F(FormDialogTest, EscapeClosesAndF1AsksForHelpOnTheSubject) {
  ShowInput({});
  QStringList subjects;
  dialog->HelpSubject = QStringLiteral("terminal/filters.html");
  dialog->OnHelp = [&](TFormDialog *, const QString &subject) { subjects << subject; };
  QTest::keyClick(dialog->Edit(), Qt::Key_F1);
  EXPECT_EQ(subjects, QStringList{QStringLiteral("terminal/filters.html")});
  // Press and release are sent apart to show which of them closes. A closing on the press would
  // leave the release to whatever window comes next.
  QTest::keyPress(dialog->Edit(), Qt::Key_Escape);
  EXPECT_TRUE(dialog->isVisible()) << "only the key's release closes";
  QTest::keyRelease(dialog->Edit(), Qt::Key_Escape);
  EXPECT_TRUE(Gone(dialog));
}

// Runs the message box modally and clicks the chosen button once it shows.
int Answer(TFormDialog *box, int button) {
  // exec() blocks until the box is answered, so the click is queued beforehand and runs inside
  // exec's own loop. With the box as context, the timer is dropped if the box is gone.
  QTimer::singleShot(0, box, [box, button] {
    QTest::mouseClick(button == 1 ? box->FirstButton() : box->SecondButton(), Qt::LeftButton);
  });
  return box->exec();
}

TEST_F(FormDialogTest, MessageBoxAnswersWithItsButtons) {
  for (int button : {1, 2}) {
    SCOPED_TRACE(button);
    dialog = new TFormDialog(&owner);
    dialog->SetupMessage(QStringLiteral("Заявка"), QStringLiteral("Снять заявку?"),
                         QStringLiteral("Отмена"), QStringLiteral("Да"));
    // The cancel caption is passed to SetupMessage before the confirming one, yet the confirming
    // button is the first: it stands on the left, is the default and answers Accepted.
    QPushButton *yes = dialog->FirstButton();
    QPushButton *cancel = dialog->SecondButton();
    EXPECT_EQ(dialog->width(), 230);
    EXPECT_TRUE(yes->isDefault());
    EXPECT_EQ(yes->y(), dialog->Label()->geometry().bottom() + 1 + 6);
    EXPECT_EQ(cancel->y(), yes->y());
    EXPECT_EQ(cancel->x(), yes->geometry().right() + 1 + 6);
    // The pair is centred: as far from the left as the right one is from the right.
    EXPECT_LE(std::abs(yes->x() - (230 - cancel->geometry().right() - 1)), 1);
    EXPECT_EQ(dialog->height(), yes->geometry().bottom() + 1 + 6);
    EXPECT_EQ(Answer(dialog, button), button == 1 ? QDialog::Accepted : QDialog::Rejected);
    EXPECT_TRUE(Gone(dialog));
  }
}

TEST_F(FormDialogTest, MessageBoxGrowsWithItsTextAndKeepsOrdinaryButtons) {
  dialog = new TFormDialog(&owner);
  const QString text = QStringLiteral(
      "Заявка не может быть выставлена: срок её действия уже истёк.\nПродлите её и повторите.");
  dialog->SetupMessage(QStringLiteral("Ошибка"), text, QString(), QStringLiteral("ОК"));
  const QLabel *label = dialog->Label();
  // 218 is the label's share of the ordinary 230 wide box, 230 - 2 * 6. A wider label must widen
  // the box, keeping the same margins.
  ASSERT_GT(label->width(), 218);
  EXPECT_EQ(dialog->width(), label->width() + 12);
  // An empty cancel caption means no second button at all, so callers have to expect null here.
  EXPECT_EQ(dialog->SecondButton(), nullptr);
  QPushButton *ok = dialog->FirstButton();
  EXPECT_LE(std::abs(ok->x() + ok->width() / 2 - dialog->width() / 2), 1);
  EXPECT_EQ(ok->height(), QFontMetrics(label->font()).height() + 12);
  // Closed by Esc it answers as its cancel would.
  QTimer::singleShot(0, dialog, [this] { QTest::keyRelease(dialog->FirstButton(), Qt::Key_Escape); });
  // Rejected is returned even without a cancel button, so a caller cannot mistake Esc for consent.
  EXPECT_EQ(dialog->exec(), QDialog::Rejected);
}

TEST_F(FormDialogTest, CentresOverItsOwnerButNotPastTheLeftEdge) {
  dialog = new TFormDialog(&owner);
  dialog->SetupMessage(QStringLiteral("Заявка"), QStringLiteral("Готово"), QString(),
                       QStringLiteral("ОК"));
  dialog->CenterOnOwner();
  const QRect o = owner.frameGeometry();
  const QRect d = dialog->frameGeometry();
  EXPECT_LE(std::abs(d.center().x() - o.center().x()), 1);
  EXPECT_LE(std::abs(d.center().y() - o.center().y()), 1);

  // The owner's middle is now at about 50, so a box 230 wide would start near -65. Its left edge
  // is held at 10 instead.
  owner.setGeometry(0, 100, 100, 400);
  dialog->CenterOnOwner();
  EXPECT_EQ(dialog->frameGeometry().left(), 10);
}

}  // namespace
