// The phone window's small controls offscreen: the status line's two texts, the stepped
// volume bar's fill and drag, the keys' shared skin and the talk timer's text.
#include <gtest/gtest.h>

#include <QLocale>
#include <QTest>

#include "phone/widgets/UnitOvantSIPPhone.h"
#include "phone/widgets/UnitPhoneVisualCmp.h"
#include "phone/widgets/UnitVoiceVisual.h"

namespace {

TEST(PhoneStatusLine, CallTextStandsBeforeTheRegistrationAndTheRateLeadsTheRight) {
  QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
  TStatusLabel line;
  line.SetRegistrationText(QStringLiteral("В сети"));
  line.SetDeviceText(QStringLiteral("Гарнитура"));
  EXPECT_EQ(line.LeftText(), QStringLiteral("В сети"));
  EXPECT_EQ(line.RightText(), QStringLiteral("Гарнитура"));
  line.SetCallText(QStringLiteral("Разговор"));
  EXPECT_EQ(line.LeftText(), QStringLiteral("Разговор"));
  line.SetCallText(QString());
  EXPECT_EQ(line.LeftText(), QStringLiteral("В сети"));

  const struct {
    double rate;
    const char *right;
  } rates[] = {{16, "16Кбит/с   PCMU   Гарнитура"},
               {12.345, "12,35Кбит/с   PCMU   Гарнитура"},
               {8.5, "8,5Кбит/с   PCMU   Гарнитура"},
               {0, "PCMU   Гарнитура"}};
  line.SetCodecText(QStringLiteral("PCMU"));
  for (const auto &r : rates) {
    line.SetBitRate(r.rate);
    EXPECT_EQ(line.RightText(), QString::fromUtf8(r.right)) << r.rate;
  }
  line.ClearCodecInfo();
  EXPECT_EQ(line.BitRate(), -2);
  EXPECT_EQ(line.RightText(), QStringLiteral("Гарнитура"));
  QLocale::setDefault(QLocale::c());
}

TEST(PhoneVolumeBar, FillsSamplesUpToThePositionAndFollowsADrag) {
  TProgressCallBack bar;
  bar.resize(40, 16);
  bar.SetSampleCount(5);
  bar.SetPosition(20);
  // 5 samples of 8 px at 20 of 100: the edge at 8 fills exactly the first.
  EXPECT_EQ(bar.FillEdge(), 8);
  EXPECT_EQ(bar.SampleFill(0), 1);
  for (int d = 1; d < 5; ++d) EXPECT_EQ(bar.SampleFill(d), 0) << d;
  bar.SetPosition(50);
  EXPECT_EQ(bar.SampleFill(2), 2) << "the edge at 20 crosses the third sample";
  // A maximum of 0 is refused; positions stay within the maximum.
  bar.SetMaximum(0);
  EXPECT_EQ(bar.Maximum(), 100);
  bar.SetPosition(150);
  EXPECT_EQ(bar.Position(), 100);
  bar.SetPosition(-5);
  EXPECT_EQ(bar.Position(), 0);

  // Without a listener a drag changes nothing; with one it sets the position.
  QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(20, 8));
  QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(20, 8));
  EXPECT_EQ(bar.Position(), 0);
  int changes = 0;
  bar.OnChanged = [&](QObject *) { ++changes; };
  QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(10, 8));
  QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(30, 8));
  EXPECT_EQ(bar.Position(), 75);
  EXPECT_EQ(changes, 1);
}

TEST(PhoneKeys, ShareOneSkinAndTheTimerCountsHoursOnlyFromOne) {
  // Keys share one skin while any key lives.
  auto first = std::make_unique<TWTKeyButton>(nullptr, 17);
  TWTOvantPhoneKeyTheme *theme = AcquireKeyTheme();
  ReleaseKeyTheme();
  {
    TWTKeyButton second(nullptr, 18);
    EXPECT_EQ(AcquireKeyTheme(), theme);
    ReleaseKeyTheme();
  }
  first.reset();

  const struct {
    std::int64_t seconds;
    const char *text;
  } times[] = {{-4, "00:00"}, {5, "00:05"}, {754, "12:34"}, {3599, "59:59"}, {3723, "1:02:03"}, {36000, "10:00:00"}};
  for (const auto &t : times) EXPECT_EQ(FormatTalkTime(t.seconds), QString::fromLatin1(t.text)) << t.seconds;
}

}  // namespace
