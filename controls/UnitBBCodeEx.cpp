// BBCode dialect: tags, running style, values, preview.
#include "controls/UnitBBCodeEx.h"

#include <algorithm>
#include <cmath>

#include "controls/UnitRVStyle.h"

namespace {

// These tags are matched whole and by exact case: "[b]" is known, "[B]" is not. Tags with a value
// are matched by prefix below, so "code" stands here and "code=pas" is caught there. A tag in
// neither list counts as visible text for the preview and the emptiness test.
constexpr QStringView kKnownTags[] = {u"b",     u"i",    u"u",     u"s",      u"/b",
                                      u"/i",    u"/u",   u"/s",    u"/color", u"/bgcolor",
                                      u"/size", u"code", u"/code", u"/url"};
// The "=" is part of each prefix, so a bare "[size]" is not a known tag. The value is not checked:
// "[size=x]" still counts as known.
constexpr QStringView kKnownPrefixes[] = {u"color=", u"bgcolor=", u"size=", u"code=", u"url="};

// IdentToColor lowers the identifier and compares it whole with name, so an entry holding a
// capital letter could not match.
struct ColorIdent {
  QStringView name;  // lower case
  TColor color;
};

constexpr ColorIdent kColorIdents[] = {
    {u"clblack", clBlack},
    {u"clmaroon", clMaroon},
    {u"clgreen", clGreen},
    {u"clolive", clOlive},
    {u"clnavy", clNavy},
    {u"clpurple", clPurple},
    {u"clteal", clTeal},
    {u"clgray", clGray},
    {u"clsilver", clSilver},
    {u"clred", clRed},
    {u"cllime", clLime},
    {u"clyellow", clYellow},
    {u"clblue", clBlue},
    {u"clfuchsia", clFuchsia},
    {u"claqua", clAqua},
    {u"clwhite", clWhite},
    {u"clmoneygreen", 0xC0DCC0},
    {u"clskyblue", 0xF0CAA6},
    {u"clcream", 0xF0FBFF},
    {u"clmedgray", 0xA4A0A0},
    {u"clactiveborder", clActiveBorder},
    {u"clactivecaption", clActiveCaption},
    {u"clappworkspace", clAppWorkSpace},
    {u"clbackground", clBackground},
    {u"clbtnface", clBtnFace},
    {u"clbtnhighlight", clBtnHighlight},
    {u"clbtnshadow", clBtnShadow},
    {u"clbtntext", clBtnText},
    {u"clcaptiontext", clCaptionText},
    {u"cldefault", clDefault},
    {u"clgradientactivecaption", clGradientActiveCaption},
    {u"clgradientinactivecaption", clGradientInactiveCaption},
    {u"clgraytext", clGrayText},
    {u"clhighlight", clHighlight},
    {u"clhighlighttext", clHighlightText},
    {u"clhotlight", clHotLight},
    {u"clinactiveborder", clInactiveBorder},
    {u"clinactivecaption", clInactiveCaption},
    {u"clinactivecaptiontext", clInactiveCaptionText},
    {u"clinfobk", clInfoBk},
    {u"clinfotext", clInfoText},
    {u"clmenu", clMenu},
    {u"clmenubar", clMenuBar},
    {u"clmenuhighlight", clMenuHighlight},
    {u"clmenutext", clMenuText},
    {u"clnone", clNone},
    {u"clscrollbar", clScrollBar},
    {u"cl3ddkshadow", cl3DDkShadow},
    {u"cl3dlight", cl3DLight},
    {u"clwindow", clWindow},
    {u"clwindowframe", clWindowFrame},
    {u"clwindowtext", clWindowText},
};

constexpr QStringView kUrlPrefixes[] = {u"www.",    u"http:", u"https:",  u"file:", u"ftp:",
                                        u"mailto:", u"nntp:", u"telnet:", u"news:", u"wais:"};

bool IsBlankChar(QChar c) {
  const char16_t u = c.unicode();
  return u == u' ' || u == u'\t' || u == u'\r' || u == u'\n';
}

// An empty run counts as blank, so tags that follow each other directly pass the emptiness test.
bool IsBlankRun(QStringView text) {
  return std::all_of(text.begin(), text.end(), IsBlankChar);
}

// Beyond this a size number only ever gives the largest size; stopping here keeps the
// arithmetic finite whatever the base size.
constexpr double kSizeNumberCap = 1e12;
constexpr double kMaxBBCodeSize = 100;

// Exact prefix tests, in place: a message holds tens of thousands of tags and words.
bool HasPrefix(QStringView text, QStringView prefix) {
  // The length test has to come first: std::equal reads prefix.size() characters of text without
  // checking its end.
  return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin());
}

// The first character case-folded as the case-insensitive comparisons fold it, as far
// as the callers ask: they compare it with ASCII letters only, so a character that
// cannot fold into ASCII may come back as it is.
char32_t FoldedFirst(QStringView text) {
  // front() needs at least one character; IsUrlText turns empty text away before calling.
  const char16_t c = text.front().unicode();
  if (c < 0x80) return c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c;
  // Cyrillic folds within its own block, never to ASCII.
  if (c >= 0x0400 && c < 0x0530) return c;
  // Some characters outside ASCII do fold into it, such as the Kelvin sign U+212A into "k", so the
  // rest go through the full folding.
  return QChar::toCaseFolded(char32_t(c));
}

// Gives 0 to 15 in either letter case, for example 'b' - 'a' + 10 = 11, and -1 for anything else,
// which has to be tested before two digits are combined.
int HexDigit(QChar c) {
  const char16_t u = c.unicode();
  if (u >= u'0' && u <= u'9') return u - u'0';
  if (u >= u'a' && u <= u'f') return u - u'a' + 10;
  if (u >= u'A' && u <= u'F') return u - u'A' + 10;
  return -1;
}

template <typename T>
void PopBack(std::vector<T> &stack) {
  // A closing tag without an opening one arrives here with an empty stack, on which pop_back would
  // be undefined.
  if (!stack.empty()) stack.pop_back();
}

}  // namespace

void ResetBBCodeStyle(TBBCodeStyleRec &style) {
  style = TBBCodeStyleRec();
}

bool NextBBCodeTagAt(QStringView text, qsizetype &position, QStringView &before, QStringView &tag) {
  const qsizetype start = position;
  const qsizetype length = text.size();
  const QChar *data = text.data();
  qsizetype open = -1;
  // In "a[[b]c" the "[" at 2 replaces the one at 1, so the "]" at 4 gives before "a[", tag "b" and
  // position 5.
  for (qsizetype i = start; i < length; ++i) {
    const char16_t c = data[i].unicode();
    if (c == u'[') {
      open = i;
    } else if (c == u'\r' || c == u'\n') {
      open = -1;
    } else if (c == u']' && open >= 0 && i - open > 1) {
      // Both results are views into text: nothing is copied, and the caller must keep the text
      // alive and unchanged while it uses them.
      before = text.mid(start, open - start);
      tag = text.mid(open + 1, i - open - 1);
      position = i + 1;
      return true;
    }
  }
  before = text.mid(start);
  tag = QStringView();
  position = length;
  return false;
}

void NextBBCodeTag(QString &text, QString &tag, QString &before) {
  qsizetype position = 0;
  QStringView beforeView, tagView;
  NextBBCodeTagAt(text, position, beforeView, tagView);
  // The views point into text, so they become strings before remove shifts the characters under
  // them.
  before = beforeView.toString();
  tag = tagView.toString();
  text.remove(0, position);
}

QStringView GetBBCodeTagValue(QStringView tag) {
  const auto eq = std::find(tag.begin(), tag.end(), u'=');
  return eq == tag.end() ? QStringView() : tag.mid(eq - tag.begin() + 1);
}

bool IsKnownBBCodeTag(QStringView tag) {
  for (QStringView known : kKnownTags) {
    if (tag == known) return true;
  }
  for (QStringView prefix : kKnownPrefixes) {
    if (HasPrefix(tag, prefix)) return true;
  }
  return false;
}

// color is written on a match alone, so the caller's value survives a miss.
bool IdentToColor(const QString &ident, TColor &color) {
  const QString lower = ident.toLower();
  for (const ColorIdent &entry : kColorIdents) {
    if (lower == entry.name) {
      color = entry.color;
      return true;
    }
  }
  return false;
}

TColor BBCodeColorToColor(const QString &value, TColor defaultColor) {
  if (value.isEmpty()) return defaultColor;
  // A "#" value shorter than seven characters goes on to the name lookup, where no entry begins
  // with "cl#", and so ends as the default.
  if (value.startsWith(u'#') && value.size() > 6) {
    int channels[3];
    for (int i = 0; i < 3; ++i) {
      const int high = HexDigit(value[1 + 2 * i]);
      const int low = HexDigit(value[2 + 2 * i]);
      if (high < 0 || low < 0) return defaultColor;
      channels[i] = high * 16 + low;
    }
    // "#FF8000" gives 255, 128 and 0, the middle one being 8 * 16 + 0. Characters after the
    // seventh are ignored.
    return RGBToColor(channels[0], channels[1], channels[2]);
  }
  QString name = value.trimmed().toLower();
  // The table is keyed with the prefix, so "red" becomes "clred" while "clRed", already lowered,
  // is left alone.
  if (!name.startsWith(QLatin1String("cl"))) name.prepend(QLatin1String("cl"));
  TColor color = defaultColor;
  return IdentToColor(name, color) ? color : defaultColor;
}

// A group whose bit is missing from mask is skipped, and its tags end in false, leaving the caller
// to treat them as something other than style tags.
bool ApplyBBCodeTag(QStringView tag, TBBCodeStyleRec &style, unsigned mask) {
  if (mask & bboFontStyle) {
    // Counters instead of flags let tags nest: in "[b][b]x[/b]y" the count is still 1 at "y",
    // which stays bold. The three arrays share one index and must keep the same order.
    int *counts[] = {&style.Bold, &style.Italic, &style.Underline, &style.StrikeOut};
    constexpr QStringView open[] = {u"b", u"i", u"u", u"s"};
    constexpr QStringView close[] = {u"/b", u"/i", u"/u", u"/s"};
    for (int i = 0; i < 4; ++i) {
      if (tag == open[i]) {
        ++*counts[i];
        return true;
      }
      if (tag == close[i]) {
        // A stray closing tag leaves the count at 0, since a negative count would cancel the next
        // opening tag. It still returns true and so vanishes from the text.
        if (*counts[i] > 0) --*counts[i];
        return true;
      }
    }
  }
  if (mask & bboColor) {
    if (HasPrefix(tag, u"color=")) {
      // An unreadable colour pushes black rather than nothing, so that its "[/color]" pops this
      // entry and not an outer colour.
      style.Colors.push_back(BBCodeColorToColor(GetBBCodeTagValue(tag).toString(), clBlack));
      return true;
    }
    if (tag == u"/color") {
      PopBack(style.Colors);
      return true;
    }
  }
  if (mask & bboBackColor) {
    if (HasPrefix(tag, u"bgcolor=")) {
      style.BackColors.push_back(BBCodeColorToColor(GetBBCodeTagValue(tag).toString(), clWindow));
      return true;
    }
    if (tag == u"/bgcolor") {
      PopBack(style.BackColors);
      return true;
    }
  }
  if (mask & bboSize) {
    if (HasPrefix(tag, u"size=")) {
      const QStringView value = GetBBCodeTagValue(tag);
      qsizetype digits = 0;
      double number = 0;
      // isDigit also accepts digits of other scripts, for which subtracting "0" gives a wrong
      // value; the bound of 128 keeps them out.
      while (digits < value.size() && value[digits].isDigit() && value[digits].unicode() < 128) {
        // Digits past the cap are still consumed, so a "%" behind them is found.
        if (number < kSizeNumberCap) number = number * 10 + (value[digits].unicode() - u'0');
        ++digits;
      }
      // "size=abc" and "size=0" push nothing and are not taken as style tags.
      if (digits == 0 || number == 0) return false;
      // Kept a double until it is known to lie within the sizes; halves of a percentage
      // go to the even neighbour.
      double size = number;
      // With a base size of 10, "150%" gives 15 and "125%" gives 12.5, rounded to 12. Anything but
      // a lone "%" after the digits is ignored, so "12pt" is 12.
      if (value.mid(digits) == u"%") size = std::nearbyint(style.BaseSize * number / 100.0);
      if (size > kMaxBBCodeSize) size = kMaxBBCodeSize;
      if (size > 0) style.Sizes.push_back(static_cast<int>(size));
      return true;
    }
    if (tag == u"/size") {
      PopBack(style.Sizes);
      return true;
    }
  }
  return false;
}

int FindOrAddTextStyle(TRVStyle &styleSheet, int baseStyle, const TFontInfo &font) {
  const int found = styleSheet.FindTextStyle(font);
  if (found >= 0) return found;
  if (styleSheet.TextStyleCount() >= kMaxTextStyles) {
    // With a full sheet the result must be a style that is already there. plain is baseStyle with
    // just the font style and the link mark of the wanted font.
    TFontInfo plain = styleSheet.TextStyle(baseStyle);
    plain.Style = font.Style;
    plain.Jump = font.Jump;
    // When plain equals font, the search at the top has already failed for it, and baseStyle is
    // what remains.
    if (!plain.IsEqual(font)) {
      const int fallback = styleSheet.FindTextStyle(plain);
      return fallback >= 0 ? fallback : baseStyle;
    }
    return baseStyle;
  }
  TFontInfo added = font;
  added.Standard = false;
  added.BaseStyleNo = baseStyle;
  return styleSheet.AddTextStyle(added);
}

int StyleFromBBCode(TRVStyle &styleSheet, int baseStyle, const TBBCodeStyleRec &style) {
  TFontInfo font = styleSheet.TextStyle(baseStyle);
  // The counters decide these four flags alone, whereas colours and size replace those of
  // baseStyle only when a tag is open; back() is the innermost one.
  font.Style = (style.Bold > 0 ? TFontStyles(fsBold) : 0u) |
               (style.Italic > 0 ? TFontStyles(fsItalic) : 0u) |
               (style.Underline > 0 ? TFontStyles(fsUnderline) : 0u) |
               (style.StrikeOut > 0 ? TFontStyles(fsStrikeOut) : 0u);
  if (!style.Colors.empty()) font.Color = style.Colors.back();
  if (!style.BackColors.empty()) font.BackColor = style.BackColors.back();
  if (!style.Sizes.empty()) font.Size = style.Sizes.back();
  return FindOrAddTextStyle(styleSheet, baseStyle, font);
}

QString EscapeBBCodeBrackets(const QString &text) {
  QString result = text;
  // Every "[" gains a space, even one already followed by one: "[ x" becomes "[  x". Unescaping
  // takes a single space away again, so the pair restores the text.
  return result.replace(QLatin1String("["), QLatin1String("[ "));
}

QString UnescapeBBCodeBrackets(const QString &text) {
  QString result = text;
  return result.replace(QLatin1String("[ "), QLatin1String("["));
}

bool IsUrlText(QStringView text) {
  // Every prefix fits in the first seven characters; comparing in place spares a
  // lower-cased copy of every word of a message.
  if (HasPrefix(text, u"\\\\")) return true;
  // Most words of a message start with none of the prefixes' letters. The comparison
  // below folds case, so the first character is folded the same way to rule them out.
  if (text.isEmpty()) return false;
  const char32_t first = FoldedFirst(text);
  if (std::none_of(std::begin(kUrlPrefixes), std::end(kUrlPrefixes),
                   [first](QStringView prefix) { return prefix.front().unicode() == first; })) {
    return false;
  }
  for (QStringView prefix : kUrlPrefixes) {
    if (text.startsWith(prefix, Qt::CaseInsensitive)) return true;
  }
  return false;
}

bool IsEmailAddress(QStringView text) {
  // Asked of every word: searched in place, words being short.
  const auto at = std::find(text.begin(), text.end(), u'@');
  if (at == text.end()) return false;
  const auto dot = std::find(at + 1, text.end(), u'.');
  return dot != text.end() && dot != text.end() - 1;
}

bool IsMailToLink(QStringView text) {
  return text.startsWith(u"mailto:", Qt::CaseInsensitive);
}

QString MailAddressOf(QStringView text) {
  QStringView address = IsMailToLink(text) ? text.mid(7) : text;
  for (qsizetype i = 0; i < address.size(); ++i) {
    if (address[i] == u'?' || address[i] == u'#') return address.left(i).toString();
  }
  return address.toString();
}

QString LinkWordTarget(QStringView word) {
  if (IsMailToLink(word)) return MailToLink(word);
  if (!IsUrlText(word) && IsEmailAddress(word)) return MailAddressOf(word);
  return word.toString();
}

bool IsLinkSeparator(QChar c) {
  switch (c.unicode()) {
    case u'\t':
    case u'\n':
    case u'\r':
    case u' ':
    case u'"':
    case u'(':
    case u')':
    case u',':
    case u';':
    case u'<':
    case u'>':
    case u'[':
    case u']':
    case u'{':
    case u'}':
    case 0x201E:  // the code page's quotation marks
    case 0x2018:
    case 0x2019:
    case 0x201C:
    case 0x201D:
      return true;
    default:
      return false;
  }
}

bool NextLinkWord(QStringView text, qsizetype &position, qsizetype &start, qsizetype &end,
                  bool &bracketed) {
  const qsizetype n = text.size();
  qsizetype i = position;
  while (i < n) {
    const QChar c = text[i];
    if (c == u'<') {
      qsizetype j = i + 1;
      while (j < n && text[j] != u'>' && text[j] != u'\r' && text[j] != u'\n') ++j;
      // "<ab>" gives start 1 and end 3, and such a word may contain blanks. "<a>" is too short:
      // its "<" is skipped and "a" comes out as an ordinary word.
      if (j < n && text[j] == u'>' && j - i - 1 >= 2) {
        start = i + 1;
        end = position = j;
        bracketed = true;
        return true;
      }
      ++i;
    } else if (IsLinkSeparator(c)) {
      ++i;
    } else {
      qsizetype j = i + 1;
      while (j < n && !IsLinkSeparator(text[j])) ++j;
      start = i;
      // Position stops on the separator, which the next call skips; a word has at least one
      // character, so each call moves forward.
      end = position = j;
      bracketed = false;
      return true;
    }
  }
  position = n;
  return false;
}

QString BBCodeToPlainText(const QString &text, int maxLen, bool flatten) {
  QString result;
  qsizetype position = 0;
  QStringView before, tag;
  while (position < text.size()) {
    const bool found = NextBBCodeTagAt(text, position, before, tag);
    result += before;
    if (found && !IsKnownBBCodeTag(tag)) {
      result += u'[';
      result += tag;
      result += u']';
    }
    // Stops reading a long message once the limit is reached.
    if (maxLen > 0 && result.size() >= maxLen) break;
  }
  if (flatten) {
    // "\r\n" becomes one space: the "\r" turns into it and the "\n" is removed below.
    result.replace(u'\r', u' ');
    result.replace(QLatin1String("\t"), QLatin1String("  "));
    result.remove(u'\n');
  }
  if (maxLen > 3 && result.size() > maxLen) {
    // The dots count towards the limit: 15 characters with maxLen 10 keep 7 and gain 3.
    result.truncate(maxLen - 3);
    result += QLatin1String("...");
  }
  return result;
}

bool IsBBCodeTextEmpty(const QString &text) {
  qsizetype position = 0;
  QStringView before, tag;
  while (position < text.size()) {
    const bool found = NextBBCodeTagAt(text, position, before, tag);
    if (!IsBlankRun(before)) return false;
    // An unknown tag is shown as text, so "[foo]" is not empty while "[b] [/b]" is.
    if (found && !IsKnownBBCodeTag(tag)) return false;
  }
  return true;
}
