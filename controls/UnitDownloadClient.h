// What the HTML view fetches its pictures with. Controls know no network: the program
// installs a downloader at start-up; without one nothing is fetched and the pictures
// keep their placeholders.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/UnitWayUp.h"

struct TDownloadReply {
  bool Ok = false;     // the whole body came (status 200, or 304 with a kept copy)
  int StatusCode = 0;  // of the answer; 0 when none came
  QString ContentType;
  QByteArray Body;    // empty unless Ok
  QString ErrorText;  // why not, unless Ok
};

// One download in progress; destroying it cancels it.
class TDownload {
 public:
  virtual ~TDownload() = default;
  // Ends the transfer and waits until it has let go; its reply is never delivered.
  virtual void Cancel() = 0;
};

class TDownloader {
 public:
  using TOnDone = std::function<void(TDownloadReply reply)>;
  virtual ~TDownloader() = default;
  // Starts fetching url, taking at most maxBytes of its body (a longer one fails).
  // onDone runs once, later, on the GUI thread, unless the download was cancelled
  // first; it may destroy the download.
  virtual std::unique_ptr<TDownload> Start(const QString &url, std::int64_t maxBytes,
                                           TOnDone onDone) = 0;
};

// The program's downloader, used on the GUI thread: none until one is installed.
extern TWayUp<TDownloader> DownloaderUp;
