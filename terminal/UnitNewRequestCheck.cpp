/*
 * Decides whether a new request may be sent and turns its chosen term into seconds. The checks run
 * in a fixed order and the first failure ends them with a message and the field to focus. Number
 * checks come before the volume is parsed for its limit. A good result can still ask for a
 * question about an urgent term, which is left to the caller.
 */
#include "terminal/UnitNewRequestCheck.h"

#include <cstdlib>

#include "terminal/UnitPriceText.h"

namespace {

// Meant for the four number fields; any other field falls through to the volume. The reference
// points into the input.
const QString &FieldText(const TNewRequestInput &input, TNewRequestField field) {
  switch (field) {
    case TNewRequestField::RoublePrice:
      return input.RoublePrice;
    case TNewRequestField::Rate:
      return input.Rate;
    case TNewRequestField::CurrencyPrice:
      return input.CurrencyPrice;
    default:
      return input.Volume;
  }
}

TNewRequestCheck Refuse(const QString &message, TNewRequestField focus = TNewRequestField::None) {
  TNewRequestCheck check;
  check.Result = 1;
  check.Message = message;
  check.Focus = focus;
  return check;
}

}  // namespace

// Both rouble and currency modes give the rouble price first, so its error is told first. For an
// unknown mode the two outputs are left untouched.
bool PriceModeInputs(int mode, TNewRequestField &first, TNewRequestField &second) {
  switch (mode) {
    case pmRoubleAndCurrency:
    case pmCurrencyAndRouble:
      first = TNewRequestField::RoublePrice;
      second = TNewRequestField::CurrencyPrice;
      return true;
    case pmRoubleAndRate:
      first = TNewRequestField::RoublePrice;
      second = TNewRequestField::Rate;
      return true;
    case pmCurrencyAndRate:
      first = TNewRequestField::CurrencyPrice;
      second = TNewRequestField::Rate;
      return true;
    default:
      return false;
  }
}

QString InvalidInputText(TNewRequestField field) {
  switch (field) {
    case TNewRequestField::RoublePrice:
      return QStringLiteral("Значение цены в рублях введено неверно");
    case TNewRequestField::Rate:
      return QStringLiteral("Значение курса валюты введено неверно");
    case TNewRequestField::CurrencyPrice:
      return QStringLiteral("Значение цены в валюте введено неверно");
    case TNewRequestField::Volume:
      return QStringLiteral("Значение объема введено неверно");
    default:
      return {};
  }
}

TNewRequestCheck CheckNewRequest(const TNewRequestInput &input) {
  using F = TNewRequestField;
  if (!input.Online)
    return Refuse(QStringLiteral("Ворсилон не в сети.\r\nДля выполнения операции войдите в сеть"));
  if (!input.ProductChosen) return Refuse(QStringLiteral("Выберите товар"), F::Product);
  // The grid has told the user which of its fields is wrong.
  if (!input.PropertiesValid) return Refuse({});
  // Required in every price mode, including the one where the user gives the currency price and
  // rate.
  if (input.RoublePrice.trimmed().isEmpty())
    return Refuse(QStringLiteral("Необходимо указать значение цены (в рублях)"), F::RoublePrice);
  F first = F::None;
  F second = F::None;
  if (!PriceModeInputs(input.PriceMode, first, second)) return Refuse({});
  // The fields the user fills in this mode are tested before the rest. With currency price and
  // rate as inputs, a bad rate is reported ahead of a bad rouble price.
  for (F field : {first, second})
    if (!IsNonNegativeNumber(FieldText(input, field))) return Refuse(InvalidInputText(field), field);
  for (F field : {F::RoublePrice, F::CurrencyPrice, F::Volume, F::Rate})
    if (!IsNonNegativeNumber(FieldText(input, field))) return Refuse(InvalidInputText(field), field);
  if (!input.RegionChosen) return Refuse(QStringLiteral("Укажите регион"), F::Region);
  double volume = 0;
  // The text has already passed the number check above, so the result is not tested again.
  ParsePriceText(input.Volume, volume);
  // The limit tested and the limit told are one number.
  if (volume > kMaxRequestVolume)
    return Refuse(QStringLiteral("Значение объема не может превышать %1 тонн")
                      .arg(static_cast<qulonglong>(kMaxRequestVolume)),
                  F::Volume);
  // Counts UTF-16 units: 255 pass, 256 are refused.
  if (input.Note.size() > 255)
    return Refuse(QStringLiteral("Длина примечания не может быть больше 255 символов"), F::Note);
  TNewRequestCheck check;
  check.Result = 0;
  check.Lifetime = TermHours(input.TermIndex) * 3600;
  // One checked basis with the mark, in any letter case, is enough. Position 2 gives 84 hours, or
  // 302400 seconds, which equals the limit and raises no question; position 3 gives 648000 and
  // does.
  for (const QString &caption : input.BasisCaptions)
    if (caption.toLower().contains(QStringLiteral("срочно!")) && check.Lifetime > kUrgentMaxLifetime)
      check.AskUrgent = true;
  return check;
}

int TermHours(int position) {
  static constexpr int kDays[] = {1, 2, 3, 7, 14, 30};
  // An unknown position gives 0 hours, hence a lifetime of 0.
  if (position < 0 || position > 5) return 0;
  return kDays[position] * 24 + 12;
}

int NearestTerm(std::int64_t lifetime) {
  // Whole hours only; a started hour is dropped.
  const std::int64_t hours = lifetime / 3600;
  int best = 0;
  std::int64_t bestDiff = std::llabs(hours - TermHours(0));
  for (int i = 1; i < kTermCount; ++i) {
    const std::int64_t diff = std::llabs(hours - TermHours(i));
    // The terms rise, so once the distance grows it cannot shrink again. An equal distance goes
    // on: 48 hours lies 12 from both 36 and 60, and position 1 wins.
    if (diff > bestDiff) break;
    best = i;
    bestDiff = diff;
  }
  return best;
}
