// Short-message jobs over a logged-in, encrypted session with the login peer.
#include <gtest/gtest.h>

#include "tests/connection/LoginFixture.h"
#include "tests/peers/PeerMessages.h"
#include "connection/UnitOvantMsgStream.h"
#include "connection/UnitOvantProtocol.h"
#include "connection/UnitScrOnlineObjJobs.h"
#include "connection/UnitShortMsgFetchJobs.h"
#include "core/base/UnitStrUtils.h"

using namespace PeerUnits;

namespace {

// Logs in, then runs the peer's side of the session.
struct SessionRun : LoginRun {
  // The login runs in the constructor, so a test body starts with an encrypted session ready and
  // peerSide waiting for its first command.
  explicit SessionRun(std::function<void(PeerSecureSession &)> peerSide)
      : LoginRun(std::move(peerSide)) {
    auto job = Login();
    EXPECT_FALSE(job->Failed()) << job->ErrorText().toStdString();
  }
};

// Builds the expected request bytes from 32-bit words, so that a test can state a whole body,
// length word included.
QByteArray Words(std::initializer_list<std::int32_t> words) {
  QByteArray out;
  for (const std::int32_t w : words) out += Int32(w);
  return out;
}

// Date and value are derived from the number: 901 gives 1700000901 and 9010. A field taken from
// the wrong record therefore shows up in the comparison.
Message Msg(std::int32_t number, QByteArray text) {
  return Message{3,           number,         777, MakeMsgType(4, mbRecord), 1700000000 + number,
                 number * 10, std::move(text)};
}

void ExpectSameRecord(const TCustomShortMsgInfo &got, const Message &sent) {
  EXPECT_EQ(got.ServerId, sent.ServerId);
  EXPECT_EQ(got.Number, sent.Number);
  EXPECT_EQ(got.Sender, sent.Sender);
  EXPECT_EQ(got.TypeWord, sent.TypeWord);
  EXPECT_EQ(got.Date, sent.Date);
  EXPECT_EQ(got.Value, sent.Value);
  EXPECT_EQ(got.Text, sent.Text);
}

}  // namespace

TEST(SessionJobs, SentMessagesAreConfirmedWithTheServersDateIdAndNumber) {
  const QByteArray chat = WideToAnsi1251(QStringLiteral("Привет, как цены на пшеницу?"));
  // One repeated letter packs very well, so the 20000 bytes must travel compressed and in under
  // 1000 bytes.
  const QByteArray big(20000, 'w');
  std::vector<PeerSentMessage> seen;
  SessionRun run([&](PeerSecureSession &s) {
    for (std::int32_t i = 0; i < 3; ++i) {
      PeerSentMessage m;
      if (!ReadSentMessage(s, m)) return;
      seen.push_back(m);
      // The three replies differ in date (1700000100 to 1700000102) and number (500 to 502). Only
      // the third has a nonzero result, 16, which its job must report as a server error.
      ConfirmSentMessage(s, m, 1700000100 + i, i == 2 ? 16 : 0, 9, 500 + i);
    }
  });
  TSNembJob status(0, 0, kTestUser, MakeMsgType(0, mbStatus), "OnLine", 0);
  status.Execute(run.f.client);
  TSNembJob large(6, 1, 600, MakeMsgType(4, mbRecord), big, 12);
  large.Execute(run.f.client);
  TSNembJob refused(0, 0, 600, MakeMsgType(4, mbRecord), chat, 0);
  refused.Execute(run.f.client);
  // The peer's side fills seen, so it is read only after Finish.
  run.Finish();

  ASSERT_EQ(seen.size(), 3u);
  EXPECT_FALSE(status.Failed());
  EXPECT_EQ(status.Date, 1700000100);
  EXPECT_EQ(status.ServerId, 9);
  EXPECT_EQ(status.Number, 500);
  EXPECT_EQ(seen[0].Text, "OnLine");
  EXPECT_EQ(seen[0].Recipient, kTestUser);
  EXPECT_FALSE(seen[0].Compressed);
  EXPECT_EQ(seen[0].WireSize, 4 + 30);  // the length word 30 and its 30 bytes

  EXPECT_FALSE(large.Failed());
  EXPECT_EQ(large.WordA, 6);
  EXPECT_EQ(large.WordB, 1);
  EXPECT_EQ(large.Number, 501);
  EXPECT_TRUE(seen[1].Compressed);
  EXPECT_LT(seen[1].WireSize, 1000);
  EXPECT_EQ(seen[1].Text, big);
  EXPECT_EQ(seen[1].Value, 12);

  // The message itself arrived whole; the failure comes only from the code in the confirmation.
  EXPECT_EQ(seen[2].Text, chat);
  EXPECT_EQ(refused.ErrorKind(), esServer);
  EXPECT_EQ(refused.ErrorCode(), 16);
}

TEST(SessionJobs, PushedMessagesAreAcknowledgedWithTheirOwnIdentity) {
  const Message plain = Msg(901, "hello");
  const Message packed = Msg(902, QByteArray(30000, 'z'));
  const Message empty = Msg(903, QByteArray());
  SessionRun run([&](PeerSecureSession &s) {
    PushMessage(s, plain);
    // The next push is sent only after a matching acknowledgement. A wrong one ends the peer's
    // side, and the client's next ReadCmd then fails.
    if (!ExpectAcknowledgement(s, plain)) return;
    PushMessage(s, packed, true);
    if (!ExpectAcknowledgement(s, packed)) return;
    PushMessage(s, empty);
    ExpectAcknowledgement(s, empty);
  });
  for (const Message *m : {&plain, &packed, &empty}) {
    SCOPED_TRACE(m->Number);
    bool completed = false;
    TRNembJob job;
    job.OnDone = [&](TIdJob *done) { completed = !done->Failed(); };
    // ReadCmd takes the command byte off the stream, and Execute reads what follows it, so the two
    // must come in this order.
    ASSERT_EQ(run.f.client.ReadCmd(), cmdRNemb);
    job.Execute(run.f.client);
    EXPECT_FALSE(job.Failed());
    EXPECT_EQ(job.ServerId, m->ServerId);
    EXPECT_EQ(job.Number, m->Number);
    EXPECT_EQ(job.Peer, m->Sender);
    EXPECT_EQ(job.TypeWord, m->TypeWord);
    // The plain type is unpacked from the type word, which Msg builds from type 4.
    EXPECT_EQ(job.MessageType, 4);
    EXPECT_EQ(job.Date, m->Date);
    EXPECT_EQ(job.Text, m->Text);
    // What the hand-back does on the GUI thread.
    if (job.OnDone) job.OnDone(&job);
    EXPECT_TRUE(completed);
  }
  run.Finish();
}

TEST(SessionJobs, FetchAcrossChunksYieldsExactlyTheRecordsSent) {
  // Five records in three chunks cover an empty text, a chunk that travels compressed and text
  // outside ASCII.
  const std::vector<PeerChunk> chunks = {
      {{Msg(1, "first"), Msg(2, "")}, false},
      {{Msg(3, QByteArray(40000, 'c')), Msg(4, "four")}, true},
      {{Msg(5, WideToAnsi1251(QStringLiteral("пятая")))}, false},
  };
  const Message pushed = Msg(99, "pushed between chunks");
  const std::int32_t type = MakeMsgType(4, mbRecord);
  SessionRun run([&](PeerSecureSession &s) {
    if (!s.Expect(Cmd(cmdGetInfoT) + Words({type, 1650000000}))) return;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
      s.Send(FetchChunk(cmdGetInfoT, chunks[i].Records, chunks[i].Compressed));
      if (!s.Expect(Ok())) return;
      // The push goes out right after the first chunk is confirmed, so the client meets it while
      // waiting for the second. The peer expects its acknowledgement only after the closing Ok,
      // because the client queues the push and does not answer in mid-fetch.
      if (i == 0) PushMessage(s, pushed);
    }
    s.Send(Ok());
    ExpectAcknowledgement(s, pushed);
  });
  int chunkCalls = 0;
  TShortMsgJobTime job(type, 1650000000, [&](TCustomShortMsgJob *) { ++chunkCalls; });
  job.Execute(run.f.client);
  EXPECT_FALSE(job.Failed()) << job.ErrorText().toStdString();
  // The callback runs once per chunk, not per record: 3 calls for 5 records.
  EXPECT_EQ(chunkCalls, 3);

  std::vector<std::unique_ptr<TCustomShortMsgInfo>> infos;
  job.ExtractInfos(infos);
  std::vector<Message> sent;
  // The chunks are flattened in sending order, since the job must return the records as one list
  // without chunk borders.
  for (const PeerChunk &c : chunks) sent.insert(sent.end(), c.Records.begin(), c.Records.end());
  ASSERT_EQ(infos.size(), sent.size());
  for (std::size_t i = 0; i < sent.size(); ++i) ExpectSameRecord(*infos[i], sent[i]);

  // The push that came mid-fetch waits in the queue and is acknowledged when run.
  std::unique_ptr<TCustomJob> queued = run.f.client.TakeNextJob();
  auto *rnemb = dynamic_cast<TRNembJob *>(queued.get());
  ASSERT_NE(rnemb, nullptr);
  EXPECT_EQ(rnemb->Text, pushed.Text);
  // Running the queued job is what sends the acknowledgement the peer is waiting for, so it has to
  // happen before Finish.
  rnemb->Execute(run.f.client);
  EXPECT_FALSE(rnemb->Failed());
  run.Finish();
}

TEST(SessionJobs, FetchByNumbersSendsTheKnownPairs) {
  const QByteArray known = Words({3, 120, 4, 77});
  const std::int32_t type = MakeMsgType(60, mbRecord);
  SessionRun run([&](PeerSecureSession &s) {
    // The length word is 16, the four words of known, although the job below is given 64. The
    // pairs are (3, 120) and (4, 77).
    ServeFetch(s, Cmd(cmdGetInfoN) + Words({type, 16}) + known, cmdGetInfoN,
               {{{Msg(121, "after 120")}, false}});
  });
  // n larger than the data given does not reach past it.
  TShortMsgJobNumb job(type, 64, known);
  job.Execute(run.f.client);
  EXPECT_FALSE(job.Failed());
  std::vector<std::unique_ptr<TCustomShortMsgInfo>> infos;
  job.ExtractInfos(infos);
  ASSERT_EQ(infos.size(), 1u);
  EXPECT_EQ(infos[0]->Number, 121);
  run.Finish();
}

TEST(SessionJobs, StoredObjectFetchWalksItsRecords) {
  const Message a = Msg(10, "contact list");
  const Message b = Msg(11, "");
  SessionRun run([&](PeerSecureSession &s) {
    // The length 32 covers the eight words after it: two zeros and two items of three words each.
    ServeFetch(s, Cmd(cmdGetPM4) + Words({32, 0, 0, 6147, kTestUser, 12, 6147, 600, 0}), cmdGetPM4,
               {{{a, b}, true}});
  });
  TShortMsgJobRcvStoredObjOfflineEx job;
  job.AddItem(6147, kTestUser, 12);
  job.AddItem(6147, 600, 0);
  EXPECT_EQ(job.ItemCount(), 2);
  job.Execute(run.f.client);
  EXPECT_FALSE(job.Failed());
  // ReadNext returns true at the end of the records, so false means that a record was read.
  ASSERT_FALSE(job.ReadNext());
  // The length counts the six header words and the text but not itself: 24 + 12 = 36 for "contact
  // list".
  EXPECT_EQ(job.CurrentHeader().Length, 24 + a.Text.size());
  EXPECT_EQ(job.CurrentHeader().Msg.Number, 10);
  EXPECT_EQ(job.CurrentText(), a.Text);
  ASSERT_FALSE(job.ReadNext());
  EXPECT_EQ(job.CurrentHeader().Msg.Number, 11);
  EXPECT_TRUE(job.CurrentText().isEmpty());
  EXPECT_TRUE(job.ReadNext());
  run.Finish();

  // A record that claims more than the result holds ends the walk.
  TShortMsgJobRcvStoredObjOffline cut;
  cut.AddItem(2, 600);
  // Here an item is only two words, so the length is 16: two zeros, 2 and 600.
  EXPECT_EQ(cut.RequestBody, Words({16, 0, 0, 2, 600}));
  // The record claims 100 bytes, but only 29 follow the length word: six header words and the five
  // letters of "short". The walk must end there and not read past the result.
  cut.Result = Words({100, 1, 2, 3, 4, 5, 6}) + "short";
  EXPECT_TRUE(cut.ReadNext());
}

TEST(SessionJobs, SubscriptionRequestsTakeTheirConfirmation) {
  const std::int32_t type = MakeMsgType(1010, mbBoard);
  const QByteArray presence = Words({1, 600, 601});
  SessionRun run([&](PeerSecureSession &s) {
    if (!s.Expect(Cmd(cmdSubscribePM) + Words({0, 0, type, 1010}))) return;
    s.Send(Confirmation(0, 0, type, 0, 0, 0));
    // The length 20 is two zero words plus the three words of presence.
    if (!s.Expect(Cmd(cmdSubscribe3) + Words({20, 0, 0}) + presence)) return;
    // The 3 is the result code. It turns the second request into a server error with its own text,
    // while the first confirmation carried 0.
    s.Send(Confirmation(0, 0, 0, 3, 0, 0));
  });
  TSScrOnlineObj subscribe(cmdSubscribePM, 0, 0, type, 1010);
  subscribe.Execute(run.f.client);
  EXPECT_FALSE(subscribe.Failed());
  EXPECT_EQ(subscribe.TypeWord, type);
  // The confirmation does not carry 1010, so Peer still holds the value from the request.
  EXPECT_EQ(subscribe.Peer, 1010);

  TSScrOnlineObjs group(cmdSubscribe3, presence, presence.size());
  group.Execute(run.f.client);
  EXPECT_EQ(group.ErrorKind(), esServer);
  EXPECT_EQ(group.ErrorText(), "Нет соответствующих прав");
  run.Finish();
}

TEST(SessionJobs, ComposedBodyTravelsAsTheTextAndPushedUtf8IsDecoded) {
  TOvantMsgStream body;
  body.WriteHeader(1, 1, 0, bkRecordAdded);
  body.WriteString(WideToAnsi1251(QStringLiteral("заметка")));
  WriteMsgRef(body, MsgRef{2, 3, 4});
  // The three leading bytes are the UTF-8 byte order mark, which tells this text from one in the
  // ANSI code page.
  const Message utf8 = Msg(40, QByteArray("\xEF\xBB\xBF") + QStringLiteral("Да").toUtf8());
  PeerSentMessage seen;
  SessionRun run([&](PeerSecureSession &s) {
    if (!ReadSentMessage(s, seen)) return;
    ConfirmSentMessage(s, seen, 1700000200, 0, 9, 42);
    PushMessage(s, utf8);
    ExpectAcknowledgement(s, utf8);
  });
  // The arguments must land in separate fields on the peer's side: 5 in WordA, 7 in Value and 1234
  // in Option.
  auto job = TSNembJob::CreateFromStream(5, 7, body, kTestUser, MakeMsgType(61, mbRecord), 1234);
  job->Execute(run.f.client);
  EXPECT_FALSE(job->Failed());
  TRNembJob pushed;
  // The push follows the confirmation on the same connection, so it can be read only once the
  // sending job has taken its reply.
  ASSERT_EQ(run.f.client.ReadCmd(), cmdRNemb);
  pushed.Execute(run.f.client);
  // Decoding is a separate step after Execute. It drops the mark and converts to code page 1251,
  // so the seven bytes received become the two bytes C4 E0.
  pushed.DecodeText();
  run.Finish();

  EXPECT_EQ(seen.Text, body.GetDataString());
  EXPECT_EQ(seen.WordA, 5);
  EXPECT_EQ(seen.Option, 1234);
  EXPECT_EQ(seen.Value, 7);
  EXPECT_EQ(pushed.Text, QByteArray("\xC4\xE0"));
}
