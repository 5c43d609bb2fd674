// What the program installs into the controls' ways up: the HTML view's downloads over
// the program's HTTP client, the one place that knows both the controls' downloader
// interface and the connection's client.
#pragma once

#include <memory>

#include "controls/UnitDownloadClient.h"

// Each download runs on a worker thread of its own with the internet cache and the
// process-wide proxy; replies are delivered on the thread that created the downloader.
std::unique_ptr<TDownloader> CreateHttpDownloader();

// Installs the HTTP downloader for its lifetime and puts back the one it replaced.
class TControlsWiring {
 public:
  TControlsWiring();
  ~TControlsWiring();
  TControlsWiring(const TControlsWiring &) = delete;
  TControlsWiring &operator=(const TControlsWiring &) = delete;

 private:
  std::unique_ptr<TDownloader> downloader_;
  TWayUpInstall<TDownloader> installed_;
};
