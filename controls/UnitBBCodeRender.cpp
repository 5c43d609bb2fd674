// BBCode into rich-view documents.
#include "controls/UnitBBCodeRender.h"

#include <QStringView>
#include <algorithm>
#include <utility>
#include <vector>

#include "controls/UnitBBCodeEx.h"
#include "controls/UnitCodeHighlighters.h"
#include "controls/UnitOvantManager.h"
#include "controls/UnitRVData.h"
#include "controls/UnitRVStyle.h"
#include "controls/UnitSmiles.h"
#include "controls/UnitWTRichView.h"

namespace {

// The manager's styles where the target's sheet has them; textStyle otherwise.
struct CodeStyles {
  int mono;
  int caption;
};

CodeStyles CodeStylesFor(const TCustomRVData *target, int textStyle) {
  const TOvantManager *manager = GetOvantManager();
  const int count = target->Style()->TextStyleCount();
  if (!manager) return {textStyle, textStyle};
  // Style numbers are indexes into a sheet, so each of the manager's numbers is used only if the
  // target's sheet reaches that far.
  return {manager->MonoStyle() < count ? manager->MonoStyle() : textStyle,
          manager->CodeCaptionStyle() < count ? manager->CodeCaptionStyle() : textStyle};
}

int CodeParaStyleFor(TCustomRVData *target) {
  const TOvantManager *manager = GetOvantManager();
  // The manager's paragraph style number has a meaning in its own sheet alone, hence the test that
  // both share it. Any other sheet gets a style built here.
  if (manager && manager->StyleSheet() == target->Style()) return manager->CodeParaStyle();
  TParaInfo code;
  code.FirstIndent = 4;
  code.LeftIndent = 4;
  code.BackgroundColor = 0xEEEEEE;
  code.Alignment = rvaLeft;
  code.Standard = false;
  // Equal styles are reused: every code block would otherwise add one.
  const int found = target->Style()->FindParaStyle(code);
  return found >= 0 ? found : target->Style()->AddParaStyle(code);
}

bool IsBlankOrTab(QChar c) {
  return c == u' ' || c == u'\t';
}

// Takes off one line break at most: "x\r\n" gives "x", "x\n\n" keeps one "\n". The "\n" must go
// first to uncover the "\r". It serves strings and views alike; on a view the text itself is
// untouched.
template <class Text>
void ChopLineEnd(Text &text) {
  if (text.endsWith(u'\n')) text.chop(1);
  if (text.endsWith(u'\r')) text.chop(1);
}

// What of a running style decides its text style.
struct TStyleKey {
  TFontStyles styles;
  bool colored, backColored, sized;
  TColor color, backColor;
  int size;
  // A colour or size counts only when its flag is set. The comparison has to cover everything
  // StyleFromBBCode reads from the running style, or two different looks would share one cached
  // style number.
  bool operator==(const TStyleKey &other) const {
    return styles == other.styles && colored == other.colored && backColored == other.backColored &&
           sized == other.sized && (!colored || color == other.color) &&
           (!backColored || backColor == other.backColor) && (!sized || size == other.size);
  }
};

TStyleKey KeyOf(const TBBCodeStyleRec &style) {
  TStyleKey key{};
  key.styles = (style.Bold > 0 ? TFontStyles(fsBold) : 0u) |
               (style.Italic > 0 ? TFontStyles(fsItalic) : 0u) |
               (style.Underline > 0 ? TFontStyles(fsUnderline) : 0u) |
               (style.StrikeOut > 0 ? TFontStyles(fsStrikeOut) : 0u);
  key.colored = !style.Colors.empty();
  key.backColored = !style.BackColors.empty();
  key.sized = !style.Sizes.empty();
  // back() on an empty stack is undefined, so the flags are set first. The depth of a stack is
  // left out because only its top shows.
  if (key.colored) key.color = style.Colors.back();
  if (key.backColored) key.backColor = style.BackColors.back();
  if (key.sized) key.size = style.Sizes.back();
  return key;
}

// The link form of each text style, looked up once per render: a message may hold
// thousands of addresses in a few styles.
class TLinkStyles {
 public:
  explicit TLinkStyles(TCustomRVData *target) : target_(target) {}
  int For(int textStyle) {
    // A linear search is enough for the few styles of one message. The cached numbers hold as long
    // as the sheet keeps its numbering.
    for (const auto &[text, link] : known_) {
      if (text == textStyle) return link;
    }
    const int link = GetLinkStyle(target_, textStyle, true);
    known_.emplace_back(textStyle, link);
    return link;
  }

 private:
  TCustomRVData *target_;
  std::vector<std::pair<int, int>> known_;
};

// Declared ahead because the renderer below calls these functions and their definitions come after
// it.
void AddRichTextTo(TCustomRVData *target, QStringView text, int textStyle, bool newParagraph,
                   int paraNo);
void AddTextWithSmileysTo(TCustomRVData *target, QStringView text, int textStyle, bool smileys,
                          bool newParagraph, int paraNo);
void AddTextWithLinksTo(TCustomRVData *target, QStringView text, int textStyle, bool smileys,
                        bool newParagraph, int paraNo, TLinkStyles &links);

// Text runs of a code block: escaped text in one style at a time, the first run
// starting the block's paragraph.
class TCodeRuns {
 public:
  TCodeRuns(TCustomRVData *target, int style, int codePara)
      : target_(target), style_(style), codePara_(codePara) {}

  void Append(QStringView text) { run_ += text; }
  void AppendTag(QStringView tag) {
    run_ += u'[';
    run_ += tag;
    run_ += u']';
  }
  void Switch(int style) {
    // The text collected so far belongs to the old style and must be written before style_
    // changes.
    Flush();
    style_ = style;
  }
  void Flush() {
    // An empty run leaves first_ set, so a block that opens with a style tag still starts its
    // paragraph at the first run that has text. Later runs pass -1 and no new paragraph.
    if (run_.isEmpty()) return;
    AddRichText(target_, UnescapeBBCodeBrackets(run_), style_, first_, first_ ? codePara_ : -1);
    first_ = false;
    run_.clear();
  }

 private:
  TCustomRVData *target_;
  int style_;
  const int codePara_;
  bool first_ = true;
  QString run_;
};

// Walks the message once and writes text only when its look changes or something else must be
// placed after it. text_ is a reference and pending_ a view into it, so the message must outlive
// the renderer and stay unchanged while Run works.
class TBBCodeRenderer {
 public:
  TBBCodeRenderer(TCustomRVData *target, const QString &text, int textStyle, int paraNo,
                  bool newParagraph, unsigned options, bool smileys)
      : target_(target),
        sheet_(*target->Style()),
        text_(text),
        textStyle_(textStyle),
        callerParaNo_(paraNo),
        options_(options),
        smileys_(smileys),
        newParagraph_(newParagraph),
        links_(target) {
    // A negative paraNo stands for the paragraph style of the document's end, or 0 when the
    // document is empty.
    paraNo_ = paraNo >= 0 ? paraNo : (target->IsEmpty() ? 0 : target->LastParaNo());
    current_ = textStyle;
  }

  void Run() {
    const qsizetype n = text_.size();
    QStringView before, tag;
    while (position_ < n) {
      const bool found = NextBBCodeTagAt(text_, position_, before, tag);
      Pend(before);
      if (!found) break;
      // ApplyBBCodeTag changes style_ but not current_, so Flush still writes the waiting text in
      // the look it was read under. Only afterwards may current_ be replaced.
      if (ApplyBBCodeTag(tag, style_, bboStyleMask)) {
        Flush();
        current_ = CurrentStyle();
      } else if ((options_ & bboCode) && tag == u"code") {
        CodeBlock(QString(), u"[/code]");
      } else if ((options_ & bboCode) && tag.startsWith(u"code=")) {
        CodeBlock(GetBBCodeTagValue(tag).toString(), u"[/code]");
      } else if ((options_ & bboCode) && tag.startsWith(u"php")) {
        CodeBlock(QStringLiteral("php"), u"[/php]");
      } else if ((options_ & bboCode) && tag.startsWith(u"pas")) {
        CodeBlock(QStringLiteral("pas"), u"[/pas]");
      } else if ((options_ & bboLinks) && tag.startsWith(u"url=")) {
        // The waiting text goes first to keep the order of the message; if there was any, it also
        // uses up newParagraph_.
        Flush();
        const QString url = GetBBCodeTagValue(tag).toString();
        // The link text is taken raw up to the closing tag, so tags inside it are shown as
        // written.
        const QString linkText = TakeBlock(u"[/url]");
        AddLinkText(target_, linkText, url, newParagraph_, callerParaNo_, links_.For(current_));
        newParagraph_ = false;
      } else {
        // A tag that is not one stays as it was written, just where it stands.
        Pend(QStringView(text_).mid(position_ - tag.size() - 2, tag.size() + 2));
      }
    }
    // Text after the last tag is still waiting here.
    Flush();
  }

 private:
  // What waits for the next style change is always one stretch of the message (the
  // text before a tag and any tag that is not one follow each other), so it is kept as
  // a view of the message rather than copied together.
  void Pend(QStringView piece) {
    if (piece.isEmpty()) return;
    if (pending_.isEmpty()) {
      pending_ = piece;
    } else if (pending_.data() + pending_.size() == piece.data()) {
      pending_ = QStringView(pending_.data(), pending_.size() + piece.size());
    } else {
      // One view cannot span a gap, so pieces that do not touch are written separately.
      Flush();
      pending_ = piece;
    }
  }

  void Flush() {
    if (pending_.isEmpty()) return;
    AddTextWithLinksTo(target_, pending_, current_, smileys_, newParagraph_, paraNo_, links_);
    // Only the first output after a request for a new paragraph may start it; what follows
    // continues on the same line.
    newParagraph_ = false;
    pending_ = QStringView();
  }

  // A message switches among a handful of looks thousands of times: each running style
  // is looked up in the sheet once per render.
  int CurrentStyle() {
    const TStyleKey key = KeyOf(style_);
    for (const auto &[known, styleNo] : styles_) {
      if (known == key) return styleNo;
    }
    const int styleNo = StyleFromBBCode(sheet_, textStyle_, style_);
    styles_.emplace_back(key, styleNo);
    return styleNo;
  }

  // The text up to the closing tag (all the rest without one); the tag is consumed.
  QString TakeBlock(QStringView closeTag) {
    // The nearest closing tag in exact case ends the block, whatever stands before it.
    const qsizetype end = QStringView(text_).indexOf(closeTag, position_);
    QString block;
    if (end < 0) {
      block = text_.mid(position_);
      position_ = text_.size();
    } else {
      block = text_.mid(position_, end - position_);
      position_ = end + closeTag.size();
    }
    return block;
  }

  void CodeBlock(const QString &language, QStringView closeTag) {
    QString block = TakeBlock(closeTag);
    // The code block begins its own paragraph, so the line break before it would show as an empty
    // line. It has to be cut before Flush writes the text.
    ChopLineEnd(pending_);
    Flush();
    qsizetype lead = 0;
    // Removes leading blank lines together with the indentation of the first code line: "\r\n  x"
    // becomes "x". Later lines keep their indentation.
    while (lead < block.size() &&
           (IsBlankOrTab(block[lead]) || block[lead] == u'\r' || block[lead] == u'\n')) {
      ++lead;
    }
    block.remove(0, lead);
    ChopLineEnd(block);

    const int codePara = CodeParaStyleFor(target_);
    const CodeStyles styles = CodeStylesFor(target_, textStyle_);
    QString shownLanguage = language;
    QString styleList;
    // The highlighter gets copies of the code and the language name, so when it returns false the
    // other branch still shows both as they were written.
    QString marked = block;
    if (!language.isEmpty() && HighlightCode(shownLanguage, styleList, marked)) {
      AddRichText(target_, QStringLiteral("Код ") + shownLanguage + u':', styles.caption, true,
                  paraNo_);
      // A filled style list means the marks are numbers into that list; an empty one means the
      // marked text carries ordinary style tags.
      if (!styleList.isEmpty()) {
        AddStyledCode(styleList, marked, styles.mono, codePara);
      } else {
        AddBBCodeBlock(marked, styles.mono, codePara);
      }
    } else {
      if (!language.isEmpty()) {
        AddRichText(target_, QStringLiteral("Код ") + language + u':', styles.caption, true, 0);
      }
      AddRichText(target_, block, styles.mono, true, codePara);
    }

    pending_ = QStringView();
    const qsizetype n = text_.size();
    while (position_ < n && IsBlankOrTab(text_[position_])) ++position_;
    // Skips the rest of the closing tag's line: after "[/code] \r\nnext" reading goes on at
    // "next". The text that follows starts a new paragraph anyway, so a kept line break would add
    // an empty line.
    if (position_ < n && text_[position_] == u'\r') ++position_;
    if (position_ < n && text_[position_] == u'\n') ++position_;
    newParagraph_ = true;
  }

  // Marked code: "[sN]" switches among the styles of the list, style 0 being base.
  void AddStyledCode(const QString &styleList, const QString &marked, int base, int codePara) {
    // Index 0 is the base style and index N the Nth line of the list, so the order of pushing is
    // what gives "[sN]" its meaning.
    std::vector<int> table{base};
    for (const QString &line : styleList.split(u'\r')) {
      TBBCodeStyleRec style;
      // Percentage sizes in the list are taken from the code style's size, not from the default of
      // 10.
      style.BaseSize = sheet_.TextStyle(base).Size;
      qsizetype position = 0;
      QStringView before, tag;
      while (NextBBCodeTagAt(line, position, before, tag)) ApplyBBCodeTag(tag, style, bboStyleMask);
      table.push_back(StyleFromBBCode(sheet_, base, style));
    }
    TCodeRuns runs(target_, base, codePara);
    qsizetype position = 0;
    QStringView before, tag;
    while (position < marked.size()) {
      const bool found = NextBBCodeTagAt(marked, position, before, tag);
      runs.Append(before);
      if (!found) break;
      bool ok = false;
      const int number = tag.startsWith(u's') ? tag.mid(1).toInt(&ok) : -1;
      // The order matters: "[s]" leaves ok false, so front() is never called on an empty view. The
      // digit test turns away "[s+1]", which toInt would accept; it stays in the code as text.
      if (ok && tag.mid(1).front().isDigit()) {
        // A number beyond the table is dropped without a change of style: two lines give three
        // entries, so "[s3]" has no effect.
        if (number >= 0 && number < static_cast<int>(table.size())) {
          runs.Switch(table[static_cast<std::size_t>(number)]);
        }
      } else {
        runs.AppendTag(tag);
      }
    }
    runs.Flush();
  }

  // The bbcode language: its text is BBCode again, shown with styles only.
  void AddBBCodeBlock(const QString &text, int base, int codePara) {
    TBBCodeStyleRec style;
    style.BaseSize = sheet_.TextStyle(base).Size;
    TCodeRuns runs(target_, base, codePara);
    qsizetype position = 0;
    QStringView before, tag;
    while (position < text.size()) {
      const bool found = NextBBCodeTagAt(text, position, before, tag);
      runs.Append(before);
      if (!found) break;
      // Every style tag, opening or closing, ends the current run and looks the style up again;
      // other tags remain part of the shown code.
      if (ApplyBBCodeTag(tag, style, bboStyleMask)) {
        runs.Switch(StyleFromBBCode(sheet_, base, style));
      } else {
        runs.AppendTag(tag);
      }
    }
    runs.Flush();
  }

  TCustomRVData *target_;
  TRVStyle &sheet_;
  const QString &text_;
  const int textStyle_;
  const int callerParaNo_;
  const unsigned options_;
  const bool smileys_;
  bool newParagraph_;
  int paraNo_ = 0;
  int current_ = 0;
  qsizetype position_ = 0;
  QStringView pending_;
  TBBCodeStyleRec style_;
  std::vector<std::pair<TStyleKey, int>> styles_;
  TLinkStyles links_;
};

// Pairs BeginUpdate with EndUpdate on every way out of the scope, exceptions included. Copying is
// disabled because a second object would call EndUpdate once too often.
class TUpdateScope {
 public:
  explicit TUpdateScope(TCustomRVData *target) : target_(target) { target_->BeginUpdate(); }
  ~TUpdateScope() { target_->EndUpdate(); }
  TUpdateScope(const TUpdateScope &) = delete;
  TUpdateScope &operator=(const TUpdateScope &) = delete;

 private:
  TCustomRVData *target_;
};

// Tells which links may run on past a "," or ";"; a mail address, for one, ends there.
bool LinkContinues(QStringView link) {
  return link.startsWith(u"www", Qt::CaseInsensitive) ||
         link.startsWith(u"http://", Qt::CaseInsensitive);
}

bool ContinuationChar(QChar c) {
  return !(c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'<');
}

}  // namespace

namespace {

void AddRichTextTo(TCustomRVData *target, QStringView text, int textStyle, bool newParagraph,
                   int paraNo) {
  if (!target || !target->Style()) return;
  int itemPara = 0;
  ResolveParaNo(target, newParagraph, paraNo, itemPara);
  qsizetype start = 0;
  bool first = true;
  while (true) {
    // Runs are short: a plain loop beats the library's search and its call.
    const auto found = std::find(text.begin() + start, text.end(), u'\n');
    // Without a "\n" left, lf is -1 and mid takes the rest. "a\r\nb" adds "a" and "b". Empty text
    // still adds one empty item, which the callers below rely on to start a paragraph.
    const qsizetype lf = found == text.end() ? -1 : found - text.begin();
    QStringView line = text.mid(start, lf < 0 ? -1 : lf - start);
    if (line.endsWith(u'\r')) line.chop(1);
    // The first line goes where the caller asked; each further line uses the paragraph number that
    // ResolveParaNo was given to fill.
    target->AddTextItemView(line, textStyle, first ? paraNo : itemPara);
    first = false;
    if (lf < 0) break;
    start = lf + 1;
  }
}

void AddTextWithSmileysTo(TCustomRVData *target, QStringView text, int textStyle, bool smileys,
                          bool newParagraph, int paraNo) {
  const TSmiles *table = GetSmiles();
  if (!target || !smileys || !ShowSmiles() || !table) {
    AddRichTextTo(target, text, textStyle, newParagraph, paraNo);
    return;
  }
  qsizetype position = 0;
  bool first = true;
  while (true) {
    int index = -1;
    const qsizetype at = table->FindCode(text, position, index);
    if (index < 0) {
      // The first run is written even when empty: it carries newParagraph and paraNo, while
      // smileys are added with -1.
      if (first || at > position) {
        AddRichTextTo(target, text.mid(position), textStyle, first && newParagraph,
                      first ? paraNo : -1);
      }
      break;
    }
    if (first || at > position) {
      AddRichTextTo(target, text.mid(position, at - position), textStyle, first && newParagraph,
                    first ? paraNo : -1);
    }
    first = false;
    const TSmileInfo &info = table->Items(index);
    AddSmileBullet(target, info.ImageIndex, table->SmileImages(), false, -1, info.Code,
                   table->ImageName(info.ImageIndex));
    // Moves past the code, so the next search cannot find the same smiley again.
    position = at + info.Code.size();
  }
}

void AddTextWithLinksTo(TCustomRVData *target, QStringView text, int textStyle, bool smileys,
                        bool newParagraph, int paraNo, TLinkStyles &links) {
  if (!target || !target->Style()) return;
  bool first = true;
  qsizetype plainStart = 0;
  qsizetype position = 0, start = 0, end = 0;
  bool bracketed = false;
  while (NextLinkWord(text, position, start, end, bracketed)) {
    // An ordinary word is not written here: plainStart stays put and the word becomes part of the
    // next plain run.
    if (!IsLinkWord(text.mid(start, end - start))) continue;
    // An address written on with "," or ";" and a further word keeps that word and
    // the character between them.
    if (!bracketed && LinkContinues(text.mid(start, end - start))) {
      while (end + 1 < text.size() && (text[end] == u',' || text[end] == u';') &&
             ContinuationChar(text[end + 1]) && !IsLinkSeparator(text[end + 1])) {
        qsizetype nextPosition = end + 1, nextStart = 0, nextEnd = 0;
        bool nextBracketed = false;
        if (!NextLinkWord(text, nextPosition, nextStart, nextEnd, nextBracketed) ||
            nextStart != end + 1 || IsLinkWord(text.mid(nextStart, nextEnd - nextStart))) {
          break;
        }
        // Position has to move along with end, or the added word would be found again as a word of
        // its own.
        end = position = nextEnd;
      }
    }
    // As with smileys, an empty first run carries the paragraph for a text that begins with a
    // link. For a bracketed link the "<" falls into this run and the ">" into the next one.
    if (start > plainStart || first) {
      AddTextWithSmileysTo(target, text.mid(plainStart, start - plainStart), textStyle, smileys,
                           first && newParagraph, first ? paraNo : -1);
    }
    first = false;
    const QStringView link = text.mid(start, end - start);
    target->AddTextItemView(link, links.For(textStyle), -1, LinkWordTarget(link));
    plainStart = end;
  }
  // If first is still set, no link was found and the whole text is written here, even when it is
  // empty.
  if (plainStart < text.size() || first) {
    AddTextWithSmileysTo(target, text.mid(plainStart), textStyle, smileys, first && newParagraph,
                         first ? paraNo : -1);
  }
}

}  // namespace

void AddRichText(TCustomRVData *target, const QString &text, int textStyle, bool newParagraph,
                 int paraNo) {
  AddRichTextTo(target, text, textStyle, newParagraph, paraNo);
}

void AddTextWithSmileys(TCustomRVData *target, const QString &text, int textStyle, bool smileys,
                        bool newParagraph, int paraNo) {
  AddTextWithSmileysTo(target, text, textStyle, smileys, newParagraph, paraNo);
}

void AddTextWithLinks(TCustomRVData *target, const QString &text, int textStyle, bool smileys,
                      bool newParagraph, int paraNo) {
  // The cache serves this one call; the renderer keeps its own for the whole message.
  TLinkStyles links(target);
  AddTextWithLinksTo(target, text, textStyle, smileys, newParagraph, paraNo, links);
}

void AddLinkText(TCustomRVData *target, const QString &text, const QString &url, bool newParagraph,
                 int paraNo, int linkStyle) {
  if (!target || !target->Style()) return;
  int itemPara = 0;
  ResolveParaNo(target, newParagraph, paraNo, itemPara);
  // The target is a copy, whatever the shown text says.
  target->AddTextItem(text, linkStyle, paraNo, url.isEmpty() ? text : url);
}

int GetLinkStyle(TCustomRVData *target, int textStyle, bool link) {
  if (!target || !target->Style()) return textStyle;
  TRVStyle &sheet = *target->Style();
  TFontInfo font = sheet.TextStyle(textStyle);
  // A style that already has the wanted link mark is used as it is, whatever its colour.
  if (font.Jump == link) return textStyle;
  font.Jump = link;
  if (link) {
    font.Style |= fsUnderline;
    // The link colour replaces that of the text: an address within red text turns blue but keeps
    // the size and the other font flags.
    font.Color = clBlue;
  }
  return FindOrAddTextStyle(sheet, textStyle, font);
}

void AddBBCodeToRichView(TCustomRVData *target, const QString &text, int textStyle, int paraNo,
                         bool newParagraph, unsigned options, bool smileys) {
  if (!target || !target->Style()) return;
  // Must follow the null test, since the constructor calls the target at once. Its destructor ends
  // the update on the early return below too.
  TUpdateScope update(target);
  // Without options no tag is parsed: "[b]" appears as written, while links and smileys are still
  // recognised.
  if (options == 0) {
    AddTextWithLinks(target, text, textStyle, smileys, newParagraph, paraNo);
    return;
  }
  TBBCodeRenderer(target, text, textStyle, paraNo, newParagraph, options, smileys).Run();
}
