#include "catalogs/UnitPhoneBook.h"

#include "catalogs/UnitBaseCatalog.h"
#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogPhones.h"
#include "catalogs/UnitElementList.h"
#include "catalogs/UnitPhoneBookLinks.h"
#include "catalogs/UnitPhoneCard.h"
#include "catalogs/UnitPhoneNumbers.h"
#include "connection/UnitOnlineObjContainer.h"
#include "core/SDK/base64.h"
#include "core/UnitErrorGuard.h"
#include "core/UnitLog.h"
#include "core/base/UnitStrUtils.h"

#include <unordered_set>

namespace {

TPhoneBookSync *gCurrent = nullptr;  // GUI thread only

const QString kNewContactName = QStringLiteral("Новый контакт");

// A contact named by a tag is a live one again: the deleted mark of an earlier removal,
// and the placeholder mark of an element made for the tag, go. (A changed card alone
// would leave a contact that another installation saved again hidden here for good.)
void MarkPresent(TPhoneCntElement &contact) {
  if (!contact.IsDeleted() && !contact.IsPlaceholder()) return;
  contact.SetDeleted(0);
  contact.SetPlaceholder(false);
  contact.Changed();
}

QString TrimRight(const QString &text) {
  qsizetype end = text.size();
  while (end > 0 && text.at(end - 1).isSpace()) --end;
  return text.left(end);
}

}  // namespace

QString EncodePhoneBookValue(const QString &cardXml) {
  // The other installations read the card as code page 1251 bytes.
  return QString::fromLatin1(Base64Encode(WideToAnsi1251(cardXml)));
}

QString DecodePhoneBookValue(const QString &value) {
  return AnsiToWide1251(Base64Decode(value.toLatin1()));
}

QString PhoneBookTagName(std::int32_t elementID) {
  return QString::number(elementID);
}

TPhoneBookSync::TPhoneBookSync(TOnlineObjInfo *phoneBook, TBaseCatalog *catalog)
    : phoneBook_(phoneBook), catalog_(catalog) {}

TBaseCatalog *TPhoneBookSync::Catalog() const {
  return catalog_ ? catalog_ : GetPhoneBookCatalog();
}

void TPhoneBookSync::SyncPhoneBook() {
  TBaseCatalog *catalog = Catalog();
  if (!catalog) return;
  catalog->BeginUpdate();
  TScopeExit endUpdate([catalog] { catalog->EndUpdate(); });
  TElementList present;
  catalog->GetAllElements(present);
  std::unordered_set<const TBaseElement *> named;
  const TSyncTags *tags = phoneBook_ ? &phoneBook_->Tags() : nullptr;
  for (int i = 0; tags && i < tags->GetCount(); ++i) {
    const TSyncTag *tag = tags->GetTag(i);
    bool isNumber = false;
    const std::int32_t id = tag->Name.toInt(&isNumber);
    if (!isNumber || id == 0) continue;
    // An empty value is a deletion still on its way to the server: the contact stays
    // deleted rather than coming back as an empty card.
    if (tag->Value.isEmpty()) continue;
    if (tag->Value.size() > kMaxTagValueLength) {
      WriteLog(QStringLiteral("Phone book: the card of contact %1 is too long (%2), not taken")
                   .arg(id)
                   .arg(tag->Value.size()));
      if (const TBaseElement *kept = catalog->FindByID(id)) named.insert(kept);
      continue;
    }
    auto *contact = dynamic_cast<TPhoneCntElement *>(catalog->GetOrCreateElement(id));
    if (!contact) continue;
    contact->SetContentXml(DecodePhoneBookValue(tag->Value));
    MarkPresent(*contact);
    named.insert(contact);
  }
  for (int i = 0; i < present.Count(); ++i) {
    TBaseElement *element = present.GetItem(i);
    if (!named.count(element)) element->MarkDeleted();
  }
}

TPhoneCntElement *TPhoneBookSync::SaveContact(TPhoneCntElement *edited,
                                              const TPhoneContactData &data) {
  TBaseCatalog *catalog = Catalog();
  if (!catalog) return nullptr;
  const QString name = data.Name.trimmed().isEmpty() ? kNewContactName : data.Name;
  catalog->BeginUpdate();
  TScopeExit endUpdate([catalog] { catalog->EndUpdate(); });
  TPhoneCntElement *contact = edited;
  if (!contact) {
    contact = dynamic_cast<TPhoneCntElement *>(
        catalog->AddElement(catalog->NewLocalElementID(), name, 0, QString()));
    if (!contact) return nullptr;
  }
  const TPhoneNumbers none;
  QString card;
  BuildPhoneCardXml(name, data.Email, data.Link, card, data.Numbers ? *data.Numbers : none,
                    data.DefaultKind);
  contact->SetContentXml(card);
  MarkPresent(*contact);
  if (phoneBook_) {
    GuardBoundary("TPhoneBookSync.SaveContact", [&] {
      phoneBook_->Tags().WriteString(PhoneBookTagName(contact->ID()), EncodePhoneBookValue(card));
    });
  }
  if (TElementCommentStore *comments = GetElementCommentStore()) {
    GuardBoundary("TPhoneBookSync.SaveContact",
                  [&] { comments->SetElementComment(*contact, TrimRight(data.Comment)); });
  }
  return contact;
}

bool TPhoneBookSync::DeletePhoneContact(TBaseElement *element) {
  TBaseCatalog *catalog = Catalog();
  // Only a contact of this phone book: any other element's id would name a tag of a
  // contact it is not, and its own catalog would lose it.
  if (!element || !catalog || element->Catalog() != catalog ||
      !dynamic_cast<TPhoneCntElement *>(element))
    return false;
  if (phoneBook_) {
    // The tag stays with an empty value and a new date, so every installation learns of
    // the deletion.
    GuardBoundary("TPhoneBookSync.DeletePhoneContact", [&] {
      phoneBook_->Tags().WriteString(PhoneBookTagName(element->ID()), QString());
    });
  }
  if (TElementCommentStore *comments = GetElementCommentStore()) {
    GuardBoundary("TPhoneBookSync.DeletePhoneContact",
                  [&] { comments->SetElementComment(*element, QString()); });
  }
  element->MarkDeleted();
  if (TPhoneBookSoftPhone *phone = GetPhoneBookSoftPhone()) {
    GuardBoundary("TPhoneBookSync.DeletePhoneContact", [&] { phone->RefreshCallHistory(); });
  }
  return true;
}

TPhoneBookSync *GetPhoneBookSync() {
  return gCurrent;
}

void SetPhoneBookSync(TPhoneBookSync *sync) {
  gCurrent = sync;
}

bool DeletePhoneContact(TBaseElement *element) {
  TPhoneBookSync *sync = GetPhoneBookSync();
  return sync && sync->DeletePhoneContact(element);
}
