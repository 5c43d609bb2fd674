// A request's content read from the terminal's nodes of its text, the way it was read
// before the content took its values straight from the walk. Both must give the same
// content, or refuse the same texts; and what a request shows of it must be what the full
// read gives.
#pragma once

#include <QString>

#include <optional>
#include <vector>

#include "core/base/Exception.h"
#include "terminal/UnitBaseRequest.h"
#include "terminal/UnitBoardXmlReader.h"
#include "terminal/UnitTarskContent.h"

namespace content_of_nodes {

inline QString FirstValue(const TBoardXmlNode &node, const QString &name) {
  const TBoardXmlNode *child = node.Child(name);
  return child ? child->Value : QString();
}

inline TTarskContent Read(const TBoardXmlReader &reader, const QString &text) {
  const QString id = QStringLiteral("id");
  TTarskContent c;
  for (const TBoardXmlNode &node : reader.Parse(text)) {
    switch (node.Kind) {
      case 1:
        c.AuthorRef = FirstValue(node, id);
        c.AuthorName = node.Value;
        if (const TBoardXmlNode *org = node.ChildOfKind(4)) {
          c.OrgRef = FirstValue(*org, id);
          c.OrgName = org->Value;
        }
        break;
      case 2:
        c.ToolRef = FirstValue(node, id);
        c.ToolName = node.Value;
        for (const TBoardXmlNode &child : node.Children) {
          if (child.Kind == 4 && RefCatalogId(FirstValue(child, id)) == 3) {
            c.OriginRef = FirstValue(child, id);
            c.OriginName = child.Value;
            continue;
          }
          if (child.Kind != 0 ||
              (child.Name != QLatin1String("string") && child.Name != QLatin1String("float") &&
               child.Name != QLatin1String("option")))
            continue;
          const bool option = child.Name == QLatin1String("option");
          c.Properties.push_back({child.Name, child.Caption, child.Key,
                                  option ? child.ExKey : QString(), child.Value});
        }
        break;
      case 3: {
        for (const TBoardXmlNode &child : node.Children)
          if (child.Kind == 4 && RefCatalogId(FirstValue(child, id)) == 3) {
            c.RegionRef = FirstValue(child, id);
            c.RegionName = child.Value;
          }
        c.TagCaptions = FirstValue(node, QStringLiteral("basisnames"));
        c.TagRefs = FirstValue(node, QStringLiteral("basislist"));
        const QString theme = FirstValue(node, QStringLiteral("theme")).toLower();
        if (theme == QStringLiteral("покупка"))
          c.Side = opBuy;
        else if (theme == QStringLiteral("продажа"))
          c.Side = opSale;
        c.RoublePrice = FirstValue(node, QStringLiteral("costrur"));
        c.CurrencyPrice = FirstValue(node, QStringLiteral("costusd"));
        c.Volume = FirstValue(node, QStringLiteral("volume"));
        c.Comment = FirstValue(node, QStringLiteral("comment"));
        c.PostToSites = FirstValue(node, QStringLiteral("onlyforterminal")).isEmpty();
        break;
      }
      default:
        break;
    }
  }
  return c;
}

// The content, or the refusal's message.
struct TRead {
  std::optional<TTarskContent> Content;
  QString Refusal;
  bool operator==(const TRead &) const = default;
};

template <typename ReadFn>
TRead Try(ReadFn read) {
  TRead result;
  try {
    result.Content = read();
  } catch (const Exception &e) {
    result.Refusal = e.Message();
  }
  return result;
}

// The content as the terminal reads it and as the nodes give it; what a request shows
// of it, as the full read gives that.
inline bool SameAsOfNodes(const TBoardXmlReader &reader, const QString &text) {
  const TRead full = Try([&] { return ReadTarskContent(reader, text); });
  if (full != Try([&] { return Read(reader, text); })) return false;
  TTarskContentNumbers numbers;
  const TRead shown = Try([&] { return ReadTarskShownContent(reader, text, numbers); });
  if (!full.Content) return shown == full;
  TTarskContent expected = *full.Content;
  const TTarskContentNumbers expectedNumbers{StrToFloatDefLoose(expected.RoublePrice, 0),
                                             StrToFloatDefLoose(expected.CurrencyPrice, 0),
                                             StrToFloatDefLoose(expected.Volume, 0)};
  for (QString *left : {&expected.OrgRef, &expected.OrgName, &expected.TagCaptions,
                        &expected.RoublePrice, &expected.CurrencyPrice, &expected.Volume})
    left->clear();
  // A number that is none (NaN) equals no other.
  const auto same = [](double a, double b) { return a == b || (a != a && b != b); };
  return shown.Content == expected && same(numbers.RoublePrice, expectedNumbers.RoublePrice) &&
         same(numbers.CurrencyPrice, expectedNumbers.CurrencyPrice) &&
         same(numbers.Volume, expectedNumbers.Volume);
}

}  // namespace content_of_nodes
