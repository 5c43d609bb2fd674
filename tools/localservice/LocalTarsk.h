// The local service's market board (board 302): a few hundred requests of the demo traders
// over the demo products, bases and regions, buy and sell, dated back from the service's
// start; now and then a demo trader posts a request or withdraws one of his; and what the
// signed-in users post and withdraw, kept for the terminals that fetch later.
#pragma once

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "tests/peers/MessageServerPeer.h"

inline constexpr std::int32_t kTarskBoard = 302;
// The fixed requests come from a server id of their own, numbered once so that a later run
// serves the same; those of a run are numbered by the service's counter.
inline constexpr std::int32_t kTarskServerId = 3;
inline constexpr int kTarskFixedRequests = 300;

class CatalogMessageBuilder;
// The directory's catalogs of the market: the products with their properties and the
// bases the board's requests name, without which no request can be written.
void AddTarskCatalogs(CatalogMessageBuilder &records);

class TLocalTarsk {
 public:
  explicit TLocalTarsk(std::int32_t startTime);

  static std::int32_t TypeWord();
  // From the time on, or beyond the last number the client holds of each server.
  std::vector<PeerUnits::Message> SinceTime(std::int32_t time);
  std::vector<PeerUnits::Message> SinceNumbers(
      const std::vector<std::pair<std::int32_t, std::int32_t>> &known);
  // A demo trader in turn posts a new request or withdraws one of his own still standing.
  PeerUnits::Message NextEvent(std::int32_t number, std::int32_t date);
  // A user's post or withdrawal as the service numbered it.
  void Keep(const PeerUnits::Message &m);

 private:
  std::mutex mutex_;  // guards everything below: the sessions' threads and the poster
  std::vector<PeerUnits::Message> messages_;
  struct TStanding {
    std::int32_t Trader, ServerId, Number;
  };
  std::vector<TStanding> standing_;  // the demo traders' requests not withdrawn
  int step_ = 0;
};
