// The HTML view and its picture downloads.
#include "controls/UnitWTBrowser.h"

#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QUrl>

#include "controls/UnitDownloadClient.h"
#include "controls/UnitImageList.h"
#include "controls/UnitOvantManager.h"
#include "controls/UnitRVStyle.h"
#include "controls/UnitResImages.h"
#include "core/UnitErrorGuard.h"
#include "core/base/Exception.h"

namespace {

constexpr int kBrowserMargin = 5;
// A picture's answer is never held beyond this.
constexpr std::int64_t kMaxPictureBytes = 8 * 1024 * 1024;
// Image formats keep the src as written under this property, because LoadHtml overwrites their
// name with a generated resource key.
constexpr int kSrcProperty = QTextFormat::UserProperty + 20;

enum PictureKind { kNone, kGif, kBitmap, kJpeg, kIcon };

// The length test comes first in each case, so the byte reads stay inside the body. An icon must
// also name at least one image: the header 00 00 01 00 followed by a zero count in bytes 4 and 5
// is refused.
bool HasSignature(const QByteArray &body, PictureKind kind) {
  const auto byte = [&](int i) { return static_cast<unsigned char>(body[i]); };
  switch (kind) {
    case kGif:
      return body.size() > 7 && body.startsWith("GIF");
    case kBitmap:
      return body.size() > 2 && body.startsWith("BM");
    case kJpeg:
      return body.size() > 11 && byte(0) == 0xFF && byte(1) == 0xD8;
    case kIcon:
      return body.size() > 6 && byte(0) == 0 && byte(1) == 0 && byte(2) == 1 && byte(3) == 0 &&
             (byte(4) | byte(5)) != 0;
    case kNone:
      break;
  }
  return false;
}

// Naming the format keeps the image loader to the one whose signature was found. The null for
// kNone never reaches it from DecodePicture, which tests for kNone first.
const char *FormatName(PictureKind kind) {
  switch (kind) {
    case kGif:
      return "GIF";
    case kBitmap:
      return "BMP";
    case kJpeg:
      return "JPEG";
    case kIcon:
      return "ICO";
    case kNone:
      break;
  }
  return nullptr;
}

// What a picture that cannot be shown looks like.
QImage InvalidPicture() {
  static const QImage picture = [] {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(QColor(0x80, 0x80, 0x80));
    // An outline covers one pixel more than the size given, so 15 puts the border on the last row
    // and column of the 16 x 16 image.
    painter.drawRect(0, 0, 15, 15);
    painter.setPen(QColor(0xd0, 0x30, 0x30));
    painter.drawLine(4, 4, 11, 11);
    painter.drawLine(11, 4, 4, 11);
    return image;
  }();
  return picture;
}

// A real one-pixel image rather than a null one: it holds the place of a picture still queued, or
// of an unknown registry name, without showing a mark.
QImage EmptyPicture() {
  QImage image(1, 1, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  return image;
}

}  // namespace

// ---- TCacheData

bool TCacheData::DecodePicture() {
  // The bytes are dropped after the first decoding attempt, so later calls must be answered from
  // Graphic before the stream is looked at.
  if (!Graphic.isNull()) return true;
  // A 304 reply brings the cached copy of the picture, as good as a 200.
  if ((Status != 200 && Status != 304) || !HasStream || Stream.isEmpty()) return false;
  // Parameters and case are removed before comparing: "Image/JPEG; q=1" becomes "image/jpeg".
  const QString mime = ContentType.section(u';', 0, 0).trimmed().toLower();
  PictureKind expected = kNone;
  if (mime == u"image/gif") {
    expected = kGif;
  } else if (mime == u"image/jpeg" || mime == u"image/pjpeg") {
    expected = kJpeg;
  } else if (mime == u"image/bmp") {
    expected = kBitmap;
  } else if (mime == u"image/x-icon") {
    expected = kIcon;
  } else {
    return false;
  }
  // The declared type is tried first, then the other signatures in order, so a GIF sent as
  // image/jpeg still decodes as a GIF. The declared type only has to be one of those accepted
  // above.
  PictureKind found = HasSignature(Stream, expected) ? expected : kNone;
  for (PictureKind other : {kGif, kBitmap, kJpeg, kIcon}) {
    if (found == kNone && HasSignature(Stream, other)) found = other;
  }
  QImage image;
  const bool loaded = found != kNone && image.loadFromData(Stream, FormatName(found));
  Stream.clear();
  HasStream = false;
  if (!loaded) {
    // Only a recognised signature that fails to load becomes -1. Unrecognised bytes keep their
    // HTTP status, but with HasStream now false a later call fails just the same.
    if (found != kNone) Status = -1;
    return false;
  }
  Graphic = image;
  return true;
}

// ---- TCacheCnt

TCacheData *TCacheCnt::Add(const QString &url) {
  items_.push_back(std::make_unique<TCacheData>(url));
  // Taken after the push, Count() - 1 is the new entry's index. Entries are held by pointer, so
  // one returned earlier stays valid when the vector grows, until Clear.
  byUrl_.insert(url.toLower(), Count() - 1);
  return items_.back().get();
}

TCacheData *TCacheCnt::Find(const QString &url) const {
  const auto it = byUrl_.constFind(url.toLower());
  return it == byUrl_.constEnd() ? nullptr : Items(it.value());
}

bool TCacheCnt::HasPending() const {
  for (int i = Count() - 1; i >= 0; --i) {
    if (Items(i)->Status == 100) return true;
  }
  return false;
}

void TCacheCnt::Clear() {
  items_.clear();
  byUrl_.clear();
}

// ---- TWTBrowser

TWTBrowser::TWTBrowser(QWidget *parent) : TWTRichView(parent) {
  SetMargins(kBrowserMargin, kBrowserMargin, kBrowserMargin, kBrowserMargin);
  RegisterRichControl(this);
  SetStyle(nullptr);  // a sheet of its own: HTML brings its own looks
}

TWTBrowser::~TWTBrowser() {
  // The download goes before the cache, since its callback captures this object and writes into a
  // cache entry by index.
  download_.reset();
  cache_.Clear();
  UnregisterRichControl(this);
}

// Tests run from the most literal form to the relative one. A one-letter scheme counts as a drive,
// not a scheme. With a base ending in /dir/page, "pic/a.gif" resolves to /dir/pic/a.gif.
QString TWTBrowser::ResolveAddress(const QString &src) const {
  if (src.startsWith(u'#')) return src;
  const QUrl url(src);
  if (src.size() > 1 && src[1] == u':') return src;  // a drive letter
  if (!url.scheme().isEmpty() && url.scheme().size() > 1) return src;
  // Without a base a relative reference stays as written rather than turning into
  // an address of nowhere.
  if (baseAddress_.isEmpty()) return src;
  return QUrl(baseAddress_).resolved(url).toString();
}

QString TWTBrowser::ResourceKey(const QString &src) {
  auto it = keyBySrc_.constFind(src);
  if (it != keyBySrc_.constEnd()) return it.value();
  // The number is the count of keys before the insertion, giving 0, 1, 2 and so on. Keys stay
  // unique because entries are never removed singly; LoadHtml clears them all at once.
  const QString key = QStringLiteral("wtbrowser-image:%1").arg(keyBySrc_.size());
  keyBySrc_.insert(src, key);
  return key;
}

// Gives the picture to show now and never waits for the network: an address not yet in the cache
// is only queued here, and LoadHtml starts the fetching once the whole document has been gone
// through.
QImage TWTBrowser::ImageRequired(const QString &src) {
  try {
    // Network shares and drive paths leave with a null image before reaching the cache, so they
    // are never queued for download.
    if (src.startsWith(QLatin1String("\\\\")) || src.contains(QLatin1String(":\\"))) {
      return QImage();
    }
    if (src.startsWith(QLatin1String("?res:"))) {
      const QString rest = src.mid(5);
      const qsizetype hash = rest.indexOf(u'#');
      bool ok = false;
      // For "?res:NAME#3" the name is NAME and the frame 3. Without a '#', or with something that
      // is no number after it, the frame is -1.
      const int frame = hash < 0 ? -1 : rest.mid(hash + 1).toInt(&ok);
      const int index = GetResImageIndex(hash < 0 ? rest : rest.left(hash), ok ? frame : -1);
      const TImageList *list = GetResImageList();
      return (list && index >= 0) ? list->Image(index) : EmptyPicture();
    }
    const QString address = ResolveAddress(src);
    if (TCacheData *entry = cache_.Find(address)) {
      return entry->DecodePicture() ? entry->Graphic : InvalidPicture();
    }
    TCacheData *entry = cache_.Add(address);
    // The new entry starts with status 100, which DownloadFrom looks for; Src lets ImageLoaded
    // find the resource key again.
    entry->Src = src;
    return EmptyPicture();
  } catch (const Exception &e) {
    LogBoundaryFailure("TWTBrowser.ImageRequired", &e, nullptr);
    return InvalidPicture();
  }
}

void TWTBrowser::LoadHtml(const QString &html) {
  // Raised before anything is cleared, so that a late report of the previous load no longer
  // matches and cannot touch the new cache.
  ++generation_;
  download_.reset();
  Clear();
  cache_.Clear();
  keyBySrc_.clear();
  setHtml(html);
  // Pictures are asked for in document order, as an import meets them.
  struct Picture {
    int position;
    QTextImageFormat format;
  };
  // Positions are collected first and formats changed afterwards, because changing a format while
  // walking would alter the fragments being walked. The positions stay right, as a format change
  // moves no text.
  std::vector<Picture> pictures;
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (fragment.charFormat().isImageFormat()) {
        // Neighbouring pictures with equal formats share one fragment, one character each: a
        // fragment of length 2 at position 7 yields pictures at 7 and 8.
        for (int i = 0; i < fragment.length(); ++i) {
          pictures.push_back({fragment.position() + i, fragment.charFormat().toImageFormat()});
        }
      }
    }
  }
  QTextCursor cursor(document());
  for (Picture &picture : pictures) {
    const QString src = picture.format.name();
    const bool known = keyBySrc_.contains(src);
    const QString key = ResourceKey(src);
    if (!known) {
      // Registered before the format takes the key as its name, so the document finds the picture
      // there instead of asking loadResource, which would answer with the invalid mark.
      document()->addResource(QTextDocument::ImageResource, QUrl(key), ImageRequired(src));
    } else if (TCacheData *entry = cache_.Find(ResolveAddress(src))) {
      // A second occurrence asks again, as the import would; one fetch serves both.
      if (entry->Status != 100) ImageRequired(src);
    }
    picture.format.setName(key);
    picture.format.setProperty(kSrcProperty, src);
    cursor.setPosition(picture.position);
    cursor.setPosition(picture.position + 1, QTextCursor::KeepAnchor);
    cursor.setCharFormat(picture.format);
  }
  verticalScrollBar()->setValue(0);
  if (cache_.HasPending()) DownloadFrom(0);
}

// Starts at most one download and returns; DownloadDone calls back with the next index, which
// makes the chain. An entry whose start yields nothing is passed over, and without a downloader
// the loop is skipped and the load reported done.
void TWTBrowser::DownloadFrom(int index) {
  download_.reset();
  TDownloader *downloader = DownloaderUp.Get();
  for (; downloader && index < cache_.Count(); ++index) {
    const TCacheData *entry = cache_.Items(index);
    if (entry->Status != 100) continue;
    // Captured by value together with the index, not the entry's pointer, which would dangle once
    // a new load clears the cache.
    const int generation = generation_;
    download_ = downloader->Start(entry->URL, kMaxPictureBytes,
                                  [this, generation, index](TDownloadReply reply) {
                                    DownloadDone(generation, index, reply);
                                  });
    if (download_) return;
  }
  ImagesLoaded(generation_);
}

void TWTBrowser::DownloadDone(int generation, int index, TDownloadReply &reply) {
  // A new load cancels the download of the last one, so this is the current one's.
  if (generation != generation_ || index >= cache_.Count()) return;
  TCacheData *entry = cache_.Items(index);
  // Normally this replaces the 100 that marks the entry as queued, for failed replies too; those
  // leave no stream, so DecodePicture refuses them.
  entry->Status = reply.StatusCode;
  entry->HasStream = reply.Ok;
  entry->Stream = reply.Ok ? std::move(reply.Body) : QByteArray();
  if (reply.Ok) entry->ContentType = reply.ContentType;
  ImageLoaded(generation, index);
  // Runs whatever ImageLoaded returned, so one bad picture does not stop the ones after it.
  DownloadFrom(index + 1);
}

bool TWTBrowser::ImageLoaded(int generation, int index) {
  if (generation != generation_ || index < 0 || index >= cache_.Count()) return false;
  TCacheData *entry = cache_.Items(index);
  // On failure the document keeps the placeholder it was given during the load.
  if (!entry->DecodePicture() || entry->Src.isEmpty() || !keyBySrc_.contains(entry->Src)) {
    return false;
  }
  document()->addResource(QTextDocument::ImageResource, QUrl(keyBySrc_.value(entry->Src)),
                          entry->Graphic);
  // The placeholder was one pixel in size, so the text must be laid out again around the real
  // picture; a repaint alone would keep the old positions.
  document()->markContentsDirty(0, document()->characterCount());
  viewport()->update();
  return true;
}

void TWTBrowser::ImagesLoaded(int generation) {
  if (generation == generation_) viewport()->update();
}

QImage TWTBrowser::PictureOf(const QString &src) const {
  const auto it = keyBySrc_.constFind(src);
  if (it == keyBySrc_.constEnd()) return QImage();
  return document()->resource(QTextDocument::ImageResource, QUrl(it.value())).value<QImage>();
}

QVariant TWTBrowser::loadResource(int type, const QUrl &name) {
  // Only what the view itself supplies: never a file the HTML names.
  if (type == QTextDocument::ImageResource) {
    // Reached for names that have no registered resource, such as the original src while setHtml
    // runs; no fetch is started from here.
    return QVariant::fromValue(InvalidPicture());
  }
  (void)name;
  return QVariant();
}
