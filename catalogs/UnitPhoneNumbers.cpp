/*
 * Maps number kinds to their keys and display texts, brings typed numbers to one normal form,
 * compares them and keeps them in a list. A kind is an index into the tables here, and most
 * lookups fall back to ptOther when it is out of range. Text enters the list through
 * AddPhoneNumbersFromList, which splits, normalises and then adds without duplicates. Duplicates
 * are found by exact text, while MatchPhoneNumbers compares more loosely, by extension and last
 * digits.
 */
#include "catalogs/UnitPhoneNumbers.h"

#include <QStringList>

#include <array>

namespace {

// Indexed by the pt constants, so the order must follow their values, as must that of KindTexts. A
// missing entry would still compile and leave a null pointer.
constexpr std::array<const char *, kPhoneKindCount> kKindKeys{
    "ptOther", "ptPellmar", "ptInner", "ptMobile", "ptWork", "ptHome", "ptFax"};

const std::array<QString, kPhoneKindCount> &KindTexts() {
  static const std::array<QString, kPhoneKindCount> texts{
      QStringLiteral("Другой"),  QStringLiteral("Пеллмар"), QStringLiteral("Внутренний"),
      QStringLiteral("Сотовый"), QStringLiteral("Рабочий"), QStringLiteral("Домашний"),
      QStringLiteral("Факс")};
  return texts;
}

// Two numbers shorter than this match only when equal.
constexpr qsizetype kMinTailMatchLength = 8;
// One less than the minimum length above, so a tail match leaves out at least one leading
// character of each number.
constexpr qsizetype kTailLength = 7;

}  // namespace

// The comparison is case-sensitive, unlike PhoneKindOfKey. Two content keys lead to ptPellmar, so
// a kind does not identify its content key.
int PhoneKindOfTag(const QString &contentKey, int defaultKind) {
  for (const TPhoneKeyKind &entry : kPhoneKeyTable)
    if (contentKey == QLatin1String(entry.Key)) return entry.Kind;
  return defaultKind;
}

// An out-of-range kind gives an empty key.
void GetPhoneKindKey(int kind, QString &text) {
  text =
      kind >= 0 && kind < kPhoneKindCount ? QLatin1String(kKindKeys[std::size_t(kind)]) : QString();
}

int PhoneKindOfKey(const QString &text) {
  for (int kind = 0; kind < kPhoneKindCount; ++kind)
    if (text.compare(QLatin1String(kKindKeys[std::size_t(kind)]), Qt::CaseInsensitive) == 0)
      return kind;
  return ptOther;
}

int ClampPhoneKind(int value) {
  return value >= 0 && value < kPhoneKindCount ? value : ptOther;
}

// Bits above the low seven are ignored: 0x83 gives 3, the text of ptMobile. A low part of 0 or
// from 7 up gets the text of ptOther.
void GetPhoneKindText(int kind, QString &text) {
  const int low = kind & 0x7F;
  text = KindTexts()[std::size_t(low >= 1 && low < kPhoneKindCount ? low : ptOther)];
}

// Blank text is refused even though the space is an allowed character.
bool IsPhoneNumberText(const QString &text) {
  if (text.trimmed().isEmpty()) return false;
  static const QString allowed = QStringLiteral("0123456789(-+)# ");
  for (const QChar c : text)
    if (!allowed.contains(c)) return false;
  return true;
}

// Characters outside the normal form are dropped silently: "+7 (495) 123-45-67" becomes
// "+74951234567", or the same without "+" when allowPlus is false. The output is cleared before
// the input is read, so the two must not be the same string.
void NormalizePhoneNumber(const QString &text, bool allowPlus, QString &number) {
  number.clear();
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('#') ||
        c == QLatin1Char('*')) {
      number += c;
    } else if (c == QLatin1Char('+')) {
      if (allowPlus) number += c;
    } else if ((c == QChar(0x0434) && i >= 1) || c == QChar(0x0414)) {
      // "д" (of the Russian word for extension) after the number, or "Д" anywhere.
      number += QLatin1Char('#');
    }
  }
}

// Splits at the first "#" only: "1234567#12#3" gives number "1234567" and extension "12#3". The
// number is written before the extension is read, so it must not be the same string as text.
void SplitPhoneExtension(const QString &text, QString &extension, QString &number) {
  const qsizetype hash = text.indexOf(QLatin1Char('#'));
  if (hash < 0) {
    number = text;
    extension.clear();
    return;
  }
  number = text.left(hash);
  extension = text.mid(hash + 1);
}

void GetPhoneNumb7(const QString &text, QString &result) {
  result = text.right(kTailLength);
}

// The caller passes its own number already split; only the stored one is split here. Base code 10
// means that only the searched number has an extension, 11 that only the stored one has, and a
// tail match adds 1. For "84951234567" without extension against "4951234567#12" the base is 11,
// the tails "1234567" agree, and the result is 12.
int MatchPhoneNumbers(const QString &number, const QString &extension, const QString &stored) {
  QString storedNumber, storedExtension;
  SplitPhoneExtension(stored, storedExtension, storedNumber);
  int code = 0;
  if (extension != storedExtension) {
    if (storedExtension.isEmpty()) {
      code = 10;
    } else if (!extension.isEmpty()) {
      // Two different extensions are never the same line, whatever the numbers.
      return -1;
    } else {
      code = 11;
    }
  }
  if (number == storedNumber) return code;
  if (number.size() < kMinTailMatchLength || storedNumber.size() < kMinTailMatchLength) return -1;
  return number.right(kTailLength) == storedNumber.right(kTailLength) ? code + 1 : -1;
}

TPhoneNumbers::TPhoneNumbers() = default;
TPhoneNumbers::~TPhoneNumbers() = default;

// The list owns the item. Each item is allocated separately, so the returned pointer stays valid
// while the list grows, until Clear, Assign or destruction.
TPhoneNumber *TPhoneNumbers::Add(const QString &number, int kind) {
  if (!items_) items_ = std::make_unique<std::vector<std::unique_ptr<TPhoneNumber>>>();
  auto item = std::make_unique<TPhoneNumber>();
  item->Kind = std::uint8_t(kind);
  item->Number = number;
  items_->push_back(std::move(item));
  return items_->back().get();
}

// Returns null when nothing was added. Since equality is by exact text, a number with "+" and the
// same one without it are two entries.
TPhoneNumber *TPhoneNumbers::AddUnique(const QString &number, int kind) {
  if (number.isEmpty() || FindNumber(number)) return nullptr;
  return Add(number, kind);
}

// Items are copied into new objects, so the two lists share none. Pointers taken earlier from this
// list become invalid.
void TPhoneNumbers::Assign(const TPhoneNumbers *source) {
  Clear();
  if (!source || source == this) return;
  for (int i = 0; i < source->Count(); ++i) {
    const TPhoneNumber *item = source->GetItem(i);
    Add(item->Number, item->Kind);
  }
}

void TPhoneNumbers::Clear() {
  if (items_) items_->clear();
}

TPhoneNumber *TPhoneNumbers::GetItem(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return (*items_)[std::size_t(index)].get();
}

TPhoneNumber *TPhoneNumbers::FindNumber(const QString &text) const {
  for (int i = 0; i < Count(); ++i)
    if ((*items_)[std::size_t(i)]->Number == text) return (*items_)[std::size_t(i)].get();
  return nullptr;
}

// Gives an empty text when no number has the kind, which BuildPhoneCardXml uses to leave out the
// tag.
void TPhoneNumbers::GetNumbersOfKind(int kind, const QString &separator, QString &text) const {
  QStringList numbers;
  for (int i = 0; i < Count(); ++i) {
    const TPhoneNumber *item = GetItem(i);
    if (item->Kind == kind) numbers << item->Number;
  }
  text = numbers.join(separator);
}

void AddPhoneNumbersFromList(const QString &text, int kind, TPhoneNumbers &list) {
  const QStringList items = text.split(QLatin1Char(','));
  for (const QString &item : items) {
    const QString trimmed = item.trimmed();
    if (trimmed.isEmpty()) continue;
    QString number;
    NormalizePhoneNumber(trimmed, true, number);
    // An item without a usable character is empty by now and is refused here. From "8 (495) 123,
    // 8495123, abc" only "8495123" is added, once.
    list.AddUnique(number, kind);
  }
}
