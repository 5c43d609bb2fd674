#include "terminal/UnitTarskMath.h"

#include <cmath>

double MulPrice(double a, double b) {
  return a * b;
}

double SafeDiv(double a, double b) {
  return b == 0 ? 0.0 : a / b;
}

bool ConvertPrice(int mode, double &roublePrice, double &currencyPrice, double &rate) {
  double *target = nullptr;
  double value = 0;
  switch (mode) {
    case cpCurrencyFromRouble:
      target = &currencyPrice;
      value = SafeDiv(roublePrice, rate);
      break;
    case cpRoubleFromCurrency:
      target = &roublePrice;
      value = MulPrice(currencyPrice, rate);
      break;
    case 0:
    case cpRate:
      target = &rate;
      value = SafeDiv(roublePrice, currencyPrice);
      break;
    default:
      return false;
  }
  // An overflow or a NaN typed in is no price: the field keeps what it had.
  if (!std::isfinite(value)) return false;
  *target = value;
  return true;
}
