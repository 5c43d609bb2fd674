/*
 * Turns one command line into calls of the installed actions and counts those that acted.
 * AppProcessCurrentCmdLine walks the switches in a fixed order: bond terminal, the other
 * terminals, phone, contacts, notepad, single note, call links, and last the fallback to the
 * contact window. Terminals go through ClickForSwitch, which guards each one by itself, while the
 * remaining actions share the guard around the whole walk. An action left unset is skipped without
 * a log entry or a count.
 */
#include "shell/UnitCmdLineSwitches.h"

#include "core/UnitErrorGuard.h"
#include "core/UnitLog.h"
#include "shell/UnitOvantFormMessages.h"

#include <QByteArray>

namespace {

void LogActed(const char *aSwitch) {
  WriteLog(QStringLiteral("Ключ командной строки %1 выполнен").arg(QLatin1String(aSwitch)));
}

// A terminal's switch clicks its menu item: a failure is the item's own and leaves the
// count as it was, so that the other switches still act.
void ClickForSwitch(const QString &commandLine, const char *aSwitch, const TTerminalSwitch &item,
                    const TCmdLineActions &actions, int &counter) {
  // A null switch means the caller has matched the line already, as the bond loop does.
  if (aSwitch && !CmdLineContains(commandLine, QLatin1String(aSwitch))) return;
  if (!actions.OpenTerminal) return;
  const QByteArray sender = QByteArray(item.ItemName) + " click error";
  // The guard gives false when the opening failed, so neither the log line nor the count claims
  // it.
  if (!GuardBoundary(sender.constData(),
                     [&] { actions.OpenTerminal(QString::fromLatin1(item.Kind)); }))
    return;
  LogActed(item.Switch);
  ++counter;
}

}  // namespace

// Every string contains the empty one, so an empty switch is refused before the search.
bool CmdLineContains(const QString &commandLine, const QString &aSwitch) {
  return !aSwitch.isEmpty() && commandLine.contains(aSwitch, Qt::CaseInsensitive);
}

// With the switch -KEY, the line -KEY="x" -PHONE gives x: the text between the equals sign and the
// blank is taken, then both quotes go. Nothing after the equals sign gives an empty value and
// true; without a match value keeps what it held.
bool GetCmdLineValue(const QString &commandLine, const QString &aSwitch, QString &value) {
  const QString wanted = aSwitch + u'=';
  const qsizetype at = commandLine.indexOf(wanted, 0, Qt::CaseInsensitive);
  if (aSwitch.isEmpty() || at < 0) return false;
  const qsizetype from = at + wanted.size();
  const qsizetype blank = commandLine.indexOf(u' ', from);
  value = commandLine.mid(from, blank < 0 ? -1 : blank - from);
  if (value.startsWith(u'"')) {
    value.remove(0, 1);
    if (value.endsWith(u'"')) value.chop(1);
  }
  return true;
}

int AppProcessCurrentCmdLine(const QString &commandLine, bool showIfNothingActed,
                             const TCmdLineActions &actions) {
  WriteLog(QStringLiteral("RunParams ") + commandLine);
  int counter = 0;
  // The counter lives outside the guard, so what acted before a failure is still returned.
  GuardBoundary("AppProcessCurrentCmdLine", [&] {
    // Its receiving variant contains the plain switch: the bond terminal opens once.
    for (const TTerminalSwitch &item : kTerminalSwitches) {
      if (QLatin1String(item.Kind) != QLatin1String("bond")) continue;
      if (CmdLineContains(commandLine, QLatin1String(item.Switch)) ||
          CmdLineContains(commandLine, QLatin1String(kBondReceiveSwitch)))
        ClickForSwitch(commandLine, nullptr, item, actions, counter);
    }
    for (const TTerminalSwitch &item : kTerminalSwitches) {
      if (QLatin1String(item.Kind) == QLatin1String("bond")) continue;
      ClickForSwitch(commandLine, item.Switch, item, actions, counter);
    }
    if (CmdLineContains(commandLine, QStringLiteral("-PHONE")) && actions.ShowPhone) {
      actions.ShowPhone();
      LogActed("-PHONE");
      ++counter;
    }
    if (CmdLineContains(commandLine, QStringLiteral("-CONTACTS")) && actions.ShowContacts) {
      actions.ShowContacts();
      LogActed("-CONTACTS");
      ++counter;
    }
    // "-EDITNOTE" shows the notepad too, under the note it opens.
    if ((CmdLineContains(commandLine, QStringLiteral("-NOTE")) ||
         CmdLineContains(commandLine, QStringLiteral("-EDITNOTE"))) &&
        actions.ShowNotepad) {
      actions.ShowNotepad();
      LogActed("-NOTE");
      ++counter;
    }
    // A line that opens a note can count twice: once for the notepad above, once for the note.
    std::int32_t noteId = 0;
    if (GetEditNoteSwitch(commandLine, noteId) && actions.OpenNote) {
      actions.OpenNote(noteId);
      LogActed("-EDITNOTE");
      ++counter;
    }
    for (const QString &word : commandLine.split(u' ', Qt::SkipEmptyParts)) {
      if (!word.startsWith(QLatin1String("callto:"), Qt::CaseInsensitive) || !actions.OpenCallLink)
        continue;
      actions.OpenCallLink(word);
      ++counter;
    }
    // The fallback leaves the counter at 0, so the caller still learns that no switch acted.
    if (counter == 0 && showIfNothingActed && actions.ShowContacts) {
      actions.ShowContacts();
      WriteLog(QStringLiteral("Ключи командной строки ничего не открыли: окно контактов"));
    }
  });
  return counter;
}
