// The checks of a new request, in the order the trader hears of them, and its terms.
#include <gtest/gtest.h>

#include "terminal/UnitNewRequestCheck.h"

namespace {

using F = TNewRequestField;

// Input with every field filled in properly, so that a test spoils just the one it is about and a
// refusal can only come from that.
TNewRequestInput Good() {
  TNewRequestInput in;
  in.Online = true;
  in.ProductChosen = true;
  in.RoublePrice = QStringLiteral("9000,5");
  in.CurrencyPrice = QStringLiteral("100");
  in.Rate = QStringLiteral("90,01");
  in.Volume = QStringLiteral("500");
  in.PriceMode = pmRoubleAndRate;
  in.RegionChosen = true;
  in.Note = QStringLiteral("Самовывоз");
  in.TermIndex = 3;
  return in;
}

struct Case {
  const char *what;
  // A plain function pointer is enough, because the lambdas in the table capture nothing.
  void (*change)(TNewRequestInput &);
  const char *message;  // empty: refused without a message
  F focus;
};

TEST(NewRequestCheck, EveryRuleRefusesWithItsMessageAndField) {
  const Case cases[] = {
      {"offline", [](TNewRequestInput &i) { i.Online = false; },
       "Ворсилон не в сети.\r\nДля выполнения операции войдите в сеть", F::None},
      {"no product", [](TNewRequestInput &i) { i.ProductChosen = false; }, "Выберите товар",
       F::Product},
      {"grid told", [](TNewRequestInput &i) { i.PropertiesValid = false; }, "", F::None},
      {"no rouble price", [](TNewRequestInput &i) { i.RoublePrice = QStringLiteral("  "); },
       "Необходимо указать значение цены (в рублях)", F::RoublePrice},
      {"no price mode", [](TNewRequestInput &i) { i.PriceMode = pmNone; }, "", F::None},
      {"rate of the mode", [](TNewRequestInput &i) { i.Rate = QStringLiteral("9,0,1"); },
       "Значение курса валюты введено неверно", F::Rate},
      {"rouble price", [](TNewRequestInput &i) { i.RoublePrice = QStringLiteral("-1"); },
       "Значение цены в рублях введено неверно", F::RoublePrice},
      {"currency price", [](TNewRequestInput &i) { i.CurrencyPrice = QStringLiteral("1e3"); },
       "Значение цены в валюте введено неверно", F::CurrencyPrice},
      {"volume", [](TNewRequestInput &i) { i.Volume = QStringLiteral("пятьсот"); },
       "Значение объема введено неверно", F::Volume},
      {"rate out of the mode",
       [](TNewRequestInput &i) {
         // This mode goes by the rouble and currency prices, yet a rate that is no number is still
         // refused.
         i.PriceMode = pmRoubleAndCurrency;
         i.Rate = QStringLiteral("x");
       },
       "Значение курса валюты введено неверно", F::Rate},
      {"no region", [](TNewRequestInput &i) { i.RegionChosen = false; }, "Укажите регион",
       F::Region},
      {"volume too big", [](TNewRequestInput &i) { i.Volume = QStringLiteral("4294967295"); },
       "Значение объема не может превышать 4294967294 тонн", F::Volume},
      {"note too long", [](TNewRequestInput &i) { i.Note = QString(256, u'я'); },
       "Длина примечания не может быть больше 255 символов", F::Note},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Built afresh for each case, so one case's change does not reach the next.
    TNewRequestInput in = Good();
    c.change(in);
    const TNewRequestCheck check = CheckNewRequest(in);
    // Refusals without a message also give 1, so a caller has to go by Result and not by the text.
    EXPECT_EQ(check.Result, 1);
    EXPECT_EQ(check.Message, QString::fromUtf8(c.message));
    EXPECT_EQ(check.Focus, c.focus);
  }
}

TEST(NewRequestCheck, BoundariesThatPassAndTheUrgentTerm) {
  TNewRequestInput in = Good();
  // The largest volume allowed; one more is refused in the test above. The note of 255 characters
  // is likewise the last that passes.
  in.Volume = QStringLiteral("4294967294");
  in.Note = QString(255, u'я');
  in.CurrencyPrice.clear();  // empty is 0
  TNewRequestCheck check = CheckNewRequest(in);
  EXPECT_EQ(check.Result, 0) << check.Message.toStdString();
  EXPECT_EQ(check.Lifetime, 180 * 3600);
  EXPECT_FALSE(check.AskUrgent);

  // The urgent basis stands second and in capitals, so it is looked for in the whole list and not
  // by one exact spelling.
  in.BasisCaptions = {QStringLiteral("НДС"), QStringLiteral("СРОЧНО!")};
  in.TermIndex = 4;
  check = CheckNewRequest(in);
  EXPECT_TRUE(check.AskUrgent);
  // The check only raises the question. The lifetime stays at the chosen 348 hours, and shortening
  // it is left to the caller.
  EXPECT_EQ(check.Lifetime, 348 * 3600);
  in.TermIndex = 2;  // 84 hours is within the limit
  EXPECT_FALSE(CheckNewRequest(in).AskUrgent);
}

TEST(NewRequestCheck, TermsAndTheNearestTermOfALifetime) {
  const int hours[] = {36, 60, 84, 180, 348, 732};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(TermHours(i), hours[i]);
  EXPECT_EQ(TermHours(-1), 0);
  EXPECT_EQ(TermHours(6), 0);
  // Worked cases: 90 is 6 hours from 84, which gives index 2. 132 lies 48 hours from both 84 and
  // 180, and the longer term wins, giving 3. 2000 gives 4 and not 5, so the 732-hour term is never
  // picked here.
  const std::pair<int, int> nearest[] = {{0, 0},   {36, 0},  {90, 2},  {132, 3},
                                         {180, 3}, {300, 4}, {2000, 4}};
  for (const auto &[h, term] : nearest) EXPECT_EQ(NearestTerm(std::int64_t(h) * 3600), term) << h;
}

}  // namespace
