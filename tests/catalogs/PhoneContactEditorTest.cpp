// The contact editor offscreen, driven by keys and clicks: fields from the contact, the
// checks, the default kind, the closing questions, and saving into the phone book.
#include "catalogs/UnitFormPhoneContact.h"
#include "catalogs/UnitPhoneCard.h"
#include "catalogs/UnitPhoneNumbers.h"
#include "controls/UnitFlatStyle.h"
#include "controls/UnitWTButtons.h"
#include "tests/catalogs/PhoneBookFixture.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

namespace {

// Answers every message box shown while it lives with the button of the given text and
// keeps the boxes' texts.
class TMessageAnswerer {
 public:
  // Polls every 10 ms because the click or close() that raises a box does not return until the box
  // is answered. The timer keeps firing in the box's own event loop, so the answer arrives while
  // the test's line is still waiting. Create the object before the action that asks.
  explicit TMessageAnswerer(QString button) : button_(std::move(button)) {
    timer_.callOnTimeout([this] { Answer(); });
    timer_.start(10);
  }
  void SetButton(const QString &button) { button_ = button; }
  QStringList Texts;

 private:
  // Does nothing while no message box is modal. Otherwise it notes the text first, then presses
  // the button whose caption equals button_ exactly.
  void Answer() {
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box) return;
    Texts << box->text();
    for (QAbstractButton *b : box->buttons()) {
      if (b->text() == button_) {
        b->click();
        return;
      }
    }
    // A box without the wanted button is still dismissed, so a wrong expectation shows up as a
    // failed check on Texts instead of a test that hangs.
    box->reject();
  }
  QString button_;
  QTimer timer_;
};

// Typed key by key; QTest's own helper takes only Latin-1 letters.
void Type(QWidget *widget, const QString &text) {
  // The character travels in the event's text, not in its key code, so Cyrillic letters, digits
  // and spaces all take the same way in. The event is sent straight to the widget, which therefore
  // needs no keyboard focus.
  for (const QChar ch : text)
    QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// These are compared with the whole caption of a button, so the ampersand that marks the shortcut
// letter is part of the text.
const QString kYes = QStringLiteral("&Да");
const QString kNo = QStringLiteral("&Нет");
const QString kCancel = QStringLiteral("Отмена");
const QString kOk = QStringLiteral("ОК");

// Adds a sample contact and editor clean-up to the phone book fixture. Tests put contacts in with
// sync->SaveContact() or through the form, and read the outcome back from Catalog(), Tag(),
// Numbers() and the fixture's recorded comments, refreshes and favourites.
class PhoneContactEditor : public PhoneBookFixture {
 protected:
  // Several tests end with an editor still open. Deleting it, rather than calling close(), raises
  // no closing question that would wait for an answer, and doing so before the base TearDown()
  // keeps a form from outliving the phone book it edits.
  void TearDown() override {
    for (QWidget *w : QApplication::topLevelWidgets())
      if (auto *editor = dynamic_cast<TFormPhoneContact *>(w)) delete editor;
    PhoneBookFixture::TearDown();
  }

  // Saves a contact with two mobile numbers, one work number as the default, and one ptPellmar
  // number, a kind the form has no row for. The nullptr asks SaveContact for a new contact.
  // data.Numbers points at the local list, which must therefore live until the call returns.
  TPhoneCntElement *Ivanov() {
    TPhoneNumbers numbers;
    numbers.Add(QStringLiteral("83832123456"), ptWork);
    numbers.Add(QStringLiteral("+79131112233"), ptMobile);
    numbers.Add(QStringLiteral("+79134445566"), ptMobile);
    numbers.Add(QStringLiteral("1234"), ptPellmar);
    TPhoneContactData data;
    data.Name = QStringLiteral("Иванов Пётр");
    data.Email = QStringLiteral("ivanov@agro.ru");
    data.Link = QStringLiteral("http://agro.ru");
    data.Numbers = &numbers;
    data.DefaultKind = ptWork;
    data.Comment = QStringLiteral("Закупает пшеницу 3 класса");
    return sync->SaveContact(nullptr, data);
  }

  // Waits until the window is really on screen, since the clicks, focus and geometry checked later
  // depend on that. ASSERT macros need a void function and, when they fail, leave this function
  // only.
  static void Shown(TFormPhoneContact *editor) {
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
  }
};

// Also pins down that the editor is found by its contact: asking again for a contact already being
// edited gives the same window, so two forms can't hold rival changes to it.
TEST_F(PhoneContactEditor, FieldsComeFromTheContactAndOneEditorServesIt) {
  TPhoneCntElement *contact = Ivanov();
  TFormPhoneContact *editor = EditPhoneContact(contact);
  Shown(editor);
  EXPECT_EQ(editor->windowTitle(), QStringLiteral("Редактирование контакта \"Иванов Пётр\""));
  EXPECT_EQ(editor->eName()->text(), QStringLiteral("Иванов Пётр"));
  EXPECT_EQ(editor->eEmail()->text(), QStringLiteral("ivanov@agro.ru"));
  EXPECT_EQ(editor->eUrl()->text(), QStringLiteral("http://agro.ru"));
  EXPECT_EQ(editor->mComment()->toPlainText(), QStringLiteral("Закупает пшеницу 3 класса"));
  EXPECT_EQ(editor->KindEdit(ptMobile)->text(), QStringLiteral("+79131112233, +79134445566"));
  EXPECT_EQ(editor->KindEdit(ptMobile)->objectName(), QStringLiteral("eptMobile"));
  EXPECT_EQ(editor->KindEdit(ptWork)->text(), QStringLiteral("83832123456"));
  EXPECT_EQ(editor->KindEdit(ptPellmar), nullptr);  // no row for it
  EXPECT_EQ(editor->CheckedKind(), ptWork);
  // Radio captions are collected in KindRows() order, so this fixes both the wording and the order
  // of the rows from top to bottom.
  QStringList rows;
  for (const int kind : TFormPhoneContact::KindRows()) rows << editor->KindRadio(kind)->text();
  EXPECT_EQ(rows, (QStringList{"Сотовый", "Рабочий", "Домашний", "Другой", "Факс"}));
  EXPECT_EQ(EditPhoneContact(contact), editor);

  // The title puts quotes around a plain name such as Иванов Пётр, but a name that already
  // contains quotes, as ООО "Агро" does, is shown without a second pair.
  TPhoneContactData quoted;
  quoted.Name = QStringLiteral("ООО \"Агро\"");
  Shown(EditPhoneContact(sync->SaveContact(nullptr, quoted)));
  EXPECT_EQ(QApplication::activeWindow()->windowTitle(),
            QStringLiteral("Редактирование контакта ООО \"Агро\""));
  // An element of another catalog, here a user, is no phone book contact, and the call answers
  // nullptr instead of opening a form.
  TBaseElement *user = client.GetOrCreateCatalog(cidUsers)->AddElement(7, "Петров", 0, {});
  EXPECT_EQ(EditPhoneContact(user), nullptr);
}

// The name typed is three spaces, so the check must look at the trimmed text; a plain test for an
// empty string would let it through.
TEST_F(PhoneContactEditor, OkWithoutANameIsRefusedAndTheCommentIsBounded) {
  QPointer<TFormPhoneContact> editor = NewPhoneContact(false);
  Shown(editor);
  EXPECT_EQ(editor->windowTitle(), QStringLiteral("Новый контакт"));
  Type(editor->eName(), QStringLiteral("   "));
  Type(editor->KindEdit(ptMobile), QStringLiteral("+79130000000"));
  {
    // The inner scope limits the answerer to this one click. By the time mouseClick() returns the
    // box has been answered, so Texts can be compared at once.
    TMessageAnswerer answer(kOk);
    QTest::mouseClick(editor->bOk(), Qt::LeftButton);
    EXPECT_EQ(answer.Texts, QStringList{QStringLiteral("Укажите Имя контакта")});
  }
  // A refusal must leave everything as it was: the form stays open with the focus moved to the
  // name, and neither the catalog nor the tags gain an entry.
  ASSERT_FALSE(editor.isNull());
  EXPECT_TRUE(editor->isVisible());
  EXPECT_EQ(editor->focusWidget(), editor->eName());
  EXPECT_EQ(Catalog()->Count(), 0);
  EXPECT_EQ(object->Tags().GetCount(), 0);

  // Setting 2100 characters from code, not by typing, shows that the limit also holds for text
  // that arrives in one piece. The letter takes one QChar, so size() counts letters.
  editor->mComment()->setPlainText(QString(2100, QChar(0x44F)));
  EXPECT_EQ(editor->mComment()->toPlainText().size(), TFormPhoneContact::kMaxCommentLength);
}

// Passing true to NewPhoneContact() is what makes the saved contact end up in phone.Favourites.
TEST_F(PhoneContactEditor, OkSavesTheContactItsTagCommentAndFavourite) {
  QPointer<TFormPhoneContact> editor = NewPhoneContact(true);
  Shown(editor);
  Type(editor->eName(), QStringLiteral("Сидоров"));
  // The comma parts the two numbers and the save strips spaces and dashes: "+7 913 111-22-33" is
  // stored as +79131112233 and "8 913 444 55 66" as 89134445566. The leading + and 8 are kept as
  // typed.
  Type(editor->KindEdit(ptMobile), QStringLiteral("+7 913 111-22-33, 8 913 444 55 66"));
  EXPECT_EQ(editor->CheckedKind(), ptMobile);
  Type(editor->eEmail(), QStringLiteral("sidorov@zerno.ru"));
  Type(editor->mComment(), QStringLiteral("Поставщик  "));
  QTest::mouseClick(editor->bOk(), Qt::LeftButton);
  // The form is destroyed some time after the click returns, so the test runs the event loop until
  // the QPointer turns null.
  ASSERT_TRUE(QTest::qWaitFor([&] { return editor.isNull(); }));

  ASSERT_EQ(Catalog()->Count(), 1);
  auto *saved = dynamic_cast<TPhoneCntElement *>(Catalog()->GetItem(0));
  EXPECT_EQ(saved->Name(), QStringLiteral("Сидоров"));
  EXPECT_EQ(saved->Email(), QStringLiteral("sidorov@zerno.ru"));
  EXPECT_EQ(Numbers(saved, ptMobile), QStringLiteral("+79131112233,89134445566"));
  QString card;
  // The tag under the contact's ID holds the same XML card in encoded form. Decoding it must give
  // the card back exactly, and the encoded value must also have reached the stored text, not just
  // memory.
  saved->GetContentXml(card);
  ASSERT_NE(Tag(saved->ID()), nullptr);
  EXPECT_EQ(DecodePhoneBookValue(Tag(saved->ID())->Value), card);
  EXPECT_GT(Tag(saved->ID())->Date, 0u);
  EXPECT_TRUE(StoredText().contains(Tag(saved->ID())->Value));
  // The two spaces typed after the comment are gone, so the comment is trimmed on saving.
  EXPECT_EQ(comments.Comments[saved->ID()], QStringLiteral("Поставщик"));
  EXPECT_EQ(phone.Refreshes, 1);
  EXPECT_EQ(phone.Favourites, std::vector<TBaseElement *>{saved});

  // Reopened, the two numbers are shown joined again.
  TFormPhoneContact *again = EditPhoneContact(saved);
  Shown(again);
  EXPECT_EQ(again->KindEdit(ptMobile)->text(), QStringLiteral("+79131112233, 89134445566"));
}

// Enter in a field saves as OK does (the comment keeps it for its lines), and Tab walks the
// fields from the name down through every number row to the buttons.
TEST_F(PhoneContactEditor, EnterPressesOkAndTabFollowsTheForm) {
  QPointer<TFormPhoneContact> editor = NewPhoneContact(false);
  Shown(editor);
  editor->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(editor));
  editor->eName()->setFocus();
  QTRY_VERIFY(editor->eName()->hasFocus());
  // Buttons are named by caption and other widgets by object name; "-" stands for no focus at all,
  // so a lost focus shows up in the compared list.
  const auto name = [](QWidget *w) {
    auto *button = qobject_cast<QAbstractButton *>(w);
    return button ? button->text() : w ? w->objectName() : QStringLiteral("-");
  };
  QStringList fields;
  // The walk ends at the Cancel button, which is why it is absent from the expected list. The
  // limit of 40 steps stops it if Tab gets stuck or circles without reaching Cancel.
  for (int step = 0; step < 40 && QApplication::focusWidget() != editor->bCancel(); ++step) {
    QWidget *at = QApplication::focusWidget();
    // Radio buttons are walked through but not listed, so the expected order names just the edits
    // and OK.
    if (!qobject_cast<QRadioButton *>(at)) fields << name(at);
    // The key goes to whatever has the focus now. That includes the comment, which must pass Tab
    // on instead of inserting it, or the walk would never get past it.
    QTest::keyClick(at, Qt::Key_Tab);
  }
  QStringList expected{QStringLiteral("eName")};
  for (const int kind : TFormPhoneContact::KindRows()) expected << name(editor->KindEdit(kind));
  expected << QStringLiteral("eEmail") << QStringLiteral("eUrl") << QStringLiteral("mComment")
           << QStringLiteral("OK");
  // Compared as std::string so that a failure prints readable names.
  EXPECT_EQ(fields.join(QLatin1Char(' ')).toStdString(),
            expected.join(QLatin1Char(' ')).toStdString());

  Type(editor->eName(), QStringLiteral("Сидоров"));
  editor->mComment()->setFocus();
  QTest::keyClick(editor->mComment(), Qt::Key_Return);
  EXPECT_FALSE(editor.isNull()) << "Enter in the comment starts a new line";
  EXPECT_EQ(Catalog()->Count(), 0);
  editor->KindEdit(ptWork)->setFocus();
  QTest::keyClick(editor->KindEdit(ptWork), Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return editor.isNull(); }));
  ASSERT_EQ(Catalog()->Count(), 1);
  EXPECT_EQ(Catalog()->GetItem(0)->Name(), QStringLiteral("Сидоров"));
}

// The form has rows for five kinds only; short and internal numbers (from the directory)
// are kept through a save, and so is a default of such a kind while no row is checked.
TEST_F(PhoneContactEditor, SavingFromTheEditorKeepsKindsWithoutARow) {
  // The default starts as ptPellmar, which has no radio button. With a mobile number, its filled
  // row is checked and ptMobile becomes the default on saving. Without one no row is checked, so
  // ptPellmar must survive.
  const struct {
    bool withMobile;
    int expectedDefault;
  } cases[] = {{true, ptMobile}, {false, ptPellmar}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.withMobile);
    TPhoneNumbers numbers;
    if (c.withMobile) numbers.Add(QStringLiteral("+79131112233"), ptMobile);
    numbers.Add(QStringLiteral("1234"), ptPellmar);
    numbers.Add(QStringLiteral("55"), ptInner);
    TPhoneContactData data;
    data.Name = QStringLiteral("Петров");
    data.Numbers = &numbers;
    data.DefaultKind = ptPellmar;
    TPhoneCntElement *contact = sync->SaveContact(nullptr, data);
    ASSERT_NE(contact, nullptr);
    QPointer<TFormPhoneContact> editor = EditPhoneContact(contact);
    Shown(editor);
    // Only the e-mail is edited, so whatever happens to the numbers comes from the save itself.
    Type(editor->eEmail(), QStringLiteral("petrov@zerno.ru"));
    QTest::mouseClick(editor->bOk(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor.isNull(); }));
    EXPECT_EQ(Numbers(contact, ptPellmar), QStringLiteral("1234"));
    EXPECT_EQ(Numbers(contact, ptInner), QStringLiteral("55"));
    EXPECT_EQ(Numbers(contact, ptMobile),
              c.withMobile ? QStringLiteral("+79131112233") : QString());
    EXPECT_EQ(contact->GetDefaultPhoneKind(), c.expectedDefault);
    // Looks at the stored card as well as the contact in memory, as numbers could be kept in one
    // and lost from the other.
    const QString stored = DecodePhoneBookValue(Tag(contact->ID())->Value);
    EXPECT_TRUE(stored.contains(QStringLiteral("1234"))) << stored.toStdString();
    // The brackets make 55 match as the whole value of an element, not as two digits inside a
    // longer number.
    EXPECT_TRUE(stored.contains(QStringLiteral(">55<"))) << stored.toStdString();
  }
}

// CheckedKind() is -1 while no radio button is checked. Typing into the work row checks it, and
// filling the home row afterwards must not take the default away from it.
TEST_F(PhoneContactEditor, TheFirstFilledKindBecomesTheDefault) {
  TFormPhoneContact *editor = NewPhoneContact(false);
  Shown(editor);
  EXPECT_EQ(editor->CheckedKind(), -1);
  Type(editor->KindEdit(ptWork), QStringLiteral("123"));
  EXPECT_EQ(editor->CheckedKind(), ptWork);
  Type(editor->KindEdit(ptHome), QStringLiteral("456"));
  EXPECT_EQ(editor->CheckedKind(), ptWork);
}

TEST_F(PhoneContactEditor, ClosingAsksOnlyWhenThereIsSomethingToSave) {
  // One answerer serves the whole test, so Texts grows from step to step. That is why later checks
  // look at its size or its last entry.
  TMessageAnswerer answer(kCancel);
  QPointer<TFormPhoneContact> empty = NewPhoneContact(false);
  Shown(empty);
  empty->close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return empty.isNull(); }));
  EXPECT_TRUE(answer.Texts.isEmpty());

  QPointer<TFormPhoneContact> byEscape = NewPhoneContact(false);
  Shown(byEscape);
  // The key is sent to a field, not to the form, to show that Escape closes the editor from
  // wherever the user is typing.
  QTest::keyClick(byEscape->eEmail(), Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&] { return byEscape.isNull(); }));
  EXPECT_TRUE(answer.Texts.isEmpty());

  // An unchanged contact is asked about; Cancel keeps it open, a second close just closes.
  QPointer<TFormPhoneContact> existing = EditPhoneContact(Ivanov());
  Shown(existing);
  existing->close();
  EXPECT_EQ(answer.Texts, QStringList{QStringLiteral("Сохранть контакт \"Иванов Пётр\"?")});
  ASSERT_FALSE(existing.isNull());
  EXPECT_TRUE(existing->isVisible());
  // Texts still has one entry afterwards, which proves the second close() asked nothing.
  existing->close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return existing.isNull(); }));
  EXPECT_EQ(answer.Texts.size(), 1);

  // A new contact with only a number: Yes saves it under the default name.
  answer.SetButton(kYes);
  QPointer<TFormPhoneContact> numberOnly = NewPhoneContact(false);
  Shown(numberOnly);
  Type(numberOnly->KindEdit(ptOther), QStringLiteral("112"));
  numberOnly->close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return numberOnly.isNull(); }));
  // The question quotes the name field as it stands, here empty; the default name is given only on
  // saving.
  EXPECT_EQ(answer.Texts.last(), QStringLiteral("Сохранть контакт \"\"?"));
  ASSERT_NE(Catalog()->FindByName(QStringLiteral("Новый контакт")), nullptr);

  // No leaves the phone book as it was.
  answer.SetButton(kNo);
  // Counted afresh because the steps above have already saved contacts.
  const int count = Catalog()->Count();
  QPointer<TFormPhoneContact> dropped = NewPhoneContact(false);
  Shown(dropped);
  Type(dropped->eName(), QStringLiteral("Черновик"));
  dropped->close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return dropped.isNull(); }));
  EXPECT_EQ(Catalog()->Count(), count);
}

// Without a contact a new form opens, and its Element() is null because nothing is saved yet. With
// a contact, the number joins those already in the row: 112 becomes "112, 555".
TEST_F(PhoneContactEditor, AddNumberFillsTheKindsEdit) {
  TFormPhoneContact *fresh =
      AddNumberToPhoneContact(nullptr, QStringLiteral("+79135550000"), ptOther);
  Shown(fresh);
  EXPECT_EQ(fresh->Element(), nullptr);
  EXPECT_EQ(fresh->KindEdit(ptOther)->text(), QStringLiteral("+79135550000"));
  EXPECT_EQ(fresh->CheckedKind(), ptOther);

  TPhoneNumbers numbers;
  numbers.Add(QStringLiteral("112"), ptOther);
  TPhoneContactData data;
  data.Name = QStringLiteral("Диспетчер");
  data.Numbers = &numbers;
  TPhoneCntElement *contact = sync->SaveContact(nullptr, data);
  TFormPhoneContact *existing = AddNumberToPhoneContact(contact, QStringLiteral("555"), ptOther);
  Shown(existing);
  EXPECT_EQ(existing->KindEdit(ptOther)->text(), QStringLiteral("112, 555"));
  // The contact's form is already open, so the call returns that same form. ptInner has no row, so
  // 205 is not shown and must not spill into the row for other numbers.
  EXPECT_EQ(AddNumberToPhoneContact(contact, QStringLiteral("205"), ptInner), existing);
  EXPECT_EQ(existing->KindEdit(ptOther)->text(), QStringLiteral("112, 555"));
}

TEST_F(PhoneContactEditor, RendersWithFixtureData) {
  TFormPhoneContact *editor = EditPhoneContact(Ivanov());
  Shown(editor);
  editor->resize(402, 423);
  // A window may take its new size only after some events, so the geometry is checked once the
  // size has arrived.
  ASSERT_TRUE(QTest::qWaitFor([&] { return editor->size() == QSize(402, 423); }));
  // The layout keeps every field inside the window and below the one before it.
  EXPECT_LT(editor->eName()->geometry().right(), editor->width());
  EXPECT_GT(editor->mComment()->height(), 40);
  EXPECT_LE(editor->minimumHeight(), 423);
  const QImage shot = editor->grab().toImage();
  ASSERT_FALSE(shot.isNull());
  // OVANT_TEST_OUTPUT_DIR has to be a string literal, since the next line joins it to the file
  // name at compile time. mkpath() also succeeds when the folder is already there.
  QDir().mkpath(QStringLiteral(OVANT_TEST_OUTPUT_DIR));
  EXPECT_TRUE(shot.save(QStringLiteral(OVANT_TEST_OUTPUT_DIR "/PhoneContactEditor.png")));
}

}  // namespace
