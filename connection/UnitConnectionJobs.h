// TKeepConnectJob, TIdDisconnectJob, TWebUrlJob and TDelHistoryJob, the small job
// kinds: keep-alive, orderly disconnect, a URL the server fetches, and the deletion of
// history entries on the server.
#pragma once

#include <QByteArray>
#include <QString>

#include "connection/UnitJobs.h"

// cmdOK answered by cmdOK.
class TKeepConnectJob : public TJob {
 public:
  TKeepConnectJob() = default;
  void Execute(TIdBaseClient &client) override;
};

// Never executed as a job: the connection thread that takes it sends the orderly end
// (SendEnd), closes the socket and leaves its loop.
class TIdDisconnectJob : public TIdJob {
 public:
  TIdDisconnectJob() = default;
  bool EndsConnection() const override { return true; }
  static void SendEnd(TIdBaseClient &client);
};

class TWebUrlJob : public TJob {
 public:
  explicit TWebUrlJob(const QString &url, TDoneEvent onDone = {});

  QString Url;
  QByteArray Result;  // the body the server fetched, as it came

  void Execute(TIdBaseClient &client) override;
};

class TDelHistoryJob : public TJob {
 public:
  explicit TDelHistoryJob(TDoneEvent onDone = {});

  void AddItem(std::int32_t serverId, std::int32_t number);
  const QByteArray &RequestBody() const { return body_; }
  int Count() const { return count_; }

  void Execute(TIdBaseClient &client) override;

 private:
  QByteArray body_;
  int count_ = 0;
};
