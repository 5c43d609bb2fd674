// A user's history database made from the program's own script on a real file, the
// bodies the forum service carries, and the storage worker run over it as the controller
// runs it: fetched records, pushed and sent notices queued, each pass waited for.
#pragma once

#include "connection/UnitShortMsgJobs.h"
#include "core/base/UnitDbBridges.h"
#include "core/base/UnitStrUtils.h"
#include "forums/UnitForumRecords.h"
#include "forums/UnitForumStore.h"
#include "forums/UnitForumThread.h"
#include "tests/messenger/HistoryDbFixture.h"
#include "tests/peers/MessageServerPeer.h"

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

inline constexpr std::int32_t kOwnUser = 600;
inline constexpr std::int32_t kForumId = 3;
inline constexpr std::int32_t kForumMsgType = 4101;
inline constexpr std::int32_t kNoticeWord = MakeMsgType(kForumMsgType, mbBoard);
inline constexpr std::int32_t kDay = 1700000000;

inline QByteArray Cp(const char *utf8) { return WideToAnsi1251(QString::fromUtf8(utf8)); }

// A notice of the test forum; ref kind 3 makes it an edit of the named notice.
inline QByteArray NoticeText(const char *subject, const char *body, bool important = false,
                             MsgRef ref = {}, TNoticePoint root = {}, TNoticePoint parent = {},
                             std::int32_t forumId = kForumId) {
  TNoticeBody notice;
  notice.Kind = important ? bkImportantNotice : bkNotice;
  notice.ForumId = forumId;
  notice.RootServerId = root.ServerId;
  notice.RootNumber = root.Number;
  notice.ParentServerId = parent.ServerId;
  notice.ParentNumber = parent.Number;
  notice.Subject = Cp(subject);
  notice.Body = Cp(body);
  notice.Ref = ref;
  return BuildNoticeBody(notice);
}

inline PeerUnits::Message Msg(std::int32_t number, std::int32_t sender, QByteArray text,
                              std::int32_t date = kDay) {
  return PeerUnits::Message{1, number, sender, kNoticeWord, date, -1, std::move(text)};
}

// A fetch answer as the connection leaves it: the records one after another.
inline std::unique_ptr<TCustomShortMsgJob> Fetched(const std::vector<PeerUnits::Message> &records) {
  auto job = std::make_unique<TCustomShortMsgJob>(cmdGetInfoT, QByteArray());
  for (const PeerUnits::Message &m : records) {
    const QByteArray body = PeerUnits::MessageBody(m);
    AppendInt32(job->Result, std::int32_t(body.size()));
    job->Result += body;
  }
  return job;
}

inline std::unique_ptr<TRNembJob> PushedJob(const PeerUnits::Message &m) {
  auto job = std::make_unique<TRNembJob>();
  job->ServerId = m.ServerId;
  job->Number = m.Number;
  job->Peer = m.Sender;
  job->TypeWord = m.TypeWord;
  job->Date = m.Date;
  job->Value = m.Value;
  job->Text = m.Text;
  return job;
}

class ForumDb : public ::testing::Test {
 protected:
  ForumDb() : db(dir.filePath(QStringLiteral("history.mdb"))), store(&db) {
    db.SetScriptResource(QStringLiteral("SQL_HISTORY"));
    EXPECT_TRUE(db.Open()) << db.LastError().toStdString();
    EXPECT_TRUE(UseWriteAheadLog(db));
    EXPECT_TRUE(store.EnsureTables());
  }
  ~ForumDb() override { thread.reset(); }

  // The worker on the file, started with the cut-off.
  void StartThread(std::int32_t cutoff = 0) {
    thread = std::make_unique<TForumThread>(db.FileName(), kOwnUser);
    thread->OnPassDone = [this](const TForumPassResult &r) { results.push_back(r); };
    thread->OnLog = [this](TProgressThread *, const QStringList &lines) {
      std::lock_guard<std::mutex> lock(logLock);
      log << lines;
    };
    thread->SetDeleteCutoff(cutoff);
    thread->start();
  }
  // Queues and waits until the passes stored that many items in all.
  bool Run(std::vector<std::unique_ptr<TCustomJob>> jobs, int items) {
    if (!thread) StartThread();
    for (auto &job : jobs) thread->AddJob(std::move(job));
    return PumpUntil([&] {
      int done = 0;
      for (const TForumPassResult &r : results) done += r.Items;
      return done >= items;
    });
  }
  int Count(const QString &sql, const TSqlParams &params = {}) {
    return db.SelectInteger(sql, -1, params);
  }
  // One line per row of the statement, its fields joined by "|".
  QStringList Rows(const QString &sql, int fields) {
    QStringList lines;
    TBridgeSelect rows(db);
    for (rows.Open(sql); !rows.Eof(); rows.Next()) {
      QStringList line;
      for (int i = 0; i < fields; ++i) line << rows.FieldAsString(i);
      lines << line.join(u'|');
    }
    return lines;
  }
  QStringList Log() {
    std::lock_guard<std::mutex> lock(logLock);
    return log;
  }

  QTemporaryDir dir;
  TADOSimpleBridge db;
  TForumStore store;
  std::unique_ptr<TForumThread> thread;
  std::vector<TForumPassResult> results;
  std::mutex logLock;
  QStringList log;
};
