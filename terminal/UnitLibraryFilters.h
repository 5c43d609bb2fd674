// TLibraryFilters: the user's saved filter sets of one terminal, each a caption, the view
// kind it was saved from and the view's state lines, kept in the user folder's
// "<kind>groupfilters.ini". The library owns its sets and each set's menu item; the
// terminal makes and refreshes the menu items through OnPrepare. Every change is written
// to the file at once.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TLibraryFilters;
class TTerminalOptions;

inline constexpr char kLibraryFileSuffix[] = "groupfilters.ini";
inline constexpr char kLibraryUnknownCaption[] = "UNKNOWN";

// The library file of the options' kind in the user folder.
QString FilterLibraryFile(const TTerminalOptions &options);

// The sign-in's read: the library forgets the previous user's sets and reads the file of
// the options' user.
void LoadFilterLibrary(TLibraryFilters &library, const TTerminalOptions &options);

class TLibFilter {
 public:
  TLibFilter(TLibraryFilters *library, QStringList stateLines, QString caption,
             std::uint8_t viewKind);
  ~TLibFilter();
  TLibFilter(const TLibFilter &) = delete;
  TLibFilter &operator=(const TLibFilter &) = delete;

  TLibraryFilters *Library() const { return library_; }
  // The view's state lines: a filter name, "=" and its state each.
  QStringList StateLines;
  QString Caption;
  std::uint8_t ViewKind = 0;
  // The item of the terminal window's filters menu that opens a view with this set; made
  // by the terminal, freed with the set or when the menu is rebuilt.
  std::unique_ptr<QObject> MenuItem;

 private:
  TLibraryFilters *library_;  // the owner; none for a set of no library
};

class TLibraryFilters {
 public:
  // Makes or refreshes the set's menu item (its caption); set by the terminal.
  using TPrepareEvent = std::function<void(TLibFilter *item)>;

  explicit TLibraryFilters(QString fileName = {});
  ~TLibraryFilters();
  TLibraryFilters(const TLibraryFilters &) = delete;
  TLibraryFilters &operator=(const TLibraryFilters &) = delete;

  const QString &FileName() const { return fileName_; }
  // The file of the current user; the sets are not touched.
  void SetFileName(const QString &fileName) { fileName_ = fileName; }

  // The sets of the file, after the ones held (a missing file adds none).
  void Load();
  // The whole file anew; throws EIniFileException when it cannot be written.
  void Save();
  // Appends the set and saves; the new set.
  TLibFilter *Add(const QString &caption, const QString &stateText, std::uint8_t viewKind);
  // A set of that caption is replaced: the view's lines and kind become a new set (the
  // view keeps the set returned).
  TLibFilter *SaveFilterSet(const QString &caption, const QStringList &stateLines,
                            std::uint8_t viewKind);
  // Another set of the new caption is dropped; nothing when the caption is unchanged.
  void Rename(const QString &caption, TLibFilter *item);
  void Delete(int index);
  // Out-of-range indexes change nothing.
  void Move(int from, int to);
  // By caption, as the desktop's language orders them.
  void Sort();
  // The base when no set has it, else the base, " №" and the first number from 2 that
  // no set has.
  QString UniqueCaption(const QString &base) const;
  // Exact and case-sensitive; none when absent.
  TLibFilter *FindByCaption(const QString &caption) const;
  int IndexOf(const TLibFilter *item) const;
  TLibFilter *Items(int index) const { return items_.at(size_t(index)).get(); }
  int Count() const { return int(items_.size()); }
  // Every set and menu item freed (the user changed); the file stays.
  void Clear();

  TPrepareEvent OnPrepare;
  std::function<void()> OnChange;

 private:
  friend class TLibFilter;

  TLibFilter *AddLines(const QString &caption, QStringList stateLines, std::uint8_t viewKind);
  void Prepare(TLibFilter *item);
  // Every menu item made again, so that the menu follows the list's order.
  void PrepareAll();
  void RemoveAt(int index);
  void Changed();

  QString fileName_;
  std::vector<std::unique_ptr<TLibFilter>> items_;
};
