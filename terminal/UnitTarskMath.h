// The conversion between a request's rouble price, its currency price and the exchange
// rate, as the new-request dialog and the price calculator derive one from the others.
#pragma once

double MulPrice(double a, double b);
// a / b; 0 when b is 0.
double SafeDiv(double a, double b);

// The modes of ConvertPrice, matching a request's price origin.
inline constexpr int cpCurrencyFromRouble = 1;  // currency price := rouble price / rate
inline constexpr int cpRoubleFromCurrency = 2;  // rouble price := currency price * rate
inline constexpr int cpRate = 3;                // rate := rouble price / currency price

// Mode 0 computes the rate too. False for any other mode (nothing changed) and when the
// result is no finite number (nothing changed either).
bool ConvertPrice(int mode, double &roublePrice, double &currencyPrice, double &rate);
