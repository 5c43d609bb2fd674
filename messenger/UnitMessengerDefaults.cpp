/*
 * Tints a row by comparing its message's age with fixed limits and reading the shared, changeable
 * colours, and builds the sound paths from the program folder.
 */
#include "messenger/UnitMessengerDefaults.h"

#include "core/base/UnitOvantSystem.h"

#include <cstdlib>

TRowColors &RowColors() {
  static TRowColors colors;
  return colors;
}

const TRowColors &DefaultRowColors() {
  static const TRowColors defaults;
  return defaults;
}

bool GetAgeColor(TColor &color, const QDateTime &time) {
  return GetAgeColor(color, time, QDateTime::currentDateTime());
}

// A time ahead of now is tinted by its distance too, since only the size of the difference counts.
bool GetAgeColor(TColor &color, const QDateTime &time, const QDateTime &now) {
  // Whole tenths of an hour, truncated: exactly eight hours is still tinted.
  const qint64 ms = std::abs(time.msecsTo(now));
  // An age of 59 minutes gives 9 and the first tint, 60 minutes gives 10 and the second.
  const qint64 tenths = ms / (360LL * 1000);
  const TRowColors &colors = RowColors();
  if (tenths < 10) {
    color = colors.Msg1Hour;
  } else if (tenths < 20) {
    color = colors.Msg2Hour;
  } else if (tenths < 40) {
    color = colors.Msg4Hour;
  } else if (tenths <= 80) {
    color = colors.Msg8Hour;
  } else {
    return false;
  }
  return true;
}

QString GetIncomingSoundFile() {
  return GetProgramFolder() + QStringLiteral("Sounds/incmsg.wav");
}

QString GetVoiceSoundFile() {
  return GetProgramFolder() + QStringLiteral("Sounds/bongo_h.wav");
}
