/*
 * Builds users from tagged content, works out the names they are shown under and tracks their
 * presence. A display name is built on first request and cached, so whatever can change it must
 * clear the cache: content, deletion, parents and the name mode. Presence setters store the new
 * value and report to the catalog, which collects the changed users and sends one event, at once
 * or when the outermost update ends. The free functions at the end parse presence and live message
 * texts and put together e-mail and info lines for elements.
 */
#include "catalogs/UnitCatalogUsers.h"

#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogFuncs.h"
#include "catalogs/UnitCatalogKinds.h"
#include "catalogs/UnitCatalogOrgs.h"
#include "catalogs/UnitCatalogPhones.h"
#include "catalogs/UnitElementList.h"
#include "catalogs/UnitPhoneNumbers.h"
#include "catalogs/UnitTagText.h"
#include "core/UnitErrorGuard.h"
#include "core/UnitOvantHandler.h"
#include "core/base/UnitOvantSystem.h"
#include "core/base/UnitStrUtils.h"

#include <QDateTime>
#include <QStringList>

#include <array>

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kRemovedMark = QStringLiteral(" (удален)");
// Ids from here on are people; below it the service's own accounts, which keep their
// names when removed.
constexpr std::int32_t kFirstPersonID = 40000;
constexpr int kHintWrapWidth = 60;

// A status outside 0 to 5 gives the empty text at index 0.
const QString &StatusName(int status) {
  static const std::array<QString, 6> names{
      QString(),
      QStringLiteral("В Сети "),
      QStringLiteral("Не в Сети "),
      QStringLiteral("Отошел "),
      QStringLiteral("Отошел надолго "),
      QStringLiteral("Не беспокоить "),
  };
  return names[std::size_t(status >= 0 && status < 6 ? status : 0)];
}

// Greedy word wrap; the text's own line breaks stay.
QString WrapText(const QString &text, int width) {
  QStringList out;
  for (const QString &paragraph : QString(text).replace(kCrLf, QStringLiteral("\n")).split('\n')) {
    QString line;
    for (const QString &word : paragraph.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
      // The 1 is the joining space. At width 60, a line of 55 characters takes a word of 4 (60)
      // but not one of 5 (61). A word longer than the width is not split and gets a line to
      // itself.
      if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
        out << line;
        line.clear();
      }
      line = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
    }
    // Also runs for an empty paragraph, which keeps blank lines. Runs of spaces inside a paragraph
    // shrink to one.
    out << line;
  }
  return out.join(kCrLf);
}

// An empty name would give a lone dot, so callers test for that first.
QString Initial(const QString &name) {
  return name.left(1) + QLatin1Char('.');
}

}  // namespace

TUserElement::TUserElement(TBaseCatalog *catalog, std::int32_t id) : TBaseElement(catalog, id) {}

// Null for a user outside a users catalog; callers have to test it.
TCatalogUsers *TUserElement::Users() const {
  return dynamic_cast<TCatalogUsers *>(Catalog());
}

void TUserElement::SetContent(const QString &text) {
  // The base keys, the keys a user reads, then the phone keys, one of which the default
  // phone names: all in one walk over the content.
  enum {
    // These values are positions in the tag set below, so both lists must keep the same order. The
    // phone keys are added after them and so do not shift them.
    kStyle,
    kPriority,
    kHide,
    kAlias,
    kLastName,
    kFirstName,
    kPatronymic,
    kFireDate,
    kDefaultPhone,
    kName,
    kPosition,
    kEmail,
  };
  static const TTagSet tags = [] {
    TTagSet set{"el_style",     "el_priority", "hide",          "alias",
                "lastname",     "firstname",   "patronymic",    "fire_date",
                "defaultphone", "name",        "user_position", "user_email"};
    for (const TPhoneKeyKind &key : kPhoneKeyTable) set.Add(key.Key);
    return set;
  }();
  // Kept from call to call: a load reads the content of every user here, and takes only
  // the values it uses (the phone keys matter only when the default phone names one).
  thread_local std::vector<qsizetype> openings;
  tags.FindOpenings(text, openings);
  // FindOpenings has located the tags once; each call here only cuts out one value.
  const auto value = [&](int index) { return tags.ValueAt(text, openings, index); };
  // Must come before the alias, which falls back on Name().
  SetBaseContent(value(kStyle), value(kPriority), value(kHide));

  displayName_.clear();
  alias_ = value(kAlias);
  if (alias_.isEmpty()) alias_ = Name();
  lastName_ = value(kLastName);
  firstName_ = value(kFirstName);
  patronymic_ = value(kPatronymic);
  fireDate_ = TagValueToInt(value(kFireDate), 0);

  // The default kind stays unless the content names another key and that key holds a number. A key
  // outside the tag set has no index and is searched for separately.
  defaultPhoneKind_ = ptPellmar;
  const QString defaultKey = value(kDefaultPhone);
  if (!defaultKey.isEmpty()) {
    const int read = tags.IndexOf(defaultKey);
    const QString number = read >= 0 ? value(read) : GetTagValue(defaultKey, text);
    if (!number.isEmpty()) defaultPhoneKind_ = std::uint8_t(PhoneKindOfTag(defaultKey, ptOther));
  }

  // Only when all three parts are missing is the single name split at spaces. "A B C D" gives last
  // name A, first name B and patronymic "C D", since the rest is not split further.
  if (lastName_.isEmpty() && firstName_.isEmpty() && patronymic_.isEmpty()) {
    QString rest = value(kName);
    CutToken(QStringLiteral(" "), rest, lastName_);
    while (rest.startsWith(QLatin1Char(' '))) rest.remove(0, 1);
    CutToken(QStringLiteral(" "), rest, firstName_);
    while (rest.startsWith(QLatin1Char(' '))) rest.remove(0, 1);
    patronymic_ = rest;
  }
  position_ = value(kPosition);
  email_ = value(kEmail);
  // Last, because it may overwrite the alias just read.
  ReplaceAliasWhenRemoved();
}

// Called from SetContent and from SetDeleted, so the result is the same whichever comes first.
void TUserElement::ReplaceAliasWhenRemoved() {
  if (IsDeleted() && ID() < kFirstPersonID) alias_ = Name();
}

void TUserElement::SetDeleted(int state) {
  TBaseElement::SetDeleted(state);
  displayName_.clear();
  ReplaceAliasWhenRemoved();
}

void TUserElement::MarkDeleted() {
  // A deletion by a change record is the same deletion as one read from the store.
  if (IsDeleted()) return;
  displayName_.clear();
  // IsDeleted() is still false here, so ReplaceAliasWhenRemoved would do nothing and its id test
  // is repeated. Name and alias are settled before the base class handles the deletion.
  if (ID() < kFirstPersonID) alias_ = Name();
  TBaseElement::MarkDeleted();
}

void TUserElement::AddParent(TBaseElement *parent, bool asFirst) {
  TBaseElement::AddParent(parent, asFirst);
  displayName_.clear();  // the organisation is part of some name modes
}

void TUserElement::RemoveParent(TBaseElement *parent) {
  TBaseElement::RemoveParent(parent);
  displayName_.clear();
}

// Tells whether a name had been built. SetNameMode relies on this to report only users whose name
// someone has already asked for.
bool TUserElement::ClearDisplayName() {
  if (displayName_.isEmpty()) return false;
  displayName_.clear();
  return true;
}

// A removed user with id 50000 gets the mark; a removed service account with id 100 keeps its
// plain text.
QString TUserElement::MarkedIfRemoved(const QString &text) const {
  return IsDeleted() && ID() > kFirstPersonID ? text + kRemovedMark : text;
}

// Puts the name together for the catalog's name mode, or for mode 2 when the user has no catalog.
// It does not cache; GetDisplayName does. A placeholder gives an empty text, so its name is tried
// again at the next request.
QString TUserElement::BuildCatalogName() const {
  if (IsPlaceholder()) return {};
  const int mode = Users() ? Users()->NameMode() : 2;
  const QString aliasMarked = MarkedIfRemoved(alias_);
  QString initials, full;
  GetNameWithInitials(initials);
  QString organisation;
  const bool hasOrganisation = HasOrganization();
  if (hasOrganisation) GetOrganizationName(organisation);
  switch (mode) {
    case 0:
      return alias_;
    case 1:
      // With alias "x" and organisation "Y" this gives "x, Y". The removed mark belongs to the
      // alias and so stands before the comma.
      return hasOrganisation ? aliasMarked + QStringLiteral(", ") + organisation : aliasMarked;
    case 2:
      return (lastName_ + QLatin1Char(' ') + firstName_).trimmed();
    case 3:
      return (firstName_ + QLatin1Char(' ') + lastName_).trimmed();
    case 4:
      GetFullName(full);
      return full;
    case 5:
      return initials;
    case 6:
      return aliasMarked + QStringLiteral(", ") + initials;
    case 7:
      return initials + QStringLiteral(", ") + aliasMarked;
    case 8: {
      const QString name = (lastName_ + QLatin1Char(' ') + firstName_).trimmed();
      return hasOrganisation ? name + QStringLiteral(", ") + organisation : name;
    }
    default:
      return alias_;
  }
}

void TUserElement::GetDisplayName(bool catalogForm, QString &text) const {
  // A name from the contact list wins over the catalog's own form unless the caller insists on the
  // latter. The contact name is never written to the cache, so removing it brings the catalog name
  // back.
  if (catalogForm || contactName_.isEmpty()) {
    if (displayName_.isEmpty()) displayName_ = BuildCatalogName();
    text = displayName_;
  } else {
    text = contactName_;
  }
  // The fallback is not cached either.
  if (text.isEmpty()) text = Name();
}

QString TUserElement::GetCaption() const {
  QString text;
  GetDisplayName(false, text);
  return text;
}

void TUserElement::GetCaptionMarked(QString &text) const {
  text = MarkedIfRemoved(GetCaption());
}

void TUserElement::GetAliasMarked(QString &text) const {
  text = MarkedIfRemoved(alias_);
}

void TUserElement::GetFullName(QString &text) const {
  const QString blank = QStringLiteral(" ");
  text = JoinSeparated(JoinSeparated(lastName_, blank, firstName_), blank, patronymic_);
}

// Last name "A" with first name "Bcd" and patronymic "Efg" gives "A B. E."; a missing part adds no
// dot.
void TUserElement::GetNameWithInitials(QString &text) const {
  text = lastName_;
  if (!firstName_.isEmpty()) text = JoinSeparated(text, QStringLiteral(" "), Initial(firstName_));
  if (!patronymic_.isEmpty()) text = JoinSeparated(text, QStringLiteral(" "), Initial(patronymic_));
}

// The first organisation among the parents counts. A user without one gets the catalog's shared
// "-" element, so null is returned only when there is no users catalog.
TBaseElement *TUserElement::GetOrganization() const {
  for (int i = 0; i < ParentCount(); ++i)
    if (TBaseElement *parent = GetParent(i); parent && parent->GetCatalogID() == cidOrgs)
      return parent;
  return Users() ? Users()->NoOrganization() : nullptr;
}

bool TUserElement::HasOrganization() const {
  const TBaseElement *organisation = GetOrganization();
  // Compared by address: the shared "-" element does not count as an organisation.
  return organisation && (!Users() || organisation != Users()->NoOrganization());
}

void TUserElement::GetOrganizationName(QString &text) const {
  const TBaseElement *organisation = GetOrganization();
  // The text becomes "-" both when there is no organisation and when its caption cannot be read.
  if (!organisation || !GuardBoundary("TUserElement.GetOrganizationName",
                                      [&] { text = organisation->GetCaption(); }))
    text = QStringLiteral("-");
}

TBaseElement *TUserElement::GetSection() const {
  for (int i = 0; i < ParentCount(); ++i)
    if (TBaseElement *parent = GetParent(i); parent && parent->GetCatalogID() == cidSections)
      return parent;
  return nullptr;
}

void TUserElement::GetHintText(QString &text) const {
  // The view asks for the hint as it shows it: a failure shows none.
  if (!GuardBoundary("TUserElement.GetHintText", [&] {
        QStringList lines;
        QString full;
        GetFullName(full);
        if (status_ >= usOnline) lines << StatusName(status_);
        lines << full;
        // HasOrganization has just confirmed that the pointer is not null.
        if (HasOrganization()) lines << GetOrganization()->GetCaption();
        if (!liveMessage_.isEmpty()) {
          QString live;
          FormatLiveMessage(liveMessageTime_, liveMessage_, kCrLf, live);
          if (!live.isEmpty()) lines << WrapText(live, kHintWrapWidth);
        }
        if (fireDate_ != 0)
          lines << QStringLiteral("Не работает с ") +
                       QDateTime::fromSecsSinceEpoch(fireDate_).toLocalTime().toString(
                           QStringLiteral("dd.MM.yyyy"));
        text = lines.join(kCrLf);
      }))
    text.clear();
}

void TUserElement::GetImageName(TLayeredPicture &picture) const {
  picture.Base = QStringLiteral("LINE_STATUSES");
  // The caller may pass a picture used before, so overlays of an earlier user are removed first.
  picture.Overlays.clear();
  if (!liveMessage_.isEmpty())
    picture.Overlays.push_back({QStringLiteral("LIVE_MESSAGE_INSTATUS"), 0});
  if (attention_) picture.Overlays.push_back({QStringLiteral("BTN_ATTENTION_ON"), 1});
  if (fireDate_ != 0) picture.Overlays.push_back({QStringLiteral("MARK_UNDER"), 4});
}

QString TUserElement::GetDebugText() const {
  return QStringLiteral("%1 nick=%2").arg(TBaseElement::GetDebugText(), alias_);
}

void TUserElement::NotifyPresence() {
  if (TCatalogUsers *users = Users()) users->PresenceChanged(this);
}

void TUserElement::SetPresence(const QString &presence) {
  std::uint8_t flags = 0;
  const auto status = std::uint8_t(ParsePresenceText(presence, flags));
  // The flag with value 8 is not part of the presence text, so it is carried over from the old
  // flags. An empty presence drops it.
  if (!presence.isEmpty()) flags |= contactFlags_ & 8;
  if (status == status_ && flags == contactFlags_) return;
  // Status and flags are set together and reported once; SetStatus followed by SetContactFlags
  // could report twice.
  status_ = status;
  contactFlags_ = flags;
  NotifyPresence();
}

void TUserElement::SetStatus(int status) {
  // A user who left the company is not "offline": nobody is expected back.
  if (status == usOffline && fireDate_ != 0) status = usUnknown;
  // Compared after the replacement above, so a repeated "offline" for a user who left causes no
  // notice.
  if (status == status_) return;
  status_ = std::uint8_t(status);
  NotifyPresence();
}

void TUserElement::SetContactFlags(std::uint8_t flags) {
  // A change in the lowest bit alone is stored silently: going from 0 to 1 sends nothing, going
  // from 0 to 2 does.
  const bool notify = ((flags ^ contactFlags_) & ~1) != 0;
  contactFlags_ = flags;
  if (notify) NotifyPresence();
}

void TUserElement::SetAttention(bool on) {
  if (on == attention_) return;
  attention_ = on;
  NotifyPresence();
}

void TUserElement::SetReminderTime(std::int64_t time) {
  reminderTime_ = time;
  reminderSet_ = time != 0;
}

bool TUserElement::SetLiveMessage(const QString &record) {
  std::int64_t time = 0;
  QString text;
  // An empty record skips parsing and leaves time 0 and no text, which clears the message. Only a
  // real change is reported and returns true.
  if (!record.isEmpty()) ParseLiveMessage(record, time, text);
  if (time == liveMessageTime_ && text == liveMessage_) return false;
  liveMessageTime_ = time;
  liveMessage_ = text;
  NotifyPresence();
  return true;
}

void TUserElement::SetContactName(const QString &name) {
  if (name == contactName_) return;
  contactName_ = name;
  // A contact name changes the caption, so this is an element change and not a presence notice.
  Changed();
}

// The "-" element has no catalog and stands outside the catalog's own list. The system user is
// created after SetElementClass, so that it is made as a TUserElement, and is hidden from view.
TCatalogUsers::TCatalogUsers(TBaseCatalogClient *client, std::int32_t catalogID)
    : TBaseCatalog(client, catalogID),
      noOrganization_(std::make_unique<TBaseElement>(nullptr, 0)),
      changedUsers_(std::make_unique<TElementList>()) {
  SetElementClass(&CreateElementOf<TUserElement>);
  noOrganization_->SetName(QStringLiteral("-"));
  noOrganization_->SetDeleted(1);
  TBaseElement *system = GetOrCreateElement(kSystemUserID, QStringLiteral("Система"));
  system->SetPlaceholder(false);
  system->SetHidden(true);
}

TCatalogUsers::~TCatalogUsers() = default;

// An unknown id does not give null here: an element is created for it.
TUserElement *TCatalogUsers::GetUser(std::int32_t id) {
  return dynamic_cast<TUserElement *>(GetOrCreateElement(id));
}

TUserElement *TCatalogUsers::GetCurrentUser() const {
  return Client() ? dynamic_cast<TUserElement *>(Client()->GetCurrentUser()) : nullptr;
}

std::int32_t TCatalogUsers::GetCurrentUserID() const {
  return Client() ? Client()->CurrentUserID() : 0;
}

void TCatalogUsers::GetCurrentUserCaption(QString &text) const {
  const TUserElement *user = GetCurrentUser();
  text = user ? user->GetCaption() : QString();
}

bool TCatalogUsers::IsDemoMode() const {
  const std::int32_t id = GetCurrentUserID();
  // Without a client the id is 0, which also counts as demo mode.
  return id <= 0 || id == kDemoUserID;
}

void TCatalogUsers::SetNameMode(int mode) {
  if (mode == nameMode_) return;
  // Set before the loop, so a listener that asks for a name during the update gets it in the new
  // mode.
  nameMode_ = mode;
  BeginUpdate();
  for (int i = 0; i < Count(); ++i) {
    auto *user = dynamic_cast<TUserElement *>(GetItem(i));
    if (user && user->ClearDisplayName()) ElementChanged(user);
  }
  EndUpdate();
}

void TCatalogUsers::ClearContactNames() {
  BeginUpdate();
  for (int i = 0; i < Count(); ++i)
    if (auto *user = dynamic_cast<TUserElement *>(GetItem(i))) user->SetContactName(QString());
  EndUpdate();
}

void TCatalogUsers::EndPresenceUpdate() {
  --presenceUpdateCounter_;
  if (presenceUpdateCounter_ <= 0) {
    // Updates may nest, and the notice goes out when the last one ends. A surplus end is held at
    // zero, so the next Begin still suspends notices.
    presenceUpdateCounter_ = 0;
    PresenceChanged(nullptr);
  }
}

void TCatalogUsers::PresenceChanged(TBaseElement *element) {
  if (element) changedUsers_->AddUnique(element);
  if (presenceUpdateCounter_ > 0 || changedUsers_->Count() == 0) return;
  // The event carries the user's id when exactly one changed, and 0 when several did. AddUnique
  // makes several changes to the same user count as one.
  const std::intptr_t userID = changedUsers_->Count() == 1 ? changedUsers_->GetItem(0)->ID() : 0;
  // Emptied first: a listener may change presence again, which starts a new notice.
  changedUsers_->Clear();
  SendAppEvent(evElementStateChanged, CatalogID(), userID);
}

void TCatalogUsers::ResetAllPresence() {
  TUserElement *current = GetCurrentUser();
  // Holds back the notices of the whole loop, so at most one event follows.
  BeginPresenceUpdate();
  for (int i = 0; i < Count(); ++i) {
    auto *user = dynamic_cast<TUserElement *>(GetItem(i));
    if (!user) continue;
    user->SetContactFlags(0);
    user->SetStatus(usUnknown);
    // The current user's own live message is kept. That user ends up offline through the empty
    // presence below, while the others stay unknown.
    if (user != current) user->SetLiveMessage(QString());
  }
  if (current) current->SetPresence(QString());
  EndPresenceUpdate();
}

int ParsePresenceText(const QString &text, std::uint8_t &flags) {
  flags = 0;
  if (text.isEmpty()) return usOffline;
  const QString lower = text.toLower();
  // Any text that is not empty means online unless it starts with a known word. "DND linebusy"
  // gives usDoNotDisturb with the line-busy flag; the flag words may stand anywhere in the text.
  int status = usOnline;
  if (lower.startsWith(QLatin1String("away"))) {
    status = usAway;
  } else if (lower.startsWith(QLatin1String("na"))) {
    status = usNotAvailable;
  } else if (lower.startsWith(QLatin1String("dnd"))) {
    status = usDoNotDisturb;
  }
  if (lower.contains(QLatin1String("sipvoip"))) flags |= kContactFlagSipVoip;
  if (lower.contains(QLatin1String("linebusy"))) flags |= kContactFlagLineBusy;
  return status;
}

bool ParseLiveMessage(const QString &record, std::int64_t &time, QString &text) {
  text.clear();
  // A GMT date takes precedence as soon as its tag is present, even if its value is 0; livedate is
  // local time and is converted to UTC.
  if (HasTag(QStringLiteral("dategmt"), record)) {
    time = GetTagIntOrZero(QStringLiteral("dategmt"), record);
  } else {
    const std::int64_t local = GetTagIntOrZero(QStringLiteral("livedate"), record);
    time = local != 0 ? LocalSecondsToUtcSeconds(local) : 0;
  }
  // Without a time the text is not read, so a caller never gets a message that has no date.
  if (time != 0) text = GetTagValue(QStringLiteral("livemsg"), record);
  return time != 0 && !text.isEmpty();
}

void FormatLiveMessage(std::int64_t time, const QString &text, const QString &separator,
                       QString &result) {
  result.clear();
  if (time == 0 || text.isEmpty()) return;
  result =
      FormatRelativeDateTime(UtcSecondsToLocalDateTime(std::uint32_t(time))) + separator + text;
}

// Elements of other types, and null, give an empty text.
void GetElementEmail(const TBaseElement *element, QString &text) {
  text.clear();
  if (const auto *user = dynamic_cast<const TUserElement *>(element)) {
    text = user->Email();
  } else if (const auto *contact = dynamic_cast<const TPhoneCntElement *>(element)) {
    text = contact->Email();
  } else if (const auto *organisation = dynamic_cast<const TOrgElement *>(element)) {
    text = organisation->Email();
  }
}

void GetElementInfoLine(const TBaseElement *element, bool describeParent, QString &text) {
  text.clear();
  if (!element) return;
  TBaseCatalogClient *client = element->Catalog() ? element->Catalog()->Client() : nullptr;
  const TBaseElement *parent = element->GetTreeParent();
  bool parentRead = false;
  QString parentContent;
  // Reads the parent's content on first use and keeps it, so asking for both phone and remark
  // costs one read, and none when the element has its own values.
  auto parentValue = [&](const QString &key) {
    if (!parent || !client) return QString();
    if (!parentRead) {
      parentContent = client->ReadElementContent(parent->ID(), parent->GetCatalogID());
      parentRead = true;
    }
    return GetTagValue(key, parentContent);
  };
  QStringList parts;
  // An invisible element is described by its parent, as if describeParent were set. Without a
  // parent the line then stays empty.
  if (!describeParent && element->IsVisible()) {
    const QString content =
        client ? client->ReadElementContent(element->ID(), element->GetCatalogID()) : QString();
    const QString initials = GetTagValue(QStringLiteral("name_initials"), content);
    parts << (initials.isEmpty() ? element->Name() : initials);
    if (parent) parts << parent->GetCaption();
    const QString phone = GetTagValue(QStringLiteral("user_phone"), content);
    // The element's own phone comes first and the parent's stands in for a missing one; the remark
    // follows the same rule.
    parts << (phone.isEmpty() ? parentValue(QStringLiteral("phone")) : phone);
    const QString remark = GetTagValue(QStringLiteral("user_rem"), content);
    parts << (remark.isEmpty() ? parentValue(QStringLiteral("rem")) : remark);
  } else if (parent) {
    parts << parent->GetCaption() << parentValue(QStringLiteral("phone"))
          << parentValue(QStringLiteral("rem"));
  }
  // Empty parts are removed before joining, otherwise they would leave double spaces.
  parts.removeAll(QString());
  text = parts.join(QLatin1Char(' '));
}

namespace {

const TCatalogKindRegistration kUsersKind({cidUsers},
                                          {.CatalogClass = &CreateCatalogOf<TCatalogUsers>});

}  // namespace
