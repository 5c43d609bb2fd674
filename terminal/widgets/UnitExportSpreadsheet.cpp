/*
 * Turns the shown areas of a request view into a table and writes a table to an .xlsx file.
 * ViewExportTable makes one sheet per shown area, and ExportToSpreadsheet picks an unused file
 * name, writes, logs the outcome and opens the result. The two meet only through TExportTable, so
 * the caller passes the result of one to the other. The callbacks in TExportUi, where set, replace
 * the message box and the desktop's opener.
 */
#include "terminal/widgets/UnitExportSpreadsheet.h"

#include "core/UnitLog.h"
#include "core/widgets/UnitExDialogs.h"
#include "terminal/UnitBaseElements.h"
#include "terminal/UnitTerminalOptions.h"
#include "terminal/widgets/UnitBusyCursor.h"
#include "terminal/widgets/UnitBuySaleView.h"
#include "terminal/widgets/UnitRequestRows.h"
#include "terminal/widgets/UnitViewArea.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTreeView>
#include <QUrl>

namespace {

constexpr char kDefaultFileCaption[] = "Заявки";

void ShowInBox(QWidget *parent, const QString &text) {
  const auto box = CreateExMessageDialog(parent, text, mtWarning, MsgButtons(mbOK));
  box->setWindowTitle(QStringLiteral("Внимание"));
  RunExMessageDialog(*box);
}

// Only the program's own file goes to the desktop's opener, as a local file.
bool OpenWithDesktop(const QString &fileName) {
  return QDesktopServices::openUrl(QUrl::fromLocalFile(fileName));
}

}  // namespace

QString DefaultExportFolder() {
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  return documents.isEmpty() ? QDir::homePath() : documents;
}

// Unprintable characters and those Windows forbids in file names become underscores, so "a/b" at
// 09:30:00 on 1 May 2024 gives "a_b 2024-05-01 09-30-00.xlsx". The time uses hyphens because a
// colon is among the forbidden ones.
QString ExportFileName(const QString &folder, const QString &caption, const QDateTime &at) {
  QString base;
  for (const QChar c : caption.trimmed())
    base += (c.isPrint() && !QStringLiteral("/\\:*?\"<>|").contains(c)) ? c : QChar(u'_');
  // A leading dot would hide the file from the user.
  while (base.startsWith(u'.')) base.remove(0, 1);
  // Reached for a blank caption or one made of dots only.
  if (base.isEmpty()) base = QString::fromUtf8(kDefaultFileCaption);
  return QDir(folder).filePath(base + u' ' + at.toString(QStringLiteral("yyyy-MM-dd HH-mm-ss")) +
                               QStringLiteral(".xlsx"));
}

TExportTable ViewExportTable(const TCustomView &view) {
  const TBaseTerminal &terminal = view.Terminal();
  TExportTable table;
  table.Caption = terminal.Options().Title;
  for (int i = 0; i < view.AreaCount(); ++i) {
    const TViewArea &area = *view.GetArea(i);
    if (!area.Shown) continue;
    TExportSheet sheet;
    sheet.SheetName = area.SheetName;
    sheet.Title = area.Title;
    std::vector<int> columns;
    const std::vector<TRequestColumnDef> &defs = area.Rows().Columns();
    for (int column = 0; column < area.ColumnCount(); ++column) {
      if (!area.ColumnVisible(column)) continue;
      // Keeps the model's column index, so header and cells follow the same list when hidden
      // columns leave gaps.
      columns.push_back(column);
      // A column without a definition still gets an empty heading, which keeps later headings
      // above their cells.
      sheet.Header << (size_t(column) < defs.size() ? defs[size_t(column)].Caption : QString());
    }
    for (const TBaseRequest *request : area.Rows().Rows()) {
      TExportRow row;
      row.reserve(columns.size());
      for (const int column : columns) {
        const QVariant value = terminal.GetCellValue(request, column);
        // QVariant reports a string as convertible to double, so strings are ruled out first and a
        // text such as "007" keeps its zeros.
        const bool number = value.typeId() != QMetaType::QString && value.canConvert<double>();
        row.push_back(number ? TExportCell::OfNumber(value.toDouble())
                             : TExportCell::OfText(value.toString()));
      }
      sheet.Rows.push_back(std::move(row));
    }
    table.Sheets.push_back(std::move(sheet));
  }
  return table;
}

// Returns the written file's name, or an empty string when the folder or the file could not be
// made. A file that was written but could not be opened still counts as success.
QString ExportToSpreadsheet(const TExportTable &table, const QString &folder, QWidget *parent,
                            const TExportUi &ui) {
  const auto tell = [&](const QString &text) {
    if (ui.ShowMessage) {
      ui.ShowMessage(text);
    } else {
      ShowInBox(parent, text);
    }
  };
  const QString target = folder.isEmpty() ? DefaultExportFolder() : folder;
  const QString first = ExportFileName(target, table.Caption, QDateTime::currentDateTime());
  QString fileName = first;
  // A second export within the same second keeps the first one's file.
  for (int copy = 2; QFileInfo::exists(fileName); ++copy)
    fileName = first.chopped(5) + QStringLiteral(" (%1).xlsx").arg(copy);
  // The block below ends the busy cursor's lifetime before any message is shown or the file is
  // opened.
  QString error;
  bool written = false;
  {
    const TBusyCursor busy;
    // mkpath also succeeds when the folder already exists. On failure written stays false and the
    // error is reported below.
    if (!QDir().mkpath(target)) {
      error = QStringLiteral("не удалось создать папку \"%1\"").arg(target);
    } else {
      TOfficeWriter writer;
      writer.NewDocument();
      WriteExportTable(writer, table);
      written = writer.SaveAs(fileName, error);
    }
  }
  if (!written) {
    WriteLog(QStringLiteral("Экспорт в таблицу: ") + error);
    tell(QString::fromUtf8(kExportFailed) + error);
    return QString();
  }
  WriteLog(QStringLiteral("Экспорт в таблицу: ") + fileName);
  const bool opened = ui.OpenFile ? ui.OpenFile(fileName) : OpenWithDesktop(fileName);
  if (!opened) tell(QString::fromUtf8(kExportNotOpened).arg(QDir::toNativeSeparators(fileName)));
  return fileName;
}
