// The tag tree of the board dialect, the small XML in which the market carries the
// structured content of its requests: author, goods, body and element groups holding
// named values, links, e-mail addresses and phone numbers. A container parses a text
// into its tree and owns every node; the board kind names the known values.
//
// Values are kept as written. The market's writers escape "&", "<", ">" and the double
// quote as entities; Text() undoes that, and leaves any other "&" as it stands, so that
// texts stored before the writers escaped read as they always did.
#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <memory>
#include <vector>

// The kinds of the tag table; 0 is any other name.
inline constexpr std::uint8_t tkOther = 0;
inline constexpr std::uint8_t tkAuthor = 1;
inline constexpr std::uint8_t tkTool = 2;
inline constexpr std::uint8_t tkBody = 3;
inline constexpr std::uint8_t tkElement = 4;
inline constexpr std::uint8_t tkUrl = 5;
inline constexpr std::uint8_t tkEmail = 6;
inline constexpr std::uint8_t tkPhone = 7;

inline constexpr char kBoardXmlFormatError[] = "Ошибка в формате XML";
// Beyond these a text is refused: nobody writes more, and a deeper or larger tree only
// costs the reader.
inline constexpr int kBoardXmlMaxDepth = 32;
inline constexpr int kBoardXmlMaxNodes = 4096;
inline constexpr int kBoardXmlMaxLength = 1 << 20;  // characters

// The kind of a tag name (without "/"), exact and case-sensitive.
std::uint8_t BoardTagKind(QStringView name);
// The tag name of a kind 1 to 7; empty for 0.
QString BoardTagName(std::uint8_t kind);
// "&amp;", "&lt;", "&gt;", "&quot;" and "&apos;" back; any other "&" stays.
QString BoardXmlUnescape(const QString &text);
// The same on a view: the text itself when it holds no "&", else `undone`, written.
QStringView BoardXmlUnescape(QStringView text, QString &undone);
// The board's caption of a value it knows by name ("costrur", "comment", ...); empty for
// any other name.
QString BoardKnownCaption(QStringView name);

// The name of a kind 0 value as a string: the names the market's writers use are made
// once and shared by every node that bears one.
QString BoardValueName(QStringView name);

// A value as the walk meets it, as views valid during the call only: most of what a
// content holds is never kept, and a string for each would cost more than the walk.
// Captions are the written ones with entities undone, else the kind's; Key and ExKey are
// read for kind 0 only and only when asked.
struct TBoardXmlValue {
  std::uint8_t Kind = tkOther;
  QStringView Name;  // for kind 0
  QStringView Caption;
  QStringView Tag;  // the opening tag as written
  QStringView Key, ExKey;
  QStringView Value;  // as written
};

// What the walk over a text meets, in the order of the text. The tree below is built
// through one; a reader that wants nodes of its own takes them without the tree between
// (the terminal's feed reads a hundred thousand contents in one fetch).
class TBoardXmlSink {
 public:
  virtual ~TBoardXmlSink();
  // A group under the current one, which it becomes; the caption is valid during the call.
  virtual void OpenGroup(std::uint8_t kind, QStringView caption) = 0;
  // The current group closed by its tag; its parent is current again.
  virtual void CloseGroup() = 0;
  virtual void AddValue(const TBoardXmlValue &value) = 0;
};

// Walks the tags with one stack of open groups (tags, attributes and the text up to a
// value's closing tag read as TXmlParce reads them, in one pass over the text):
//   group opened  -> OpenGroup
//   group closed  -> must close the innermost open group (else "Ошибка в формате XML"),
//                    CloseGroup
//   value element -> AddValue with its inner text
//   end of text   -> every group closed, else "Ошибка в формате XML"
// Throws Exception on a format error, after what was met before it. Bounded by
// kBoardXmlMaxLength, kBoardXmlMaxDepth and kBoardXmlMaxNodes.
void WalkBoardXml(const QString &text, bool keepKeys, TBoardXmlSink &sink);

// A value node.
class TTagProp {
 public:
  explicit TTagProp(std::uint8_t kind = tkOther) : Kind(kind) {}
  virtual ~TTagProp();
  TTagProp(const TTagProp &) = delete;
  TTagProp &operator=(const TTagProp &) = delete;

  virtual bool IsGroup() const { return false; }
  // The value with the writers' entities undone.
  QString Text() const { return BoardXmlUnescape(Value); }
  // An attribute of the kept opening tag, entities undone; empty without the source.
  QString Attr(const QString &name) const;

  QString TagText;  // a value's opening tag as written; kept only when the container keeps source
  std::uint8_t Kind;
  QString Name;  // the tag name, for kind 0
  QString Caption;
  QString Value;  // as written
  // A kind 0 value's attributes "key" and "exkey", entities undone; read only when the
  // container keeps keys.
  QString Key, ExKey;
};

// A group node: its children in the order of the text.
class TTagList : public TTagProp {
 public:
  explicit TTagList(std::uint8_t kind = tkElement) : TTagProp(kind) {}
  ~TTagList() override;

  bool IsGroup() const override { return true; }
  virtual void Add(std::unique_ptr<TTagProp> child);
  int Count() const { return int(children_.size()); }
  TTagProp *GetItem(int index) const { return children_.at(size_t(index)).get(); }
  TTagProp *FindByName(const QString &name) const;
  TTagProp *FindByKind(std::uint8_t kind) const;
  // The integer before the first ":" of the value of the child "id" (the whole value
  // without one); -1 when there is none or it is no integer.
  std::int32_t GetIdNumber() const;

 private:
  std::vector<std::unique_ptr<TTagProp>> children_;
};

// The root of a parsed text: WalkBoardXml's groups as nodes under the innermost open
// one, its values through AddLeaf.
class TTagContainer : public TTagList {
 public:
  TTagContainer() = default;

  // Fills the container; throws Exception on a format error, keeping the nodes already
  // added.
  void Parse(const QString &text);
  bool KeepSource = false;
  // Key and ExKey of kind 0 values, read while the tag is at hand: cheaper than keeping
  // every tag's source for two attributes.
  bool KeepKeys = false;

 protected:
  virtual std::unique_ptr<TTagProp> CreateTag(std::uint8_t kind);
  virtual void CloseTag(TTagList *node);
  virtual void AddLeaf(TTagList *parent, std::unique_ptr<TTagProp> node);

 private:
  class TTreeSink;
};

// The board's own: known values get their captions, and a value "name" becomes the value
// of its group (an author group carries the author's name).
class TOvantBoardTagContainer : public TTagContainer {
 protected:
  void CloseTag(TTagList *node) override;
  void AddLeaf(TTagList *parent, std::unique_ptr<TTagProp> node) override;
};
