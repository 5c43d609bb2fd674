#include "terminal/UnitTarskContent.h"

#include <QStringList>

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

QString ChildValue(const TBoardXmlNode &node, const QString &name) {
  const TBoardXmlNode *child = node.Child(name);
  return child ? child->Value : QString();
}

// The value of the first child of that name, moved out: the nodes are the read's own.
QString TakeChildValue(TBoardXmlNode &node, const QString &name) {
  for (TBoardXmlNode &child : node.Children)
    if (child.Kind == 0 && child.Name == name) return std::move(child.Value);
  return {};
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

std::int32_t RefCatalogId(const QString &ref) {
  const qsizetype colon = ref.indexOf(u':');
  bool ok = false;
  const std::int32_t id = colon > 0 ? ref.left(colon).toInt(&ok) : 0;
  return ok ? id : 0;
}

std::int32_t RefElementId(const QString &ref) {
  const qsizetype colon = ref.indexOf(u':');
  bool ok = false;
  const std::int32_t id = colon > 0 ? ref.mid(colon + 1).toInt(&ok) : 0;
  return ok ? id : 0;
}

bool TryStrToFloatLoose(const QString &text, double &value) {
  // A fetch reads three numbers of each of its contents: the usual plain one without the
  // copies below.
  if (!text.isEmpty() && !text.front().isSpace() && !text.back().isSpace() &&
      !text.contains(u',') && text != QLatin1String("NULL")) {
    bool ok = false;
    const double number = text.toDouble(&ok);
    if (ok) value = number;
    return ok;
  }
  const QString trimmed = text.trimmed();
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

double StrToFloatDefLoose(const QString &text, double defaultValue) {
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

TTarskContent ReadTarskContent(const TBoardXmlReader &reader, const QString &text) {
  TTarskContent c;
  std::vector<TBoardXmlNode> nodes = reader.Parse(text);
  for (TBoardXmlNode &node : nodes) {
    switch (node.Kind) {
      case 1:  // author
        c.AuthorRef = TakeChildValue(node, kId);
        c.AuthorName = std::move(node.Value);
        for (TBoardXmlNode &org : node.Children) {
          if (org.Kind != 4) continue;
          c.OrgRef = TakeChildValue(org, kId);
          c.OrgName = std::move(org.Value);
          break;
        }
        break;
      case 2:  // tool
        c.ToolRef = TakeChildValue(node, kId);
        c.ToolName = std::move(node.Value);
        for (TBoardXmlNode &child : node.Children) {
          if (child.Kind == 4 && RefCatalogId(ChildValue(child, kId)) == 3) {
            c.OriginRef = TakeChildValue(child, kId);
            c.OriginName = std::move(child.Value);
            continue;
          }
          if (child.Kind != 0 ||
              (child.Name != QLatin1String("string") && child.Name != QLatin1String("float") &&
               child.Name != QLatin1String("option")))
            continue;
          const bool option = child.Name == QLatin1String("option");
          c.Properties.push_back({child.Name, std::move(child.Caption), std::move(child.Key),
                                  option ? std::move(child.ExKey) : QString(),
                                  std::move(child.Value)});
        }
        break;
      case 3: {  // body
        for (TBoardXmlNode &child : node.Children)
          if (child.Kind == 4 && RefCatalogId(ChildValue(child, kId)) == 3) {
            c.RegionRef = TakeChildValue(child, kId);
            c.RegionName = std::move(child.Value);
          }
        c.TagCaptions = TakeChildValue(node, QStringLiteral("basisnames"));
        c.TagRefs = TakeChildValue(node, QStringLiteral("basislist"));
        const QString theme = ChildValue(node, QStringLiteral("theme")).toLower();
        if (theme == QStringLiteral("покупка"))
          c.Side = opBuy;
        else if (theme == QStringLiteral("продажа"))
          c.Side = opSale;
        c.RoublePrice = TakeChildValue(node, QStringLiteral("costrur"));
        c.CurrencyPrice = TakeChildValue(node, QStringLiteral("costusd"));
        c.Volume = TakeChildValue(node, QStringLiteral("volume"));
        c.Comment = TakeChildValue(node, QStringLiteral("comment"));
        c.PostToSites = ChildValue(node, QStringLiteral("onlyforterminal")).isEmpty();
        break;
      }
      default:
        break;
    }
  }
  return c;
}
