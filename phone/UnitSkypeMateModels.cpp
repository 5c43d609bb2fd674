/*
 * Translates the numbers of the USB handset family into model traits, device events and log names
 * by searching constant tables. SkypeMateModel matches a version against ranges, while the key,
 * notification and code lookups look for an exact number. Each lookup has a fallback for a number
 * its table lacks, so none of them fails. Nothing here changes after start-up, and the functions
 * share no state beyond the tables.
 */
#include "phone/UnitSkypeMateModels.h"


#include "phone/UnitBaseTelephony.h"
#include "phone/UnitYLUSBTel.h"

namespace {

// First and Last both belong to the range. The ranges in kModels do not overlap, so their order
// decides nothing until a row is added that covers part of another. There are gaps between them,
// such as 464 to 511 and 2816 to 4095, and a version in a gap matches no row.
struct TModelRow {
  std::uint32_t First;
  std::uint32_t Last;
  const char *Name;
  bool HasSpeaker;
  bool HookIgnored;
  TSkypeMateKind Kind;
};

// In the order the rows are tried: the first that holds the version wins.
constexpr TModelRow kModels[] = {
    {256, 399, "USB P1K", false, true, TSkypeMateKind::Other},
    {4096, 4351, "USB P1KH", false, false, TSkypeMateKind::Other},
    {4352, 4383, "USB P6SH", false, false, TSkypeMateKind::Other},
    {400, 415, "USB P6K", false, true, TSkypeMateKind::Other},
    {416, 431, "USB P6S", false, true, TSkypeMateKind::Other},
    {448, 463, "USB P9R", false, true, TSkypeMateKind::Other},
    {432, 447, "USB M2K", false, false, TSkypeMateKind::Other},
    {2560, 2687, "USB P5D", false, false, TSkypeMateKind::Other},
    {2688, 2735, "USB P8D", false, true, TSkypeMateKind::Other},
    {2736, 2815, "USB W1D", true, true, TSkypeMateKind::W1D},
    {4384, 4415, "USB P8DH", false, false, TSkypeMateKind::Other},
    {512, 559, "USB P2K", true, false, TSkypeMateKind::Other},
    {560, 767, "USB P4K", true, false, TSkypeMateKind::Other},
    {768, 815, "USB P9K", true, false, TSkypeMateKind::Other},
    {816, 1279, "USB P4V", true, false, TSkypeMateKind::Other},
    {1280, 1311, "USB B1K", false, false, TSkypeMateKind::B1K},
    {1312, 1343, "USB B2K", false, false, TSkypeMateKind::B2K},
    {1392, 1423, "USB B2K", false, false, TSkypeMateKind::B2K},
    {1344, 1391, "USB B3K", false, false, TSkypeMateKind::B3K},
    {1536, 1545, "USB CTI_T1", false, false, TSkypeMateKind::Other},
    {1546, 1791, "USB CTI_T2", false, false, TSkypeMateKind::Other},
    {1792, 2047, "USB CTI_B1", false, false, TSkypeMateKind::Other},
    {2048, 2303, "USB ACR_T1", false, false, TSkypeMateKind::Other},
    {4608, 4671, "USB T4K", false, false, TSkypeMateKind::Other},
};

// One event may have two rows, because a key can arrive under two codes: 33 and 136 both raise the
// event of digit 8. A row whose Event is 0 still serves the log, which gets the key's name from
// it.
struct TKeyRow {
  int Code;
  const char *Name;
  int Event;  // 0: none
};

// The digit rows add the digit to this base, so the device events for 0 to 9 must stay consecutive
// and in rising order.
constexpr int kDigit = kDeviceEventDigit0;
constexpr TKeyRow kKeys[] = {
    {49, "KEY1_0", kDigit},        {128, "KEY_0", kDigit},
    {0, "KEY1_1", kDigit + 1},     {129, "KEY_1", kDigit + 1},
    {1, "KEY1_2", kDigit + 2},     {130, "KEY_2", kDigit + 2},
    {2, "KEY1_3", kDigit + 3},     {131, "KEY_3", kDigit + 3},
    {16, "KEY1_4", kDigit + 4},    {132, "KEY_4", kDigit + 4},
    {17, "KEY1_5", kDigit + 5},    {133, "KEY_5", kDigit + 5},
    {18, "KEY1_6", kDigit + 6},    {134, "KEY_6", kDigit + 6},
    {32, "KEY1_7", kDigit + 7},    {135, "KEY_7", kDigit + 7},
    {33, "KEY1_8", kDigit + 8},    {136, "KEY_8", kDigit + 8},
    {34, "KEY1_9", kDigit + 9},    {137, "KEY_9", kDigit + 9},
    {48, "KEY1_STAR", kDeviceEventStar},    {139, "KEY_STAR", kDeviceEventStar},
    {50, "KEY1_POUND", kDeviceEventPound},  {140, "KEY_POUND", kDeviceEventPound},
    {3, "KEY1_SEND", kDeviceEventSend},     {145, "KEY_SEND", kDeviceEventSend},
    {19, "KEY1_END", kDeviceEventEnd},
    {51, "KEY1_UP", kDeviceEventUp},        {142, "KEY_UP", kDeviceEventUp},
    {36, "KEY1_DOWN", kDeviceEventDown},    {141, "KEY_DOWN", kDeviceEventDown},
    {152, "KEY_VUP", kDeviceEventVolumeUp}, {151, "KEY_VDOWN", kDeviceEventVolumeDown},
    {153, "KEY_HOLD", kDeviceEventHold},
    {yl::kKey1Clear, "KEY1_CLEAR", 0},      {yl::kKeyClear, "KEY_CLEAR", 0},
    {yl::kKeyHandFree, "KEY_HANDFREE", 0},
    {4, "KEY1_OUT", 0},            {35, "KEY1_IN", 0},
    {96, "KEY_VOIP_CALLS", 0},     {97, "KEY_SEND_VOIP", 0},
    {98, "KEY_SEND_PSTN", 0},      {112, "KEY_IN", 0},
    {113, "KEY_OUT or KEY_MUTE", 0}, {114, "KEY_FLASH", 0},
    {116, "KEY_CONTACTS", 0},      {117, "KEY_CALLS", 0},
    {118, "KEY_VIDEO", 0},         {119, "KEY_RING", 0},
    {120, "KEY_HEADSET", 0},       {146, "KEY_CENTER", 0},
    {147, "KEY_HOT", 0},           {148, "KEY_WEB", 0},
    {149, "KEY_HELP", 0},          {150, "KEY_SHOP", 0},
    {154, "KEY_VOL", 0},           {155, "KEY_REDIAL", 0},
    {176, "KEY_STOP", 0},
};

// Returns a pointer into the constant table, which stays valid for the whole run, or null for an
// unlisted code. Both callers test for null before using the row. Were a code listed twice, the
// earlier row would win.
const TKeyRow *FindKey(int code) {
  for (const TKeyRow &row : kKeys) {
    if (row.Code == code) return &row;
  }
  return nullptr;
}

// The 64-bit Number holds both the signed notification messages and the unsigned 32-bit codes
// without changing their value, so one row type and one search serve both tables.
struct TNameRow {
  std::int64_t Number;
  const char *Name;
};

// The messages kGenKeyDown and kGenW1DDock have no row, because SkypeMateNotificationName answers
// them before it searches here: their text depends on the parameter as well.
constexpr TNameRow kNotifications[] = {
    {yl::kMsgVersion, "YL_CALLBACK_MSG_USBPHONE_VERSION"},
    {yl::kMsgSerialNo, "YL_CALLBACK_MSG_USBPHONE_SERIALNO"},
    {yl::kMsgDigitPressed, "YL_CALLBACK_MSG_DIGIT_PRESSED"},
    {yl::kMsgKeyBufChanged, "YL_CALLBACK_MSG_KEYBUF_CHANGED"},
    {yl::kMsgKeyDown, "YL_CALLBACK_GEN_KEYDOWN"},
    {yl::kMsgKeyUp, "YL_CALLBACK_MSG_KEYUP "},
    {yl::kMsgOffHook, "YL_CALLBACK_MSG_OFFHOOK"},
    {yl::kMsgHangUp, "YL_CALLBACK_GEN_HANGUP"},
    {yl::kGenKeyBufChanged, "YL_CALLBACK_GEN_KEYBUF_CHANGED"},
    {yl::kGenOffHook, "YL_CALLBACK_GEN_OFFHOOK"},
    {yl::kGenHangUp, "YL_CALLBACK_MSG_HANGUP"},
    {yl::kGenInUsb, "YL_CALLBACK_GEN_INUSB"},
    {yl::kGenInPstn, "YL_CALLBACK_GEN_INPSTN"},
    {yl::kGenPstnRingStart, "YL_CALLBACK_GEN_PSTNRING_START"},
    {yl::kGenPstnRingStop, "YL_CALLBACK_GEN_PSTNRING_STOP"},
    {yl::kGenPstnBusy, "!!!!!!!!!!!!!YL_CALLBACK_GEN_PSTN_BUSY"},
    {yl::kMsgWarning, "YL_CALLBACK_MSG_WARNING"},
    {yl::kMsgError, "YL_CALLBACK_MSG_ERROR"},
};

constexpr TNameRow kCodes[] = {
    {yl::kOpenSignal, "YL_IOCTL_OPEN_SIGNAL"},
    {yl::kCloseSignal, "YL_IOCTL_CLOSE_SIGNAL"},
    {yl::kOpenSpeaker, "YL_IOCTL_OPEN_SPEAKER"},
    {yl::kCloseSpeaker, "YL_IOCTL_CLOSE_SPEAKER"},
    {yl::kSetW1DHandFree, "YL_IOCTL_SET_W1DHANDFREE"},
    {yl::kGenReady, "YL_IOCTL_GEN_READY"},
    {yl::kGenCallIn, "YL_IOCTL_GEN_CALLIN"},
    {yl::kGenCallOut, "YL_IOCTL_GEN_CALLOUT"},
    {yl::kGenRingBack, "YL_IOCTL_GEN_RINGBACK"},
    {yl::kGenTalking, "YL_IOCTL_GEN_TALKING"},
    {yl::kGenOutTalk, "YL_IOCTL_GEN_OUTTALK"},
    {yl::kGenCallFailed, "YL_IOCTL_GEN_CALLFAILED"},
    {yl::kGetPhoneVersion, "YL_IOCTL_GET_PHONEVERSION"},
    {yl::kGetSpeakName, "YL_IOCTL_GET_SPEAKNAME"},
    {yl::kGetMicName, "YL_IOCTL_GET_MICNAME"},
    {yl::kGetSpeakVolume, "YL_IOCTL_GET_SPEAKVOLUME"},
    {yl::kSetSpeakVolume, "YL_IOCTL_SET_SPEAKVOLUME"},
    {yl::kSetRing, "YL_IOCTL_SET_RING"},
    {yl::kGenGetRingNo, "YL_IOCTL_GEN_GETRINGNO"},
    {yl::kGetB2KCurrentChannel, "YL_IOCTL_GET_B2KCURRENTCHANNEL"},
    {yl::kGetB3GCurrentChannel, "YL_IOCTL_GET_B3GCURRENTCHANNEL"},
    {yl::kGenGetChannel, "YL_IOCTL_GEN_GETCHANNEL"},
    {yl::kCloseDevice, "YL_IOCTL_CLOSE_DEVICE"},
};

// The table's length is deduced from the array reference, so a table can grow without a count to
// keep in step. The result points to a string literal and needs no freeing; null means that no row
// has the number.
template <std::size_t N>
const char *FindName(const TNameRow (&rows)[N], std::int64_t number) {
  for (const TNameRow &row : rows) {
    if (row.Number == number) return row.Name;
  }
  return nullptr;
}

}  // namespace

// Version 2740 takes the "USB W1D" row with its speaker, ignored hook and kind, but is not a dual
// phone; 2800 takes the same row and is one. Version 5000 matches no row and keeps the name "USB"
// with the default flags.
TSkypeMateModel SkypeMateModel(std::uint32_t version) {
  TSkypeMateModel model;
  model.Name = QStringLiteral("USB");
  for (const TModelRow &row : kModels) {
    if (version < row.First || version > row.Last) continue;
    model.Name = QLatin1String(row.Name);
    model.HasSpeaker = row.HasSpeaker;
    model.HookIgnored = row.HookIgnored;
    model.Kind = row.Kind;
    break;
  }
  // Only the shown name gets the hyphen. Name must stay as the table has it, since it is also the
  // section of the model's settings.
  model.ShownName =
      model.Name == QLatin1String("USB T4K") ? QStringLiteral("USB-T4K") : model.Name;
  // Tested on the version and not on the row, because the first range covers just the upper part
  // of the "USB W1D" row, 2768 to 2815 out of 2736 to 2815. The second range is the whole "USB
  // T4K" row.
  model.DualPhone = (version >= 2768 && version <= 2815) || (version >= 4608 && version <= 4671);
  return model;
}

// A result of 0 does not tell a listed key without an event, such as 176, from an unlisted code,
// such as 200. SkypeMateKeyName does: it gives "KEY_STOP" for the first and "UNKNOWNKEY=200" for
// the second.
int SkypeMateKeyEvent(int keyCode) {
  const TKeyRow *key = FindKey(keyCode);
  return key != nullptr ? key->Event : 0;
}

QString SkypeMateKeyName(int keyCode) {
  const TKeyRow *key = FindKey(keyCode);
  return key != nullptr ? QLatin1String(key->Name)
                        : QStringLiteral("UNKNOWNKEY=") + QString::number(keyCode);
}

// The parameter counts for two messages only: it is a key code for kGenKeyDown and a flag for
// kGenW1DDock, where any value but 0 reads "True". For other messages it is ignored, and an
// unlisted message gives "UnknownMsg" without its number.
QString SkypeMateNotificationName(int message, std::intptr_t parameter) {
  if (message == yl::kGenKeyDown) {
    return QStringLiteral("YL_CALLBACK_GEN_KEYDOWN ") + SkypeMateKeyName(static_cast<int>(parameter));
  }
  if (message == yl::kGenW1DDock) {
    return QStringLiteral("YL_CALLBACK_GEN_W1D_DOCK ") +
           (parameter != 0 ? QStringLiteral("True") : QStringLiteral("False"));
  }
  const char *name = FindName(kNotifications, message);
  return name != nullptr ? QLatin1String(name) : QStringLiteral("UnknownMsg");
}

QString SkypeMateCodeName(std::uint32_t code) {
  const char *name = FindName(kCodes, code);
  return name != nullptr ? QLatin1String(name) : QString::number(code);
}

// An unlisted channel keeps its number in the text, so channel -1, if it is not one of the three
// cases, reads "UNKNOWN=-1".
QString SkypeMateChannelName(int channel) {
  switch (channel) {
    case yl::kChannelPstn:
      return QStringLiteral("PSTN");
    case yl::kChannelUsb:
      return QStringLiteral("USB");
    case yl::kChannelUsbOnly:
      return QStringLiteral("USB_ONLY");
    default:
      return QStringLiteral("UNKNOWN=") + QString::number(channel);
  }
}
