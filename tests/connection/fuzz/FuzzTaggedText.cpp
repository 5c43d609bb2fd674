// libFuzzer target for the readers of tagged text: the account server's login answer and
// the element reader under it, on any text (the input as UTF-8). A tag's text must stand
// in the input between its first opening tag and the first closing tag after it, and the
// answer's wait must keep within its bound.
#include <cstddef>
#include <cstdint>

#include "connection/widgets/UnitLogin.h"
#include "core/UnitXMLParcer.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

void CheckTagText(const QString &name, const QString &text) {
  const QString value = XmlTagText(name, text);
  if (value.isEmpty()) return;
  const QString open = u'<' + name + u'>';
  const qsizetype start = text.indexOf(open);
  FuzzCheck(start >= 0, "a value comes from an opening tag");
  const qsizetype from = start + open.size();
  FuzzCheck(QStringView(text).mid(from, value.size()) == value,
            "the value follows its opening tag");
  FuzzCheck(
      QStringView(text).mid(from + value.size()).startsWith(QStringLiteral("</") + name + u'>'),
      "the value ends at its closing tag");
  FuzzCheck(!value.contains(QStringLiteral("</") + name + u'>'),
            "the value holds no closing tag of its own");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const QString text = QString::fromUtf8(FuzzBytes(data, size));
  for (const char *name : {"status", "ovantid", "spwd", "rights", "wait", "errormsg", "url"})
    CheckTagText(QString::fromLatin1(name), text);
  const TLoginAnswer answer = ParseLoginAnswer(text);
  FuzzCheck(answer.Wait >= 0 && answer.Wait <= kLoginMaxWaitSeconds, "the wait is bounded");
  FuzzCheck(answer.ServerPassword.size() <= text.size(), "the password came from the text");
  return 0;
}
