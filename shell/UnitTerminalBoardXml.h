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
    tree.KeepKeys = true;
    tree.Parse(text);
    return Children(tree);
  }

 private:
  // The tree is the call's own: its texts move into the nodes, not copied.
  static std::vector<TBoardXmlNode> Children(const TTagList &list) {
    std::vector<TBoardXmlNode> nodes;
    nodes.reserve(size_t(list.Count()));
    for (int i = 0; i < list.Count(); ++i) {
      TTagProp &prop = *list.GetItem(i);
      TBoardXmlNode node;
      node.Kind = prop.Kind;
      node.Name = std::move(prop.Name);
      node.Caption = std::move(prop.Caption);
      node.Value = prop.Value.contains(u'&') ? prop.Text() : std::move(prop.Value);
      node.Group = prop.IsGroup();
      if (node.Kind == tkOther) {
        node.Key = std::move(prop.Key);
        node.ExKey = std::move(prop.ExKey);
      }
      if (node.Group) node.Children = Children(static_cast<const TTagList &>(prop));
      nodes.push_back(std::move(node));
    }
    return nodes;
  }
};
