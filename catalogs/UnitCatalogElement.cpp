/*
 * Keeps one directory element: its name, flags, priority, optional style, and its links to
 * parents, children and a group. Text enters through SetData or UpdateNameContent, which store the
 * name and pass the content to SetContent; that finds the base tags, and SetBaseContent turns them
 * into style, priority and the hidden flag. Parent and child lists mirror each other, so links are
 * changed by AddParent and RemoveParent on the child. MarkDeleted and UpdateNameContent report to
 * the catalog through Changed; SetData and the link calls do not.
 */
#include "catalogs/UnitCatalogElement.h"

#include "catalogs/UnitBaseCatalog.h"
#include "catalogs/UnitCatalogFuncs.h"
#include "catalogs/UnitTagText.h"
#include "core/UnitColorNotation.h"

#include <algorithm>
#include <unordered_set>

namespace {

// The value of "<prefix><key>:" up to the next ";"; absent without the closing ";".
bool FindStyleValue(const QString &text, const QString &mark, QString &value) {
  const qsizetype at = text.indexOf(mark);
  if (at < 0) return false;
  const qsizetype from = at + mark.size();
  const qsizetype end = text.indexOf(QLatin1Char(';'), from);
  if (end < 0) return false;
  value = text.mid(from, end - from);
  return true;
}

bool ReadStyleColor(const QString &text, const QString &mark, TColor &color) {
  QString value;
  // Cleared first, so a missing or unreadable value leaves clNone; the local variable keeps a
  // failed conversion out of color.
  color = clNone;
  if (!FindStyleValue(text, mark, value)) return false;
  TColor converted;
  if (!StringToColor(value, converted)) return false;
  color = converted;
  return true;
}

void ReadStyleRecord(const QString &text, const QString &prefix, TStyleRecord &record) {
  // The style object is reused from one content to the next, so settings of the previous text must
  // go first.
  record = TStyleRecord{};
  QString fontStyle;
  if (FindStyleValue(text, prefix + QLatin1String("FontStyle:"), fontStyle)) {
    // Set even for an empty value: "catFontStyle:;" states a plain font, which differs from no
    // mark at all.
    record.HasFontStyle = true;
    const QString lower = fontStyle.toLower();
    if (lower.contains(QLatin1String("fsbold"))) record.FontStyle |= TStyleRecord::kBold;
    if (lower.contains(QLatin1String("fsitalic"))) record.FontStyle |= TStyleRecord::kItalic;
    if (lower.contains(QLatin1String("fsunderline"))) record.FontStyle |= TStyleRecord::kUnderline;
    if (lower.contains(QLatin1String("fsstrikeout"))) record.FontStyle |= TStyleRecord::kStrikeOut;
  }
  record.HasFontColor =
      ReadStyleColor(text, prefix + QLatin1String("FontColor:"), record.FontColor);
  record.HasBackground = ReadStyleColor(text, prefix + QLatin1String("BgColor:"), record.BgColor);
  record.HasBorder = ReadStyleColor(text, prefix + QLatin1String("BrdColor:"), record.BrdColor);
}

// Whether the name holds "проч" in any case. One quick pass tells that most names cannot;
// Qt's case-blind search decides for the others.
bool NamesOthersGroup(const QString &name) {
  static const QString others = QStringLiteral("проч");
  // Only "п" and "П" fold to "п", and only "ч" and "Ч" to "ч"; many names start with one
  // of the first ("Пользователь"), few hold the second three letters on.
  const qsizetype size = name.size();
  // The word spans i to i + 3: "Прочие" has "П" at 0 and "ч" at 3. The first such pair hands the
  // whole name to the search, whose answer is final.
  for (qsizetype i = 0; i + 3 < size; ++i) {
    const QChar first = name[i], fourth = name[i + 3];
    if ((first == u'п' || first == u'П') && (fourth == u'ч' || fourth == u'Ч'))
      return name.contains(others, Qt::CaseInsensitive);
  }
  return false;
}

}  // namespace

int TElementRefs::IndexOf(const TBaseElement *item) const {
  const auto at = std::find(begin(), end(), item);
  return at == end() ? -1 : int(at - begin());
}

void TElementRefs::Reserve(std::uint32_t wanted) {
  if (wanted <= capacity_) return;
  // Doubling keeps repeated appends cheap: from the inline 2, a third item asks for 3 and gets 4,
  // and a fifth gets 8.
  const std::uint32_t capacity = std::max(wanted, capacity_ * 2);
  auto grown = std::make_unique_for_overwrite<TBaseElement *[]>(capacity);
  // begin() and end() still read the old storage here, so the copy must come before heap_ is
  // replaced.
  std::copy(begin(), end(), grown.get());
  heap_ = std::move(grown);
  capacity_ = capacity;
}

void TElementRefs::Append(TBaseElement *item) {
  Reserve(size_ + 1);
  Data()[size_++] = item;
}

void TElementRefs::Prepend(TBaseElement *item) {
  Reserve(size_ + 1);
  TBaseElement **data = Data();
  std::copy_backward(data, data + size_, data + size_ + 1);
  data[0] = item;
  ++size_;
}

void TElementRefs::RemoveAt(int index) {
  // The index is not checked; callers pass what IndexOf found.
  TBaseElement **data = Data();
  std::copy(data + index + 1, data + size_, data + index);
  --size_;
}

void ReadStyleText(const QString &text, TStyleObj &style) {
  ReadStyleRecord(text, QStringLiteral("ter"), style.Ter);
  ReadStyleRecord(text, QStringLiteral("cat"), style.Cat);
}

TBaseElement::TBaseElement(TBaseCatalog *catalog, std::int32_t id) : catalog_(catalog), id_(id) {}

TBaseElement::~TBaseElement() = default;

void TBaseElement::SetContent(const QString &text) {
  // Positions in the tag list below; both must keep the same order.
  enum { kStyle, kPriority, kHide };
  static const TTagSet tags{"el_style", "el_priority", "hide"};
  // Kept from call to call: a load reads the content of every element here.
  thread_local std::vector<qsizetype> openings;
  tags.FindOpenings(text, openings);
  SetBaseContent(tags.ValueAt(text, openings, kStyle), tags.ValueAt(text, openings, kPriority),
                 tags.ValueAt(text, openings, kHide));
}

void TBaseElement::SetBaseContent(const QString &styleText, const QString &priorityText,
                                  const QString &hideText) {
  if (styleText.isEmpty()) {
    // Pointers handed out by GetStyle die here, and a colour set earlier through EnsureStyle is
    // lost.
    style_.reset();
  } else {
    ReadStyleText(styleText, EnsureStyle());
  }
  priority_ = TagValueToInt(priorityText, 0);
  // "Прочие" (others) groups sink to the end of a tree unless the server placed them.
  if (priority_ == 0 && NamesOthersGroup(name_)) priority_ = -100;
  SetHidden(!hideText.isEmpty());
}

void TBaseElement::SetDeleted(int state) {
  // State 1 deletes; any other number clears the flag.
  SetFlag(kDeleted, state == 1);
}

bool TBaseElement::IsDeleted() const {
  return flags_ & kDeleted;
}

QString TBaseElement::GetCaption() const {
  return name_;
}

TStyleObj *TBaseElement::GetStyle() const {
  return style_.get();
}

TStyleObj &TBaseElement::EnsureStyle() {
  if (!style_) style_ = std::make_unique<TStyleObj>();
  return *style_;
}

QString TBaseElement::GetDebugText() const {
  QString text = QStringLiteral("%1 asStr=%2 DEL=%3")
                     .arg(name_, GetElementRefText(this),
                          IsDeleted() ? QStringLiteral("True") : QStringLiteral("False"));
  text += QLatin1Char('P') + GetElementRefText(GetTreeParent()) + QLatin1Char(' ');
  for (int i = 0; i < ChildCount(); ++i)
    text += QLatin1String(" C") + GetElementRefText(GetChild(i));
  return text;
}

void TBaseElement::MarkDeleted() {
  if (IsDeleted()) return;
  SetFlag(kDeleted, true);
  Changed();
}

void TBaseElement::AddParent(TBaseElement *parent, bool asFirst) {
  if (!parent) return;
  // The child lists mirror the parent lists, so a parent already listed here already
  // lists this element: no scan of a parent's (possibly huge) child list is needed.
  const int at = parents_.IndexOf(parent);
  // A known parent is moved, not doubled: with parents A, B, adding A again at the end gives B, A
  // and makes B the tree parent.
  if (at >= 0) parents_.RemoveAt(at);
  if (asFirst) {
    parents_.Prepend(parent);
  } else {
    parents_.Append(parent);
  }
  if (at < 0) parent->children_.Append(this);
}

void TBaseElement::RemoveParent(TBaseElement *parent) {
  if (!parent) return;
  const int at = parents_.IndexOf(parent);
  if (at < 0) return;
  parents_.RemoveAt(at);
  // Both sides must go together, since AddParent relies on the lists mirroring each other.
  const int child = parent->children_.IndexOf(this);
  if (child >= 0) parent->children_.RemoveAt(child);
}

void TBaseElement::SetData(const QString &name, int deletedState, const QString &content) {
  SetDeleted(deletedState);
  // The name goes in before the content, because SetBaseContent looks at it when it chooses the
  // priority.
  name_ = name;
  SetContent(content);
}

void TBaseElement::UpdateNameContent(const QString &name, const QString &content) {
  name_ = name;
  SetContent(content);
  // An update revives a deleted element. Changed comes last, so the catalog is told when the new
  // state is complete.
  SetFlag(kDeleted, false);
  Changed();
}

void TBaseElement::Changed() {
  if (catalog_) catalog_->ElementChanged(this);
}

std::int32_t TBaseElement::GetCatalogID() const {
  return catalog_ ? catalog_->CatalogID() : 0;
}

TBaseElement *TBaseElement::GetParent(int index) const {
  // Null for a bad index is what ends the climbs over GetTreeParent at a root.
  if (index < 0 || index >= ParentCount()) return nullptr;
  return parents_.At(index);
}

TBaseElement *TBaseElement::GetChild(int index) const {
  if (index < 0 || index >= ChildCount()) return nullptr;
  return children_.At(index);
}

int TBaseElement::CountVisibleChildren(std::int32_t catalogID) const {
  return int(std::count_if(children_.begin(), children_.end(), [catalogID](TBaseElement *c) {
    return c->GetCatalogID() == catalogID && c->IsVisible();
  }));
}

QString TBaseElement::GetPathText(const QString &separator) const {
  QString text;
  std::unordered_set<const TBaseElement *> met;
  // The set stops the climb at a loop of parents. For B under A and the separator "\", the text
  // grows from "\B" to "\A\B", and the return puts one more in front: "\\A\B".
  for (const TBaseElement *e = this; e && met.insert(e).second; e = e->GetTreeParent())
    text = separator + e->Name() + text;
  return separator + text;
}

void TBaseElementCanBeeGrouped::SetGroup(TBaseElement *group) {
  if (group == group_) return;
  // Taken out of the old group while group_ still points to it, so that the element is not listed
  // by two groups.
  if (auto *old = dynamic_cast<TBaseGroupedElement *>(group_); old && old->members_) {
    auto &members = *old->members_;
    members.erase(std::remove(members.begin(), members.end(), this), members.end());
  }
  group_ = group;
  // A group of another kind is kept as the link but gets no member list; null just leaves the old
  // group.
  if (auto *grouped = dynamic_cast<TBaseGroupedElement *>(group)) {
    if (!grouped->members_)
      grouped->members_ = std::make_unique<std::vector<TBaseElementCanBeeGrouped *>>();
    grouped->members_->push_back(this);
  }
}

void TBaseGroupedElement::MarkDeleted() {
  // Leaves its own group even when it is already marked deleted; its members keep their link to
  // it.
  SetGroup(nullptr);
  TBaseElementCanBeeGrouped::MarkDeleted();
}

TBaseElementCanBeeGrouped *TBaseGroupedElement::GetMember(int index) const {
  if (index < 0 || index >= MemberCount()) return nullptr;
  return (*members_)[std::size_t(index)];
}
