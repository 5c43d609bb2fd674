/*
 * Opens one of the program's databases at start and settles with the user what happens when it
 * cannot be opened. CheckDatabase makes sure of the folder, tries a plain open, and for a corrupt
 * file asks before repairing; true means the bridge is open, false that the program has to close.
 * Messages, the question and the test for an interrupted run come in through TDatabaseCheckUi, for
 * which DefaultDatabaseCheckUi supplies the real dialogs. Each outcome that ends in false is also
 * logged.
 */
#include "shell/UnitDatabaseCheck.h"

#include "core/UnitLog.h"
#include "core/base/UnitDbBridges.h"
#include "core/base/UnitOvantSystem.h"
#include "core/widgets/UnitExDialogs.h"
#include "shell/UnitRunEnd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QWidget>

namespace {

const QString kClosing = QStringLiteral("Приложение закрывается.");
const QString kCrLf = QStringLiteral("\r\n");

// Logs first, so the text is kept even when no dialog is installed.
void Tell(const TDatabaseCheckUi &ui, const QString &text) {
  WriteLog(text);
  if (ui.ShowError) ui.ShowError(text);
}

QString RecreatedMessage(int kind) {
  if (kind == dbkTerminal)
    return QStringLiteral("Отремонтировать не удалось. Все выставленные заявки будут восстановлены "
                          "автоматически, Архив заявок утерян");
  return kind == dbkHistory ? QStringLiteral("История будет восстановлена автоматически")
                            : QStringLiteral("База данных каталогов будет восстановлена автоматически");
}

}  // namespace

QString DatabaseKindName(int kind) {
  if (kind == dbkCatalog) return QStringLiteral("каталогов");
  if (kind == dbkHistory) return QStringLiteral("истории");
  if (kind == dbkTerminal) return QStringLiteral("терминала");
  return QString();
}

// The inverse of DatabaseKindName, by exact comparison. An unknown or empty name gives -1.
int DatabaseKindOf(const QString &name) {
  for (int kind : {dbkCatalog, dbkHistory, dbkTerminal})
    if (DatabaseKindName(kind) == name) return kind;
  return -1;
}

TDatabaseCheckUi DefaultDatabaseCheckUi() {
  const auto show = [](const QString &text, TMsgDlgButtons buttons) {
    const auto box = CreateExMessageDialog(nullptr, text, mtError, buttons);
    return ExecStartupBox(*box);
  };
  TDatabaseCheckUi ui;
  ui.ShowError = [show](const QString &text) { show(text, MsgButtons(mbOK)); };
  ui.AskYesNo = [show](const QString &text) {
    // Closing the box in some way other than Yes counts as a refusal.
    return show(text, MsgButtons(mbYes) | mbNo) == mrYes;
  };
  ui.Interrupted = &RunEndRequested;
  return ui;
}

bool CheckDatabase(TADOSimpleBridge &bridge, int kind, const TDatabaseCheckUi &ui) {
  const QString name = DatabaseKindName(kind);
  const QString folder = QFileInfo(bridge.FileName()).absolutePath();
  if (!QDir(folder).exists() && !QDir().mkpath(folder)) {
    Tell(ui, QStringLiteral("Нет возможности создать папку \"%1\". Обратитесь к администратору. ")
                     .arg(folder) + kCrLf + kClosing);
    return false;
  }
  QString accessError;
  if (!TestFolderAccess(AddTrailingBackslash(folder), accessError)) {
    Tell(ui, QStringLiteral("Отсутствуют права на папку \"%1\". Обратитесь к администратору. ")
                     .arg(folder) + kCrLf + kClosing);
    return false;
  }
  // The user decides whether a damaged file is rebuilt.
  const bool repairOnOpen = bridge.RepairOnOpen();
  // Automatic repair is switched off for this one open, so that damage shows up as a failure and
  // the question below can be asked. The bridge's own setting is put back right after, before the
  // result is looked at.
  bridge.SetRepairOnOpen(false);
  const bool opened = bridge.Open();
  bridge.SetRepairOnOpen(repairOnOpen);
  if (opened) {
    // What the open did to the file on its own (an empty file made anew).
    if (!bridge.RepairMessage().isEmpty()) WriteLog(bridge.RepairMessage());
    return true;
  }
  WriteLog(bridge.GetErrorsText());
  // Failures other than corruption end here: a repair is not offered for them.
  if (!bridge.IsCorrupt()) {
    Tell(ui, bridge.LastError() + QStringLiteral(".") + kCrLf + kClosing);
    return false;
  }
  const QString question = bridge.LastError() + QStringLiteral(".") + kCrLf +
                           QStringLiteral("База данных %1 повреждена. Пробовать отремонтировать?").arg(name);
  // Without an installed question the answer is no, so a file is not repaired unasked.
  if (!ui.AskYesNo || !ui.AskYesNo(question)) {
    // A run that is ending can close the question as well. It is told apart from a real refusal
    // just for the log; both give false.
    if (ui.Interrupted && ui.Interrupted()) {
      WriteLog(QStringLiteral(
                   "Программа закрывается: вопрос о ремонте базы данных %1 остался без ответа")
                   .arg(name));
      return false;
    }
    WriteLog(QStringLiteral("Пользователь отказался ремонтировать базу данных %1. Приложение закрывается.")
                 .arg(name));
    return false;
  }
  if (bridge.Repair()) {
    // A repair that could not read every row keeps the damaged file and says where.
    if (!bridge.LastError().isEmpty()) Tell(ui, bridge.LastError());
    // A successful repair does not count by itself: the database has to open afterwards.
    if (bridge.Open()) return true;
    Tell(ui, bridge.LastError() + QStringLiteral(".") + kCrLf + kClosing);
    return false;
  }
  // Copied now because the Open() below works on the same bridge, and the text is still needed for
  // the message after it.
  const QString repairError = bridge.LastError();
  WriteLog(repairError + QStringLiteral("."));
  // Only a file the repair moved aside makes room for an empty one; a damaged file that
  // is still in its place is never replaced.
  if (!QFile::exists(bridge.FileName()) && bridge.Open()) {
    Tell(ui, RecreatedMessage(kind) + QStringLiteral(".") + kCrLf + repairError +
                 QStringLiteral(". Данные повреждённого файла в новую базу не перенесены, "
                                "сам файл сохранён под этим именем."));
    return true;
  }
  Tell(ui, QStringLiteral("Нет возможности восстановить базу данных %1. Приложение закрывается.")
               .arg(name));
  return false;
}
