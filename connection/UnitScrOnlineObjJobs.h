// TSScrOnlineObj and TSScrOnlineObjs, requests about server-stored objects and
// subscriptions, each answered by one confirmation: fetch, subscribe and unsubscribe
// one object, and the group request that carries a caller's data block.
#pragma once

#include "connection/UnitShortMsgJobs.h"

class TSScrOnlineObj : public TOnlineJob {
 public:
  // command: cmdFetchPM, cmdSubscribePM or cmdUnSubscribePM.
  TSScrOnlineObj(std::uint8_t command, std::int32_t wordA, std::int32_t option,
                 std::int32_t typeWord, std::int32_t objectId, TDoneEvent onDone = {});
};

class TSScrOnlineObjs : public TOnlineJob {
 public:
  // command: cmdSubscribe3; the first n bytes of data follow the three leading words.
  TSScrOnlineObjs(std::uint8_t command, const QByteArray &data, std::int32_t n,
                  TDoneEvent onDone = {});
};
