#include "terminal/UnitTarskContent.h"

#include <QStringList>

#include <iterator>

#include "core/UnitXMLParcer.h"
#include "terminal/UnitBoardXmlReader.h"

namespace {

const QString kId = QStringLiteral("id");
const QString kName = QStringLiteral("name");

QString Esc(const QString &text) {
  return text.toHtmlEscaped();
}

// An attribute of an opening tag; values are escaped, so no quote is left to double.
QString Attr(const char *name, const QString &value) {
  return XmlAttr(QLatin1String(name), Esc(value));
}

void AddIdName(TXMLGen &xml, const QString &ref, const QString &name) {
  xml.AddElement(kId, Esc(ref));
  xml.AddElement(kName, Esc(name));
}

void AddElementGroup(TXMLGen &xml, const QString &attributes, const QString &ref,
                     const QString &name) {
  xml.OpenTag(QStringLiteral("element ") + attributes);
  AddIdName(xml, ref, name);
  xml.CloseTag(QStringLiteral("element"));
}

}  // namespace

const TBoardXmlNode *TBoardXmlNode::Child(const QString &name) const {
  for (const TBoardXmlNode &child : Children)
    if (child.Kind == 0 && child.Name == name) return &child;
  return nullptr;
}

const TBoardXmlNode *TBoardXmlNode::ChildOfKind(std::uint8_t kind) const {
  for (const TBoardXmlNode &child : Children)
    if (child.Kind == kind) return &child;
  return nullptr;
}

std::int32_t RefCatalogId(QStringView ref) {
  const qsizetype colon = ref.indexOf(u':');
  bool ok = false;
  const std::int32_t id = colon > 0 ? ref.left(colon).toInt(&ok) : 0;
  return ok ? id : 0;
}

std::int32_t RefElementId(QStringView ref) {
  const qsizetype colon = ref.indexOf(u':');
  bool ok = false;
  const std::int32_t id = colon > 0 ? ref.mid(colon + 1).toInt(&ok) : 0;
  return ok ? id : 0;
}

namespace {

// A number of at most fifteen digits, a sign and a point, as toDouble reads it: the
// digits make an exact integer and the power of ten is exact, so one division rounds as
// the full conversion does. False for anything else.
bool TryPlainDecimal(QStringView text, double &value) {
  static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  qsizetype i = 0;
  const bool negative = !text.isEmpty() && text[0] == u'-';
  if (negative) ++i;
  const qsizetype first = i;
  std::int64_t digits = 0;
  int count = 0, decimals = 0;
  bool point = false;
  for (; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (c == u'.' && !point) {
      point = true;
      continue;
    }
    if (c < u'0' || c > u'9' || ++count > 15) return false;
    digits = digits * 10 + (c - u'0');
    if (point) ++decimals;
  }
  // Leading zeros, a bare point or a point at either end are left to toDouble.
  const qsizetype integerDigits = count - decimals;
  if (integerDigits == 0 || (point && decimals == 0) || (integerDigits > 1 && text[first] == u'0'))
    return false;
  const double number = double(digits) / kPowers[decimals];
  value = negative ? -number : number;
  return true;
}

}  // namespace

bool TryStrToFloatLoose(QStringView text, double &value) {
  // A fetch reads three numbers of each of its contents: the usual plain one without the
  // copies below.
  if (TryPlainDecimal(text, value)) return true;
  if (!text.isEmpty() && !text.front().isSpace() && !text.back().isSpace() &&
      !text.contains(u',') && text != QLatin1String("NULL")) {
    bool ok = false;
    const double number = text.toDouble(&ok);
    if (ok) value = number;
    return ok;
  }
  const QString trimmed = text.trimmed().toString();
  if (trimmed == QLatin1String("NULL")) {
    value = 0;
    return true;
  }
  QString normal = trimmed;
  normal.replace(u',', u'.');
  bool ok = false;
  const double number = normal.toDouble(&ok);
  if (ok) value = number;
  return ok;
}

double StrToFloatDefLoose(QStringView text, double defaultValue) {
  double value = defaultValue;
  return TryStrToFloatLoose(text, value) ? value : defaultValue;
}

QString WriteTarskContent(const TTarskContent &c) {
  TXMLGen xml(true);
  xml.OpenTag(QStringLiteral("author"));
  AddIdName(xml, c.AuthorRef, c.AuthorName);
  if (!c.OrgRef.isEmpty())
    AddElementGroup(xml, Attr("caption", QString::fromUtf8(kOrgCaption)), c.OrgRef, c.OrgName);
  xml.CloseTag(QStringLiteral("author"));
  if (!c.ToolRef.isEmpty()) {
    xml.OpenTag(QStringLiteral("tool"));
    AddIdName(xml, c.ToolRef, c.ToolName);
    for (const TTarskProperty &p : c.Properties)
      xml.AddElement(p.Type, Esc(p.Text),
                     {Attr("caption", p.Caption), Attr("key", p.Key),
                      p.Type == QLatin1String("option") ? Attr("exkey", p.ExKey) : QString()});
    if (!c.OriginRef.isEmpty())
      AddElementGroup(xml,
                      Attr("caption", QString::fromUtf8(kOriginCaption)) +
                          QStringLiteral(" key=\"regionfrom\""),
                      c.OriginRef, c.OriginName);
    xml.CloseTag(QStringLiteral("tool"));
  }
  xml.OpenTag(QStringLiteral("body"));
  if (!c.RegionRef.isEmpty())
    AddElementGroup(xml, Attr("caption", QString::fromUtf8(kRegionCaption)), c.RegionRef,
                    c.RegionName);
  if (!c.TagRefs.isEmpty()) {
    xml.AddElement(QStringLiteral("basisnames"), Esc(c.TagCaptions),
                   {Attr("caption", QString::fromUtf8(kTagsCaption))});
    xml.AddElement(QStringLiteral("basislist"), Esc(c.TagRefs));
  }
  if (c.Side == opBuy)
    xml.AddElement(QStringLiteral("theme"), QStringLiteral("Покупка"),
                   {QStringLiteral("exkey=\"buy\"")});
  else
    xml.AddElement(QStringLiteral("theme"), QStringLiteral("Продажа"),
                   {QStringLiteral("exkey=\"sale\"")});
  xml.AddElement(QStringLiteral("costrur"), Esc(c.RoublePrice));
  xml.AddElement(QStringLiteral("costusd"), Esc(c.CurrencyPrice),
                 {QStringLiteral("caption=\"Цена в $\"")});
  xml.AddElement(QStringLiteral("volume"), Esc(c.Volume), {QStringLiteral("caption=\"Объем\"")});
  xml.AddElement(QStringLiteral("comment"), Esc(c.Comment));
  if (!c.PostToSites) xml.AddElement(QStringLiteral("onlyforterminal"), QStringLiteral("True"));
  xml.CloseTag(QStringLiteral("body"));
  return xml.GetText();
}

namespace {

// The content straight from the walk: the strings it keeps and no node between. Of a
// group at the root only its own values and the elements right under it count, each
// element by its first "id" and its last "name"; a group's values it does not name,
// deeper groups and values at the root are passed over.
class TContentVisitor : public TBoardXmlVisitor {
 public:
  // With numbers, as ReadTarskShownContent reads.
  explicit TContentVisitor(TTarskContentNumbers *numbers = nullptr) : numbers_(numbers) {}

  TTarskContent C;

  void OpenGroup(std::uint8_t kind, QStringView) override {
    ++depth_;
    if (depth_ == 1) {
      top_ = kind;
      OpenTop();
    } else if (depth_ == 2) {
      element_ = kind == 4 && top_ >= 1 && top_ <= 3;
      if (element_) {
        elementRef_.clear();
        elementName_.clear();
        elementHasRef_ = false;
      }
    }
  }

  void CloseGroup() override {
    if (depth_ == 2 && element_) CloseElement();
    --depth_;
  }

  void AddValue(const TBoardXmlItem &v) override {
    if (v.Kind != 0) return;
    if (depth_ == 2 && element_) {
      // The organisation is none of what is shown.
      if (numbers_ && top_ == 1) return;
      if (v.Name == kName) {
        elementName_ = v.Value.toString();
      } else if (v.Name == kId && !elementHasRef_) {
        elementHasRef_ = true;
        elementRef_ = v.Value.toString();
      }
      return;
    }
    if (depth_ != 1) return;
    switch (top_) {
      case 1:
        IdOrName(v, C.AuthorRef, C.AuthorName);
        break;
      case 2:
        if (IdOrName(v, C.ToolRef, C.ToolName)) break;
        if (const QString *type = PropertyType(v.Name)) {
          const bool option = type == &kOption;
          C.Properties.push_back({*type, v.Caption.toString(), v.Key.toString(),
                                  option ? v.ExKey.toString() : QString(), v.Value.toString()});
        }
        break;
      case 3:
        BodyValue(v);
        break;
      default:
        break;
    }
  }

 private:
  // The fields a group at the root sets, as a group without them sets them: empty.
  void OpenTop() {
    seen_ = 0;
    switch (top_) {
      case 1:
        C.AuthorRef.clear();
        C.AuthorName.clear();
        orgSeen_ = false;
        break;
      case 2:
        C.ToolRef.clear();
        C.ToolName.clear();
        break;
      case 3:
        for (QString *field :
             {&C.TagCaptions, &C.TagRefs, &C.RoublePrice, &C.CurrencyPrice, &C.Volume, &C.Comment})
          field->clear();
        C.PostToSites = true;
        if (numbers_) *numbers_ = {};
        break;
      default:
        break;
    }
  }

  // The group's first "id" and last "name"; false for any other value.
  bool IdOrName(const TBoardXmlItem &v, QString &ref, QString &name) {
    if (v.Name == kName) {
      name = v.Value.toString();
      return true;
    }
    if (v.Name != kId) return false;
    if (First(kSeenId)) ref = v.Value.toString();
    return true;
  }

  void BodyValue(const TBoardXmlItem &v) {
    static const struct {
      const char *Name;
      QString TTarskContent::*Field;
    } fields[] = {
        {"basisnames", &TTarskContent::TagCaptions}, {"basislist", &TTarskContent::TagRefs},
        {"costrur", &TTarskContent::RoublePrice},    {"costusd", &TTarskContent::CurrencyPrice},
        {"volume", &TTarskContent::Volume},          {"comment", &TTarskContent::Comment}};
    for (unsigned i = 0; i < std::size(fields); ++i) {
      if (v.Name != QLatin1String(fields[i].Name)) continue;
      if (!First(1u << (i + 1))) return;
      if (!numbers_)
        C.*fields[i].Field = v.Value.toString();
      else if (double TTarskContentNumbers::*number = NumberOf(fields[i].Field))
        numbers_->*number = StrToFloatDefLoose(v.Value, 0);
      else if (fields[i].Field != &TTarskContent::TagCaptions)
        C.*fields[i].Field = v.Value.toString();
      return;
    }
    if (v.Name == QLatin1String("theme")) {
      if (First(kSeenTheme)) ReadSide(v.Value);
    } else if (v.Name == QLatin1String("onlyforterminal")) {
      if (First(kSeenOnly)) C.PostToSites = v.Value.isEmpty();
    }
  }

  static double TTarskContentNumbers::*NumberOf(QString TTarskContent::*field) {
    if (field == &TTarskContent::RoublePrice) return &TTarskContentNumbers::RoublePrice;
    if (field == &TTarskContent::CurrencyPrice) return &TTarskContentNumbers::CurrencyPrice;
    if (field == &TTarskContent::Volume) return &TTarskContentNumbers::Volume;
    return nullptr;
  }

  void ReadSide(QStringView theme) {
    // The writers' own spelling needs no lower-case copy.
    static const QString buy = QStringLiteral("покупка"), sale = QStringLiteral("продажа");
    static const QString buyWritten = QStringLiteral("Покупка"),
                         saleWritten = QStringLiteral("Продажа");
    if (theme == buyWritten || theme == buy) {
      C.Side = opBuy;
      return;
    }
    if (theme == saleWritten || theme == sale) {
      C.Side = opSale;
      return;
    }
    const QString lower = theme.toString().toLower();
    if (lower == buy)
      C.Side = opBuy;
    else if (lower == sale)
      C.Side = opSale;
  }

  void CloseElement() {
    switch (top_) {
      case 1:  // the author's organisation is his first element
        if (orgSeen_) return;
        orgSeen_ = true;
        C.OrgRef = std::move(elementRef_);
        C.OrgName = std::move(elementName_);
        break;
      case 2:
        if (RefCatalogId(elementRef_) != 3) return;
        C.OriginRef = std::move(elementRef_);
        C.OriginName = std::move(elementName_);
        break;
      case 3:
        if (RefCatalogId(elementRef_) != 3) return;
        C.RegionRef = std::move(elementRef_);
        C.RegionName = std::move(elementName_);
        break;
      default:
        break;
    }
  }

  static const QString *PropertyType(QStringView name) {
    for (const QString *type : {&kFloat, &kOption, &kString})
      if (name == *type) return type;
    return nullptr;
  }

  // True the first time the group meets the value of that bit.
  bool First(unsigned bit) {
    const bool first = (seen_ & bit) == 0;
    seen_ |= bit;
    return first;
  }

  static constexpr unsigned kSeenId = 1u << 0;
  static constexpr unsigned kSeenTheme = 1u << 7;
  static constexpr unsigned kSeenOnly = 1u << 8;
  static inline const QString kFloat = QStringLiteral("float");
  static inline const QString kOption = QStringLiteral("option");
  static inline const QString kString = QStringLiteral("string");

  TTarskContentNumbers *numbers_;
  int depth_ = 0;
  std::uint8_t top_ = 0;  // the kind of the open group at the root
  unsigned seen_ = 0;     // the values of that group met so far
  bool orgSeen_ = false;
  bool element_ = false;  // an element right under an author, tool or body is open
  bool elementHasRef_ = false;
  QString elementRef_, elementName_;
};

}  // namespace

TTarskContent ReadTarskContent(const TBoardXmlReader &reader, const QString &text) {
  TContentVisitor content;
  reader.Walk(text, content);
  return std::move(content.C);
}

TTarskContent ReadTarskShownContent(const TBoardXmlReader &reader, const QString &text,
                                    TTarskContentNumbers &numbers) {
  numbers = {};
  TContentVisitor content(&numbers);
  reader.Walk(text, content);
  return std::move(content.C);
}
