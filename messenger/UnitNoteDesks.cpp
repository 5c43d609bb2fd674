#include "messenger/UnitNoteDesks.h"

#include "catalogs/UnitBaseCatalog.h"
#include "connection/UnitOnlineObjContainer.h"
#include "core/SDK/base64.h"
#include "core/UnitErrorGuard.h"
#include "core/base/UnitStrUtils.h"

#include <algorithm>

namespace {

const char *const kViewStyleNames[] = {"vsIcon", "vsSmallIcon", "vsList", "vsReport"};
const char *const kColumnNames[] = {"ncNone",    "ncCaption",    "ncDateAdd",
                                    "ncDateMod", "ncDateRemind", "ncSize"};

template <std::size_t N>
int IndexOfName(const char *const (&names)[N], const QString &name) {
  for (std::size_t i = 0; i < N; ++i)
    if (name == QLatin1String(names[i])) return static_cast<int>(i);
  return -1;
}

QString DefaultDeskName() {
  return QString::fromUtf8(kDefaultDeskName);
}

QString EncodeName(const QString &name) {
  return QString::fromLatin1(Base64Encode(WideToAnsi1251(name)));
}

QString DecodeName(const QString &value) {
  return AnsiToWide1251(Base64Decode(value.toLatin1()));
}

}  // namespace

QString ViewStyleName(TViewStyle style) {
  return style >= vsIcon && style <= vsReport ? QLatin1String(kViewStyleNames[style]) : QString();
}

QString NoteColumnName(TNoteColumns column) {
  return column >= ncNone && column <= ncSize ? QLatin1String(kColumnNames[column]) : QString();
}

bool ViewStyleFromName(const QString &name, TViewStyle &style) {
  const int index = IndexOfName(kViewStyleNames, name);
  if (index < 0) return false;
  style = static_cast<TViewStyle>(index);
  return true;
}

bool NoteColumnFromName(const QString &name, TNoteColumns &column) {
  const int index = IndexOfName(kColumnNames, name);
  if (index < 0) return false;
  column = static_cast<TNoteColumns>(index);
  return true;
}

TNoteDesktop::TNoteDesktop(std::int32_t id, const QString &name) : id_(id), name_(name) {}

void TNoteDesktop::SetRemoved(bool removed) {
  flags_ = removed ? std::uint8_t(flags_ | kRemovedFlag) : std::uint8_t(flags_ & ~kRemovedFlag);
}

TNoteDeskTops::TNoteDeskTops() {
  active_.push_back(std::make_unique<TNoteDesktop>(0, DefaultDeskName()));
}

TNoteDeskTops::~TNoteDeskTops() = default;

TNoteDesktop *TNoteDeskTops::FindById(std::int32_t id) const {
  for (const auto &desk : active_)
    if (desk->Id() == id) return desk.get();
  return nullptr;
}

TNoteDesktop *TNoteDeskTops::AddDesk(std::int32_t id, const QString &name) {
  if (TNoteDesktop *found = FindById(id)) return found;
  auto desk = std::make_unique<TNoteDesktop>(id, name);
  const TNoteDesktop &model = DefaultDesk();
  desk->SetViewStyle(model.ViewStyle());
  desk->SetSortColumn(model.SortColumn());
  desk->SetSortDirection(model.SortDirection());
  active_.push_back(std::move(desk));
  return active_.back().get();
}

void TNoteDeskTops::RemoveDesk(TNoteDesktop *desk) {
  // The default desk is where notes of vanished desks can always go.
  if (!desk || desk->IsDefault()) return;
  const auto it = std::find_if(active_.begin(), active_.end(),
                               [desk](const auto &item) { return item.get() == desk; });
  if (it == active_.end()) return;
  desk->SetRemoved(true);
  removed_.push_back(std::move(*it));
  active_.erase(it);
}

std::int32_t TNoteDeskTops::NewDeskId() const {
  return NewDeskIdAt(LocalUnixSecondsNow(), NewIdRandomPart());
}

std::int32_t TNoteDeskTops::NewDeskIdAt(std::int64_t localUnixSeconds,
                                        std::uint32_t randomPart) const {
  // The random part keeps two installations that add a desk at about the same time
  // from giving two desks one id.
  return NewClockBasedID(localUnixSeconds, randomPart,
                         [this](std::int32_t id) { return FindById(id) != nullptr; });
}

void TNoteDeskTops::ApplyDeskTag(TNoteDesktop &desk, const QString &value, int &changes) {
  TViewStyle style = vsIcon;
  TNoteColumns column = ncDateAdd;
  std::int32_t direction = 1;
  QString rest = value;
  QString name, item;
  while (!PropListPopFirst(rest, name, item)) {
    if (name == u"txt") {
      QString text = DecodeName(item);
      if (text.isEmpty() && desk.IsDefault()) text = DefaultDeskName();
      if (text != desk.Name()) {
        ++changes;
        desk.SetName(text);
      }
    } else if (name == u"stl") {
      ViewStyleFromName(item, style);
    } else if (name == u"srtc") {
      NoteColumnFromName(item, column);
    } else if (name == u"srtd") {
      bool ok = false;
      const int n = item.toInt(&ok);
      if (ok) direction = n;
    }
  }
  if (style != desk.ViewStyle() || column != desk.SortColumn() ||
      direction != desk.SortDirection()) {
    ++changes;
    desk.SetViewStyle(style);
    desk.SetSortColumn(column);
    desk.SetSortDirection(direction);
  }
}

QString TNoteDeskTops::DeskTagValue(const TNoteDesktop &desk, const QString &current) {
  QString value = current;
  const auto setOrRemove = [&value](const char *key, bool write, const QString &item) {
    const QString name = QLatin1String(key);
    value = write ? PropListSet(value, name, item) : PropListDelete(value, name);
  };
  setOrRemove("stl", desk.ViewStyle() != vsIcon, ViewStyleName(desk.ViewStyle()));
  setOrRemove("srtc", desk.SortColumn() != ncDateAdd, NoteColumnName(desk.SortColumn()));
  setOrRemove("srtd", desk.SortDirection() != 1, QString::number(desk.SortDirection()));
  const bool defaultName = desk.IsDefault() && desk.Name() == DefaultDeskName();
  setOrRemove("txt", true, defaultName ? QString() : EncodeName(desk.Name()));
  return value;
}

void TNoteDeskTops::WriteTags(TOnlineObjInfo *object, const TNoteDesktop *desk) const {
  if (!object) return;
  object->BeginUpdate();
  TScopeExit end([object] { object->EndUpdate(); });
  TSyncTags &tags = object->Tags();
  const auto write = [&tags](const TNoteDesktop &one) {
    const QString name = QString::number(one.Id());
    tags.WriteString(name, DeskTagValue(one, tags.ReadString(name)));
  };
  if (desk) {
    write(*desk);
    return;
  }
  for (const auto &one : active_) write(*one);
}

void TNoteDeskTops::LoadFromTags(const TSyncTags &tags, int &changes) {
  std::vector<TNoteDesktop *> candidates;
  for (const auto &desk : active_)
    if (!desk->IsDefault()) candidates.push_back(desk.get());
  for (int i = 0; i < tags.GetCount(); ++i) {
    const TSyncTag *tag = tags.GetTag(i);
    // Names beginning with "x" hold what is not a desk.
    if (tag->Name.isEmpty() || tag->Name.startsWith(u'x') || tag->Value.isEmpty()) continue;
    bool ok = false;
    const std::int32_t id = tag->Name.toInt(&ok, 10);
    if (!ok) continue;
    TNoteDesktop *desk = FindById(id);
    if (desk) {
      candidates.erase(std::remove(candidates.begin(), candidates.end(), desk), candidates.end());
    } else {
      // Settings from the tag, not from the default desk.
      active_.push_back(std::make_unique<TNoteDesktop>(id));
      desk = active_.back().get();
      ++changes;
    }
    ApplyDeskTag(*desk, tag->Value, changes);
  }
  for (TNoteDesktop *desk : candidates) {
    ++changes;
    RemoveDesk(desk);
  }
}
