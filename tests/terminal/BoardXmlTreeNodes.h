// The terminal's nodes of a board text as the forums' tag tree gives them. The terminal's
// reader makes its nodes without the tree; for every text it must give these, or refuse
// it as the tree does.
#pragma once

#include <optional>
#include <vector>

#include "core/base/Exception.h"
#include "forums/UnitXMLBoardStuct.h"
#include "terminal/UnitBoardXmlReader.h"

inline std::vector<TBoardXmlNode> BoardXmlNodesOf(const TTagList &list) {
  std::vector<TBoardXmlNode> nodes;
  for (int i = 0; i < list.Count(); ++i) {
    const TTagProp &prop = *list.GetItem(i);
    TBoardXmlNode node;
    node.Kind = prop.Kind;
    node.Name = prop.Name;
    node.Caption = prop.Caption;
    node.Value = prop.Text();
    node.Group = prop.IsGroup();
    if (node.Kind == tkOther) {
      node.Key = prop.Key;
      node.ExKey = prop.ExKey;
    }
    if (node.Group) node.Children = BoardXmlNodesOf(static_cast<const TTagList &>(prop));
    nodes.push_back(std::move(node));
  }
  return nodes;
}

inline bool SameBoardXmlNodes(const std::vector<TBoardXmlNode> &a,
                              const std::vector<TBoardXmlNode> &b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const TBoardXmlNode &x = a[i], &y = b[i];
    if (x.Kind != y.Kind || x.Name != y.Name || x.Caption != y.Caption || x.Value != y.Value ||
        x.Key != y.Key || x.ExKey != y.ExKey || x.Group != y.Group ||
        !SameBoardXmlNodes(x.Children, y.Children))
      return false;
  }
  return true;
}

// The nodes, or the refusal's message.
struct TBoardXmlRead {
  std::vector<TBoardXmlNode> Nodes;
  std::optional<QString> Refusal;
};

inline TBoardXmlRead ReadBoardXmlTree(const QString &text) {
  TBoardXmlRead read;
  TOvantBoardTagContainer tree;
  tree.KeepKeys = true;
  try {
    tree.Parse(text);
    read.Nodes = BoardXmlNodesOf(tree);
  } catch (const Exception &e) {
    read.Refusal = e.Message();
  }
  return read;
}

inline TBoardXmlRead ReadBoardXml(const TBoardXmlReader &reader, const QString &text) {
  TBoardXmlRead read;
  try {
    read.Nodes = reader.Parse(text);
  } catch (const Exception &e) {
    read.Refusal = e.Message();
  }
  return read;
}

inline bool SameBoardXmlRead(const TBoardXmlRead &a, const TBoardXmlRead &b) {
  return a.Refusal == b.Refusal && SameBoardXmlNodes(a.Nodes, b.Nodes);
}
