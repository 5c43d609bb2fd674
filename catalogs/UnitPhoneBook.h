// TPhoneBookSync keeps the personal phone book (catalog 24) in step with its shared copy,
// the user's server-stored phone-book object: one tag per contact, named by the element
// id, valued with the Base64 of the contact's card. Every local save and deletion goes
// through the tag list's writes, so it is dated, mirrored in SEROBJ and uploaded; the
// object in turn rebuilds the catalog when it was loaded or changed. The directory viewer
// owns one for the signed-in user and installs it as the current one.
#pragma once

#include <QString>

#include <cstdint>

class TBaseCatalog;
class TBaseElement;
class TOnlineObjInfo;
class TPhoneCntElement;
class TPhoneNumbers;

// What the contact editor hands over to be saved.
struct TPhoneContactData {
  QString Name;
  QString Email;
  QString Link;
  QString Comment;
  const TPhoneNumbers *Numbers = nullptr;  // not owned; none: no numbers
  int DefaultKind = 0;
};

class TPhoneBookSync {
 public:
  // Neither is owned; the catalog defaults to the process-wide phone book catalog.
  explicit TPhoneBookSync(TOnlineObjInfo *phoneBook, TBaseCatalog *catalog = nullptr);
  TPhoneBookSync(const TPhoneBookSync &) = delete;
  TPhoneBookSync &operator=(const TPhoneBookSync &) = delete;

  TOnlineObjInfo *PhoneBookObject() const { return phoneBook_; }
  void SetPhoneBookObject(TOnlineObjInfo *phoneBook) { phoneBook_ = phoneBook; }
  TBaseCatalog *Catalog() const;

  // Rebuilds the catalog from the object's tags, in one catalog update.
  void SyncPhoneBook();
  // The edited contact (nullptr: a new one) with the data; nullptr without the catalog.
  TPhoneCntElement *SaveContact(TPhoneCntElement *edited, const TPhoneContactData &data);
  bool DeletePhoneContact(TBaseElement *element);

  // A card longer than this in its tag is not taken from the object.
  static constexpr int kMaxTagValueLength = 64 * 1024;

 private:
  TOnlineObjInfo *phoneBook_;  // not owned; the viewer's, for the signed-in user
  TBaseCatalog *catalog_;      // not owned
};

// The tag value of a card and back.
QString EncodePhoneBookValue(const QString &cardXml);
QString DecodePhoneBookValue(const QString &value);
QString PhoneBookTagName(std::int32_t elementID);

// The current phone book, installed by the directory viewer; not owned.
TPhoneBookSync *GetPhoneBookSync();
void SetPhoneBookSync(TPhoneBookSync *sync);

// Through the current phone book; false without one, without the catalog or for an
// element that is not a phone contact.
bool DeletePhoneContact(TBaseElement *element);
