// Exchanges of the short-message jobs.
#include "connection/UnitShortMsgJobs.h"

#include "connection/UnitConnectionExceptions.h"
#include "connection/UnitIdBaseClient.h"
#include "connection/UnitOvantMsgStream.h"
#include "connection/UnitOvantProtocol.h"
#include "core/base/UnitStrUtils.h"

namespace {

// A push that arrives ahead of a reply is read at once and queued; its acknowledgement
// goes out when the queue runs it, after the exchange it interrupted.
std::unique_ptr<TCustomJob> ReadPushedAheadOfReply(TIdBaseClient &client) {
  auto pushed = std::make_unique<TRNembJob>();
  pushed->AutoAcknowledge = false;
  // Marks the job as cmdRNemb, by which Execute later knows that the body is already off the
  // socket and only the acknowledgement is left.
  pushed->ReadBody(client);
  return pushed;
}

// The constant exists for its initializer, which registers the reader during static
// initialization; the comma expression just supplies the value true.
[[maybe_unused]] const bool kPushedReaderRegistered =
    (SetPushedMessageReader(&ReadPushedAheadOfReply), true);

}  // namespace

void TOnlineJob::GetDescription(QString &text) const {
  TJob::GetDescription(text);
  text += QStringLiteral(" type=%1").arg(TypeWord);
}

void TOnlineJob::DecodeText() {
  Text = DecodeUtf8WithBom(Text);
}

// Sends the body and waits for one confirmation, whose words then replace the job's own request
// values.
void TOnlineJob::Execute(TIdBaseClient &client) {
  TJob::Execute(client);
  // Ends with no exchange and no error, so a job that could not build its body must report that
  // itself, as TSNembJob does.
  if (Body.isEmpty() || Command == 0) return;
  QString description;
  // The text is built only when it will be logged.
  if (client.LogWanted()) GetDescription(description);
  if (Compressible) {
    client.SendCompressible(Command, Body, description);
  } else {
    client.SendCmdData(Command, Body, description);
  }
  if (CheckReply(client, client.ReadCmd(), cmdCNemb)) return;
  const NembConfirmation c = NembConfirmation::FromBytes(
      client.ReadBytes(kNembConfirmationSize, QStringLiteral(" confirmation")));
  WordA = c.WordA;
  WordB = c.WordB;
  // The third word has two meanings: for a sent message it is the date and TypeWord keeps the
  // requested value; for other commands it is the type word.
  if (Command == cmdSNemb) {
    Date = c.WordC;
  } else {
    TypeWord = c.WordC;
  }
  ServerId = c.ServerId;
  Number = c.Number;
  // Checked last, so the confirmed numbers are in the job even when the server reports an error.
  if (c.ErrorCode != 0) SetError(esServer, c.ErrorCode);
}

TSNembJob::TSNembJob(std::int32_t wordA, std::int32_t option, std::int32_t recipient,
                     std::int32_t typeWord, const QByteArray &text, std::int32_t value,
                     TDoneEvent onDone)
    : TOnlineJob(std::move(onDone)), Value(value) {
  Command = cmdSNemb;
  WordA = wordA;
  WordB = option;
  Peer = recipient;
  TypeWord = typeWord;
  Text = text;
  Compressible = true;
  // The header size is taken off the limit, so that header and text together stay within
  // kMaxWireLength. Over it, Body stays empty and Execute reports the failure.
  if (text.size() > kMaxWireLength - kSentNembHeaderSize) {
    bodyBuilt_ = false;
    return;
  }
  SentNembHeader h;
  // Counts the text plus the header of a received message, not the header built here; readers
  // subtract the same size to get the text length.
  h.Length = static_cast<std::int32_t>(text.size() + kRcvNembHeaderSize);
  h.WordA = wordA;
  h.Option = option;
  h.Recipient = recipient;
  h.TypeWord = typeWord;
  h.Value = value;
  Body = h.ToBytes() + text;
}

std::unique_ptr<TSNembJob> TSNembJob::CreateFromStream(std::int32_t wordA, std::int32_t value,
                                                       const TOvantMsgStream &stream,
                                                       std::int32_t recipient,
                                                       std::int32_t typeWord, std::int32_t option,
                                                       TDoneEvent onDone) {
  // The order here differs from this function's own parameters: option moves to second place and
  // value to the end. All are 32-bit integers, so a swap would compile unnoticed.
  return std::make_unique<TSNembJob>(wordA, option, recipient, typeWord, stream.GetDataString(),
                                     value, std::move(onDone));
}

void TSNembJob::Execute(TIdBaseClient &client) {
  // An empty body would pass as a success without any exchange.
  if (!bodyBuilt_) {
    TJob::Execute(client);
    SetUserError(kUserErrFormat);
    return;
  }
  TOnlineJob::Execute(client);
}

// Takes one pushed message off the socket and fills the job from it. Sends nothing, which lets it
// run in the middle of another exchange.
bool TRNembJob::ReadBody(TIdBaseClient &client) {
  // Set before the read, so even a job with a bad body is never read a second time by Execute.
  Command = cmdRNemb;
  QByteArray body;
  RcvNembHeader h;
  if (!client.ReadLengthAndBody(body, QStringLiteral(" pushed message")) ||
      !ParseRcvNembBody(body, h, Text)) {
    SetUserError(kUserErrFormat);
    return false;
  }
  ServerId = h.ServerId;
  Number = h.Number;
  Peer = h.Sender;
  TypeWord = h.TypeWord;
  Date = h.Date;
  Value = h.Value;
  MessageType = GetMsgType(TypeWord);
  return true;
}

void TRNembJob::Execute(TIdBaseClient &client) {
  TJob::Execute(client);
  // A body read ahead of a reply needs only its acknowledgement; reading again would take the
  // bytes of the next message.
  if (Command == cmdRNemb) {
    Acknowledge(client);
    return;
  }
  if (ReadBody(client) && AutoAcknowledge) Acknowledge(client);
}

void TRNembJob::Acknowledge(TIdBaseClient &client) {
  // A message that could not be parsed is not confirmed to the server.
  if (Failed()) return;
  if (Command != cmdRNemb) {
    SetUserError(kUserErrInvalidCommand);
    return;
  }
  // Server id and number come from the parsed header, so ReadBody has to come first.
  const NembConfirmation ack{ServerId, Number, TypeWord, 0, ServerId, Number};
  client.SendCmdData(cmdCNemb, ack.ToBytes(), QStringLiteral("ack"));
}

TCustomShortMsgJob::TCustomShortMsgJob(std::uint8_t command, const QByteArray &requestBody,
                                       TChunkEvent onChunk, TDoneExEvent onDoneEx)
    : RequestBody(requestBody), OnDoneEx(std::move(onDoneEx)), OnChunk(std::move(onChunk)) {
  Command = command;
}

// Splits the collected Result into records and appends them; entries already in the list stay.
void TCustomShortMsgJob::ExtractInfos(
    std::vector<std::unique_ptr<TCustomShortMsgInfo>> &list) const {
  std::vector<ShortMsgRecord> records;
  ReadShortMsgRecords(Result, records);
  for (ShortMsgRecord &r : records) {
    auto info = std::make_unique<TCustomShortMsgInfo>();
    // Copies only the header part of the info object; the text is moved in separately.
    static_cast<RcvNembHeader &>(*info) = r.Header;
    info->Text = std::move(r.Text);
    list.push_back(std::move(info));
  }
}

// Sends the request, then collects chunks until the server sends cmdOK. Each chunk arrives under
// the request's own command and is answered with cmdOK.
void TCustomShortMsgJob::Execute(TIdBaseClient &client) {
  TJob::Execute(client);
  client.SendCmdData(Command, RequestBody, Description);
  for (;;) {
    const std::uint8_t cmd = client.ReadCmd();
    if (cmd == cmdOK) return;
    if (cmd == Command) {
      QByteArray chunk;
      // A chunk that does not inflate fails the fetch at once, and ends the
      // connection: the server may still send the rest of this fetch, which the next
      // request would read as its reply.
      if (!client.ReadLengthAndBody(chunk, QStringLiteral(" chunk"))) {
        SetUserError(kUserErrFormat);
        throw TFormatException();
      }
      Result += chunk;
      // The limit is on the sum of the chunks, not on a single one.
      if (Result.size() > kMaxWireLength) {
        SetUserError(kUserErrFormat);
        return;
      }
      // Runs before the chunk is acknowledged, with the new chunk already at the end of Result.
      if (OnChunk) OnChunk(this);
      client.SendCmd(cmdOK);
    } else if (cmd == cmdRNemb) {
      // A push between two chunks is only read and queued, so its acknowledgement does not mix
      // with those of the chunks.
      client.QueueJob(ReadPushedAheadOfReply(client));
    } else {
      CheckReply(client, cmd, cmdOK);
      return;
    }
  }
}
