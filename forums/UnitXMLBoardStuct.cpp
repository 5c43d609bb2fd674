#include "forums/UnitXMLBoardStuct.h"

#include "core/base/Exception.h"

namespace {

struct TTagRow {
  const char *Name;
  const char *Caption;
};

// By kind, 1 to 7.
constexpr TTagRow kTagTable[] = {
    {"author", "Автор"}, {"tool", "Товар"},   {"body", "Содержание"}, {"element", ""},
    {"url", "Ссылка"},   {"email", "E-mail"}, {"phone", "Телефон"},
};

bool IsGroupKind(std::uint8_t kind) {
  return kind >= tkAuthor && kind <= tkElement;
}

// Made once: every node of every text takes one.
const QString &DefaultCaption(std::uint8_t kind) {
  static const QString none;
  static const std::vector<QString> captions = [] {
    std::vector<QString> all;
    for (const TTagRow &row : kTagTable) all.push_back(QString::fromUtf8(row.Caption));
    return all;
  }();
  return kind >= 1 && kind <= 7 ? captions[kind - 1] : none;
}

const QString kCaption = QStringLiteral("caption");
const QString kKey = QStringLiteral("key");
const QString kExKey = QStringLiteral("exkey");

[[noreturn]] void FormatError() {
  throw Exception(QString::fromUtf8(kBoardXmlFormatError));
}

struct TKnownValue {
  const char *Name;
  const char *Caption;
};
constexpr TKnownValue kKnownValues[] = {
    {"costrur", "Цена в рублях"}, {"theme", "Направление"},   {"subject", "Тема"},
    {"content", "Сообщение"},     {"comment", "Комментарий"},
};

// An attribute of one tag as TXmlParce::GetAttr reads it, on the tag in place: that
// reader copies the tag twice and builds every value it passes, and the board reads up to
// three attributes of each of the hundred thousand contents of a fetch. Like it, a quoted
// value at the tag's end is taken as followed by a blank (here a blank only imagined), and
// of a name given more than once the first double-quoted value wins over the first
// single-quoted one.
class TTagAttrReader {
 public:
  explicit TTagAttrReader(QStringView tag) : tag_(tag), size_(tag.size()) {
    for (qsizetype i = tag.size() - 1; i >= 0; --i) {
      if (tag[i] == u' ') break;
      if (IsQuote(tag[i])) {
        blankAt_ = i + 1;
        ++size_;
        break;
      }
    }
  }

  // A slice of the tag, or of `built` when the value had to be put together.
  QStringView Get(QStringView name, QString &built) const {
    QStringView found;
    GetEach(&name, 1, &found, &built);
    return found;
  }

  // What Get gives for each of up to kMaxNames names, all in one pass over the tag: the
  // board asks three of a value's tag.
  static constexpr int kMaxNames = 3;
  void GetEach(const QStringView *names, int count, QStringView *found, QString *built) const {
    struct TFound {
      QStringView Double, Single;
      QString BuiltDouble, BuiltSingle;
      bool HaveDouble = false, HaveSingle = false;
    } each[kMaxNames];
    for (int i = 0; i < count; ++i) found[i] = {};
    qsizetype pos = 0;
    while (pos < size_ && At(pos) != u' ') ++pos;
    if (pos >= size_) return;
    QString unused;
    while (pos < size_) {
      if (At(pos) == u' ') {
        ++pos;
        continue;
      }
      const qsizetype start = pos;
      while (pos < size_ && At(pos) != u'=' && At(pos) != u' ') ++pos;
      TFound *named = nullptr;
      for (int i = 0; i < count && !named; ++i)
        if (pos - start == names[i].size() && Equals(start, names[i])) named = &each[i];
      if (pos + 1 >= size_ || At(pos) != u'=' || !IsQuote(At(pos + 1))) {
        while (pos < size_ && At(pos) != u' ') ++pos;
        continue;
      }
      const QChar quote = At(pos + 1);
      pos += 2;
      const bool toDouble = named && quote == u'"' && !named->HaveDouble;
      const bool toSingle = named && quote == u'\'' && !named->HaveSingle;
      QStringView *into = toDouble ? &named->Double : toSingle ? &named->Single : nullptr;
      QString &intoBuilt = toDouble ? named->BuiltDouble : toSingle ? named->BuiltSingle : unused;
      if (!ReadQuoted(pos, quote, into, intoBuilt)) continue;
      if (toDouble) named->HaveDouble = true;
      if (toSingle) named->HaveSingle = true;
    }
    for (int i = 0; i < count; ++i) {
      TFound &f = each[i];
      const bool single = f.Double.isEmpty();
      QString &ownBuilt = single ? f.BuiltSingle : f.BuiltDouble;
      found[i] = single ? f.Single : f.Double;
      // A built value's characters stay where they are when the string moves.
      if (!ownBuilt.isEmpty()) built[i] = std::move(ownBuilt);
    }
  }

 private:
  static bool IsQuote(QChar c) { return c == u'"' || c == u'\''; }

  QChar At(qsizetype i) const {
    if (blankAt_ < 0 || i < blankAt_) return tag_[i];
    return i == blankAt_ ? QChar(u' ') : tag_[i - 1];
  }

  bool Equals(qsizetype start, QStringView name) const {
    for (qsizetype i = 0; i < name.size(); ++i)
      if (At(start + i) != name[i]) return false;
    return true;
  }

  // The value after its opening quote: a doubled quote is one, a quote before a blank or
  // the end closes it, any other quote is text. Seen by `into` when given, a slice of the
  // tag or else of `built`; false when the value never closes, and then `into` is left as
  // it was.
  bool ReadQuoted(qsizetype &pos, QChar quote, QStringView *into, QString &built) const {
    // Most values hold no quote and end before the imagined blank: one slice of the tag.
    if (into) {
      const qsizetype end = tag_.indexOf(quote, pos);
      if (end >= 0 && (blankAt_ < 0 || end < blankAt_) &&
          (end + 1 == size_ || At(end + 1) == u' ')) {
        *into = tag_.mid(pos, end - pos);
        pos = end + 1;
        return true;
      }
    }
    QString value;
    while (pos < size_) {
      const QChar c = At(pos);
      if (c == quote) {
        if (pos + 1 < size_ && At(pos + 1) == quote) {
          if (into) value += quote;
          pos += 2;
          continue;
        }
        if (pos + 1 == size_ || At(pos + 1) == u' ') {
          ++pos;
          if (into) {
            built = std::move(value);
            *into = built;
          }
          return true;
        }
      }
      if (into) value += c;
      ++pos;
    }
    return false;
  }

  QStringView tag_;
  qsizetype size_;
  qsizetype blankAt_ = -1;  // where the imagined blank stands
};

}  // namespace

// A fetch's contents hold some twenty of these names each.
QString BoardValueName(QStringView name) {
  static const std::vector<QString> names = [] {
    std::vector<QString> all;
    for (const char *n : {"id", "name", "float", "option", "string", "basisnames", "basislist",
                          "costusd", "volume", "onlyforterminal"})
      all.push_back(QString::fromLatin1(n));
    for (const TKnownValue &value : kKnownValues) all.push_back(QString::fromLatin1(value.Name));
    return all;
  }();
  for (const QString &known : names)
    if (name == known) return known;
  return name.toString();
}

// The tags of a text one after the other, as positions in it: the market's contents come
// by the hundred thousand, and a copy of the rest at every tag would cost more than all
// the rest of their reading.
class TBoardXmlLexer {
 public:
  explicit TBoardXmlLexer(const QString &text) : text_(text) { Next(); }

  bool EndReached() const { return tag_.isEmpty(); }
  QStringView Tag() const { return tag_; }
  QStringView Name() const { return name_; }

  // The tag after the current one, or past the end.
  void Next() {
    const qsizetype n = text_.size();
    qsizetype i = pos_;
    qsizetype start = -1;
    int quotes = 0;  // a ">" inside a quoted value does not end the tag
    bool spaced = false;
    while (i < n) {
      const QChar c = text_[i++];
      if (start < 0) {
        if (c == u'<') {
          start = i - 1;
        } else if (c == u'>') {
          start = i - 1;
          break;
        }
        continue;
      }
      if (c == u'"') {
        ++quotes;
      } else if (c == u'>' && quotes % 2 == 0) {
        break;
      } else if (c == u' ' || c == u'\'') {
        spaced = true;
      }
    }
    bare_ = quotes == 0 && !spaced;
    pos_ = i;
    tag_ = start < 0 ? QStringView() : QStringView(text_).mid(start, i - start);
    // The name is what comes before the first blank, without "<" and ">".
    const qsizetype blank = tag_.indexOf(u' ');
    QStringView head = blank < 0 ? tag_ : tag_.left(blank);
    if (head.startsWith(u'<')) head = head.mid(1);
    if (head.endsWith(u'>')) head = head.chopped(1);
    if (!head.contains(u'<') && !head.contains(u'>')) {
      name_ = head;
      return;
    }
    strippedName_.resize(0);
    for (const QChar c : head)
      if (c != u'<' && c != u'>') strippedName_ += c;
    name_ = strippedName_;
  }

  // Attributes of the current tag, as TXmlParce reads them (TTagAttrReader::GetEach): a
  // slice of the tag, or of built[i]. A tag without a blank or a quote has none: most of
  // the market's tags.
  void Attrs(const QStringView *names, int count, QStringView *found, QString *built) const {
    if (bare_) {
      for (int i = 0; i < count; ++i) found[i] = {};
      return;
    }
    TTagAttrReader(tag_).GetEach(names, count, found, built);
  }

  // The text up to the value's closing tag, which becomes the place to go on from; empty
  // for a tag that closes itself. Throws when the closing tag is missing.
  QStringView TakeValue() {
    if (tag_.endsWith(u"/>") || tag_.endsWith(u"?>")) return {};
    // Values hold their "<" escaped: the first "<" is nearly always the closing tag, and
    // looking for one character is much quicker than for the whole tag.
    qsizetype end = pos_;
    while ((end = text_.indexOf(u'<', end)) >= 0 && !ClosesAt(end)) ++end;
    if (end < 0)
      throw Exception(QStringLiteral("Ошибка формата хмл. Таг \"<") + name_.toString() +
                      QStringLiteral(">\" не закрыт"));
    const QStringView value = QStringView(text_).mid(pos_, end - pos_);
    pos_ = end + name_.size() + 3;
    return value;
  }

 private:
  // Whether "</" name ">" stands at `at`.
  bool ClosesAt(qsizetype at) const {
    const qsizetype size = name_.size();
    return text_.size() - at >= size + 3 && text_[at + 1] == u'/' && text_[at + 2 + size] == u'>' &&
           QStringView(text_).mid(at + 2, size) == name_;
  }

  const QString &text_;
  qsizetype pos_ = 0;
  QStringView tag_;
  QStringView name_;      // of the tag, or of strippedName_
  QString strippedName_;  // a name written with "<" or ">" in it, without them
  bool bare_ = true;      // the tag holds no blank and no quote
};

std::uint8_t BoardTagKind(QStringView name) {
  // Every tag of every content asks: the names' lengths part most of them at once.
  static const std::vector<QString> names = [] {
    std::vector<QString> all;
    for (const TTagRow &row : kTagTable) all.push_back(QString::fromLatin1(row.Name));
    return all;
  }();
  for (std::uint8_t kind = 1; kind <= 7; ++kind) {
    const QString &known = names[kind - 1];
    if (name.size() == known.size() && name.front() == known.front() && name == known) return kind;
  }
  return tkOther;
}

QString BoardTagName(std::uint8_t kind) {
  return kind >= 1 && kind <= 7 ? QString::fromLatin1(kTagTable[kind - 1].Name) : QString();
}

QString BoardXmlUnescape(const QString &text) {
  if (!text.contains(u'&')) return text;
  QString undone;
  BoardXmlUnescape(QStringView(text), undone);
  return undone;
}

QStringView BoardXmlUnescape(QStringView text, QString &undone) {
  if (!text.contains(u'&')) return text;
  static const std::pair<QLatin1String, QChar> entities[] = {
      {QLatin1String("&amp;"), u'&'},   {QLatin1String("&lt;"), u'<'},
      {QLatin1String("&gt;"), u'>'},    {QLatin1String("&quot;"), u'"'},
      {QLatin1String("&apos;"), u'\''},
  };
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    bool replaced = false;
    if (text[i] == u'&') {
      for (const auto &[entity, c] : entities) {
        if (text.mid(i).startsWith(entity)) {
          out += c;
          i += entity.size() - 1;
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += text[i];
  }
  undone = std::move(out);
  return undone;
}

TTagProp::~TTagProp() = default;

QString TTagProp::Attr(const QString &name) const {
  if (TagText.isEmpty()) return {};
  QString built, undone;
  return BoardXmlUnescape(TTagAttrReader(TagText).Get(name, built), undone).toString();
}

TTagList::~TTagList() = default;

void TTagList::Add(std::unique_ptr<TTagProp> child) {
  if (!child) return;
  // Groups hold a handful of values: room for them at once, not grown by doubling.
  if (children_.empty()) children_.reserve(8);
  children_.push_back(std::move(child));
}

TTagProp *TTagList::FindByName(const QString &name) const {
  for (const auto &child : children_)
    if (child->Name == name) return child.get();
  return nullptr;
}

TTagProp *TTagList::FindByKind(std::uint8_t kind) const {
  for (const auto &child : children_)
    if (child->Kind == kind) return child.get();
  return nullptr;
}

std::int32_t TTagList::GetIdNumber() const {
  const TTagProp *id = FindByName(QStringLiteral("id"));
  if (!id) return -1;
  const QString value = id->Text();
  const qsizetype colon = value.indexOf(u':');
  bool ok = false;
  const std::int32_t number = (colon < 0 ? value : value.left(colon)).trimmed().toInt(&ok);
  return ok ? number : -1;
}

QString BoardKnownCaption(QStringView name) {
  static const std::vector<std::pair<QString, QString>> known = [] {
    std::vector<std::pair<QString, QString>> all;
    for (const TKnownValue &value : kKnownValues)
      all.emplace_back(QString::fromLatin1(value.Name), QString::fromUtf8(value.Caption));
    return all;
  }();
  for (const auto &[known_name, caption] : known)
    if (name == known_name) return caption;
  return {};
}

TBoardXmlSink::~TBoardXmlSink() = default;

void WalkBoardXml(const QString &text, bool keepKeys, TBoardXmlSink &sink) {
  if (text.size() > kBoardXmlMaxLength) FormatError();
  TBoardXmlLexer lexer(text);
  // The kinds of the open groups; the root is a level too, so the values of the innermost
  // lie kBoardXmlMaxDepth deep at most.
  std::uint8_t open[kBoardXmlMaxDepth];
  int depth = 1;
  int nodes = 0;
  TBoardXmlValue value;
  // Where an attribute is put together or its entities undone, when it needs that.
  const QStringView attrNames[] = {kCaption, kKey, kExKey};
  QStringView attrs[3];
  QString built[3], undone[3];
  const auto readAttrs = [&](int count) {
    lexer.Attrs(attrNames, count, attrs, built);
    for (int i = 0; i < count; ++i) attrs[i] = BoardXmlUnescape(attrs[i], undone[i]);
  };
  for (; !lexer.EndReached(); lexer.Next()) {
    const QStringView tagName = lexer.Name();
    if (tagName.isEmpty() || tagName.startsWith(u'?') || tagName.startsWith(u'!')) continue;
    const bool closing = tagName.startsWith(u'/');
    const QStringView name = closing ? tagName.mid(1) : tagName;
    const std::uint8_t kind = BoardTagKind(name);
    if (IsGroupKind(kind)) {
      if (closing) {
        // The root itself is never closed by a tag.
        if (depth < 2 || open[depth - 1] != kind) FormatError();
        --depth;
        sink.CloseGroup();
        continue;
      }
      if (depth >= kBoardXmlMaxDepth || ++nodes > kBoardXmlMaxNodes) FormatError();
      open[depth++] = kind;
      readAttrs(1);
      QStringView caption = attrs[0];
      if (caption.isEmpty()) caption = DefaultCaption(kind);
      sink.OpenGroup(kind, caption);
      continue;
    }
    // A stray closing tag of a value has nothing to close.
    if (closing) continue;
    if (++nodes > kBoardXmlMaxNodes) FormatError();
    value.Kind = kind;
    value.Name = kind == tkOther ? name : QStringView();
    const bool keys = keepKeys && kind == tkOther;
    readAttrs(keys ? 3 : 1);
    value.Caption = attrs[0];
    if (value.Caption.isEmpty()) value.Caption = DefaultCaption(kind);
    value.Tag = lexer.Tag();
    value.Key = keys ? attrs[1] : QStringView();
    value.ExKey = keys ? attrs[2] : QStringView();
    value.Value = lexer.TakeValue();
    sink.AddValue(value);
  }
  // A text cut short leaves a group open: what it would have held is missing.
  if (depth != 1) FormatError();
}

// The nodes of the walk under the innermost open group.
class TTagContainer::TTreeSink : public TBoardXmlSink {
 public:
  explicit TTreeSink(TTagContainer &root) : root_(root), stack_{&root} {}

  void OpenGroup(std::uint8_t kind, QStringView caption) override {
    std::unique_ptr<TTagProp> made = root_.CreateTag(kind);
    auto *group = static_cast<TTagList *>(made.get());
    group->Caption = caption.toString();
    stack_.back()->Add(std::move(made));
    stack_.push_back(group);
  }

  void CloseGroup() override {
    root_.CloseTag(stack_.back());
    stack_.pop_back();
  }

  void AddValue(const TBoardXmlValue &value) override {
    std::unique_ptr<TTagProp> node = root_.CreateTag(value.Kind);
    if (value.Kind == tkOther) node->Name = BoardValueName(value.Name);
    node->Caption = value.Caption.toString();
    if (root_.KeepSource) node->TagText = value.Tag.toString();
    node->Key = value.Key.toString();
    node->ExKey = value.ExKey.toString();
    node->Value = value.Value.toString();
    root_.AddLeaf(stack_.back(), std::move(node));
  }

 private:
  TTagContainer &root_;
  std::vector<TTagList *> stack_;
};

void TTagContainer::Parse(const QString &text) {
  TTreeSink sink(*this);
  WalkBoardXml(text, KeepKeys, sink);
}

std::unique_ptr<TTagProp> TTagContainer::CreateTag(std::uint8_t kind) {
  if (IsGroupKind(kind)) return std::make_unique<TTagList>(kind);
  return std::make_unique<TTagProp>(kind);
}

void TTagContainer::CloseTag(TTagList *) {}

void TTagContainer::AddLeaf(TTagList *parent, std::unique_ptr<TTagProp> node) {
  parent->Add(std::move(node));
}

void TOvantBoardTagContainer::CloseTag(TTagList *) {}

void TOvantBoardTagContainer::AddLeaf(TTagList *parent, std::unique_ptr<TTagProp> node) {
  if (node->Kind == tkOther) {
    if (node->Caption.isEmpty()) node->Caption = BoardKnownCaption(node->Name);
    if (node->Name == QLatin1String("name")) {
      parent->Value = node->Value;
      return;
    }
  }
  TTagContainer::AddLeaf(parent, std::move(node));
}
