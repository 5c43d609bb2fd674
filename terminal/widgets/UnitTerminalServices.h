// What a terminal window offers its commands, its request windows and the program beyond
// the window itself: the host that the program installs (its database check, its contact
// window's commands, its sign-in, its comment window), and the small dialogs and wordings
// the terminal's windows share. The window's own services (child windows, help,
// calculator, forum bar) are members of TFormTerMain, implemented beside these.
#pragma once

#include <QString>

#include <cstdint>

#include "core/UnitWayUp.h"

class QWidget;
class TADOSimpleBridge;
struct TTerminalAboutInfo;

// The contact window's commands and their answers.
inline constexpr std::uint32_t UM_TER_OPENFORUM = 1142;
inline constexpr std::uint32_t UM_TER_SHOWEVENTLOG = 1143;
inline constexpr std::uint32_t UM_TER_SHOWOPTIONS = 1144;
inline constexpr std::uint32_t UM_TER_SENDSUPPORTMAIL = 1157;
inline constexpr int kContactReplyDone = 1;
inline constexpr int kContactReplyNotFound = 2;
inline constexpr int kContactReplyNone = 0;
// No contact window to send to.
inline constexpr int kContactWindowMissing = -1;

// What the program gives every terminal window.
class TTerminalWindowHost {
 public:
  virtual ~TTerminalWindowHost() = default;
  // Opens the terminal's database the way the program opens its others: folder made and
  // writable, a damaged file repaired when the user agrees; every failure told. True
  // when the bridge is open.
  virtual bool OpenDatabase(TADOSimpleBridge &bridge) = 0;
  // The command to the contact window, sent at once; its answer, or kContactWindowMissing.
  virtual int SendToContactWindow(std::uint32_t message, std::int32_t wParam,
                                  std::int32_t lParam) = 0;
  // The program's sign-in, when nobody is signed in.
  virtual void RunSignIn() = 0;
  // The program's one read-only window of a caption and a BBCode text, brought to the
  // front with the text.
  virtual void ShowComment(const QString &caption, const QString &bbcode) = 0;
  // The program's About box with the terminal's title, picture, version line and site.
  virtual void ShowAbout(const TTerminalAboutInfo &about) = 0;
};
extern TWayUp<TTerminalWindowHost> TerminalWindowHost;

// The words for a number of requests: "заявку" for 1, else "21 заявку", "22 заявки",
// "25 заявок".
QString RequestCountText(int count);
// Yes/No box captioned "Внимание" over the window; true on Yes.
bool AskYesNo(QWidget *owner, const QString &text);
// OK box captioned "Внимание" over the window.
void ShowNotice(QWidget *owner, const QString &text);
