// The export of request grids to a spreadsheet file, read back as a spreadsheet program
// reads it (openpyxl): the sheets' names, the merged title, the header, every row with
// its Cyrillic text and its numbers, the fonts; and a file that cannot be written leaves
// the user told and nothing half-written behind.
#include "terminal/UnitExportToOffice.h"
#include "terminal/widgets/UnitExportSpreadsheet.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// The literals are UTF-8 bytes, so the Cyrillic text has to be decoded explicitly.
TExportCell T(const char *text) { return TExportCell::OfText(QString::fromUtf8(text)); }
TExportCell N(double number) { return TExportCell::OfNumber(number); }

// Two grids as a posted-requests view gives them.
TExportTable FixtureTable() {
  // The two sheets differ in shape, six columns by three rows against two columns by one row, so a
  // size carried over from the first sheet would show in the second.
  TExportTable table;
  table.Caption = QStringLiteral("Тарск");
  TExportSheet buy;
  buy.SheetName = QStringLiteral("Покупка");
  buy.Title = QStringLiteral("предложения на покупку");
  buy.Header = {QStringLiteral("Товар"), QStringLiteral("Регион"), QStringLiteral("Цена, руб."),
                QStringLiteral("Объем"), QStringLiteral("Примечание"), QStringLiteral("Дата")};
  // The rows mix whole and fractional numbers, quotation marks and an empty text, which Json()
  // expects to come back as null.
  buy.Rows = {{T("Пшеница 3 кл."), T("Омская обл."), N(11250.5), N(300), T("самовывоз"), T("17.12.2026")},
              {T("Ячмень"), T("Алтайский край"), N(9800), N(1200.25), T(""), T("16.12.2026")},
              {T("Рожь «продовольственная»"), T("Курганская обл."), N(8700), N(50), T("с НДС"), T("15.12.2026")}};
  TExportSheet sale;
  sale.SheetName = QStringLiteral("Продажа");
  sale.Title = QStringLiteral("предложения на продажу");
  sale.Header = {QStringLiteral("Товар"), QStringLiteral("Цена, руб.")};
  sale.Rows = {{T("Горох"), N(15000)}};
  table.Sheets = {buy, sale};
  return table;
}

// The workbook as openpyxl reads it; an empty array when it could not.
QJsonArray ReadBack(const QString &fileName) {
  QProcess reader;
  // The system's interpreter, which the Debian package of openpyxl installs into.
  reader.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(OVANT_TEST_DATA_DIR "/read_xlsx.py"), fileName});
  // waitForFinished is also false when the interpreter never started, so that case, a timeout and
  // a failed script all end here. The reader's error output becomes the failure text.
  if (!reader.waitForFinished(60000) || reader.exitCode() != 0) {
    // ADD_FAILURE is used because the ASSERT macros return without a value and so cannot stand in
    // a function that returns one. The empty array then stops the callers at their check of the
    // sheet count.
    ADD_FAILURE() << reader.readAllStandardError().toStdString();
    return {};
  }
  // Output that is not JSON gives a null document, whose array is empty as well.
  return QJsonDocument::fromJson(reader.readAllStandardOutput()).array();
}

// Turns a source cell into the value the reader should report: a number stays a number, a text
// stays a text, and an empty text becomes null, as a blank cell has no value.
QJsonValue Json(const TExportCell &cell) {
  return cell.IsNumber ? QJsonValue(cell.Number) : QJsonValue(cell.Text.isEmpty() ? QJsonValue() : QJsonValue(cell.Text));
}

// Hidden files are listed too, so a temporary file whose name starts with a dot would be noticed.
// Folders are left out.
QStringList FilesIn(const QString &folder) {
  return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Replaces the user's side of the export: messages and opened files are recorded instead of shown,
// and everything is written to a folder that goes away with the fixture.
class ExportToOffice : public testing::Test {
 protected:
  QTemporaryDir dir_;
  QStringList told_, opened_;
  TExportUi Ui(bool hasOpener = true) {
    TExportUi ui;
    ui.ShowMessage = [this](const QString &text) { told_ << text; };
    // hasOpener is captured by value because the callback runs after Ui() has returned. The file
    // is recorded even when the answer is false. Both callbacks hold this, so they must not
    // outlive the fixture.
    ui.OpenFile = [this, hasOpener](const QString &file) {
      opened_ << file;
      return hasOpener;
    };
    return ui;
  }
};

}  // namespace

TEST_F(ExportToOffice, EveryGridGoesToItsSheetWithTitleHeaderAndRowsAndTheFileOpens) {
  const TExportTable table = FixtureTable();
  const QString file = ExportToSpreadsheet(table, dir_.path(), nullptr, Ui());
  // An empty path means the export failed; the messages told to the user then explain why.
  ASSERT_FALSE(file.isEmpty()) << told_.join(u'\n').toStdString();
  EXPECT_TRUE(told_.isEmpty());
  EXPECT_EQ(opened_, QStringList{file});
  EXPECT_EQ(FilesIn(dir_.path()), QStringList{QFileInfo(file).fileName()}) << "no temporary file stays";
  EXPECT_TRUE(QFileInfo(file).fileName().startsWith(QStringLiteral("Тарск ")));

  const QJsonArray sheets = ReadBack(file);
  ASSERT_EQ(sheets.size(), 2);
  // Each sheet's name gets its place in the workbook appended, so "Покупка" in first place becomes
  // "Покупка1".
  const char *names[] = {"Покупка1", "Продажа2"};
  for (int s = 0; s < 2; ++s) {
    const TExportSheet &expected = table.Sheets[std::size_t(s)];
    const QJsonObject sheet = sheets[s].toObject();
    EXPECT_EQ(sheet["name"].toString(), QString::fromUtf8(names[s]));
    // The title is merged over A to E on both sheets, whether the grid has six columns or two.
    EXPECT_EQ(sheet["merged"].toArray(), QJsonArray{QStringLiteral("A1:E1")});
    const QJsonArray rows = sheet["rows"].toArray();
    // The title and the header take the first two rows, so the three buying rows give five and the
    // single sale row gives three. Data row r is therefore read at r + 2 below.
    ASSERT_EQ(rows.size(), qsizetype(2 + expected.Rows.size())) << names[s];
    EXPECT_EQ(rows[0].toArray()[0].toString(), QStringLiteral("Тарск ") + expected.Title);
    for (qsizetype c = 0; c < expected.Header.size(); ++c)
      EXPECT_EQ(rows[1].toArray()[c].toString(), expected.Header[c]) << names[s] << " column " << c;
    for (std::size_t r = 0; r < expected.Rows.size(); ++r)
      for (std::size_t c = 0; c < expected.Rows[r].size(); ++c)
        EXPECT_EQ(rows[qsizetype(r + 2)].toArray()[qsizetype(c)], Json(expected.Rows[r][c]))
            << names[s] << " row " << r << " column " << c;
    const QJsonObject fonts = sheet["fonts"].toObject();
    for (const char *ref : {"A1", "A2"}) {
      const QJsonObject font = fonts[QLatin1String(ref)].toObject();
      EXPECT_EQ(font["name"].toString(), QStringLiteral("Times New Roman")) << ref;
      EXPECT_TRUE(font["bold"].toBool()) << ref;
      // Only the last six digits of the colour are compared, so a leading alpha part makes no
      // difference.
      EXPECT_TRUE(font["color"].toString().endsWith(QStringLiteral("000000"))) << ref;
    }
    EXPECT_EQ(fonts["A1"].toObject()["size"].toDouble(), 12.0);
    EXPECT_NE(fonts["A2"].toObject()["size"].toDouble(), 12.0);
    EXPECT_FALSE(fonts["A3"].toObject()["bold"].toBool()) << "the rows keep the plain font";
  }
}

TEST_F(ExportToOffice, OnlyTheSaleGridGivesOneSheetNamedAfterIt) {
  TExportTable table = FixtureTable();
  // With the buying sheet gone the sale sheet stands first, so its number is 1 and not the 2 it
  // has in the full table.
  table.Sheets.erase(table.Sheets.begin());
  const QString file = ExportToSpreadsheet(table, dir_.path(), nullptr, Ui());
  ASSERT_FALSE(file.isEmpty());
  const QJsonArray sheets = ReadBack(file);
  ASSERT_EQ(sheets.size(), 1);
  EXPECT_EQ(sheets[0].toObject()["name"].toString(), QStringLiteral("Продажа1"));
}

TEST_F(ExportToOffice, WithoutAProgramForSpreadsheetsTheUserIsToldWhereTheFileIs) {
  const QString file = ExportToSpreadsheet(FixtureTable(), dir_.path(), nullptr, Ui(false));
  ASSERT_FALSE(file.isEmpty());
  EXPECT_TRUE(QFile::exists(file));
  ASSERT_EQ(told_.size(), 1);
  EXPECT_TRUE(told_[0].contains(file)) << told_[0].toStdString();
  // Again at once: the first file stays as it is.
  const QString again = ExportToSpreadsheet(FixtureTable(), dir_.path(), nullptr, Ui(false));
  // Two exports in quick succession carry the same caption, so the name must still come out
  // different or the second would overwrite the first.
  EXPECT_NE(again, file);
  EXPECT_EQ(FilesIn(dir_.path()).size(), 2);
}

TEST_F(ExportToOffice, AFileThatCannotBeWrittenIsToldAndLeavesNothingBehind) {
  // Root may write into any folder: what cannot be written is a folder below a file, and
  // a target name that a folder already holds.
  QFile plain(dir_.filePath(QStringLiteral("plain.txt")));
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.close();
  // No folder can be created below a plain file, so this target fails for every user.
  const QString belowFile = dir_.filePath(QStringLiteral("plain.txt/export"));
  EXPECT_TRUE(ExportToSpreadsheet(FixtureTable(), belowFile, nullptr, Ui()).isEmpty());
  ASSERT_EQ(told_.size(), 1);
  EXPECT_TRUE(told_[0].startsWith(QString::fromUtf8(kExportFailed))) << told_[0].toStdString();
  EXPECT_TRUE(opened_.isEmpty());

  // The writer is driven directly here, because the test has to choose the exact target name,
  // while the export function makes up its own.
  TOfficeWriter writer;
  ASSERT_TRUE(writer.NewDocument());
  WriteExportTable(writer, FixtureTable());
  const QString taken = dir_.filePath(QStringLiteral("taken.xlsx"));
  // The target is a folder with something in it, so it can be neither overwritten as a file nor
  // replaced as an empty folder.
  ASSERT_TRUE(QDir().mkpath(taken + QStringLiteral("/inside")));
  QString error;
  EXPECT_FALSE(writer.SaveAs(taken, error));
  EXPECT_TRUE(error.contains(taken)) << error.toStdString();
  EXPECT_EQ(FilesIn(dir_.path()), QStringList{QStringLiteral("plain.txt")}) << "no half file";
  EXPECT_TRUE(QFileInfo(taken + QStringLiteral("/inside")).isDir());

  // Written again under a free name, an older file of that name is replaced whole.
  const QString file = dir_.filePath(QStringLiteral("export.xlsx"));
  // The failed save must leave the document in the writer intact: the same writer now saves under
  // a free name, and both sheets are read back.
  ASSERT_TRUE(writer.SaveAs(file, error)) << error.toStdString();
  EXPECT_EQ(ReadBack(file).size(), 2);
}

TEST(OfficeWriter, AddedSheetsAreNumberedAfterTheFirstAndAnExistingNameAddsNothing) {
  TOfficeWriter writer;
  // Adding before NewDocument must be harmless: there is no workbook yet, so the count stays 0.
  writer.AddSheet(QStringLiteral("x"));
  EXPECT_EQ(writer.SheetCount(), 0) << "nothing without a document";
  ASSERT_TRUE(writer.NewDocument());
  EXPECT_EQ(writer.GetSheetName(), QStringLiteral("Лист1"));
  writer.AddSheet(QStringLiteral("Лист3"));
  // Without a name the writer numbers the sheet itself. As the third sheet it would be "Лист3",
  // which the line above has taken, so it becomes "Лист4".
  writer.AddSheet(QString());
  EXPECT_EQ(writer.GetSheetName(), QStringLiteral("Лист4")) << "a taken number is skipped";
  // Moves the current sheet away from the last one; otherwise the check below could not tell
  // whether the refused AddSheet made the last sheet current.
  writer.SelectSheet(1);
  writer.AddSheet(QStringLiteral("лист3"));
  EXPECT_EQ(writer.SheetCount(), 3) << "names are told apart without letter case";
  EXPECT_EQ(writer.GetSheetName(), QStringLiteral("Лист4")) << "the last sheet becomes current";
  // Three names are refused: one another sheet has, one with square brackets and one of 32
  // characters. Spreadsheet sheet names end at 31 characters, which is accepted.
  EXPECT_FALSE(writer.SetSheetName(QStringLiteral("Лист1")));
  EXPECT_FALSE(writer.SetSheetName(QStringLiteral("Цены [руб]")));
  EXPECT_FALSE(writer.SetSheetName(QString(32, u'я')));
  EXPECT_TRUE(writer.SetSheetName(QString(31, u'я')));
  EXPECT_FALSE(writer.MergeCells(1, 1, 1, 5) && writer.MergeCells(3, 1, 2, 6)) << "overlapping merges";
}
