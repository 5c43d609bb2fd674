/*
 * Gathers a spreadsheet in memory and writes it out as an .xlsx file in one step. Names, cells,
 * row fonts and merges collect in a TDocument as plain values; neither the library nor the disk is
 * touched until SaveAs replays them sheet by sheet. NewDocument has to come first: without a
 * document the other calls change nothing, and those that report success give false. Edits go to
 * the current sheet, which NewDocument, AddSheet and SelectSheet set. Rows, columns and sheet
 * numbers count from 1, and only SaveAs shifts rows and columns to the library's count from 0.
 */
#include "terminal/UnitExportToOffice.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <utility>

#include "core/MySSL.h"

namespace {

// The file format's own limits.
constexpr int kMaxRow = 1048576;
constexpr int kMaxColumn = 16384;
constexpr int kMaxSheetName = 31;
// Refused anywhere in a name; the apostrophe, refused only at either end, is tested apart.
const QString kForbiddenInSheetName = QStringLiteral("[]:*?/\\");
// Has to end in a single digit: NewDocument cuts the last character off to get the base for
// numbered names.
const QString kFirstSheetName = QStringLiteral("Лист1");

// Whatever passes here can lose 1 and be cast to the library's unsigned row and column types
// without wrapping round.
bool InRange(int row, int column) {
  return row >= 1 && row <= kMaxRow && column >= 1 && column <= kMaxColumn;
}

// Names are tested when given, so that a bad one is refused at once and does not fail the whole
// save later. An empty name is invalid too, which is why AddSheet makes up a name before it asks.
bool IsValidSheetName(const QString &name) {
  if (name.isEmpty() || name.size() > kMaxSheetName) return false;
  if (name.startsWith(u'\'') || name.endsWith(u'\'')) return false;
  for (const QChar c : name)
    if (kForbiddenInSheetName.contains(c)) return false;
  return true;
}

// 0x00BBGGRR as the file format's 0xRRGGBB; the library reads 0 as "no colour" and
// has a value of its own for black.
lxw_color_t FileColour(int colour) {
  // Unsigned, so that the right shift brings in no sign bits.
  const auto c = static_cast<std::uint32_t>(colour);
  // Swaps the outer bytes, keeps the middle one and drops the top one: 0x00FF8000 gives 0x0080FF.
  const lxw_color_t rgb = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
  return rgb == 0 ? static_cast<lxw_color_t>(LXW_COLOR_BLACK) : rgb;
}

// Both texts go in with one arg call, so a "%2" inside a file name is not taken for a place
// marker.
QString WriteError(const QString &fileName, const QString &reason) {
  return QStringLiteral("не удалось записать файл \"%1\": %2").arg(fileName, reason);
}

// The spreadsheet library, with its zip and crypto libraries, is loaded with the first
// export rather than with the program: a start to the login form needs none of it.
// Every entry point is bound, or none is.
struct TXlsxApi {
  // decltype does not evaluate its operand: the types follow the library's header, yet the program
  // needs no link to the library.
  decltype(&::workbook_new) workbook_new = nullptr;
  decltype(&::workbook_add_worksheet) workbook_add_worksheet = nullptr;
  decltype(&::workbook_add_format) workbook_add_format = nullptr;
  decltype(&::workbook_close) workbook_close = nullptr;
  decltype(&::format_set_font_name) format_set_font_name = nullptr;
  decltype(&::format_set_font_color) format_set_font_color = nullptr;
  decltype(&::format_set_font_size) format_set_font_size = nullptr;
  decltype(&::format_set_bold) format_set_bold = nullptr;
  decltype(&::format_set_italic) format_set_italic = nullptr;
  decltype(&::format_set_underline) format_set_underline = nullptr;
  decltype(&::worksheet_set_row) worksheet_set_row = nullptr;
  decltype(&::worksheet_merge_range) worksheet_merge_range = nullptr;
  decltype(&::worksheet_write_number) worksheet_write_number = nullptr;
  decltype(&::worksheet_write_string) worksheet_write_string = nullptr;
  decltype(&::lxw_strerror) lxw_strerror = nullptr;
};

// The number is the library's binary interface version and has to agree with the header the types
// above come from.
constexpr const char *kXlsxLibraryName = "libxlsxwriter.so.4";

// Null when the library cannot be loaded. Bound with the first export, once: a static's
// first initialisation is safe from several threads.
const TXlsxApi *Xlsx() {
  // The outcome is kept for the life of the process, a failure too: later exports do not try the
  // load again.
  static const std::optional<TXlsxApi> api =
      BindSystemLibrary<TXlsxApi>(kXlsxLibraryName, [](void *handle, TXlsxApi &entries) {
        // "&=" does not stop at the first miss: each name is tried, and one missing makes the
        // result false.
        bool all = true;
        // A new field of TXlsxApi needs its line here as well, or it stays null and the first call
        // through it crashes.
        all &= BindLibraryEntry(handle, "workbook_new", entries.workbook_new);
        all &= BindLibraryEntry(handle, "workbook_add_worksheet", entries.workbook_add_worksheet);
        all &= BindLibraryEntry(handle, "workbook_add_format", entries.workbook_add_format);
        all &= BindLibraryEntry(handle, "workbook_close", entries.workbook_close);
        all &= BindLibraryEntry(handle, "format_set_font_name", entries.format_set_font_name);
        all &= BindLibraryEntry(handle, "format_set_font_color", entries.format_set_font_color);
        all &= BindLibraryEntry(handle, "format_set_font_size", entries.format_set_font_size);
        all &= BindLibraryEntry(handle, "format_set_bold", entries.format_set_bold);
        all &= BindLibraryEntry(handle, "format_set_italic", entries.format_set_italic);
        all &= BindLibraryEntry(handle, "format_set_underline", entries.format_set_underline);
        all &= BindLibraryEntry(handle, "worksheet_set_row", entries.worksheet_set_row);
        all &= BindLibraryEntry(handle, "worksheet_merge_range", entries.worksheet_merge_range);
        all &= BindLibraryEntry(handle, "worksheet_write_number", entries.worksheet_write_number);
        all &= BindLibraryEntry(handle, "worksheet_write_string", entries.worksheet_write_string);
        all &= BindLibraryEntry(handle, "lxw_strerror", entries.lxw_strerror);
        return all;
      });
  return api ? &*api : nullptr;
}

}  // namespace

struct TOfficeWriter::TSheet {
  // What the FormatRow calls have set for a row so far. An empty name or kKeep means never set,
  // and SaveAs then leaves the library's default; colour 0 is a real value, black.
  struct TRowFont {
    QString Name;
    int Colour = kKeep;
    int Flags = kKeep;
    int Size = kKeep;
  };
  struct TMerge {
    // Both corners belong to the range. The order is row before column, unlike the parameters of
    // MergeCells.
    int FirstRow, FirstColumn, LastRow, LastColumn;
  };
  QString Name;
  std::map<std::pair<int, int>, TExportCell> Cells;  // by row, then column
  std::map<int, TRowFont> RowFonts;
  // No two of them overlap; MergeCells keeps it so.
  std::vector<TMerge> Merges;
};

// Holds at least one sheet, and CurrentIndex points at an existing one: NewDocument puts the first
// in and nothing takes a sheet out. Current relies on both.
struct TOfficeWriter::TDocument {
  std::vector<std::unique_ptr<TSheet>> Sheets;
  std::size_t CurrentIndex = 0;
  // Added sheets without a name are numbered after the first sheet's name.
  QString NameBase;
  // Names that differ only in case count as the same. A sheet being renamed is passed as the
  // exception, so it may keep its name or change only its case.
  bool NameTaken(const QString &name, const TSheet *except = nullptr) const {
    for (const auto &sheet : Sheets)
      if (sheet.get() != except && sheet->Name.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
  }
};

// Both are defined here because TDocument is complete only from this point on.
TOfficeWriter::TOfficeWriter() = default;
TOfficeWriter::~TOfficeWriter() = default;

// Drops an earlier document with everything in it. The new one is built in full before it takes
// the old one's place.
bool TOfficeWriter::NewDocument() {
  auto document = std::make_unique<TDocument>();
  document->Sheets.push_back(std::make_unique<TSheet>());
  document->Sheets.back()->Name = kFirstSheetName;
  document->NameBase = kFirstSheetName.left(kFirstSheetName.size() - 1);
  document_ = std::move(document);
  return true;
}

// Null only without a document. The pointer survives the adding of sheets, since each is allocated
// on its own, but not NewDocument.
TOfficeWriter::TSheet *TOfficeWriter::Current() const {
  return document_ ? document_->Sheets[document_->CurrentIndex].get() : nullptr;
}

// A refused name adds no sheet, and the last existing one becomes current. An empty name always
// adds one, on which the loop in WriteExportTable depends to end.
void TOfficeWriter::AddSheet(const QString &name) {
  if (!document_) return;
  QString chosen = name;
  if (chosen.isEmpty()) {
    // With "Лист1" and "Лист3" present the count starts at 3, finds it taken and settles on
    // "Лист4".
    int number = static_cast<int>(document_->Sheets.size()) + 1;
    while (document_->NameTaken(document_->NameBase + QString::number(number))) ++number;
    chosen = document_->NameBase + QString::number(number);
  }
  if (IsValidSheetName(chosen) && !document_->NameTaken(chosen)) {
    document_->Sheets.push_back(std::make_unique<TSheet>());
    document_->Sheets.back()->Name = chosen;
  }
  document_->CurrentIndex = document_->Sheets.size() - 1;
}

// A number outside 1 to SheetCount leaves the current sheet as it was.
bool TOfficeWriter::SelectSheet(int n) {
  if (!document_ || n < 1 || n > SheetCount()) return false;
  document_->CurrentIndex = static_cast<std::size_t>(n - 1);
  return true;
}

int TOfficeWriter::SheetCount() const {
  return document_ ? static_cast<int>(document_->Sheets.size()) : 0;
}

QString TOfficeWriter::GetSheetName() const {
  const TSheet *sheet = Current();
  return sheet ? sheet->Name : QString();
}

bool TOfficeWriter::SetSheetName(const QString &name) {
  TSheet *sheet = Current();
  if (!sheet || !IsValidSheetName(name) || document_->NameTaken(name, sheet)) return false;
  sheet->Name = name;
  return true;
}

// A cell outside the format's limits is dropped silently; WriteExportTable counts on that when a
// block does not fit. A second value for a cell replaces the first.
void TOfficeWriter::SetCell(int row, int column, const TExportCell &value) {
  TSheet *sheet = Current();
  if (!sheet || !InRange(row, column)) return;
  sheet->Cells[{row, column}] = value;
}

// All or nothing: the first pass only checks positions, the second writes. Two rows put at row
// 1048576 would reach 1048577, so nothing is written. Rows may differ in length, and no rows at
// all is a success.
bool TOfficeWriter::PutArray(int firstColumn, int firstRow, const std::vector<TExportRow> &values) {
  TSheet *sheet = Current();
  if (!sheet) return false;
  for (std::size_t r = 0; r < values.size(); ++r) {
    for (std::size_t c = 0; c < values[r].size(); ++c) {
      const int row = firstRow + static_cast<int>(r), column = firstColumn + static_cast<int>(c);
      if (!InRange(row, column)) return false;
    }
  }
  for (std::size_t r = 0; r < values.size(); ++r)
    for (std::size_t c = 0; c < values[r].size(); ++c)
      sheet->Cells[{firstRow + static_cast<int>(r), firstColumn + static_cast<int>(c)}] =
          values[r][c];
  return true;
}

bool TOfficeWriter::MergeCells(int firstColumn, int firstRow, int lastRow, int lastColumn) {
  TSheet *sheet = Current();
  if (!sheet || !InRange(firstRow, firstColumn) || !InRange(lastRow, lastColumn) ||
      lastRow < firstRow || lastColumn < firstColumn)
    return false;
  // The format refuses ranges that overlap.
  for (const TSheet::TMerge &m : sheet->Merges) {
    // Ranges overlap when they share both a row and a column. Beside columns 1 to 5 of row 1, a
    // merge of columns 5 to 6 there is refused, one of 6 to 7 accepted.
    if (firstRow <= m.LastRow && m.FirstRow <= lastRow && firstColumn <= m.LastColumn &&
        m.FirstColumn <= lastColumn)
      return false;
  }
  sheet->Merges.push_back({firstRow, firstColumn, lastRow, lastColumn});
  return true;
}

// Calls for the same row add up: kKeep, or an empty font name, leaves what an earlier call set.
void TOfficeWriter::FormatRow(int row, const QString &fontName, int colour, int styleFlags,
                              int size) {
  TSheet *sheet = Current();
  if (!sheet || !InRange(row, 1)) return;
  TSheet::TRowFont &font = sheet->RowFonts[row];
  if (!fontName.isEmpty()) font.Name = fontName;
  if (colour != kKeep) font.Colour = colour;
  if (styleFlags != kKeep) font.Flags = styleFlags;
  if (size != kKeep) font.Size = size;
}

// The document is not changed and can be saved again. The error text is set only on failure, and
// each early return lets the temporary file's destructor remove the partial file.
bool TOfficeWriter::SaveAs(const QString &fileName, QString &error) const {
  if (!document_) {
    error = WriteError(fileName, QStringLiteral("документ не создан"));
    return false;
  }
  const QFileInfo target(fileName);
  // Beside the target, so that the last step is a rename within one file system.
  QTemporaryFile partial(target.absolutePath() + QStringLiteral("/.") + target.completeBaseName() +
                         QStringLiteral("-XXXXXX.xlsx"));
  if (!partial.open()) {
    error = WriteError(fileName, partial.errorString());
    return false;
  }
  partial.close();
  // The library opens the file by this name itself; the bytes are needed again for the rename at
  // the end.
  const QByteArray partialName = QFile::encodeName(partial.fileName());

  const TXlsxApi *const lib = Xlsx();
  if (!lib) {
    error = WriteError(
        fileName,
        QStringLiteral("не загружена библиотека %1").arg(QLatin1String(kXlsxLibraryName)));
    return false;
  }
  lxw_workbook *workbook = lib->workbook_new(partialName.constData());
  if (!workbook) {
    error = WriteError(fileName, QStringLiteral("нет памяти для книги"));
    return false;
  }
  for (const auto &sheet : document_->Sheets) {
    lxw_worksheet *worksheet =
        lib->workbook_add_worksheet(workbook, sheet->Name.toUtf8().constData());
    if (!worksheet) {
      // Closing is what frees the workbook, so it is called on failure too; whatever it writes
      // lands in the temporary file, which is then removed.
      lib->workbook_close(workbook);
      error =
          WriteError(fileName, QStringLiteral("недопустимое имя листа \"%1\"").arg(sheet->Name));
      return false;
    }
    // Keyed by rows from 1, as RowFonts is. The formats belong to the workbook and go with it when
    // it is closed.
    std::map<int, lxw_format *> rowFormats;
    for (const auto &[row, font] : sheet->RowFonts) {
      lxw_format *format = lib->workbook_add_format(workbook);
      if (!font.Name.isEmpty()) lib->format_set_font_name(format, font.Name.toUtf8().constData());
      if (font.Colour != kKeep) lib->format_set_font_color(format, FileColour(font.Colour));
      if (font.Size != kKeep) lib->format_set_font_size(format, font.Size);
      if (font.Flags != kKeep) {
        if (font.Flags & kFontBold) lib->format_set_bold(format);
        if (font.Flags & kFontItalic) lib->format_set_italic(format);
        if (font.Flags & kFontUnderline) lib->format_set_underline(format, LXW_UNDERLINE_SINGLE);
      }
      rowFormats[row] = format;
      // Gives the row's empty cells the font too; written cells get the same format through
      // formatOf.
      lib->worksheet_set_row(worksheet, static_cast<lxw_row_t>(row - 1), LXW_DEF_ROW_HEIGHT,
                             format);
    }
    const auto formatOf = [&](int row) -> lxw_format * {
      const auto found = rowFormats.find(row);
      return found == rowFormats.end() ? nullptr : found->second;
    };
    // Merged first: a merge blanks its cells, and their values go in over the blanks.
    for (const TSheet::TMerge &m : sheet->Merges) {
      // Columns 1 to 5 of row 1 become row 0, columns 0 to 4. A merge over several rows takes the
      // format of its first.
      lib->worksheet_merge_range(
          worksheet, static_cast<lxw_row_t>(m.FirstRow - 1),
          static_cast<lxw_col_t>(m.FirstColumn - 1), static_cast<lxw_row_t>(m.LastRow - 1),
          static_cast<lxw_col_t>(m.LastColumn - 1), "", formatOf(m.FirstRow));
    }
    for (const auto &[at, cell] : sheet->Cells) {
      const auto row = static_cast<lxw_row_t>(at.first - 1);
      const auto column = static_cast<lxw_col_t>(at.second - 1);
      if (cell.IsNumber) {
        lib->worksheet_write_number(worksheet, row, column, cell.Number, formatOf(at.first));
      } else {
        lib->worksheet_write_string(worksheet, row, column, cell.Text.toUtf8().constData(),
                                    formatOf(at.first));
      }
    }
  }
  // Only here is the file put together and written, so a full disk shows up now. The workbook is
  // gone afterwards, whatever the result.
  const lxw_error closed = lib->workbook_close(workbook);
  if (closed != LXW_NO_ERROR) {
    error = WriteError(fileName, QString::fromUtf8(lib->lxw_strerror(closed)));
    return false;
  }
  // Replaces an older file of the name at once, or leaves it as it was.
  if (std::rename(partialName.constData(),
                  QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
    error = WriteError(fileName, QString::fromLocal8Bit(std::strerror(errno)));
    return false;
  }
  // The file now bears the target's name; nothing is left under the temporary one to remove.
  partial.setAutoRemove(false);
  return true;
}

// Lays each sheet out alike: the title in row 1, merged over five columns, the header in row 2,
// the data from row 3. Sheets the writer already has are used first, and cells not written over
// stay in them.
void WriteExportTable(TOfficeWriter &writer, const TExportTable &table) {
  if (!writer.HasDocument()) return;
  const QString font = QStringLiteral("Times New Roman");
  constexpr int kBlack = 0;
  constexpr int kTitleColumns = 5;
  for (std::size_t i = 0; i < table.Sheets.size(); ++i) {
    const TExportSheet &sheet = table.Sheets[i];
    const int n = static_cast<int>(i) + 1;
    while (writer.SheetCount() < n) writer.AddSheet(QString());
    writer.SelectSheet(n);
    // The number keeps names apart when sheets of the table share one. A name the format does not
    // allow, such as one over 31 characters with its number, is refused and the sheet keeps the
    // name it had.
    writer.SetSheetName(sheet.SheetName + QString::number(n));
    writer.MergeCells(1, 1, 1, kTitleColumns);
    writer.SetCell(1, 1, TExportCell::OfText((table.Caption + u' ' + sheet.Title).trimmed()));
    writer.FormatRow(1, font, kBlack, kFontBold, 12);
    writer.FormatRow(2, font, kBlack, kFontBold, kKeep);
    for (qsizetype c = 0; c < sheet.Header.size(); ++c)
      writer.SetCell(2, static_cast<int>(c) + 1, TExportCell::OfText(sheet.Header[c]));
    // With data starting at row 3, more than 1048574 rows make the block fail as a whole; the loop
    // below then fills the rows that fit.
    if (!writer.PutArray(1, 3, sheet.Rows)) {
      // Cell by cell, what the block could not hold is left out.
      for (std::size_t r = 0; r < sheet.Rows.size(); ++r)
        for (std::size_t c = 0; c < sheet.Rows[r].size(); ++c)
          writer.SetCell(3 + static_cast<int>(r), 1 + static_cast<int>(c), sheet.Rows[r][c]);
    }
  }
}
