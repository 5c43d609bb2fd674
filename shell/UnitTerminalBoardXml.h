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

  void Walk(const QString &text, TBoardXmlVisitor &visitor) const override {
    TVisitorSink sink(visitor);
    WalkBoardXml(text, true, sink);
  }

 private:
  // The walk's nodes as the board's tree (TOvantBoardTagContainer) would give them, made
  // in place: a fetch reads a hundred thousand contents, and the tree between cost a node
  // and a list for every tag of each.
  class TNodeSink : public TBoardXmlSink {
   public:
    TBoardXmlNode Root;

    void OpenGroup(std::uint8_t kind, QStringView caption) override {
      TBoardXmlNode &group = Added();
      group.Kind = kind;
      group.Caption = caption.toString();
      group.Group = true;
      // Valid while open: its parent takes nothing more until it closes.
      stack_.push_back(&group);
    }

    void CloseGroup() override {
      Unescape(stack_.back()->Value);
      stack_.pop_back();
    }

    void AddValue(const TBoardXmlValue &value) override {
      // The value "name" names its group and is no node of its own.
      if (value.Kind == tkOther && value.Name == QLatin1String("name")) {
        stack_.back()->Value = value.Value.toString();
        return;
      }
      TBoardXmlNode &node = Added();
      node.Kind = value.Kind;
      if (value.Kind == tkOther) node.Name = BoardValueName(value.Name);
      node.Caption = value.Caption.isEmpty() && value.Kind == tkOther
                         ? BoardKnownCaption(value.Name)
                         : value.Caption.toString();
      node.Value = value.Value.toString();
      Unescape(node.Value);
      node.Key = value.Key.toString();
      node.ExKey = value.ExKey.toString();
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

  // The walk's values as the nodes above would hold them, handed on as views.
  class TVisitorSink : public TBoardXmlSink {
   public:
    explicit TVisitorSink(TBoardXmlVisitor &visitor) : visitor_(visitor) {}

    void OpenGroup(std::uint8_t kind, QStringView caption) override {
      visitor_.OpenGroup(kind, caption);
    }
    void CloseGroup() override { visitor_.CloseGroup(); }

    void AddValue(const TBoardXmlValue &value) override {
      TBoardXmlItem item;
      item.Kind = value.Kind;
      item.Name = value.Name;
      item.Caption = value.Caption;
      if (item.Caption.isEmpty() && value.Kind == tkOther) {
        known_ = BoardKnownCaption(value.Name);
        item.Caption = known_;
      }
      item.Value = BoardXmlUnescape(value.Value, undone_);
      item.Key = value.Key;
      item.ExKey = value.ExKey;
      visitor_.AddValue(item);
    }

   private:
    TBoardXmlVisitor &visitor_;
    QString known_;   // shares the board's caption, no copy
    QString undone_;  // a value's text with its entities undone, when it holds any
  };
};
