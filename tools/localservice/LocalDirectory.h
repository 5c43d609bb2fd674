// The demo directory the local service hands out: organisations, their sections, a
// dozen traders with their presence and the forum boards, as the catalog change records
// the service sends, numbered once so that fetches by time and by numbers agree across
// runs.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <utility>
#include <vector>

#include "tests/peers/MessageServerPeer.h"

// The service's own sender of directory changes, and its server id.
inline constexpr std::int32_t kServiceSender = 101;
inline constexpr std::int32_t kLocalServerId = 1;
// The one directory group the service serves.
inline constexpr std::int32_t kDirectoryType = 300;

struct TDemoPerson {
  std::int32_t Id;
  const char *Name;
  std::int32_t Org, Section;
  const char *Position;
  const char *Presence;  // the status key shown while nobody signs in as him; null: offline
  const char *Login;     // an account of the service; null: none
};

// Every person of the directory, the answering contact included.
const std::vector<TDemoPerson> &DemoPeople();
// The contact that answers every message it receives.
inline constexpr std::int32_t kEchoContactID = 20100;

class TLocalDirectory {
 public:
  // With a SIP registrar ("host:port"), the server list setting names it.
  explicit TLocalDirectory(const QString &sipHost = {});

  // Announces the build as the newest, downloadable at the address (the version check).
  void AddControlVersion(std::int32_t build, const QString &url);

  std::int32_t TypeWord() const;
  // The records newer than the time.
  std::vector<PeerUnits::Message> SinceTime(std::int32_t startTime) const;
  // The records beyond the last number the client holds of each server (all of a server
  // it does not name).
  std::vector<PeerUnits::Message> SinceNumbers(
      const std::vector<std::pair<std::int32_t, std::int32_t>> &known) const;
  // The demo presence of a person; empty when offline or unknown.
  QByteArray Presence(std::int32_t id) const;

 private:
  std::vector<PeerUnits::Message> records_;
};
