// Program-wide values the messenger's views share: the row colours of lists and the
// tint by message age, with a read-only copy of their defaults for the options to go
// back to, and the default sound files of incoming messages.
#pragma once

#include "core/UnitColorNotation.h"

#include <QDateTime>
#include <QString>

struct TRowColors {
  TColor EvenLine = 0x00F2F2F2;
  TColor OddLine = 0x00E4E4E4;
  TColor Msg1Hour = 0x000000FF;
  TColor Msg2Hour = 0x00AD5AFF;
  TColor Msg4Hour = 0x00EF00EF;
  TColor Msg8Hour = 0x00CEA5DE;
};

// Section "Colors" of the program settings; the shell reads them into RowColors().
inline constexpr char kColorsSection[] = "Colors";
inline constexpr char kColorEvenLineKey[] = "COLOR_EVEN_LINE";
inline constexpr char kColorOddLineKey[] = "COLOR_ODD_LINE";
inline constexpr char kColorMsg1HourKey[] = "COLOR_MSG_RCV_1_HOUR";
inline constexpr char kColorMsg2HourKey[] = "COLOR_MSG_RCV_2_HOUR";
inline constexpr char kColorMsg4HourKey[] = "COLOR_MSG_RCV_4_HOUR";
inline constexpr char kColorMsg8HourKey[] = "COLOR_MSG_RCV_8_HOUR";

// GUI thread only.
TRowColors &RowColors();
const TRowColors &DefaultRowColors();

// The tint of a row by the age of its message (local times); false above eight hours,
// and the caller keeps its own colour.
bool GetAgeColor(TColor &color, const QDateTime &time);
bool GetAgeColor(TColor &color, const QDateTime &time, const QDateTime &now);

// Beside the program file.
QString GetIncomingSoundFile();
QString GetVoiceSoundFile();
