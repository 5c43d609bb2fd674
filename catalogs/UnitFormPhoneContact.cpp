/*
 * Builds and runs the window that edits one phone-book contact: its name, numbers by kind, e-mail,
 * link and comment. The free functions at the end open it, either on an existing contact, whose
 * data is loaded before the window shows, or empty for a new one. Saving goes through the
 * phone-book sync, after OK or after a Yes to the question asked on closing. The flag decided_
 * links these paths: once it is set, closing asks nothing more. Open editors are kept in a list of
 * weak pointers, so a contact that is already being edited gets its window back instead of a
 * second one.
 */
#include "catalogs/UnitFormPhoneContact.h"

#include "catalogs/UnitCatalogPhones.h"
#include "catalogs/UnitCommentText.h"
#include "catalogs/UnitPhoneBook.h"
#include "catalogs/UnitPhoneBookLinks.h"
#include "catalogs/UnitPhoneNumbers.h"
#include "controls/UnitFlatStyle.h"
#include "controls/UnitWTButtons.h"
#include "core/UnitErrorGuard.h"
#include "core/widgets/UnitExDialogs.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScreen>

#include <vector>

namespace {

constexpr int kDesignWidth = 402;
constexpr int kDesignHeight = 423;
constexpr int kFirstRowTop = 4;
constexpr int kRowGap = 6;
constexpr int kMargin = 8;  // the e-mail label's left, the measure of the other gaps
constexpr int kButtonGap = 4;
constexpr int kButtonWidth = 90;
constexpr int kMinHeightBelowRows = 190;

const QString kNewContactCaption = QStringLiteral("Новый контакт");

// The editors open now; an editor leaves the list when it is freed.
std::vector<QPointer<TFormPhoneContact>> &OpenEditors() {
  static std::vector<QPointer<TFormPhoneContact>> editors;  // GUI thread only
  return editors;
}

// Held weakly: if the owner is destroyed the pointer reads null, and the next editor is simply
// made without a parent.
QPointer<QWidget> &EditorOwner() {
  static QPointer<QWidget> owner;  // GUI thread only
  return owner;
}

// Adds quotes only when the text has none of its own, so they never nest: Anna becomes "Anna",
// while The "Old" office stays as it is.
QString Quoted(const QString &text) {
  return text.contains(QLatin1Char('"')) ? text : QLatin1Char('"') + text + QLatin1Char('"');
}

void BringToFront(QWidget &form) {
  if (form.isMinimized()) {
    form.showNormal();
  } else if (form.isHidden()) {
    form.show();
  }
  form.raise();
  form.activateWindow();
}

// Freed editors read as null here and are skipped. An editor for a new contact has no element
// until it is saved, so the argument must not be null, or it would match such an editor.
TFormPhoneContact *FindEditor(const TPhoneCntElement *element) {
  for (const auto &editor : OpenEditors())
    if (editor && editor->Element() == element) return editor.data();
  return nullptr;
}

TFormPhoneContact *CreateEditor() {
  auto *editor = new TFormPhoneContact(EditorOwner().data());  // frees itself when closed
  auto &editors = OpenEditors();
  // Entries of freed editors stay in the list as null pointers until the next editor is made;
  // dropping them here keeps the list from growing.
  std::erase_if(editors, [](const QPointer<TFormPhoneContact> &p) { return p.isNull(); });
  editors.emplace_back(editor);
  return editor;
}

}  // namespace

// The order here is the order of the rows on screen, and also the order in which numbers are read
// back when the contact is saved.
const std::array<int, TFormPhoneContact::kKindRowCount> &TFormPhoneContact::KindRows() {
  static const std::array<int, kKindRowCount> rows{ptMobile, ptWork, ptHome, ptOther, ptFax};
  return rows;
}

TFormPhoneContact::TFormPhoneContact(QWidget *owner) : QWidget(owner, Qt::Window) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(kNewContactCaption);
  resize(kDesignWidth, kDesignHeight);
  FormCreate();
}

TFormPhoneContact::~TFormPhoneContact() = default;

// Makes the controls once, from the constructor. Only the heights and the vertical places of the
// number rows are settled here; the rest of the geometry is left to FormResize, which runs at the
// end and again on each resize.
void TFormPhoneContact::FormCreate() {
  Panel7_ = new QWidget(this);
  QFont bold = Panel7_->font();
  bold.setBold(true);
  Panel7_->setFont(bold);
  lName_ = new QLabel(QStringLiteral("Название"), Panel7_);
  eName_ = new TFSEdit(Panel7_);
  eName_->setObjectName(QStringLiteral("eName"));

  PanelPhones_ = new QWidget(this);
  PanelComment_ = new QWidget(this);
  lEmail_ = new QLabel(QStringLiteral("E-mail"), PanelComment_);
  eEmail_ = new TFSEdit(PanelComment_);
  eEmail_->setObjectName(QStringLiteral("eEmail"));
  lUrl_ = new QLabel(QStringLiteral("Ссылка"), PanelComment_);
  eUrl_ = new TFSEdit(PanelComment_);
  eUrl_->setObjectName(QStringLiteral("eUrl"));
  lComment_ = new QLabel(QStringLiteral("Комментарий"), PanelComment_);
  mComment_ = new QPlainTextEdit(PanelComment_);
  mComment_->setObjectName(QStringLiteral("mComment"));
  mComment_->setTabChangesFocus(true);  // Tab leaves the comment like every other field
  // Cutting the text fires textChanged again from inside the handler; the second pass finds the
  // text within the limit and stops there.
  connect(mComment_, &QPlainTextEdit::textChanged, this, [this] {
    const QString text = mComment_->toPlainText();
    if (text.size() > kMaxCommentLength) mComment_->setPlainText(text.left(kMaxCommentLength));
  });

  Panel2_ = new QWidget(this);
  bOk_ = new TWTButton(Panel2_);
  bOk_->setText(QStringLiteral("OK"));
  bOk_->setDefault(true);
  connect(bOk_, &QPushButton::clicked, this, [this] {
    GuardBoundary(
        "TFormPhoneContact.bOkClick", [this] { bOkClick(); }, this);
  });
  bCancel_ = new TWTButton(Panel2_);
  bCancel_->setText(QStringLiteral("Отмена"));
  connect(bCancel_, &QPushButton::clicked, this, [this] {
    GuardBoundary(
        "TFormPhoneContact.OnEvent", [this] { OnEvent(bCancel_); }, this);
  });

  int top = kFirstRowTop;
  int widestRadio = 0;
  for (int i = 0; i < kKindRowCount; ++i) {
    TKindRow &row = rows_[std::size_t(i)];
    row.Kind = KindRows()[std::size_t(i)];
    QString text, key;
    GetPhoneKindText(row.Kind, text);
    GetPhoneKindKey(row.Kind, key);
    row.Radio = new QRadioButton(text, PanelPhones_);
    row.Radio->setProperty("tag", row.Kind);
    row.Edit = new TFSEdit(PanelPhones_);
    row.Edit->setObjectName(QLatin1Char('e') + key);
    row.Edit->setProperty("tag", row.Kind);
    row.Radio->adjustSize();
    row.Radio->move(kMargin, top + 2);
    // Only the vertical place counts here: FormResize sets the left edge and the width later, but
    // reads this y back.
    row.Edit->move(row.Edit->x(), top);
    widestRadio = std::max(widestRadio, row.Radio->width());
    TFSEdit *edit = row.Edit;
    // Text set by code fires this as well as typing, so loading a contact or adding a number to it
    // can also check a radio button.
    connect(edit, &QLineEdit::textChanged, this, [this, edit] {
      GuardBoundary(
          "TFormPhoneContact.OnEvent", [this, edit] { OnEvent(edit); }, this);
    });
    top += row.Edit->height() + kRowGap;
  }
  // The height is fixed from the rows, and FormResize takes it as given. With fields 22 high the
  // rows start at 4, 32, 60 and so on.
  PanelPhones_->setFixedHeight(top);
  // The rows are made after the buttons; the keyboard walks the form top to bottom.
  QWidget *previous = eName_;
  for (const TKindRow &row : rows_)
    for (QWidget *next : {static_cast<QWidget *>(row.Radio), static_cast<QWidget *>(row.Edit)}) {
      setTabOrder(previous, next);
      previous = next;
    }
  for (QWidget *next :
       std::initializer_list<QWidget *>{eEmail_, eUrl_, mComment_, bOk_, bCancel_}) {
    setTabOrder(previous, next);
    previous = next;
  }
  // The fields start one margin after the widest radio button, which itself starts one margin in.
  // If that button is 80 wide, the fields start at 96 and the minimum width is 192, which leaves
  // them at least 192 - 96 - 8 = 88.
  editLeft_ = widestRadio + 2 * kMargin;
  setMinimumSize(2 * editLeft_, top + kMinHeightBelowRows);

  // The keys reach the form before its controls, as a form with key preview.
  for (QWidget *child : findChildren<QWidget *>()) child->installEventFilter(this);
  FormResize();
}

// Lays the form out from both ends: the name and the number rows from the top, the buttons from
// the bottom, and the e-mail, link and comment panel in what remains. Does nothing until the
// fields exist.
void TFormPhoneContact::FormResize() {
  if (!eName_) return;
  const int w = width();
  const int editWidth = std::max(0, w - editLeft_ - kMargin);
  const int editHeight = eName_->height();

  const int nameHeight = editHeight + 2 * kFirstRowTop;
  Panel7_->setGeometry(0, 0, w, nameHeight);
  lName_->adjustSize();
  lName_->move(kMargin, (nameHeight - lName_->height()) / 2);
  eName_->setGeometry(editLeft_, kFirstRowTop, editWidth, editHeight);

  const int phonesHeight = PanelPhones_->height();
  PanelPhones_->setGeometry(0, nameHeight, w, phonesHeight);
  for (const TKindRow &row : rows_)
    row.Edit->setGeometry(editLeft_, row.Edit->y(), editWidth, row.Edit->height());

  const int buttonHeight = bOk_->sizeHint().height();
  const int bottomHeight = buttonHeight + 2 * kMargin;
  Panel2_->setGeometry(0, height() - bottomHeight, w, bottomHeight);
  // Centres the two buttons as a pair. At the design width of 402 this gives (402 - 180 - 4) / 2 =
  // 109, so OK starts at 109 and Cancel at 203, with 109 left free on the right.
  const int pairLeft = (w - 2 * kButtonWidth - kButtonGap) / 2;
  bOk_->setGeometry(pairLeft, kMargin, kButtonWidth, buttonHeight);
  bCancel_->setGeometry(pairLeft + kButtonWidth + kButtonGap, kMargin, kButtonWidth, buttonHeight);

  const int commentTop = nameHeight + phonesHeight;
  // Clamped at zero, since a window too low for all the panels would otherwise give a negative
  // height.
  const int commentHeight = std::max(0, height() - bottomHeight - commentTop);
  PanelComment_->setGeometry(0, commentTop, w, commentHeight);
  int y = kFirstRowTop;
  for (auto [label, edit] : {std::pair{lEmail_, eEmail_}, std::pair{lUrl_, eUrl_}}) {
    label->adjustSize();
    label->move(kMargin, y + 2);
    edit->setGeometry(editLeft_, y, editWidth, editHeight);
    y += editHeight + kRowGap;
  }
  lComment_->adjustSize();
  lComment_->move(kMargin, y + 2);
  // The comment takes all the height left under the link field, so it is the field that grows with
  // the window.
  mComment_->setGeometry(editLeft_, y, editWidth, std::max(0, commentHeight - y - 2));
}

const TFormPhoneContact::TKindRow *TFormPhoneContact::RowOf(int kind) const {
  for (const TKindRow &row : rows_)
    if (row.Kind == kind) return &row;
  return nullptr;
}

TFSEdit *TFormPhoneContact::KindEdit(int kind) const {
  const TKindRow *row = RowOf(kind);
  return row ? row->Edit : nullptr;
}

QRadioButton *TFormPhoneContact::KindRadio(int kind) const {
  const TKindRow *row = RowOf(kind);
  return row ? row->Radio : nullptr;
}

// Returns -1 when no radio button is checked. At most one can be, because radio buttons with the
// same parent exclude each other.
int TFormPhoneContact::CheckedKind() const {
  for (const TKindRow &row : rows_)
    if (row.Radio->isChecked()) return row.Kind;
  return -1;
}

// Fills every field but the name, which EditPhoneContact sets. Needs the element to be set first;
// without one it leaves the form empty.
void TFormPhoneContact::LoadContact() {
  if (!element_) return;
  eEmail_->setText(element_->Email());
  eUrl_->setText(element_->Link());
  if (TElementCommentStore *comments = GetElementCommentStore())
    mComment_->setPlainText(comments->GetElementComment(*element_));
  for (const TKindRow &row : rows_) {
    QString joined;
    element_->Numbers().GetNumbersOfKind(row.Kind, QStringLiteral(", "), joined);
    row.Edit->setText(joined);
  }
  // Must come after the fields are filled: setting their text makes OnEvent check the first filled
  // row, and this then puts the contact's real default in its place. A default kind that has no
  // row changes nothing here.
  if (element_->Numbers().Count() > 0) {
    if (QRadioButton *radio = KindRadio(element_->GetDefaultPhoneKind())) radio->setChecked(true);
  }
}

// Gathers the fields into one record and hands it to the phone book; element_ is null for a new
// contact. Returns null when there is no phone book or catalog, or when the save gives nothing
// back.
TPhoneCntElement *TFormPhoneContact::SaveContact() {
  TPhoneBookSync *phoneBook = GetPhoneBookSync();
  if (!phoneBook || !phoneBook->Catalog()) return nullptr;
  // OK refuses an empty name before it gets here, but the question on closing does not, so a
  // contact with only a number is saved under the default caption.
  if (eName_->text().trimmed().isEmpty()) eName_->setText(kNewContactCaption);
  TPhoneNumbers numbers;
  for (const TKindRow &row : rows_) AddPhoneNumbersFromList(row.Edit->text(), row.Kind, numbers);
  // Kinds the form has no row for (a number copied from the directory, say) cannot have
  // been changed here, so they are kept as they were.
  int defaultKind = CheckedKind();
  if (element_) {
    for (int i = 0; i < element_->Numbers().Count(); ++i) {
      const TPhoneNumber *number = element_->Numbers().GetItem(i);
      if (!KindEdit(number->Kind)) numbers.AddUnique(number->Number, number->Kind);
    }
    // When all the numbers are of kinds without a row, no radio button gets checked on loading,
    // and the old default is carried over instead of being lost.
    if (defaultKind < 0 && !KindEdit(element_->GetDefaultPhoneKind()))
      defaultKind = element_->GetDefaultPhoneKind();
  }
  TPhoneContactData data;
  data.Name = eName_->text();
  data.Email = eEmail_->text();
  data.Link = eUrl_->text();
  data.Comment = CommentOfMemoText(mComment_->toPlainText());
  // Points at the local list, which is gone when this method returns.
  data.Numbers = &numbers;
  // With no default chosen or carried over, -1 becomes 0.
  data.DefaultKind = std::max(0, defaultKind);
  TPhoneCntElement *saved = phoneBook->SaveContact(element_, data);
  // From now on the editor stands for the saved contact: another save updates it, and FindEditor
  // can find this window by it.
  if (saved) element_ = saved;
  return saved;
}

// The call history is refreshed whatever the save returned, but a favourite is added only for a
// contact that was really saved.
void TFormPhoneContact::SaveAndNotify() {
  TPhoneCntElement *saved = SaveContact();
  if (TPhoneBookSoftPhone *phone = GetPhoneBookSoftPhone()) {
    phone->RefreshCallHistory();
    if (addToFavourites_ && saved) phone->AddFavourite(saved);
  }
}

// An empty name keeps the form open and undecided, so closing it later still asks. Otherwise
// decided_ is set before close(), which lets FormCloseQuery pass without asking about a contact
// just saved.
void TFormPhoneContact::bOkClick() {
  decided_ = false;
  if (eName_->text().trimmed().isEmpty()) {
    ExMessageDlg(this, QStringLiteral("Укажите Имя контакта"), mtWarning, MsgButtons(mbOK));
    eName_->setFocus();
    return;
  }
  decided_ = true;
  hide();
  SaveAndNotify();
  close();
}

// Handles Cancel, which closes without saving or asking, and changes in the number fields, which
// choose the default kind. Emptying a field moves nothing: if Mobile is default and gets cleared,
// it stays checked until the text of another row changes and is not empty.
void TFormPhoneContact::OnEvent(QObject *sender) {
  if (sender == bCancel_) {
    decided_ = true;
    close();
    return;
  }
  auto *edit = qobject_cast<TFSEdit *>(sender);
  const TKindRow *own = nullptr;
  for (const TKindRow &row : rows_)
    if (row.Edit == edit) own = &row;
  if (!own || edit->text().trimmed().isEmpty()) return;
  // The first filled kind becomes the default; a filled default stays.
  for (const TKindRow &row : rows_)
    if (row.Radio->isChecked() && !row.Edit->text().trimmed().isEmpty()) return;
  own->Radio->setChecked(true);
}

// An existing contact always counts, changed or not. For a new one only the name and the number
// fields are looked at.
bool TFormPhoneContact::HasSomethingToSave() const {
  if (element_) return true;
  if (!eName_->text().trimmed().isEmpty()) return true;
  for (const TKindRow &row : rows_)
    if (!row.Edit->text().trimmed().isEmpty()) return true;
  return false;
}

void TFormPhoneContact::FormCloseQuery(bool &canClose) {
  canClose = true;
  if (decided_) return;
  if (!HasSomethingToSave()) {
    decided_ = true;
    return;
  }
  // The window may be minimized or hidden when it is told to close; it is brought up first so that
  // the question appears over the contact it is about.
  BringToFront(*this);
  const int answer = ExMessageDlg(this,
                                  QStringLiteral("Сохранть контакт ") + QLatin1Char('"') +
                                      eName_->text() + QStringLiteral("\"?"),
                                  mtConfirmation, mbYes | mbNo | mbCancel);
  if (answer == mrYes) {
    decided_ = true;
    SaveAndNotify();
    return;
  }
  decided_ = true;
  canClose = answer == mrNo;
}

// Escape goes through close(), so unlike the Cancel button it can raise the question about saving.
// The form is still there after close(), because Qt defers the deletion to the event loop.
bool TFormPhoneContact::FormKeyDown(int key) {
  if (key != Qt::Key_Escape) return false;
  close();
  return true;
}

// Takes Enter for every child but the comment, where it has to start a new line. True tells the
// filter to swallow the key, so the field does not get it too.
bool TFormPhoneContact::PressOnEnter(QObject *target, int key) {
  if ((key != Qt::Key_Return && key != Qt::Key_Enter) || target == mComment_) return false;
  // A button with the focus is the one Enter presses; elsewhere it is the default, OK.
  auto *button = qobject_cast<QPushButton *>(target);
  (button ? button : bOk_)->click();
  return true;
}

// Ignoring the event keeps the window open and also stops Qt from freeing it, as WA_DeleteOnClose
// acts only on an accepted close.
void TFormPhoneContact::closeEvent(QCloseEvent *event) {
  bool canClose = true;
  GuardBoundary(
      "TFormPhoneContact.FormCloseQuery", [&] { FormCloseQuery(canClose); }, this);
  if (canClose) {
    event->accept();
  } else {
    event->ignore();
  }
}

// Serves keys that reach the form itself, since the event filter is installed only on its
// children.
void TFormPhoneContact::keyPressEvent(QKeyEvent *event) {
  if (!FormKeyDown(event->key())) QWidget::keyPressEvent(event);
}

bool TFormPhoneContact::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::KeyPress &&
      (FormKeyDown(static_cast<QKeyEvent *>(event)->key()) ||
       PressOnEnter(watched, static_cast<QKeyEvent *>(event)->key())))
    return true;
  return QWidget::eventFilter(watched, event);
}

void TFormPhoneContact::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  FormResize();
}

// Centres the window, frame included, on the first show only, so that a later show leaves it where
// the user has moved it.
void TFormPhoneContact::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  if (centred_) return;
  centred_ = true;
  if (const QScreen *screen = QGuiApplication::primaryScreen()) {
    QRect placed = frameGeometry();
    placed.moveCenter(screen->availableGeometry().center());
    move(placed.topLeft());
  }
}

// Returns null for an element that is not a phone contact. If the contact is already open, that
// editor comes to the front with its unsaved text untouched.
TFormPhoneContact *EditPhoneContact(TBaseElement *element) {
  auto *contact = dynamic_cast<TPhoneCntElement *>(element);
  if (!contact) return nullptr;
  if (TFormPhoneContact *open = FindEditor(contact)) {
    BringToFront(*open);
    return open;
  }
  TFormPhoneContact *editor = CreateEditor();
  // LoadContact reads from the element, so it has to be set first.
  editor->SetElement(contact);
  editor->LoadContact();
  const QString caption = contact->GetCaption();
  editor->eName()->setText(caption);
  editor->setWindowTitle(QStringLiteral("Редактирование контакта ") + Quoted(caption));
  editor->show();
  return editor;
}

// Each call opens another empty editor; the favourite mark takes effect only when the contact is
// saved.
TFormPhoneContact *NewPhoneContact(bool addToFavourites) {
  TFormPhoneContact *editor = CreateEditor();
  editor->SetAddToFavourites(addToFavourites);
  editor->show();
  return editor;
}

// Puts a number into the editor without saving it; a null element means a new contact. The number
// goes after those already typed: 111 and then 222 gives "111, 222", the same separator
// LoadContact uses.
TFormPhoneContact *AddNumberToPhoneContact(TBaseElement *element, const QString &number, int kind) {
  TFormPhoneContact *editor = element ? EditPhoneContact(element) : NewPhoneContact(false);
  if (!editor) return nullptr;
  if (TFSEdit *edit = editor->KindEdit(kind)) {
    const QString held = edit->text();
    edit->setText(held.trimmed().isEmpty() ? number : held + QStringLiteral(", ") + number);
  }
  return editor;
}

// Applies to editors made from now on; those already open keep their parent.
void SetPhoneContactEditorOwner(QWidget *owner) {
  EditorOwner() = owner;
}
