// The installed downloader of the HTML view.
#include "controls/UnitDownloadClient.h"

namespace {

std::unique_ptr<TDownloader> &Installed() {
  static std::unique_ptr<TDownloader> downloader;  // GUI thread only
  return downloader;
}

}  // namespace

TDownloader *GetDownloader() {
  return Installed().get();
}

std::unique_ptr<TDownloader> SetDownloader(std::unique_ptr<TDownloader> downloader) {
  std::swap(Installed(), downloader);
  return downloader;
}
