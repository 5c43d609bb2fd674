// TResourceImages, the registry of named picture strips and icons that every window
// takes its small pictures from (names map to indices of one shared image list), and
// TIconChanger, which switches a window's icon among them. Strips load on first use
// from the program's resources, or from "Images/<name>.bmp" beside the program, which
// replaces the built-in picture without a rebuild.
#pragma once

#include <QObject>
#include <QString>
#include <map>
#include <memory>

#include "controls/UnitColors.h"
#include "core/UnitLayeredPicture.h"

class QIcon;
class QImage;
class TImageList;

struct TResourceImageRec {
  int FirstIndex = -1;
  int FrameCount = 0;
  bool IsIcon = false;
};

class TResourceImages : public QObject {
  Q_OBJECT
 public:
  // Frame size 16 with a transparent first image.
  explicit TResourceImages(QObject *owner = nullptr);
  TResourceImages(bool addBlank, int size, QObject *owner = nullptr);
  ~TResourceImages() override;

  TImageList *ImageList() const { return imageList_.get(); }
  TColor MaskColor() const { return clFuchsia; }
  // Frames lower than the list go to its bottom instead of its top; set around a load.
  bool AlignBottom() const { return alignBottom_; }
  void SetAlignBottom(bool value) { alignBottom_ = value; }

  // Frame < 0 asks for the icon of that name. A none list means the registry's own.
  // The frame is not checked against the strip's frame count. -1 when the strip
  // cannot be loaded.
  int GetImageIndex(const QString &name, int frame, TImageList *imageList = nullptr);
  int GetIconIndex(const QString &name);
  int GetIcon(QIcon &icon, const QString &name, int frame);
  // Key receives the key of the combined strip (frame of name drawn over every frame
  // of base), or base itself when combining fails.
  void CombineStrip(const QString &name, int frame, const QString &base, QString &key);
  int GetOverlayImageIndex(const QString &name, int frame, const QString &baseName, int baseFrame);
  // The record under a key (strips, icons and combined images share one namespace).
  const TResourceImageRec *FindRecord(const QString &key) const;

  // Frame 1 of BTN_ALARMS, cached on the first ask.
  int AlarmBaseIndex();

 private:
  struct CaseInsensitiveLess {
    bool operator()(const QString &a, const QString &b) const;
  };
  const TResourceImageRec *LoadStrip(const QString &name, TImageList *imageList);
  void AddStrip(const QImage &bitmap, TImageList &imageList);
  int AddCombinedFrames(int baseFirst, int frameCount, int overlayIndex);

  std::map<QString, TResourceImageRec, CaseInsensitiveLess> records_;
  std::unique_ptr<TImageList> imageList_;
  bool alignBottom_ = false;
  int alarmIndex_ = -1;
};

// The shared registry, counted. All lookups give -1 (or none) while it does not exist.
TResourceImages *AcquireResourceImages();
void ReleaseResourceImages();
TResourceImages *GetResourceImages();
TImageList *GetResImageList();
int GetResImageIndex(const QString &name, int frame);
int GetResIconIndex(const QString &name);
int GetAlarmImageIndex(int n);
// The key of the shared registry's strip with the picture's overlays drawn over its base,
// made on first use; the base itself without a registry or overlays, and where combining
// fails the picture composed so far.
QString CombineLayeredPicture(const TLayeredPicture &picture);

// The program's own picture of that name (a logo, a banner); a missing one reads as null.
QImage ReadResourcePicture(const QString &name);
// The program's icon of that name; a missing icon leaves a null icon.
void LoadResIcon(QIcon &icon, const QString &name);
// Adds the built-in strip to a list of its own frame size (frames need not be square).
int AddResBitmap(const QString &name, TImageList *imageList);
int GetFrameCount(const QImage &bitmap);

// Switches a window's icon between a normal, an alternate and an alarm picture.
// A source with frame < 0 is an icon; otherwise frame `frame` of the named strip.
class TIconChanger {
 public:
  TIconChanger() = default;
  virtual ~TIconChanger() = default;
  TIconChanger(const TIconChanger &) = delete;
  TIconChanger &operator=(const TIconChanger &) = delete;

  void SetIcon(const QString &name, int frame, bool forNormal);
  void SetState(int state);
  int State() const { return state_; }

  virtual void UpdateIcon();

 protected:
  // The icon to change; none changes nothing.
  virtual QIcon *GetTargetIcon() { return nullptr; }
  virtual int CorrectState(int state) { return state; }

 private:
  void ApplySource(QIcon &icon, const QString &name, int frame);

  QString normalName_;
  int normalFrame_ = -1;
  QString alternateName_;
  int alternateFrame_ = -1;
  int state_ = 0;
};
