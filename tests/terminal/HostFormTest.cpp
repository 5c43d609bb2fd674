// The non-MDI host window: its keys, its closing and the result of a sent request.
#include <QAbstractButton>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "connection/UnitJobs.h"
#include "terminal/widgets/UnitFormNotMDI.h"
#include "tests/core/widgets/WidgetTestSupport.h"

namespace {

// Hosts a frame with a line edit and a button in a TFormNotMDI, and checks which keys press the
// default button, what closes the window and what JobDone does with a finished job. Keys go to the
// focused edit, so a counted click shows that the window acted on them. A closed window is freed
// by deferred deletion, so a test asks Gone whether it still exists. The edit and button pointers
// may be used only while it does.
struct Host {
  Host() {
    form = new TFormNotMDI(&owner);
    auto *frame = new QWidget;
    auto *layout = new QVBoxLayout(frame);
    edit = new QLineEdit(frame);
    button = new QPushButton(QStringLiteral("Записать"), frame);
    layout->addWidget(edit);
    layout->addWidget(button);
    form->SetFrame(frame);
    form->SetDefaultButton(button);
    QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
    form->show();
    edit->setFocus();
  }
  QWidget owner;
  QPointer<TFormNotMDI> form;
  QLineEdit *edit = nullptr;
  QPushButton *button = nullptr;
  int clicks = 0;
};

bool Gone(const QPointer<TFormNotMDI> &form) {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return form.isNull();
}

TEST(HostForm, KeysReachTheWindowBeforeTheFrame) {
  Host host;
  QTest::keyClick(host.edit, Qt::Key_Return);
  EXPECT_EQ(host.clicks, 0) << "Enter alone is the field's";
  // The main and the keypad Enter both count, and Shift beside Ctrl does not hinder the default
  // handler.
  QTest::keyClick(host.edit, Qt::Key_Return, Qt::ControlModifier);
  QTest::keyClick(host.edit, Qt::Key_Enter, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(host.clicks, 2);
  host.button->setEnabled(false);
  QTest::keyClick(host.edit, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(host.clicks, 2) << "a disabled button is not pressed";
  QTest::keyClicks(host.edit, QStringLiteral("ab"));
  EXPECT_EQ(host.edit->text(), QStringLiteral("ab"));
  QTest::keyClick(host.edit, Qt::Key_Escape);
  EXPECT_TRUE(Gone(host.form)) << "Escape closes and the window frees itself";
}

TEST(HostForm, ReplacedHandlersDecideKeysAndClosing) {
  Host host;
  int closes = 0;
  // A set handler takes the place of the built-in key handling, so Escape no longer closes the
  // window unless the handler does it.
  host.form->OnKeyDown = [](TFormNotMDI *form, QKeyEvent *event) {
    // The new request's window: Ctrl+Enter with Ctrl alone, Escape does nothing.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::ControlModifier) {
      form->DefaultButton()->click();
      event->accept();
    }
  };
  host.form->OnClose = [&closes](TFormNotMDI *form, QCloseEvent *) {
    ++closes;
    form->hide();
  };
  // Of these three keys only the last passes the handler: Ctrl+Shift is not equal to
  // ControlModifier, hence one click.
  QTest::keyClick(host.edit, Qt::Key_Escape);
  QTest::keyClick(host.edit, Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
  QTest::keyClick(host.edit, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(host.clicks, 1);
  EXPECT_FALSE(Gone(host.form));
  host.form->close();
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(Gone(host.form)) << "the creator keeps the window";
  EXPECT_FALSE(host.form->isVisible());
}

TEST(HostForm, JobDoneClosesOnSuccessAndOtherwiseTellsAndReenables) {
  {
    Host host;
    TGroupOfJobs sent;
    // A job without an error set counts as done well.
    sent.AddJob(std::make_unique<TJob>());
    host.form->JobDone(&sent);
    EXPECT_TRUE(Gone(host.form)) << "a success closes without a word";
  }
  {
    Host host;
    // Puts the button in the state of a request under way, so that JobDone has something to enable
    // again.
    host.button->setEnabled(false);
    TGroupOfJobs failed;
    failed.AddJob(std::make_unique<TJob>());
    failed.SetError(esServer, 12, QStringLiteral("нет места"));
    QString told;
    // Set up before JobDone, whose message box is modal and holds the call until it is answered.
    WhenModal([&told](QWidget *dialog) {
      auto *box = qobject_cast<QMessageBox *>(dialog);
      ASSERT_NE(box, nullptr);
      told = box->text();
      box->buttons().value(0)->click();
    });
    host.form->JobDone(&failed);
    EXPECT_EQ(told, QStringLiteral("Не удалось отправить заявку. \r\nОшибка \"%1\"")
                        .arg(failed.GetErrorText()));
    // Without this, two empty error texts would also satisfy the comparison above.
    EXPECT_FALSE(failed.GetErrorText().isEmpty());
    EXPECT_FALSE(Gone(host.form));
    EXPECT_TRUE(host.button->isEnabled());
  }
  // A plain job failing with kind "none" is a failure, never a silent success.
  TJob plain;
  plain.SetError(esNone, 5, QStringLiteral("обрыв"));
  // Starts as true so that the false below must come from JobDoneText.
  bool close = true;
  EXPECT_EQ(TFormNotMDI::JobDoneText(plain, close),
            QStringLiteral("Не удалось отправить заявку. \r\nОшибка \"обрыв\""));
  EXPECT_FALSE(close);
}

}  // namespace
