// The contact window's command-line switches: what a start's own command line and every
// line a later start hands over may open (a market terminal, the phone, the contacts, the
// notepad, one note). The switches are looked for as substrings of the whole line, every
// one by the same rule, letter case ignored as for the program-level switches; what each
// opens comes in as actions, so that the program installs its windows and tests their own.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>

// One terminal kind the command line can open: the contact window's menu item that opens
// it, its switch and the kind's name.
struct TTerminalSwitch {
  const char *ItemName;
  const char *Switch;
  const char *Kind;
};
inline constexpr TTerminalSwitch kTerminalSwitches[] = {
    {"miTerBill", "-BILLTERMINAL", "bill"},     {"miTerRepo", "-REPOTERMINAL", "repo"},
    {"miTerBond", "-BONDTERMINAL", "bond"},     {"miTerRealty", "-REALTYTERMINAL", "realty"},
    {"miTerTarsk", "-TARSKTERMINAL", "tarsk"},  {"miTerStock", "-STOCKTERMINAL", "stock"},
    {"miTerDebt", "-DEBTTERMINAL", "debt"},     {"miTerBoard", "-BOARDTERMINAL", "board"},
};
// The bond terminal answers to its receiving variant as well; both open it once.
inline constexpr char kBondReceiveSwitch[] = "-BONDTERMINAL_RCV";

struct TCmdLineActions {
  std::function<void()> ShowContacts;
  std::function<void()> ShowNotepad;
  // The note in its editor; a missing one is told by the action itself.
  std::function<void(std::int32_t noteId)> OpenNote;
  // Unset while there is no soft-phone controller: "-PHONE" then does nothing.
  std::function<void()> ShowPhone;
  // The terminal window of the kind, made on first use and brought up afterwards. Unset
  // until the program has terminal windows: the terminal switches then do nothing.
  std::function<void(const QString &kind)> OpenTerminal;
  // A "callto:" argument, as a clicked call link.
  std::function<void(const QString &link)> OpenCallLink;
};

// The switch occurs anywhere in the line.
bool CmdLineContains(const QString &commandLine, const QString &aSwitch);
// The text after the first switch + "=" up to the next blank (the rest of the line when
// there is none), one level of double quotes removed; false when it does not occur.
bool GetCmdLineValue(const QString &commandLine, const QString &aSwitch, QString &value);

// Acts on every switch of the line and gives how many acted; with none acting and
// showIfNothingActed (a line handed over by a later start) the contact window is shown.
// A terminal that fails to open is logged under its item and the other switches still
// act; any other failure is logged and ends the processing. The line is used up either way.
int AppProcessCurrentCmdLine(const QString &commandLine, bool showIfNothingActed,
                             const TCmdLineActions &actions);
