/*
 * Answers the tree's questions about rows from the list's present settings and each entry's state,
 * keeping nothing of its own but the reference to the list. Visibility, order, texts, pictures and
 * colours are worked out anew at each call, so a changed setting shows as soon as the tree asks
 * again. A presence change goes through TakeStatusImage, which may set FadeStep; AdvanceFade then
 * counts it on, and the picture and visibility routines read it meanwhile. CanDrop has to accept a
 * drag before Drop changes the list.
 */
#include "messenger/UnitContactTreeRows.h"

#include "catalogs/UnitCatalogUsers.h"
#include "controls/UnitResImages.h"
#include "core/UnitErrorGuard.h"
#include "messenger/UnitContactList.h"
#include "messenger/UnitContactStatus.h"

#include <QStringLiteral>

#include <algorithm>
#include <cmath>

// The control library's drawing header names font styles as the contact list does, in
// another type; the two cannot meet in one unit, so its one routine is declared here.
TColor GetContrastColor(TColor background, TColor textColor);

namespace {

const QString kStatusStrip = QStringLiteral("LINE_STATUSES");
const QString kExpandStrip = QStringLiteral("BTN_EXPAND_COLLAPS");

// A group that is not in the list gets the number of groups, one past the last index.
int GroupIndex(const TBaseContactList &list, const TBaseGroup *group) {
  const auto &groups = list.Groups();
  const auto it = std::find_if(groups.begin(), groups.end(),
                               [group](const auto &item) { return item.get() == group; });
  return int(it - groups.begin());
}

bool IsOutside(const TBaseContact &entry) {
  return dynamic_cast<const TBaseGroup *>(&entry) && entry.ID() == kOutsideGroupID;
}

// Folds a to z and nothing else, so Cyrillic letters of different case stay different.
ushort FoldLatin(QChar c) {
  const ushort u = c.unicode();
  return u >= 'a' && u <= 'z' ? ushort(u - 'a' + 'A') : u;
}

}  // namespace

// When one text begins the other, the shorter comes first: "ab" against "ABC" finds no differing
// letter and gives 2 - 3 = -1.
int CompareTextLatin(const QString &a, const QString &b) {
  const qsizetype n = std::min(a.size(), b.size());
  for (qsizetype i = 0; i < n; ++i) {
    const int d = int(FoldLatin(a[i])) - int(FoldLatin(b[i]));
    if (d != 0) return d;
  }
  return int(a.size() - b.size());
}

bool TContactTreeRows::IsVisible(const TBaseContact &entry) const {
  return GuardedValue("TContactTreeRows.IsVisible", false, [&] {
    // The outside group ignores ShowGroups: it has a row exactly while it has members.
    if (const auto *group = dynamic_cast<const TBaseGroup *>(&entry))
      return group->ID() == kOutsideGroupID ? !group->Members().empty() : list_.ShowGroups;
    const auto &user = static_cast<const TBaseUser &>(entry);
    bool visible = user.Group() != nullptr;
    // A waiting informer picture or a running fade keeps an offline user's row, so that someone
    // who has just left fades to the new picture before the row goes.
    if (visible && list_.HideOffline)
      visible = user.IsOnline() || user.InformerImage >= 0 || user.FadeStep > 0;
    // The user picked in the search panel is shown whatever the filters say.
    if (!visible && user.Group() && user.Element() && user.Element() == list_.SelectedElement)
      visible = true;
    return visible;
  });
}

int TContactTreeRows::Compare(const TBaseContact &a, const TBaseContact &b) const {
  const auto *groupA = dynamic_cast<const TBaseGroup *>(&a);
  const auto *groupB = dynamic_cast<const TBaseGroup *>(&b);
  if (groupA && groupB) {
    // The outside group stays last wherever it stands in the list.
    const bool outA = groupA->ID() == kOutsideGroupID, outB = groupB->ID() == kOutsideGroupID;
    if (outA != outB) return outA ? 1 : -1;
    return GroupIndex(list_, groupA) - GroupIndex(list_, groupB);
  }
  // Groups come before users on the same level. The two meet there when ShowGroups is off and the
  // outside group still has its row.
  if (groupA || groupB) return groupA ? -1 : 1;
  const auto &userA = static_cast<const TBaseUser &>(a);
  const auto &userB = static_cast<const TBaseUser &>(b);
  if (list_.SortByStatus && userA.IsOnline() != userB.IsOnline()) return userA.IsOnline() ? -1 : 1;
  return CompareTextLatin(userA.GetCaption(), userB.GetCaption());
}

QString TContactTreeRows::Text(const TBaseContact &entry) const {
  if (const auto *user = dynamic_cast<const TBaseUser *>(&entry)) return user->GetCaption();
  return entry.Name();
}

QString TContactTreeRows::StaticText(const TBaseContact &entry) const {
  const auto *group = dynamic_cast<const TBaseGroup *>(&entry);
  if (!group || !list_.ShowCountsInGroups) return {};
  // Two online out of five members give "(2,5)".
  return QStringLiteral("(%1,%2)").arg(group->OnlineCount()).arg(group->Members().size());
}

int TContactTreeRows::ImageIndex(const TBaseContact &entry) const {
  // The strip holds a collapsed and an expanded frame for each presence level: level 1 expanded is
  // frame 2 * 1 + 1 = 3.
  if (const auto *group = dynamic_cast<const TBaseGroup *>(&entry))
    return GetResImageIndex(kExpandStrip, 2 * group->PresenceLevel() + (group->Expanded() ? 1 : 0));
  const auto &user = static_cast<const TBaseUser &>(entry);
  // InformerImage is returned as it is, without the strip lookup that status frames need. While
  // the phase is 0 the status picture shows, which makes the two alternate.
  if (list_.InformerPhase != 0 && user.InformerImage >= 0) return user.InformerImage;
  // A fade starts from the old picture and brings the new one in over it.
  int frame = user.ImageIndex();
  if (user.FadeStep > 0 && user.PrevImageIndex() >= 0) frame = user.PrevImageIndex();
  return frame < 0 ? -1 : GetResImageIndex(kStatusStrip, frame);
}

int TContactTreeRows::FadeImageIndex(const TBaseContact &entry) const {
  const auto *user = dynamic_cast<const TBaseUser *>(&entry);
  if (!user || user->FadeStep <= 0 || user->ImageIndex() < 0 || user->PrevImageIndex() < 0)
    return -1;
  // The informer picture has replaced the status picture in this phase, so there is nothing to
  // fade over.
  if (list_.InformerPhase != 0 && user->InformerImage >= 0) return -1;
  return GetResImageIndex(kStatusStrip, user->ImageIndex());
}

// Each step adds 255 / 15 = 17, so step 5 gives 85. Steps outside 0 to 15 are clamped and cannot
// leave the alpha range.
int TContactTreeRows::FadeAlpha(int step) {
  return int(std::lround(std::clamp(step, 0, kFadeSteps) * 255.0 / kFadeSteps));
}

TContactRowLook TContactTreeRows::Look(const TBaseContact &entry, bool focused, bool selected,
                                       bool treeFocused) const {
  TContactRowLook look;
  if (const auto *group = dynamic_cast<const TBaseGroup *>(&entry)) {
    const TGroupStyle &style = group->Style();
    look.Background = style.Background;
    look.FontStyle = style.FontStyle;
    // A font colour of 0 in the group's style stands for the tree's own colour, so a group cannot
    // ask for plain black this way.
    look.TextColor = style.FontColor == 0 ? kTreeOwnColor : style.FontColor;
    // A colour chosen for the group's background may be unreadable on the selection, so it is
    // adjusted to the selection's colour, which depends on whether the tree has the focus.
    if (look.TextColor != kTreeOwnColor && selected)
      look.TextColor = GetContrastColor(treeFocused ? clHighlight : clBtnFace, look.TextColor);
    return look;
  }
  const auto &user = static_cast<const TBaseUser &>(entry);
  if (user.Group()) look.Background = user.Group()->Style().ContactBackground;
  if (focused)
    look.TextColor = kTreeOwnColor;
  else
    look.TextColor = user.GetOnlineStatus() == usOffline ? kOfflineUserColor : clBlack;
  return look;
}

// Silent holds for one comparison: both paths clear it, so a later change that is seen can fade
// again. A user without an element wants picture -1.
bool TContactTreeRows::TakeStatusImage(TBaseUser &user) const {
  const int wanted = user.Element() ? user.Element()->Status() : -1;
  if (wanted == user.ImageIndex()) {
    user.Silent = false;
    return false;
  }
  user.TakeImageFromElement();
  // A change nobody saw happen (the row was hidden) is not marked when it shows up.
  const bool mark = !user.Silent && user.ImageIndex() >= 0 && user.PrevImageIndex() >= 0;
  user.Silent = false;
  if (mark) user.FadeStep = 1;
  return mark;
}

bool TContactTreeRows::AdvanceFade(TBaseContact &entry) {
  if (entry.FadeStep <= 0) return false;
  ++entry.FadeStep;
  if (entry.FadeStep < kFadeSteps) return true;
  entry.FadeStep = 0;
  return false;
}

bool TContactTreeRows::CanEdit(const TBaseContact &entry) const {
  return !IsOutside(entry);
}

// With groups 1 and 3 present the answer is 2. The loop ends because the list holds finitely many
// groups.
QString TContactTreeRows::NewGroupName() const {
  for (int n = 1;; ++n) {
    const QString name = QStringLiteral("Новая группа %1").arg(n);
    if (!list_.FindGroupByName(name)) return name;
  }
}

bool TContactTreeRows::CanDrop(const TBaseContact &dragged, const TBaseContact *target,
                               bool targetGroupHasRow) const {
  if (!target || target == &dragged) return false;
  const auto *targetGroup = dynamic_cast<const TBaseGroup *>(target);
  // A group can be dropped on another group except the outside one, and not on a user. The outside
  // group itself may be dragged; Drop then moves its members.
  if (dynamic_cast<const TBaseGroup *>(&dragged)) return targetGroup && !IsOutside(*target);
  const auto &user = static_cast<const TBaseUser &>(dragged);
  if (targetGroup) return targetGroup != user.Group();
  const TBaseGroup *group = static_cast<const TBaseUser *>(target)->Group();
  // Dropping on a user means joining his group, which is allowed only if that group has a row to
  // show the result.
  return group && targetGroupHasRow && group != user.Group();
}

void TContactTreeRows::Drop(TBaseContact &dragged, TBaseContact &target) const {
  TBaseGroup *group = GroupOfTarget(&target);
  if (!group) return;
  if (auto *user = dynamic_cast<TBaseUser *>(&dragged)) {
    user->SetGroup(group);
    return;
  }
  auto &source = static_cast<TBaseGroup &>(dragged);
  list_.BeginUpdate();
  if (source.ID() == kOutsideGroupID) {
    // The loop walks a copy, since SetGroup takes members out of the very group being emptied.
    const std::vector<TBaseUser *> members = source.Members();
    for (TBaseUser *member : members) member->SetGroup(group);
  } else {
    // The two groups trade their Order values, and the source takes the target's index, which is
    // what Compare sorts groups by.
    const std::int32_t order = source.Order();
    source.SetOrder(group->Order());
    group->SetOrder(order);
    list_.MoveGroup(&source, GroupIndex(list_, group));
    list_.Changed(nullptr);
  }
  list_.EndUpdate();
  if (list_.View()) list_.View()->SortEntries();
}

TBaseGroup *TContactTreeRows::GroupOfTarget(TBaseContact *target) {
  if (auto *group = dynamic_cast<TBaseGroup *>(target)) return group;
  if (auto *user = dynamic_cast<TBaseUser *>(target)) return user->Group();
  return nullptr;
}
