// TNoteDeskTops and TNoteDesktop: the desks the user's notes lie on, each with its name
// and the way the notepad shows it. The set lives in the stored object of kind 68, one tag
// per desk, so every installation of the user sees the same desks; this unit owns the
// desks in memory and the text of their tags.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class TOnlineObjInfo;
class TSyncTags;

enum TViewStyle : std::int32_t { vsIcon = 0, vsSmallIcon = 1, vsList = 2, vsReport = 3 };
enum TNoteColumns : std::int32_t {
  ncNone = 0,
  ncCaption = 1,
  ncDateAdd = 2,
  ncDateMod = 3,
  ncDateRemind = 4,
  ncSize = 5
};

// The names the tags carry ("vsReport", "ncSize"); empty for a value out of range.
QString ViewStyleName(TViewStyle style);
QString NoteColumnName(TNoteColumns column);
// False (and value untouched) for a name that is none of them.
bool ViewStyleFromName(const QString &name, TViewStyle &style);
bool NoteColumnFromName(const QString &name, TNoteColumns &column);

inline constexpr char kDefaultDeskName[] = "Стол заметок";

class TNoteDesktop {
 public:
  static constexpr std::uint8_t kRemovedFlag = 1;

  explicit TNoteDesktop(std::int32_t id, const QString &name = QString());

  std::int32_t Id() const { return id_; }
  bool IsDefault() const { return id_ == 0; }
  const QString &Name() const { return name_; }
  void SetName(const QString &name) { name_ = name; }
  TViewStyle ViewStyle() const { return viewStyle_; }
  void SetViewStyle(TViewStyle style) { viewStyle_ = style; }
  TNoteColumns SortColumn() const { return sortColumn_; }
  void SetSortColumn(TNoteColumns column) { sortColumn_ = column; }
  // 1 ascending, -1 descending.
  std::int32_t SortDirection() const { return sortDirection_; }
  void SetSortDirection(std::int32_t direction) { sortDirection_ = direction; }
  std::uint8_t Flags() const { return flags_; }
  bool Removed() const { return (flags_ & kRemovedFlag) != 0; }
  void SetRemoved(bool removed);

 private:
  std::int32_t id_;
  TViewStyle viewStyle_ = vsIcon;
  TNoteColumns sortColumn_ = ncDateAdd;
  std::int32_t sortDirection_ = 1;
  std::uint8_t flags_ = 0;
  QString name_;
};

class TNoteDeskTops {
 public:
  // With the default desk alone.
  TNoteDeskTops();
  ~TNoteDeskTops();
  TNoteDeskTops(const TNoteDeskTops &) = delete;
  TNoteDeskTops &operator=(const TNoteDeskTops &) = delete;

  // The active desks, in creation order; the default desk is always the first.
  int Count() const { return static_cast<int>(active_.size()); }
  TNoteDesktop *GetDesk(int index) const { return active_.at(std::size_t(index)).get(); }
  TNoteDesktop &DefaultDesk() const { return *active_.front(); }
  TNoteDesktop *FindById(std::int32_t id) const;
  int RemovedCount() const { return static_cast<int>(removed_.size()); }

  // The active desk of that id, or a new one with the default desk's view settings.
  TNoteDesktop *AddDesk(std::int32_t id, const QString &name);
  // Takes the desk out of use (the default desk stays); it is kept until the desks go.
  void RemoveDesk(TNoteDesktop *desk);

  // A new id from the local clock with random low bits, above 1000 and free among the
  // active desks.
  std::int32_t NewDeskId() const;
  std::int32_t NewDeskIdAt(std::int64_t localUnixSeconds, std::uint32_t randomPart) const;

  // Brings the desks in line with the object's tags; changes counts what the notepad's
  // tabs must show anew.
  void LoadFromTags(const TSyncTags &tags, int &changes);
  // Takes one tag value into the desk.
  static void ApplyDeskTag(TNoteDesktop &desk, const QString &value, int &changes);
  // The desk's tag value built on the current one: the four keys set or removed, others
  // kept.
  static QString DeskTagValue(const TNoteDesktop &desk, const QString &current);
  // Rewrites the desk's tag, or every active desk's when none is given, in one update.
  void WriteTags(TOnlineObjInfo *object, const TNoteDesktop *desk = nullptr) const;

 private:
  std::vector<std::unique_ptr<TNoteDesktop>> active_;
  std::vector<std::unique_ptr<TNoteDesktop>> removed_;
};
