// How the terminal reads the board dialect of its requests' content. The tag tree that
// reads it belongs to the forums, beside which the terminal stands, not above: the
// terminal declares what it needs here and the program installs the forums' reader in the
// terminal's slot (TBaseTerminal::BoardXml).
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

// One node of a parsed text, in the order of the text. Kinds as the dialect's tag table
// numbers them (1 author, 2 tool, 3 body, 4 element, 5 url, 6 email, 7 phone, 0 any
// other name).
struct TBoardXmlNode {
  std::uint8_t Kind = 0;
  QString Name;     // the tag name, for kind 0
  QString Caption;  // entities undone
  QString Value;    // entities undone; a group's is its "name" child's
  QString Key, ExKey;  // the attributes "key" and "exkey", entities undone
  bool Group = false;
  std::vector<TBoardXmlNode> Children;

  // The first child of that name (kind 0) or kind; none when absent.
  const TBoardXmlNode *Child(const QString &name) const;
  const TBoardXmlNode *ChildOfKind(std::uint8_t kind) const;
};

class TBoardXmlReader {
 public:
  virtual ~TBoardXmlReader() = default;
  // The root's children; throws Exception on a text that does not parse. Called from the
  // loader thread too: an implementation keeps no state between calls.
  virtual std::vector<TBoardXmlNode> Parse(const QString &text) const = 0;
};
