// The user agent and its registration jobs against a registrar socket the test answers
// itself, on a clock the test drives.
#include "phone/UnitSIPvoip.h"
#include "phone/UnitSipJobs.h"
#include "phone/UnitSipStrings.h"
#include "phone/UnitUDPClient.h"
#include "tests/phone/SipTestPeers.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QStringList>
#include <QTest>

#include <vector>

namespace {

// Lower-case hex of the hash. Digest authentication hashes this text again in its last step, so
// the letter case matters as well as the value.
QString Md5(const QString &text) {
  return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

// Two kinds of time run here. Datagrams cross real loopback sockets and need the event loop, so
// tests wait for them with qWaitFor or Receive; the timers of the agent follow the manual clock
// and fire only when a test calls Advance. The clock is declared before the agent because the
// agent is built with its address.
struct TAgentFixture : ::testing::Test {
  TManualTime time;
  TLoopbackRegistrar registrar;
  TSIPvoip agent{&time};
  std::vector<QByteArray> sent;      // every message handed to the socket, as it went
  std::vector<QString> received;     // start lines of what reached dispatch
  std::vector<std::pair<int, QString>> finished;  // code and text of each finished job

  TAgentFixture() {
    agent.UserName = QStringLiteral("trader");
    agent.Password = QStringLiteral("secret");
    agent.UserAgent = QStringLiteral("Ovantcenter");
    // Port 0 lets the system pick a free one, so tests do not collide; the real number is read
    // from LocalPort later.
    agent.SetLocalPort(0);
    agent.OnMessageSent = [this](const TSipMsg &msg) { sent.push_back(msg.GetUtf8Text()); };
    agent.OnMessageReceived = [this](const TSipMsg &msg) { received.push_back(msg.StartLine); };
    agent.OnJobFinished = [this](TSipJob *job) { finished.emplace_back(job->ResultCode, job->ResultText); };
  }

  // Switches registration on and returns the first REGISTER the registrar got.
  QByteArray Enable() {
    // The address has to be set first, because switching on sends the REGISTER at once.
    agent.SetRegistrar(registrar.Address());
    agent.SetEnabled(true);
    return registrar.Receive();
  }
  // Waits until dispatch has seen this many messages.
  bool WaitReceived(std::size_t count) {
    // The count runs from the start of the test and includes the answer that Register waits for,
    // so after Register the next message is number 2.
    return QTest::qWaitFor([&] { return received.size() >= count; }, 3000);
  }
  // A registration confirmed by the registrar's 200.
  void Register() {
    // Leaves one entry each in sent, received and finished, and REGISTER number 1 used up. The
    // tests that call this count on from there.
    const QByteArray request = Enable();
    ASSERT_FALSE(request.isEmpty());
    registrar.Reply(request, QStringLiteral("SIP/2.0 200 OK"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return agent.Registered(); }, 3000));
  }
};

// Reads the header from the bytes as they were sent, not from the objects of the agent.
QString Field(const QByteArray &datagram, const QString &name) {
  TSipMsg msg;
  msg.ParseUtf8(datagram);
  return msg.GetHeaderValue(name);
}

}  // namespace

TEST_F(TAgentFixture, FirstRegisterHasTheFixedLayout) {
  const struct {
    QString displayName;
    QString from;  // PORT the registrar port, TAG the from-tag
  } cases[] = {
      {QString(), QStringLiteral("<sip:trader@127.0.0.1>;tag=TAG")},
      {QStringLiteral("Иван \"Зерно\""), QStringLiteral("\"Иван \\\"Зерно\\\"\" <sip:trader@127.0.0.1:PORT>;tag=TAG")},
  };
  for (const auto &c : cases) {
    // Each case needs its own agent, since the name must be set before the first REGISTER goes
    // out. It shares the clock and the registrar with the fixture, but not its hooks.
    TSIPvoip other(&time);
    other.UserName = QStringLiteral("trader");
    other.DisplayName = c.displayName;
    other.UserAgent = QStringLiteral("Ovantcenter");
    other.SetLocalPort(0);
    other.SetRegistrar(registrar.Address());
    other.SetEnabled(true);
    const QByteArray request = registrar.Receive();
    ASSERT_FALSE(request.isEmpty());
    const QString local = QStringLiteral("127.0.0.1:") + QString::number(other.LocalPort());
    const QString branch = ExtractBranch(Field(request, QStringLiteral("Via")));
    // The whole request is compared, so header order and spacing count too. Values that differ
    // from run to run (port, branch, tag, Call-ID) are filled in from the agent or from the
    // request itself. The registrar port appears only in the From that has a display name; the
    // request line and To go without it.
    const QString expected =
        QStringLiteral("REGISTER sip:127.0.0.1 SIP/2.0\r\n"
                       "Via: SIP/2.0/UDP %1;branch=%2;rport\r\n"
                       "Max-Forwards: 70\r\n"
                       "Contact: <sip:trader@%1>\r\n"
                       "To: <sip:trader@127.0.0.1>\r\n"
                       "From: %3\r\n"
                       "Call-ID: %4\r\n"
                       "User-Agent: Ovantcenter\r\n"
                       "CSeq: 1 REGISTER\r\n"
                       "Expires: 3600\r\n"
                       "Allow: ACK, INVITE, BYE, CANCEL, REGISTER, REFER, INFO\r\n"
                       "Content-Length: 0\r\n\r\n")
            .arg(local, branch, QString(c.from).replace(QStringLiteral("PORT"), QString::number(registrar.Port())).replace(QStringLiteral("TAG"), other.FromTag()),
                 other.GetJob(0)->CallID);
    EXPECT_EQ(request.toStdString(), expected.toStdString());
    // The expected text borrows the branch from the request, so an empty one would pass the
    // comparison above; this check rules it out.
    EXPECT_FALSE(branch.isEmpty());
  }
}

TEST_F(TAgentFixture, ChallengedRegisterIsRepeatedOnceWithCredentialsThenSucceeds) {
  const QByteArray first = Enable();
  registrar.Reply(first, QStringLiteral("SIP/2.0 401 Unauthorized"),
                  {QStringLiteral("WWW-Authenticate: Digest realm=\"grain\", nonce=\"4f1c\"")});
  const QByteArray second = registrar.Receive();
  ASSERT_FALSE(second.isEmpty());

  // The challenge has no qop, so the response is the short form: the hash of user, realm and
  // password, then the nonce, then the hash of method and URI, joined with colons and hashed once
  // more.
  const QString ha1 = Md5(QStringLiteral("trader:grain:secret"));
  const QString ha2 = Md5(QStringLiteral("REGISTER:sip:127.0.0.1"));
  EXPECT_EQ(Field(second, QStringLiteral("Authorization")),
            QStringLiteral("Digest username=\"trader\", realm=\"grain\", nonce=\"4f1c\", "
                           "uri=\"sip:127.0.0.1\", response=\"%1\"")
                .arg(Md5(ha1 + QStringLiteral(":4f1c:") + ha2)));
  // The repeat is a new transaction within the same registration: the CSeq goes from 1 to 2 and
  // the branch changes, while the Call-ID stays.
  EXPECT_EQ(Field(second, QStringLiteral("CSeq")), QStringLiteral("2 REGISTER"));
  EXPECT_EQ(Field(second, QStringLiteral("Call-ID")), Field(first, QStringLiteral("Call-ID")));
  EXPECT_NE(ExtractBranch(Field(second, QStringLiteral("Via"))),
            ExtractBranch(Field(first, QStringLiteral("Via"))));
  // The challenger's tag is its own: the repeated request keeps the To it first had.
  EXPECT_EQ(Field(second, QStringLiteral("To")), Field(first, QStringLiteral("To")));
  EXPECT_TRUE(ExtractBranch(Field(second, QStringLiteral("Via"))).startsWith(QLatin1String("z9hG4bK")));

  registrar.Reply(second, QStringLiteral("SIP/2.0 200 OK"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return agent.Registered(); }, 3000));
  // Both transmissions belong to one job, so the refusal in between is not reported as an end of
  // its own.
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(finished[0].first, 0);
  EXPECT_EQ(agent.JobCount(), 0);
  // The clock was not advanced in this test, so the moment of registration equals the present.
  EXPECT_EQ(agent.LastRegistration(), time.NowSeconds());
}

// The credentials were already used, so a second 401 is final. Unlike a timeout, it arms no retry,
// as the same password would only be refused again.
TEST_F(TAgentFixture, SecondChallengeEndsTheJobWithoutRetry) {
  const QByteArray first = Enable();
  const QStringList challenge{QStringLiteral("WWW-Authenticate: Digest realm=\"grain\", nonce=\"1\"")};
  registrar.Reply(first, QStringLiteral("SIP/2.0 401 Unauthorized"), challenge);
  const QByteArray second = registrar.Receive();
  registrar.Reply(second, QStringLiteral("SIP/2.0 401 Unauthorized"), challenge);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !finished.empty(); }, 3000));
  EXPECT_EQ(finished[0], std::make_pair(401, QStringLiteral("Ошибка при авторизации")));
  EXPECT_FALSE(agent.Registered());
  EXPECT_FALSE(agent.RetryArmed());
  EXPECT_EQ(sent.size(), 2u);  // no third REGISTER went out
}

TEST_F(TAgentFixture, LateAnswerToAnEarlierTransmissionGoesNowhere) {
  const QByteArray first = Enable();
  const QStringList challenge{QStringLiteral("WWW-Authenticate: Digest realm=\"grain\", nonce=\"1\"")};
  registrar.Reply(first, QStringLiteral("SIP/2.0 401 Unauthorized"), challenge);
  const QByteArray second = registrar.Receive();
  ASSERT_FALSE(second.isEmpty());
  // The registrar answers the first transmission's copy once more: not a second refusal.
  registrar.Reply(first, QStringLiteral("SIP/2.0 401 Unauthorized"), challenge);
  // Dispatch must have seen both 401 answers before the next check; without the wait, finished
  // would be empty simply because the second copy had not arrived.
  ASSERT_TRUE(WaitReceived(2));
  EXPECT_TRUE(finished.empty());
  registrar.Reply(second, QStringLiteral("SIP/2.0 200 OK"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return agent.Registered(); }, 3000));
}

TEST_F(TAgentFixture, SilentRegistrarGetsFourIdenticalCopiesWithDoublingWaitsThenTimeout) {
  const QByteArray first = Enable();
  ASSERT_EQ(sent.size(), 1u);
  // Waits before the second, third and fourth transmission. A last wait of 16000 follows the
  // fourth, so the job gives up 30000 ms after the first.
  const int waits[] = {2000, 4000, 8000};
  for (std::size_t i = 0; i < 3; ++i) {
    // One millisecond short of the wait nothing may go out, and the next millisecond must send the
    // copy; this pins each wait exactly.
    time.Advance(waits[i] - 1);
    EXPECT_EQ(sent.size(), 1u + i) << "early before wait " << waits[i];
    time.Advance(1);
    // Equality of all bytes means that the copy keeps its branch and CSeq, so a registrar can
    // recognise it as the same request.
    ASSERT_EQ(registrar.Receive(), first);
  }
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(agent.Commands().Counter(QStringLiteral("REGISTER")), 2);  // copies advance nothing
  // The fourth wait ends in the timeout, not in a fifth copy.
  time.Advance(16000 - 1);
  EXPECT_TRUE(finished.empty());
  time.Advance(1);
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(finished[0], std::make_pair(408, QStringLiteral("timeout")));
  EXPECT_EQ(sent.size(), 4u);
  // A failed registration that is still wanted tries again in 3 s.
  EXPECT_TRUE(agent.RetryArmed());
  EXPECT_EQ(agent.RetryInterval(), 3000);
  time.Advance(3000);
  ASSERT_EQ(sent.size(), 5u);
  // The retry is a new request and takes the next number, 2, because the three copies did not use
  // any.
  EXPECT_EQ(Field(sent[4], QStringLiteral("CSeq")), QStringLiteral("2 REGISTER"));
}

TEST_F(TAgentFixture, ProvisionalAnswerStopsCopiesAndFinalTimerEndsTheJob) {
  const QByteArray first = Enable();
  registrar.Reply(first, QStringLiteral("SIP/2.0 100 Trying"));
  ASSERT_TRUE(WaitReceived(1));
  // With no answer at all, copies would have gone at 2000 and 6000 ms, so a count still at one
  // shows that the 100 stopped them. The clock stood still until here, so the 13000 ms limit runs
  // from the request and from the 100 alike.
  time.Advance(12999);
  EXPECT_EQ(sent.size(), 1u);
  EXPECT_TRUE(finished.empty());
  time.Advance(1);
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(finished[0], std::make_pair(408, QStringLiteral("timeout")));
}

// Attempt n waits 3000 + (n - 1) * 10000 ms: the 100th gives 3000 + 990000 = 993000. The 101st
// call changes neither the wait nor the counter. The clock is not advanced, so no scheduled retry
// fires in between.
TEST_F(TAgentFixture, RetryWaitsGrowByTenSecondsUpToTheHundredthAttempt) {
  std::vector<int> intervals;
  for (int i = 0; i < 101; ++i) {
    agent.ScheduleRetry();
    intervals.push_back(agent.RetryInterval());
  }
  EXPECT_EQ(intervals[0], 3000);
  EXPECT_EQ(intervals[1], 13000);
  EXPECT_EQ(intervals[2], 23000);
  EXPECT_EQ(intervals[99], 993000);
  EXPECT_EQ(intervals[100], 993000);
  EXPECT_EQ(agent.RetryAttempts(), 100);
}

TEST_F(TAgentFixture, KeepAliveIsTheEmptyDatagramAndRefreshComesAfter3540Seconds) {
  Register();
  // The counter holds the next number to use, so 2 means that one REGISTER has gone out.
  ASSERT_EQ(agent.Commands().Counter(QStringLiteral("REGISTER")), 2);
  time.Advance(110000);
  EXPECT_EQ(registrar.Receive(), QByteArray("Content-Length: 0\r\n\r\n"));
  // Every send restarts the wait, so with no traffic one datagram goes each 110 s.
  for (int tick = 1; tick < 32; ++tick) time.Advance(110000);
  // One REGISTER and 32 keep-alives. At 32 * 110 = 3520 s the refresh point of 3540 s has not been
  // reached, so none of them may be a REGISTER.
  EXPECT_EQ(sent.size(), 1u + 32u);
  // 33 ticks: 3630 s since the registration, past the refresh point.
  time.Advance(110000);
  // The refresh goes out in place of the 33rd keep-alive: 1 + 32 + 1 = 34. It comes 60 s or more
  // after the point where a shorter step would show it, but still proves that it was absent at
  // 3520 s and present at 3630 s.
  ASSERT_EQ(sent.size(), 34u);
  TSipMsg refresh;
  refresh.ParseUtf8(sent.back());
  EXPECT_EQ(refresh.CSeqMethod, QStringLiteral("REGISTER"));
  EXPECT_EQ(refresh.CSeqNumber, 2);
}

TEST_F(TAgentFixture, NoKeepAliveDuringACall) {
  Register();
  // A plain job is enough to stand for a call, since being the current job is what holds the
  // keep-alive back. The agent takes ownership; the pointer returned is for use only.
  TSipJob *call = agent.AddJob(std::make_unique<TSipJob>(&agent));
  agent.SetCurrentJob(call);
  const std::size_t before = sent.size();
  // Three full waits, each of which would send a datagram if no job were current.
  time.Advance(3 * 110000);
  EXPECT_EQ(sent.size(), before);
}

TEST_F(TAgentFixture, UnregisterSendsExpiresZeroAndClosesTheSocket) {
  Register();
  agent.SetEnabled(false);
  // The state drops at once, without waiting for the registrar to confirm.
  EXPECT_FALSE(agent.Registered());
  const QByteArray off = registrar.Receive();
  ASSERT_FALSE(off.isEmpty());
  EXPECT_EQ(Field(off, QStringLiteral("Expires")), QStringLiteral("0"));
  EXPECT_EQ(Field(off, QStringLiteral("CSeq")), QStringLiteral("2 REGISTER"));
  registrar.Reply(off, QStringLiteral("SIP/2.0 200 OK"));
  // The first finished job is the registration made by Register, the second is the switching off.
  ASSERT_TRUE(QTest::qWaitFor([&] { return finished.size() == 2; }, 3000));
  EXPECT_EQ(finished[1].first, 0);
  // The socket has to stay open until the answer to the last REGISTER is in, so its closing is
  // waited for and not checked straight after SetEnabled.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !agent.SipClient().Active(); }, 3000));
}

TEST_F(TAgentFixture, SwitchingOffWithoutPasswordSendsNothing) {
  Register();
  // Without a password no closing REGISTER is sent. There is then no answer to wait for, so the
  // socket is already closed when SetEnabled returns and the checks need no event loop.
  agent.Password.clear();
  const std::size_t before = sent.size();
  agent.SetEnabled(false);
  EXPECT_EQ(sent.size(), before);
  EXPECT_FALSE(agent.SipClient().Active());
  EXPECT_FALSE(agent.Registered());
}

TEST_F(TAgentFixture, RequestsOutsideJobsAndForOthers) {
  Register();
  const std::size_t before = sent.size();
  // Each arg call fills the lowest marker left, so the order method, port, user must match %1, %2,
  // %3. The method also goes into the branch and the Call-ID, which lets the answer be traced to
  // its request.
  auto request = [&](const QString &method, const QString &toUser) {
    return QStringLiteral("%1 sip:trader@127.0.0.1 SIP/2.0\r\n"
                          "Via: SIP/2.0/UDP 127.0.0.1:%2;branch=z9hG4bK-%1\r\n"
                          "From: <sip:peer@127.0.0.1>;tag=p1\r\n"
                          "To: <sip:%3@127.0.0.1>\r\n"
                          "Call-ID: far-%1\r\n"
                          "CSeq: 7 %1\r\n"
                          "Content-Length: 0\r\n\r\n")
        .arg(method)
        .arg(registrar.Port())
        .arg(toUser)
        .toUtf8();
  };
  registrar.SendRaw(request(QStringLiteral("OPTIONS"), QStringLiteral("trader")));
  registrar.SendRaw(request(QStringLiteral("BYE"), QStringLiteral("someone")));
  registrar.SendRaw(request(QStringLiteral("BYE"), QStringLiteral("Trader")));
  // Four messages: the 200 from Register, then OPTIONS, the BYE for someone else and the BYE for
  // us. That puts the ignored one at index 2.
  ASSERT_TRUE(WaitReceived(4));
  EXPECT_TRUE(received[2].startsWith(TSIPvoip::kIgnoredPrefix + QStringLiteral("BYE")));
  // The OPTIONS addressed to us gets no answer either. The user Trader is taken as ours although
  // the agent is called trader, so letter case does not count.
  ASSERT_EQ(sent.size(), before + 1);  // only the BYE for us is answered
  TSipMsg answer;
  answer.ParseUtf8(sent.back());
  EXPECT_EQ(answer.StartLine, QStringLiteral("SIP/2.0 200 OK"));
  // The answer repeats Via, CSeq, Call-ID and To as they came, including the capital letter in the
  // user name, so the sender can match it to its request.
  EXPECT_EQ(answer.GetHeaderValue(QStringLiteral("Via")),
            QStringLiteral("SIP/2.0/UDP 127.0.0.1:%1;branch=z9hG4bK-BYE").arg(registrar.Port()));
  EXPECT_EQ(answer.GetHeaderValue(QStringLiteral("CSeq")), QStringLiteral("7 BYE"));
  EXPECT_EQ(answer.GetHeaderValue(QStringLiteral("Call-ID")), QStringLiteral("far-BYE"));
  EXPECT_EQ(answer.GetHeaderValue(QStringLiteral("To")), QStringLiteral("<sip:Trader@127.0.0.1>"));
  EXPECT_EQ(registrar.Receive().left(14), QByteArray("SIP/2.0 200 OK"));
}

TEST_F(TAgentFixture, CSeqCountsFirstTransmissionsAndCancelCarriesTheLastInvite) {
  Register();  // REGISTER 1 went out
  TSipMsg invite;
  agent.BuildInvite(QStringLiteral("sip:buyer@127.0.0.1"), nullptr, invite);
  EXPECT_EQ(invite.GetHeaderValue(QStringLiteral("CSeq")), QStringLiteral("1 INVITE"));
  agent.SendSipMessage(invite);
  // The second argument marks a repeated transmission, which must leave the INVITE counter at 2.
  agent.SendSipMessage(invite, true);  // a retransmission
  TSipMsg next, cancel, ack, reg;
  // Building only reads the counters and sending advances them. With one INVITE sent, the next
  // takes 2, while CANCEL and ACK take 1, the number of the INVITE they refer to. REGISTER counts
  // separately and is at 2 because of Register.
  agent.BuildInvite(QStringLiteral("sip:buyer@127.0.0.1"), nullptr, next);
  agent.BuildCancel(QStringLiteral("sip:buyer@127.0.0.1"), &invite, cancel);
  agent.BuildAck(QStringLiteral("sip:buyer@127.0.0.1"), nullptr, ack);
  agent.BuildRegister(QString(), nullptr, reg);
  EXPECT_EQ(next.GetHeaderValue(QStringLiteral("CSeq")), QStringLiteral("2 INVITE"));
  EXPECT_EQ(cancel.GetHeaderValue(QStringLiteral("CSeq")), QStringLiteral("1 CANCEL"));
  EXPECT_EQ(ack.GetHeaderValue(QStringLiteral("CSeq")), QStringLiteral("1 ACK"));
  EXPECT_EQ(reg.GetHeaderValue(QStringLiteral("CSeq")), QStringLiteral("2 REGISTER"));
  // A CANCEL belongs to the INVITE's transaction and dialog.
  EXPECT_EQ(ExtractBranch(cancel.GetHeaderValue(QStringLiteral("Via"))),
            ExtractBranch(invite.GetHeaderValue(QStringLiteral("Via"))));
  EXPECT_EQ(cancel.GetHeaderValue(QStringLiteral("Call-ID")), invite.GetHeaderValue(QStringLiteral("Call-ID")));
}

TEST_F(TAgentFixture, DatagramsFromOtherSendersAreDropped) {
  Register();
  std::vector<QString> logs;
  agent.OnLog = [&](TSIPvoip *, const QString &text) { logs.push_back(text); };
  const std::size_t before = received.size();
  const std::size_t sentBefore = sent.size();
  // A second socket on the same host, so only its port tells it apart from the registrar.
  TLoopbackRegistrar stranger;
  // Addressed to our user, this BYE would be answered with 200 if it came from the registrar, so
  // the silence below comes from the sender check alone.
  stranger.SendTo(agent.LocalPort(), QStringLiteral("BYE sip:trader@127.0.0.1 SIP/2.0\r\n"
                                                    "To: <sip:trader@127.0.0.1>\r\n"
                                                    "Call-ID: forged\r\nCSeq: 1 BYE\r\n"
                                                    "Content-Length: 0\r\n\r\n")
                                         .toUtf8());
  // The log entry is the sign that the datagram has arrived and was dropped; unchanged counts
  // would prove nothing before that.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !logs.empty(); }, 3000));
  EXPECT_EQ(logs[0], QStringLiteral("datagram from 127.0.0.1:%1 ignored").arg(stranger.Port()));
  // The drop happens before dispatch, so OnMessageReceived does not see the message even as an
  // ignored one.
  EXPECT_EQ(received.size(), before);
  EXPECT_EQ(sent.size(), sentBefore);  // and nothing answers it
}
