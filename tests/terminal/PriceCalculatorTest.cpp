// The price calculator and the number rule of the terminal's dialogs, through the real
// frame offscreen.
#include <QCheckBox>
#include <QLabel>
#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

#include "controls/UnitFlatStyle.h"
#include "terminal/UnitPriceText.h"
#include "terminal/widgets/UnitFrameTarskCalc.h"
#include "tests/core/widgets/WidgetTestSupport.h"

namespace {

// Checks how prices are parsed, rounded and shown, then drives the calculator frame that relies on
// this. The PriceText tests call the free functions directly, while each Calculator test gets a
// fresh frame holding the rate 90.456. A state string of rouble price, currency price, volume and
// mode puts the frame into a known position; typed keys, setText or box clicks then change it, and
// the tests read the fields, the totals and the boxes. Two of the three linked values act as
// inputs and the third is derived from them, the box of the derived one being cleared.
struct ParseCase {
  const char *text;
  bool ok;
  double value;
};

TEST(PriceText, ReadsOneSeparatorEitherWayAndRefusesTheRest) {
  const ParseCase cases[] = {
      {"", true, 0},        {"  ", true, 0},         {"12", true, 12},
      {"12.5", true, 12.5}, {"12,5", true, 12.5},    {" 7,25 ", true, 7.25},
      {",5", true, 0.5},    {"12,5,1", false, 0},    {"12.5.1", false, 0},
      {"-5", false, 0},     {"1e5", false, 0},       {"abc", false, 0},
      {"1 000", false, 0},  {",", false, 0},         {"+5", false, 0},
      {"inf", false, 0},
  };
  for (const ParseCase &c : cases) {
    // Starting from -1 catches a parser that accepts an empty text but forgets to write the 0
    // expected for it.
    double value = -1;
    EXPECT_EQ(ParsePriceText(QString::fromUtf8(c.text), value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(value, c.value) << c.text;
    }
  }
  // A minus sign is refused by default, as "-5" above shows, and is let through only by the third
  // argument.
  double negative = 0;
  EXPECT_TRUE(ParsePriceText(QStringLiteral("-2,5"), negative, true));
  EXPECT_DOUBLE_EQ(negative, -2.5);
}

TEST(PriceText, RoundsHalfToEvenAndShowsOneSeparatorWhateverTheLocale) {
  // The default locale is process-wide, so it is saved here and put back after the loop; otherwise
  // later tests would run under de_DE. The checks in between are EXPECTs, so a failed one cannot
  // skip the restoring.
  const QLocale before;
  for (const char *name : {"ru_RU", "en_US", "de_DE"}) {
    QLocale::setDefault(QLocale(QString::fromLatin1(name)));
    EXPECT_EQ(FormatPrice(RoundPrice(12.3456)), QStringLiteral("12,35")) << name;
    EXPECT_EQ(FormatPrice(RoundPrice(1000.0 / 3)), QStringLiteral("333,33")) << name;
    EXPECT_EQ(FormatPrice(12), QStringLiteral("12")) << name;
    EXPECT_EQ(ZeroPriceText(), QStringLiteral("0,00")) << name;
  }
  QLocale::setDefault(before);
  // 0.125 is exact in binary and thus a true tie, which goes to the even 0.12; 0.135 ends at 0.14,
  // whose last digit is even too.
  EXPECT_DOUBLE_EQ(RoundPrice(0.125), 0.12);
  EXPECT_DOUBLE_EQ(RoundPrice(0.135), 0.14);
}

class Calculator : public ::testing::Test {
 protected:
  void SetUp() override {
    // Three decimals make the rounded text 90,46 differ from the number kept, so a test can tell
    // which of the two a result came from.
    frame.SetDefaultRate(90.456);
    frame.show();
  }
  // Real key events pass through the field's key filter, which setText bypasses. Selecting
  // everything first makes the keys replace the old text.
  void Type(TFSEdit *edit, const QString &text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
  }
  TFrameTarskCalc frame;
};

TEST_F(Calculator, RateShownRoundedAndKeptWhole) {
  EXPECT_EQ(frame.eValuteValue->text(), QStringLiteral("90,46"));
  EXPECT_DOUBLE_EQ(frame.Prices().RateValue, 90.456);
  EXPECT_EQ(frame.lblPriceRuble->text(), QStringLiteral("0,00"));
  EXPECT_TRUE(frame.ValuteBox->isChecked());
  EXPECT_EQ(frame.eVolume->text(), QStringLiteral("1"));
}

struct StateCase {
  const char *state;
  const char *rouble, *currency, *rate;  // the fields afterwards
  const char *totalRouble, *totalCurrency;
  bool roubleBox, currencyBox, rateBox;
};

TEST_F(Calculator, TwoGivenValuesGiveTheThirdRounded) {
  // Totals come from the unrounded price. In the first row 100 / 90.456 = 1.1055 is shown as 1,11,
  // yet ten units give 11,06 and not 11,10; the rounded rate 90.46 would have led to 11,05. In the
  // second, 3.5 * 90.456 = 316.596 doubles to 633,19, not 633,20.
  const StateCase cases[] = {
      // rouble and rate: the currency price from the kept rate, not its rounded text
      {"100;2;10;1", "100", "1,11", "90,46", "1000", "11,06", true, false, true},
      // currency and rate: the rouble price
      {"0;3,5;2;2", "316,6", "3,5", "90,46", "633,19", "7", false, true, true},
      // both prices: the rate; a currency price of 0 gives the rate 0
      {"9000;100;1;0", "9000", "100", "90", "9000", "100", true, true, false},
      {"9000;0;1;0", "9000", "0", "0", "9000", "0", true, true, false},
      // a state in another desktop's number form is shown in the dialogs' one; 250.625
      // rounds to the even neighbour
      {"9000.5;100.25;2.5;0", "9000,5", "100,25", "89,78", "22501,25", "250,62", true, true, false},
      // one box only, or an unknown mode: nothing computed
      {"100;2;10;3", "100", "2", "90,46", "1000", "20", true, false, false},
      {"100;2;10;9", "100", "2", "90,46", "1000", "20", false, false, false},
      {"100;2;10", "100", "2", "90,46", "1000", "20", false, false, false},
  };
  for (const StateCase &c : cases) {
    SCOPED_TRACE(c.state);
    // The state string carries no rate, and the rows of mode 0 derive their own (90, 0 and 89.78),
    // so the rate is set anew before each row.
    frame.SetDefaultRate(90.456);
    frame.SetCalcState(QString::fromUtf8(c.state));
    EXPECT_EQ(frame.ePriceRuble->text(), QString::fromUtf8(c.rouble));
    EXPECT_EQ(frame.ePriceValute->text(), QString::fromUtf8(c.currency));
    EXPECT_EQ(frame.eValuteValue->text(), QString::fromUtf8(c.rate));
    EXPECT_EQ(frame.lblPriceRuble->text(), QString::fromUtf8(c.totalRouble));
    EXPECT_EQ(frame.lblPriceValute->text(), QString::fromUtf8(c.totalCurrency));
    EXPECT_EQ(frame.PriceRubleBox->isChecked(), c.roubleBox);
    EXPECT_EQ(frame.PriceValuteBox->isChecked(), c.currencyBox);
    EXPECT_EQ(frame.ValuteBox->isChecked(), c.rateBox);
  }
}

TEST_F(Calculator, CheckingTheRateWithBothPricesClearsTheRoubleBoxAndDerivesIt) {
  frame.SetCalcState(QStringLiteral("100;2;1;0"));
  ASSERT_EQ(frame.eValuteValue->text(), QStringLiteral("50"));
  Type(frame.eValuteValue, QStringLiteral("80"));
  // Both prices were the inputs, giving 100 / 2 = 50. Checking the rate as a third input makes the
  // rouble price give way, and it becomes 2 * 80 = 160.
  QTest::mouseClick(frame.ValuteBox, Qt::LeftButton);
  EXPECT_TRUE(frame.ValuteBox->isChecked());
  EXPECT_FALSE(frame.PriceRubleBox->isChecked());
  EXPECT_EQ(frame.ePriceRuble->text(), QStringLiteral("160"));
  EXPECT_EQ(frame.lblPriceRuble->text(), QStringLiteral("160"));
}

TEST_F(Calculator, TypingFollowsTheCheckedInputsAndMarksWhatIsNoNumber) {
  frame.SetCalcState(QStringLiteral("0;0;1;1"));
  Type(frame.ePriceRuble, QStringLiteral("905.1"));
  EXPECT_EQ(frame.ePriceRuble->text(), QStringLiteral("905,1")) << "'.' typed becomes ','";
  // 905.1 / 90.456 = 10.006, shown as 10,01.
  EXPECT_EQ(frame.ePriceValute->text(), QStringLiteral("10,01"));
  Type(frame.eVolume, QStringLiteral("3"));
  EXPECT_EQ(frame.lblPriceRuble->text(), QStringLiteral("2715,3"));
  // Letters are dropped by the key filter; a pasted text that is no number is marked.
  Type(frame.ePriceRuble, QStringLiteral("x1y"));
  EXPECT_EQ(frame.ePriceRuble->text(), QStringLiteral("1"));
  // Setting the text from code stands in for a paste, as it does not go through the key filter.
  frame.ePriceRuble->setText(QStringLiteral("-5"));
  EXPECT_EQ(frame.ePriceRuble->ErrorBorder(), kFrameError);
  frame.ePriceRuble->setText(QStringLiteral("5"));
  EXPECT_EQ(frame.ePriceRuble->ErrorBorder(), kFrameNormal);
  // Emptied by the user where it is no input: kept as 0, the total shows zero.
  frame.SetCalcState(QStringLiteral("5;1;3;4"));
  frame.ePriceRuble->setFocus();
  frame.PriceRubleBox->setChecked(false);
  frame.ePriceRuble->selectAll();
  QTest::keyClick(frame.ePriceRuble, Qt::Key_Backspace);
  EXPECT_DOUBLE_EQ(frame.Prices().RoublePrice, 0);
  EXPECT_EQ(frame.lblPriceRuble->text(), QStringLiteral("0,00"));
}

TEST_F(Calculator, AnInputThatIsNoNumberIsToldAndNothingComputed) {
  frame.SetCalcState(QStringLiteral("100;2;1;3"));
  frame.ePriceRuble->setText(QStringLiteral("1,2,3"));
  QString told;
  // This has to be arranged before the click, because the message box holds mouseClick until one
  // of its buttons is pressed.
  WhenModal([&told](QWidget *dialog) {
    auto *box = qobject_cast<QMessageBox *>(dialog);
    ASSERT_NE(box, nullptr);
    told = box->text();
    box->buttons().value(0)->click();
  });
  // Mode 3 has only the rouble price checked, so this click supplies the second input and starts
  // the calculation, which stops at "1,2,3" and leaves the currency price at 2.
  QTest::mouseClick(frame.ValuteBox, Qt::LeftButton);
  EXPECT_EQ(told, QStringLiteral("Значение цены в рублях введено неверно!"));
  EXPECT_EQ(frame.ePriceValute->text(), QStringLiteral("2"));
}

}  // namespace
