// The installed downloader of the HTML view.
#include "controls/UnitDownloadClient.h"

TWayUp<TDownloader> DownloaderUp("Downloader");
