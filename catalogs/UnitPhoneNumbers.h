// TPhoneNumber and TPhoneNumbers, phone numbers as the directory, the phone book and
// the soft-phone see them: the seven number kinds, the normal form of a typed number
// (digits, "*", "#" before an extension, optionally "+"), the rule by which two numbers
// are the same line, and the number list.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

inline constexpr std::uint8_t ptOther = 0;
inline constexpr std::uint8_t ptPellmar = 1;
inline constexpr std::uint8_t ptInner = 2;
inline constexpr std::uint8_t ptMobile = 3;
inline constexpr std::uint8_t ptWork = 4;
inline constexpr std::uint8_t ptHome = 5;
inline constexpr std::uint8_t ptFax = 6;
inline constexpr int kPhoneKindCount = 7;

// A content key that carries numbers and the kind they are.
struct TPhoneKeyKind {
  const char *Key;
  std::uint8_t Kind;
};
// The content keys of a user's numbers, in the order the store writes them.
inline constexpr TPhoneKeyKind kPhoneKeyTable[] = {
    {"short_pellmar", ptPellmar}, {"long_pellmar", ptPellmar}, {"internal_number", ptInner},
    {"cellular", ptMobile},       {"user_phone", ptWork},      {"home_phone", ptHome},
    {"subnumber", ptOther},
};

int PhoneKindOfTag(const QString &contentKey, int defaultKind);
void GetPhoneKindKey(int kind, QString &text);
int PhoneKindOfKey(const QString &text);
int ClampPhoneKind(int value);
void GetPhoneKindText(int kind, QString &text);

bool IsPhoneNumberText(const QString &text);
void NormalizePhoneNumber(const QString &text, bool allowPlus, QString &number);
void SplitPhoneExtension(const QString &text, QString &extension, QString &number);
void GetPhoneNumb7(const QString &text, QString &result);
// Lower is better: 0 the same number and extension, 1 the same last 7 characters, 10 and
// above an extension on one side only; -1 no match.
int MatchPhoneNumbers(const QString &number, const QString &extension, const QString &stored);

class TPhoneNumber {
 public:
  std::uint8_t Kind = ptOther;
  QString Number;
};

class TPhoneNumbers {
 public:
  TPhoneNumbers();
  ~TPhoneNumbers();
  TPhoneNumbers(const TPhoneNumbers &) = delete;
  TPhoneNumbers &operator=(const TPhoneNumbers &) = delete;

  TPhoneNumber *Add(const QString &number, int kind);
  // Nothing for an empty number or one already listed under any kind.
  TPhoneNumber *AddUnique(const QString &number, int kind);
  // Any other source (none included) leaves the list empty.
  void Assign(const TPhoneNumbers *source);
  void Clear();
  int Count() const { return items_ ? int(items_->size()) : 0; }
  TPhoneNumber *GetItem(int index) const;
  TPhoneNumber *FindNumber(const QString &text) const;
  void GetNumbersOfKind(int kind, const QString &separator, QString &text) const;

 private:
  std::unique_ptr<std::vector<std::unique_ptr<TPhoneNumber>>> items_;  // made on first add
};

// Every comma-separated item, trimmed and normalised with "+" kept, added once.
void AddPhoneNumbersFromList(const QString &text, int kind, TPhoneNumbers &list);
