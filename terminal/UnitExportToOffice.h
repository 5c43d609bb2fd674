// The spreadsheet the request views export to: a document of sheets built up in memory
// by the operations a spreadsheet program offers (add, select and name sheets, write
// cells and blocks, merge, format rows) and written whole as one .xlsx file, and the
// layout of an export of plain tables onto it. Writing goes to a temporary file beside
// the target that takes the target's name only once it is complete.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// One value of a table: text, or a number the spreadsheet can calculate with.
struct TExportCell {
  bool IsNumber = false;
  QString Text;
  double Number = 0;
  static TExportCell OfText(const QString &text) { return {false, text, 0}; }
  static TExportCell OfNumber(double number) { return {true, QString(), number}; }
};
using TExportRow = std::vector<TExportCell>;

// One grid to export: its sheet's base name ("Покупка"), its title ("предложения на
// покупку"), the captions of its visible columns and its rows in the grid's order.
struct TExportSheet {
  QString SheetName;
  QString Title;
  QStringList Header;
  std::vector<TExportRow> Rows;
};
// What a view exports: the terminal's caption, put before each sheet's title, and one
// sheet a grid.
struct TExportTable {
  QString Caption;
  std::vector<TExportSheet> Sheets;
};

// Style flags of FormatRow.
inline constexpr int kFontBold = 4;
inline constexpr int kFontItalic = 2;
inline constexpr int kFontUnderline = 1;
inline constexpr int kKeep = -1;

// Rows and columns count from 1. Every operation but NewDocument does nothing (or gives
// 0 or false) while there is no document.
class TOfficeWriter {
 public:
  TOfficeWriter();
  ~TOfficeWriter();
  TOfficeWriter(const TOfficeWriter &) = delete;
  TOfficeWriter &operator=(const TOfficeWriter &) = delete;

  // A new document with one current sheet, dropping one that was open.
  bool NewDocument();
  bool HasDocument() const { return document_ != nullptr; }
  // Appends a sheet (named, or numbered after the first one) and makes it current; an
  // existing name adds nothing, and the last sheet becomes current.
  void AddSheet(const QString &name);
  bool SelectSheet(int n);
  int SheetCount() const;
  QString GetSheetName() const;
  // False when another sheet has the name, or the file format could not hold it.
  bool SetSheetName(const QString &name);
  void SetCell(int row, int column, const TExportCell &value);
  // Rows of values from the first cell on, each row to the right.
  bool PutArray(int firstColumn, int firstRow, const std::vector<TExportRow> &values);
  bool MergeCells(int firstColumn, int firstRow, int lastRow, int lastColumn);
  // The font of a whole row; an empty name or kKeep leaves that part as it is. The colour
  // is 0x00BBGGRR.
  void FormatRow(int row, const QString &fontName, int colour, int styleFlags, int size);
  // Writes the document to the file; false with the reason when it could not be written
  // whole, and then nothing stands under the file's name that was not there before.
  bool SaveAs(const QString &fileName, QString &error) const;

 private:
  struct TDocument;
  struct TSheet;
  TSheet *Current() const;
  std::unique_ptr<TDocument> document_;
};

// The table written onto the document: sheet n (counted from 1) named
// after its grid with n appended ("Покупка1"), the caption, a blank and the title in row
// 1 merged over columns 1 to 5, the column captions in row 2, both rows in bold black
// "Times New Roman" (row 1 at size 12), and the rows from row 3 down.
void WriteExportTable(TOfficeWriter &writer, const TExportTable &table);
