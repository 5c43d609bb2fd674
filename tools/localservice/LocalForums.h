// The local service's forum boards: three boards of the demo directory (one with important
// notices, one for the holders of a right the demo user lacks), a few dozen notices of the
// demo traders dated back from the service's start, a new notice of theirs now and then,
// and the read-mark records each user's installations exchange.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "tests/peers/MessageServerPeer.h"

struct TDemoBoard {
  std::int32_t Id;  // the element of the forums catalog
  const char *Caption;
  std::int32_t MsgType;  // the notices' sub-type
  const char *Content;   // the element's content beyond the message type
};

const std::vector<TDemoBoard> &DemoBoards();
// The right the last board asks for (its content names it); the service's accounts have
// it, the demo user not.
inline constexpr char kAnalyticsRight[] = "analytics";
// The boards' own notices come from a server id of their own, numbered once so that a
// later run serves the same; the notices of a run are numbered by the service's counter.
inline constexpr std::int32_t kBoardServerId = 2;

class TLocalForums {
 public:
  // startTime: the service's start, that the fixed notices are dated back from.
  explicit TLocalForums(std::int32_t startTime);

  // The board whose notices have this type word; null for any other.
  const TDemoBoard *BoardOf(std::int32_t typeWord) const;
  static std::int32_t TypeWord(const TDemoBoard &board);

  // A board's notices from the time on, or beyond the last number the client holds of
  // each server (all of a server it does not name).
  std::vector<PeerUnits::Message> SinceTime(std::int32_t typeWord, std::int32_t time);
  std::vector<PeerUnits::Message> SinceNumbers(
      std::int32_t typeWord, const std::vector<std::pair<std::int32_t, std::int32_t>> &known);
  // A new notice of a demo trader in turn, kept with the board's notices.
  PeerUnits::Message NextNotice(std::int32_t number, std::int32_t date);

  // A notice or a deletion a user sent to a board (an edit and a renewal are a notice and
  // a deletion): kept with the board's notices, so that a later fetch brings it, and
  // answered with the message the board's other subscribers are pushed. False for a body
  // that is none of these or names another board.
  bool Post(const PeerUnits::Message &sent, PeerUnits::Message &relay);

  // The read-mark records of one user, kept for the run.
  void KeepMarks(std::int32_t user, const PeerUnits::Message &record);
  std::vector<PeerUnits::Message> Marks(std::int32_t user, std::int32_t since);

 private:
  std::mutex mutex_;  // guards everything below: the sessions' threads and the pusher
  std::vector<PeerUnits::Message> notices_;
  std::map<std::int32_t, std::vector<PeerUnits::Message>> marks_;
  std::size_t next_ = 0;  // the next of the run's notices
};
