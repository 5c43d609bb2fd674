// libFuzzer entry for the readers of composed message bodies and the record walk of the
// stored-object fetches: any input either reads or raises the program's exception, and
// never touches a byte outside the body.
#include <cstddef>
#include <cstdint>

#include "core/base/Exception.h"
#include "connection/UnitOvantMsgStream.h"
#include "connection/UnitShortMsgFetchJobs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const QByteArray body(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
  // The same walk a notice or record reader makes: header, numbers, strings, reference.
  std::int64_t at = 0;
  try {
    MsgBodyHeader::FromWord(BufReadHeader(body, at));
    while (at < body.size()) {
      switch (BufReadByte(body, at) % 4) {
        case 0:
          BufReadInt(body, at);
          break;
        case 1:
          BufReadString(body, at);
          break;
        case 2:
          BufReadMsgRef(body, at);
          break;
        default:
          BufReadShortMsgHeader(body, at);
          break;
      }
    }
  } catch (const Exception &) {
  }
  TShortMsgJobRcvStoredObjOffline job;
  job.Result = body;
  while (!job.ReadNext()) {
  }
  return 0;
}
