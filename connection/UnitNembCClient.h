// The connection owner with one factory per kind of short-message job, so that the
// other subsystems send and fetch with one call.
#pragma once

#include <QByteArray>
#include <QString>

#include "connection/UnitClientContainer.h"
#include "connection/UnitShortMsgJobs.h"

class TNembCClient : public TClientContainer {
 public:
  using TClientContainer::TClientContainer;

  // Given to fetch jobs created without a completion.
  TCustomShortMsgJob::TDoneExEvent DefaultFetchDone;
  // Given to send and subscription jobs created without a completion.
  TIdJob::TDoneEvent DefaultSendDone;

  // Each builds its job, names it, and queues it: true when queued, false when the
  // job could not be built or queued (it is then freed).
  bool GetInfoN(std::int32_t typeWord, std::int32_t n, const QByteArray &data,
                const QString &jobName, TCustomShortMsgJob::TChunkEvent onChunk = {},
                std::int32_t userValue = 0, TCustomShortMsgJob::TDoneExEvent onDoneEx = {});
  bool GetInfoT(std::int32_t typeWord, std::int32_t startTime, const QString &jobName,
                TCustomShortMsgJob::TChunkEvent onChunk = {}, std::int32_t userValue = 0,
                TCustomShortMsgJob::TDoneExEvent onDoneEx = {});
  bool GetHistoryByTime(std::int32_t typeWord, std::int32_t startTime, const QString &jobName,
                        TCustomShortMsgJob::TChunkEvent onChunk = {}, std::int32_t userValue = 0,
                        TCustomShortMsgJob::TDoneExEvent onDoneEx = {},
                        TIdJob::TThreadDoneEvent onThreadDone = {});
  bool SendNemb(std::int32_t wordA, std::int32_t option, std::int32_t recipient,
                std::int32_t typeWord, const QByteArray &text, std::int32_t value,
                TIdJob::TDoneEvent onDone = {}, const QString &jobName = {});
  bool SendScrOnlineObj(std::uint8_t command, std::int32_t wordA, std::int32_t option,
                        std::int32_t typeWord, std::int32_t objectId, const QString &jobName,
                        TIdJob::TDoneEvent onDone = {});
  bool SendScrOnlineObjs(std::uint8_t command, const QByteArray &data, std::int32_t n,
                         const QString &jobName, TIdJob::TDoneEvent onDone = {});

 private:
  bool QueueTimeFetch(std::uint8_t command, std::int32_t typeWord, std::int32_t startTime,
                      const QString &jobName, TCustomShortMsgJob::TChunkEvent onChunk,
                      std::int32_t userValue, TCustomShortMsgJob::TDoneExEvent onDoneEx,
                      TIdJob::TThreadDoneEvent onThreadDone);
  bool Queue(std::unique_ptr<TIdJob> job, const QString &jobName);
  bool QueueFetch(std::unique_ptr<TCustomShortMsgJob> job, const QString &jobName,
                  std::int32_t userValue);
};
