// The body of one note record, the self-addressed message that carries a note's addition,
// change or deletion to the user's other installations. The reader takes only whole
// records and reads nothing beyond the body.
#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>

#include "connection/UnitOvantProtocol.h"

inline constexpr std::int32_t rtNotes = MakeMsgType(61, mbRecord);  // 15620

struct TNoteRecord {
  std::uint8_t Kind = 0;  // bkRecordAdded, bkRecordChanged or bkRecordDeleted
  std::int32_t Id = 0;
  // Added and changed records only.
  std::int32_t ModTime = 0;
  QByteArray Name;  // code page 1251
  std::uint8_t ContentType = 0;
  QByteArray Content;
};

QByteArray BuildNoteRecord(const TNoteRecord &record);

// What a received body is: a record to apply, one to ignore without a trace (a newer
// format or an unknown kind), or one whose kind is known but whose fields are cut short.
enum class TNoteRecordRead { Record, Ignored, Malformed };
// record gets what could be read: on Malformed at least Kind, and Id when it was there.
TNoteRecordRead ReadNoteRecord(const QByteArray &body, TNoteRecord &record);
