/*
 * Keeps the phone book and answers two questions: which numbers an element has, and which element
 * a number belongs to. Contacts hold their numbers in memory, parsed from their XML card; the
 * numbers of other elements are read from the PHONES table, and a user's id serves as a number
 * too. A lookup from a SIP address first cuts out the number and then takes the same path as a
 * typed one. That path gathers the best matches from the book and the table and names an element
 * only when a single one remains.
 */
#include "catalogs/UnitCatalogPhones.h"

#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogFuncs.h"
#include "catalogs/UnitCatalogKinds.h"
#include "catalogs/UnitCatalogUsers.h"
#include "catalogs/UnitElementList.h"
#include "catalogs/UnitPhoneCard.h"
#include "catalogs/UnitPhoneNumbers.h"
#include "core/UnitErrorGuard.h"
#include "core/base/UnitDbBridges.h"

#include <QStringList>

namespace {

constexpr int kNoMatch = 1000;

// The best candidates of a lookup: a better code replaces them, an equal one joins.
class TPhoneCandidates {
 public:
  // A lower code is a better match and a negative one is none. Codes 3, 3 and 1 offered in turn
  // first collect two elements, then leave only the third. A contact that matches equally by two
  // of its numbers is listed once.
  void Offer(TBaseElement *element, int code) {
    if (!element || code < 0 || code > best_) return;
    if (code < best_) {
      best_ = code;
      list_.Clear();
    }
    list_.AddUnique(element);
  }
  int Best() const { return best_; }
  TElementList &List() { return list_; }

 private:
  int best_ = kNoMatch;
  TElementList list_;
};

bool FirstNumber(const TPhoneCntElement &contact, QString &number, int &kind) {
  const TPhoneNumber *first = contact.Numbers().GetItem(0);
  if (!first) return false;
  number = first->Number;
  kind = first->Kind;
  return true;
}

}  // namespace

// The list exists from here on and is only ever replaced by another, so the methods use numbers_
// without a null check.
TPhoneCntElement::TPhoneCntElement(TBaseCatalog *catalog, std::int32_t id)
    : TBaseElement(catalog, id), numbers_(std::make_unique<TPhoneNumbers>()) {}

TPhoneCntElement::~TPhoneCntElement() = default;

void TPhoneCntElement::GetContentXml(QString &text) const {
  BuildPhoneCardXml(Name(), email_, link_, text, *numbers_, GetDefaultPhoneKind());
}

int TPhoneCntElement::GetDefaultPhoneKind() const {
  const TPhoneNumber *first = numbers_->GetItem(0);
  return first ? first->Kind : ptOther;
}

// A card equal to the one built from the present fields is not parsed again: only the flags are
// cleared, and Changed is called only if some flag was set. A contact without numbers skips this
// comparison.
void TPhoneCntElement::SetContentXml(const QString &text) {
  if (numbers_->Count() > 0) {
    QString current;
    GetContentXml(current);
    if (current == text) {
      const bool hadFlags = Flags() != 0;
      SetFlag(kHidden | kDeleted | kPlaceholder, false);
      if (hadFlags) Changed();
      return;
    }
  }
  // The numbers are parsed into a new list and swapped in last, so a parser that throws leaves the
  // old ones in place; email_ and link_ are handed to it directly.
  auto numbers = std::make_unique<TPhoneNumbers>();
  QString name;
  ParsePhoneCardXml(name, email_, link_, text, *numbers);
  SetName(name);
  numbers_ = std::move(numbers);
  Changed();
}

void TPhoneCntElement::GetSearchText(QString &text) const {
  text = Name();
  if (!email_.isEmpty()) text += QLatin1Char(' ') + email_;
  for (int i = 0; i < numbers_->Count(); ++i)
    text += QLatin1Char(' ') + numbers_->GetItem(i)->Number;
  text = text.toLower();
}

TPhoneCntCatalog::TPhoneCntCatalog(TBaseCatalogClient *client, std::int32_t catalogID)
    : TBaseCatalog(client, catalogID) {
  SetElementClass(&CreateElementOf<TPhoneCntElement>);
}

void TPhoneCntCatalog::FindElementsByText(TElementList &list, const QString &lowerText) {
  QString searched;
  for (int i = 0; i < Count(); ++i) {
    auto *contact = dynamic_cast<TPhoneCntElement *>(GetItem(i));
    if (!contact || !contact->IsVisible()) continue;
    contact->GetSearchText(searched);
    if (searched.contains(lowerText)) list.AddUnique(contact);
  }
}

// Replaces what numbers held. A contact answers from memory, even without the database; other
// elements need it open, and for a user the id comes first, ahead of the table's rows in PH_IID
// order.
void TPhoneCntCatalog::GetElementPhones(const TBaseElement *element, TPhoneNumbers &numbers) {
  numbers.Clear();
  if (!element) return;
  if (const auto *contact = dynamic_cast<const TPhoneCntElement *>(element)) {
    numbers.Assign(&contact->Numbers());
    return;
  }
  if (!Client() || !Client()->IsDatabaseOpen()) return;
  if (dynamic_cast<const TUserElement *>(element))
    numbers.Add(QString::number(element->ID()), ptPellmar);
  Client()->SelectRows(
      QStringLiteral("SELECT PH_TYPE, PH_NUMB FROM PHONES WHERE PH_ELID=? AND PH_CATID=? "
                     "ORDER BY PH_IID"),
      {element->ID(), element->GetCatalogID()}, [&](const TBridgeSelect &row) {
        numbers.Add(row.FieldAsString(1), ClampPhoneKind(row.FieldAsInteger(0)));
      });
}

TBaseElement *TPhoneCntCatalog::FindElementByPhone(const QString &text, TElementList *candidates) {
  TBaseCatalogClient *client = Client();
  if (!client) return nullptr;
  QString typedNumber, extension;
  SplitPhoneExtension(text, extension, typedNumber);
  if (typedNumber.isEmpty() || !IsPhoneNumberText(typedNumber)) return nullptr;
  // A number typed with brackets, blanks or dashes is compared in its normal form, as the
  // stored numbers are.
  QString number;
  NormalizePhoneNumber(typedNumber, true, number);
  bool isInteger = false;
  const int userID = number.toInt(&isInteger);
  // A number that is the id of a user in the model wins at once, and candidates stays untouched.
  // One above 2147483647 does not fit toInt and goes on to the matching.
  if (isInteger && userID > 0) {
    if (TBaseElement *user = client->FindElement(userID, cidUsers)) return user;
  }

  TPhoneCandidates found;
  for (int i = 0; i < Count(); ++i) {
    auto *contact = dynamic_cast<TPhoneCntElement *>(GetItem(i));
    if (!contact) continue;
    for (int n = 0; n < contact->Numbers().Count(); ++n)
      found.Offer(contact,
                  MatchPhoneNumbers(number, extension, contact->Numbers().GetItem(n)->Number));
  }
  QString numb7;
  GetPhoneNumb7(number, numb7);
  // Without the database the lookup answers from the phone book alone.
  GuardBoundary("TPhoneCntCatalog.FindElementByPhone", [&] {
    client->SelectRows(
        QStringLiteral("SELECT PH_ELID, PH_CATID, PH_TYPE, PH_NUMB FROM PHONES "
                       "WHERE PH_DELST=? AND PH_NUMB7=?"),
        {0, numb7}, [&](const TBridgeSelect &row) {
          const int code = MatchPhoneNumbers(number, extension, row.FieldAsString(3));
          if (code < 0 || code > found.Best()) return;
          found.Offer(client->FindElement(row.FieldAsInteger(0), row.FieldAsInteger(1)), code);
        });
  });
  TElementList &list = found.List();
  // The caller gets all the best matches, before the thinning below. Each thinning step runs only
  // while several remain, so a single deleted match is still returned, while two deleted ones
  // leave none and give null.
  if (candidates) candidates->AddFromList(list.GetList(), true);
  if (list.Count() > 1) RemoveElementsWithListedParent(list);
  if (list.Count() > 1) RemoveDeletedElements(list);
  return list.Count() == 1 ? list.GetItem(0) : nullptr;
}

TBaseElement *TPhoneCntCatalog::FindElementBySipUri(const QString &address, QString &displayName) {
  displayName.clear();
  const qsizetype at = address.indexOf(QLatin1String("sip:"));
  QString number;
  if (at < 0) {
    NormalizePhoneNumber(address, false, number);
    return FindElementByPhone(number);
  }
  QString before = address.left(at);
  // A lone bracket before the address is no name, so displayName stays empty for it.
  if (before.size() > 1) {
    if (before.endsWith(QLatin1Char('<'))) before.chop(1);
    before = before.trimmed();
    if (before.size() >= 2 && before.startsWith(QLatin1Char('"')) &&
        before.endsWith(QLatin1Char('"')))
      before = before.mid(1, before.size() - 2);
    displayName = before;
  }
  // The 4 skips "sip:", and the part up to the at sign is the number: sip:204@host gives 204.
  // Without an at sign the whole rest is taken.
  const QString user = address.mid(at + 4).section(QLatin1Char('@'), 0, 0);
  NormalizePhoneNumber(user, false, number);
  return FindElementByPhone(number);
}

// Tries in turn the user's id, the contact's first number and the table row with PH_IID 0. On
// false from a closed database or a failed query that brought no row, kind is ptOther and number
// empty.
bool TPhoneCntCatalog::GetDefaultPhone(std::int32_t elementID, std::int32_t catalogID, int &kind,
                                       QString &number) {
  kind = ptOther;
  number.clear();
  TBaseCatalogClient *client = Client();
  return GuardedValue("TPhoneCntCatalog.GetDefaultPhone", false, [&] {
    if (!client || !client->IsDatabaseOpen()) return false;
    if (catalogID == cidUsers && client->FindElement(elementID, cidUsers)) {
      number = QString::number(elementID);
      kind = ptPellmar;
      return true;
    }
    if (catalogID == kCatalogID) {
      // A contact found in the book settles the answer: without numbers it gives false, and the
      // table is not asked.
      if (const auto *contact = dynamic_cast<const TPhoneCntElement *>(FindByID(elementID)))
        return FirstNumber(*contact, number, kind);
    }
    bool found = false;
    client->SelectRows(QStringLiteral("SELECT PH_TYPE, PH_NUMB FROM PHONES WHERE PH_IID=0 AND "
                                      "PH_ELID=? AND PH_CATID=?"),
                       {elementID, catalogID}, [&](const TBridgeSelect &row) {
                         if (found) return;
                         kind = row.FieldAsInteger(0);
                         number = row.FieldAsString(1);
                         found = true;
                       });
    return found;
  });
}

bool TPhoneCntCatalog::GetElementDefaultPhone(const TBaseElement *element, QString &number,
                                              int &kind) {
  number.clear();
  kind = ptOther;
  if (!element) return false;
  if (const auto *contact = dynamic_cast<const TPhoneCntElement *>(element))
    return FirstNumber(*contact, number, kind);
  return GetDefaultPhone(element->ID(), element->GetCatalogID(), kind, number);
}

bool TPhoneCntCatalog::HasDefaultPhone(const TBaseElement *element) {
  return GuardedValue("TPhoneCntCatalog.HasDefaultPhone", false, [&] {
    QString number;
    int kind = 0;
    return GetElementDefaultPhone(element, number, kind);
  });
}

void RemoveElementsWithListedParent(TElementList &list) {
  // Each element is compared only with those before it, so the result depends on the list's order.
  // The comparison runs over the full list, not over kept, so an element already dropped still
  // counts against later ones.
  auto &items = list.GetList();
  TElementList::TItems kept;
  for (std::size_t i = 0; i < items.size(); ++i) {
    bool childOfEarlier = false;
    for (std::size_t j = 0; j < i && !childOfEarlier; ++j)
      childOfEarlier = IsChildOf(items[j], items[i]);
    if (!childOfEarlier) kept.push_back(items[i]);
  }
  items = std::move(kept);
}

void RemoveDeletedElements(TElementList &list) {
  std::erase_if(list.GetList(), [](const TBaseElement *e) { return !e || e->IsDeleted(); });
}

namespace {

// The phone book is made with every client; the client keeps it as the process-wide one.
const TCatalogKindRegistration kPhoneBookKind({cidPhoneContacts},
                                              {.CatalogClass = &CreateCatalogOf<TPhoneCntCatalog>,
                                               .MadeByDefault = true});

}  // namespace
