/*
 * Holds named filter sets in memory in menu order and mirrors them to an ini file. Loading turns
 * each section into a set, whose constructor asks the OnPrepare handler for a menu item. Edits
 * change the list first and then rewrite the whole file, which ends by calling OnChange. Sets are
 * addressed by position, pointer or caption, and a pointer is good only until its set is removed,
 * replaced or cleared.
 */
#include "terminal/UnitLibraryFilters.h"

#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>

#include "core/SDK/IniFiles.h"
#include "core/base/UnitStrUtils.h"
#include "terminal/UnitTerminalOptions.h"

namespace {

const QString kMainSection = QStringLiteral("MAIN");
const QString kCountKey = QStringLiteral("GroupsCount");
const QString kCaptionKey = QStringLiteral("Caption");
const QString kKindKey = QStringLiteral("DefFilter");
// More sets than anybody keeps by hand: a damaged count must not make us read forever.
constexpr int kMaxSets = 10000;

// Sections count from 0 and are renumbered at every save, so the order in the file is the order of
// the list.
QString SectionName(int index) {
  return QStringLiteral("FILTER%1").arg(index);
}

// A line break would split one entry of the file into several.
QString OneLine(QString text) {
  // The pair goes first, so that "a\r\nb" becomes "a b" with one space, not two.
  text.replace(QLatin1String("\r\n"), QLatin1String(" "));
  text.replace(u'\r', u' ');
  text.replace(u'\n', u' ');
  return text;
}

bool IsHeaderLine(const QString &line) {
  const QString name = line.section(u'=', 0, 0).trimmed();
  return name.compare(kCaptionKey, Qt::CaseInsensitive) == 0 ||
         name.compare(kKindKey, Qt::CaseInsensitive) == 0;
}

[[noreturn]] void WriteFailed(const QString &fileName) {
  throw EIniFileException(
      QStringLiteral("Не удалось записать библиотеку фильтров \"%1\"").arg(fileName));
}

}  // namespace

QString FilterLibraryFile(const TTerminalOptions &options) {
  // The parts are joined as they are; no path separator is put between folder and kind name.
  return options.GetUserFolder() + options.GetKindName() + QLatin1String(kLibraryFileSuffix);
}

void LoadFilterLibrary(TLibraryFilters &library, const TTerminalOptions &options) {
  // Load() appends, so the old sets must go first, and the file name must be set before it reads.
  // OnChange is called twice on the way, first with an empty list.
  library.Clear();
  library.SetFileName(FilterLibraryFile(options));
  library.Load();
}

TLibFilter::TLibFilter(TLibraryFilters *library, QStringList stateLines, QString caption,
                       std::uint8_t viewKind)
    : StateLines(std::move(stateLines)),
      Caption(std::move(caption)),
      ViewKind(viewKind),
      library_(library) {
  // Runs after the members are filled, so the handler can read the caption and kind. The set is
  // not in the library's list yet: IndexOf() gives -1 for it here.
  if (library_) library_->Prepare(this);
}

TLibFilter::~TLibFilter() = default;

TLibraryFilters::TLibraryFilters(QString fileName) : fileName_(std::move(fileName)) {}

TLibraryFilters::~TLibraryFilters() = default;

void TLibraryFilters::Prepare(TLibFilter *item) {
  if (OnPrepare) OnPrepare(item);
}

void TLibraryFilters::PrepareAll() {
  // All old menu items are freed before the first new one is made, so the handler meets sets
  // without an item and builds them in list order.
  for (const auto &item : items_) item->MenuItem.reset();
  for (const auto &item : items_) Prepare(item.get());
}

void TLibraryFilters::Changed() {
  if (OnChange) OnChange();
}

void TLibraryFilters::Load() {
  if (!fileName_.isEmpty()) {
    const TIniFile ini(fileName_);
    const int count = std::clamp(ini.ReadInteger(kMainSection, kCountKey, 0), 0, kMaxSets);
    for (int i = 0; i < count; ++i) {
      const QString section = SectionName(i);
      // A count beyond the sections written (a damaged file) makes no empty sets.
      if (!ini.SectionExists(section)) continue;
      const QString caption =
          ini.ReadString(section, kCaptionKey, QString::fromUtf8(kLibraryUnknownCaption));
      // Clamped before the narrowing to a byte: 300 becomes 255 rather than wrapping to 44.
      const int kind = std::clamp(ini.ReadInteger(section, kKindKey, 0), 0, 255);
      QStringList lines = ini.ReadSectionValues(section);
      // The caption and kind lead the section; a section written without them keeps
      // every line as a state line.
      for (int drop = 0; drop < 2 && !lines.isEmpty() && IsHeaderLine(lines.first()); ++drop)
        lines.removeFirst();
      items_.push_back(
          std::make_unique<TLibFilter>(this, std::move(lines), caption, std::uint8_t(kind)));
    }
  }
  // Reported even when nothing was read, so that the menu also follows an empty library.
  Changed();
}

// Callers change the list before saving. When this throws, the change stays in memory and OnChange
// is not called.
void TLibraryFilters::Save() {
  const QString eol = QStringLiteral("\r\n");
  QString text = QStringLiteral("[Main]") + eol + kCountKey + u'=' + QString::number(Count()) + eol;
  for (int i = 0; i < Count(); ++i) {
    const TLibFilter &item = *items_[size_t(i)];
    text += u'[' + SectionName(i) + u']' + eol;
    text += kCaptionKey + u'=' + OneLine(item.Caption) + eol;
    text += kKindKey + u'=' + QString::number(item.ViewKind) + eol;
    for (const QString &line : item.StateLines) text += OneLine(line) + eol;
  }
  if (fileName_.isEmpty()) WriteFailed(fileName_);
  // Written aside and renamed over the old file, so that a failed write loses no set.
  QSaveFile file(fileName_);
  // Lets the save go on where no temporary file can be created in the folder but the file itself
  // can be written; it is then written in place.
  file.setDirectWriteFallback(true);
  // Encoded once beforehand, so that the count of bytes written is compared with the encoded size,
  // not the number of characters.
  const QByteArray bytes = WideToAnsi1251(text);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    WriteFailed(fileName_);
  Changed();
}

TLibFilter *TLibraryFilters::Add(const QString &caption, const QString &stateText,
                                 std::uint8_t viewKind) {
  // Empty lines are dropped, and any of the three line endings separates state lines.
  return AddLines(caption,
                  stateText.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")),
                                  Qt::SkipEmptyParts),
                  viewKind);
}

TLibFilter *TLibraryFilters::AddLines(const QString &caption, QStringList stateLines,
                                      std::uint8_t viewKind) {
  items_.push_back(std::make_unique<TLibFilter>(this, std::move(stateLines), caption, viewKind));
  TLibFilter *item = items_.back().get();
  Save();
  return item;
}

TLibFilter *TLibraryFilters::SaveFilterSet(const QString &caption, const QStringList &stateLines,
                                           std::uint8_t viewKind) {
  // The old set is freed here, before the arguments are used again, so neither may refer into it.
  // The replacement goes to the end of the list, and the file is written once, by AddLines().
  if (TLibFilter *old = FindByCaption(caption)) RemoveAt(IndexOf(old));
  // Line by line: a line break inside one state line must not make two of it.
  return AddLines(caption, stateLines, viewKind);
}

void TLibraryFilters::Rename(const QString &caption, TLibFilter *item) {
  if (!item || item->Caption == caption) return;
  // Runs from the back, so that a removal does not shift the indexes still to be visited.
  for (int i = Count() - 1; i >= 0; --i)
    if (items_[size_t(i)].get() != item && items_[size_t(i)]->Caption == caption) RemoveAt(i);
  item->Caption = caption;
  Prepare(item);
  Save();
}

// Frees the set together with its menu item but writes nothing; the caller saves.
void TLibraryFilters::RemoveAt(int index) {
  if (index < 0 || index >= Count()) return;
  items_.erase(items_.begin() + index);
}

void TLibraryFilters::Delete(int index) {
  // Checked here as well, so that a bad index does not cause a needless rewrite of the file.
  if (index < 0 || index >= Count()) return;
  RemoveAt(index);
  Save();
}

void TLibraryFilters::Move(int from, int to) {
  if (from < 0 || from >= Count() || to < 0 || to >= Count() || from == to) return;
  std::unique_ptr<TLibFilter> item = std::move(items_[size_t(from)]);
  items_.erase(items_.begin() + from);
  // The target index counts in the list without the item, so the set ends up exactly at it: moving
  // 0 to 2 in A B C D gives B C A D.
  items_.insert(items_.begin() + to, std::move(item));
  PrepareAll();
  Save();
}

void TLibraryFilters::Sort() {
  // Stable, so sets whose captions compare equal keep their order.
  std::stable_sort(items_.begin(), items_.end(), [](const auto &a, const auto &b) {
    return QString::localeAwareCompare(a->Caption, b->Caption) < 0;
  });
  PrepareAll();
  Save();
}

QString TLibraryFilters::UniqueCaption(const QString &base) const {
  if (!FindByCaption(base)) return base;
  // Fills gaps: with "A" and "A №3" taken, base "A" gives "A №2". It ends because the list is
  // finite.
  for (int n = 2;; ++n) {
    const QString caption = base + QStringLiteral(" №") + QString::number(n);
    if (!FindByCaption(caption)) return caption;
  }
}

TLibFilter *TLibraryFilters::FindByCaption(const QString &caption) const {
  for (const auto &item : items_)
    if (item->Caption == caption) return item.get();
  return nullptr;
}

int TLibraryFilters::IndexOf(const TLibFilter *item) const {
  for (int i = 0; i < Count(); ++i)
    if (items_[size_t(i)].get() == item) return i;
  return -1;
}

void TLibraryFilters::Clear() {
  items_.clear();
  Changed();
}
