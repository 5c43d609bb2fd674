// libFuzzer target for the tag reader, which reads market requests and call-history
// records that other installations send. Walks the input as every reader does and checks
// that any attribute value written by the writer reads back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>

#include "core/base/UnitStrUtils.h"
#include "core/UnitXMLParcer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const QString text =
      AnsiToWide1251(QByteArray(reinterpret_cast<const char *>(data), static_cast<int>(size)));
  try {
    for (TXmlParce p(text); !p.EndReached(); p.NextTag()) {
      p.GetAttr(QStringLiteral("caption"));
      p.AttrAsInt64(QStringLiteral("id"), 0);
      if (p.TagKind() == TXmlParce::kTagOpen) {
        p.GetInnerText();
        p.SkipElement();
      }
    }
  } catch (const std::exception &) {
    // An unclosed element is a format error the callers report; nothing more to check.
  }

  const QString value = text.left(64);
  const QString tag =
      XmlMakeElement(QStringLiteral("t"), QString(),
                     {XmlAttr(QStringLiteral("a"), value), QStringLiteral("b=\"1\"")});
  const TXmlParce back(tag);
  if (back.GetAttr(QStringLiteral("a")) != value || back.GetAttr(QStringLiteral("b")) != "1") {
    std::abort();
  }
  return 0;
}
