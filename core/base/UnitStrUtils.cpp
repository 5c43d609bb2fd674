/*
 * Text helpers: searching and cutting, "name=value;" lists, XML escaping, conversion between code
 * page 1251 and UTF-16, Russian size and count texts, and swapping text typed in the wrong
 * keyboard layout. Positions in the QString search helpers count from 1 and 0 means "not found",
 * while StrPosFrom works with pointers and a zero-based offset. The property list routines share
 * FindPropPair, and the code page routines share one table for both directions. There is no
 * changeable state, so results depend on the arguments, and in FormatByteSize on the default
 * locale.
 */
#include "core/base/UnitStrUtils.h"

#include "core/base/Exception.h"

#include <QLocale>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// Upper half of code page 1251, 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F in order.
constexpr std::array<char16_t, 64> kCp1251High = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
};

constexpr char16_t ByteToUnicode(std::uint8_t b) {
  if (b < 0x80) return b;
  // 0xC0 gives U+0410 and 0xE0 gives U+0430, the first capital and the first small letter; the 64
  // values between 0x80 and 0xBF need the table.
  if (b >= 0xC0) return static_cast<char16_t>(0x0410 + (b - 0xC0));
  return kCp1251High[b - 0x80];
}

// Returns -1 when the character has no 1251 form.
int UnicodeToByte(char16_t c) {
  if (c < 0x80) return c;
  if (c >= 0x0410 && c <= 0x044F) return 0xC0 + (c - 0x0410);
  // Searched one by one, which only the characters outside ASCII and the main Cyrillic block have
  // to pay for. "ё" is found at index 0x38 and becomes 0xB8.
  for (std::size_t i = 0; i < kCp1251High.size(); ++i) {
    if (kCp1251High[i] == c) return static_cast<int>(0x80 + i);
  }
  return -1;
}

bool IsBlankChar(QChar c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// ASCII digits only; QChar::isDigit would also accept the digits of other scripts.
bool IsDigit(QChar c) {
  return c >= '0' && c <= '9';
}

// Where the value of the pair "name=" starts in ";" + list, and where it ends (the next
// ";" or the end). Names match only at the start of a pair.
struct PropPair {
  qsizetype pairStart = -1;
  qsizetype valueStart = -1;
  qsizetype valueEnd = -1;
};

PropPair FindPropPair(const QString &prefixed, const QString &name) {
  // The ";" in front keeps a name from matching the tail of a longer one. In ";ab=1;b=2" the key
  // ";b=" is found at 5, not inside "ab=", and the value runs from 8 to 9. A value must not
  // contain ";", which would end it early.
  const QString key = ';' + name + '=';
  PropPair pair;
  pair.pairStart = prefixed.indexOf(key);
  if (pair.pairStart < 0) return pair;
  pair.valueStart = pair.pairStart + key.size();
  pair.valueEnd = prefixed.indexOf(';', pair.valueStart);
  if (pair.valueEnd < 0) pair.valueEnd = prefixed.size();
  return pair;
}

// The keys "[" to "~" of the Latin layout, and what the same keys give in the Cyrillic one.
constexpr char16_t kLatinKeysFirst = u'[';
// Indexed by distance from "[", so each character must keep its place; "a" is at index 6 and gives
// "ф".
constexpr std::u16string_view kCyrillicOfLatinKeys = u"х\\ъ^_ёфисвуапршолдьтщзйкыегмцчнях|ъё";
// а to я on the Latin layout.
constexpr std::u16string_view kLatinOfCyrillicLower = u"f<dult:pbqrkvyjghcnea[wxio]sm\">z";
// А to Я and а to я on the Latin layout with and without Shift.
constexpr std::u16string_view kLatinOfCyrillicW =
    u"F<DULT:PBQRKVYJGHCNEA{WXIO}SM\">Zf,dult;pbqrkvyjghcnea[wxio]sm'.z";
constexpr std::u16string_view kCyrillicOfLatinCapitals = u"ФИСВУАПРШОЛДЬТЩЗЙКЫЕГМЦЧНЯ";

int LatinKeyIndex(char16_t c, char16_t last) {
  return c >= kLatinKeysFirst && c <= last ? c - kLatinKeysFirst : -1;
}

// Returns 0 for a character that is on neither layout's list.
char16_t SwapKeyByte(char16_t c) {
  // Digits and the capital letters of both alphabets are on no list here and end in 0.
  const int key = LatinKeyIndex(c, u'~');
  if (key >= 0) return kCyrillicOfLatinKeys[key];
  switch (c) {
    case u'"':
    case u'\'':
      return u'э';
    case u',':
    case u'<':
      return u'б';
    case u'.':
    case u'>':
      return u'ю';
    case u':':
    case u';':
      return u'ж';
    case u'ё':
      return u'`';
    default:
      break;
  }
  if (c >= u'а' && c <= u'я') return kLatinOfCyrillicLower[c - u'а'];
  return 0;
}

char16_t LatinToCyrillicW(char16_t c) {
  if (c >= u'A' && c <= u'Z') return kCyrillicOfLatinCapitals[c - u'A'];
  const int key = LatinKeyIndex(c, u'}');
  if (key >= 0) return kCyrillicOfLatinKeys[key];
  // The shifted key gives the capital, as the way back (Cyrillic to Latin) has it.
  switch (c) {
    case u'\'':
      return u'э';
    case u'"':
      return u'Э';
    case u';':
      return u'ж';
    case u':':
      return u'Ж';
    case u',':
      return u'б';
    case u'<':
      return u'Б';
    case u'.':
      return u'ю';
    case u'>':
      return u'Ю';
    default:
      return c;
  }
}

char16_t CyrillicToLatinW(char16_t c) {
  // "А" to "я" are 64 consecutive characters, capitals first, and the table follows that order.
  // "Ё" and "ё" lie outside the range and stay as they are.
  if (c >= u'А' && c <= u'я') return kLatinOfCyrillicW[c - u'А'];
  return c;
}

}  // namespace

// Moves the part before the first separator into head and leaves the part after it in text: "a=b"
// cut at "=" gives "a" and "b" with position 2. Without a separator, or with an empty one, head
// takes everything, text becomes empty and position is 0, so repeated cutting comes to an end.
void SplitAtSubstring(const QString &separator, QString &text, qsizetype &position, QString &head) {
  const qsizetype at = separator.isEmpty() ? -1 : text.indexOf(separator);
  position = at + 1;
  if (at < 0) {
    head = text;
    text.clear();
    return;
  }
  head = text.left(at);
  text.remove(0, at + separator.size());
}

void CutToken(const QString &separator, QString &text, QString &head) {
  qsizetype position = 0;
  SplitAtSubstring(separator, text, position, head);
}

QString CopyBefore(const QString &text, qsizetype position) {
  return position <= 1 ? QString() : text.left(position - 1);
}

QString CopyAfter(const QString &text, qsizetype position, qsizetype length) {
  // Skips length characters starting at position: with "abcdef", 2 and 3 the result is "ef".
  return text.mid(std::max<qsizetype>(0, position + length - 1));
}

const char *StrPosFrom(const char *text, const char *substring, std::size_t offset) {
  // The length is tested first because text + offset must not point past the end. An offset equal
  // to the length is allowed and points at the final zero.
  if (text == nullptr || substring == nullptr || std::strlen(text) < offset) return nullptr;
  return std::strstr(text + offset, substring);
}

qsizetype PosFrom(const QString &substring, const QString &text, qsizetype start) {
  if (start < 1 || substring.isEmpty()) return 0;
  // indexOf counts from 0 and answers -1 for a miss, so the + 1 gives both the position and the 0.
  // "b" in "abcb" from 3 is found at 4.
  return text.indexOf(substring, start - 1) + 1;
}

qsizetype PosCharFrom(const QString &text, QChar character, qsizetype start) {
  if (start < 1 || start > text.size()) return 0;
  return text.indexOf(character, start - 1) + 1;
}

qsizetype FindFirstOf(const QString &characterSet, const QString &text, qsizetype start) {
  for (qsizetype i = std::max<qsizetype>(start, 1) - 1; i < text.size(); ++i) {
    // A zero character in the text never counts as found, even when the set contains one.
    if (!text[i].isNull() && characterSet.contains(text[i])) return i + 1;
  }
  return 0;
}

bool MatchesAt(const QString &substring, const QString &text, qsizetype position) {
  // The range is tested before the comparison. An empty substring matches at each position up to
  // one past the end.
  if (position < 1 || position - 1 + substring.size() > text.size()) return false;
  return QStringView(text).mid(position - 1, substring.size()) == substring;
}

bool StartsWith(const QString &prefix, const QString &text) {
  return MatchesAt(prefix, text, 1);
}

bool StartsWithText(const QString &prefix, const QString &text) {
  return prefix.size() <= text.size() && text.left(prefix.size()).toLower() == prefix.toLower();
}

int IndexOfPrefix(const QStringList &prefixes, int highIndex, const QString &text) {
  // highIndex is the last index to try, not a count, and is limited to the list. The first hit
  // wins, so a longer prefix must stand before a shorter one it begins with.
  const int last = std::min<int>(highIndex, static_cast<int>(prefixes.size()) - 1);
  for (int i = 0; i <= last; ++i) {
    if (StartsWith(prefixes[i], text)) return i;
  }
  return -1;
}

// Returns how many digits were cut off: "12ab" gives 2, the number 12 and the rest "ab". Without a
// leading digit both the result and number are -1.
int SplitLeadingNumber(const QString &text, int &number, QString &rest) {
  qsizetype digits = 0;
  while (digits < text.size() && IsDigit(text[digits])) ++digits;
  if (digits == 0) {
    number = -1;
    rest = text;
    return -1;
  }
  bool ok = false;
  number = text.left(digits).toInt(&ok);
  // A number too large for an int becomes 0, but its digits are still removed from the rest, so
  // the caller can tell this case from -1.
  if (!ok) number = 0;
  rest = text.mid(digits);
  return static_cast<int>(digits);
}

QChar FirstChar(const QString &text) {
  // front() must not be called on an empty text; a null character stands for "none".
  return text.isEmpty() ? QChar() : text.front();
}

QChar LastChar(const QString &text) {
  return text.isEmpty() ? QChar() : text.back();
}

// Markers are found without regard to case, and the end marker only behind the start marker. When
// either is missing, value keeps what the caller put in it.
void ExtractBetween(const QString &startMarker, const QString &endMarker, const QString &text,
                    QString &value) {
  const qsizetype start = text.indexOf(startMarker, 0, Qt::CaseInsensitive);
  if (start < 0) return;
  const qsizetype from = start + startMarker.size();
  const qsizetype end = text.indexOf(endMarker, from, Qt::CaseInsensitive);
  if (end < 0) return;
  value = text.mid(from, end - from);
}

QString JoinSeparated(const QString &first, const QString &separator, const QString &second) {
  // Only first is tested, so an empty second still leaves a separator at the end.
  return first.isEmpty() ? second : first + separator + second;
}

bool IsBlankText(const QString &text) {
  // An empty text counts as blank.
  return std::all_of(text.begin(), text.end(), IsBlankChar);
}

QStringList SplitIntoRuns(const QString &text, const QString &characterSet) {
  QStringList runs;
  qsizetype start = -1;
  // One step past the end, where inSet is false, closes a run that reaches the last character.
  // "12, 7" with the digits as set gives "12" and "7".
  for (qsizetype i = 0; i <= text.size(); ++i) {
    const bool inSet = i < text.size() && characterSet.contains(text[i]);
    if (inSet && start < 0) start = i;
    if (!inSet && start >= 0) {
      runs << text.mid(start, i - start);
      start = -1;
    }
  }
  return runs;
}

QString PropListGet(const QString &list, const QString &name, const QString &defaultValue) {
  if (list.isEmpty()) return defaultValue;
  const QString prefixed = ';' + list;
  const PropPair pair = FindPropPair(prefixed, name);
  // The default stands in only for a missing name; "a=" is found and gives an empty value.
  if (pair.pairStart < 0) return defaultValue;
  return prefixed.mid(pair.valueStart, pair.valueEnd - pair.valueStart);
}

QString PropListSet(const QString &list, const QString &name, const QString &value) {
  if (list.isEmpty()) return name + '=' + value;
  QString prefixed = ';' + list;
  const PropPair pair = FindPropPair(prefixed, name);
  if (pair.pairStart < 0) return list + ';' + name + '=' + value;
  // The value is replaced where it stands, so the order of the pairs is kept; a new name goes to
  // the end.
  prefixed.replace(pair.valueStart, pair.valueEnd - pair.valueStart, value);
  return prefixed.mid(1);
}

QString PropListDelete(const QString &list, const QString &name) {
  if (list.isEmpty()) return list;
  QString prefixed = ';' + list;
  const PropPair pair = FindPropPair(prefixed, name);
  if (pair.pairStart < 0) return list;
  // The ";" in front of the pair goes with it; the one behind it leads the next pair.
  prefixed.remove(pair.pairStart, pair.valueEnd - pair.pairStart);
  // Cuts the leading ";" again. Deleting "a" from "a=1;b=2" leaves ";b=2" at this point and
  // returns "b=2".
  return prefixed.mid(1);
}

// True means the list was already empty and nothing was read, so a loop runs while the result is
// false. Each call removes the pair it returns. The name ends at the first "=", so each pair needs
// one.
bool PropListPopFirst(QString &list, QString &name, QString &value) {
  if (list.isEmpty()) return true;
  CutToken(QStringLiteral("="), list, name);
  CutToken(QStringLiteral(";"), list, value);
  return false;
}

QString XmlEscape(const QString &text) {
  QString out = text;
  // "&" must go first; done later it would turn the "&lt;" just made into "&amp;lt;".
  out.replace('&', QLatin1String("&amp;"));
  out.replace('<', QLatin1String("&lt;"));
  out.replace('>', QLatin1String("&gt;"));
  out.replace('"', QLatin1String("&quot;"));
  return out;
}

QString XmlUnescape(const QString &text) {
  QString out = text;
  out.replace(QLatin1String("&lt;"), QLatin1String("<"));
  out.replace(QLatin1String("&gt;"), QLatin1String(">"));
  out.replace(QLatin1String("&quot;"), QLatin1String("\""));
  // "&amp;" must go last, so that "&amp;lt;" becomes the text "&lt;" and not "<".
  out.replace(QLatin1String("&amp;"), QLatin1String("&"));
  return out;
}

bool HasUtf8Bom(const QByteArray &text) {
  return text.size() > 2 && text.startsWith("\xEF\xBB\xBF");
}

QByteArray DecodeUtf8WithBom(const QByteArray &text) {
  if (!HasUtf8Bom(text)) return text;
  // The three bytes of the mark are dropped and the rest becomes code page 1251, so callers get
  // that encoding whether or not the text came with a mark.
  return WideToAnsi1251(QString::fromUtf8(text.constData() + 3, text.size() - 3));
}

QByteArray EncodeOutgoingText(const QByteArray &text) {
  return text;
}

// Every byte's character in one table: the market's contents mix Latin markup and Cyrillic
// text byte by byte, and a branch per byte on which half it falls in was missed often
// enough to cost more than the rest of decoding a request.
constexpr std::array<char16_t, 256> kCp1251Table = [] {
  std::array<char16_t, 256> table{};
  for (int b = 0; b < 256; ++b) table[size_t(b)] = ByteToUnicode(std::uint8_t(b));
  return table;
}();

QString AnsiToWide1251(const QByteArray &text) {
  // Written in place: appending a character at a time cost a tenth of storing a fetched
  // board, every notice's subject and body going through here.
  QString out(text.size(), Qt::Uninitialized);
  char16_t *to = reinterpret_cast<char16_t *>(out.data());
  // Read as unsigned: with a signed char the bytes from 0x80 up would give negative table indexes.
  const auto *from = reinterpret_cast<const std::uint8_t *>(text.constData());
  for (qsizetype i = 0, n = text.size(); i < n; ++i) to[i] = kCp1251Table[from[i]];
  return out;
}

QByteArray WideToAnsi1251(const QString &text) {
  QByteArray out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar ch = text.at(i);
    if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
      ++i;
      // A surrogate pair is one character and so becomes one replacement, not two. A lone
      // surrogate has no 1251 form and is replaced below.
      out.append(kDefaultAnsiChar);
      continue;
    }
    const int b = UnicodeToByte(ch.unicode());
    out.append(b < 0 ? kDefaultAnsiChar : static_cast<char>(b));
  }
  // One zero character at the end is taken as a terminator and dropped; zeros elsewhere stay.
  if (out.endsWith('\0')) out.chop(1);
  return out;
}

// Reads length bytes at position and moves position behind them. When it throws, text and position
// are unchanged.
void ReadBufferString(const QByteArray &buffer, std::int64_t &position, QByteArray &text,
                      std::int64_t maximum, std::int64_t length) {
  if (length > maximum)
    throw Exception(QStringLiteral("Длина строки превышает максимальное значение"));
  // The length comes from the peer: it is checked against what was really received.
  if (length < 0 || position < 0 || position > buffer.size() || length > buffer.size() - position) {
    throw Exception(QStringLiteral("Длина строки выходит за пределы буфера"));
  }
  text = DecodeUtf8WithBom(buffer.mid(position, length));
  // Moves by the length in the buffer, not by the size of text, which can be shorter after a UTF-8
  // mark was decoded.
  position += length;
}

QString FormatByteSize(std::int64_t size) {
  constexpr std::int64_t kKilo = 1024;
  constexpr std::int64_t kMega = 1048576;
  // The limits belong to the smaller unit: 1024 is still shown in bytes, 1025 is the first size in
  // the next unit, and 1048576 is shown as 1024 of it.
  if (size <= kKilo) return QString::number(size) + QStringLiteral(" б.");
  QLocale locale;
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  if (size <= kMega) {
    return locale.toString(static_cast<double>(size) / kKilo, 'f', 2) + QStringLiteral(" Кб.");
  }
  return locale.toString(static_cast<double>(size) / kMega, 'f', 2) + QStringLiteral(" Мб.");
}

QString FormatCountRu(int count, const QString &stem) {
  // Widened before the sign is dropped, because the smallest int has no positive counterpart.
  const std::int64_t n = std::llabs(static_cast<std::int64_t>(count));
  const std::int64_t last = n % 10;
  QString ending;
  // Multiples of 5 and numbers whose tens digit is 1 take "ок", and this must be tested before the
  // last digit: 112 has the tens digit 1, although it ends in 2. With the stem "ошиб", 21 gives
  // "ошибка", 23 "ошибки" and 11 "ошибок".
  if (n % 5 == 0 || (n / 10) % 10 == 1) {
    ending = QStringLiteral("ок");
  } else if (last == 1) {
    ending = QStringLiteral("ка");
  } else if (last >= 2 && last <= 4) {
    ending = QStringLiteral("ки");
  } else {
    ending = QStringLiteral("ок");
  }
  return QString::number(count) + ' ' + stem + ending;
}

int GuessTextLayout(const QString &text) {
  if (IsBlankText(text)) return 0;
  qsizetype latin = 0;
  qsizetype cyrillic = 0;
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if ((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z')) ++latin;
    if (u >= u'А' && u <= u'я') ++cyrillic;
  }
  // The result fits the direction of SwapKeyboardLayoutW: -1 for mostly Latin text, 1 otherwise. A
  // tie gives 1, also when there are no letters at all, as in "123".
  return latin > cyrillic ? -1 : 1;
}

// Swaps each character by its key whichever alphabet it comes from: "ghbdtn" becomes "привет".
// Without keepOthers the first character on no list ends the work with false, and result is then
// only partly swapped.
bool SwapKeyboardLayout(const QString &text, QString &result, bool keepOthers) {
  result = text;
  for (QChar &c : result) {
    if (IsBlankChar(c)) continue;
    const char16_t swapped = SwapKeyByte(c.unicode());
    if (swapped != 0) {
      c = QChar(swapped);
    } else if (!keepOthers) {
      return false;
    }
  }
  return true;
}

// Works in one direction for the whole text, negative for Latin to Cyrillic, and keeps capitals:
// "Vbh" becomes "Мир". Characters without a counterpart stay; direction 0 returns false with an
// unchanged copy.
bool SwapKeyboardLayoutW(const QString &text, QString &result, int direction) {
  result = text;
  if (direction == 0) return false;
  for (QChar &c : result) {
    c = QChar(direction < 0 ? LatinToCyrillicW(c.unicode()) : CyrillicToLatinW(c.unicode()));
  }
  return true;
}
