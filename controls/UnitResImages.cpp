/*
 * Turns picture names into indices of an image list, loading a picture on its first request and
 * keeping a record of where its frames landed. A lookup goes from the free functions to the shared
 * registry, which tries its records first, then reads the file or resource and appends the frames
 * to the list. Combined pictures are drawn from frames already in the list and recorded under
 * composed keys, so they can serve as bases in turn. The shared registry lives between the first
 * acquire and the matching last release, and the icon changer does nothing outside that time.
 */
#include "controls/UnitResImages.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <limits>
#include <vector>

#include "controls/UnitImageList.h"

namespace {

constexpr int kSharedFrameSize = 16;
const char *const kAlarmStrip = "BTN_ALARMS";

// The shared registry and its count; touched on the GUI thread only.
std::unique_ptr<TResourceImages> &SharedRegistry() {
  // Constructed on the first call, so a caller running during static initialisation still finds a
  // valid empty pointer.
  static std::unique_ptr<TResourceImages> registry;
  return registry;
}
int sharedCount = 0;

// Names come from pages and messages too ("?res:NAME"), and become file and resource
// paths: only a plain name may, never one that climbs out of the Images folder.
bool IsRegistryName(const QString &name) {
  // Two dots are refused anywhere in the name, so "A..B" fails just as "../B" does.
  return !name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\') &&
         !name.contains(QLatin1String("..")) && !name.contains(QChar(0));
}

// The list index of a strip's frame; -1 where it would not be an int.
int FrameIndex(const TResourceImageRec &rec, int frame) {
  // Compared by subtraction because the sum itself could overflow: with FirstIndex 10, a frame
  // above 2147483637 gives -1.
  return frame > std::numeric_limits<int>::max() - rec.FirstIndex ? -1 : rec.FirstIndex + frame;
}

QString OverrideFileName(const QString &name) {
  return QCoreApplication::applicationDirPath() + QStringLiteral("/Images/") + name +
         QStringLiteral(".bmp");
}

QString StripResource(const QString &name) {
  return QStringLiteral(":/images/") + name + ".png";
}
QString IconResource(const QString &name) {
  return QStringLiteral(":/icons/") + name + ".png";
}

// The program's own pictures are all PNG: read as that, with no probe of the content,
// since a probe first loads every image-format plugin the system has (GIF, ICO, JPEG
// and their libraries), which the start would otherwise pay for with its first icon.
// A name the program has no picture for reads as a null image, as before.
QImage ReadResourcePng(const QString &resource) {
  QFile file(resource);
  if (!file.open(QIODevice::ReadOnly)) return QImage();
  QImageReader reader(&file, QByteArrayLiteral("png"));
  reader.setAutoDetectImageFormat(false);
  return reader.read();
}

// The file's existence decides, not its content: an override that cannot be decoded gives a null
// image, without falling back to the built-in strip.
QImage LoadStripBitmap(const QString &name) {
  if (!IsRegistryName(name)) return QImage();
  const QString file = OverrideFileName(name);
  if (QFileInfo::exists(file)) return QImage(file);
  return ReadResourcePng(StripResource(name));
}

QIcon IconFromImage(const QImage &image) {
  return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

}  // namespace

// The name must carry its own extension here, while StripResource and IconResource append ".png"
// themselves.
QImage ReadResourcePicture(const QString &name) {
  return ReadResourcePng(QStringLiteral(":/images/") + name);
}

// The pictures live in this static library; naming the resource keeps it linked in.
static void InitResImagesResources() {
  // The macro declares a function of its own, so it must be expanded outside any namespace.
  Q_INIT_RESOURCE(ovant_images);
}

// Keys that differ in case share one record, but a path is built from the spelling the caller
// gave.
bool TResourceImages::CaseInsensitiveLess::operator()(const QString &a, const QString &b) const {
  return QString::compare(a, b, Qt::CaseInsensitive) < 0;
}

TResourceImages::TResourceImages(QObject *owner) : TResourceImages(true, kSharedFrameSize, owner) {}

TResourceImages::TResourceImages(bool addBlank, int size, QObject *owner)
    : QObject(owner), imageList_(std::make_unique<TImageList>(size, size)) {
  InitResImagesResources();
  if (addBlank) {
    QImage blank(size, size, QImage::Format_ARGB32);
    // A frame filled wholly with the mask colour becomes the transparent image at index 0, so
    // pictures loaded later start at 1.
    blank.fill(ColorToQColor(clFuchsia));
    imageList_->AddMasked(blank, MaskColor());
  }
}

// Defined here, where TImageList is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
TResourceImages::~TResourceImages() = default;

const TResourceImageRec *TResourceImages::FindRecord(const QString &key) const {
  const auto it = records_.find(key);
  return it == records_.end() ? nullptr : &it->second;
}

// Finds or loads a strip and returns its record. The pointer stays valid while other strips load,
// since a std::map does not move its nodes.
const TResourceImageRec *TResourceImages::LoadStrip(const QString &name, TImageList *imageList) {
  TImageList &list = imageList ? *imageList : *imageList_;
  // Strips of the registry's own list go under their plain name; for another list its object name
  // comes first, as in "list=>NAME", because the same strip has different indices there.
  const QString key = &list == imageList_.get() ? name : list.objectName() + "=>" + name;
  if (const TResourceImageRec *known = FindRecord(key)) return known;
  const QImage bitmap = LoadStripBitmap(name);
  if (bitmap.isNull() || bitmap.height() <= 0) return nullptr;  // tried again next time
  const int before = list.Count();
  AddStrip(bitmap, list);
  // An unchanged count means the list took nothing, so no record is made that would point at
  // frames of a later strip.
  if (list.Count() == before) return nullptr;
  TResourceImageRec rec;
  rec.FirstIndex = before;
  rec.FrameCount = GetFrameCount(bitmap);
  return &records_.insert_or_assign(key, rec).first->second;
}

// A strip as high as the list goes in whole. Any other is cut into squares of its own height, and
// each is placed unscaled on a canvas of the list's frame size.
void TResourceImages::AddStrip(const QImage &bitmap, TImageList &list) {
  if (bitmap.height() == list.Height()) {
    list.AddMasked(bitmap, MaskColor());
    return;
  }
  const int side = bitmap.height();
  const int frames = GetFrameCount(bitmap);
  // With bottom alignment, a 12-pixel strip in a 16-pixel list starts at y = 4; a higher strip
  // starts at 0 and loses its lower part.
  const int y = alignBottom_ && side < list.Height() ? list.Height() - side : 0;
  for (int i = 0; i < frames; ++i) {
    QImage frame(list.Width(), list.Height(), QImage::Format_ARGB32);
    // What the smaller picture leaves uncovered keeps the mask colour and so turns transparent.
    frame.fill(ColorToQColor(clFuchsia));
    QPainter p(&frame);
    // Source mode copies pixels with their alpha; blending would tint half-transparent edges with
    // fuchsia.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, y, bitmap, i * side, 0, side, side);
    p.end();
    list.AddMasked(frame, MaskColor());
  }
}

int TResourceImages::GetImageIndex(const QString &name, int frame, TImageList *imageList) {
  // The icon goes to the registry's own list, even when the caller passed another one.
  if (frame < 0) return GetIconIndex(name);
  const TResourceImageRec *rec = LoadStrip(name, imageList);
  return rec ? FrameIndex(*rec, frame) : -1;
}

// Records are looked up before the icon is loaded, so a strip already known under this name
// answers with its first frame.
int TResourceImages::GetIconIndex(const QString &name) {
  if (const TResourceImageRec *known = FindRecord(name)) return known->FirstIndex;
  if (!IsRegistryName(name)) return -1;
  const QImage icon = ReadResourcePng(IconResource(name));
  if (icon.isNull()) return -1;
  // The icon is drawn over the list's background; its own transparency stays the mask.
  const int w = imageList_->Width(), h = imageList_->Height();
  const QImage scaled = icon.convertToFormat(QImage::Format_ARGB32)
                            .scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  // A list without a background colour gets the button face, which half-transparent edges are then
  // blended with.
  const TColor bk = imageList_->BkColor() == clNone ? clBtnFace : imageList_->BkColor();
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(ColorToQColor(bk));
  {
    QPainter p(&image);
    p.drawImage(0, 0, scaled);
  }
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Only pixels left fully transparent by the scaling are cleared; partly transparent ones
      // keep their blend with the background.
      if (qAlpha(scaled.pixel(x, y)) == 0) image.setPixel(x, y, 0);
    }
  }
  const int index = imageList_->Add(image);
  if (index < 0) return -1;
  TResourceImageRec rec;
  rec.FirstIndex = index;
  rec.FrameCount = 1;
  rec.IsIcon = true;
  records_.insert_or_assign(name, rec);
  return index;
}

// Leaves the icon untouched when the strip cannot be loaded. A negative frame does not mean an
// icon here as it does in GetImageIndex; ApplySource sends that case to LoadResIcon.
int TResourceImages::GetIcon(QIcon &icon, const QString &name, int frame) {
  const TResourceImageRec *rec = LoadStrip(name, nullptr);
  if (rec == nullptr) return -1;
  const int index = FrameIndex(*rec, frame);
  icon = IconFromImage(imageList_->Image(index));
  return index;
}

// Draws the overlay over consecutive base frames and adds the result as one strip. With baseFirst
// 5, three frames and width 16, frames 5, 6 and 7 land at x = 0, 16 and 32 of a 48-pixel image.
int TResourceImages::AddCombinedFrames(int baseFirst, int frameCount, int overlayIndex) {
  const int w = imageList_->Width(), h = imageList_->Height();
  QImage strip(frameCount * w, h, QImage::Format_ARGB32);
  strip.fill(Qt::transparent);
  {
    QPainter p(&strip);
    for (int k = 0; k < frameCount; ++k) {
      // A negative baseFirst leaves the overlay alone on a transparent ground.
      if (baseFirst >= 0) imageList_->Draw(p, k * w, 0, baseFirst + k);
      imageList_->Draw(p, k * w, 0, overlayIndex);
    }
  }
  return imageList_->Add(strip);
}

void TResourceImages::CombineStrip(const QString &name, int frame, const QString &base,
                                   QString &key) {
  // Frame 2 of A over B is keyed "A_2@B". Passed back as a base, that key is found among the
  // records by LoadStrip before any file is sought, which lets overlays be stacked.
  const QString combined = name + "_" + QString::number(frame) + "@" + base;
  if (FindRecord(combined) != nullptr) {
    key = combined;
    return;
  }
  const TResourceImageRec *baseRec = LoadStrip(base, nullptr);
  const TResourceImageRec baseCopy = baseRec ? *baseRec : TResourceImageRec();
  const int overlay = GetImageIndex(name, frame);
  const int first = baseRec && overlay >= 0
                        ? AddCombinedFrames(baseCopy.FirstIndex, baseCopy.FrameCount, overlay)
                        : -1;
  // The caller gets the base key back and no record is made, so the next request tries again.
  if (first < 0) {
    key = base;
    return;
  }
  TResourceImageRec rec;
  rec.FirstIndex = first;
  rec.FrameCount = baseCopy.FrameCount;
  records_.insert_or_assign(combined, rec);
  key = combined;
}

int TResourceImages::GetOverlayImageIndex(const QString &name, int frame, const QString &baseName,
                                          int baseFrame) {
  const QString key =
      QStringLiteral("%1_%2@%3_%4").arg(name).arg(frame).arg(baseName).arg(baseFrame);
  if (const TResourceImageRec *known = FindRecord(key)) return known->FirstIndex;
  const int base = GetImageIndex(baseName, baseFrame);
  const int overlay = GetImageIndex(name, frame);
  const int index = AddCombinedFrames(base, 1, overlay);
  if (index >= 0) {
    TResourceImageRec rec;
    rec.FirstIndex = index;
    rec.FrameCount = 1;
    records_.insert_or_assign(key, rec);
  }
  return index;
}

int TResourceImages::AlarmBaseIndex() {
  // A failed load leaves the field negative, so the strip is sought again on the next call.
  if (alarmIndex_ < 0) alarmIndex_ = GetImageIndex(QString::fromLatin1(kAlarmStrip), 1);
  return alarmIndex_;
}

TResourceImages *AcquireResourceImages() {
  auto &registry = SharedRegistry();
  if (!registry) registry = std::make_unique<TResourceImages>();
  ++sharedCount;
  return registry.get();
}

// Must pair with AcquireResourceImages: the last release destroys the registry and its list, and
// pointers to either die with it.
void ReleaseResourceImages() {
  sharedCount = qMax(sharedCount - 1, 0);
  if (sharedCount == 0) SharedRegistry().reset();
}

TResourceImages *GetResourceImages() {
  return SharedRegistry().get();
}

TImageList *GetResImageList() {
  const TResourceImages *registry = GetResourceImages();
  return registry ? registry->ImageList() : nullptr;
}

int GetResImageIndex(const QString &name, int frame) {
  TResourceImages *registry = GetResourceImages();
  return registry ? registry->GetImageIndex(name, frame) : -1;
}

int GetResIconIndex(const QString &name) {
  TResourceImages *registry = GetResourceImages();
  return registry ? registry->GetIconIndex(name) : -1;
}

int GetAlarmImageIndex(int n) {
  TResourceImages *registry = GetResourceImages();
  if (registry == nullptr) return -1;
  const int base = registry->AlarmBaseIndex();
  // Numbers start at 1, which is the cached frame itself: with base 6, n = 3 gives 8.
  return base < 0 ? -1 : base + n - 1;
}

QString CombineLayeredPicture(const TLayeredPicture &picture) {
  QString key = picture.Base;
  TResourceImages *registry = GetResourceImages();
  if (registry == nullptr) return key;
  for (const TPictureOverlay &overlay : picture.Overlays) {
    QString combined;
    // Each result is the base of the next overlay: A frame 1, then C frame 0 over B end as
    // "C_0@A_1@B". An overlay that fails is passed over, and the next one goes on the picture so
    // far.
    registry->CombineStrip(overlay.Name, overlay.Frame, key, combined);
    key = combined;
  }
  return key;
}

// Works without the shared registry, hence its own resource initialisation, and keeps the
// picture's own size instead of the list's.
void LoadResIcon(QIcon &icon, const QString &name) {
  InitResImagesResources();
  icon = IsRegistryName(name) ? IconFromImage(ReadResourcePng(IconResource(name))) : QIcon();
}

// Reads the built-in strip without looking for an override file and records nothing, so a repeated
// call adds the frames again.
int AddResBitmap(const QString &name, TImageList *imageList) {
  InitResImagesResources();
  if (imageList == nullptr || !IsRegistryName(name)) return -1;
  const QImage bitmap = ReadResourcePng(StripResource(name));
  if (bitmap.isNull()) return -1;
  return imageList->AddMasked(bitmap, clFuchsia);
}

// Frames count as squares of the picture's height: 64 by 16 gives 4, 50 by 16 gives 3, and a
// picture narrower than its height gives 0.
int GetFrameCount(const QImage &bitmap) {
  return bitmap.height() > 0 ? bitmap.width() / bitmap.height() : 0;
}

void TIconChanger::SetIcon(const QString &name, int frame, bool forNormal) {
  QString &storedName = forNormal ? normalName_ : alternateName_;
  int &storedFrame = forNormal ? normalFrame_ : alternateFrame_;
  if (storedName == name && storedFrame == frame) return;
  storedName = name;
  storedFrame = frame;
  // Just a change to the source numbered by the current state, 0 normal or 1 alternate, refreshes
  // the icon; the other is stored for a later update.
  if (state_ == (forNormal ? 0 : 1)) UpdateIcon();
}

void TIconChanger::SetState(int state) {
  // Corrected before the comparison, so a subclass that maps the request to the current state
  // causes no redraw.
  state = CorrectState(state);
  if (state == state_) return;
  state_ = state;
  UpdateIcon();
}

void TIconChanger::UpdateIcon() {
  TResourceImages *registry = GetResourceImages();
  if (registry == nullptr) return;
  QIcon *target = GetTargetIcon();
  if (target == nullptr) return;
  switch (state_) {
    case 0:
      ApplySource(*target, normalName_, normalFrame_);
      break;
    case 1:
      // Without an alternate source, state 1 shows the normal picture.
      if (alternateName_.isEmpty()) {
        ApplySource(*target, normalName_, normalFrame_);
      } else {
        ApplySource(*target, alternateName_, alternateFrame_);
      }
      break;
    case 2:
      *target = IconFromImage(registry->ImageList()->Image(registry->AlarmBaseIndex()));
      break;
    default:
      break;
  }
}

// An empty name or a strip that cannot be loaded keeps the previous icon, whereas a missing icon
// resource replaces it with a null one.
void TIconChanger::ApplySource(QIcon &icon, const QString &name, int frame) {
  if (name.isEmpty()) return;
  if (frame < 0) {
    LoadResIcon(icon, name);
  } else if (TResourceImages *registry = GetResourceImages()) {
    registry->GetIcon(icon, name, frame);
  }
}
