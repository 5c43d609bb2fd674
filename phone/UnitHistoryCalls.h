// THistoryCalls: the soft-phone's call history, one row of SIPCALLS in the user's history
// database per finished call. It writes the rows, marks them deleted or cleared for the
// synchroniser to settle with the user's other installations, binds numbers that the
// phone book learns later to its contacts, and is the list model the phone window shows
// (newest call first, rows awaiting deletion hidden). It does not own the database.
//
// Row state (SC_SYNCSTATE): 1 new --confirmed--> 0 in step; 0/1 --DeleteCall--> 2;
// any --ClearHistory--> 3; 2 and 3 are hidden and go once the server confirms.
#pragma once

#include <QAbstractTableModel>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class TADOSimpleBridge;
class TBaseCatalogClient;
class TBaseElement;

class THistoryCalls : public QAbstractTableModel {
 public:
  enum TColumn { kMargin, kKind, kTime, kDate, kParty, kNumber, kDuration, kColumnCount };
  // The frame of the strip "PHONE_TUBES" that column 1 shows.
  static constexpr int ImageIndexRole = Qt::UserRole + 1;
  // True for the cells drawn bold.
  static constexpr int BoldRole = Qt::UserRole + 2;
  static constexpr int CallIdRole = Qt::UserRole + 3;
  // Subtracted from the clock's seconds to make a call id.
  static constexpr std::int64_t kIdEpoch = 1257022800;

  explicit THistoryCalls(QObject *parent = nullptr);
  ~THistoryCalls() override;

  TADOSimpleBridge *Database() const { return database_; }
  void SetDatabase(TADOSimpleBridge *database);
  // Where the captions of bound rows come from; not owned, none: the captions stored.
  void SetCatalogClient(TBaseCatalogClient *client) { catalogClient_ = client; }
  bool Active() const { return active_; }
  void SetActive(bool active);
  // Reads the rows again, keeping the selection on its call where it still shows.
  void Refresh();

  // Writes one finished call: times in UTC seconds, element the directory's or phone
  // book's party when the caller knew it. False when no row was written.
  bool AddCall(const QString &remoteAddress, int status, std::int64_t endTime,
               std::int64_t answerTime, bool outgoing, TBaseElement *element);
  // Binds the rows of numbers not yet bound to an element to the contact the phone book
  // now has for them; the rows changed.
  int ResolveNames();
  // The selected row goes (hidden now, removed once the server confirms).
  bool DeleteSelected();
  // Every row goes; the rows changed.
  int ClearHistory();
  std::int32_t ReadMaxId() const;

  // The next call id: the local clock's seconds since kIdEpoch with a random part that
  // keeps the user's installations apart, above every id handed out or stored.
  std::int32_t NewCallId();
  std::int32_t NewCallIdAt(std::int64_t localSeconds, std::uint32_t randomPart);
  std::int32_t LastId() const { return lastId_; }

  // The view's focused row (-1: none) becomes the selection.
  void SetFocusedRow(int row);
  int FocusedRow() const;
  std::int32_t SelectedId() const { return selectedId_; }
  std::int32_t SelectedElementId() const { return selectedElementId_; }
  std::int32_t SelectedCatalogId() const { return selectedCatalogId_; }
  const QString &SelectedNumber() const { return selectedNumber_; }
  TBaseElement *SelectedElement() const { return selectedElement_; }

  // The clock the texts "Сегодня" and the call ids read; tests set it (UTC seconds).
  std::function<std::int64_t()> Clock;

  // QAbstractTableModel
  int rowCount(const QModelIndex &parent = QModelIndex()) const override;
  int columnCount(const QModelIndex &parent = QModelIndex()) const override;
  QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  // The text of a cell of a row as the list shows it.
  struct TCallRow {
    std::int32_t Id = 0, ElementId = 0, CatalogId = 0, Out = 0, Status = 0, Date = 0, Duration = 0;
    QString Name, Number;
  };
  QString CellText(const TCallRow &row, int column) const;
  static QString DurationText(const TCallRow &row);

 private:
  bool DatabaseOpen() const;
  void ClearSelection();
  void Changed();
  std::int64_t NowUtc() const;

  TADOSimpleBridge *database_ = nullptr;       // not owned
  TBaseCatalogClient *catalogClient_ = nullptr;  // not owned
  bool active_ = false;
  std::vector<TCallRow> rows_;
  std::int32_t lastId_ = 0;
  std::int32_t selectedId_ = -1;
  std::int32_t selectedElementId_ = 0;
  std::int32_t selectedCatalogId_ = 0;
  QString selectedNumber_;
  TBaseElement *selectedElement_ = nullptr;  // not owned
};

// The last seven characters of the number before its extension ("#"): what callers match on.
QString CallNumber7(const QString &number);
