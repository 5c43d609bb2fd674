// libFuzzer entry for the readers of outside input on a message-server connection.
// The first byte picks the reader, the rest is the input.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

#include "UnitConnectionExceptions.h"
#include "UnitOvantProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 1) return 0;
  const QByteArray input(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1));
  try {
    switch (data[0] % 3) {
      case 0: {
        if (input.size() < 4) return 0;
        const TBodyLength length = DecodeBodyLength(ReadInt32At(input, 0));
        QByteArray body = input.mid(4, length.Size);
        if (length.Compressed) {
          QByteArray inflated;
          if (InflateBody(body, inflated)) body = inflated;
        }
        RcvNembHeader header;
        QByteArray text;
        ParseRcvNembBody(body, header, text);
        break;
      }
      case 1: {
        std::vector<ShortMsgRecord> records;
        ReadShortMsgRecords(input, records);
        break;
      }
      case 2: {
        QByteArray inflated;
        InflateBody(input, inflated);
        break;
      }
    }
  } catch (const TFormatException &) {
  }
  return 0;
}
