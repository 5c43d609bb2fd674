/*
 * Keeps the user's contact list in memory, in a text file and in step with the server's copy.
 * Entries are owned by users_ (in a group) or others_ (in none), and groups hold plain pointers to
 * their members. Edits end in Changed, which only counts inside BeginUpdate/EndUpdate and
 * otherwise dates the list, saves it and calls OnChange. LoadFromFile and Merge both read through
 * ReadLines, and both zero the count before EndUpdate so that reading is not taken for an edit.
 * The loaded_ flag blocks Changed until a load has succeeded.
 */
#include "messenger/UnitContactList.h"

#include "catalogs/UnitBaseCatalog.h"
#include "catalogs/UnitCatalogUsers.h"
#include "core/UnitErrorGuard.h"
#include "core/base/Exception.h"
#include "core/base/UnitOvantSystem.h"
#include "core/base/UnitStrUtils.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <limits>

namespace {

// Far above any real list; a larger file is not a contact list.
constexpr qint64 kMaxFileSize = 8 * 1024 * 1024;

QString OutsideGroupName() {
  return QStringLiteral("Вне Контактов");
}

// The value between the first "NAME=" and the next ";"; 0 when missing or not a number.
qint64 ReadTextValue(const QString &text, const QString &name) {
  // A plain text search, not a split into keys: in "DATE=50;RCV=40;VER=2;" the name RCV gives 40.
  // The first match counts, which is why WriteText puts ID ahead of the style keys.
  const QString marker = name + QLatin1Char('=');
  const qsizetype start = text.indexOf(marker);
  if (start < 0) return 0;
  const qsizetype from = start + marker.size();
  const qsizetype end = text.indexOf(QLatin1Char(';'), from);
  bool ok = false;
  const qint64 value = text.mid(from, end < 0 ? -1 : end - from).toLongLong(&ok);
  return ok ? value : 0;
}

std::uint32_t ReadUnsignedValue(const QString &text, const QString &name) {
  const qint64 value = ReadTextValue(text, name);
  // Out of range becomes 0 and is not wrapped: both -1 and 4294967296 give 0, the same as a
  // missing value.
  return value < 0 || value > std::numeric_limits<std::uint32_t>::max() ? 0
                                                                         : std::uint32_t(value);
}

std::int32_t ReadIdValue(const QString &text) {
  const qint64 value = ReadTextValue(text, QStringLiteral("ID"));
  return value < std::numeric_limits<std::int32_t>::min() ||
                 value > std::numeric_limits<std::int32_t>::max()
             ? 0
             : std::int32_t(value);
}

// Lines of a text in the list's format; a final line break ends the last line.
QStringList SplitLines(const QString &text) {
  // "a\r\nb\r\n" splits into "a\r", "b\r" and "", and ends as "a" and "b". An empty text gives no
  // lines at all, which Merge tests for.
  QStringList lines = text.split(QLatin1Char('\n'));
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  for (QString &line : lines)
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
  return lines;
}

// A group line: the head up to the first "]" and the name after it. False without "]".
bool SplitGroupLine(const QString &line, QString &head, QString &name) {
  const qsizetype close = line.indexOf(QLatin1Char(']'));
  if (close < 0) return false;
  head = line.left(close);
  name = line.mid(close + 1);
  return true;
}

// A user line: the decimal id before the first "=" and the name after it.
bool SplitUserLine(const QString &line, std::int32_t &id, QString &name) {
  // Only the first "=" separates, so "12=A=B" is id 12 with the name "A=B".
  const qsizetype eq = line.indexOf(QLatin1Char('='));
  if (eq < 0) return false;
  bool ok = false;
  id = line.left(eq).toInt(&ok);
  name = line.mid(eq + 1);
  return ok;
}

template <class T>
void EraseValue(std::vector<T *> &list, const T *item) {
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

template <class T>
void SortByOrder(std::vector<T> &list) {
  // Stable, so entries of equal order keep the places they had.
  std::stable_sort(list.begin(), list.end(),
                   [](const auto &a, const auto &b) { return a->Order() < b->Order(); });
}

}  // namespace

// --- TBaseContact ---------------------------------------------------------------------

void TBaseContact::SetImageIndex(std::int32_t index) {
  if (index == imageIndex_) return;
  prevImageIndex_ = imageIndex_;
  imageIndex_ = index;
}

void TBaseContact::SetOrder(std::int32_t order) {
  if (order == order_) return;
  order_ = order;
  // Only counted here; the view is sorted by the next outermost EndUpdate.
  if (list_) ++list_->pendingSorts_;
}

void TBaseContact::Refresh() {
  if (list_ && list_->view_) list_->view_->RefreshEntry(*this);
}

void TBaseContact::StoreName(const QString &name) {
  name_ = name;
  NameChanged();
  Refresh();
  if (list_) list_->Changed(this);
}

// --- TBaseUser ------------------------------------------------------------------------

TBaseUser::TBaseUser(TBaseContactList *list, std::int32_t id, const QString &name)
    : TBaseContact(list, id, name) {}

bool TBaseUser::SetName(const QString &text) {
  if (text == name_) return true;
  // The length is tested before trimming, so surrounding spaces count towards the limit. An empty
  // name is allowed for a user and takes his own name away.
  if (text.size() > kMaxContactNameLength) return false;
  const QString name = text.trimmed();
  // A name equal to what the user is shown as anyway would only pin the caption.
  if (!name.isEmpty() && name == GetCaption()) return false;
  StoreName(name);
  return true;
}

void TBaseUser::NameChanged() {
  if (element_) element_->SetContactName(name_);
}

void TBaseUser::SetGroup(TBaseGroup *group) {
  if (group == group_) return;
  // The view is told while group_ still names the old group; after the next steps the entry no
  // longer knows where it was shown.
  if (list_ && list_->view_) list_->view_->HideEntry(*this);
  visible_ = false;
  if (group_) {
    TBaseGroup *old = group_;
    EraseValue(old->members_, this);
    group_ = nullptr;
    old->Refresh();
  }
  if (list_) {
    // Being in a group and being in the users list are one fact; kept together here.
    if (group) {
      // Ownership moves between the two vectors but the entry itself stays where it is in memory,
      // so pointers to it remain valid.
      list_->MoveToUsers(this);
      group->members_.push_back(this);
      group_ = group;
      group->Refresh();
    } else {
      list_->MoveToOthers(this);
    }
  }
  TakeImageFromElement();
  Refresh();
  if (list_) list_->Changed(this);
}

QString TBaseUser::GetCaption() const {
  if (!element_) return {};
  return GuardedValue("TBaseUser.GetCaption", QString(), [this] { return element_->GetCaption(); });
}

// 0 is an ordinary group, 1 the outside group, 2 no group at all. CanAddUser and EnsureUser depend
// on these numbers.
int TBaseUser::GetContactState() const {
  if (!group_) return 2;
  return group_->ID() == kOutsideGroupID ? 1 : 0;
}

int TBaseUser::GetOnlineStatus() const {
  return element_ ? element_->Status() : 0;
}

// Status 0, which also stands for an entry without a catalog element, and status 2 do not count as
// online.
bool TBaseUser::IsOnline() const {
  const int status = GetOnlineStatus();
  return status != 0 && status != 2;
}

bool TBaseUser::IsTyping() const {
  return element_ && (element_->ContactFlags() & kContactFlagTyping) != 0;
}

void TBaseUser::SetTyping(bool on) {
  SetContactFlag(kContactFlagTyping, on);
}

void TBaseUser::SetPresenceRequested(bool on) {
  SetContactFlag(kContactFlagPresenceRequested, on);
}

void TBaseUser::SetContactFlag(std::uint8_t flag, bool on) {
  if (!element_) return;
  const std::uint8_t flags = element_->ContactFlags();
  element_->SetContactFlags(on ? std::uint8_t(flags | flag) : std::uint8_t(flags & ~flag));
}

// Without an element the status becomes 0 but the image becomes -1, so the picture can tell "not
// in the catalog" from status 0.
void TBaseUser::TakeImageFromElement() {
  status_ = std::uint8_t(GetOnlineStatus());
  SetImageIndex(element_ ? element_->Status() : -1);
}

// --- TBaseGroup -----------------------------------------------------------------------

TBaseGroup::TBaseGroup(TBaseContactList *list, std::int32_t id, const QString &name)
    : TBaseContact(list, id, name) {}

// Group names are kept unique here. The test against the group's own name comes before
// FindGroupByName, which would otherwise find this very group and refuse. Unlike a user's name, a
// group's name cannot be empty.
bool TBaseGroup::SetName(const QString &text) {
  if (text == name_) return true;
  if (id_ == kOutsideGroupID || text.size() > kMaxContactNameLength) return false;
  const QString name = text.trimmed();
  if (name.isEmpty()) return false;
  if (name == name_) return true;
  if (list_ && list_->FindGroupByName(name)) return false;
  // A renamed default group is the user's own group now; the next need for a default
  // group makes a new one.
  if (id_ == kDefaultGroupID && list_) id_ = list_->NewGroupId();
  // The id is replaced by now, so a save made by StoreName writes the new id and the new name
  // together.
  StoreName(name);
  return true;
}

void TBaseGroup::SetExpanded(bool expanded) {
  if (expanded == expanded_) return;
  expanded_ = expanded;
  Refresh();
}

void TBaseGroup::SetStyle(TColor fontColor, TColor background, std::uint8_t fontStyle,
                          TColor contactBackground) {
  const TGroupStyle style{fontColor, background, fontStyle, contactBackground};
  if (style == style_) return;
  style_ = style;
  Refresh();
  if (list_) list_->Changed(this);
}

// Starts from a default TGroupStyle, so a key the head lacks returns to its default and does not
// keep the group's earlier value. A colour that cannot be read does the same.
void TBaseGroup::ParseStyle(const QString &head) {
  QString text = head;
  if (text.startsWith(QLatin1Char('['))) text.remove(0, 1);
  TGroupStyle style;
  QStringList extra;
  for (const QString &part : text.split(QLatin1Char(';'))) {
    const QString item = part.trimmed();
    if (item.isEmpty()) continue;
    const qsizetype eq = item.indexOf(QLatin1Char('='));
    const QString key = eq < 0 ? item : item.left(eq);
    const QString value = eq < 0 ? QString() : item.mid(eq + 1);
    TColor color = 0;
    if (key == QLatin1String("ID")) {
      continue;
    } else if (key == QLatin1String("FCLR")) {
      if (StringToColor(value, color)) style.FontColor = color;
    } else if (key == QLatin1String("BGCLR")) {
      if (StringToColor(value, color)) style.Background = color;
    } else if (key == QLatin1String("CBGCLR")) {
      if (StringToColor(value, color)) style.ContactBackground = color;
    } else if (key == QLatin1String("FSTL")) {
      style.FontStyle = 0;
      if (value.contains(QLatin1Char('b'))) style.FontStyle |= fsBold;
      if (value.contains(QLatin1Char('i'))) style.FontStyle |= fsItalic;
      if (value.contains(QLatin1Char('u'))) style.FontStyle |= fsUnderline;
      if (value.contains(QLatin1Char('s'))) style.FontStyle |= fsStrikeOut;
    } else {
      // Unknown keys are kept and written back by GetStyleText, so saving does not lose them. A
      // key without a value gains its "=": "ZZ" is kept as "ZZ=".
      extra << key + QLatin1Char('=') + value;
    }
  }
  // Stored before SetStyle, whose Changed may save the list at once and would otherwise write the
  // old extras.
  extraStyle_ = extra.join(QLatin1Char(';'));
  SetStyle(style.FontColor, style.Background, style.FontStyle, style.ContactBackground);
}

QString TBaseGroup::GetStyleText() const {
  QString text;
  if (style_.FontColor != 0) text += QStringLiteral("FCLR=%1;").arg(ColorToString(style_.FontColor));
  if (style_.Background != clNone)
    text += QStringLiteral("BGCLR=%1;").arg(ColorToString(style_.Background));
  if (style_.ContactBackground != clNone)
    text += QStringLiteral("CBGCLR=%1;").arg(ColorToString(style_.ContactBackground));
  // Plain bold is left out. No style at all is written as "FSTL=;", which ParseStyle reads back as
  // 0; leaving that out too would make the two look the same in the file.
  if (style_.FontStyle != fsBold) {
    QString letters;
    if (style_.FontStyle & fsBold) letters += QLatin1Char('b');
    if (style_.FontStyle & fsUnderline) letters += QLatin1Char('u');
    if (style_.FontStyle & fsItalic) letters += QLatin1Char('i');
    if (style_.FontStyle & fsStrikeOut) letters += QLatin1Char('s');
    text += QStringLiteral("FSTL=%1;").arg(letters);
  }
  text += extraStyle_;
  if (!text.isEmpty() && !text.endsWith(QLatin1Char(';'))) text += QLatin1Char(';');
  return text;
}

int TBaseGroup::OnlineCount() const {
  return int(std::count_if(members_.begin(), members_.end(),
                           [](const TBaseUser *user) { return user->IsOnline(); }));
}

// 2 when a member is online, 1 when none is but some member's status is not 0, else 0, as for an
// empty group.
int TBaseGroup::PresenceLevel() const {
  bool known = false;
  for (const TBaseUser *user : members_) {
    if (user->IsOnline()) return 2;
    if (user->GetOnlineStatus() != 0) known = true;
  }
  return known ? 1 : 0;
}

// --- TBaseContactList -----------------------------------------------------------------

TBaseContactList::TBaseContactList(TCatalogUsers *users)
    : catalog_(users), own_(std::make_unique<TBaseUser>(this, 0, QString())) {
  CreateOutsideGroup();
}

TBaseContactList::~TBaseContactList() = default;

void TBaseContactList::CreateOutsideGroup() {
  // Made directly: the outside group's existence is never a change of the list.
  groups_.push_back(std::make_unique<TBaseGroup>(this, kOutsideGroupID, OutsideGroupName()));
}

void TBaseContactList::AttachFilter(TContactsFilterLink *filter) {
  // Null and repeated filters are ignored. The list keeps plain pointers that Changed calls, so a
  // filter must be detached before it is destroyed.
  if (filter && std::find(filters_.begin(), filters_.end(), filter) == filters_.end())
    filters_.push_back(filter);
}

void TBaseContactList::DetachFilter(TContactsFilterLink *filter) {
  EraseValue(filters_, filter);
}

std::int32_t TBaseContactList::NewGroupId() const {
  return NewGroupIdAt(LocalUnixSecondsNow(), NewIdRandomPart());
}

std::int32_t TBaseContactList::NewGroupIdAt(std::int64_t localUnixSeconds,
                                            std::uint32_t randomPart) const {
  // The callback lets the generator ask whether an id is already used by a group of this list.
  return NewClockBasedID(localUnixSeconds, randomPart,
                         [this](std::int32_t id) { return FindGroup(id) != nullptr; });
}

// An id already in the list returns that group with its name untouched; ReadLines relies on this
// when a file repeats a group. Id 0 asks for a new one.
TBaseGroup *TBaseContactList::AddGroup(const QString &name, std::int32_t id) {
  if (id == 0) id = NewGroupId();
  if (TBaseGroup *existing = FindGroup(id)) return existing;
  auto group = std::make_unique<TBaseGroup>(this, id, name);
  const QString idText = QString::number(id);
  // Takes up the remembered ids: with "12,15" a new group 12 starts collapsed. expanded_ is set
  // directly because the view has not been given the group yet.
  for (const QString &item : collapsedGroups_.split(QLatin1Char(',')))
    if (item.trimmed() == idText) group->expanded_ = false;
  TBaseGroup *result = group.get();
  groups_.push_back(std::move(group));
  result->Refresh();
  Changed(result);
  return result;
}

// Does not look for an entry with the same id; the callers here search first. The group is the one
// given, else the one found by name, else the default group, which is made if need be.
TBaseUser *TBaseContactList::AddUser(std::int32_t id, const QString &name, TBaseGroup *group,
                                     const QString &groupName) {
  std::unique_ptr<TBaseUser> user = CreateUser(id, name);
  // A user the catalog does not know is still listed, with a null element; BindMissingElements can
  // fill it in later.
  user->element_ = dynamic_cast<TUserElement *>(catalog_->FindByID(id));
  user->TakeImageFromElement();
  user->NameChanged();
  if (!group && !groupName.isEmpty()) group = FindGroupByName(groupName);
  if (!group) group = GetDefaultGroup();
  TBaseUser *result = user.get();
  result->group_ = group;
  group->members_.push_back(result);
  users_.push_back(std::move(user));
  result->Refresh();
  Changed(result);
  return result;
}

TBaseUser *TBaseContactList::EnsureUser(std::int32_t id, bool addToOutside) {
  // What this causes is bookkeeping, not the user's own change: it is kept in the file
  // but DATE stays, so nothing goes to the server for it.
  BeginUpdate();
  const int before = pendingChanges_;
  TBaseUser *user = FindUser(id);
  if (user) {
    if (addToOutside && user != own_.get() && user->GetContactState() == 2)
      user->SetGroup(OutsideGroup());
  } else {
    auto *element = dynamic_cast<TUserElement *>(catalog_->FindByID(id));
    if (addToOutside && CanAddUser(element)) {
      TBaseGroup *outside = OutsideGroup();
      user = AddUser(id, QString(), outside);
      outside->SetExpanded(true);
    } else {
      std::unique_ptr<TBaseUser> entry = CreateUser(id, QString());
      entry->element_ = element;
      entry->TakeImageFromElement();
      user = entry.get();
      others_.push_back(std::move(entry));
    }
  }
  // Takes back what was counted since BeginUpdate. From a count of 0, a newly added user makes it
  // 1; it returns to 0, EndUpdate sees no change and the list is only saved. Inside an outer
  // update that had counted 3, the 3 remains and is reported when that update ends.
  const bool changed = pendingChanges_ > before;
  pendingChanges_ = before;
  EndUpdate();
  if (changed && loaded_) SaveToFile();
  return user;
}

// The entry is not destroyed: SetGroup(nullptr) moves it to others_, so pointers to it stay valid.
// An id that is not in users_ does nothing.
void TBaseContactList::RemoveUser(std::int32_t id) {
  const auto it = std::find_if(users_.begin(), users_.end(),
                               [id](const auto &user) { return user->ID() == id; });
  if (it == users_.end()) return;
  TBaseUser *user = it->get();
  if (view_) view_->MoveFocusFrom(*user);
  // Cleared directly, not through SetName, so the removal reports one change, from SetGroup.
  user->name_.clear();
  user->NameChanged();
  user->SetGroup(nullptr);
}

void TBaseContactList::DeleteGroup(TBaseGroup *group) {
  if (!group) return;
  BeginUpdate();
  // A copy, because each RemoveUser erases the member from group->members_ during the loop. The
  // outside group is only emptied and never erased.
  const std::vector<TBaseUser *> members = group->members_;
  for (TBaseUser *member : members) RemoveUser(member->ID());
  if (group->ID() != kOutsideGroupID) {
    // Must come before the erase, which destroys the group the view is told about.
    if (view_) view_->HideEntry(*group);
    groups_.erase(std::find_if(groups_.begin(), groups_.end(),
                               [group](const auto &item) { return item.get() == group; }));
  }
  Changed(nullptr);
  EndUpdate();
}

void TBaseContactList::MoveGroup(TBaseGroup *group, int index) {
  const auto it = std::find_if(groups_.begin(), groups_.end(),
                               [group](const auto &item) { return item.get() == group; });
  if (it == groups_.end()) return;
  std::unique_ptr<TBaseGroup> moved = std::move(*it);
  groups_.erase(it);
  // The index counts places after the group was taken out: in A, B, C, moving A to 1 gives B, A,
  // C. Values outside the range go to the nearest end.
  index = std::clamp(index, 0, int(groups_.size()));
  groups_.insert(groups_.begin() + index, std::move(moved));
}

// Leaves out own_, so the user himself can also have an ordinary entry in the list; FindUser looks
// at own_ first.
TBaseUser *TBaseContactList::FindListed(std::int32_t id) const {
  for (const auto *list : {&users_, &others_})
    for (const auto &user : *list)
      if (user->ID() == id) return user.get();
  return nullptr;
}

TBaseUser *TBaseContactList::FindUser(std::int32_t id) const {
  if (own_->ID() == id) return own_.get();
  return FindListed(id);
}

TBaseGroup *TBaseContactList::FindGroup(std::int32_t id) const {
  for (const auto &group : groups_)
    if (group->ID() == id) return group.get();
  return nullptr;
}

TBaseGroup *TBaseContactList::FindGroupByName(const QString &name) const {
  for (const auto &group : groups_)
    if (group->Name() == name) return group.get();
  return nullptr;
}

TBaseGroup *TBaseContactList::GetDefaultGroup() {
  if (TBaseGroup *group = FindGroup(kDefaultGroupID)) return group;
  return AddGroup(QStringLiteral("Сотрудники"), kDefaultGroupID);
}

void TBaseContactList::GetGroupNames(QStringList &names, bool includeOutside) const {
  for (const auto &group : groups_)
    if (includeOutside || group->ID() != kOutsideGroupID) names << group->Name();
}

// Gives the same comma-separated ids that AddGroup reads from collapsedGroups_.
QString TBaseContactList::GetCollapsedGroups() const {
  QStringList ids;
  for (const auto &group : groups_)
    if (!group->Expanded()) ids << QString::number(group->ID());
  return ids.join(QLatin1Char(','));
}

void TBaseContactList::ClearAllNames() {
  // SetName returns early for a user without a name, so only real removals are counted. Outside an
  // update each of them would save the list on its own.
  for (const auto &user : users_) user->SetName(QString());
}

bool TBaseContactList::HasCustomNames() const {
  return std::any_of(users_.begin(), users_.end(),
                     [](const auto &user) { return !user->Name().isEmpty(); });
}

void TBaseContactList::MoveToUsers(TBaseUser *user) {
  const auto it = std::find_if(others_.begin(), others_.end(),
                               [user](const auto &item) { return item.get() == user; });
  if (it == others_.end()) return;
  users_.push_back(std::move(*it));
  others_.erase(it);
}

void TBaseContactList::MoveToOthers(TBaseUser *user) {
  const auto it = std::find_if(users_.begin(), users_.end(),
                               [user](const auto &item) { return item.get() == user; });
  if (it == users_.end()) return;
  others_.push_back(std::move(*it));
  users_.erase(it);
}

// Calls nest, and each must be paired with an EndUpdate, since the catalog and the view are told
// at every level while the list's own work waits for the outermost one.
void TBaseContactList::BeginUpdate() {
  ++updateDepth_;
  catalog_->BeginUpdate();
  if (view_) view_->BeginUpdate();
}

void TBaseContactList::EndUpdate() {
  if (view_) view_->EndUpdate();
  --updateDepth_;
  catalog_->EndUpdate();
  if (updateDepth_ > 0) return;
  updateDepth_ = 0;
  // Both counts are zeroed before they are acted on. Three changes in one update leave
  // pendingChanges_ at 3 and end in a single Changed, with one date and one save; it runs in full
  // because the depth is 0 by now.
  if (pendingSorts_ > 0) {
    pendingSorts_ = 0;
    if (view_) view_->SortEntries();
  }
  if (pendingChanges_ > 0) {
    pendingChanges_ = 0;
    Changed(nullptr);
  }
}

void TBaseContactList::Changed(TBaseContact *) {
  if (updateDepth_ > 0) {
    ++pendingChanges_;
    return;
  }
  // Until a load has succeeded, and again after Clear, nothing is dated or saved, so a half-filled
  // list cannot replace the file.
  if (!loaded_) return;
  for (TContactsFilterLink *filter : filters_) filter->Refresh();
  // Set before saving so that the file carries the new date. If SaveToFile throws, OnChange is not
  // called.
  date_ = std::uint32_t(GetUtcUnixTime());
  SaveToFile();
  // A newer format written by another installation is never overwritten from here.
  if (serverVersion_ <= std::uint32_t(kContactListVersion)) DoChanged();
  // Cleared only after OnChange, so the handler can still read why a merge led to this change.
  mergeNote_.clear();
}

void TBaseContactList::DoChanged() {
  if (OnChange) OnChange(this);
  // Remembers that the current format has been handed on; Merge uses it to decide about an older
  // copy from the server.
  savedVersion_ = kContactListVersion;
}

// One header line, then each group followed by its members. RCV is left out of the server's text
// because it only tells what this installation last received. Entries in others_ are not written,
// as they belong to no group.
void TBaseContactList::WriteText(QStringList &lines, bool forServer) const {
  lines << (forServer ? QStringLiteral("DATE=%1;VER=%2;").arg(date_).arg(kContactListVersion)
                      : QStringLiteral("DATE=%1;RCV=%2;VER=%3;")
                            .arg(date_)
                            .arg(rcv_)
                            .arg(kContactListVersion));
  for (const auto &group : groups_) {
    // Style and name go in through one two-argument call, so a "%1" typed in either is not taken
    // for a placeholder.
    lines << QStringLiteral("[ID=%1;%2]%3").arg(group->ID()).arg(group->GetStyleText(), group->Name());
    for (const TBaseUser *user : group->Members())
      lines << QStringLiteral("%1=%2").arg(user->ID()).arg(user->Name());
  }
}

QByteArray TBaseContactList::GetText(bool forServer) const {
  QStringList lines;
  WriteText(lines, forServer);
  QString text;
  for (const QString &line : lines) text += line + QStringLiteral("\r\n");
  return WideToAnsi1251(text);
}

// Does nothing without a file name and throws when writing fails. Neither the dates nor OnChange
// are touched, so EnsureUser and SetDates can save without reporting an edit.
void TBaseContactList::SaveToFile() {
  if (fileName_.isEmpty()) return;
  // Written beside and renamed over the old file: an interrupted write leaves the old
  // list whole.
  QDir().mkpath(QFileInfo(fileName_).absolutePath());
  QSaveFile file(fileName_);
  const QByteArray text = GetText(false);
  if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
    throw Exception(QStringLiteral("Не удалось сохранить список контактов в файл \"%1\": %2")
                        .arg(QDir::toNativeSeparators(fileName_), file.errorString()));
}

// A file that does not exist is an empty list and a success. The failures return false before
// loaded_ is set, so on a first load Changed stays blocked and the unread file is not replaced.
bool TBaseContactList::LoadFromFile() {
  SelectedElement = nullptr;
  lastError_.clear();
  if (fileName_.isEmpty() || !QFileInfo::exists(fileName_)) {
    loaded_ = true;
    ShowEmptyText();
    return true;
  }
  const QString shownName = QDir::toNativeSeparators(fileName_);
  QFile file(fileName_);
  if (!file.open(QIODevice::ReadOnly)) {
    lastError_ = QStringLiteral("Не удалось прочитать список контактов из файла \"%1\": %2")
                     .arg(shownName, file.errorString());
    return false;
  }
  if (file.size() > kMaxFileSize) {
    lastError_ = QStringLiteral("Файл списка контактов \"%1\" слишком велик").arg(shownName);
    return false;
  }
  const QString text = AnsiToWide1251(DecodeUtf8WithBom(file.readAll()));
  // Every line, the last one included, ends in a line break; a file without it was cut
  // off while being written, and reading it would lose the rest of the list, and then,
  // through the next change and upload, the server's copy as well.
  if (!text.endsWith(QLatin1Char('\n'))) {
    lastError_ = QStringLiteral("Файл списка контактов \"%1\" повреждён (обрывается на середине) "
                                "и не загружен")
                     .arg(shownName);
    return false;
  }
  const QStringList lines = SplitLines(text);
  loaded_ = true;
  BeginUpdate();
  const QString first = lines.value(0);
  date_ = ReadUnsignedValue(first, QStringLiteral("DATE"));
  rcv_ = ReadUnsignedValue(first, QStringLiteral("RCV"));
  savedVersion_ = ReadUnsignedValue(first, QStringLiteral("VER"));
  ReadLines(lines, nullptr, nullptr);
  // Entries added while reading were counted as changes; without this, EndUpdate would give the
  // list a new date and save it on every start.
  pendingChanges_ = 0;
  // AddGroup needed these ids during ReadLines; groups made later start expanded.
  collapsedGroups_.clear();
  EndUpdate();
  ShowEmptyText();
  return true;
}

void TBaseContactList::ReadLines(const QStringList &lines,
                                 std::vector<TBaseGroup *> *leftoverGroups,
                                 std::vector<TBaseUser *> *leftoverUsers) {
  // The file is read as it stands; a server copy is laid over the entries there are.
  const bool over = leftoverGroups != nullptr;
  std::int32_t order = 2;
  TBaseGroup *current = nullptr;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QString &line = lines[i];
    if (line.isEmpty()) continue;
    if (line.startsWith(QLatin1Char('['))) {
      QString head, name;
      if (!SplitGroupLine(line, head, name)) continue;
      std::int32_t id = ReadIdValue(head);
      // In a file the id comes from the line's place, so several such groups stay apart: line
      // index 4 gives 14. A server copy uses the default group instead.
      if (id == 0) id = over ? kDefaultGroupID : std::int32_t(i) + 10;
      current = over ? FindGroup(id) : nullptr;
      if (current) {
        EraseValue(*leftoverGroups, current);
        current->SetName(name);
      } else {
        current = AddGroup(name, id);
      }
      current->ParseStyle(head);
      // Groups and users share one counter, which follows the lines: the first entry gets 3, the
      // next 4.
      current->SetOrder(++order);
      continue;
    }
    std::int32_t id = 0;
    QString name;
    if (!SplitUserLine(line, id, name)) continue;
    if (!current) current = GetDefaultGroup();
    TBaseUser *user = FindListed(id);
    if (!user) {
      user = AddUser(id, name, current);
    } else if (over) {
      // The entry is moved, not made anew. If the copy repeats a user, the last line decides,
      // unlike in the file.
      user->SetName(name);
      user->SetGroup(current);
      EraseValue(*leftoverUsers, user);
    } else if (!user->Group()) {
      // Met earlier only as an unlisted entry; it is taken into the list with its name set
      // directly, leaving SetGroup to count the change.
      user->name_ = name;
      user->NameChanged();
      user->SetGroup(current);
    } else {
      // One entry per user: a repeated line keeps the first place the file gave him.
      continue;
    }
    user->SetOrder(++order);
  }
}

// Accepts sender 0, the system user and the user's own id. The own id must be positive and not the
// demo user, so before SetOwnUser it lets nobody else in.
bool TBaseContactList::IsTrustedSender(std::int32_t sender) const {
  if (sender == 0 || sender == TCatalogUsers::kSystemUserID) return true;
  const std::int32_t own = own_->ID();
  return own > 0 && own != TCatalogUsers::kDemoUserID && sender == own;
}

// True means the copy was dealt with, not that it was applied. Ours wins when rcv_ or date_ is
// newer than date: with rcv_ 100, date_ 150 and a server date of 120, the local list is sent
// through Changed. With equal dates the format versions decide.
bool TBaseContactList::Merge(std::uint32_t date, const QByteArray &text, std::int32_t sender) {
  // The list is the user's own data: a copy from anybody else must not rearrange it.
  if (!IsTrustedSender(sender)) {
    lastError_ = QStringLiteral("Список контактов от пользователя %1 не принят").arg(sender);
    return false;
  }
  lastError_.clear();
  const qsizetype end = text.indexOf('\n');
  serverVersion_ = ReadUnsignedValue(QString::fromLatin1(end < 0 ? text : text.left(end)),
                                     QStringLiteral("VER"));
  const auto version = std::uint32_t(kContactListVersion);
  // The server holds something older than what was already received from it, so the local list is
  // put forward again.
  if (rcv_ > date) {
    mergeNote_ = QStringLiteral("дата %1 > %2 ").arg(rcv_).arg(date);
    Changed(nullptr);
    return true;
  }
  if (date_ > date) {
    // Neither side can give way: the local edits are newer, but the server's format is one this
    // program must not overwrite.
    if (serverVersion_ > version) return true;
    mergeNote_ = QStringLiteral("были offline изменения %1 > %2 ").arg(date_).arg(date);
    Changed(nullptr);
    return true;
  }
  const QStringList lines = SplitLines(AnsiToWide1251(DecodeUtf8WithBom(text)));
  if (lines.isEmpty()) {
    mergeNote_ = QStringLiteral("на сервере пустой");
    Changed(nullptr);
    return true;
  }
  if (serverVersion_ < version) {
    mergeNote_ = QStringLiteral("версия на сервере старая %1 < %2 saved %3")
                     .arg(serverVersion_)
                     .arg(version)
                     .arg(savedVersion_);
    // A list already handed on in the current format is preferred to the older copy; otherwise the
    // old copy is applied below and then sent back.
    if (savedVersion_ >= version) {
      Changed(nullptr);
      return true;
    }
  } else if (serverVersion_ > version) {
    return true;
  }
  ApplyServerCopy(date, lines);
  return true;
}

// Lays the copy over the present entries so that users and groups found in both keep their
// objects, and removes afterwards what the copy did not name.
void TBaseContactList::ApplyServerCopy(std::uint32_t date, const QStringList &lines) {
  BeginUpdate();
  catalog_->ClearContactNames();
  std::vector<TBaseUser *> leftoverUsers;
  for (const auto &user : users_) leftoverUsers.push_back(user.get());
  std::vector<TBaseGroup *> leftoverGroups;
  for (const auto &group : groups_)
    if (group->ID() != kOutsideGroupID) leftoverGroups.push_back(group.get());

  ReadLines(lines, &leftoverGroups, &leftoverUsers);

  // Runs after ReadLines, when users the copy moved elsewhere have left these groups. Members
  // still inside are removed with their group but live on in others_, so the pointers in
  // leftoverUsers remain valid, and the loop below skips those users because their group is null.
  for (TBaseGroup *group : leftoverGroups) DeleteGroup(group);
  // Who wrote to the user stays in the outside group even when the copy does not list him.
  for (TBaseUser *user : leftoverUsers)
    if (user->Group() && user->Group()->ID() != kOutsideGroupID) RemoveUser(user->ID());
  // The catalog's names were cleared above, unchanged names included.
  for (const auto &user : users_) user->NameChanged();
  SortByOrder(groups_);
  SortByOrder(users_);
  for (const auto &group : groups_) SortByOrder(group->members_);

  // Taking the server's copy is not the user's edit, so EndUpdate must not date it. pendingSorts_
  // is left alone so that the view is still sorted.
  pendingChanges_ = 0;
  rcv_ = date;
  EndUpdate();
  // An old format is sent back at once in the current one.
  if (serverVersion_ > 1)
    SaveToFile();
  else
    Changed(nullptr);
  ShowEmptyText();
}

// Equal dates mean there is nothing to upload, which is what UploadIfChanged tests. The file is
// saved without Changed, which would set a newer date.
void TBaseContactList::SetDates(std::uint32_t date) {
  rcv_ = date_ = date;
  SaveToFile();
}

void TBaseContactList::UploadIfChanged() {
  // An edit after the last received copy leaves date_ ahead, for instance 150 against 100. Changed
  // then dates the list anew and calls OnChange.
  if (rcv_ < date_) Changed(nullptr);
}

// For users listed before the catalog had them. Gaining an element is no change of the list, so
// nothing is dated or saved; the result tells whether at least one was bound. Entries in others_
// are not looked at.
bool TBaseContactList::BindMissingElements() {
  bool bound = false;
  for (const auto &user : users_) {
    if (user->element_) continue;
    auto *element = dynamic_cast<TUserElement *>(catalog_->FindByID(user->ID()));
    if (!element) continue;
    user->element_ = element;
    user->TakeImageFromElement();
    user->NameChanged();
    user->Refresh();
    bound = true;
  }
  return bound;
}

// The dates go to 0 even when no list is loaded. own_ and the attached filters stay, and
// LoadFromFile must succeed before changes are saved again.
void TBaseContactList::Clear() {
  rcv_ = date_ = serverVersion_ = savedVersion_ = 0;
  if (!loaded_) return;
  // The view and the filters are told first, while the entries they may still point to exist.
  if (view_) view_->ClearEntries();
  for (TContactsFilterLink *filter : filters_) filter->ListCleared();
  // Groups go before users because they hold plain pointers to them.
  groups_.clear();
  users_.clear();
  others_.clear();
  CreateOutsideGroup();
  loaded_ = false;
  pendingChanges_ = 0;
  pendingSorts_ = 0;
  if (view_) view_->SetEmptyTextShown(false);
}

// A user in the outside group or in no group can still be added; one in an ordinary group cannot.
bool TBaseContactList::CanAddUser(const TUserElement *element) const {
  if (!element || !element->IsVisible()) return false;
  const TBaseUser *entry = FindListed(element->ID());
  return !entry || entry->GetContactState() != 0;
}

std::unique_ptr<TBaseUser> TBaseContactList::CreateUser(std::int32_t id, const QString &name) {
  return std::make_unique<TBaseUser>(this, id, name);
}

// Changes own_ in place, so pointers to it stay valid. The fields are set directly and nothing is
// reported, as own_ is not part of the saved list; id 0 leaves it without an element.
void TBaseContactList::SetOwnUser(std::int32_t id) {
  own_->id_ = id;
  own_->element_ = id != 0 ? dynamic_cast<TUserElement *>(catalog_->FindByID(id)) : nullptr;
  own_->name_.clear();
  own_->TakeImageFromElement();
}

void TBaseContactList::ShowEmptyText() {
  if (view_) view_->SetEmptyTextShown(users_.empty());
}
