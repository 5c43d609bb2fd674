// What the USB handset driver knows of the handset family by number: the models by the
// version a device reports, the keys and the event each raises, and the names of codes,
// notifications, keys and channels that the log shows.
#pragma once

#include <QString>

#include <cstdint>

enum class TSkypeMateKind : std::uint8_t { Other, W1D, B1K, B2K, B3K };

struct TSkypeMateModel {
  QString Name;       // the model table's name; also the section of its settings
  QString ShownName;  // the name shown to the user
  bool HasSpeaker = false;
  bool HookIgnored = false;
  bool DualPhone = false;
  TSkypeMateKind Kind = TSkypeMateKind::Other;

  // The adapters with a landline port (B1K to B3K), which have channels and no melody.
  bool IsBModel() const {
    return Kind == TSkypeMateKind::B1K || Kind == TSkypeMateKind::B2K ||
           Kind == TSkypeMateKind::B3K;
  }
};

// The first row of the model table that holds the version; "USB" for any other.
TSkypeMateModel SkypeMateModel(std::uint32_t version);

// The device event a key raises; 0 for a key that raises none.
int SkypeMateKeyEvent(int keyCode);
QString SkypeMateKeyName(int keyCode);
// The notification's name for the log (message 11 with the key's name, 19 with the dock).
QString SkypeMateNotificationName(int message, std::intptr_t parameter);
// The code's name for a failed call; its number when it has none.
QString SkypeMateCodeName(std::uint32_t code);
QString SkypeMateChannelName(int channel);
