#include "controls/UnitRtfText.h"

#include <QColor>
#include <QFont>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "core/base/UnitStrUtils.h"

namespace {

constexpr int kDefaultCodePage = 1251;
constexpr int kDefaultHalfPoints = 24;  // RTF's own default: 12 points
constexpr int kMaxHalfPoints = 3276;
constexpr int kMaxUnicodeSkip = 16;

// Destinations whose text is never the document's: the reader drops their whole group.
// Unknown words that are not listed here only lose their own effect; "\*" marks the
// destinations a writer knew a reader might not.
const std::set<QByteArray> &SkippedDestinations() {
  static const std::set<QByteArray> names = {
      "aftncn", "aftnsep", "aftnsepc", "annotation", "atnauthor", "atnid", "author",
      "bkmkend", "bkmkstart", "blipuid", "buptim", "category", "colorschememapping",
      "comment", "company", "creatim", "datastore", "do", "doccomm", "docvar", "falt",
      "fldinst", "filetbl", "footer", "footerf", "footerl", "footerr", "footnote",
      "ftncn", "ftnsep", "ftnsepc", "generator", "header", "headerf", "headerl",
      "headerr", "hlinkbase", "info", "keywords", "latentstyles", "levelnumbers",
      "leveltext", "listoverridetable", "listtable", "manager", "mmathPr", "nonshppict",
      "objclass", "objdata", "object", "operator", "panose", "pgdsctbl", "pict",
      "picprop", "pn", "printim", "private", "revtbl", "revtim", "rsidtbl", "shp",
      "shpinst", "sn", "sp", "stylesheet", "subject", "sv", "tc", "template", "themedata",
      "title", "txe", "userprops", "wgrffmtfilter", "xe", "xmlnsrtbl"};
  return names;
}

// The Windows code page of a font's character set; 0 leaves the document's own. The rich
// edit keeps text it cannot write in the document's code page in a font of the text's own
// character set, Western text in one of charset 0, whatever "\ansicpg" says.
int CharsetCodePage(int charset) {
  switch (charset) {
    case 0: return 1252;
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    default: return 0;  // 1 (default) and 2 (symbol) among them
  }
}

struct TCharState {
  int font = -1;  // -1: the document's default font
  int halfPoints = kDefaultHalfPoints;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strike = false;
  int color = 0;  // index into the colour table
  int back = 0;
  bool operator==(const TCharState &) const = default;
};

enum class TDestination { Text, Skip, FontTable, ColorTable };

struct TGroupState {
  TDestination destination = TDestination::Text;
  TCharState chars;
  int unicodeSkip = 1;  // fallback characters after "\u", from "\uc"
};

struct TFontEntry {
  QString name;
  int codePage = 0;  // 0: the document's
};

struct TRun {
  QString text;
  TCharState chars;
};
using TParagraph = std::vector<TRun>;

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// "\\u" gives a UTF-16 unit as a signed 16-bit number.
char16_t UnicodeUnit(int value) { return char16_t(std::uint32_t(value) & 0xFFFF); }

// Characters a QTextDocument keeps for its own structure, or that would split a
// paragraph behind the reader's back; they never come in as text.
bool IsDroppedChar(char16_t c) {
  return (c < 0x20 && c != u'\t') || c == 0x2029 || c == 0xFFFC || c == 0xFDD0 ||
         c == 0xFDD1;
}

// A family as a font table entry holds it, read or written: a semicolon would end the
// entry, and blanks at its ends, tabs, line breaks and control characters are no part of
// a name.
QString FontTableName(QString family) {
  family.removeIf([](QChar c) {
    return c == u';' || c == u'\t' || c.unicode() == 0x2028 || IsDroppedChar(c.unicode());
  });
  return family.trimmed();
}

// Where "{\\rtf" starts: past a UTF-8 byte-order mark and blanks that some editors put
// first; -1 when the content does not start so.
qsizetype RtfStart(const QByteArray &content) {
  qsizetype at = content.startsWith("\xEF\xBB\xBF") ? 3 : 0;
  while (at < content.size() && (content[at] == ' ' || content[at] == '\t' ||
                                 content[at] == '\r' || content[at] == '\n'))
    ++at;
  return content.mid(at, 5) == "{\\rtf" ? at : -1;
}

// Parses the whole input before touching the document, so that refused input leaves the
// document as it was. One pass, one stack of group states bounded by kMaxRtfGroupDepth.
class TRtfReader {
 public:
  explicit TRtfReader(const QByteArray &rtf) : data_(rtf) {}

  void Parse() {
    pos_ = RtfStart(data_);
    if (pos_ < 0) throw ERtfError(QStringLiteral("Текст не в формате RTF"));
    paragraphs_.emplace_back();
    while (pos_ < data_.size()) {
      const char c = data_[pos_];
      if (c == '{' && Skipping()) {
        // A group inside one that is dropped whole is only counted: nothing in it is read,
        // so nothing in it can be out of bounds.
        ++innerSkipped_;
        ++pos_;
      } else if (c == '}' && innerSkipped_ > 0) {
        --innerSkipped_;
        ++pos_;
      } else if (c == '{') {
        FlushBytes();
        if (int(stack_.size()) >= kMaxRtfGroupDepth)
          throw ERtfError(QStringLiteral("В тексте RTF слишком глубокая вложенность групп"));
        stack_.push_back(stack_.empty() ? TGroupState{} : stack_.back());
        skipLeft_ = 0;
        ++pos_;
      } else if (c == '}') {
        FlushBytes();
        CloseGroup();
        ++pos_;
        if (stack_.empty()) {
          // The rich edit ends every paragraph with its mark, the last one too: a mark
          // with nothing after it closes the last paragraph rather than opening one.
          if (paragraphs_.size() > 1 && paragraphs_.back().empty()) paragraphs_.pop_back();
          return;  // what follows the document is not read
        }
      } else if (c == '\\') {
        ReadControl();
      } else {
        ++pos_;
        // Line breaks in RTF are only there to keep lines short.
        if (c != '\r' && c != '\n' && c != '\0') TextByte(c);
      }
    }
    throw ERtfError(QStringLiteral("Текст RTF оборван: не хватает закрывающих скобок"));
  }

  void Fill(QTextDocument &document) const {
    document.clear();
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    bool first = true;
    for (const TParagraph &paragraph : paragraphs_) {
      if (!first) cursor.insertBlock();
      first = false;
      for (const TRun &run : paragraph) cursor.insertText(run.text, Format(run.chars));
    }
    cursor.endEditBlock();
  }

 private:
  TGroupState &Top() { return stack_.back(); }

  // Inside a group the reader drops whole (a picture, a shape, the document's information),
  // where nothing is read: its words are stepped over without their bounds.
  bool Skipping() const {
    return !stack_.empty() && stack_.back().destination == TDestination::Skip;
  }

  void ReadControl() {
    ++pos_;
    if (pos_ >= data_.size())
      throw ERtfError(QStringLiteral("Текст RTF оборван на обратной косой черте"));
    const bool skipping = Skipping();
    const char c = data_[pos_];
    if (IsAsciiLetter(c)) {
      const qsizetype start = pos_;
      while (pos_ < data_.size() && IsAsciiLetter(data_[pos_])) ++pos_;
      if (pos_ - start > kMaxRtfControlWordLength && !skipping)
        throw ERtfError(QStringLiteral("В тексте RTF слишком длинное управляющее слово"));
      const QByteArray word = data_.mid(start, pos_ - start);
      bool negative = false;
      if (pos_ + 1 < data_.size() && data_[pos_] == '-' && IsAsciiDigit(data_[pos_ + 1])) {
        negative = true;
        ++pos_;
      }
      const qsizetype digitsStart = pos_;
      // Kept just past the 32-bit range, so that a long run of digits cannot overflow it.
      constexpr std::int64_t kPastBounds = std::int64_t(INT32_MAX) + 2;
      std::int64_t value = 0;
      while (pos_ < data_.size() && IsAsciiDigit(data_[pos_])) {
        if (pos_ - digitsStart >= kMaxRtfParameterDigits && !skipping)
          throw ERtfError(QStringLiteral("В тексте RTF слишком длинный числовой параметр"));
        value = std::min(value * 10 + (data_[pos_] - '0'), kPastBounds);
        ++pos_;
      }
      const bool hasParameter = pos_ > digitsStart;
      if (negative) value = -value;
      if (value < INT32_MIN || value > INT32_MAX) {
        if (!skipping)
          throw ERtfError(QStringLiteral("В тексте RTF числовой параметр вне допустимых границ"));
        value = std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX);
      }
      if (pos_ < data_.size() && data_[pos_] == ' ') ++pos_;
      ControlWord(word, hasParameter, int(value));
    } else if (c == '\'') {
      const QByteArray hex = data_.mid(pos_ + 1, 2);
      if (hex.size() != 2 || !std::isxdigit(uchar(hex[0])) || !std::isxdigit(uchar(hex[1]))) {
        if (!skipping)
          throw ERtfError(QStringLiteral("В тексте RTF неверный шестнадцатеричный символ"));
        ++pos_;
        return;
      }
      pos_ += 3;
      TextByte(QByteArray::fromHex(hex).at(0));
    } else {
      ++pos_;
      ControlSymbol(c);
    }
  }

  void ControlSymbol(char c) {
    switch (c) {
      case '\\':
      case '{':
      case '}':
        TextByte(c);
        return;
      case '~':
        TextChar(u'\u00A0');
        return;
      case '-':
        TextChar(u'\u00AD');
        return;
      case '_':
        TextChar(u'\u2011');
        return;
      case '*':
        FlushBytes();
        Top().destination = TDestination::Skip;
        return;
      case '\r':
      case '\n':
        FlushBytes();
        if (ConsumeSkipped()) return;
        if (Top().destination == TDestination::Text) NewParagraph();
        return;
      default:
        FlushBytes();
        ConsumeSkipped();
        return;
    }
  }

  void ControlWord(const QByteArray &word, bool hasParameter, int value) {
    FlushBytes();
    if (word == "bin") {
      // Raw bytes follow; they may hold braces, so they are stepped over whole.
      const qsizetype length = hasParameter ? value : 0;
      if (length < 0 || length > data_.size() - pos_)
        throw ERtfError(QStringLiteral("В тексте RTF двоичные данные длиннее текста"));
      pos_ += length;
      return;
    }
    if (ConsumeSkipped()) return;
    TGroupState &group = Top();
    // Nothing inside a dropped group starts a table or a destination of its own.
    if (group.destination == TDestination::Skip) return;
    if (SkippedDestinations().count(word)) {
      group.destination = TDestination::Skip;
      return;
    }
    if (word == "fonttbl") {
      group.destination = TDestination::FontTable;
      return;
    }
    if (word == "colortbl") {
      group.destination = TDestination::ColorTable;
      color_ = {};
      return;
    }
    switch (group.destination) {
      case TDestination::Skip:
        return;
      case TDestination::FontTable:
        FontTableWord(word, value);
        return;
      case TDestination::ColorTable:
        if (word == "red" || word == "green" || word == "blue") {
          const int part = std::clamp(value, 0, 255);
          if (!color_) color_ = QColor(0, 0, 0);
          QColor &c = *color_;
          if (word == "red") c.setRed(part);
          if (word == "green") c.setGreen(part);
          if (word == "blue") c.setBlue(part);
        }
        return;
      case TDestination::Text:
        TextWord(word, hasParameter, value);
        return;
    }
  }

  void FontTableWord(const QByteArray &word, int value) {
    if (word == "f") {
      fontNumber_ = value;
      fontCharset_ = -1;
      fontName_.clear();
      fontNameBytes_.clear();
    } else if (word == "fcharset") {
      fontCharset_ = value;
    } else if (word == "u") {
      FlushFontName();
      fontName_ += QChar(UnicodeUnit(value));
      skipLeft_ = Top().unicodeSkip;
    }
  }

  int FontCodePage() const {
    const int charsetCodePage = CharsetCodePage(fontCharset_);
    return charsetCodePage ? charsetCodePage : codePage_;
  }

  void FlushFontName() {
    fontName_ += Decode(fontNameBytes_, FontCodePage());
    fontNameBytes_.clear();
  }

  void TextWord(const QByteArray &word, bool hasParameter, int value) {
    TGroupState &group = Top();
    TCharState &chars = group.chars;
    const bool on = !hasParameter || value != 0;
    if (word == "par" || word == "row") {
      NewParagraph();
    } else if (word == "sect" || word == "page") {
      // A section or page break ends its paragraph; after a paragraph mark it adds none.
      if (!paragraphs_.back().empty() || pendingCells_ > 0) NewParagraph();
    } else if (word == "emspace") {
      AppendText(QStringLiteral("\u2003"));
    } else if (word == "enspace") {
      AppendText(QStringLiteral("\u2002"));
    } else if (word == "qmspace") {
      AppendText(QStringLiteral("\u2005"));
    } else if (word == "line") {
      AppendText(QString(QChar(0x2028)));
    } else if (word == "tab") {
      AppendText(QStringLiteral("\t"));
    } else if (word == "cell" || word == "nestcell") {
      // The tab goes in when the row goes on, so a row ends without one.
      ++pendingCells_;
    } else if (word == "u") {
      AppendText(QString(QChar(UnicodeUnit(value))));
      skipLeft_ = group.unicodeSkip;
    } else if (word == "uc") {
      group.unicodeSkip = std::clamp(value, 0, kMaxUnicodeSkip);
    } else if (word == "ansicpg") {
      codePage_ = value;
    } else if (word == "deff") {
      defaultFont_ = value;
    } else if (word == "plain") {
      chars = TCharState{};
    } else if (word == "f") {
      chars.font = value;
    } else if (word == "fs") {
      chars.halfPoints = value > 0 ? std::min(value, kMaxHalfPoints) : kDefaultHalfPoints;
    } else if (word == "b") {
      chars.bold = on;
    } else if (word == "i") {
      chars.italic = on;
    } else if (word == "ulnone") {
      chars.underline = false;
    } else if (word.startsWith("ul") && word != "ulc") {
      chars.underline = on;  // every underline kind reads as the one the edit makes
    } else if (word == "strike" || word == "striked") {
      chars.strike = on;
    } else if (word == "cf") {
      chars.color = value;
    } else if (word == "highlight" || word == "cb" || word == "chcbpat") {
      chars.back = value;
    } else if (word == "emdash") {
      AppendText(QStringLiteral("\u2014"));
    } else if (word == "endash") {
      AppendText(QStringLiteral("\u2013"));
    } else if (word == "bullet") {
      AppendText(QStringLiteral("\u2022"));
    } else if (word == "lquote") {
      AppendText(QStringLiteral("\u2018"));
    } else if (word == "rquote") {
      AppendText(QStringLiteral("\u2019"));
    } else if (word == "ldblquote") {
      AppendText(QStringLiteral("\u201C"));
    } else if (word == "rdblquote") {
      AppendText(QStringLiteral("\u201D"));
    }
  }

  // A character of the fallback after "\u" is dropped; true when this one was.
  bool ConsumeSkipped() {
    if (skipLeft_ == 0) return false;
    --skipLeft_;
    return true;
  }

  void TextChar(char16_t c) {
    FlushBytes();
    if (ConsumeSkipped()) return;
    if (Top().destination == TDestination::Text) AppendText(QString(QChar(c)));
  }

  void TextByte(char b) {
    if (ConsumeSkipped()) return;
    switch (Top().destination) {
      case TDestination::Text:
        pendingBytes_ += b;
        return;
      case TDestination::FontTable:
        if (b == ';')
          CommitFont();
        else
          fontNameBytes_ += b;
        return;
      case TDestination::ColorTable:
        if (b == ';') {
          colors_.push_back(color_);
          color_ = {};
        }
        return;
      case TDestination::Skip:
        return;
    }
  }

  void CloseGroup() {
    // A font table entry may end with its group instead of a semicolon.
    if (Top().destination == TDestination::FontTable &&
        !(fontName_.isEmpty() && fontNameBytes_.isEmpty()))
      CommitFont();
    stack_.pop_back();
    skipLeft_ = 0;
  }

  void CommitFont() {
    TFontEntry &entry = fonts_[fontNumber_];
    entry.codePage = CharsetCodePage(fontCharset_);
    FlushFontName();
    entry.name = FontTableName(fontName_);
    fontName_.clear();
  }

  int CodePageOf(int font) const {
    const auto it = fonts_.find(font < 0 ? defaultFont_ : font);
    return it != fonts_.end() && it->second.codePage ? it->second.codePage : codePage_;
  }

  QString Decode(const QByteArray &bytes, int codePage) {
    if (codePage != kDefaultCodePage) {
      std::unique_ptr<QStringDecoder> &decoder = decoders_[codePage];
      if (!decoder) {
        const QByteArray name = "windows-" + QByteArray::number(codePage);
        decoder = std::make_unique<QStringDecoder>(name.constData(),
                                                   QStringConverter::Flag::Stateless);
      }
      if (decoder->isValid()) return decoder->decode(bytes);
    }
    return AnsiToWide1251(bytes);
  }

  void FlushBytes() {
    if (pendingBytes_.isEmpty()) return;
    const QByteArray bytes = std::exchange(pendingBytes_, QByteArray());
    AppendText(Decode(bytes, CodePageOf(Top().chars.font)));
  }

  void AppendText(QString text) {
    text.removeIf([](QChar c) { return IsDroppedChar(c.unicode()); });
    if (text.isEmpty()) return;
    if (pendingCells_ > 0) {
      text.prepend(QString(pendingCells_, u'\t'));
      pendingCells_ = 0;
    }
    TParagraph &paragraph = paragraphs_.back();
    const TCharState &chars = Top().chars;
    if (!paragraph.empty() && paragraph.back().chars == chars)
      paragraph.back().text += text;
    else
      paragraph.push_back({text, chars});
  }

  void NewParagraph() {
    pendingCells_ = 0;
    paragraphs_.emplace_back();
  }

  QTextCharFormat Format(const TCharState &chars) const {
    QTextCharFormat format;
    const auto font = fonts_.find(chars.font < 0 ? defaultFont_ : chars.font);
    if (font != fonts_.end() && !font->second.name.isEmpty())
      format.setFontFamilies(QStringList{font->second.name});
    format.setFontPointSize(chars.halfPoints / 2.0);
    if (chars.bold) format.setFontWeight(QFont::Bold);
    if (chars.italic) format.setFontItalic(true);
    if (chars.underline) format.setFontUnderline(true);
    if (chars.strike) format.setFontStrikeOut(true);
    if (const std::optional<QColor> c = TableColor(chars.color)) format.setForeground(*c);
    if (const std::optional<QColor> c = TableColor(chars.back)) format.setBackground(*c);
    return format;
  }

  // An entry without components is "auto": the edit's own colour.
  std::optional<QColor> TableColor(int index) const {
    if (index < 0 || std::size_t(index) >= colors_.size()) return std::nullopt;
    return colors_[std::size_t(index)];
  }

  const QByteArray &data_;
  qsizetype pos_ = 0;
  std::vector<TGroupState> stack_;
  int skipLeft_ = 0;
  int codePage_ = kDefaultCodePage;
  int defaultFont_ = 0;
  std::map<int, TFontEntry> fonts_;
  int fontNumber_ = 0;
  int fontCharset_ = -1;
  QString fontName_;
  QByteArray fontNameBytes_;  // read after fontName_, not yet decoded
  std::vector<std::optional<QColor>> colors_;
  std::optional<QColor> color_;  // the entry being read: empty until its first component
  std::map<int, std::unique_ptr<QStringDecoder>> decoders_;
  QByteArray pendingBytes_;
  int pendingCells_ = 0;
  int innerSkipped_ = 0;  // groups open inside the innermost dropped one, not on the stack
  std::vector<TParagraph> paragraphs_;
};

// --- the writer

struct TRunStyle {
  int font = 0;
  int halfPoints = kDefaultHalfPoints;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strike = false;
  int color = 0;  // 0: auto; n: entry n of the colour table
  int back = 0;
};

// Appends RTF and remembers whether the last control word still needs its delimiter.
class TRtfOut {
 public:
  void Word(const QByteArray &word) {
    out_ += '\\';
    out_ += word;
    needSpace_ = true;
  }
  void Word(const char *word, int value) { Word(word + QByteArray::number(value)); }
  void Raw(const QByteArray &bytes) {
    out_ += bytes;
    needSpace_ = false;
  }
  void Text(const QString &text) {
    for (qsizetype i = 0; i < text.size(); ++i) Char(text[i]);
  }
  QByteArray &Bytes() { return out_; }

 private:
  void Char(QChar c) {
    const char16_t u = c.unicode();
    if (u == u'\t') return Word("tab");
    if (u == 0x2028) return Word("line");
    if (IsDroppedChar(u)) return;
    if (u == u'\\' || u == u'{' || u == u'}') return Literal(QByteArray("\\") + char(u));
    if (u >= 0x20 && u < 0x7F) return Literal(QByteArray(1, char(u)));
    const QByteArray ansi = WideToAnsi1251(QString(c));
    // No-break space and soft hyphen go as their 1251 bytes, not as "\~" and "\-": the
    // note search reads a control word up to a backslash or a blank, and would take the
    // word after them along.
    if (ansi.size() == 1 && ansi[0] != kDefaultAnsiChar) {
      static const char kHex[] = "0123456789abcdef";
      const auto b = std::uint8_t(ansi[0]);
      return Raw(QByteArray("\\'") + kHex[b >> 4] + kHex[b & 15]);
    }
    // The fallback that "\uc1" announces is an escaped "?" for the same reason.
    Word("u", std::int16_t(u));
    Raw("\\'3f");
  }

  void Literal(const QByteArray &bytes) {
    if (needSpace_) out_ += ' ';
    Raw(bytes);
  }

  QByteArray out_;
  bool needSpace_ = false;
};

double DefaultPointSize(const QTextDocument &document) {
  const QFont font = document.defaultFont();
  if (font.pointSizeF() > 0) return font.pointSizeF();
  if (font.pixelSize() > 0) return font.pixelSize() * 72.0 / 96.0;
  return kDefaultHalfPoints / 2.0;
}

QString FamilyOf(const QTextCharFormat &format, const QString &fallback) {
  if (format.hasProperty(QTextFormat::FontFamilies)) {
    const QString family = format.property(QTextFormat::FontFamilies).toStringList().value(0);
    if (!family.isEmpty()) return family;
  }
  if (format.hasProperty(QTextFormat::FontFamily)) {
    const QString family = format.stringProperty(QTextFormat::FontFamily);
    if (!family.isEmpty()) return family;
  }
  return fallback;
}

std::optional<QRgb> BrushColor(const QTextCharFormat &format, QTextFormat::Property property) {
  if (!format.hasProperty(property)) return std::nullopt;
  const QBrush brush = format.brushProperty(property);
  if (brush.style() == Qt::NoBrush) return std::nullopt;
  return brush.color().rgb();
}

// Collects the tables while it turns formats into table indices.
class TRtfWriter {
 public:
  explicit TRtfWriter(const QTextDocument &document)
      : document_(document),
        defaultFamily_(FontTableName(document.defaultFont().family())),
        defaultPoints_(DefaultPointSize(document)) {
    fonts_.push_back(defaultFamily_);
  }

  QByteArray Write() {
    struct TPiece {
      QString text;
      TRunStyle style;
    };
    std::vector<std::vector<TPiece>> paragraphs;
    for (QTextBlock block = document_.begin(); block.isValid(); block = block.next()) {
      std::vector<TPiece> &pieces = paragraphs.emplace_back();
      for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        pieces.push_back({fragment.text(), Style(fragment.charFormat())});
      }
    }

    TRtfOut out;
    out.Raw("{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl");
    for (std::size_t i = 0; i < fonts_.size(); ++i) {
      out.Raw("{");
      out.Word("f", int(i));
      out.Word("fnil");
      out.Word("fcharset204");
      out.Text(fonts_[i]);
      out.Raw(";}");
    }
    out.Raw("}");
    if (!colors_.empty()) {
      out.Raw("{\\colortbl ;");
      for (const QRgb c : colors_) {
        out.Word("red", qRed(c));
        out.Word("green", qGreen(c));
        out.Word("blue", qBlue(c));
        out.Raw(";");
      }
      out.Raw("}");
    }
    out.Word("uc1");
    out.Word("pard");

    // The reader's state at the start: the default font, 12 points, nothing else.
    TRunStyle current;
    current.halfPoints = kDefaultHalfPoints;
    // Every paragraph ends with its mark, as the rich edit writes them: a reader takes the
    // last mark for the end of the last paragraph, so an empty last line needs its own.
    for (const std::vector<TPiece> &pieces : paragraphs) {
      for (const TPiece &piece : pieces) {
        Switch(out, current, piece.style);
        current = piece.style;
        out.Text(piece.text);
      }
      out.Word("par");
      out.Raw("\r\n");
    }
    out.Raw("}");
    return std::move(out.Bytes());
  }

 private:
  static void Switch(TRtfOut &out, const TRunStyle &from, const TRunStyle &to) {
    if (to.font != from.font) out.Word("f", to.font);
    if (to.halfPoints != from.halfPoints) out.Word("fs", to.halfPoints);
    if (to.color != from.color) out.Word("cf", to.color);
    if (to.back != from.back) out.Word("highlight", to.back);
    if (to.bold != from.bold) out.Word(to.bold ? "b" : "b0");
    if (to.italic != from.italic) out.Word(to.italic ? "i" : "i0");
    if (to.underline != from.underline) out.Word(to.underline ? "ul" : "ulnone");
    if (to.strike != from.strike) out.Word(to.strike ? "strike" : "strike0");
  }

  TRunStyle Style(const QTextCharFormat &format) {
    TRunStyle style;
    const QString family = FontTableName(FamilyOf(format, defaultFamily_));
    style.font = Index(fonts_, family.isEmpty() ? defaultFamily_ : family);
    const double points =
        format.hasProperty(QTextFormat::FontPointSize) ? format.fontPointSize() : defaultPoints_;
    style.halfPoints = std::clamp(int(std::lround(points * 2)), 2, kMaxHalfPoints);
    style.bold = format.fontWeight() >= QFont::Bold;
    style.italic = format.fontItalic();
    style.underline = format.fontUnderline();
    style.strike = format.fontStrikeOut();
    if (const auto c = BrushColor(format, QTextFormat::ForegroundBrush))
      style.color = Index(colors_, *c) + 1;
    if (const auto c = BrushColor(format, QTextFormat::BackgroundBrush))
      style.back = Index(colors_, *c) + 1;
    return style;
  }

  template <typename T>
  static int Index(std::vector<T> &table, const T &value) {
    const auto it = std::find(table.begin(), table.end(), value);
    if (it != table.end()) return int(it - table.begin());
    table.push_back(value);
    return int(table.size()) - 1;
  }

  const QTextDocument &document_;
  const QString defaultFamily_;
  const double defaultPoints_;
  std::vector<QString> fonts_;
  std::vector<QRgb> colors_;
};

}  // namespace

void ReadRtf(const QByteArray &rtf, QTextDocument &document) {
  TRtfReader reader(rtf);
  reader.Parse();
  reader.Fill(document);
}

QByteArray WriteRtf(const QTextDocument &document) { return TRtfWriter(document).Write(); }

bool LooksLikeRtf(const QByteArray &content) { return RtfStart(content) >= 0; }
