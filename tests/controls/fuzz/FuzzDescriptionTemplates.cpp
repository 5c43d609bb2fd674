// libFuzzer target for the element descriptions of the directory: a skin followed by an
// edit block of values, as the service stores them. The input (UTF-8) is the stored
// text. Its values written anew must read back as they were, and its skin rendered
// with hostile values must show every value as text, never as markup.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "controls/UnitDESkin.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

// Markup and a date's dots in one value; it must only ever appear escaped.
const QString kHostile = QStringLiteral("1.2.<fuzzvalue a=\"&\">\r\n");
const QString kHostileMark = QStringLiteral("<fuzzvalue");

using TValues = std::vector<std::pair<QString, QString>>;

TValues ShownValues(const TDESkin &skin) {
  TValues values;
  for (int i = 0; i < skin.Count(); ++i)
    if (!skin.Items(i).Value.isEmpty())
      values.emplace_back(skin.Items(i).Name, skin.Items(i).Value);
  return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const QString text = QString::fromUtf8(FuzzBytes(data, size));
  TDESkin skin(text);
  skin.RenderHtml();

  if (skin.HasEditBlock()) {
    const TDESkin again(skin.Template() + skin.GetEditBlockText());
    if (ShownValues(again) != ShownValues(skin))
      FuzzFail(QStringLiteral("the edit block written anew reads differently:\n%1")
                   .arg(skin.GetEditBlockText()));
  }

  if (skin.Template().contains(kHostileMark, Qt::CaseInsensitive)) return 0;
  for (int i = 0; i < skin.Count(); ++i) skin.SetValue(skin.Items(i).Name, kHostile);
  skin.OnGetListValue = [](const TDESkin &, const QString &, QString &value) { value += kHostile; };
  const QString html = skin.RenderHtml();
  if (html.contains(kHostileMark, Qt::CaseInsensitive))
    FuzzFail(QStringLiteral("a value became markup:\n%1").arg(html));
  return 0;
}
