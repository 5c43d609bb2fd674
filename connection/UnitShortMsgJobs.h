// TOnlineJob, TSNembJob, TRNembJob and TCustomShortMsgJob, the short-message jobs the
// framework itself needs: the send of one message and its confirmation, a message the
// server pushed, and the fetch of stored messages in acknowledged chunks with the
// records it yields.
#pragma once

#include <QByteArray>
#include <memory>
#include <vector>

#include "connection/UnitJobs.h"
#include "connection/UnitOvantProtocol.h"

class TOvantMsgStream;

// A request answered by one confirmation (cmdCNemb).
class TOnlineJob : public TJob {
 public:
  using TJob::TJob;

  std::int32_t WordA = 0;
  std::int32_t WordB = 0;
  std::int32_t ServerId = 0;
  std::int32_t Number = 0;
  std::int32_t TypeWord = 0;
  std::int32_t Date = 0;
  QByteArray Text;  // code page 1251 as on the wire
  QByteArray Body;  // what follows the command byte
  std::int32_t Peer = 0;
  bool Compressible = false;

  // UTF-8 text with a byte-order mark becomes code page 1251; other text stays.
  void DecodeText();

  void GetDescription(QString &text) const override;
  void Execute(TIdBaseClient &client) override;
};

class TSNembJob : public TOnlineJob {
 public:
  // Builds the 28-byte header and the text; a body that cannot be built (beyond the
  // wire limit) fails the job when it runs.
  TSNembJob(std::int32_t wordA, std::int32_t option, std::int32_t recipient, std::int32_t typeWord,
            const QByteArray &text, std::int32_t value, TDoneEvent onDone = {});
  // The same with a composed body as the text.
  static std::unique_ptr<TSNembJob> CreateFromStream(std::int32_t wordA, std::int32_t value,
                                                     const TOvantMsgStream &stream,
                                                     std::int32_t recipient, std::int32_t typeWord,
                                                     std::int32_t option, TDoneEvent onDone = {});

  std::int32_t Value = 0;

  void Execute(TIdBaseClient &client) override;

 private:
  bool bodyBuilt_ = true;
};

class TRNembJob : public TOnlineJob {
 public:
  TRNembJob() = default;

  std::int32_t Value = 0;
  std::int32_t MessageType = 0;
  bool AutoAcknowledge = true;

  // Reads the pushed body when not yet read, then acknowledges when asked to.
  void Execute(TIdBaseClient &client) override;
  // Reads the length word and body after cmdRNemb; false (with the format error
  // set) when the body does not inflate or is shorter than its header.
  bool ReadBody(TIdBaseClient &client);
  void Acknowledge(TIdBaseClient &client);
};

// One record of a fetch result: the received header's six words and the text.
struct TCustomShortMsgInfo : RcvNembHeader {
  QByteArray Text;
};

// A fetch of stored short messages: the reply comes in chunks of records, each
// acknowledged with cmdOK, and ends with cmdOK.
class TCustomShortMsgJob : public TJob {
 public:
  // The completion of a fetch; a completion that keeps the job moves it out of the
  // pointer, what it leaves there is freed after it.
  using TDoneExEvent = std::function<void(std::unique_ptr<TCustomShortMsgJob> &job)>;
  using TChunkEvent = std::function<void(TCustomShortMsgJob *job)>;

  TCustomShortMsgJob(std::uint8_t command, const QByteArray &requestBody, TChunkEvent onChunk = {},
                     TDoneExEvent onDoneEx = {});

  QByteArray RequestBody;
  QByteArray Result;
  std::int32_t UserValue = 0;
  TDoneExEvent OnDoneEx;
  TChunkEvent OnChunk;

  qsizetype GetDataSize() const { return Result.size(); }
  // Appends the result's records in order; stops at the first that does not fit.
  void ExtractInfos(std::vector<std::unique_ptr<TCustomShortMsgInfo>> &list) const;

  // A chunk that does not inflate fails the job and raises TFormatException, as the
  // rest of the fetch may still be on its way.
  void Execute(TIdBaseClient &client) override;
};
