/*
 * Answers questions about directory elements from its arguments and keeps no state between calls.
 * It parses link text, walks or expands an element's descendants to find users who can be added,
 * and composes the balloon and copy-link texts. The contact list is reached only through the
 * TDirectoryContacts reference, which decides who may be added and names the statuses. Refusals
 * are returned as message text, so showing them is left to the caller.
 */
#include "catalogs/UnitCatalogViewerRules.h"

#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogElement.h"
#include "catalogs/UnitCatalogID.h"
#include "catalogs/UnitCatalogUsers.h"
#include "catalogs/UnitCatalogViewerLinks.h"
#include "catalogs/UnitElementList.h"
#include "core/base/UnitOvantSystem.h"

#include <QDateTime>
#include <QStringList>

#include <unordered_set>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString Quoted(const QString &text) {
  return QLatin1Char('"') + text + QLatin1Char('"');
}

}  // namespace

bool ParseAboutLink(const QString &rest, std::int32_t &catalogID, std::int32_t &elementID) {
  int column = 0, number = 0;
  ParseCellName(rest.trimmed(), column, number);
  // Both outputs are written even when the result is false, so a caller must look at the result
  // first. "B15" gives 2 and 15; "15" gives column 0, which is replaced by the users catalog.
  catalogID = column == 0 ? cidUsers : column;
  elementID = number;
  return number > 0;
}

bool CanAddToContacts(const TBaseElement *element, const TDirectoryContacts &contacts) {
  // The directory is a graph: an element may sit under several parents, and a damaged
  // one may even list itself below.
  std::unordered_set<const TBaseElement *> visited;
  std::vector<const TBaseElement *> stack{element};
  while (!stack.empty()) {
    const TBaseElement *walked = stack.back();
    stack.pop_back();
    // Drops a null start or child, and an element met before: insert reports false for it, so a
    // shared branch is tested once and a circle ends.
    if (!walked || !visited.insert(walked).second) continue;
    if (const auto *user = dynamic_cast<const TUserElement *>(walked)) {
      if (contacts.CanAddUser(user)) return true;
      // A refused user ends its branch; whatever lies below a user is not walked.
      continue;
    }
    for (int i = 0; i < walked->ChildCount(); ++i) stack.push_back(walked->GetChild(i));
  }
  return false;
}

TAddToContactsChoice ChooseUsersToAdd(TBaseElement *selected, const TBaseCatalogClient &client,
                                      const TDirectoryContacts &contacts) {
  TAddToContactsChoice choice;
  if (!selected) return choice;
  // A user picked directly gets a separate message for each refusal, and Group stays null because
  // no group was expanded.
  if (auto *user = dynamic_cast<TUserElement *>(selected)) {
    if (contacts.IsOwnUser(user->ID())) {
      choice.Message = QStringLiteral("Нельзя добавлять в контакт лист самого себя");
    } else if (!contacts.CanAddUser(user)) {
      choice.Message =
          QStringLiteral("Участник ") + Quoted(user->GetCaption()) + QStringLiteral(" уже есть в контактах");
    } else {
      choice.Users.push_back(user);
    }
    return choice;
  }
  TElementList list;
  list.Add(selected);
  client.ExpandToCatalogElements(cidUsers, list);
  std::vector<TUserElement *> found;
  for (int i = 0; i < list.Count(); ++i) {
    auto *user = dynamic_cast<TUserElement *>(list.GetItem(i));
    if (user && user->GetCatalogID() == cidUsers) found.push_back(user);
  }
  if (found.empty()) {
    choice.Message = QStringLiteral("Нет участников в указанной папке");
    return choice;
  }
  for (TUserElement *user : found)
    if (contacts.CanAddUser(user)) choice.Users.push_back(user);
  // A partly known group is no refusal: with five users found and two addable, Users holds those
  // two and Group the selection. The message appears only when nobody is left.
  if (choice.Users.empty()) choice.Message = QStringLiteral("Все участники уже есть в контактах");
  else choice.Group = selected;
  return choice;
}

QString SipStateText(const QString &lowerStatusText) {
  // The search is case-sensitive, hence the lower-case argument. "sipvoip" is tested first, so a
  // text with "linebusy" alone still reads as not on the network.
  if (!lowerStatusText.contains(QLatin1String("sipvoip"))) return QStringLiteral("Не в Сети");
  if (lowerStatusText.contains(QLatin1String("linebusy"))) return QStringLiteral("Занят");
  return QStringLiteral("В Сети");
}

TStatusBalloonText BuildStatusBalloon(const TUserElement &user, const QString &statusText,
                                      std::int64_t time, const TDirectoryContacts &contacts) {
  TStatusBalloonText result;
  result.Status = contacts.StatusIndexOf(statusText);
  QStringList lines;
  if (result.Status != 0)
    lines << QStringLiteral("Фонивел ") + SipStateText(statusText.toLower());
  lines << QStringLiteral("Сотрудник ") + Quoted(user.GetCaption()) + QStringLiteral(" (") +
               QString::number(user.ID()) + QLatin1Char(')');
  if (user.HasOrganization())
    lines << QStringLiteral("Из организации ") + Quoted(user.GetOrganization()->GetCaption());
  if (const TBaseElement *section = user.GetSection())
    lines << QStringLiteral("Отдел ") + Quoted(section->GetCaption());
  result.Text = lines.join(kCrLf);
  result.Title = contacts.StatusName(result.Status);
  if (result.Status != 1 && time != 0)
    result.Title += QStringLiteral(" с ") +
                    FormatRelativeDateTime(UtcSecondsToLocalDateTime(std::uint32_t(time))).toLower();
  // A non-zero fire date, in seconds since the epoch, puts its local calendar day on a second
  // title line.
  if (user.FireDate() != 0)
    result.Title += kCrLf + QStringLiteral("Заблокирован ") +
                    QDateTime::fromSecsSinceEpoch(user.FireDate()).toLocalTime().toString(
                        QStringLiteral("dd.MM.yyyy"));
  return result;
}

QString EmailCopyLinkTemplate() {
  const QChar q = QLatin1Char('"');
  return QStringLiteral("&nbsp;<a href=") + q + QStringLiteral("?clipbrdcopy:__TAG_VALUE__") + q +
         QStringLiteral(" ><img src=") + q + QStringLiteral("?res:QUOTE_COPY#1") + q +
         QStringLiteral(" title=") + q + QStringLiteral("Копировать email") + q +
         QStringLiteral("></a>");
}

QString PhoneEmailCopyLink() {
  return EmailCopyLinkTemplate().replace(QStringLiteral("__TAG_VALUE__"), QStringLiteral("[DATA]"));
}

bool LinkAfterScheme(const QString &link, const QString &scheme, QString &rest) {
  // The cut goes by the scheme's length, so "ABOUT:B15" with "about:" leaves "B15"; rest is
  // written only on a match.
  if (!link.startsWith(scheme, Qt::CaseInsensitive)) return false;
  rest = link.mid(scheme.size());
  return true;
}
