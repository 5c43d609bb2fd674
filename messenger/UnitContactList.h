// The signed-in user's contact list: directory users arranged into his own named groups,
// with his own display names and a style per group. It owns the entries, keeps them in
// the per-user file "profile.dat" after every change, and reads and writes the same text
// as the copy stored on the server, merging a copy that arrives with the local list.
//
// Per signed-in user:
//   not loaded --LoadFromFile--> loaded --Changed/Merge--> loaded --Clear--> not loaded
// Only a loaded list stores its changes; the outside group exists in every state.
//
// The tree binding and the recipients' check trees observe the list through the two small
// interfaces below; the list works without either.
#pragma once

#include "core/UnitColorNotation.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TBaseContactList;
class TBaseGroup;
class TCatalogUsers;
class TUserElement;

inline constexpr std::int32_t kOutsideGroupID = 1;
inline constexpr std::int32_t kDefaultGroupID = 2;
inline constexpr int kContactListVersion = 2;
inline constexpr int kMaxContactNameLength = 60;

// Group font style bits.
inline constexpr std::uint8_t fsBold = 1;
inline constexpr std::uint8_t fsItalic = 2;
inline constexpr std::uint8_t fsUnderline = 4;
inline constexpr std::uint8_t fsStrikeOut = 8;

// Contact flags of a user element that the messenger owns.
inline constexpr std::uint8_t kContactFlagPresenceRequested = 1;
inline constexpr std::uint8_t kContactFlagTyping = 8;

class TBaseContact {
 public:
  virtual ~TBaseContact() = default;
  TBaseContact(const TBaseContact &) = delete;
  TBaseContact &operator=(const TBaseContact &) = delete;

  std::int32_t ID() const { return id_; }
  const QString &Name() const { return name_; }
  TBaseContactList *List() const { return list_; }
  std::int32_t Order() const { return order_; }
  bool Visible() const { return visible_; }
  void SetVisible(bool visible) { visible_ = visible; }
  std::int32_t ImageIndex() const { return imageIndex_; }
  std::int32_t PrevImageIndex() const { return prevImageIndex_; }
  void SetImageIndex(std::int32_t index);
  std::int32_t FadeStep = 0;  // 0: no fade; 1..14 while a new status image fades in
  bool Silent = false;        // the next status change is not marked with a fade

  // Refused names leave the entry as it was; false then.
  virtual bool SetName(const QString &text) = 0;
  void SetOrder(std::int32_t order);
  virtual void NameChanged() {}
  virtual void Refresh();

 protected:
  TBaseContact(TBaseContactList *list, std::int32_t id, const QString &name)
      : list_(list), id_(id), name_(name) {}
  void StoreName(const QString &name);

  TBaseContactList *list_;  // not owned; null for a free-standing entry
  std::int32_t id_;
  QString name_;
  std::int32_t order_ = 0;
  std::int32_t imageIndex_ = -1;
  std::int32_t prevImageIndex_ = -1;
  bool visible_ = false;

  friend class TBaseContactList;
};

class TBaseUser : public TBaseContact {
 public:
  TBaseUser(TBaseContactList *list, std::int32_t id, const QString &name);

  TBaseGroup *Group() const { return group_; }
  TUserElement *Element() const { return element_; }
  void SetElement(TUserElement *element) { element_ = element; }
  std::uint8_t Status() const { return status_; }
  std::int32_t InformerImage = -1;

  bool SetName(const QString &text) override;
  void NameChanged() override;
  void SetGroup(TBaseGroup *group);
  // The element's caption; empty without an element.
  QString GetCaption() const;
  // 0 in a group of the user's, 1 in the outside group, 2 not in the list.
  int GetContactState() const;
  int GetOnlineStatus() const;
  bool IsOnline() const;
  bool IsTyping() const;
  void SetTyping(bool on);
  void SetPresenceRequested(bool on);
  // The status image follows the element.
  void TakeImageFromElement();

 private:
  friend class TBaseContactList;
  void SetContactFlag(std::uint8_t flag, bool on);

  TBaseGroup *group_ = nullptr;      // not owned
  TUserElement *element_ = nullptr;  // not owned
  std::uint8_t status_ = 0;
};

struct TGroupStyle {
  TColor FontColor = 0;  // 0: the tree's own colour
  TColor Background = clNone;
  std::uint8_t FontStyle = fsBold;
  TColor ContactBackground = clNone;
  bool operator==(const TGroupStyle &) const = default;
};

class TBaseGroup : public TBaseContact {
 public:
  TBaseGroup(TBaseContactList *list, std::int32_t id, const QString &name);

  const TGroupStyle &Style() const { return style_; }
  const QString &ExtraStyle() const { return extraStyle_; }
  const std::vector<TBaseUser *> &Members() const { return members_; }
  bool Expanded() const { return expanded_; }

  bool SetName(const QString &text) override;
  void SetExpanded(bool expanded);
  void SetStyle(TColor fontColor, TColor background, std::uint8_t fontStyle,
                TColor contactBackground);
  // The items of a group line's head ("[ID=..;FCLR=..;...") applied as the group's style.
  void ParseStyle(const QString &head);
  // The style items of the group line, each ending in ";".
  QString GetStyleText() const;
  int OnlineCount() const;
  // 2: a member is online; 1: every member with a known status is offline; 0: none known.
  int PresenceLevel() const;

 private:
  friend class TBaseContactList;
  friend class TBaseUser;

  TGroupStyle style_;
  QString extraStyle_;  // unknown items kept for other installations, "key=value;..."
  std::vector<TBaseUser *> members_;  // not owned; in text order
  bool expanded_ = true;
};

// The tree binding (rows, focus, sorting, the empty-list text).
class TContactListView {
 public:
  virtual ~TContactListView() = default;
  virtual void BeginUpdate() {}
  virtual void EndUpdate() {}
  virtual void RefreshEntry(TBaseContact &) {}
  // The entry's row goes: before the entry moves or is freed.
  virtual void HideEntry(TBaseContact &) {}
  // The entry's row is about to go; a focus on it moves to a neighbouring row.
  virtual void MoveFocusFrom(TBaseContact &) {}
  virtual void SortEntries() {}
  virtual void ClearEntries() {}
  virtual void SetEmptyTextShown(bool) {}
};

// An observer of the list besides its view: a recipients' check tree, the directory.
class TContactsFilterLink {
 public:
  virtual ~TContactsFilterLink() = default;
  virtual void Refresh() = 0;
  virtual void ListCleared() = 0;
};

class TBaseContactList {
 public:
  explicit TBaseContactList(TCatalogUsers *users);
  virtual ~TBaseContactList();
  TBaseContactList(const TBaseContactList &) = delete;
  TBaseContactList &operator=(const TBaseContactList &) = delete;

  // Not owned; null detaches.
  void SetView(TContactListView *view) { view_ = view; }
  TContactListView *View() const { return view_; }
  void AttachFilter(TContactsFilterLink *filter);
  void DetachFilter(TContactsFilterLink *filter);
  TCatalogUsers *Users() const { return catalog_; }

  TBaseGroup *AddGroup(const QString &name, std::int32_t id);
  TBaseUser *AddUser(std::int32_t id, const QString &name, TBaseGroup *group,
                     const QString &groupName = {});
  TBaseUser *EnsureUser(std::int32_t id, bool addToOutside);
  void RemoveUser(std::int32_t id);
  void DeleteGroup(TBaseGroup *group);
  // The group takes place index of the groups list (the text's order); a change of the
  // list, stored by the caller.
  void MoveGroup(TBaseGroup *group, int index);
  TBaseUser *FindUser(std::int32_t id) const;
  TBaseGroup *FindGroup(std::int32_t id) const;
  TBaseGroup *FindGroupByName(const QString &name) const;
  TBaseGroup *GetDefaultGroup();
  TBaseGroup *OutsideGroup() const { return FindGroup(kOutsideGroupID); }
  void GetGroupNames(QStringList &names, bool includeOutside) const;
  QString GetCollapsedGroups() const;
  void SetCollapsedGroups(const QString &text) { collapsedGroups_ = text; }
  void ClearAllNames();
  bool HasCustomNames() const;

  void BeginUpdate();
  void EndUpdate();
  void Changed(TBaseContact *entry);

  // False, with LastError and the list as it was, for a file that is damaged (cut short)
  // or cannot be read. A missing file is an empty list.
  bool LoadFromFile();
  // Throws Exception when the file cannot be written; the old file is then intact.
  void SaveToFile();
  void WriteText(QStringList &lines, bool forServer) const;
  // The text in code page 1251, every line ending in CR LF.
  QByteArray GetText(bool forServer) const;
  // A server copy (code page 1251, or UTF-8 with a byte-order mark) dated date (UTC
  // seconds). Only a copy from the signed-in user himself or from the service is merged;
  // false, with nothing changed, for any other sender.
  bool Merge(std::uint32_t date, const QByteArray &text, std::int32_t sender);
  void SetDates(std::uint32_t date);
  void UploadIfChanged();
  void Clear();
  // Users listed before the directory knew them (a first run fetches the list's server copy
  // before the directory) get their elements, names and pictures once the directory has them.
  // Tells whether any did.
  bool BindMissingElements();

  virtual bool CanAddUser(const TUserElement *element) const;
  virtual std::unique_ptr<TBaseUser> CreateUser(std::int32_t id, const QString &name);

  // The own entry gets the signed-in user (0: nobody) and his element.
  void SetOwnUser(std::int32_t id);
  TBaseUser &OwnEntry() const { return *own_; }
  std::int32_t NewGroupId() const;
  // The same from a local clock reading (Unix seconds) and a random part below 65536.
  std::int32_t NewGroupIdAt(std::int64_t localUnixSeconds, std::uint32_t randomPart) const;

  const std::vector<std::unique_ptr<TBaseGroup>> &Groups() const { return groups_; }
  const std::vector<std::unique_ptr<TBaseUser>> &ListedUsers() const { return users_; }
  const std::vector<std::unique_ptr<TBaseUser>> &OtherUsers() const { return others_; }
  const QString &FileName() const { return fileName_; }
  void SetFileName(const QString &fileName) { fileName_ = fileName; }
  const QString &LastError() const { return lastError_; }
  bool Loaded() const { return loaded_; }
  std::uint32_t RCV() const { return rcv_; }
  std::uint32_t DATE() const { return date_; }
  std::uint32_t ServerVersion() const { return serverVersion_; }
  std::uint32_t SavedVersion() const { return savedVersion_; }
  const QString &MergeNote() const { return mergeNote_; }
  TUserElement *SelectedElement = nullptr;  // not owned
  bool ShowGroups = true;
  bool HideOffline = false;
  bool SortByStatus = true;
  bool ShowEllipsis = false;
  bool ShowCountsInGroups = true;
  std::uint8_t InformerPhase = 0;

  std::function<void(TBaseContactList *sender)> OnChange;

 protected:
  virtual void DoChanged();

 private:
  friend class TBaseContact;
  friend class TBaseUser;
  friend class TBaseGroup;

  TBaseUser *FindListed(std::int32_t id) const;
  void MoveToUsers(TBaseUser *user);
  void MoveToOthers(TBaseUser *user);
  void DetachFromGroup(TBaseUser *user);
  void ApplyServerCopy(std::uint32_t date, const QStringList &lines);
  // Without leftovers the lines are read into the list as a file; with them, a copy's
  // lines take the entries they name out of the leftovers.
  void ReadLines(const QStringList &lines, std::vector<TBaseGroup *> *leftoverGroups,
                 std::vector<TBaseUser *> *leftoverUsers);
  void ShowEmptyText();
  void CreateOutsideGroup();
  bool IsTrustedSender(std::int32_t sender) const;

  TCatalogUsers *catalog_;            // not owned
  TContactListView *view_ = nullptr;  // not owned
  std::vector<TContactsFilterLink *> filters_;  // not owned
  std::vector<std::unique_ptr<TBaseGroup>> groups_;  // in text order
  std::vector<std::unique_ptr<TBaseUser>> users_;    // the entries that are in a group
  std::vector<std::unique_ptr<TBaseUser>> others_;   // known entries not in the list
  std::unique_ptr<TBaseUser> own_;                   // in neither list
  QString fileName_;
  QString lastError_;
  QString collapsedGroups_;
  QString mergeNote_;
  std::uint32_t rcv_ = 0;   // server date of the last copy applied or confirmed
  std::uint32_t date_ = 0;  // UTC time of the last local change
  std::uint32_t serverVersion_ = 0;
  std::uint32_t savedVersion_ = 0;
  int updateDepth_ = 0;
  int pendingChanges_ = 0;
  int pendingSorts_ = 0;
  bool loaded_ = false;
};
