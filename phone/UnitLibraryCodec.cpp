/*
 * Loads a codec's library on first need and keeps it for the codec's life, so asking for
 * availability already does the loading that opening needs.
 */
#include "phone/UnitLibraryCodec.h"

#include "core/base/Exception.h"

#include <utility>

TLibraryCodec::TLibraryCodec(TCodecLibraryPlace place, int frameMs, int frameBytes,
                             double bitrate)
    : TCodec(frameMs, frameBytes, bitrate), place_(std::move(place)) {}

TLibraryCodec::~TLibraryCodec() = default;

bool TLibraryCodec::IsAvailable() {
  return TryLoad().isEmpty();
}

void TLibraryCodec::LoadLibrary() {
  const QString failure = TryLoad();
  if (!failure.isEmpty()) throw Exception(failure);
}

QString TLibraryCodec::TryLoad() {
  if (library_ != nullptr) return QString();
  auto library = std::make_unique<TCodecLibrary>(place_);
  if (!library->Load()) return QStringLiteral("Unable to Load DLL ") + QString::fromStdString(library->Path());
  if (const char *missing = BindEntries(*library))
    return QStringLiteral("Entry point %1 not found in %2")
        .arg(QLatin1String(missing), QString::fromStdString(library->Path()));
  // Kept only now: a failed load or bind drops the local object, library_ stays null and the next
  // call tries afresh.
  library_ = std::move(library);
  return QString();
}
