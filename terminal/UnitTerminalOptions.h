// TTerminalOptions and TTarskTerminalOptions: one terminal's settings and the names of its
// per-user files, and the table of the keys of its profile sections. The options page binds
// the same table, so the terminal and the page read one default for every key.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

#include "core/UnitColorNotation.h"

class TBaseTerminal;
class TIniFile;

// Sections of the terminal's profile.ini, after the kind's prefix ("TARSK_").
inline constexpr char kTerSectionGuide[] = "GUIDE";
inline constexpr char kTerSectionMain[] = "MAIN";
inline constexpr char kTerSectionTreeOptions[] = "TREEOPTIONS";
inline constexpr char kTerSectionBasis[] = "BASIS";
inline constexpr char kTerSectionInfoMenu[] = "INFO_MENUITEMS";

// Keys of the GUIDE section.
inline constexpr char kTerKeyOwnElements[] = "OwnElements";
inline constexpr char kTerKeyHotElements[] = "HotElements";
inline constexpr char kTerKeyHeight[] = "Height";
inline constexpr char kTerKeyWidth[] = "Width";
inline constexpr char kTerKeySpliterWidth[] = "SpliterWidth";
// Keys of the MAIN section.
inline constexpr char kTerKeyShowRestoreWindowsDialog[] = "ShowRestoreWindowsDialog";
inline constexpr char kTerKeyRestoreWindowsAtStart[] = "RestoreWindowsAtStart";
inline constexpr char kTerKeyAutoDeleteOldRq[] = "AutoDeleteOldRq";
inline constexpr char kTerKeyAutoDeleteOldRqTime[] = "AutoDeleteOldRqTime";
inline constexpr char kTerKeyAskBeforeDeleteRq[] = "AskBeforeDeleteRq";
inline constexpr char kTerKeyNewRqOnTop[] = "NewRqOnTop";
inline constexpr char kTerKeySaleAreaOnTop[] = "SaleAreaOnTop";
inline constexpr char kTerKeyEvenColor[] = "EvenColor";
inline constexpr char kTerKeyOddColor[] = "OddColor";
inline constexpr char kTerKey1HourColor[] = "1HourColor";
inline constexpr char kTerKey2HourColor[] = "2HourColor";
inline constexpr char kTerKey4HourColor[] = "4HourColor";
inline constexpr char kTerKey8HourColor[] = "8HourColor";
// The Tarsk kind's own key of its MAIN section.
inline constexpr char kTerKeyToolFilterWidth[] = "toolFilterwidth";

// How a key's value is written.
enum class TTerminalKeyForm : std::uint8_t {
  tkFlag,       // "1" or "0"
  tkItemIndex,  // the index of a choice (AutoDeleteOldRqTime)
  tkColour,     // a colour name or "$00BBGGRR"
};

struct TTerminalProfileKey {
  const char *Key;
  TTerminalKeyForm Form;
  QString Default;  // as the file holds it
};

// The keys of the MAIN section that the options page shows, in the page's order. Each
// reads as its default when absent.
const std::vector<TTerminalProfileKey> &TerminalMainKeys();
// None for a key the table lacks.
const TTerminalProfileKey *FindTerminalMainKey(const QString &key);

// The minimums the GUIDE sizes are raised to.
inline constexpr int kTerMinHeight = 500;
inline constexpr int kTerMinWidth = 700;
inline constexpr int kTerMinSplitterWidth = 200;
// The ages AutoDeleteOldRqTime chooses between, in seconds (index 0, 1, 2); any other index
// switches the automatic deletion off.
inline constexpr std::int32_t kTerAutoDeleteAges[] = {2592000, 1209600, 604800};
// The folder of the demo user's files.
inline constexpr char kTerDemoUserFolder[] = "DemoUser";

class TTerminalOptions {
 public:
  explicit TTerminalOptions(TBaseTerminal *terminal);
  virtual ~TTerminalOptions();
  TTerminalOptions(const TTerminalOptions &) = delete;
  TTerminalOptions &operator=(const TTerminalOptions &) = delete;

  // The kind's own keys, read at every profile read and written at every save.
  virtual void ReadExtra(const TIniFile &ini);
  virtual void WriteExtra(TIniFile &ini);

  // The data folder followed by the user id, or by "DemoUser" for the demo user; ends in "/".
  QString GetUserFolder() const;
  static QString UserFolderOf(const QString &dataFolder, std::int32_t userId);
  QString GetProfileFileName() const;
  // Without the folder: the kind name and "ter.dat".
  QString GetDatabaseFileName() const;
  // The upper-cased kind name and "_".
  QString GetSectionPrefix() const;
  QString GetKindName() const;
  QString GetInfoMenuSection() const;
  // The section prefix followed by one of the kTerSection names.
  QString Section(const char *name) const;
  std::int32_t GetDateColumn() const;
  bool GetNewOnTop() const { return NewRqOnTop; }
  bool HasHelpFile() const { return !HelpFile.isEmpty(); }
  // Every registered view is told when the value changes.
  void SetSaleAreaOnTop(bool on);
  bool SaleAreaOnTop() const { return saleAreaOnTop_; }

  // Where the user folders lie: the program's data folder (its own folder when it may be
  // written, else the XDG data folder; "-DBPATH" moves it) unless one was set.
  QString DataFolder() const;
  void SetDataFolder(const QString &folder) { dataFolder_ = folder; }
  const QString &ProgramFolder() const { return programFolder_; }
  void SetProgramFolder(const QString &folder) { programFolder_ = folder; }

  // The parts of a profile read (see TBaseTerminal::LoadProfile).
  void ReadGuide(const TIniFile &ini);
  void ReadAutoDelete(const TIniFile &ini);
  void ReadTreeOptions(const TIniFile &ini);
  void ReadMain(const TIniFile &ini);
  // Takes the favourite and recent elements back from whoever holds them first.
  void WriteGuide(TIniFile &ini);
  void WriteTreeOptions(TIniFile &ini) const;

  TBaseTerminal *Terminal() const { return terminal_; }

  QString Title = QStringLiteral("Терминал");
  TColor EvenColor = 0;
  TColor OddColor = 0;
  TColor Hour1Color = 0;
  TColor Hour2Color = 0;
  TColor Hour4Color = 0;
  TColor Hour8Color = 0;
  // The request grids' column settings, lines of a name, "=" and a value.
  QStringList TreeOptions;
  QString CalculatorCaption = QStringLiteral("Calculator");
  QString CalculatorProgram = QStringLiteral("calc.exe");
  QString HelpFile;
  int Width = kTerMinWidth;
  int Height = kTerMinHeight;
  int SplitterWidth = 272;
  QString ProductWord;
  // The column of the user's private note; a column of the request table.
  QString NoteColumn = QStringLiteral("RQ_NOTE");
  bool ShowRestoreWindowsDialog = true;
  bool RestoreWindowsAtStart = true;
  // Seconds after which deleted requests are purged at load; 0 never.
  std::int32_t AutoDeleteAge = 0;
  bool AskBeforeDeleteRq = true;
  bool NewRqOnTop = false;
  QString KindWord;
  QString DefaultOwnElements;
  std::int32_t ForumId = 0;
  // The reference texts of the catalog panel's favourite and recent elements: read here,
  // given to the window's catalog panel, and taken back from it before a save.
  QString OwnElements;
  QString HotElements;
  // The window's catalog container keeps the lists while the user works; it hands their
  // reference texts over here before they are written. Unset: the texts as read.
  std::function<void(QString &ownElements, QString &hotElements)> OnTakeElements;

 private:
  void ReadMainSection(const TIniFile &ini, const QString &section);

  TBaseTerminal *terminal_;  // the owner
  QString programFolder_;
  QString dataFolder_;  // empty: the program's data folder
  bool saleAreaOnTop_ = false;
};

class TTarskTerminalOptions : public TTerminalOptions {
 public:
  using TTerminalOptions::TTerminalOptions;

  void ReadExtra(const TIniFile &ini) override;
  void WriteExtra(TIniFile &ini) override;

  // The width of the products filter panel.
  int ToolFilterWidth = 300;
};
