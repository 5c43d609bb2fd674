// An outgoing call to a real far phone: baresip on loopback answers at once, sends a
// tone and takes our voice; the call runs through our agent, codec and null devices.
#include "phone/UnitNullWaveDevice.h"
#include "phone/UnitSDPObj.h"
#include "phone/UnitSipCalls.h"
#include "phone/UnitTelephonyEvents.h"
#include "phone/UnitVisualInOut.h"
#include "tests/phone/PhoneTestData.h"
#include "tests/phone/SipTestPeers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

class TBaresipFarPhone : public ::testing::Test {
 protected:
  void SetUp() override {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("baresip"));
    if (program.isEmpty()) GTEST_SKIP() << "baresip is not installed (scripts/packages.txt)";
    ASSERT_TRUE(dir_.isValid());
    // Its ports are found free and let go just before it starts, so another test may take
    // one in between; baresip then ends at once and is tried again on new ports.
    for (int attempt = 0; attempt < 3; ++attempt) {
      StartOnFreePorts(program);
      if (HasFatalFailure() || baresip_.state() == QProcess::Running) break;
    }
    ASSERT_EQ(baresip_.state(), QProcess::Running) << output_.constData();
  }

  void StartOnFreePorts(const QString &program) {
    std::uint16_t sipPort = 0;
    std::uint16_t rtpPort = 0;
    {
      const TLoopbackRegistrar sip;
      const TLoopbackRegistrar rtp;
      sipPort = sip.Port();
      rtpPort = rtp.Port() & ~1;
    }
    sipPort_ = sipPort;
    QByteArray config = ReadPhoneFixture(QStringLiteral("baresip-far-phone.conf"));
    ASSERT_FALSE(config.isEmpty());
    config.replace("@PORT@", QByteArray::number(sipPort))
        .replace("@RTPEND@", QByteArray::number(rtpPort + 1))
        .replace("@RTP@", QByteArray::number(rtpPort));
    WriteFile(QStringLiteral("config"), config);
    WriteFile(QStringLiteral("accounts"), "<sip:2001@127.0.0.1>;regint=0;answermode=auto;audio_codecs=PCMU\n");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ALSA_CONFIG_PATH"), QStringLiteral(OVANT_TEST_DATA_DIR "/alsa-null.conf"));
    env.insert(QStringLiteral("HOME"), dir_.path());
    baresip_.setProcessEnvironment(env);
    baresip_.setProcessChannelMode(QProcess::MergedChannels);
    output_.clear();
    baresip_.start(program, {QStringLiteral("-f"), dir_.path(), QStringLiteral("-v")});
    ASSERT_TRUE(baresip_.waitForStarted(5000));
    ASSERT_TRUE(QTest::qWaitFor([&] {
      output_ += baresip_.readAll();
      return baresip_.state() != QProcess::Running || output_.contains("baresip is ready.");
    }, 10000)) << output_.constData();
    if (baresip_.state() != QProcess::Running) baresip_.waitForFinished(5000);
  }

  void TearDown() override {
    if (baresip_.state() == QProcess::Running) {
      baresip_.terminate();
      if (!baresip_.waitForFinished(5000)) baresip_.kill();
      baresip_.waitForFinished(5000);
    }
  }

  void WriteFile(const QString &name, const QByteArray &content) {
    QFile file(QDir(dir_.path()).filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
  }

  QByteArray Output() {
    output_ += baresip_.readAll();
    return output_;
  }

  QTemporaryDir dir_;
  QProcess baresip_;
  QByteArray output_;
  std::uint16_t sipPort_ = 0;
};

TEST_F(TBaresipFarPhone, OutgoingCallIsAnsweredCarriesItsToneAndEndsWithBye) {
  TNullWaveSystem *waves = nullptr;
  auto system = std::make_unique<TNullWaveSystem>(QStringList{QStringLiteral("Микрофон")},
                                                  QStringList{QStringLiteral("Динамик")}, true);
  waves = system.get();
  const TWaveSystemOverride devices(std::move(system));
  TManualTime time;
  TSipCallAgent agent(&time);
  agent.UserName = QStringLiteral("trader");
  agent.UserAgent = QStringLiteral("Ovantcenter");
  agent.SetLocalPort(0);
  agent.LocalSDP().Address = QStringLiteral("127.0.0.1");
  agent.LocalSDP().Port = 43000;
  agent.LocalSDP().AddCodec(0, 1, QStringLiteral("PCMU/8000"));
  agent.MediaClass = [](TSipJobCallBase *job) { return std::make_unique<TVisualInOut>(job); };
  std::vector<int> finished;
  agent.OnJobFinished = [&](TSipJob *job) {
    if (dynamic_cast<TSipJobCallBase *>(job)) finished.push_back(job->ResultCode);
  };
  // The far phone stands where the proxy is: everything goes to it.
  QString trace;
  agent.OnLog = [&](TSIPvoip *, const QString &text) { trace += text + u'\n'; };
  agent.OnMessageReceived = [&](const TSipMsg &msg) { trace += msg.GetText() + u'\n'; };
  agent.SetRegistrar(QStringLiteral("127.0.0.1:") + QString::number(sipPort_));
  agent.SetEnabled(true);

  agent.PlaceCall(QStringLiteral("sip:2001@127.0.0.1"), nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return agent.Telephony().State() == tsTalking; }, 10000))
      << Output().constData() << trace.toStdString();
  TSipJobCallBase *call = agent.CurrentCall();
  ASSERT_NE(call, nullptr);
  EXPECT_TRUE(call->Connected);
  // Its tone comes out of our speaker, decoded: not silence.
  EXPECT_TRUE(QTest::qWaitFor([&] {
    const QByteArray played = waves->Played(0);
    return played.size() >= 1600 && played.count('\0') < played.size() / 2;
  }, 10000)) << Output().constData();
  auto &media = dynamic_cast<TVisualInOut &>(call->Media());
  EXPECT_GT(media.OutputLevel(), 0);
  // And our voice reaches it from the port our offer named.
  EXPECT_TRUE(QTest::qWaitFor([&] {
    return Output().contains("incoming rtp for 'audio' established, receiving from 127.0.0.1:" +
                             QByteArray::number(call->LocalSDP->Port));
  }, 10000)) << Output().constData();

  call->Hangup();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !finished.empty(); }, 10000)) << Output().constData();
  EXPECT_EQ(finished.front(), 0);
  EXPECT_EQ(call->State(), tsCallEnd);
}

}  // namespace
