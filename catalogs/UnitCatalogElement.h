// TStyleObj, TStyleObjKey, TBaseElement, TBaseElementCanBeeGrouped and
// TBaseGroupedElement: one directory element and its style records. Elements are owned
// by their catalog for the whole run; everything else (windows, lists, other elements)
// holds plain pointers, which stay valid because a deletion only sets a flag.
#pragma once

#include "core/UnitColorNotation.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class TBaseCatalog;
class TBaseElement;

// The "virtual constructor" of an element kind: a catalog makes its elements through it.
using TBaseElementClass = std::unique_ptr<TBaseElement> (*)(TBaseCatalog *catalog, std::int32_t id);

template <class T>
std::unique_ptr<TBaseElement> CreateElementOf(TBaseCatalog *catalog, std::int32_t id) {
  return std::make_unique<T>(catalog, id);
}

struct TStyleRecord {
  static constexpr std::uint8_t kBold = 1;
  static constexpr std::uint8_t kItalic = 2;
  static constexpr std::uint8_t kUnderline = 4;
  static constexpr std::uint8_t kStrikeOut = 8;

  bool HasFontStyle = false;
  bool HasFontColor = false;
  bool HasBackground = false;
  bool HasBorder = false;
  std::uint8_t FontStyle = 0;
  TColor FontColor = clNone;
  TColor BgColor = clNone;
  TColor BrdColor = clNone;
};

// Two looks of one element: in the catalog views ("cat") and in the trading terminal ("ter").
class TStyleObj {
 public:
  virtual ~TStyleObj() = default;
  TStyleRecord Cat;
  TStyleRecord Ter;
};

class TStyleObjKey : public TStyleObj {
 public:
  QString Key;
};

// Reads an "el_style" value into both records of the style.
void ReadStyleText(const QString &text, TStyleObj &style);

// The parents or children of one element, in order. The first two live in the element
// itself: most elements have one or two, and a load of a large directory would otherwise
// allocate (and later miss the cache on) a list for nearly every element.
class TElementRefs {
 public:
  TElementRefs() = default;
  TElementRefs(const TElementRefs &) = delete;
  TElementRefs &operator=(const TElementRefs &) = delete;

  int Size() const { return int(size_); }
  TBaseElement *At(int index) const { return Data()[index]; }
  TBaseElement *const *begin() const { return Data(); }
  TBaseElement *const *end() const { return Data() + size_; }
  // The position of the first occurrence; -1 when absent.
  int IndexOf(const TBaseElement *item) const;
  void Append(TBaseElement *item);
  void Prepend(TBaseElement *item);
  void RemoveAt(int index);

 private:
  static constexpr std::uint32_t kInline = 2;

  TBaseElement *const *Data() const { return heap_ ? heap_.get() : inline_; }
  TBaseElement **Data() { return heap_ ? heap_.get() : inline_; }
  void Reserve(std::uint32_t wanted);

  std::unique_ptr<TBaseElement *[]> heap_;  // beyond kInline items; empty before
  std::uint32_t size_ = 0;
  std::uint32_t capacity_ = kInline;
  TBaseElement *inline_[kInline] = {};
};

class TBaseElement {
 public:
  static constexpr std::uint8_t kHidden = 1;
  static constexpr std::uint8_t kDeleted = 2;
  static constexpr std::uint8_t kPlaceholder = 4;

  TBaseElement(TBaseCatalog *catalog, std::int32_t id);
  virtual ~TBaseElement();
  TBaseElement(const TBaseElement &) = delete;
  TBaseElement &operator=(const TBaseElement &) = delete;

  virtual void SetContent(const QString &text);
  virtual void SetDeleted(int state);
  virtual bool IsDeleted() const;
  virtual QString GetCaption() const;
  virtual TStyleObj *GetStyle() const;
  virtual QString GetDebugText() const;
  virtual void MarkDeleted();
  virtual void AddParent(TBaseElement *parent, bool asFirst);
  virtual void RemoveParent(TBaseElement *parent);

  void SetData(const QString &name, int deletedState, const QString &content);
  void UpdateNameContent(const QString &name, const QString &content);
  void Changed();

  bool IsVisible() const { return !(flags_ & kHidden) && !IsDeleted(); }
  bool IsPlaceholder() const { return flags_ & kPlaceholder; }
  bool IsHidden() const { return flags_ & kHidden; }
  void SetHidden(bool on) { SetFlag(kHidden, on); }
  void SetPlaceholder(bool on) { SetFlag(kPlaceholder, on); }
  std::uint8_t Flags() const { return flags_; }

  std::int32_t GetCatalogID() const;
  TBaseCatalog *Catalog() const { return catalog_; }
  std::int32_t ID() const { return id_; }
  const QString &Name() const { return name_; }
  void SetName(const QString &name) { name_ = name; }
  std::int32_t Priority() const { return priority_; }
  void SetPriority(std::int32_t priority) { priority_ = priority; }
  // The style made on first use (the command elements of pick lists colour themselves).
  TStyleObj &EnsureStyle();

  int ParentCount() const { return parents_.Size(); }
  TBaseElement *GetParent(int index) const;
  TBaseElement *GetTreeParent() const { return GetParent(0); }
  int ChildCount() const { return children_.Size(); }
  TBaseElement *GetChild(int index) const;
  int CountVisibleChildren(std::int32_t catalogID) const;
  QString GetPathText(const QString &separator) const;

 protected:
  void SetFlag(std::uint8_t flag, bool on) { flags_ = on ? (flags_ | flag) : (flags_ & ~flag); }
  // What SetContent takes from the base keys (el_style, el_priority, hide), for kinds
  // that read those keys in their own walk over the content.
  void SetBaseContent(const QString &styleText, const QString &priorityText,
                      const QString &hideText);

 private:
  friend class TBaseCatalog;  // keeps the "in the changed list" mark

  TElementRefs parents_;   // parent 0 is the tree parent
  TElementRefs children_;  // elements that list this one
  std::int32_t priority_ = 0;
  TBaseCatalog *catalog_;
  std::int32_t id_;
  QString name_;
  std::unique_ptr<TStyleObj> style_;
  std::uint8_t flags_ = 0;
  bool inChangedList_ = false;  // set while the catalog's changed list holds the element
};

// Members of a group (bonds, stocks) know their group; the group keeps its members.
class TBaseElementCanBeeGrouped : public TBaseElement {
 public:
  using TBaseElement::TBaseElement;
  TBaseElement *Group() const { return group_; }
  void SetGroup(TBaseElement *group);

 private:
  TBaseElement *group_ = nullptr;
};

class TBaseGroupedElement : public TBaseElementCanBeeGrouped {
 public:
  using TBaseElementCanBeeGrouped::TBaseElementCanBeeGrouped;
  void MarkDeleted() override;
  int MemberCount() const { return members_ ? int(members_->size()) : 0; }
  TBaseElementCanBeeGrouped *GetMember(int index) const;

 private:
  friend class TBaseElementCanBeeGrouped;
  std::unique_ptr<std::vector<TBaseElementCanBeeGrouped *>> members_;
};
