// The HTML view: descriptions and board pages shown from HTML, with pictures from the
// program's image registry ("?res:NAME#frame") and pictures from the network fetched
// in the background, one at a time, by the installed downloader and put in place as
// they arrive. Each load has a generation; what a download of an earlier load reports
// is dropped.
#pragma once

#include <QHash>
#include <QImage>
#include <memory>
#include <vector>

#include "controls/UnitWTRichView.h"

class TDownload;
struct TDownloadReply;

struct TCacheData {
  explicit TCacheData(QString url) : URL(std::move(url)) {}
  // A decoded picture is ready; otherwise one is made from a complete reply.
  bool DecodePicture();

  QString URL;          // resolved address
  QString Src;          // as written in the HTML
  QString ContentType;  // of the reply
  QImage Graphic;
  QByteArray Stream;
  bool HasStream = false;
  int Status = 100;  // 100 queued, an HTTP status once fetched, -1 failed
};

class TCacheCnt {
 public:
  TCacheData *Add(const QString &url);
  TCacheData *Find(const QString &url) const;
  TCacheData *Items(int index) const { return items_[static_cast<std::size_t>(index)].get(); }
  int Count() const { return static_cast<int>(items_.size()); }
  bool HasPending() const;
  void Clear();

 private:
  std::vector<std::unique_ptr<TCacheData>> items_;
  QHash<QString, int> byUrl_;  // lower-cased address
};

class TWTBrowser : public TWTRichView {
  Q_OBJECT
 public:
  explicit TWTBrowser(QWidget *parent = nullptr);
  ~TWTBrowser() override;

  void LoadHtml(const QString &html);
  int Generation() const { return generation_; }
  const TCacheCnt &Cache() const { return cache_; }
  bool Downloading() const { return download_ != nullptr; }

  // Relative picture addresses are taken against it; empty by default.
  const QString &BaseAddress() const { return baseAddress_; }
  void SetBaseAddress(const QString &value) { baseAddress_ = value; }
  QString ResolveAddress(const QString &src) const;

  // What the download reports: false when the report is dropped or changes nothing.
  bool ImageLoaded(int generation, int index);
  void ImagesLoaded(int generation);

  // The picture the view shows for a src, as the document holds it.
  QImage PictureOf(const QString &src) const;

 protected:
  QVariant loadResource(int type, const QUrl &name) override;

 private:
  QImage ImageRequired(const QString &src);
  QString ResourceKey(const QString &src);
  // Fetches the first queued entry from index on, or reports the load's pictures done.
  void DownloadFrom(int index);
  void DownloadDone(int generation, int index, TDownloadReply &reply);

  int generation_ = 0;
  TCacheCnt cache_;
  std::unique_ptr<TDownload> download_;  // the one running, of this generation
  QString baseAddress_;
  QHash<QString, QString> keyBySrc_;
};
