// Exchanges of the small job kinds.
#include "connection/UnitConnectionJobs.h"

#include "connection/UnitIdBaseClient.h"
#include "connection/UnitOvantProtocol.h"
#include "core/base/UnitStrUtils.h"

// The jobs write their request to the client, and those that expect an answer read one command
// word and pass it to CheckReply with the command they expect. URL and history requests are
// measured against kMaxWireLength first, so an oversized one ends as a user error with nothing of
// it sent.
void TKeepConnectJob::Execute(TIdBaseClient &client) {
  TJob::Execute(client);
  client.SendCmd(cmdOK);
  CheckReply(client, client.ReadCmd(), cmdOK);
}

void TIdDisconnectJob::SendEnd(TIdBaseClient &client) {
  // On a connection that is already closed this does nothing.
  if (client.Connected()) client.SendCmdData(cmdEND, QByteArray(8, '\0'), QString());
}

TWebUrlJob::TWebUrlJob(const QString &url, TDoneEvent onDone)
    : TJob(std::move(onDone)), Url(url) {
  Command = cmdHTTP;
}

void TWebUrlJob::Execute(TIdBaseClient &client) {
  TJob::Execute(client);
  const QByteArray url = WideToAnsi1251(Url);
  // The limit is applied to the converted bytes, because their count is the length word sent ahead
  // of them.
  if (url.isEmpty() || url.size() > kMaxWireLength) {
    SetUserError(kUserErrFormat);
    return;
  }
  client.SendCmd(cmdHTTP);
  QByteArray length;
  AppendInt32(length, static_cast<std::int32_t>(url.size()));
  client.SendBuffer(length);
  client.SendBuffer(url);
  // True ends the exchange here: no length or body is read and Result stays untouched.
  if (CheckReply(client, client.ReadCmd(), cmdHTTP)) return;
  const std::int32_t n = client.ReadInt32(QStringLiteral(" url length"));
  Result = client.ReadBytes(n, QStringLiteral(" url body"));
}

TDelHistoryJob::TDelHistoryJob(TDoneEvent onDone) : TJob(std::move(onDone)), body_(4, '\0') {
  Command = cmdDELHISTORY;
}

void TDelHistoryJob::AddItem(std::int32_t serverId, std::int32_t number) {
  AppendInt32(body_, serverId);
  AppendInt32(body_, number);
  ++count_;
  // The first four bytes hold the size of what follows and are rewritten on every add: after two
  // entries they say 16 in a body of 20 bytes.
  QByteArray word;
  AppendInt32(word, static_cast<std::int32_t>(body_.size() - 4));
  body_.replace(0, 4, word);
}

void TDelHistoryJob::Execute(TIdBaseClient &client) {
  TJob::Execute(client);
  if (body_.size() > kMaxWireLength) {
    SetUserError(kUserErrFormat);
    return;
  }
  client.SendCmdData(cmdDELHISTORY, body_, QStringLiteral("del history"));
  CheckReply(client, client.ReadCmd(), cmdOK);
}
