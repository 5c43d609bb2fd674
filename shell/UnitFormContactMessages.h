// The contact window's message table: what the trading terminal, another program or the
// window's own caption button may ask of it, and the answer each gets. The window
// installs the actions as handlers; the table keeps the answers, so that they hold for
// commands whose windows are not there.
#pragma once

#include "shell/UnitSingleInstance.h"

#include <QString>

#include <cstdint>
#include <functional>

inline constexpr std::uint32_t UM_OPENFORUM = 1142;
inline constexpr std::uint32_t UM_SHOWEVENTLOG = 1143;
inline constexpr std::uint32_t UM_SHOWOPTIONS = 1144;
inline constexpr std::uint32_t UM_SHOWABOUT = 1154;
inline constexpr std::uint32_t UM_SHOWCONTACTS = 1155;
inline constexpr std::uint32_t UM_SHOWNOTEPAD = 1156;
inline constexpr std::uint32_t UM_SENDSUPPORTMAIL = 1157;
// UM_HIDECONTACTS (1135) is the extra caption button's, UM_RUNSIGNIN the main form's.

// Answers of the platform query.
inline constexpr std::int32_t kPlatformNotFound = 0;
inline constexpr std::int32_t kPlatformFound = 1;
inline constexpr std::int32_t kPlatformQueryFailed = 2;

// The text up to its first zero byte, searched without regard to case anywhere in the
// platform list; an empty text is found nowhere.
std::int32_t PlatformQueryAnswer(const QByteArray &data, const QString &platformList);

class TFormContactMessages {
 public:
  std::function<void()> OnShowContacts;
  std::function<void()> OnHideContacts;
  std::function<void(std::int32_t forumId)> OnOpenForum;
  std::function<void()> OnShowEventLog;
  std::function<void(int page, std::int32_t argument)> OnShowOptions;
  std::function<void()> OnRunSignIn;
  std::function<void()> OnShowAbout;
  std::function<void()> OnShowNotepad;
  std::function<void()> OnSendSupportMail;
  // The words of this program, joined with ";".
  std::function<QString()> PlatformList;

  // Showing and hiding answer 0, the other commands 1 once done. A command whose window
  // this build does not have yet answers 0, so that the asking window does not take it
  // for done. Unknown messages answer 0.
  std::int32_t Dispatch(const TInstanceMessage &message);
};
