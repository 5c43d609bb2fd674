// The check every local database goes through before the program relies on it: its
// folder made and writable, the file opened, and a damaged file repaired only when the
// user agrees. What the user is told goes through a small interface, so that the
// decisions run without windows.
#pragma once

#include <QString>

#include <functional>

class TADOSimpleBridge;

inline constexpr int dbkCatalog = 0;
inline constexpr int dbkHistory = 2;
inline constexpr int dbkTerminal = 3;

// The genitive name the messages use ("каталогов", "истории", "терминала"); empty for an unknown kind.
QString DatabaseKindName(int kind);
// The kind of a genitive name; -1 when it is none of them.
int DatabaseKindOf(const QString &name);

struct TDatabaseCheckUi {
  // A message box with the text; unset: none is shown.
  std::function<void(const QString &text)> ShowError;
  // The Yes/No question; unset counts as No.
  std::function<bool(const QString &text)> AskYesNo;
  // True when the run is ending: a No is then nobody's answer, and nothing is repaired.
  // Unset: never.
  std::function<bool()> Interrupted;
};

// The error box and the question as the program shows them: start-up boxes, closed
// unanswered when the run ends meanwhile.
TDatabaseCheckUi DefaultDatabaseCheckUi();

// True when the bridge is open and usable. Every failure is logged and told to the user;
// a repair that cannot save the data leaves the damaged file under its backup name and
// says so, before an empty database takes its place.
bool CheckDatabase(TADOSimpleBridge &bridge, int kind, const TDatabaseCheckUi &ui);
