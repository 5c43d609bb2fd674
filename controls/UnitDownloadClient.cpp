// The registered maker of download clients.
#include "UnitDownloadClient.h"

namespace {

TDownloadClientFactory &Factory() {
  static TDownloadClientFactory factory;
  return factory;
}

}  // namespace

void SetDownloadClientFactory(TDownloadClientFactory factory) {
  Factory() = std::move(factory);
}

std::unique_ptr<TDownloadClient> CreateDownloadClient() {
  return Factory() ? Factory()() : nullptr;
}
