// libFuzzer target for the readers of the comment and call-history records: any bytes are
// either refused or give fields that all came from inside the input.
#include <cstddef>
#include <cstdint>

#include "core/base/UnitStrUtils.h"
#include "messenger/UnitSyncRecords.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const QByteArray bytes = FuzzBytes(data, size);
  if (const std::optional<TCommentRecord> record = ReadCommentRecord(bytes)) {
    FuzzCheck(record->Text.size() + 28 <= bytes.size(), "comment text within the input");
    FuzzCheck(bytes.mid(28).startsWith(record->Text),
              "comment text taken from the input");
  }
  const std::optional<QByteArray> lines = ReadCallHistoryText(bytes);
  if (lines) FuzzCheck(lines->size() + 8 <= bytes.size(), "call lines within the input");
  // The lines are read from the bytes themselves too, as a text that passed the header.
  const QString text = AnsiToWide1251(lines ? *lines : bytes);
  const std::vector<TCallHistoryLine> parsed = ParseCallHistoryLines(text);
  FuzzCheck(static_cast<qsizetype>(parsed.size()) <= text.count(u'<'), "one call per tag");
  for (const TCallHistoryLine &line : parsed) {
    // What was read is written back as a line that reads the same.
    const std::vector<TCallHistoryLine> again = ParseCallHistoryLines(FormatCallHistoryLine(line));
    if (line.Number.contains(u'"') || line.Number.contains(u'>') || line.Number.contains(u'\r'))
      continue;
    FuzzCheck(again.size() == 1 && again[0].Id == line.Id && again[0].Kind == line.Kind,
              "line written back reads the same");
  }
  return 0;
}
