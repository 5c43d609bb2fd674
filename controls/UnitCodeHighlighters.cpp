// The bbcode, ini, pas, php and xml highlighters.
#include "controls/UnitCodeHighlighters.h"

#include <QStringList>
#include <QStringView>

#include "controls/UnitBBCodeEx.h"

namespace {

// Collects the marked text: a switch is written only when the style changes.
class TMarkedText {
 public:
  // An empty piece returns before the style test, so it leaves no switch behind. Starting from
  // style 0, Emit(1, "if") and then Emit(0, "x") leave "[s1]if[s0]x".
  void Emit(int style, QStringView piece) {
    if (piece.isEmpty()) return;
    if (style != current_) {
      text_ += QStringLiteral("[s%1]").arg(style);
      current_ = style;
    }
    text_ += piece;
  }
  // Both Raw forms bypass current_, so the text takes whichever style is on at that point. This
  // suits blanks and line breaks, which need no switch of their own.
  void Raw(QStringView piece) { text_ += piece; }
  void Raw(QChar c) { text_ += c; }
  // Moves the text out but leaves current_ as it was, so one object serves one run.
  QString Take() { return std::move(text_); }

 private:
  QString text_;
  int current_ = 0;
};

bool IsLineBlank(QChar c) {
  const char16_t u = c.unicode();
  return u == u' ' || u == u'\t' || u == u'\r' || u == u'\n';
}

bool IsIdentChar(QChar c) {
  return c.isLetterOrNumber() || c == u'_';
}

// Accepts ASCII digits and "#" in any mix: "10" and "#13#10" pass, "1e5" does not. With
// dollarFirst one leading "$" is dropped before the test, so "$10" passes and a lone "$" fails
// because nothing is left.
bool IsNumberWord(QStringView word, bool dollarFirst) {
  if (dollarFirst && word.startsWith(u'$')) word = word.mid(1);
  if (word.isEmpty()) return false;
  for (QChar c : word) {
    if (!(c == u'#' || (c.unicode() >= u'0' && c.unicode() <= u'9'))) return false;
  }
  return true;
}

// The comparison is exact and the lists are in lower case, so callers pass a word that is already
// lowered.
bool InList(QStringView word, std::initializer_list<QStringView> list) {
  for (QStringView entry : list) {
    if (word == entry) return true;
  }
  return false;
}

// End of a run that closes with `close` (included); the end of the text when missing.
qsizetype RunTo(QStringView text, qsizetype from, QStringView close) {
  // Callers set from past the opening mark, so that the mark's own characters cannot count as part
  // of the closing one.
  const qsizetype found = text.indexOf(close, from);
  return found < 0 ? text.size() : found + close.size();
}

// ---- bbcode: the tags of the dialect shown in bold, as text.

QString HighlightBBCode(const QString &code) {
  QString result;
  qsizetype position = 0;
  QStringView before, tag;
  while (position < code.size()) {
    const bool found = NextBBCodeTagAt(code, position, before, tag);
    // Added before found is tested, so that text which comes with the last, tagless step is kept
    // too.
    result += EscapeBBCodeBrackets(before.toString());
    if (!found) break;
    // The tag arrives without its brackets. They are put back and escaped, so a source "[b]" is
    // written as "[b][ b][/b]": the outer pair is live markup, the inner one plain text.
    const QString shown = EscapeBBCodeBrackets(u'[' + tag.toString() + u']');
    if (IsKnownBBCodeTag(tag)) {
      result += QLatin1String("[b]") + shown + QLatin1String("[/b]");
    } else {
      result += shown;
    }
  }
  return result;
}

// ---- ini: sections, and the "=" of key lines.

QString HighlightIni(const QString &code) {
  TMarkedText out;
  // Escaping the whole text first adds a blank after each "[", but a section line still begins
  // with "[" and is recognised below.
  const QStringList lines = EscapeBBCodeBrackets(code).split(u'\n');
  for (QString line : lines) {
    if (line.endsWith(u'\r')) line.chop(1);
    // Only the first "=" is marked: "a=b=c" becomes "a[s2]=[s0]b=c". A line that starts with "["
    // is a section even when it holds an "=".
    const qsizetype eq = line.indexOf(u'=');
    if (line.startsWith(u'[')) {
      out.Emit(1, line);
    } else if (eq >= 0) {
      out.Emit(0, QStringView(line).left(eq));
      out.Emit(2, u"=");
      out.Emit(0, QStringView(line).mid(eq + 1));
    } else {
      out.Emit(0, line);
    }
    out.Raw(u"\r\n");
  }
  // The loop ends every line with a break, the last one included, so one break is taken off again.
  // Empty input is split into one empty line and therefore comes back empty.
  QString text = out.Take();
  if (text.endsWith(u'\n')) text.chop(1);
  if (text.endsWith(u'\r')) text.chop(1);
  return text;
}

// ---- pas

const std::initializer_list<QStringView> kPasKeywords = {
    u"begin",     u"or",          u"then",          u"var",          u"and",
    u"for",       u"case",        u"do",            u"else",         u"if",
    u"to",        u"string",      u"while",         u"not",          u"inherited",
    u"function",  u"procedure",   u"is",            u"of",           u"const",
    u"array",     u"unit",        u"interface",     u"uses",         u"type",
    u"record",    u"set",         u"implementation", u"break",       u"try",
    u"except",    u"in",          u"class",         u"private",      u"public",
    u"protected", u"with",        u"nil",           u"finally",      u"div",
    u"mod",       u"downto",      u"repeat",        u"until",        u"constructor",
    u"destructor", u"override",   u"reintroduce",   u"stdcall",      u"safecall",
    u"virtual",   u"dynamic",     u"initialization", u"finalization"};

// Words, punctuation and the constructs (strings, comments) of one language: a word
// ends at a blank, at punctuation and where a construct starts.
class TWordHighlighter {
 public:
  virtual ~TWordHighlighter() = default;

  // Each character is tried as a blank, then as punctuation, then as the start of a construct;
  // what is left collects in word_. The word must be ended before anything else is written, or it
  // would land behind the text that follows it.
  QString Run(QStringView text) {
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
      const QChar c = text[i];
      if (IsLineBlank(c)) {
        EndWord();
        out_.Raw(c);
        ++i;
      } else if (punctuation_.contains(c)) {
        EndWord();
        out_.Emit(0, text.mid(i, 1));
        ++i;
      } else if (StartsConstruct(c)) {
        EndWord();
        // Construct gives the next position to read. A result no greater than i would keep this
        // loop from ending.
        i = Construct(text, i);
      } else {
        word_ += c;
        ++i;
      }
    }
    EndWord();
    return out_.Take();
  }

 protected:
  // The set is kept as a view, so the characters passed in must outlive the object; the derived
  // classes pass literals.
  explicit TWordHighlighter(QStringView punctuation) : punctuation_(punctuation) {}
  virtual bool StartsConstruct(QChar c) const = 0;
  // Emits the construct at i; returns its end (at least i + 1).
  virtual qsizetype Construct(QStringView text, qsizetype i) = 0;
  // Called once for each finished word, in text order, so an override may carry state from one
  // word to the next.
  virtual int WordStyle(const QString &word) = 0;

  TMarkedText out_;

 private:
  void EndWord() {
    if (word_.isEmpty()) return;
    out_.Emit(WordStyle(word_), word_);
    word_.clear();
  }

  QStringView punctuation_;
  QString word_;
};

class TPasHighlighter : public TWordHighlighter {
 public:
  // Run tests this set before StartsConstruct, so the characters that open a construct, the single
  // quote, "(", "/" and "{", must stay out of it.
  TPasHighlighter() : TWordHighlighter(u"\")+,-.:;<=>[]}") {}

 protected:
  bool StartsConstruct(QChar c) const override { return QStringView(u"'(/{").contains(c); }

  qsizetype Construct(QStringView text, qsizetype i) override {
    const qsizetype n = text.size();
    const char16_t u = text[i].unicode();
    qsizetype j = i + 1;
    if (u == u'\'') {
      // A doubled quote stays inside; a line break ends an unclosed string.
      while (j < n) {
        const char16_t d = text[j].unicode();
        if (d == u'\r' || d == u'\n') break;
        if (d == u'\'') {
          // Two quotes in a row are stepped over together. In 'it''s' the pair at 3 and 4 moves j
          // to 5, and the quote at 6 closes the string, so j ends at 7.
          if (j + 1 < n && text[j + 1] == u'\'') {
            j += 2;
            continue;
          }
          ++j;
          break;
        }
        ++j;
      }
      out_.Emit(2, text.mid(i, j - i));
    } else if (u == u'(' && text.mid(i).startsWith(u"(*")) {
      j = RunTo(text, i + 2, u"*)");
      out_.Emit(2, text.mid(i, j - i));
    } else if (u == u'(') {
      out_.Emit(0, text.mid(i, 1));
    } else if (u == u'/' && text.mid(i).startsWith(u"//")) {
      // The carriage return is not part of the comment; Run meets it next and copies it as a
      // blank.
      j = text.indexOf(u'\r', i);
      if (j < 0) j = n;
      out_.Emit(2, text.mid(i, j - i));
    } else if (u == u'/') {
      out_.Raw(text[i]);
    } else {
      // The comment ends at the first closing brace; opening braces inside it are not counted.
      j = RunTo(text, i + 1, u"}");
      out_.Emit(2, text.mid(i, j - i));
    }
    return j;
  }

  // inProperty_ is on from the word "property" up to the next "end". Only in between do read,
  // write, index and default count as keywords; elsewhere they are ordinary names. "property" and
  // "end" are handled here because they also change that state, and so are missing from
  // kPasKeywords.
  int WordStyle(const QString &word) override {
    const QString lower = word.toLower();
    if (lower == u"property") {
      inProperty_ = true;
      return 1;
    }
    if (lower == u"end") {
      inProperty_ = false;
      return 1;
    }
    if (inProperty_ && InList(lower, {u"read", u"write", u"index", u"default"})) return 1;
    if (InList(lower, kPasKeywords)) return 1;
    return IsNumberWord(word, true) ? 2 : 0;
  }

 private:
  bool inProperty_ = false;
};

// ---- php

const std::initializer_list<QStringView> kPhpKeywords = {
    u"and",          u"or",           u"xor",          u"__file__",     u"__line__",
    u"array",        u"as",           u"break",        u"case",         u"cfunction",
    u"class",        u"const",        u"continue",     u"declare",      u"default",
    u"die",          u"do",           u"echo",         u"else",         u"elseif",
    u"empty",        u"enddeclare",   u"endfor",       u"endforeach",   u"endif",
    u"endswitch",    u"endwhile",     u"eval",         u"exit",         u"extends",
    u"for",          u"foreach",      u"function",     u"global",       u"if",
    u"include",      u"include_once", u"isset",        u"list",         u"new",
    u"old_function", u"print",        u"require",      u"require_once", u"return",
    u"static",       u"switch",       u"unset",        u"use",          u"var",
    u"while",        u"__function__", u"__class__",    u"true",         u"false",
    u"null",         u"__method__",   u"abstract",     u"catch",        u"clone",
    u"exception",    u"final",        u"implements",   u"interface",    u"private",
    u"protected",    u"public",       u"this",         u"throw",        u"try"};

class TPhpHighlighter : public TWordHighlighter {
 public:
  TPhpHighlighter() : TWordHighlighter(u"()+,-.;<=>[]}") {}

 protected:
  bool StartsConstruct(QChar c) const override { return QStringView(u":\"'#/$").contains(c); }

  qsizetype Construct(QStringView text, qsizetype i) override {
    const qsizetype n = text.size();
    const char16_t u = text[i].unicode();
    // Zero stands for the end of the text, so the tests on next below need no bounds check of
    // their own.
    const char16_t next = i + 1 < n ? text[i + 1].unicode() : 0;
    qsizetype j = i + 1;
    if (u == u':') {
      if (next == u':') ++j;
      // A double colon is one piece in the keyword style; a single colon is plain.
      out_.Emit(next == u':' ? 1 : 0, text.mid(i, j - i));
    } else if (u == u'"') {
      j = DoubleQuoted(text, i);
    } else if (u == u'\'') {
      while (j < n && text[j] != u'\'') j += (text[j] == u'\\') ? 2 : 1;
      // A backslash skips two characters and may carry j past the end. For an unclosed string of
      // three characters ending in a backslash, j goes from 2 to 4 and is brought back to 3 here.
      j = std::min(j + 1, n);
      out_.Emit(2, text.mid(i, j - i));
    } else if (u == u'#' || (u == u'/' && next == u'/')) {
      while (j < n && text[j] != u'\r' && (u == u'#' || text[j] != u'\n')) ++j;
      out_.Emit(4, text.mid(i, j - i));
    } else if (u == u'/' && next == u'*') {
      j = RunTo(text, i + 2, u"*/");
      out_.Emit(4, text.mid(i, j - i));
    } else if (u == u'/') {
      out_.Emit(0, text.mid(i, 1));
    } else {
      // StartsConstruct lets six characters in and five are handled above, so this branch is the
      // dollar sign.
      j = VariableEnd(text, i);
      out_.Emit(5, text.mid(i, j - i));
    }
    return j;
  }

  // Variables never get here, since "$" starts a construct; that is why the number test is told
  // not to expect one.
  int WordStyle(const QString &word) override {
    if (InList(word.toLower(), kPhpKeywords)) return 1;
    return IsNumberWord(word, false) ? 3 : 0;
  }

 private:
  static qsizetype VariableEnd(QStringView text, qsizetype dollar) {
    qsizetype j = dollar + 1;
    while (j < text.size() && IsIdentChar(text[j])) ++j;
    // At least dollar + 1, so a "$" with no name after it still moves the scan on.
    return j;
  }

  // A string in double quotes, its variables coloured apart. Returns the end.
  qsizetype DoubleQuoted(QStringView text, qsizetype open) {
    const qsizetype n = text.size();
    // Start of the stretch not yet written. For "a $b c" in its quotes, the "$" is at 3: 0 to 2 go
    // out as string, 3 and 4 as variable, and partStart becomes 5 for the rest up to the closing
    // quote.
    qsizetype partStart = open;
    qsizetype j = open + 1;
    while (j < n) {
      const char16_t d = text[j].unicode();
      if (d == u'\\') {
        // The escaped character is skipped unread, so an escaped quote does not close the string
        // and an escaped "$" starts no variable.
        j += 2;
      } else if (d == u'"') {
        ++j;
        break;
      } else if (d == u'$' && j + 1 < n && IsIdentChar(text[j + 1])) {
        out_.Emit(2, text.mid(partStart, j - partStart));
        const qsizetype end = VariableEnd(text, j);
        out_.Emit(5, text.mid(j, end - j));
        partStart = j = end;
      } else {
        ++j;
      }
    }
    // A backslash as the last character leaves j one past the end.
    j = std::min(j, n);
    out_.Emit(2, text.mid(partStart, j - partStart));
    return j;
  }
};

// ---- xml

class TXmlHighlighter {
 public:
  // Copies plain text up to each "<" and then decides by what follows it. The comment test has to
  // come before the one for "<!", which would match a comment as well and end it at the first ">".
  QString Run(QStringView text) {
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
      const qsizetype lt = text.indexOf(u'<', i);
      if (lt < 0) {
        out_.Emit(0, text.mid(i));
        break;
      }
      out_.Emit(0, text.mid(i, lt - i));
      const QStringView rest = text.mid(lt);
      if (rest.startsWith(u"<!--")) {
        const qsizetype end = RunTo(text, lt + 4, u"-->");
        out_.Emit(4, text.mid(lt, end - lt));
        i = end;
      } else if (rest.startsWith(u"<!") || rest.startsWith(u"<?")) {
        qsizetype gt = text.indexOf(u'>', lt);
        if (gt < 0) gt = n;
        out_.Emit(0, u"<");
        out_.Emit(6, text.mid(lt + 1, gt - lt - 1));
        if (gt < n) out_.Emit(0, u">");
        i = std::min(gt + 1, n);
      } else {
        // Must be read before Tag moves i on. A closing script tag has "/" in this place, so it
        // does not match and is handled as an ordinary tag.
        const bool script = rest.mid(1, 6).compare(u"script", Qt::CaseInsensitive) == 0;
        i = Tag(text, lt);
        if (script && i < n) {
          qsizetype j = i;
          while (true) {
            j = text.indexOf(u'<', j);
            // Inside a script a "<" is usually an operator, so only the one that begins the
            // closing tag ends the stretch. It is not consumed: the main loop reads it as a tag.
            if (j < 0 || text.mid(j + 1, 7).compare(u"/script", Qt::CaseInsensitive) == 0) break;
            ++j;
          }
          if (j < 0) j = n;
          out_.Emit(0, text.mid(i, j - i));
          i = j;
        }
      }
    }
    return out_.Take();
  }

 private:
  // A tag from its "<"; returns the position after its ">".
  qsizetype Tag(QStringView text, qsizetype lt) {
    const qsizetype n = text.size();
    qsizetype gt = text.indexOf(u'>', lt);
    const bool closed = gt >= 0;
    if (!closed) gt = n;
    // What stands between the angle brackets. The marks at both ends are peeled off first, so that
    // neither "/" ends up in the name or in an attribute: "br/" leaves "br" as the name and one
    // "/" in style 5.
    QStringView inner = text.mid(lt + 1, gt - lt - 1);
    out_.Emit(0, u"<");
    if (inner.startsWith(u'/')) {
      out_.Emit(0, u"/");
      inner = inner.mid(1);
    }
    const bool selfClosing = inner.endsWith(u'/');
    if (selfClosing) inner.chop(1);
    qsizetype blank = inner.indexOf(u' ');
    if (blank < 0) blank = inner.size();
    out_.Emit(1, inner.left(blank));
    if (blank < inner.size()) {
      out_.Raw(u' ');
      // Gets the text after the blank that ends the name; that blank itself has just been copied.
      Attributes(inner.mid(blank + 1));
    }
    if (selfClosing) out_.Emit(5, u"/");
    if (closed) out_.Emit(0, u">");
    return closed ? gt + 1 : n;
  }

  // Each turn takes a blank, a word without "=", or a name with its "=" and the value behind it.
  // Each of these moves i on, so the loop ends even on malformed text.
  void Attributes(QStringView text) {
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
      if (IsLineBlank(text[i])) {
        out_.Raw(text[i]);
        ++i;
        continue;
      }
      qsizetype j = i;
      while (j < n && text[j] != u'=' && !IsLineBlank(text[j])) ++j;
      // A word with no "=" directly behind it, such as a bare "checked", stays plain.
      if (j >= n || text[j] != u'=') {
        out_.Emit(0, text.mid(i, j - i));
        i = j;
        continue;
      }
      out_.Emit(2, text.mid(i, j + 1 - i));
      i = j + 1;
      if (i < n && (text[i] == u'"' || text[i] == u'\'')) {
        // Looks for the same kind of quote that opened the value, so the other kind may stand
        // inside it. Without a closing quote the value takes the rest of the tag.
        const qsizetype close = text.indexOf(text[i], i + 1);
        const qsizetype end = close < 0 ? n : std::min(close + 2, n);
        out_.Emit(3, text.mid(i, end - i));
        i = end;
      } else {
        qsizetype end = i;
        while (end < n && !IsLineBlank(text[end])) ++end;
        out_.Emit(0, text.mid(i, end - i));
        i = end;
      }
    }
  }

  TMarkedText out_;
};

}  // namespace

// The order of the lines in styles is tied to the numbers the highlighters pass to Emit: the first
// line is style 1. Adding or moving a line means changing those calls as well.
bool HighlightCode(QString &language, QString &styles, QString &code) {
  const QString name = language.toLower();
  if (name == u"bbcode") {
    language = QStringLiteral("BBCode");
    // Here the result carries its bold tags itself, so there are no numbered styles to define.
    styles.clear();
    code = HighlightBBCode(code);
  } else if (name == u"ini") {
    styles = QStringLiteral("[b][color=clPurple]\r[color=clRed]");
    code = HighlightIni(code);
  } else if (InList(name, {u"pas", u"delphi", u"pascal"})) {
    // Style 1 is for keywords; style 2 is shared by strings, comments and numbers.
    styles = QStringLiteral("[b]\r[color=clNavy]");
    // The brackets are escaped before the run, so the only "[s" switches in the result are those
    // Emit writes. The highlighter is a fresh object each time because its state is never reset.
    code = TPasHighlighter().Run(EscapeBBCodeBrackets(code));
  } else if (InList(name, {u"php", u"php3"})) {
    // In order: keywords, strings, numbers, comments, variables.
    styles = QStringLiteral(
        "[b][color=#0F127B]\r[color=#2B682F]\r[color=#9B3737]\r[color=clGray]\r"
        "[color=#520819]");
    code = TPhpHighlighter().Run(EscapeBBCodeBrackets(code));
  } else if (InList(name, {u"xml", u"html", u"xhtml"})) {
    // In order: tag names, attribute names, quoted values, comments, the slash of a self-closing
    // tag, and declarations.
    styles = QStringLiteral(
        "[b][color=clPurple]\r[b]\r[color=clBlue]\r[i][color=clGreen]\r[b][color=clRed]\r"
        "[i][color=#4682B4]");
    code = TXmlHighlighter().Run(EscapeBBCodeBrackets(code));
  } else {
    return false;
  }
  return true;
}
