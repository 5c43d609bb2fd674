/*
 * Holds the one process-wide sink and passes events to it, returning its answer, or 0 while none
 * is set.
 */
#include "UnitCatalogEvents.h"

namespace {

TCatalogEventSink &Sink() {
  static TCatalogEventSink sink;
  return sink;
}

}  // namespace

std::intptr_t SendCatalogEvent(int event, std::intptr_t wParam, std::intptr_t lParam) {
  const TCatalogEventSink &sink = Sink();
  return sink ? sink(event, wParam, lParam) : 0;
}

void SetCatalogEventSink(TCatalogEventSink sink) {
  Sink() = std::move(sink);
}
