/*
 * Joins a phone number field to a catalog picker and keeps the number and the chosen contact in
 * step. Suggestions travel as text lines that carry a contact reference and a number; a typed
 * number looks up its contact, and a chosen contact fills in its number. Two nesting counters stop
 * these directions from setting each other off: selectDepth_ silences the reaction to text
 * changes, textChangeDepth_ keeps the text while a contact is being selected. A separate search
 * bar finds users by name, alias or mail address and reports the one picked through a callback.
 */
#include "phone/widgets/UnitCatChoosePhone.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QToolButton>

#include <set>

#include "catalogs/UnitBaseCatContainer.h"
#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogElement.h"
#include "catalogs/UnitCatalogFuncs.h"
#include "catalogs/UnitCatalogPhones.h"
#include "catalogs/UnitCatalogUsers.h"
#include "catalogs/UnitElementList.h"
#include "catalogs/UnitPhoneNumbers.h"
#include "catalogs/UnitPopupTreeView.h"
#include "catalogs/UnitTreeElementObject.h"
#include "controls/UnitResImages.h"
#include "core/UnitErrorGuard.h"
#include "core/base/UnitDbBridges.h"
#include "core/base/UnitStrUtils.h"

namespace {

// Null when there is no phone book catalog or it is of another class, so callers test the result.
TPhoneCntCatalog *PhoneBook() { return dynamic_cast<TPhoneCntCatalog *>(GetPhoneBookCatalog()); }

// Line(5, 42, "1234") gives "5:42;1234". The catalog comes first here, while both queries below
// return the element first.
QString Line(std::int32_t catalog, std::int32_t element, const QString &number) {
  return QStringLiteral("%1:%2;%3").arg(catalog).arg(element).arg(number);
}

const QString kNotFound = QStringLiteral("контакты не найдены");
// Command ids of the drop-down's own rows, apart from the base's.
constexpr std::int32_t kAddToContactsId = 101;
constexpr std::int32_t kPhoneBookGroupId = 102;
constexpr std::int32_t kHistoryGroupId = 103;
constexpr std::int32_t kHistoryNumberId = 104;

}  // namespace

// Takes everything after the first semicolon, so a number that holds one itself comes back whole:
// "5:42;12;3" gives "12;3".
QString SuggestionNumber(const QString &line) { return line.section(u';', 1); }

// Looks the reference before the semicolon up through the phone book's client. Null for an empty
// reference, for "0:0", and when there is no book or client; callers then treat the line as a bare
// number.
TBaseElement *SuggestionElement(const QString &line) {
  const QString ref = line.section(u';', 0, 0);
  if (ref.isEmpty() || ref == QLatin1String("0:0")) return nullptr;
  TPhoneCntCatalog *book = PhoneBook();
  TBaseCatalogClient *client = book ? book->Client() : nullptr;
  return client ? client->FindElementByRef(ref) : nullptr;
}

TCatChoosePhone::TCatChoosePhone(QWidget *parent)
    : TBaseCatView(parent),
      edit_(new TDDEdit(ClientPanel())),
      numbers_(std::make_unique<TPhoneNumbers>()),
      elements_(std::make_unique<TElementList>()),
      addToContacts_(std::make_unique<TCommandElement>(kAddToContactsId, QStringLiteral("Создать контакт"))),
      phoneBookGroup_(std::make_unique<TCommandElement>(kPhoneBookGroupId, QStringLiteral("Телефонная книга"))),
      historyGroup_(std::make_unique<TCommandElement>(kHistoryGroupId, QStringLiteral("История звонков"))),
      historyNumber_(std::make_unique<TCommandElement>(kHistoryNumberId, QString())) {
  const TCatalogIDSet catalogs{cidUsers, cidOrgs, cidPhoneContacts};
  SetCatalogs(catalogs);
  SetEnabledCatalogs(catalogs);
  SetSwitchableCatalogs({});
  resize(width(), 22);
  edit_->setObjectName(QStringLiteral("ePhoneNumb"));
  QFont bold = edit_->font();
  bold.setBold(true);
  edit_->setFont(bold);
  edit_->OnGetItems = [this](QStringList &items) {
    GuardBoundary("TCatChoosePhone.FillSuggestions", [&] {
      // lines_ keeps the full lines behind the captions shown, so that the index given to
      // OnApplyItem finds its contact and number again.
      FillSuggestions(lines_);
      items.clear();
      for (const QString &line : lines_) items << SuggestionCaption(line);
    });
  };
  edit_->OnApplyItem = [this](TDDEdit *, int index, const QStringList &) {
    GuardBoundary("TCatChoosePhone.ApplySuggestion", [&] { ApplySuggestion(index); });
  };
  edit_->OnChange = [this](QObject *) { GuardBoundary("TCatChoosePhone.NumberTextChanged", [&] { NumberTextChanged(); }); };
  edit_->show();
  ClientAreaChanged();
}

// The edit belongs to the client panel and can outlive this class's members, so the callbacks that
// capture this object are dropped first.
TCatChoosePhone::~TCatChoosePhone() {
  if (edit_) {
    edit_->OnGetItems = nullptr;
    edit_->OnApplyItem = nullptr;
    edit_->OnChange = nullptr;
  }
}

void TCatChoosePhone::ClientAreaChanged() {
  if (edit_) edit_->setGeometry(ClientAreaRect());
}

QString TCatChoosePhone::GetNumberText() const { return edit_ ? edit_->text() : QString(); }

void TCatChoosePhone::SetNumberText(const QString &text) {
  if (!edit_) return;
  edit_->SetText(text);
  edit_->setCursorPosition(int(text.size()));
}

// Sets a number and a contact that belong together. With selectDepth_ raised the new text starts
// no contact lookup, and with textChangeDepth_ raised DoSelect does not put the contact's first
// number in its place: a contact with 100 and 200, set here with 200, keeps 200. The number goes
// in first because DoSelect works out the phone kind from the text.
void TCatChoosePhone::SetNumberAndElement(const QString &number, TBaseElement *element) {
  ++selectDepth_;
  ++textChangeDepth_;
  const auto done = qScopeGuard([this] {
    --selectDepth_;
    --textChangeDepth_;
  });
  SetNumberText(number);
  SelectElement(element);
}

void TCatChoosePhone::ShowElements(TElementList &list) {
  elements_->Clear();
  for (int i = 0; i < list.Count(); ++i) elements_->Add(list.GetItem(i));
}

// Appends recent calls, newest first, until lines holds limit entries, counting those it held
// before. Without an open history database lines stays as it was.
void TCatChoosePhone::RecentCallNumbers(QStringList &lines, int limit) {
  TADOSimpleBridge *history = HistoryDatabase ? HistoryDatabase() : nullptr;
  if (!TADOSimpleBridge::IsOpen(history)) return;
  TBridgeSelect rows(*history);
  rows.Open(QStringLiteral("SELECT SC_ELID, SC_CATID, SC_NUMBER FROM SIPCALLS WHERE SC_SYNCSTATE<2 "
                           "ORDER BY SC_DATE DESC LIMIT 100"));
  std::set<QString> seen;
  for (; !rows.Eof() && lines.size() < limit; rows.Next()) {
    const QString number = rows.FieldAsString(2);
    if (number.isEmpty()) continue;
    const QString line = Line(rows.FieldAsInteger(1), rows.FieldAsInteger(0), number);
    // The whole line is compared, so one number called under two contacts gives two lines, while
    // 100 calls to one number under one contact give a single line. That is why more rows are read
    // than are wanted.
    if (seen.insert(line).second) lines << line;
  }
}

// Replaces lines with up to 20 recent calls for an empty field, else with the phone book's matches
// followed by those of the catalog client's PHONES table.
void TCatChoosePhone::FillSuggestions(QStringList &lines) {
  lines.clear();
  const QString text = GetNumberText();
  if (text.isEmpty()) {
    RecentCallNumbers(lines, 20);
    return;
  }
  TPhoneCntCatalog *book = PhoneBook();
  if (book) {
    for (int i = 0; i < book->Count(); ++i) {
      auto *contact = dynamic_cast<TPhoneCntElement *>(book->GetItem(i));
      if (!contact || contact->IsDeleted()) continue;
      for (int n = 0; n < contact->Numbers().Count(); ++n) {
        const QString &number = contact->Numbers().GetItem(n)->Number;
        if (number.contains(text)) lines << Line(cidPhoneContacts, contact->ID(), number);
      }
    }
  }
  // The phone book's client serves only when the view has no container.
  TBaseCatalogClient *client = CatalogContainer() ? CatalogContainer()->CatalogClient() : (book ? book->Client() : nullptr);
  if (client) {
    // One character: numbers starting with it; more: numbers holding it anywhere. The
    // typed text is bound and matched literally.
    const QString pattern = text.size() > 1 ? EscapeSqlLike(text, true) : EscapeSqlLike(text, false) + u'%';
    client->SelectRows(QStringLiteral("SELECT PH_ELID, PH_CATID, PH_TYPE, PH_NUMB FROM PHONES WHERE PH_NUMB LIKE ?") +
                           QString::fromLatin1(kSqlLikeEscapeClause) + QStringLiteral(" AND PH_DELST=0"),
                       {pattern}, [&](const TBridgeSelect &row) {
                         lines << Line(row.FieldAsInteger(1), row.FieldAsInteger(0), row.FieldAsString(3));
                       });
  }
  // A single suggestion that equals the typed number would tell the user nothing new, so the list
  // is left empty.
  if (lines.size() == 1 && SuggestionNumber(lines.front()) == text) lines.clear();
}

QString TCatChoosePhone::SuggestionCaption(const QString &line) {
  TBaseElement *element = SuggestionElement(line);
  const QString number = SuggestionNumber(line);
  return element ? number + u' ' + GetElementCaption(element) : number;
}

// Applies the line at that place in lines_. An index outside it clears the selection. A line with
// a known contact sets both number and contact and adds the contact to the recent ones; a bare
// number changes just the text, with selectDepth_ raised so that no contact is looked up for it.
void TCatChoosePhone::ApplySuggestion(int index) {
  if (index < 0 || index >= lines_.size()) {
    SelectElement(nullptr);
    return;
  }
  const QString line = lines_.at(index);
  if (TBaseElement *element = SuggestionElement(line)) {
    SetNumberAndElement(SuggestionNumber(line), element);
    if (CatalogContainer()) CatalogContainer()->AddRecent(element);
  } else {
    ++selectDepth_;
    const auto done = qScopeGuard([this] { --selectDepth_; });
    if (edit_) {
      edit_->SetText(SuggestionNumber(line));
      edit_->setCursorPosition(0);
    }
  }
}

// Adds this view's own rows to those of the base. The sort values order the blocks: -300 for the
// number rows or the row that creates a contact, -200 for the phone book group of
// BuildElementTree, -100 for the recent calls.
void TCatChoosePhone::PreparePickList(TPopupTreeView *tree, const TElementList &list) {
  TBaseCatView::PreparePickList(tree, list);
  if (!tree) return;
  TTreeRowObjects &rows = tree->RowObjects();
  TResourceImages *registry = GetResourceImages();
  const auto frame = [registry](const char *strip, int n) {
    return registry ? registry->GetImageIndex(QString::fromLatin1(strip), n) : -1;
  };
  const QString text = GetNumberText();
  TTreeElementObjectEx *last = nullptr;
  // No numbers means that no contact is selected or that the contact has none; a new contact is
  // then offered if the text passes as a phone number.
  if (numbers_->Count() == 0) {
    if (IsPhoneNumberText(text)) {
      last = rows.Add<TTreeElementObjectEx>(nullptr, addToContacts_.get());
      last->ImageIndex = frame("BTN_ADD_PHONEUS", 0);
      last->SortValue = -300;
    }
  } else {
    for (int i = 0; i < numbers_->Count(); ++i) {
      const TPhoneNumber *number = numbers_->GetItem(i);
      // The number already in the field is not offered again: with 100 and 200 known and 100
      // shown, one row for 200 is added.
      if (number->Number == text) continue;
      // The row stands for the contact already selected, so its caption is what tells the number;
      // ClosePopup reads it from there.
      last = rows.Add<TTreeElementObjectEx>(nullptr, SelectedElement());
      last->Caption = number->Number;
      last->StaticCaption = true;
      last->ImageIndex = frame("PHONE_TYPES", number->Kind);
      last->SortValue = -300;
    }
  }
  // Marks the last row added above, whichever branch added it; with no such row there is no
  // separator.
  if (last) last->SeparatorBelow = true;
  QStringList recent;
  GuardBoundary("TCatChoosePhone.RecentCallNumbers", [&] { RecentCallNumbers(recent, 20); });
  if (!recent.isEmpty()) {
    auto *group = rows.Add<TTreeElementObjectEx>(nullptr, historyGroup_.get());
    group->SortValue = -100;
    for (const QString &line : recent) {
      TBaseElement *element = SuggestionElement(line);
      // Calls without a known contact share one command element, so DoSelectedCommand needs the
      // row's caption to tell them apart.
      auto *row = rows.Add<TTreeElementObjectEx>(group, element ? element : historyNumber_.get());
      row->Caption = SuggestionNumber(line);
      row->StaticCaption = element != nullptr;
    }
  }
}

// Splits only the top level of a real tree; a call with a parent, or without a tree, goes to the
// base unchanged. The base then gets the elements that are not phone book contacts.
void TCatChoosePhone::BuildElementTree(TPopupTreeView *tree, TTreeElementObject *parent, const TElementList &list) {
  if (!tree || parent) {
    TBaseCatView::BuildElementTree(tree, parent, list);
    return;
  }
  // The phone book's contacts go to a group of their own above the directory.
  TElementList others;
  TTreeElementObjectEx *book = nullptr;
  for (int i = 0; i < list.Count(); ++i) {
    TBaseElement *element = list.GetItem(i);
    if (element && element->GetCatalogID() == cidPhoneContacts) {
      // The group is made at the first contact, so that no empty group shows.
      if (!book) {
        book = tree->RowObjects().Add<TTreeElementObjectEx>(nullptr, phoneBookGroup_.get());
        book->SortValue = -200;
      }
      tree->RowObjects().Add<TTreeElementObjectEx>(book, element);
    } else {
      others.Add(element);
    }
  }
  if (others.Count() > 0) TBaseCatView::BuildElementTree(tree, nullptr, others);
}

// Notes the focused row's caption before the base closes the list, because DoSelect and
// DoSelectedCommand read it while the base handles the choice. It is cleared again afterwards, or
// a later selection could take up an old number.
void TCatChoosePhone::ClosePopup(bool accept) {
  pickedNumber_.clear();
  if (accept)
    if (TPopupTreeView *popup = GetOwnPopupTree(); popup && popup->isVisible())
      // Only the number rows and the recent calls carry a text of their own.
      if (const auto *row = dynamic_cast<const TTreeElementObjectEx *>(popup->FocusedRow()))
        pickedNumber_ = row->Caption;
  TBaseCatView::ClosePopup(accept);
  pickedNumber_.clear();
}

void TCatChoosePhone::DoSelectedCommand(QObject *sender, TCommandElement *command) {
  if (command == historyNumber_.get()) {
    // A recent number nobody in the directory has: the number alone.
    const QString number = pickedNumber_;
    SelectElement(nullptr);
    SetNumberText(number);
    return;
  }
  // Choosing a group's heading does nothing.
  if (command == phoneBookGroup_.get() || command == historyGroup_.get()) return;
  TBaseCatView::DoSelectedCommand(sender, command);
}

// Follows an edit of the number with the matching contact, unless the edit comes from a selection
// in progress.
void TCatChoosePhone::NumberTextChanged() {
  if (selectDepth_ > 0) return;
  const QString text = GetNumberText();
  TPhoneCntCatalog *book = PhoneBook();
  if (!text.isEmpty()) {
    if (!book) return;
    TElementList candidates;
    TBaseElement *best = book->FindElementByPhone(text, &candidates);
    // A contact that fits the new number stays selected even if the book ranks another first;
    // otherwise, with two contacts sharing a number, the user's choice would be replaced. As no
    // selection takes place, the phone kind is updated and OnSelected called by hand.
    if (SelectedElement() && candidates.IndexOf(SelectedElement()) >= 0) {
      UpdatePhoneKind();
      if (OnSelected) OnSelected(this, edit_, SelectedElement());
      return;
    }
    // Keeps DoSelect from overwriting the typed text with the first number of the contact found.
    // If none is found, best is null and the selection is cleared.
    ++textChangeDepth_;
    const auto done = qScopeGuard([this] { --textChangeDepth_; });
    // Emptying the field drops a contact only if HasDefaultPhone holds for it; another one stays
    // selected beside the empty field.
    SelectElement(best);
  } else if (textChangeDepth_ == 0 && book && SelectedElement() && book->HasDefaultPhone(SelectedElement())) {
    SelectElement(nullptr);
  }
}

// The kind is 0 when the text is none of the selected contact's numbers.
void TCatChoosePhone::UpdatePhoneKind() {
  TPhoneNumber *match = numbers_->FindNumber(GetNumberText());
  phoneKind_ = match ? match->Kind : 0;
}

// Takes a new selection, or null for none: reloads the contact's numbers, updates text, suffix and
// phone kind, then passes the selection on to the base.
void TCatChoosePhone::DoSelect(QObject *sender, TBaseElement *element) {
  if (!pickedNumber_.isEmpty() && sender && sender == GetOwnPopupTree()) {
    // A number row or a recent call: that number with its contact.
    const QString number = pickedNumber_;
    // Cleared before the nested selection, which would otherwise come into this branch again.
    pickedNumber_.clear();
    SetNumberAndElement(number, element);
    return;
  }
  ++selectDepth_;
  const auto done = qScopeGuard([this] { --selectDepth_; });
  numbers_->Clear();
  if (element)
    if (TPhoneCntCatalog *book = PhoneBook()) book->GetElementPhones(element, *numbers_);
  // A contact with 100 and 200 puts 100 in the field, and one without numbers empties it. Clearing
  // the selection leaves the text alone.
  if (textChangeDepth_ == 0 && element && edit_)
    SetNumberText(numbers_->Count() > 0 ? numbers_->GetItem(0)->Number : QString());
  if (edit_) {
    if (element && ShowNameSuffix) {
      edit_->SetSuffixText(u'<' + GetElementCaption(element) + u'>');
    } else {
      edit_->SetSuffixText(QString());
    }
  }
  if (element && sender == edit_ && CatalogContainer()) CatalogContainer()->AddRecent(element);
  // Has to follow both the reload of numbers_ and the change of text, as it compares the two.
  UpdatePhoneKind();
  TBaseCatView::DoSelect(sender, element);
}

// ---- the contact search ---------------------------------------------------------------

TFindContacts::TFindContacts(QWidget *parent) : QFrame(parent), edit_(new TDDEdit(this)) {
  setObjectName(QStringLiteral("FindContacts"));
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 1);
  row->setSpacing(0);
  row->addWidget(edit_, 1);
  auto *search = new QToolButton(this);
  search->setObjectName(QStringLiteral("bSearch"));
  search->setAutoRaise(true);
  search->setIcon(QIcon(QStringLiteral(":/images/BTN_SEARCH.png")));
  auto *close = new QToolButton(this);
  close->setObjectName(QStringLiteral("bClose"));
  close->setAutoRaise(true);
  close->setText(QStringLiteral("×"));
  row->addWidget(search);
  row->addWidget(close);
  setFixedHeight(edit_->sizeHint().height() + 3);
  connect(search, &QToolButton::clicked, this, [this] {
    edit_->setFocus();
    edit_->DropDown();
  });
  connect(close, &QToolButton::clicked, this, [this] { Close(); });
  // The filter sees Escape before the edit does.
  edit_->installEventFilter(this);
  edit_->OnGetItems = [this](QStringList &items) {
    // shownUsers_ is filled in step with the items, so that a row's index finds its user.
    GuardBoundary("TFindContacts.GetItems", [&] { FindLines(edit_->text(), items, shownUsers_); });
  };
  edit_->OnApplyItem = [this](TDDEdit *, int index, const QStringList &) {
    // Null both for an index outside the list and for the row that says nothing was found.
    TBaseElement *user = index >= 0 && index < int(shownUsers_.size()) ? shownUsers_[std::size_t(index)] : nullptr;
    if (OnFound) OnFound(user);
  };
  hide();
}

void TFindContacts::ShowSearch() {
  show();
  GuardBoundary("TFindContacts.ShowSearch", [this] { edit_->setFocus(); });
}

// Reports null to OnFound, so that the owner learns that the search ended without a user.
void TFindContacts::Close() {
  hide();
  if (OnFound) OnFound(nullptr);
}

// Escape closes the bar only while the list is closed; with the list open the key goes on to the
// edit.
bool TFindContacts::eventFilter(QObject *watched, QEvent *event) {
  if (watched == edit_ && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape && !edit_->IsDroppedDown()) {
    Close();
    return true;
  }
  return QFrame::eventFilter(watched, event);
}

// Fills lines and users in parallel, one user to a line. Blank text leaves both empty; a search
// without a match gives one line with a null user.
void TFindContacts::FindLines(const QString &typed, QStringList &lines, std::vector<TBaseElement *> &users) {
  lines.clear();
  users.clear();
  const QString text = typed.toLower().trimmed();
  if (text.isEmpty()) return;
  TElementList candidates;
  if (OnGetContacts) OnGetContacts(candidates);
  const auto match = [&](const QString &wanted) {
    for (int i = 0; i < candidates.Count(); ++i) {
      auto *user = dynamic_cast<TUserElement *>(candidates.GetItem(i));
      if (!user) continue;
      QString full, initials, alias;
      user->GetFullName(full);
      user->GetNameWithInitials(initials);
      user->GetAliasMarked(alias);
      // The four texts are searched as one, so a match may also run from the end of one into the
      // start of the next.
      const QString haystack = QStringList{full, initials, alias, user->Email()}.join(u' ').toLower();
      if (haystack.contains(wanted)) {
        // Holds the place until the captions are filled in at the end.
        lines << QString();
        users.push_back(user);
      }
    }
  };
  match(text);
  QString swapped;
  // If nothing matched, the text is tried once more as if typed in the other keyboard layout. It
  // is lowered again because the texts searched are in lower case.
  if (users.empty() && SwapKeyboardLayout(text, swapped, false)) match(swapped.toLower());
  if (users.empty()) {
    lines << kNotFound;
    // The null keeps both lists the same length, so picking this line reports no user.
    users.push_back(nullptr);
    return;
  }
  // A line without its own text shows the user's name.
  for (std::size_t i = 0; i < users.size(); ++i) lines[qsizetype(i)] = GetElementCaption(users[i]);
}
