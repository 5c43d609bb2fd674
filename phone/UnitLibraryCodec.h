// The part the library codecs share: the library found and bound once, the texts of a
// library that cannot be had, and availability as "it loads and binds".
#pragma once

#include "phone/UnitCodecLibrary.h"
#include "phone/UnitCodecs.h"

#include <QString>

#include <memory>

class TLibraryCodec : public TCodec {
 public:
  ~TLibraryCodec() override;

  // True when the library loads and has every entry point.
  bool IsAvailable() override;

 protected:
  TLibraryCodec(TCodecLibraryPlace place, int frameMs, int frameBytes, double bitrate);

  // Loads the library and binds its entry points, once; raises "Unable to Load DLL " +
  // path, or the name of the first entry point the library lacks.
  void LoadLibrary();
  // Binds the codec's entry points; the first one missing, or null when all are there.
  virtual const char *BindEntries(const TCodecLibrary &library) = 0;

 private:
  QString TryLoad();  // the failure's text; empty once loaded

  TCodecLibraryPlace place_;
  std::unique_ptr<TCodecLibrary> library_;  // set only once every entry point is bound
};
