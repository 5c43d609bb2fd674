// A request view's export as the user sees it: the table written to an .xlsx file in the
// given folder under the busy cursor, then opened with the desktop's program for
// spreadsheets; where none is set the user is told where the file lies, and a file that
// could not be written is told as an export error with no part of it left behind.
#pragma once

#include "terminal/UnitExportToOffice.h"

#include <QDateTime>
#include <QString>

#include <functional>

class QWidget;
class TCustomView;

struct TExportUi {
  // Unset: the desktop's default program for the file; false when there is none.
  std::function<bool(const QString &fileName)> OpenFile;
  // Unset: a box captioned "Внимание" over the parent.
  std::function<void(const QString &text)> ShowMessage;
};

inline constexpr char kExportFailed[] = "В процессе экспорта возникла ошибка ";
inline constexpr char kExportNotOpened[] =
    "Таблица сохранена в файл \"%1\".\nПрограмма для открытия таблиц на этом компьютере не задана.";

// The file's name in the folder: the caption (characters a file name cannot hold
// replaced) and the time to the second.
QString ExportFileName(const QString &folder, const QString &caption, const QDateTime &at);

// The user's documents folder, or his home folder when the desktop names none.
QString DefaultExportFolder();

// What the view shows: every area marked shown on a sheet of its own, its visible columns
// in index order (not their display positions), its rows in the grid's order, each cell
// the terminal's text; the caption is the terminal's.
TExportTable ViewExportTable(const TCustomView &view);

// The name of the written file; empty when it could not be written (the user was told).
// An empty folder is DefaultExportFolder().
QString ExportToSpreadsheet(const TExportTable &table, const QString &folder, QWidget *parent,
                            const TExportUi &ui = {});
