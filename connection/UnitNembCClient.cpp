/*
 * Turns each call into a job object and hands it to the container's queue, filling in the name and
 * a default completion on the way. The public calls build the job inside a guard and pass it to
 * one of two helpers, one for sends and subscriptions, one for fetches, because the two kinds
 * report completion through different callbacks. A result of true means no more than queued; how
 * the exchange went is learned from the job's completion.
 */
#include "connection/UnitNembCClient.h"

#include "connection/UnitOvantProtocol.h"
#include "connection/UnitScrOnlineObjJobs.h"
#include "connection/UnitShortMsgFetchJobs.h"
#include "core/UnitErrorGuard.h"

// The default completion is copied into the job here, so changing DefaultSendDone later affects
// only jobs queued after that. The job must not be null.
bool TNembCClient::Queue(std::unique_ptr<TIdJob> job, const QString &jobName) {
  job->Description = jobName;
  if (!job->OnDone) job->OnDone = DefaultSendDone;
  return AddJob(std::move(job));  // refused: freed here
}

// Fetch jobs complete through OnDoneEx, so that is the callback checked and defaulted here; OnDone
// is left as the job's constructor set it.
bool TNembCClient::QueueFetch(std::unique_ptr<TCustomShortMsgJob> job, const QString &jobName,
                              std::int32_t userValue) {
  job->Description = jobName;
  job->UserValue = userValue;
  if (!job->OnDoneEx) job->OnDoneEx = DefaultFetchDone;
  return AddJob(std::move(job));
}

bool TNembCClient::GetInfoN(std::int32_t typeWord, std::int32_t n, const QByteArray &data,
                            const QString &jobName, TCustomShortMsgJob::TChunkEvent onChunk,
                            std::int32_t userValue, TCustomShortMsgJob::TDoneExEvent onDoneEx) {
  // A job that cannot be built or queued is no job: the caller hears false, the log why.
  return GuardedValue("TNembCClient.GetInfoN", false, [&] {
    // Built inside the guarded lambda, so an exception from the constructor also ends as false.
    // The callbacks are moved into the job, and the parameters are empty from here on.
    return QueueFetch(std::make_unique<TShortMsgJobNumb>(typeWord, n, data, std::move(onChunk),
                                                         std::move(onDoneEx)),
                      jobName, userValue);
  });
}

bool TNembCClient::GetInfoT(std::int32_t typeWord, std::int32_t startTime, const QString &jobName,
                            TCustomShortMsgJob::TChunkEvent onChunk, std::int32_t userValue,
                            TCustomShortMsgJob::TDoneExEvent onDoneEx) {
  // The empty last argument is the thread-side completion, which only GetHistoryByTime lets its
  // caller supply.
  return QueueTimeFetch(cmdGetInfoT, typeWord, startTime, jobName, std::move(onChunk), userValue,
                        std::move(onDoneEx), {});
}

bool TNembCClient::GetHistoryByTime(std::int32_t typeWord, std::int32_t startTime,
                                    const QString &jobName, TCustomShortMsgJob::TChunkEvent onChunk,
                                    std::int32_t userValue,
                                    TCustomShortMsgJob::TDoneExEvent onDoneEx,
                                    TIdJob::TThreadDoneEvent onThreadDone) {
  return QueueTimeFetch(cmdGetHistoryByTime, typeWord, startTime, jobName, std::move(onChunk),
                        userValue, std::move(onDoneEx), std::move(onThreadDone));
}

// Both time-based fetches use the same job class and differ in the command byte and the optional
// thread-side completion.
bool TNembCClient::QueueTimeFetch(std::uint8_t command, std::int32_t typeWord,
                                  std::int32_t startTime, const QString &jobName,
                                  TCustomShortMsgJob::TChunkEvent onChunk, std::int32_t userValue,
                                  TCustomShortMsgJob::TDoneExEvent onDoneEx,
                                  TIdJob::TThreadDoneEvent onThreadDone) {
  return GuardedValue("TNembCClient.QueueTimeFetch", false, [&] {
    auto job = std::make_unique<TShortMsgJobTime>(typeWord, startTime, std::move(onChunk),
                                                  std::move(onDoneEx));
    // Command and OnThreadDone must be set before queueing: once queued, the job may be picked up
    // by a connection thread, and the pointer here is given away.
    job->Command = command;
    job->OnThreadDone = std::move(onThreadDone);
    return QueueFetch(std::move(job), jobName, userValue);
  });
}

bool TNembCClient::SendNemb(std::int32_t wordA, std::int32_t option, std::int32_t recipient,
                            std::int32_t typeWord, const QByteArray &text, std::int32_t value,
                            TIdJob::TDoneEvent onDone, const QString &jobName) {
  // The lambda captures by reference, which holds because its result is what this call returns: it
  // has run by then.
  return GuardedValue("TNembCClient.SendNemb", false, [&] {
    return Queue(std::make_unique<TSNembJob>(wordA, option, recipient, typeWord, text, value,
                                             std::move(onDone)),
                 jobName);
  });
}

// The command is the caller's choice and goes to the job unchecked, so one method serves every
// command that has this layout.
bool TNembCClient::SendScrOnlineObj(std::uint8_t command, std::int32_t wordA, std::int32_t option,
                                    std::int32_t typeWord, std::int32_t objectId,
                                    const QString &jobName, TIdJob::TDoneEvent onDone) {
  return GuardedValue("TNembCClient.SendScrOnlineObj", false, [&] {
    return Queue(std::make_unique<TSScrOnlineObj>(command, wordA, option, typeWord, objectId,
                                                  std::move(onDone)),
                 jobName);
  });
}

// The variant for several objects: data holds them packed and n goes along with it. Nothing here
// compares the two, so the caller must keep them consistent.
bool TNembCClient::SendScrOnlineObjs(std::uint8_t command, const QByteArray &data, std::int32_t n,
                                     const QString &jobName, TIdJob::TDoneEvent onDone) {
  return GuardedValue("TNembCClient.SendScrOnlineObjs", false, [&] {
    return Queue(std::make_unique<TSScrOnlineObjs>(command, data, n, std::move(onDone)), jobName);
  });
}
