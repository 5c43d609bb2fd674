#include "forums/UnitXMLBoardStuct.h"

#include "core/UnitXMLParcer.h"
#include "core/base/Exception.h"

namespace {

struct TTagRow {
  const char *Name;
  const char *Caption;
};

// By kind, 1 to 7.
constexpr TTagRow kTagTable[] = {
    {"author", "Автор"}, {"tool", "Товар"},    {"body", "Содержание"}, {"element", ""},
    {"url", "Ссылка"},   {"email", "E-mail"}, {"phone", "Телефон"},
};

bool IsGroupKind(std::uint8_t kind) {
  return kind >= tkAuthor && kind <= tkElement;
}

QString DefaultCaption(std::uint8_t kind) {
  return kind >= 1 && kind <= 7 ? QString::fromUtf8(kTagTable[kind - 1].Caption) : QString();
}

[[noreturn]] void FormatError() {
  throw Exception(QString::fromUtf8(kBoardXmlFormatError));
}

struct TKnownValue {
  const char *Name;
  const char *Caption;
};
constexpr TKnownValue kKnownValues[] = {
    {"costrur", "Цена в рублях"}, {"theme", "Направление"}, {"subject", "Тема"},
    {"content", "Сообщение"},     {"comment", "Комментарий"},
};

}  // namespace

std::uint8_t BoardTagKind(const QString &name) {
  for (std::uint8_t kind = 1; kind <= 7; ++kind)
    if (name == QLatin1String(kTagTable[kind - 1].Name)) return kind;
  return tkOther;
}

QString BoardTagName(std::uint8_t kind) {
  return kind >= 1 && kind <= 7 ? QString::fromLatin1(kTagTable[kind - 1].Name) : QString();
}

QString BoardXmlUnescape(const QString &text) {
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
        if (QStringView(text).mid(i).startsWith(entity)) {
          out += c;
          i += entity.size() - 1;
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += text[i];
  }
  return out;
}

TTagProp::~TTagProp() = default;

QString TTagProp::Attr(const QString &name) const {
  return TagText.isEmpty() ? QString() : BoardXmlUnescape(TXmlParce(TagText).GetAttr(name));
}

TTagList::~TTagList() = default;

void TTagList::Add(std::unique_ptr<TTagProp> child) {
  if (child) children_.push_back(std::move(child));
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

void TTagContainer::Parse(const QString &text) {
  if (text.size() > kBoardXmlMaxLength) FormatError();
  nodes_ = 0;
  TXmlParce parser(text);
  std::vector<TTagList *> stack{this};
  bool stop = false;
  while (!parser.EndReached() && !stop) {
    HandleTag(stack, parser, stop);
    parser.NextTag();
  }
  // A text cut short leaves a group open: what it would have held is missing.
  if (!stop && stack.size() != 1) FormatError();
}

std::unique_ptr<TTagProp> TTagContainer::CreateTag(std::uint8_t kind) {
  if (IsGroupKind(kind)) return std::make_unique<TTagList>(kind);
  return std::make_unique<TTagProp>(kind);
}

void TTagContainer::HandleTag(std::vector<TTagList *> &stack, TXmlParce &parser, bool &) {
  QString name = parser.TagName();
  if (name.isEmpty() || name.startsWith(u'?') || name.startsWith(u'!')) return;
  const bool closing = name.startsWith(u'/');
  if (closing) name.remove(0, 1);
  const std::uint8_t kind = BoardTagKind(name);
  if (IsGroupKind(kind)) {
    if (closing) {
      // The container itself is never closed by a tag.
      if (stack.size() < 2 || stack.back()->Kind != kind) FormatError();
      CloseTag(stack.back());
      stack.pop_back();
      return;
    }
    if (int(stack.size()) > kBoardXmlMaxDepth || ++nodes_ > kBoardXmlMaxNodes) FormatError();
    std::unique_ptr<TTagProp> made = CreateTag(kind);
    auto *group = static_cast<TTagList *>(made.get());
    group->Caption = BoardXmlUnescape(parser.GetAttr(QStringLiteral("caption")));
    if (group->Caption.isEmpty()) group->Caption = DefaultCaption(kind);
    if (KeepSource) group->TagText = parser.TagText();
    stack.back()->Add(std::move(made));
    stack.push_back(group);
    return;
  }
  // A stray closing tag of a value has nothing to close.
  if (closing) return;
  if (++nodes_ > kBoardXmlMaxNodes) FormatError();
  std::unique_ptr<TTagProp> node = CreateTag(kind);
  if (kind == tkOther) node->Name = name;
  node->Caption = BoardXmlUnescape(parser.GetAttr(QStringLiteral("caption")));
  if (node->Caption.isEmpty()) node->Caption = DefaultCaption(kind);
  node->Value = parser.GetInnerText();
  if (KeepSource) node->TagText = parser.TagText();
  AddLeaf(stack.back(), std::move(node));
  parser.SkipElement();
}

void TTagContainer::CloseTag(TTagList *) {}

void TTagContainer::AddLeaf(TTagList *parent, std::unique_ptr<TTagProp> node) {
  parent->Add(std::move(node));
}

void TOvantBoardTagContainer::CloseTag(TTagList *) {}

void TOvantBoardTagContainer::AddLeaf(TTagList *parent, std::unique_ptr<TTagProp> node) {
  if (node->Kind == tkOther) {
    if (node->Caption.isEmpty())
      for (const TKnownValue &known : kKnownValues)
        if (node->Name == QLatin1String(known.Name)) node->Caption = QString::fromUtf8(known.Caption);
    if (node->Name == QLatin1String("name")) {
      parent->Value = node->Value;
      return;
    }
  }
  TTagContainer::AddLeaf(parent, std::move(node));
}
