/*
 * Turns a message sent to the contact window into a guarded call of the installed handler and a
 * number for the sender. Dispatch picks the handler and Run's 1 or 0 becomes the answer, except
 * where showing, hiding, the forum and the platform query set their own.
 */
#include "shell/UnitFormContactMessages.h"

#include <QWidget>

#include "controls/UnitFormAppearance.h"
#include "core/UnitErrorGuard.h"
#include "shell/UnitOvantFormMessages.h"

std::int32_t PlatformQueryAnswer(const QByteArray &data, const QString &platformList) {
  const qsizetype end = data.indexOf('\0');
  const QString text = QString::fromUtf8(end < 0 ? data : data.left(end));
  // Data starting with a zero byte ends up here too. Without this test an empty text would match,
  // as contains() finds it in any string.
  if (text.isEmpty()) return kPlatformNotFound;
  return platformList.toUpper().contains(text.toUpper()) ? kPlatformFound : kPlatformNotFound;
}

namespace {

// 1 when the handler exists and ran (its failure is logged and still counts as handled,
// as the window took the command), 0 when there is none.
template <typename Handler, typename... Args>
std::int32_t Run(const char *where, const Handler &handler, Args... args) {
  if (!handler) return 0;
  GuardBoundary(where, [&] { handler(args...); });
  return 1;
}

}  // namespace

std::int32_t TFormContactMessages::Dispatch(const TInstanceMessage &message) {
  switch (message.Msg) {
    case WM_COPYDATA: {
      const QByteArray &data = message.Data;
      return GuardedValue("TFormContact.WM_COPYDATA", kPlatformQueryFailed, [&] {
        // With no PlatformList installed the search runs over an empty list, so the answer is
        // kPlatformNotFound, not a failure.
        return PlatformQueryAnswer(data, PlatformList ? PlatformList() : QString());
      });
    }
    case UM_HIDECONTACTS:
      Run("TFormContact.UM_HIDECONTACTS", OnHideContacts);
      return 0;
    case UM_SHOWCONTACTS:
      Run("TFormContact.UM_SHOWCONTACTS", OnShowContacts);
      return 0;
    case UM_OPENFORUM:
      if (!OnOpenForum) return 0;
      // Its failures are told in the forum page's own words.
      GuardBoundary("NOTIFY_VIEW_BOARD/SHOW ", [&] { OnOpenForum(message.WParam); });
      return 1;
    case UM_SHOWEVENTLOG:
      return Run("TFormContact.UM_SHOWEVENTLOG", OnShowEventLog);
    case UM_SHOWOPTIONS:
      // The page is the low byte of WParam, so 0x0102 opens page 2; LParam is passed on whole.
      return Run("TFormContact.UM_SHOWOPTIONS", OnShowOptions, message.WParam & 0xFF,
                 message.LParam);
    case UM_RUNSIGNIN:
      return Run("TFormContact.UM_RUNSIGNIN", OnRunSignIn);
    case UM_SHOWABOUT:
      return Run("TFormContact.UM_SHOWABOUT", OnShowAbout);
    case UM_SHOWNOTEPAD:
      return Run("TFormContact.UM_SHOWNOTEPAD", OnShowNotepad);
    case UM_SENDSUPPORTMAIL:
      return Run("TFormContact.UM_SENDSUPPORTMAIL", OnSendSupportMail);
    default:
      return 0;
  }
}
