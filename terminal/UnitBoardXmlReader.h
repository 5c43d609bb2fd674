// How the terminal reads the board dialect of its requests' content. The tag tree that
// reads it belongs to the forums, beside which the terminal stands, not above: the
// terminal declares what it needs here and the program installs the forums' reader in the
// terminal's slot (TBaseTerminal::BoardXml).
#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <vector>

// One node of a parsed text, in the order of the text. Kinds as the dialect's tag table
// numbers them (1 author, 2 tool, 3 body, 4 element, 5 url, 6 email, 7 phone, 0 any
// other name).
struct TBoardXmlNode {
  std::uint8_t Kind = 0;
  QString Name;        // the tag name, for kind 0
  QString Caption;     // entities undone
  QString Value;       // entities undone; a group's is its "name" child's
  QString Key, ExKey;  // the attributes "key" and "exkey", entities undone
  bool Group = false;
  std::vector<TBoardXmlNode> Children;

  // The first child of that name (kind 0) or kind; none when absent.
  const TBoardXmlNode *Child(const QString &name) const;
  const TBoardXmlNode *ChildOfKind(std::uint8_t kind) const;
};

// One value of a text as a walk over it meets it, as the nodes would hold it but in views
// valid during the call only: a fetch reads a hundred thousand contents, and most of what
// each holds is never kept.
struct TBoardXmlItem {
  std::uint8_t Kind = 0;
  QStringView Name;                        // the tag name, for kind 0
  QStringView Caption, Value, Key, ExKey;  // entities undone
};

// What a walk meets, in the order of the text. A value named "name" comes as any other:
// the nodes take it as their group's value.
class TBoardXmlVisitor {
 public:
  virtual ~TBoardXmlVisitor() = default;
  // A group under the current one, which it becomes.
  virtual void OpenGroup(std::uint8_t kind, QStringView caption) = 0;
  // The current group closed; its parent is current again.
  virtual void CloseGroup() = 0;
  virtual void AddValue(const TBoardXmlItem &item) = 0;
};

class TBoardXmlReader {
 public:
  virtual ~TBoardXmlReader() = default;
  // The root's children; throws Exception on a text that does not parse. Called from the
  // loader thread too: an implementation keeps no state between calls.
  virtual std::vector<TBoardXmlNode> Parse(const QString &text) const = 0;
  // What Parse would make its nodes of, without them. Throws as Parse does, after what it
  // met before the fault.
  virtual void Walk(const QString &text, TBoardXmlVisitor &visitor) const = 0;
};
