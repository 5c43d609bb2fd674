/*
 * Checks how a status and an age tint are derived. A key text becomes a status number, the number
 * picks a frame of the status strip, and the frame's centre pixel is reduced to a colour word. The
 * tint test stands apart, on a fixed moment and the default colours.
 */
#include "messenger/UnitContactStatus.h"
#include "catalogs/UnitCatalogUsers.h"
#include "controls/UnitImageList.h"
#include "controls/UnitResImages.h"
#include "messenger/UnitMessengerDefaults.h"

#include <QDateTime>
#include <QImage>

#include <gtest/gtest.h>

namespace {

// Case is ignored and the start of the key decides, so "NAME" gives 4 just as "NA" does. An
// unrecognised text such as the last one gives 1.
TEST(ContactStatus, KeyPrefixGivesStatus) {
  struct TCase {
    const char *text;
    int status;
  } cases[] = {
      {"", 2},          {"away", 3},   {"AwAy sipvoip", 3}, {"OnLine", 1}, {"online linebusy", 1},
      {"NA", 4},        {"NAME", 4},   {"dnd", 5},          {"none", 0},   {"Ку-ку", 1},
  };
  for (const TCase &c : cases)
    EXPECT_EQ(FindStatusByKey(QString::fromUtf8(c.text)), c.status) << c.text;
  EXPECT_EQ(StatusDisplayName(4), QStringLiteral("Отошел надолго"));
  EXPECT_FALSE(IsOnlineStatus(0));
  EXPECT_FALSE(IsOnlineStatus(2));
  EXPECT_TRUE(IsOnlineStatus(5));
}

// What a person reads off a status picture: the colour family of its centre.
std::string StatusLook(const QImage &frame) {
  const QColor c = frame.pixelColor(8, 8);
  if (c.alpha() == 0) return qAlpha(frame.pixel(3, 8)) > 0 ? "ring" : "blank";
  // Grey has to be sorted out before the hue is read: Qt gives colourless pixels the hue -1, which
  // would pass for red below.
  if (c.hsvSaturation() < 60) return "grey";
  const int h = c.hsvHue();
  if (h >= 90 && h <= 150) return "green";
  if (h >= 38 && h < 70) return "yellow";
  if (h >= 15 && h < 38) return "orange";
  if (h < 15 || h > 340) return "red";
  return "other";
}

TEST(ContactStatus, StatusStripFrameShowsItsOwnStatus) {
  TResourceImages *registry = AcquireResourceImages();
  const char *looks[kStatusCount] = {"ring", "green", "grey", "yellow", "orange", "red"};
  for (int status = 0; status < kStatusCount; ++status) {
    const int index = GetResImageIndex(QStringLiteral("LINE_STATUSES"), status);
    ASSERT_GT(index, 0);
    EXPECT_EQ(StatusLook(registry->ImageList()->Image(index)), looks[status])
        << StatusDisplayName(status).toStdString() << " (" << status << ")";
  }
  // The demo directory's DND user comes as "DND" and must look like it.
  std::uint8_t flags = 0;
  EXPECT_EQ(ParsePresenceText(QStringLiteral("DND"), flags), usDoNotDisturb);
  EXPECT_EQ(FindStatusByKey(QStringLiteral("DND")), int(usDoNotDisturb));
  ReleaseResourceImages();
}

// A tenth is 6 minutes and a part of one is dropped: 485 minutes make 80 and keep the last tint,
// 486 make 81 and get none. A moment 90 minutes ahead counts like one 90 minutes back.
TEST(AgeColor, TintByWholeTenthsOfAnHour) {
  const QDateTime now(QDate(2026, 3, 1), QTime(12, 0));
  const TRowColors &colors = DefaultRowColors();
  struct TCase {
    int minutes;
    bool tinted;
    TColor color;
  } cases[] = {
      {0, true, colors.Msg1Hour},   {59, true, colors.Msg1Hour},  {60, true, colors.Msg2Hour},
      {-90, true, colors.Msg2Hour}, {239, true, colors.Msg4Hour}, {240, true, colors.Msg8Hour},
      {480, true, colors.Msg8Hour}, {485, true, colors.Msg8Hour}, {486, false, 0},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.minutes);
    TColor color = 0;
    EXPECT_EQ(GetAgeColor(color, now.addSecs(-60LL * c.minutes), now), c.tinted);
    EXPECT_EQ(color, c.color);
  }
}

}  // namespace
