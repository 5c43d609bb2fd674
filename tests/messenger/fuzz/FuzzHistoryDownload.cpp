// libFuzzer target for the history download as the connection thread reads it and the
// deletion notices in it. The input is the result of one to four fetches, each a 16-bit
// little-endian length and that many bytes. Only instant messages and deletion notices
// are kept, in the order received, each with a text from inside the input; a notice
// lists no more pairs than it holds, and a notice made of those pairs reads the same.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "connection/UnitJobs.h"
#include "connection/UnitShortMsgJobs.h"
#include "messenger/UnitMsgDownload.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size == 0) return 0;
  const QByteArray all = FuzzBytes(data, size);
  TGroupOfJobs group;
  const int children = 1 + (data[0] & 3);
  std::size_t at = 1;
  for (int i = 0; i < children && at + 2 <= size; ++i) {
    const std::size_t length =
        std::min<std::size_t>(data[at] | std::size_t(data[at + 1]) << 8, size - at - 2);
    at += 2;
    auto fetch = std::make_unique<TCustomShortMsgJob>(cmdFetchPM, QByteArray());
    fetch->Result = FuzzBytes(data + at, length);
    group.AddJob(std::move(fetch));
    at += length;
  }
  int asked = 0;
  const bool stopEarly = (data[0] & 4) != 0;
  const TMsgDownload download =
      ReadDownloadedHistory(group, [&] { return stopEarly && ++asked > 3; });
  FuzzCheck(!download.Stopped || stopEarly, "only a stop ends the reading early");
  for (const ShortMsgRecord &record : download.Records) {
    const std::int32_t type = record.Header.TypeWord;
    FuzzCheck(type == rtChatMessage || type == rtDeletedHistory,
              "only messages and notices are kept");
    FuzzCheck(record.Text.isEmpty() || all.contains(record.Text), "a text comes from the input");
    std::vector<TMsgKey> keys;
    if (!ReadDeletionNotice(record.Text, keys)) continue;
    FuzzCheck(static_cast<qsizetype>(keys.size()) * 8 <= record.Text.size(),
              "a notice lists what it holds");
    if (record.Text.size() < 8) continue;
    std::vector<TMsgKey> again;
    FuzzCheck(ReadDeletionNotice(BuildDeletionNotice(keys), again) && again == keys,
              "a notice of the pairs read lists the same pairs");
  }
  return 0;
}
