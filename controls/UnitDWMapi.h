// Safe access to desktop composition: bound by name at first use and answering as if
// there were no composition when the desktop has none. Composition is on when a
// compositing manager owns the X11 selection _NET_WM_CM_S0; the offscreen and other
// platforms never compose.
#pragma once

#include <QtGlobal>
#include <cstdint>

class QWidget;

bool CompositionEnabled();

// The composed desktop's default handling of a window message. No desktop here draws
// window frames for the program, so nothing is bound: false, and result untouched.
bool CallDwmDefWindowProc(QWidget *window, unsigned message, quintptr wParam, qintptr lParam,
                          qintptr &result);
// A window attribute of the composed desktop; 0 while nothing is bound (always here).
std::int32_t SetDwmWindowAttribute(QWidget *window, std::uint32_t attribute, const void *value,
                                   std::uint32_t size);
