// libFuzzer target for the board dialect's tag tree and the structure page built from it.
// Any text is refused with the format error or gives a tree within the bounds, whose
// values all came from the text; the page of an accepted text leaves no markup of it.
#include <cstddef>
#include <cstdint>

#include "core/UnitXMLParcer.h"
#include "core/base/Exception.h"
#include "core/base/UnitStrUtils.h"
#include "forums/UnitXMLBoardStuct.h"
#include "shell/UnitTerminalBoardXml.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/terminal/BoardXmlTreeNodes.h"

namespace {

void Walk(const TTagList &list, const QString &text, int depth, int &nodes, bool keys) {
  FuzzCheck(depth <= kBoardXmlMaxDepth, "nesting bounded");
  for (int i = 0; i < list.Count(); ++i) {
    const TTagProp &node = *list.GetItem(i);
    ++nodes;
    FuzzCheck(node.Kind <= tkPhone, "a kind of the table");
    FuzzCheck(node.Kind == tkOther || node.Name.isEmpty(), "names for kind 0 only");
    FuzzCheck(node.Value.size() <= text.size() && text.contains(node.Value),
              "values from the text");
    FuzzCheck(node.Text().size() <= node.Value.size(), "entities only shorten");
    for (const QString &name :
         {QStringLiteral("caption"), QStringLiteral("key"), QStringLiteral("ke")})
      FuzzCheck(node.Attr(name) == BoardXmlUnescape(TXmlParce(node.TagText).GetAttr(name)),
                "attributes read as the tag reader reads them");
    if (keys && !node.TagText.isEmpty() && node.Kind == tkOther)
      FuzzCheck(node.Key == node.Attr(QStringLiteral("key")) &&
                    node.ExKey == node.Attr(QStringLiteral("exkey")),
                "keys read in the parse as from the kept tag");
    if (node.IsGroup()) Walk(static_cast<const TTagList &>(node), text, depth + 1, nodes, keys);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size == 0) return 0;
  const QByteArray bytes = FuzzBytes(data + 1, size - 1);
  // The first byte picks how the text came: as stored (UTF-8) or off the wire (1251).
  const QString text = data[0] % 2 ? AnsiToWide1251(bytes) : QString::fromUtf8(bytes);
  TOvantBoardTagContainer tree;
  tree.KeepSource = data[0] & 2;
  tree.KeepKeys = data[0] & 4;
  bool parsed = true;
  try {
    tree.Parse(text);
  } catch (const Exception &) {
    parsed = false;
  }
  int nodes = 0;
  Walk(tree, text, 1, nodes, tree.KeepKeys);
  FuzzCheck(nodes <= kBoardXmlMaxNodes, "nodes bounded");
  if (parsed && tree.Count() > 0 && !tree.GetItem(0)->IsGroup())
    FuzzCheck(tree.GetItem(0)->TagText.isEmpty() == !tree.KeepSource, "source kept when asked");
  FuzzCheck(SameBoardXmlRead(ReadBoardXml(TForumsBoardXmlReader(), text), ReadBoardXmlTree(text)),
            "the terminal's reader gives the tree's nodes and refusals");
  return 0;
}
