// TPhoneCntElement and TPhoneCntCatalog, the personal phone book (cidPhoneContacts):
// contacts that are not in the directory, each with its own numbers; and the lookups
// the soft-phone and the directory make over the phone book and the numbers of
// directory elements (table PHONES of the store).
#pragma once

#include "catalogs/UnitBaseCatalog.h"
#include "catalogs/UnitCatalogElement.h"

#include <QString>

#include <cstdint>
#include <memory>

class TElementList;
class TPhoneNumbers;

class TPhoneCntElement : public TBaseElement {
 public:
  TPhoneCntElement(TBaseCatalog *catalog, std::int32_t id);
  ~TPhoneCntElement() override;

  void GetContentXml(QString &text) const;
  void SetContentXml(const QString &text);
  int GetDefaultPhoneKind() const;
  void GetSearchText(QString &text) const;

  const QString &Email() const { return email_; }
  void SetEmail(const QString &email) { email_ = email; }
  const QString &Link() const { return link_; }
  void SetLink(const QString &link) { link_ = link; }
  TPhoneNumbers &Numbers() { return *numbers_; }
  const TPhoneNumbers &Numbers() const { return *numbers_; }

 private:
  QString email_;
  std::unique_ptr<TPhoneNumbers> numbers_;
  QString link_;
};

class TPhoneCntCatalog : public TBaseCatalog {
 public:
  static constexpr std::int32_t kCatalogID = cidPhoneContacts;

  TPhoneCntCatalog(TBaseCatalogClient *client, std::int32_t catalogID);

  void FindElementsByText(TElementList &list, const QString &lowerText) override;

  void GetElementPhones(const TBaseElement *element, TPhoneNumbers &numbers);
  // The one element that owns the number best; none when no or several owners remain.
  // The caller's list, when given, receives every best candidate.
  TBaseElement *FindElementByPhone(const QString &text, TElementList *candidates = nullptr);
  TBaseElement *FindElementBySipUri(const QString &address, QString &displayName);
  bool GetDefaultPhone(std::int32_t elementID, std::int32_t catalogID, int &kind, QString &number);
  bool GetElementDefaultPhone(const TBaseElement *element, QString &number, int &kind);
  bool HasDefaultPhone(const TBaseElement *element);
};

void RemoveElementsWithListedParent(TElementList &list);
void RemoveDeletedElements(TElementList &list);
