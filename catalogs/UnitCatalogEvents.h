// The application events the catalogs raise, and the one call that carries them to the
// application's listeners.
#pragma once

#include <cstdint>
#include <functional>

inline constexpr int evCatalogStoreChanged = 3042;
inline constexpr int evSettingsCatalogChanged = 3046;
inline constexpr int evElementStateChanged = 3049;
inline constexpr int evCatalogElementsChanged = 3050;

// Synchronous to every listener; the result is the listeners' answer (0 without any).
std::intptr_t SendCatalogEvent(int event, std::intptr_t wParam, std::intptr_t lParam);

using TCatalogEventSink =
    std::function<std::intptr_t(int event, std::intptr_t wParam, std::intptr_t lParam)>;
// Where the events go; an empty sink drops them.
void SetCatalogEventSink(TCatalogEventSink sink);
