// The forums' board dialect reader in the terminal's slot (TBaseTerminal::BoardXml): the
// terminal reads request content through it without knowing the forums. Header-only so
// that the fuzz build reads it with the two model libraries alone.
#pragma once

#include "forums/UnitXMLBoardStuct.h"
#include "terminal/UnitBoardXmlReader.h"

class TForumsBoardXmlReader : public TBoardXmlReader {
 public:
  std::vector<TBoardXmlNode> Parse(const QString &text) const override {
    TNodeSink sink;
    WalkBoardXml(text, true, sink);
    return std::move(sink.Root.Children);
  }

 private:
  // The walk's nodes as the board's tree (TOvantBoardTagContainer) would give them, made
  // in place: a fetch reads a hundred thousand contents, and the tree between cost a node
  // and a list for every tag of each.
  class TNodeSink : public TBoardXmlSink {
   public:
    TBoardXmlNode Root;

    void OpenGroup(std::uint8_t kind, QString caption) override {
      TBoardXmlNode &group = Added();
      group.Kind = kind;
      group.Caption = std::move(caption);
      group.Group = true;
      // Valid while open: its parent takes nothing more until it closes.
      stack_.push_back(&group);
    }

    void CloseGroup() override {
      Unescape(stack_.back()->Value);
      stack_.pop_back();
    }

    void AddValue(TBoardXmlValue &value) override {
      if (value.Kind == tkOther) {
        // The value "name" names its group and is no node of its own.
        if (value.Name == QLatin1String("name")) {
          stack_.back()->Value = std::move(value.Value);
          return;
        }
        if (value.Caption.isEmpty()) value.Caption = BoardKnownCaption(value.Name);
      }
      TBoardXmlNode &node = Added();
      node.Kind = value.Kind;
      node.Name = std::move(value.Name);
      node.Caption = std::move(value.Caption);
      node.Value = std::move(value.Value);
      Unescape(node.Value);
      node.Key = std::move(value.Key);
      node.ExKey = std::move(value.ExKey);
    }

   private:
    TBoardXmlNode &Added() {
      std::vector<TBoardXmlNode> &children = stack_.back()->Children;
      // Groups hold a handful of values: room for them at once, not grown by doubling.
      if (children.empty()) children.reserve(8);
      return children.emplace_back();
    }

    static void Unescape(QString &text) {
      if (text.contains(u'&')) text = BoardXmlUnescape(text);
    }

    std::vector<TBoardXmlNode *> stack_{&Root};
  };
};
