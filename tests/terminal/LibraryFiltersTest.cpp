// The filter library: sets saved, replaced, renamed, moved, sorted and deleted, the menu
// items following the list, the file read back by a new library after a restart (and as
// bytes), and what a damaged or foreign file reads as.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "core/SDK/IniFiles.h"
#include "core/base/UnitStrUtils.h"
#include "terminal/UnitLibraryFilters.h"
#include "terminal/UnitTarskFilters.h"
#include "terminal/UnitTarskPropertyConditions.h"
#include "tests/terminal/TarskFixture.h"

namespace {

// The menu item the terminal makes for a set: its caption, and a count of the live ones.
struct MenuItem : QObject {
  // The counter is held by reference and must outlive the item; the fixture's own counter outlives
  // the libraries, which are locals of the tests.
  MenuItem(QString caption, int &alive) : Caption(std::move(caption)), alive_(alive) { ++alive_; }
  ~MenuItem() override { --alive_; }
  QString Caption;
  int &alive_;
};

// The tests share one file path in a temporary folder. Closing one library and calling Open again
// plays the restart, since only the file passes from one to the other.
class LibraryFiltersTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }

  // A library on the file, whose terminal makes a menu item per set and renames it.
  std::unique_ptr<TLibraryFilters> Open() {
    auto library = std::make_unique<TLibraryFilters>(file);
    // The callbacks are set before Load, so sets read from the file get their menu items just as
    // newly saved ones do.
    library->OnPrepare = [this](TLibFilter *item) {
      // Null means that the set has no item yet; otherwise the existing item is renamed and the
      // count of live items stays the same. The static cast holds because this callback alone
      // creates the items.
      if (auto *menu = static_cast<MenuItem *>(item->MenuItem.get()))
        menu->Caption = item->Caption;
      else
        item->MenuItem = std::make_unique<MenuItem>(item->Caption, menus);
      ++prepared;
    };
    library->OnChange = [this] { ++changes; };
    library->Load();
    return library;
  }

  static QStringList Captions(const TLibraryFilters &library) {
    QStringList captions;
    for (int i = 0; i < library.Count(); ++i) {
      captions << library.Items(i)->Caption;
      // Checked on each listing, so any change of the list that leaves a menu item with an old
      // caption fails here.
      EXPECT_EQ(static_cast<MenuItem *>(library.Items(i)->MenuItem.get())->Caption,
                library.Items(i)->Caption);
    }
    return captions;
  }

  QString FileText() const {
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    // The file holds Windows-1251 bytes, not UTF-8, so they are decoded before comparing.
    return AnsiToWide1251(f.readAll());
  }

  void WriteFile(const QByteArray &bytes) const {
    // Opening for writing empties the file first, and the destructor closes it, so a library
    // opened afterwards reads exactly these bytes.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }

  QTemporaryDir dir;
  // Declared after dir because its initialiser uses dir, and members are initialised in the order
  // of declaration.
  QString file = dir.filePath(QStringLiteral("tarskgroupfilters.ini"));
  int menus = 0;
  int prepared = 0;
  int changes = 0;
};

// Two lines, not three: the last two literals join into one Emitent line.
const QStringList kWheatLines = {
    QStringLiteral("Search=Allow:-1;Text:пшеница;"),
    QStringLiteral("Emitent=Allow:-1;IsGroup:0;Press:0;Focused:16:4001;Group:;"
                   "propChecked:protein;protein_min:12,5;"),
};

TEST_F(LibraryFiltersTest, SetsKeepTheirOrderNamesAndMenuAcrossARestart) {
  {
    std::unique_ptr<TLibraryFilters> library = Open();
    EXPECT_EQ(library->Count(), 0);  // no file yet
    library->SaveFilterSet(QStringLiteral("Пшеница"), kWheatLines, 1);
    library->SaveFilterSet(QStringLiteral("Ячмень"), {QStringLiteral("ViewType=vtSale")}, 1);
    library->SaveFilterSet(QStringLiteral("Архив"), {}, kViewKindArchive);
    // The same caption again replaces the set and its menu item.
    TLibFilter *barley = library->SaveFilterSet(QStringLiteral("Ячмень"),
                                                {QStringLiteral("ViewType=vtBuy")}, 0);
    // The replaced set goes to the end instead of keeping its second place, and its old menu item
    // is gone, so three are alive.
    EXPECT_EQ(Captions(*library), (QStringList{"Пшеница", "Архив", "Ячмень"}));
    EXPECT_EQ(menus, 3);
    EXPECT_EQ(library->UniqueCaption(QStringLiteral("Рожь")), QStringLiteral("Рожь"));
    library->Add(QStringLiteral("Пшеница №2"), {}, 1);
    // The plain caption and №2 are both taken, so the first free number is 3.
    EXPECT_EQ(library->UniqueCaption(QStringLiteral("Пшеница")), QStringLiteral("Пшеница №3"));

    // Renaming onto another set's caption leaves one set of that caption.
    library->Rename(QStringLiteral("Пшеница №2"), barley);
    // There were four sets; the one added as №2 goes and the renamed one keeps its place at the
    // end. Its pointer stays valid, as the object is renamed and not made anew.
    EXPECT_EQ(Captions(*library), (QStringList{"Пшеница", "Архив", "Пшеница №2"}));
    EXPECT_EQ(menus, 3);
    // OnPrepare runs for a set whose caption changes, so an equal count shows that the second
    // rename did nothing.
    const int before = prepared;
    library->Rename(QStringLiteral("Пшеница №2"), barley);  // unchanged: nothing
    EXPECT_EQ(prepared, before);

    // The target is the index after the move: the first of three sets ends at index 2 and the
    // others shift up.
    library->Move(0, 2);
    EXPECT_EQ(Captions(*library), (QStringList{"Архив", "Пшеница №2", "Пшеница"}));
    // Targets outside 0 to 2 leave the list as it is.
    library->Move(0, -1);  // the first up
    library->Move(2, 3);   // the last down
    EXPECT_EQ(Captions(*library), (QStringList{"Архив", "Пшеница №2", "Пшеница"}));
    library->Sort();
    EXPECT_EQ(Captions(*library), (QStringList{"Архив", "Пшеница", "Пшеница №2"}));
    library->Delete(0);
    EXPECT_EQ(menus, 2);
    EXPECT_EQ(Captions(*library), (QStringList{"Пшеница", "Пшеница №2"}));
  }
  // The library went out of scope at the brace above, and its sets took their menu items with
  // them.
  EXPECT_EQ(menus, 0);  // freed with the library

  // The file as another installation reads it: sections numbered in list order.
  EXPECT_EQ(FileText(), QStringLiteral("[Main]\r\nGroupsCount=2\r\n"
                                       "[FILTER0]\r\nCaption=Пшеница\r\nDefFilter=1\r\n") +
                            kWheatLines.join(QStringLiteral("\r\n")) +
                            QStringLiteral("\r\n[FILTER1]\r\nCaption=Пшеница №2\r\nDefFilter=0\r\n"
                                           "ViewType=vtBuy\r\n"));

  // After a restart: a new library on the same file.
  std::unique_ptr<TLibraryFilters> again = Open();
  EXPECT_EQ(Captions(*again), (QStringList{"Пшеница", "Пшеница №2"}));
  // The Caption and DefFilter lines are taken out as the header; what remains comes back in the
  // saved order.
  EXPECT_EQ(again->Items(0)->StateLines, kWheatLines);
  EXPECT_EQ(again->Items(0)->ViewKind, 1);
  EXPECT_EQ(again->Items(1)->StateLines, QStringList{QStringLiteral("ViewType=vtBuy")});
  EXPECT_EQ(again->FindByCaption(QStringLiteral("пшеница")), nullptr);  // case counts
  EXPECT_EQ(again->FindByCaption(QStringLiteral("Пшеница")), again->Items(0));
  // Clear is expected to report one change for the whole list, not one per set, and to leave the
  // file unwritten.
  const int changesBefore = changes;
  again->Clear();
  EXPECT_EQ(again->Count(), 0);
  EXPECT_EQ(menus, 0);
  EXPECT_EQ(changes, changesBefore + 1);
  EXPECT_TRUE(FileText().contains(QStringLiteral("GroupsCount=2")));  // the file stays
}

// A set read back after a restart filters the market as it did when it was saved.
TEST_F(LibraryFiltersTest, ASavedProductsSetFiltersAgainAfterARestart) {
  UnitKeyValue::TKeyList definitions;
  UnitKeyValue::TKeyObj protein{QStringLiteral("protein"), UnitKeyValue::kKeyInterval, {},
                                QStringLiteral("Протеин")};
  // The list is not an owning one, so it only refers to the local definition, which has to live as
  // long as the grids and requests that use it.
  definitions.Add(&protein);
  {
    TTarskPropertyConditions grid;
    grid.Fill(definitions, {});
    grid.Node(0).Checked = true;
    grid.Node(0).Min = QStringLiteral("12,5");
    // The key comes first because SaveState adds its pieces to the text it is given.
    QString state = QStringLiteral("Emitent=");
    grid.SaveState(state);
    // The temporary library is gone at the end of this statement, so the file is all that reaches
    // the second half.
    Open()->SaveFilterSet(QStringLiteral("Протеин от 12,5"), {state}, 1);
  }
  std::unique_ptr<TLibraryFilters> library = Open();
  ASSERT_EQ(library->Count(), 1);
  const QString line = library->Items(0)->StateLines.value(0);
  ASSERT_TRUE(line.startsWith(QStringLiteral("Emitent=")));
  TTarskPropertyConditions grid;
  grid.Fill(definitions, {});
  // Only the first "=" and the first ":" separate, so later ones stay in the value. The piece
  // "protein_min:12,5" gives the name "protein_min" and the value "12,5".
  for (const QString &piece : line.section(u'=', 1).split(u';', Qt::SkipEmptyParts))
    grid.LoadStateValue(piece.section(u':', 0, 0), piece.section(u':', 1));
  TTarskFilters filters;
  grid.AddTo(filters);
  TBaseTerminal terminal;
  TTarskRequest high(&terminal), low(&terminal), none(&terminal);
  // The saved minimum 12,5 includes its bound: 12.5 passes and 12.4 does not. A request without
  // the property fails as well.
  high.Values.Add(std::make_unique<UnitKeyValue::TKeyValue>(&protein, 12.5, QStringLiteral("12,5")));
  low.Values.Add(std::make_unique<UnitKeyValue::TKeyValue>(&protein, 12.4, QStringLiteral("12,4")));
  EXPECT_TRUE(filters.Accepts(high));
  EXPECT_FALSE(filters.Accepts(low));
  EXPECT_FALSE(filters.Accepts(none));
}

TEST_F(LibraryFiltersTest, DamagedOrForeignFilesReadAsFarAsTheyGo) {
  // An empty list inside lines still stands for one set, one without state lines. In the second
  // case only section 1 exists out of the claimed count, and it is read though section 0 is
  // absent.
  struct Case {
    const char *name;
    QByteArray file;
    QStringList captions;
    std::vector<QStringList> lines;
  } cases[] = {
      {"lower-case sections, a caption missing, a section without its header lines",
       "[main]\r\nGroupsCount=2\r\n[filter0]\r\nDefFilter=2\r\nSearch=Allow:0;\r\n"
       "[FILTER1]\r\nSearch=Allow:-1;Text:x;\r\nDateFrom=Allow:-1;ItemIndex:4;\r\n",
       {"UNKNOWN", "UNKNOWN"},
       {{"Search=Allow:0;"}, {"Search=Allow:-1;Text:x;", "DateFrom=Allow:-1;ItemIndex:4;"}}},
      {"a count beyond the sections", "[Main]\r\nGroupsCount=1000000000\r\n[FILTER1]\r\nCaption=b\r\n",
       {"b"}, {{}}},
      {"a count below zero", "[Main]\r\nGroupsCount=-3\r\n[FILTER0]\r\nCaption=a\r\n", {}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(c.file);
    std::unique_ptr<TLibraryFilters> library = Open();
    QStringList captions;
    for (int i = 0; i < library->Count(); ++i) captions << library->Items(i)->Caption;
    EXPECT_EQ(captions, c.captions);
    for (size_t i = 0; i < c.lines.size(); ++i)
      EXPECT_EQ(library->Items(int(i))->StateLines, c.lines[i]);
  }
}

// A caption or a state line with a line break must not split into entries of its own.
TEST_F(LibraryFiltersTest, LineBreaksStayInsideTheirEntry) {
  Open()->SaveFilterSet(QStringLiteral("две\r\nстроки"),
                        {QStringLiteral("Search=Allow:-1;Text:a\nGroupsCount=0;")}, 1);
  // Both the pair "\r\n" and the lone "\n" come back as a single space. Were the line split,
  // GroupsCount=0 would stand as an entry by itself.
  std::unique_ptr<TLibraryFilters> library = Open();
  ASSERT_EQ(library->Count(), 1);
  EXPECT_EQ(library->Items(0)->Caption, QStringLiteral("две строки"));
  EXPECT_EQ(library->Items(0)->StateLines,
            QStringList{QStringLiteral("Search=Allow:-1;Text:a GroupsCount=0;")});
}

TEST_F(LibraryFiltersTest, AFileThatCannotBeWrittenIsReported) {
  // Changed before Open, which hands the path to the library. Loading from the absent folder gives
  // an empty list; it is the write that throws.
  file = dir.filePath(QStringLiteral("missing/folder/tarskgroupfilters.ini"));
  std::unique_ptr<TLibraryFilters> library = Open();
  EXPECT_THROW(library->Add(QStringLiteral("a"), {}, 1), EIniFileException);
}

TEST(FilterLibraryFile, EachUserReadsHisOwnFileAtSignIn) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  TBaseTerminal terminal;
  terminal.SetKindName(QStringLiteral("tarsk"));
  terminal.Options().SetDataFolder(dir.path());
  terminal.SetUser(TBaseTerminal::kDemoUserId);
  const QString demoFile = FilterLibraryFile(terminal.Options());
  EXPECT_EQ(demoFile, dir.filePath(QStringLiteral("DemoUser/tarskgroupfilters.ini")));
  // The folder has to exist first, as a library does not create it when it saves.
  ASSERT_TRUE(QDir().mkpath(QFileInfo(demoFile).path()));
  TLibraryFilters(demoFile).Add(QStringLiteral("Демо"), {}, 1);

  TLibraryFilters library;
  // The library was made without a file name; this call gives it the user's file and reads it.
  LoadFilterLibrary(library, terminal.Options());
  LoadFilterLibrary(library, terminal.Options());  // read again: not twice
  ASSERT_EQ(library.Count(), 1);
  EXPECT_EQ(library.Items(0)->Caption, QStringLiteral("Демо"));
  terminal.SetUser(501);
  LoadFilterLibrary(library, terminal.Options());
  // User 501 has no file, so the list must be emptied and not keep the demo user's set, while the
  // file name already points to the new folder.
  EXPECT_EQ(library.Count(), 0) << "another user, another file";
  EXPECT_EQ(library.FileName(), dir.filePath(QStringLiteral("501/tarskgroupfilters.ini")));
}

}  // namespace
