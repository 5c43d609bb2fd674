// TTerminalBridge: one terminal's request database of one user (REQUESTS, with the
// private notes, and INFOMSG, the last message numbers of its board), made from the
// script "SQL_TER_" + the upper-cased kind name. Every statement the terminal runs on the
// file is here, every value bound.
//
// Threads: a bridge is one connection and is used by one thread (it is opened so). The
// terminal's bridge belongs to the GUI thread; the loader opens a bridge of its own on the
// same file name once the terminal's has made and checked the file (SetWholeFileCheck false).
// The file keeps a write-ahead log, so the loader's long read and the GUI thread's writes
// do not wait for each other.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "core/base/UnitDbBridges.h"

class TBaseRequest;
class TMsgsIDStorage;

inline constexpr char kTerScriptPrefix[] = "SQL_TER_";
inline constexpr char kRequestsTable[] = "REQUESTS";

// The columns of REQUESTS by position, as "SELECT *" gives them and the INSERT takes them.
enum TRequestColumn : int {
  rcServerId,
  rcNumber,
  rcSenderId,
  rcOperation,
  rcAutoCalculate,
  rcReserved,
  rcToolId,
  rcTagsStr,
  rcDateBeg,
  rcRegion,
  rcTtl,
  rcStatus,
  rcErrorStr,
  rcPrice,
  rcPriceInValute,
  rcTarskVolume,
  rcComment,
  rcNote,
  rcContent,
  rcColumnCount
};
// Their names, in the same order.
const QStringList &RequestColumnNames();

class TTerminalBridge : public TADOSimpleBridge {
 public:
  explicit TTerminalBridge(const QString &fileName);
  ~TTerminalBridge() override;

  // The inherited open, then the message-number store on this file (INFOMSG made when
  // missing) and the write-ahead log. The result is the inherited open's.
  bool Open() override;

  TMsgsIDStorage &MsgsIDs() const { return *msgsIds_; }

  // The row of the request's identity; false with LastError "Не удалось удалить заявку ...".
  bool DeleteRequest(const TBaseRequest &request);
  // The newest entry time among the requests of these statuses; 0 when none.
  std::int32_t GetLastTime(const std::vector<std::int32_t> &statuses);
  // Requests of the old status whose entry time + lifetime lies before now get the new
  // status; the count changed, 0 on any error.
  int MarkExpired(std::int64_t now, std::int32_t oldStatus, std::int32_t newStatus);
  // Deleted requests (status 6) entered before the cut-off are removed; 0 on any error.
  int DeleteOldRequests(std::int64_t cutOff);
  // Every request of the status is removed; 0 on any error.
  int DeleteRequestsWithStatus(std::int32_t status);
  // The column (one of RequestColumnNames) of the request's row gets the text; false with
  // LastError "Не удалось изменить заметку заявки ..." (a column not of the table too).
  bool UpdateField(const TBaseRequest &request, const QString &value, const QString &column);
  // The row gets the request's status; true when a row changed, false on any error.
  bool UpdateStatus(const TBaseRequest &request);
  // The column of the row of that identity as text, into text; false (text unchanged)
  // when there is no such row or column.
  bool SelectField(std::int32_t serverId, std::int32_t number, QString &text,
                   const QString &column);
  // The stored XML content; empty when there is no row.
  QString GetContent(std::int32_t serverId, std::int32_t number);
  int CountRequests();
  // The row of the request as its kind gives it; false when nothing was stored, above all
  // when a request of that identity is stored already.
  bool StoreRequest(const TBaseRequest &request);
  // Runs "SELECT *" and hands each row to each, which returns false to stop. False with
  // LastError set when the statement failed; stopping is no failure.
  bool ReadRequests(const std::function<bool(const TBridgeSelect &row)> &each);

  // For the statistics: requests of the status entered after since, counted, and per
  // sender (sender id, count), the most active first.
  int CountRequestsSince(std::int32_t status, std::int64_t since);
  std::vector<std::pair<std::int32_t, int>> CountSendersSince(std::int32_t status,
                                                              std::int64_t since);

 private:
  bool IsRequestColumn(const QString &column) const;

  std::unique_ptr<TMsgsIDStorage> msgsIds_;  // freed before the bridge it is on
};
