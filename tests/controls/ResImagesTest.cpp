#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>

#include <limits>
#include <map>

#include "controls/UnitImageList.h"
#include "controls/UnitResImages.h"
#include "controls/UnitWTBrowser.h"

namespace {

// Strips that no other test of the binary asks for: their override files come and
// go while tests of other processes run.
const QString kReplacedStrip = QStringLiteral("E_MAIL");
const QString kOverrideOnlyStrip = QStringLiteral("BTN_SHARED_FOLDER");

class SharedRegistry : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(GetResourceImages(), nullptr); }
  void TearDown() override {
    while (GetResourceImages() != nullptr) ReleaseResourceImages();
  }
};

// An override file beside the program for the lifetime of the object; a folder other
// than Images makes a file the registry must not see.
class OverrideFile {
 public:
  OverrideFile(const QString &name, const QColor &color, int frames,
               const QString &folder = QStringLiteral("/Images")) {
    const QString dir = QCoreApplication::applicationDirPath() + folder;
    QDir().mkpath(dir);
    path_ = dir + "/" + name + ".bmp";
    QImage image(16 * frames, 16, QImage::Format_RGB32);
    image.fill(color);
    image.save(path_, "BMP");
  }
  ~OverrideFile() { QFile::remove(path_); }

 private:
  QString path_;
};

bool IsTransparent(const QImage &image, const QRect &area) {
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      if (qAlpha(image.pixel(x, y)) != 0) return false;
    }
  }
  return true;
}

}  // namespace

TEST_F(SharedRegistry, LookupsFailWithoutRegistryAndCountNeverGoesBelowZero) {
  EXPECT_EQ(GetResImageIndex("BTN_HELP", 0), -1);
  EXPECT_EQ(GetResIconIndex("APPMNICON"), -1);
  EXPECT_EQ(GetResImageList(), nullptr);
  EXPECT_EQ(GetAlarmImageIndex(1), -1);

  TResourceImages *a = AcquireResourceImages();
  EXPECT_EQ(AcquireResourceImages(), a);
  ReleaseResourceImages();
  EXPECT_NE(GetResourceImages(), nullptr);
  ReleaseResourceImages();
  EXPECT_EQ(GetResourceImages(), nullptr);
  ReleaseResourceImages();  // one too many: stays at zero
  AcquireResourceImages();
  ReleaseResourceImages();
  EXPECT_EQ(GetResourceImages(), nullptr);
}

TEST_F(SharedRegistry, BlankFirstThenStripsByFrameUnchecked) {
  AcquireResourceImages();
  TImageList *list = GetResImageList();
  ASSERT_EQ(list->Count(), 1);
  EXPECT_EQ(list->Width(), 16);
  EXPECT_TRUE(IsTransparent(list->Image(0), QRect(0, 0, 16, 16)));

  const int first = GetResImageIndex("CATALOG_MAIN", 0);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(list->Count(), 1 + 12);
  EXPECT_EQ(GetResImageIndex("catalog_main", 11), first + 11);  // keys ignore case
  EXPECT_EQ(GetResImageIndex("CATALOG_MAIN", 40), first + 40);  // not checked
  EXPECT_EQ(GetResourceImages()->FindRecord("CATALOG_MAIN")->FrameCount, 12);
  // One namespace: an icon lookup by a strip's name gives the strip.
  EXPECT_EQ(GetResIconIndex("CATALOG_MAIN"), first);

  EXPECT_EQ(GetResImageIndex("NO_SUCH_STRIP", 0), -1);
  EXPECT_EQ(GetResImageIndex(kOverrideOnlyStrip, 0), -1);
  EXPECT_EQ(GetResIconIndex("MINITASK"), -1);  // named, but no icon exists
  EXPECT_EQ(list->Count(), 13);

  const int alarms = GetResImageIndex("BTN_ALARMS", 1);
  EXPECT_EQ(GetAlarmImageIndex(1), alarms);
  EXPECT_EQ(GetAlarmImageIndex(2), alarms + 1);
}

TEST_F(SharedRegistry, IconsAreRecordedOnce) {
  TResourceImages *registry = AcquireResourceImages();
  const int icon = GetResIconIndex("APPMNICON");
  ASSERT_GT(icon, 0);
  EXPECT_EQ(GetResImageIndex("APPMNICON", -1), icon);
  const TResourceImageRec *rec = registry->FindRecord("APPMNICON");
  ASSERT_NE(rec, nullptr);
  EXPECT_TRUE(rec->IsIcon);
  EXPECT_EQ(rec->FrameCount, 1);
  const QImage image = registry->ImageList()->Image(icon);
  EXPECT_TRUE(IsTransparent(image, QRect(0, 0, 1, 1)));  // the icon's own corner stays clear
  EXPECT_EQ(qAlpha(image.pixel(8, 8)), 255);
}

TEST_F(SharedRegistry, OverrideFileReplacesOrAddsAStrip) {
  OverrideFile replaced(kReplacedStrip, Qt::red, 1);
  OverrideFile added(kOverrideOnlyStrip, Qt::green, 2);
  TResourceImages *registry = AcquireResourceImages();
  const int mail = GetResImageIndex(kReplacedStrip, 0);
  ASSERT_GT(mail, 0);
  EXPECT_EQ(registry->ImageList()->Image(mail).pixelColor(5, 5), QColor(Qt::red));
  const int shared = GetResImageIndex(kOverrideOnlyStrip, 1);
  ASSERT_GT(shared, 0);
  EXPECT_EQ(registry->FindRecord(kOverrideOnlyStrip)->FrameCount, 2);
  EXPECT_EQ(registry->ImageList()->Image(shared).pixelColor(5, 5), QColor(Qt::green));
}

TEST_F(SharedRegistry, OnlyPlainNamesAndFramesWithinTheListAreFound) {
  // Beside the Images folder, where "../" from inside it leads.
  OverrideFile outside(QStringLiteral("OUTSIDE_IMAGES"), Qt::red, 1, QString());
  AcquireResourceImages();
  for (const QString &name : {QStringLiteral("../OUTSIDE_IMAGES"), QStringLiteral("..\\x"),
                              QStringLiteral("/etc/x"), QStringLiteral(".."), QString()}) {
    EXPECT_EQ(GetResImageIndex(name, 0), -1) << name.toStdString();
    EXPECT_EQ(GetResIconIndex(name), -1) << name.toStdString();
  }
  EXPECT_EQ(GetResImageIndex(QStringLiteral("CATALOG_MAIN"), std::numeric_limits<int>::max()), -1);

  TWTBrowser view;
  view.LoadHtml("<img src=\"?res:../OUTSIDE_IMAGES#0\"><img src=\"?res:CATALOG_MAIN#2147483647\">");
  for (const char *src : {"?res:../OUTSIDE_IMAGES#0", "?res:CATALOG_MAIN#2147483647"}) {
    EXPECT_EQ(view.PictureOf(src).size(), QSize(1, 1)) << src << ": the empty picture";
  }
}

TEST(ResourceImages, ForeignListGetsItsOwnKeyAndCopy) {
  TResourceImages registry;
  TImageList other(16, 16);
  other.setObjectName("PhoneList");
  const int own = registry.GetImageIndex("BTN_HELP", 0);
  const int foreign = registry.GetImageIndex("BTN_HELP", 0, &other);
  EXPECT_EQ(own, 1);
  EXPECT_EQ(foreign, 0);
  EXPECT_EQ(other.Count(), 1);
  EXPECT_NE(registry.FindRecord("PhoneList=>BTN_HELP"), nullptr);
  EXPECT_EQ(registry.GetImageIndex("BTN_HELP", 0, &other), 0);  // cached, not loaded again
  EXPECT_EQ(other.Count(), 1);
}

TEST(ResourceImages, CombinedStripsAndOverlays) {
  TResourceImages registry;
  QString key;
  registry.CombineStrip("MARK_UNDER", 4, "NO_SUCH_BASE", key);
  EXPECT_EQ(key, "NO_SUCH_BASE");

  registry.CombineStrip("MARK_UNDER", 4, "LINE_STATUSES", key);
  EXPECT_EQ(key, "MARK_UNDER_4@LINE_STATUSES");
  const TResourceImageRec *rec = registry.FindRecord(key);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->FrameCount, 6);
  const int count = registry.ImageList()->Count();
  registry.CombineStrip("MARK_UNDER", 4, "LINE_STATUSES", key);
  EXPECT_EQ(registry.ImageList()->Count(), count);  // cached: nothing drawn again

  // Each combined frame is the base with the overlay over it.
  const int base = registry.GetImageIndex("LINE_STATUSES", 2);
  const int mark = registry.GetImageIndex("MARK_UNDER", 4);
  QImage expected = registry.ImageList()->Image(base);
  {
    QPainter p(&expected);
    registry.ImageList()->Draw(p, 0, 0, mark);
  }
  EXPECT_EQ(registry.ImageList()->Image(rec->FirstIndex + 2), expected);

  const int overlay = registry.GetOverlayImageIndex("MARK_UNDER", 1, "CATALOG_MAIN", 9);
  ASSERT_GT(overlay, 0);
  EXPECT_EQ(registry.GetOverlayImageIndex("MARK_UNDER", 1, "CATALOG_MAIN", 9), overlay);
  EXPECT_NE(registry.FindRecord("MARK_UNDER_1@CATALOG_MAIN_9"), nullptr);
}

TEST(ResourceImages, AlignBottomPlacesSmallFramesLowInALargeList) {
  TResourceImages large(true, 32);
  large.SetAlignBottom(true);
  const int first = large.GetImageIndex("BTN_ALARMS", 0);
  large.SetAlignBottom(false);
  ASSERT_EQ(first, 1);
  EXPECT_EQ(large.ImageList()->Count(), 4);
  const QImage frame = large.ImageList()->Image(first + 2);
  EXPECT_EQ(frame.size(), QSize(32, 32));
  EXPECT_TRUE(IsTransparent(frame, QRect(0, 0, 32, 16)));
  EXPECT_TRUE(IsTransparent(frame, QRect(16, 0, 16, 32)));
  EXPECT_FALSE(IsTransparent(frame, QRect(0, 16, 16, 16)));
}

TEST(ResourceImages, BitmapsOfTheirOwnFrameSize) {
  TImageList diodes(24, 24), yesNo(26, 10);
  EXPECT_EQ(AddResBitmap("PHONE_DIOD_24X24", &diodes), 0);
  EXPECT_EQ(diodes.Count(), 5);
  EXPECT_EQ(AddResBitmap("PHONE_YESNO_26X10", &yesNo), 0);
  EXPECT_EQ(yesNo.Count(), 2);
  EXPECT_EQ(AddResBitmap("NO_SUCH_STRIP", &yesNo), -1);
  EXPECT_EQ(AddResBitmap("PHONE_DIOD_24X24", nullptr), -1);
  QIcon icon;
  LoadResIcon(icon, "MAINICON");
  EXPECT_FALSE(icon.isNull());
  LoadResIcon(icon, "TAMROK");
  EXPECT_TRUE(icon.isNull());
}

namespace {

class CountingChanger : public TIconChanger {
 public:
  QIcon icon;
  int applied = 0;

 protected:
  QIcon *GetTargetIcon() override {
    ++applied;
    return &icon;
  }
};

// Compared premultiplied: a pixmap keeps no colour under a fully transparent pixel, and
// the strips may carry one, so only what is seen is compared.
QImage Visible(const QImage &image) { return image.convertToFormat(QImage::Format_ARGB32_Premultiplied); }

QImage IconImage(const QIcon &icon) { return Visible(icon.pixmap(16, 16).toImage()); }

}  // namespace

TEST_F(SharedRegistry, LayeredPictureCombinesOverlaysInOrder) {
  const TLayeredPicture picture{
      "LINE_STATUSES", {{"LIVE_MESSAGE_INSTATUS", 0}, {"NO_SUCH_STRIP", 2}, {"MARK_UNDER", 4}}};
  EXPECT_EQ(CombineLayeredPicture(picture), "LINE_STATUSES") << "no registry: the base alone";

  AcquireResourceImages();
  const QString key = CombineLayeredPicture(picture);
  // The strip that cannot be loaded is left out; the others stack on the base.
  EXPECT_EQ(key, "MARK_UNDER_4@LIVE_MESSAGE_INSTATUS_0@LINE_STATUSES");
  const TResourceImageRec *combined = GetResourceImages()->FindRecord(key);
  const TResourceImageRec *base = GetResourceImages()->FindRecord("LINE_STATUSES");
  ASSERT_NE(combined, nullptr);
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(combined->FrameCount, base->FrameCount);
  EXPECT_EQ(CombineLayeredPicture({"LINE_STATUSES", {}}), "LINE_STATUSES");
}

TEST_F(SharedRegistry, IconChangerStates) {
  TResourceImages *registry = AcquireResourceImages();
  CountingChanger changer;
  changer.SetIcon("LINE_STATUSES", 0, true);
  EXPECT_EQ(changer.applied, 1);
  const QImage normal = Visible(registry->ImageList()->Image(registry->GetImageIndex("LINE_STATUSES", 0)));
  EXPECT_EQ(IconImage(changer.icon), normal);

  changer.SetState(0);  // the current state: the icon is not touched
  EXPECT_EQ(changer.applied, 1);
  changer.SetState(1);  // no alternate source: the normal picture
  EXPECT_EQ(changer.applied, 2);
  EXPECT_EQ(IconImage(changer.icon), normal);

  changer.SetIcon("LINE_STATUSES", 3, false);  // alternate, and state 1 is current
  EXPECT_EQ(IconImage(changer.icon),
            Visible(registry->ImageList()->Image(registry->GetImageIndex("LINE_STATUSES", 3))));
  changer.SetState(2);
  EXPECT_EQ(IconImage(changer.icon), Visible(registry->ImageList()->Image(GetAlarmImageIndex(1))));
}

namespace {

// A picture the program's code asks for by a literal name: the highest frame asked of
// the strip (-1: only as an icon or a picture of its own), and where.
struct TAskedPicture {
  int Frame = -1;
  QString Where;
};

// Reads the calls of the picture lookups and their wrappers ("...Image", "...ImageIndex",
// "...Icon", "...ImageOf" with a literal name) and the {name, frame} tables of the
// program's sources.
std::map<QString, TAskedPicture> PicturesTheCodeAsksFor() {
  static const QRegularExpression call(
      QStringLiteral(R"re(\b\w*(?:Image|ImageIndex|IconIndex|Icon|ImageOf)\(\s*(?:icon,\s*)?)re"
                     R"re((?:QStringLiteral\()?"([A-Z][A-Z0-9_]+)"\)?(?:\s*,\s*(-?\d+)\b)?)re"));
  static const QRegularExpression pair(QStringLiteral(R"re(\{"([A-Z][A-Z0-9_]+)",\s*(-?\d+)\})re"));
  std::map<QString, TAskedPicture> asked;
  for (const char *dir : {"catalogs", "connection", "controls", "core", "forums", "messenger",
                          "phone", "shell", "terminal"}) {
    QDirIterator files(QStringLiteral(OVANT_SOURCE_DIR "/") + QLatin1String(dir),
                       {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
      QFile file(files.next());
      if (!file.open(QIODevice::ReadOnly)) continue;
      const QString text = QString::fromUtf8(file.readAll());
      for (const QRegularExpression *pattern : {&call, &pair}) {
        for (auto it = pattern->globalMatch(text); it.hasNext();) {
          const QRegularExpressionMatch m = it.next();
          const int frame = m.captured(2).isEmpty() ? -1 : m.captured(2).toInt();
          auto [entry, fresh] = asked.try_emplace(m.captured(1));
          if (fresh || frame > entry->second.Frame)
            entry->second = {frame, QDir(OVANT_SOURCE_DIR).relativeFilePath(file.fileName())};
        }
      }
    }
  }
  return asked;
}

}  // namespace

// The registry hands out an index for any frame, so a strip drawn with fewer frames than
// the code asks for shows a neighbour's picture; this catches it when the pictures are
// drawn again.
TEST_F(SharedRegistry, EveryPictureTheCodeAsksForExistsWithItsFrames) {
  AcquireResourceImages();
  TResourceImages *registry = GetResourceImages();
  const std::map<QString, TAskedPicture> asked = PicturesTheCodeAsksFor();
  // The reading finds what it is meant to: the hot bar's table and a wrapper's call.
  ASSERT_TRUE(asked.count(QStringLiteral("BTN_HOT_COMMANDS")));
  EXPECT_EQ(asked.at(QStringLiteral("BTN_HOT_COMMANDS")).Frame, 6);
  ASSERT_TRUE(asked.count(QStringLiteral("CATALOG_BASIS")));
  EXPECT_EQ(asked.at(QStringLiteral("CATALOG_BASIS")).Frame, 2);
  // Named by the code, held by no resource: they come from override files or not at all.
  const QStringList absent = {QStringLiteral("MINITASK"), QStringLiteral("TAMROK"),
                              QStringLiteral("ZIRURADIZIZ"), kOverrideOnlyStrip};
  for (const auto &[name, ask] : asked) {
    if (absent.contains(name)) continue;
    SCOPED_TRACE(
        QStringLiteral("%1 (frame %2, %3)").arg(name).arg(ask.Frame).arg(ask.Where).toStdString());
    if (ask.Frame < 0) {
      const bool ownPicture = !QImage(QStringLiteral(":/images/") + name).isNull();
      EXPECT_TRUE(ownPicture || GetResIconIndex(name) >= 0);
      continue;
    }
    ASSERT_GE(GetResImageIndex(name, 0), 0);
    EXPECT_GT(registry->FindRecord(name)->FrameCount, ask.Frame);
  }
}
