// libFuzzer target for the reader of note records: any bytes are ignored, told cut short,
// or give a record whose strings came from inside the input and that writes back the same.
#include <cstddef>
#include <cstdint>

#include "connection/UnitOvantMsgStream.h"
#include "messenger/UnitNoteRecords.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const QByteArray bytes = FuzzBytes(data, size);
  TNoteRecord record;
  if (ReadNoteRecord(bytes, record) != TNoteRecordRead::Record) return 0;
  FuzzCheck(record.Name.size() + record.Content.size() <= bytes.size(), "strings within the input");
  // The format byte may be 0 or 1 and what follows a whole record is not read.
  QByteArray written = BuildNoteRecord(record);
  written[0] = bytes.at(0);
  written[1] = bytes.at(1);
  written[2] = bytes.at(2);
  FuzzCheck(bytes.startsWith(written), "record written back reads the same");
  return 0;
}
