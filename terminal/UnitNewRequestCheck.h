// The check of what the trader typed into the new request before it is sent, in the
// order he is told about it, and the request's terms. Plain code over the field texts so
// that every rule is tried without the dialog.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

// The price modes of the dialog: which two of rouble price, rate and currency price the
// user gives.
inline constexpr int pmRoubleAndCurrency = 0;  // "Цена в рублях", rate box clear
inline constexpr int pmRoubleAndRate = 1;      // "Цена в рублях", rate box checked
inline constexpr int pmCurrencyAndRate = 2;    // "Цена в валюте", rate box checked
inline constexpr int pmCurrencyAndRouble = 3;  // "Цена в валюте", rate box clear
inline constexpr int pmNone = 5;               // neither radio button

// The field a failed check puts the focus on.
enum class TNewRequestField { None, Product, RoublePrice, Rate, CurrencyPrice, Volume, Region, Note };

// The largest volume a request may carry, in tonnes.
inline constexpr double kMaxRequestVolume = 4294967294.0;
// The longest term an urgent request may have: three and a half days.
inline constexpr std::int32_t kUrgentMaxLifetime = 302400;

struct TNewRequestInput {
  bool Online = false;
  bool ProductChosen = false;  // and of the terminal's product catalog
  bool PropertiesValid = true;
  QString RoublePrice, CurrencyPrice, Rate, Volume;  // the fields' texts
  int PriceMode = pmNone;
  bool RegionChosen = false;
  QString Note;
  int TermIndex = 3;
  QStringList BasisCaptions;  // of the checked bases
};

struct TNewRequestCheck {
  int Result = 1;  // 0 good, 1 refused (Message may be empty)
  QString Message;
  TNewRequestField Focus = TNewRequestField::None;
  std::int32_t Lifetime = 0;  // seconds
  // An urgent basis with a longer term: the user is asked before it is cut.
  bool AskUrgent = false;
};

// The two fields a price mode reads; false for a mode without inputs.
bool PriceModeInputs(int mode, TNewRequestField &first, TNewRequestField &second);
// The message of an input of the price mode that is no number; empty for other fields.
QString InvalidInputText(TNewRequestField field);
TNewRequestCheck CheckNewRequest(const TNewRequestInput &input);

// Hours of a term of the list: days x 24 + 12 (position 3 a week, 4 two weeks, 5 a month).
int TermHours(int position);
inline constexpr int kTermCount = 5;
// The term nearest to a lifetime in seconds; a tie goes to the longer term.
int NearestTerm(std::int64_t lifetime);
