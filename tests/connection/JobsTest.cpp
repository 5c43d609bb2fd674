/*
 * Runs jobs by calling Execute straight from the test on a client connected to a scripted peer, so
 * no connection thread takes part. The peer checks the bytes a job sends and plays the server's
 * replies, and the test then looks at the error and results left in the job. An error that leaves
 * the stream in step is stored in the job, while an end of session or an unusable length comes out
 * as an exception. Messages the peer pushes during an exchange land in the client's queue, where
 * the tests pick them up.
 */
#include <gtest/gtest.h>

#include <zlib.h>
#include <QElapsedTimer>

#include "connection/UnitConnectionJobs.h"
#include "connection/UnitJobs.h"
#include "connection/UnitOvantProtocol.h"
#include "connection/UnitShortMsgJobs.h"
#include "tests/connection/ClientFixture.h"
#include "tests/peers/MessageServerPeer.h"

using namespace PeerUnits;

namespace {

// A peer running a script and a client connected to it.
struct PeerRun {
  explicit PeerRun(PeerScript script) : peer(std::move(script)), f(peer.Port()) {
    // Keeps a stuck exchange from holding up the test for long. The fetch test below relies on
    // this value being 3000.
    f.client.SetReadTimeout(3000);
    f.client.ConnectSocket();
  }
  void Finish() {
    EXPECT_TRUE(peer.WaitFinished(5000));
    EXPECT_EQ(peer.Failures(), "");
  }
  // Declared before f because f is built with this peer's port. Swapping the two would read the
  // port of a peer that does not exist yet.
  TestMessageServer peer;
  ClientFixture f;
};

void RunJob(TIdJob &job, PeerScript script) {
  PeerRun run(std::move(script));
  job.Execute(run.f.client);
  run.Finish();
}

// The length word counts the six header words and the text but not itself, so "hello" gives 24 + 5
// = 29. Recipient 5 and type 15364 are fixed here, so a job compared with this unit has to be
// built with the same two values.
QByteArray SNembUnit(const QByteArray &text) {
  return Int32(static_cast<std::int32_t>(text.size() + 24)) + Int32(0) + Int32(0) + Int32(5) +
         Int32(15364) + Int32(0) + Int32(0) + text;
}

}  // namespace

TEST(Jobs, DescriptionNamesTheClassAsWritten) {
  // A type declared inside a function carries that function in its full name, but the description
  // has to show the bare class name.
  struct TLocalJob : TJob {};
  TKeepConnectJob keep;
  TSNembJob nemb(0, 0, 10543, 1, "text", 0);
  TGroupOfJobs group;
  TLocalJob local;
  const struct {
    const TIdJob *job;
    const char *className;
  } cases[] = {{&keep, "TKeepConnectJob"},
               {&nemb, "TSNembJob"},
               {&group, "TGroupOfJobs"},
               {&local, "TLocalJob"}};
  for (const auto &c : cases) {
    QString text;
    c.job->GetDescription(text);
    // The text on both sides of the name is matched too, so a name with a prefix or suffix fails.
    EXPECT_TRUE(text.contains(QStringLiteral("Class=%1 Job=").arg(c.className)))
        << text.toStdString();
  }
}

TEST(Jobs, KeepConnectIsOkForOk) {
  TKeepConnectJob job;
  RunJob(job, ScriptOf({PeerStep::Expect(Ok()), PeerStep::Send(Ok()), PeerStep::Drain(200)}));
  EXPECT_FALSE(job.Failed());
  EXPECT_GT(job.StartTick, 0);
}

TEST(Jobs, ReplyCheckHandlesErrorEndAndForeignBytes) {
  {
    TKeepConnectJob job;
    // The client answers an error from the server by sending the same cmdERR and code back, and
    // the job keeps the code.
    RunJob(job, ScriptOf({PeerStep::Expect(Ok()), PeerStep::Send(Err(3)),
                          PeerStep::Expect(Cmd(cmdERR) + Int32(3))}));
    EXPECT_EQ(job.ErrorKind(), esServer);
    EXPECT_EQ(job.ErrorCode(), 3);
    EXPECT_EQ(job.ErrorText(), "Нет соответствующих прав");
  }
  {
    TKeepConnectJob job;
    // A command byte that does not belong in the exchange is recorded in the job as a user error
    // and does not throw.
    RunJob(job, ScriptOf({PeerStep::Expect(Ok()), PeerStep::Send(Cmd(99)), PeerStep::Drain(200)}));
    EXPECT_EQ(job.ErrorKind(), esUser);
    EXPECT_EQ(job.ErrorCode(), 1);
    EXPECT_EQ(job.ErrorText(), "Получена недопустимая команда");
  }
  TestMessageServer peer(
      ScriptOf({PeerStep::Expect(Ok()), PeerStep::Send(End(17)), PeerStep::Drain(200)}));
  ClientFixture f(peer.Port());
  f.client.ConnectSocket();
  TKeepConnectJob job;
  // Unlike an error reply, an end of session is thrown, because no further job can run on this
  // connection. Its code 17 survives the mapping to a server failure.
  try {
    job.Execute(f.client);
    FAIL() << "no end of session";
  } catch (const TEndWorkException &e) {
    EXPECT_EQ(e.Code(), 17);
    const TFailure failure = f.client.HandleThreadError(e);
    EXPECT_EQ(failure.Kind, esServer);
    EXPECT_EQ(failure.Code, 17);
  }
}

TEST(Jobs, PushedMessageBetweenSendAndConfirmationIsQueuedAndAcknowledgedLater) {
  Message pushed{7, 70, 1234, MakeMsgType(1, mbStatus), 1600000000, 5, "OnLine"};
  TSNembJob job(0, 0, 5, 15364, "hello", 0);
  // The pushed message arrives where the job expects its confirmation, so the job has to set it
  // aside and read on. The acknowledgement comes last in the script: sent any earlier, it would
  // still have to match these bytes.
  PeerRun run(ScriptOf({PeerStep::Expect(Cmd(cmdSNemb) + SNembUnit("hello")),
                        PeerStep::Send(Pushed(pushed, true)),
                        PeerStep::Send(Confirmation(0, 0, 1700000000, 0, 3, 33)),
                        PeerStep::Expect(Cmd(cmdCNemb) + Int32(7) + Int32(70) + Int32(257) +
                                         Int32(0) + Int32(7) + Int32(70))}));
  job.Execute(run.f.client);
  EXPECT_FALSE(job.Failed()) << job.ErrorText().toStdString();
  EXPECT_EQ(job.Date, 1700000000);
  EXPECT_EQ(job.ServerId, 3);
  EXPECT_EQ(job.Number, 33);

  ASSERT_EQ(run.f.client.GetJobCount(), 1);
  // The test owns the job from here on, and rnemb just points into it.
  std::unique_ptr<TCustomJob> queued = run.f.client.TakeNextJob();
  auto *rnemb = dynamic_cast<TRNembJob *>(queued.get());
  ASSERT_NE(rnemb, nullptr);
  // The message was read in the middle of a send, so its acknowledgement is left to the queued
  // job's own Execute.
  EXPECT_FALSE(rnemb->AutoAcknowledge);
  EXPECT_EQ(rnemb->Peer, 1234);
  EXPECT_EQ(rnemb->Text, "OnLine");
  EXPECT_EQ(rnemb->MessageType, 1);
  rnemb->Execute(run.f.client);  // the acknowledgement, when the thread reaches it
  run.Finish();
}

TEST(Jobs, SendGoesDeflatedOnlyAboveTheBoundary) {
  // A whole unit is a 4-byte length, 24 header bytes and the text. 16356 makes exactly 16384 and
  // goes out plain, while 16361 makes 16389 and goes out deflated.
  for (const int textSize : {16356, 16361}) {
    const QByteArray text(textSize, 'q');
    TSNembJob job(0, 0, 5, 15364, text, 0);
    // Filled by the peer while the job runs, so it is read after Finish.
    QByteArray unit;
    PeerRun run([&](PeerSession &s) {
      unit = s.ReadLengthUnit();
      s.Send(Confirmation(0, 0, 1, 0, 1, 1));
    });
    job.Execute(run.f.client);
    run.Finish();
    EXPECT_FALSE(job.Failed());
    const auto word = static_cast<std::uint32_t>(ReadInt32At(unit, 1));
    if (textSize == 16356) {
      EXPECT_EQ(unit, Cmd(cmdSNemb) + SNembUnit(text));
    } else {
      // The top bit of the length word marks a deflated body.
      ASSERT_NE(word & 0x80000000u, 0u);
      // Only the part after the length word is deflated, so the result is four bytes shorter than
      // the plain unit. The buffer must hold all of it or uncompress fails.
      QByteArray plain(16389 - 4, '\0');
      uLongf size = static_cast<uLongf>(plain.size());
      // Skips the command byte and the length word, 1 + 4 bytes.
      ASSERT_EQ(uncompress(reinterpret_cast<Bytef *>(plain.data()), &size,
                           reinterpret_cast<const Bytef *>(unit.constData() + 5),
                           static_cast<uLong>(unit.size() - 5)),
                Z_OK);
      EXPECT_EQ(plain, SNembUnit(text).mid(4));
    }
  }
}

TEST(Jobs, ConfirmationErrorAndHostilePushedBodies) {
  {
    TSNembJob job(0, 0, 5, 15364, "x", 0);
    RunJob(job, [](PeerSession &s) {
      s.ReadLengthUnit();
      // A confirmation with a nonzero error code, 43 here, fails the send as a server error.
      s.Send(Confirmation(0, 0, 0, 43, 0, 0));
    });
    EXPECT_EQ(job.ErrorKind(), esServer);
    EXPECT_EQ(job.ErrorText(), "клиент находится в off-line");
  }
  // A body shorter than its header and a body that does not inflate: format error,
  // the stream stays in step (the confirmation is still read).
  const QByteArray bad[] = {
      Cmd(cmdRNemb) + Int32(10) + QByteArray(10, 'h'),
      Cmd(cmdRNemb) + Int32(static_cast<std::int32_t>(0x80000005u)) + "junk!"};
  // The first body has 10 bytes where the header alone needs 24. The second has the top bit set
  // and a length of 5, so its five bytes are taken as deflated data and do not inflate.
  for (const QByteArray &pushed : bad) {
    TSNembJob job(0, 0, 5, 15364, "x", 0);
    PeerRun run([&](PeerSession &s) {
      s.ReadLengthUnit();
      s.Send(pushed + Confirmation(0, 0, 9, 0, 1, 2));
    });
    job.Execute(run.f.client);
    run.Finish();
    // The bad body is the pushed message's failure, not the send's: the send succeeds, and code 2
    // is found in the queued job.
    EXPECT_FALSE(job.Failed());
    auto queued = run.f.client.TakeNextJob();
    auto *rnemb = dynamic_cast<TRNembJob *>(queued.get());
    ASSERT_NE(rnemb, nullptr);
    EXPECT_EQ(rnemb->ErrorCode(), 2);
    EXPECT_EQ(rnemb->ErrorText(), "Неверный формат команды");
  }
  // A length beyond the limit cannot be skipped: the connection ends with the error.
  TSNembJob job(0, 0, 5, 15364, "x", 0);
  PeerRun run([](PeerSession &s) {
    s.ReadLengthUnit();
    s.Send(Cmd(cmdRNemb) + Int32(0x7FFFFF00));
  });
  EXPECT_THROW(job.Execute(run.f.client), TFormatException);
  run.Finish();
}

TEST(Jobs, GroupStopsAtTheFirstFailure) {
  auto group = std::make_unique<TGroupOfJobs>();
  for (int i = 0; i < 3; ++i) group->AddJob(std::make_unique<TKeepConnectJob>());
  // The script has no third request, since the last job must not reach the wire once the second
  // has failed.
  RunJob(*group, ScriptOf({PeerStep::Expect(Ok()), PeerStep::Send(Ok()), PeerStep::Expect(Ok()),
                           PeerStep::Send(Err(3)), PeerStep::Expect(Cmd(cmdERR) + Int32(3)),
                           PeerStep::Drain(200)}));
  EXPECT_FALSE(group->GetJob(0)->Failed());
  EXPECT_EQ(group->GetJob(1)->ErrorKind(), esServer);
  EXPECT_EQ(group->GetJob(1)->ErrorCode(), 3);
  // A job that was skipped still ends with an error of its own, so it cannot be mistaken for one
  // that ran and succeeded.
  EXPECT_EQ(group->GetJob(2)->ErrorKind(), esUser);
  EXPECT_EQ(group->GetJob(2)->ErrorCode(), 18);
  EXPECT_TRUE(group->HasError());
  // The group reports the text of the job that failed, not that of the job skipped after it.
  EXPECT_EQ(group->GetErrorText(), "Нет соответствующих прав");
  EXPECT_EQ(group->FirstSucceeded(), group->GetJob(0));

  std::vector<std::unique_ptr<TCustomJob>> list;
  // Extraction moves the finished jobs out of the group, so the count drops from 3 to 2, later
  // indexes shift down, and a second call finds nothing.
  EXPECT_EQ(group->ExtractSucceeded(list), 1);
  EXPECT_EQ(list.size(), 1u);
  EXPECT_EQ(group->GetCount(), 2);
  EXPECT_EQ(group->ExtractSucceeded(list), 0);
}

TEST(Jobs, GroupWithoutStopRunsAllAndADroppedGroupFailsEveryChild) {
  TGroupOfJobs group;
  group.StopAtFirstFailure = false;
  for (int i = 0; i < 3; ++i) group.AddJob(std::make_unique<TKeepConnectJob>());
  RunJob(group, ScriptOf({PeerStep::Expect(Ok()), PeerStep::Send(Err(3)),
                          PeerStep::Expect(Cmd(cmdERR) + Int32(3)), PeerStep::Expect(Ok()),
                          PeerStep::Send(Ok()), PeerStep::Expect(Ok()), PeerStep::Send(Ok())}));
  // The group's own code stays 0 although one job failed, so HasError is the call that shows it.
  EXPECT_EQ(group.ErrorCode(), 0);
  EXPECT_EQ(group.SucceededCount(), 2);
  EXPECT_TRUE(group.HasError());

  TGroupOfJobs dropped;
  for (int i = 0; i < 2; ++i) dropped.AddJob(std::make_unique<TKeepConnectJob>());
  // An error set on the group is passed on to each job in it. The kind is esNone, but with code -1
  // the jobs still count as failed and none can be extracted.
  dropped.SetError(esNone, -1, QStringLiteral("HTTPS Proxy Error 407"));
  EXPECT_EQ(dropped.GetJob(0)->ErrorText(), "HTTPS Proxy Error 407");
  EXPECT_EQ(dropped.GetJob(1)->ErrorCode(), -1);
  std::vector<std::unique_ptr<TCustomJob>> list;
  EXPECT_EQ(dropped.ExtractSucceeded(list), 0);
}

TEST(Jobs, WebUrlAndHistoryDeletion) {
  TWebUrlJob web(QStringLiteral("http://ex/a"));
  RunJob(web, ScriptOf({PeerStep::Expect(Cmd(cmdHTTP) + Int32(11) + "http://ex/a"),
                        PeerStep::Send(Http("<b>page</b>"))}));
  EXPECT_FALSE(web.Failed());
  EXPECT_EQ(web.Result, "<b>page</b>");

  TWebUrlJob empty{QString()};
  // An empty URL is refused with code 2 before anything is sent, which is why the script is empty.
  RunJob(empty, ScriptOf({}));
  EXPECT_EQ(empty.ErrorCode(), 2);

  TDelHistoryJob del;
  del.AddItem(1, 100);
  del.AddItem(2, 200);
  // Two items of two 4-byte words each make the length 16. The length word itself is not counted.
  EXPECT_EQ(del.RequestBody(), Int32(16) + Int32(1) + Int32(100) + Int32(2) + Int32(200));
  RunJob(del, ScriptOf({PeerStep::Expect(Cmd(cmdDELHISTORY) + del.RequestBody()),
                        PeerStep::Send(Ok())}));
  EXPECT_FALSE(del.Failed());
}

TEST(Jobs, DisconnectSendsTheOrderlyEnd) {
  // The orderly end is cmdEND followed by eight zero bytes.
  PeerRun run(ScriptOf({PeerStep::Expect(Cmd(cmdEND) + QByteArray(8, '\0'))}));
  TIdDisconnectJob::SendEnd(run.f.client);
  run.Finish();
}

TEST(Jobs, FetchJoinsChunksAcknowledgesEachAndFailsAtOnceOnABadChunk) {
  const std::vector<Message> a = {{1, 1, 10, 4, 100, 0, "one"}};
  const std::vector<Message> b = {{1, 2, 11, 4, 101, 0, "two"}, {1, 3, 12, 4, 102, 0, ""}};
  TCustomShortMsgJob fetch(cmdGetInfoT, Int32(4) + Int32(0));
  int chunks = 0;
  fetch.OnChunk = [&](TCustomShortMsgJob *) { ++chunks; };
  // The chunks hold one, two and no messages. The empty one is still acknowledged and still
  // reported to OnChunk, which gives three calls and three messages in all.
  RunJob(fetch, ScriptOf({PeerStep::Expect(Cmd(cmdGetInfoT) + Int32(4) + Int32(0)),
                          PeerStep::Send(FetchChunk(cmdGetInfoT, a)), PeerStep::Expect(Ok()),
                          PeerStep::Send(FetchChunk(cmdGetInfoT, b, true)), PeerStep::Expect(Ok()),
                          PeerStep::Send(FetchChunk(cmdGetInfoT, {})), PeerStep::Expect(Ok()),
                          PeerStep::Send(Ok())}));
  EXPECT_FALSE(fetch.Failed());
  EXPECT_EQ(chunks, 3);
  std::vector<std::unique_ptr<TCustomShortMsgInfo>> infos;
  // Messages keep their order across chunks, so index 2 is the last one of the second chunk.
  fetch.ExtractInfos(infos);
  ASSERT_EQ(infos.size(), 3u);
  EXPECT_EQ(infos[0]->Text, "one");
  EXPECT_EQ(infos[2]->Number, 3);
  EXPECT_EQ(infos[2]->Sender, 12);

  // The rest of a fetch may follow a bad chunk, so the connection ends with it.
  TCustomShortMsgJob bad(cmdGetInfoT, Int32(4) + Int32(0));
  QElapsedTimer t;
  t.start();
  // The nine bytes read are the request: one command byte and two words.
  PeerRun run(ScriptOf(
      {PeerStep::Read(9), PeerStep::Send(BrokenChunk(cmdGetInfoT)), PeerStep::Drain(100)}));
  EXPECT_THROW(bad.Execute(run.f.client), TFormatException);
  run.Finish();
  // The error is stored in the job as well as thrown, so the job's owner sees it too.
  EXPECT_EQ(bad.ErrorCode(), 2);
  // The read time-out is 3000 ms, so finishing within 2500 shows that the job gave up on the bad
  // chunk itself and did not wait for more data.
  EXPECT_LT(t.elapsed(), 2500);  // not the read time-out
}
