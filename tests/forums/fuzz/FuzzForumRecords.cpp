// libFuzzer target for the forum readers of received bytes: a notice or deletion body, a
// fetch answer of notices, and a read-marks record. Any bytes are refused or give fields
// that all came from inside the input; what was read is written back and reads the same.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "connection/UnitShortMsgJobs.h"
#include "core/base/Exception.h"
#include "forums/UnitForumRecords.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

void CheckNotice(const QByteArray &bytes) {
  TForumItem item;
  try {
    item = ReadForumItem(bytes);
  } catch (const Exception &) {
    return;
  }
  if (item.Kind != TForumItem::kNotice) return;
  const TNoticeBody &notice = item.Notice;
  FuzzCheck(notice.Subject.size() + notice.Body.size() + 44 <= bytes.size(),
            "subject and body within the input");
  FuzzCheck(notice.Subject.size() <= kNoticeSubjectMax && notice.Body.size() <= kNoticeBodyMax,
            "subject and body bounded");
  const TForumItem again = ReadForumItem(BuildNoticeBody(notice));
  FuzzCheck(again.Kind == TForumItem::kNotice && again.Notice.Subject == notice.Subject &&
                again.Notice.Body == notice.Body && again.Notice.ForumId == notice.ForumId &&
                again.Notice.RootNumber == notice.RootNumber,
            "notice written back reads the same");
}

void CheckReadMarks(const QByteArray &bytes) {
  const TReadMarks marks = ReadReadMarks(bytes);
  if (!marks.IsReadMarks) {
    FuzzCheck(marks.Marks.empty(), "no marks outside a read-marks record");
    return;
  }
  const int itemSize = static_cast<std::uint8_t>(bytes.at(4));
  FuzzCheck(qsizetype(marks.Marks.size()) * itemSize + 5 <= bytes.size(), "marks within the input");
  for (const TNoticePoint &mark : marks.Marks)
    FuzzCheck(mark.ServerId >= 0 && mark.ServerId <= 255, "one byte of server id");
  const TReadMarks again = ReadReadMarks(BuildReadMarksBody(marks.Marks));
  FuzzCheck(again.Marks == marks.Marks && !again.Truncated, "marks written back read the same");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size == 0) return 0;
  const QByteArray bytes = FuzzBytes(data + 1, size - 1);
  switch (data[0] % 3) {
    case 0:
      CheckNotice(bytes);
      break;
    case 1: {
      // A fetch answer: each record it yields is a notice body to read.
      TCustomShortMsgJob job(cmdGetInfoT, QByteArray());
      job.Result = bytes;
      std::vector<std::unique_ptr<TCustomShortMsgInfo>> records;
      job.ExtractInfos(records);
      qsizetype total = 0;
      for (const auto &record : records) {
        total += 28 + record->Text.size();
        CheckNotice(record->Text);
      }
      FuzzCheck(total <= bytes.size(), "records within the answer");
      break;
    }
    default:
      CheckReadMarks(bytes);
      break;
  }
  return 0;
}
