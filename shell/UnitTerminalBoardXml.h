// The forums' board dialect reader in the terminal's slot (TBaseTerminal::BoardXml): the
// terminal reads request content through it without knowing the forums. Header-only so
// that the fuzz build reads it with the two model libraries alone.
#pragma once

#include "forums/UnitXMLBoardStuct.h"
#include "terminal/UnitBoardXmlReader.h"

class TForumsBoardXmlReader : public TBoardXmlReader {
 public:
  std::vector<TBoardXmlNode> Parse(const QString &text) const override {
    TOvantBoardTagContainer tree;
    tree.KeepSource = true;
    tree.Parse(text);
    return Children(tree);
  }

 private:
  static std::vector<TBoardXmlNode> Children(const TTagList &list) {
    std::vector<TBoardXmlNode> nodes;
    nodes.reserve(size_t(list.Count()));
    for (int i = 0; i < list.Count(); ++i) {
      const TTagProp &prop = *list.GetItem(i);
      TBoardXmlNode node;
      node.Kind = prop.Kind;
      node.Name = prop.Name;
      node.Caption = prop.Caption;
      node.Value = prop.Text();
      node.Group = prop.IsGroup();
      if (node.Kind == tkOther) {
        node.Key = prop.Attr(QStringLiteral("key"));
        node.ExKey = prop.Attr(QStringLiteral("exkey"));
      }
      if (node.Group) node.Children = Children(static_cast<const TTagList &>(prop));
      nodes.push_back(std::move(node));
    }
    return nodes;
  }
};
