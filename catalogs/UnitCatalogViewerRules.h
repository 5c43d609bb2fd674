// The directory's decisions that need no window: what an "about:" link names, who of a
// selection can be added to the contacts and what the user is told otherwise, and the
// texts of the status balloon. The directory window and its viewer act on them.
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

class TBaseCatalogClient;
class TBaseElement;
class TDirectoryContacts;
class TUserElement;

// The text after "about:" read as a cell name: the column letters give the catalog
// (A = 1 ... Z = 26, AA = 27; none: the users), the number the element, a leading "№"
// skipped. False when no element number results.
bool ParseAboutLink(const QString &rest, std::int32_t &catalogID, std::int32_t &elementID);

// A user is addable when the contact list takes him; any other element when some element
// below it is.
bool CanAddToContacts(const TBaseElement *element, const TDirectoryContacts &contacts);

// The outcome of "Добавить в контакты" for a selected element: either a message (and
// nothing to add) or the users to offer and the group they came from.
struct TAddToContactsChoice {
  QString Message;
  std::vector<TUserElement *> Users;
  TBaseElement *Group = nullptr;
};
TAddToContactsChoice ChooseUsersToAdd(TBaseElement *selected, const TBaseCatalogClient &client,
                                      const TDirectoryContacts &contacts);

// "Не в Сети" without "sipvoip", "Занят" with "linebusy", else "В Сети".
QString SipStateText(const QString &lowerStatusText);

struct TStatusBalloonText {
  int Status = 0;  // the frame of "LINE_STATUSES"
  QString Title;
  QString Text;
};
// time: UTC seconds, 0 for none.
TStatusBalloonText BuildStatusBalloon(const TUserElement &user, const QString &statusText,
                                      std::int64_t time, const TDirectoryContacts &contacts);

// The link put after an e-mail address of a description ("__TAG_VALUE__" for the
// address) and of a phone card ("[DATA]"); a click copies the address.
QString EmailCopyLinkTemplate();
QString PhoneEmailCopyLink();

// A value of an "about:" or "?clipbrdcopy:" link: the part after the scheme, or empty
// and false when the link is not of that scheme (case ignored).
bool LinkAfterScheme(const QString &link, const QString &scheme, QString &rest);
