/*
 * Moves character formats both ways between a rich text edit and its row of controls. Bind stores
 * the widgets and hooks their signals. From then on a control calls ApplyFormat or ApplyAutoColor,
 * which rewrite the text through ApplyToTarget, and a move of the caret or selection calls
 * Refresh, which reads the formats back. Refresh holds updating_ while it writes to the controls,
 * and both apply methods return while it is set, so showing a format does not apply it. Refresh
 * also records the selection's colours, from which ApplyFormat sees that a chosen colour is
 * already there.
 */
#include "controls/UnitRTFPanel.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include "controls/UnitChooseColor.h"
#include "controls/UnitFlatStyle.h"
#include "controls/UnitRVStyle.h"
#include "controls/UnitWTRichEdit.h"
#include "controls/UnitWTSpeedButton.h"
#include "controls/UnitWTSplitButton.h"

namespace {

// The values double as indexes into buttons_, so their order must match the array that Bind fills.
enum TEffect { efBold, efItalic, efUnderline, efStrikeOut };

// A typed size: a whole number of points above 0 that a font can have.
bool ParseSize(const QString &text, int &size) {
  // toInt refuses an empty text and a fraction such as "10.5". The size is meaningful only when
  // the result is true: a number that is too large is still stored.
  bool ok = false;
  size = text.trimmed().toInt(&ok);
  return ok && size > 0 && size <= kMaxFontPointSize;
}

bool EffectOf(const QTextCharFormat &f, int effect) {
  switch (effect) {
    case efBold:
      // Weights heavier than Bold count as bold too, while SetEffect writes just Bold or Normal.
      return f.fontWeight() >= QFont::Bold;
    case efItalic:
      return f.fontItalic();
    case efUnderline:
      return f.fontUnderline();
    default:
      return f.fontStrikeOut();
  }
}

void SetEffect(QTextCharFormat &f, int effect, bool on) {
  switch (effect) {
    case efBold:
      f.setFontWeight(on ? QFont::Bold : QFont::Normal);
      break;
    case efItalic:
      f.setFontItalic(on);
      break;
    case efUnderline:
      f.setFontUnderline(on);
      break;
    default:
      f.setFontStrikeOut(on);
      break;
  }
}

// The formats of the characters in [from, to); the one before the caret when empty.
std::vector<QTextCharFormat> FormatsInRange(QTextDocument *doc, int from, int to) {
  std::vector<QTextCharFormat> out;
  if (from >= to) {
    // An empty range has no fragment to read, so a cursor supplies the one format and the result
    // holds exactly one entry.
    QTextCursor c(doc);
    c.setPosition(from);
    out.push_back(c.charFormat());
    return out;
  }
  for (QTextBlock b = doc->findBlock(from); b.isValid() && b.position() < to; b = b.next()) {
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment frag = it.fragment();
      // Fragments that only touch the range are skipped: for [3, 5), one covering 0 to 3 ends too
      // early and one starting at 5 too late.
      if (frag.position() + frag.length() <= from || frag.position() >= to) continue;
      out.push_back(frag.charFormat());
    }
  }
  return out;
}

double PointSize(const QTextCharFormat &f, const QFont &base) {
  // Text without a size of its own is shown in the base font, so that font's size stands in for
  // the missing property.
  return f.hasProperty(QTextFormat::FontPointSize) ? f.fontPointSize() : base.pointSizeF();
}

}  // namespace

void GetRichEditRangeText(const QTextEdit *Edit, int First, int Last, QString &Text) {
  QTextCursor c(Edit->document());
  // The character count includes the final paragraph separator, so the last valid position is one
  // less: "abc" counts 4 and its end is 3. Both positions are clamped to that range, and First may
  // lie after Last, since the selection is the same in either direction.
  const int end = Edit->document()->characterCount() - 1;
  c.setPosition(std::clamp(First, 0, end));
  c.setPosition(std::clamp(Last, 0, end), QTextCursor::KeepAnchor);
  // A cursor's selected text marks paragraph ends with U+2029, which plain text is to have as a
  // newline.
  Text = c.selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
}

TRTFPanel::TRTFPanel(QObject *Owner)
    : QObject(Owner), textColor_(new TChooseColor(this)), backColor_(new TChooseColor(this)) {
  textColor_->SetMode(0);
  textColor_->SetColor(clGreen);
  backColor_->SetMode(1);
  backColor_->SetColor(clRed);
  // ApplyFormat and ApplyAutoColor tell the two choosers apart by the sender alone, so it has to
  // be the chooser itself. Until Bind has supplied an edit, both return at once.
  textColor_->OnSelectColor = [this](QObject *s) { ApplyFormat(s); };
  backColor_->OnSelectColor = [this](QObject *s) { ApplyFormat(s); };
  textColor_->OnSelectDefault = [this](QObject *s) { ApplyAutoColor(s); };
  backColor_->OnSelectDefault = [this](QObject *s) { ApplyAutoColor(s); };
}

TRTFPanel::~TRTFPanel() {
  // sizeBox_ is a guarded pointer: it is null here when the box was destroyed before the panel.
  if (sizeBox_) sizeBox_->removeEventFilter(this);
}

TWTRichEdit *TRTFPanel::Edit() const {
  return edit_;
}

void TRTFPanel::Bind(TWTRichEdit *Edit, TWTSpeedButton *BoldButton, TWTSpeedButton *ItalicButton,
                     TWTSpeedButton *UnderlineButton, TWTSpeedButton *StrikeOutButton,
                     TFSAltComboBox *SizeBox, TWTSplitButton *TextColorButton,
                     TWTSplitButton *BackColorButton) {
  updating_ = true;
  edit_ = Edit;
  if (Edit) {
    connect(Edit, &QTextEdit::selectionChanged, this, [this] { Refresh(); });
    connect(Edit, &QTextEdit::cursorPositionChanged, this, [this] { Refresh(); });
  }
  // Same order as TEffect: ApplyFormat and Refresh use the position in this array as the effect.
  TWTSpeedButton *effects[4] = {BoldButton, ItalicButton, UnderlineButton, StrikeOutButton};
  for (int i = 0; i < 4; ++i) {
    buttons_[i] = effects[i];
    if (!effects[i]) continue;
    effects[i]->SetAllowAllUp(true);
    effects[i]->SetUniqueGroupIndex(1);
    effects[i]->OnClick = [this, b = effects[i]](QObject *) { ApplyFormat(b); };
  }
  textColor_->SetButton(TextColorButton);
  backColor_->SetButton(BackColorButton);
  sizeBox_ = SizeBox;
  if (SizeBox) {
    SizeBox->setEditable(true);
    // The old entries go first, so a box that already has items does not list sizes twice. The
    // signals are connected after the filling, so these connections do not report it.
    SizeBox->clear();
    SizeBox->addItems(QString::fromLatin1(kRTFFontSizes).split(','));
    SizeBox->setEditText(Edit ? QString::number(Edit->font().pointSize()) : QStringLiteral("12"));
    connect(SizeBox, &QComboBox::activated, this, [this] { ApplyFormat(sizeBox_); });
    connect(SizeBox, &QComboBox::editTextChanged, this, [this] { CheckSize(sizeBox_); });
    SizeBox->installEventFilter(this);
    // The filter sits on the line edit as well as on the box, because in an editable box the
    // typing goes to the line edit.
    if (SizeBox->lineEdit()) SizeBox->lineEdit()->installEventFilter(this);
  }
  updating_ = false;
}

namespace {
bool IsWordCharacter(QChar ch) {
  return ch.isLetterOrNumber() || ch == u'_';
}
// True only with word characters on both sides: for "abcd" it holds at position 2 but not at 0 or
// 4.
bool InsideWord(const QTextDocument *document, int position) {
  return position > 0 && IsWordCharacter(document->characterAt(position - 1)) &&
         IsWordCharacter(document->characterAt(position));
}
}  // namespace

void TRTFPanel::ApplyToTarget(const std::function<void(QTextCharFormat &)> &Change) {
  // This cursor is a copy, so selecting the word below does not change the selection the user
  // sees.
  QTextCursor c = edit_->textCursor();
  // A caret at a word's edge formats only what is typed next, as the system's rich edit
  // does: taking the word there undid the bold of a word just typed when the user turned
  // bold off after it.
  if (!c.hasSelection() && InsideWord(edit_->document(), c.position()))
    c.select(QTextCursor::WordUnderCursor);
  if (!c.hasSelection()) {
    // Nothing to format yet: what is typed next takes the format.
    QTextCharFormat f = edit_->currentCharFormat();
    Change(f);
    edit_->setCurrentCharFormat(f);
    return;
  }
  // Fragment by fragment, so that a property can also be taken away.
  const int from = c.selectionStart(), to = c.selectionEnd();
  // All the pieces changed below become one undo step, although each is written through a cursor
  // of its own.
  c.beginEditBlock();
  // Each pass looks up the fragment at pos afresh, since the previous change may have split or
  // joined fragments. With "ab" bold and "cd" plain and a selection from 1 to 4, the passes cover
  // 1 to 2, then 2 to 4.
  for (int pos = from; pos < to;) {
    QTextCursor at(edit_->document());
    at.setPosition(pos);
    const QTextBlock block = at.block();
    int end = to;
    QTextCharFormat f;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment frag = it.fragment();
      if (pos >= frag.position() && pos < frag.position() + frag.length()) {
        end = std::min(to, frag.position() + frag.length());
        f = frag.charFormat();
        break;
      }
    }
    // No fragment holds a separator, so end can still be the far end of the selection only if the
    // lookup failed to narrow it.
    if (end <= pos) end = pos + 1;  // the block separator
    Change(f);
    QTextCursor part(edit_->document());
    part.setPosition(pos);
    part.setPosition(end, QTextCursor::KeepAnchor);
    part.setCharFormat(f);
    pos = end;
  }
  c.endEditBlock();
}

void TRTFPanel::ApplyFormat(QObject *Sender) {
  if (updating_ || !edit_) return;
  for (int i = 0; i < 4; ++i) {
    // The second test keeps a null Sender from matching a slot that has no button.
    if (Sender != buttons_[i] || !buttons_[i]) continue;
    const bool on = buttons_[i]->Down();
    ApplyToTarget([i, on](QTextCharFormat &f) { SetEffect(f, i, on); });
    return;
  }
  if (Sender == textColor_ || Sender == backColor_) {
    const bool text = Sender == textColor_;
    TChooseColor *chooser = text ? textColor_ : backColor_;
    const bool known = text ? textColorKnown_ : backColorKnown_;
    const TColor current = text ? textColorCurrent_ : backColorCurrent_;
    // Choosing the colour the selection already has takes it away.
    if (known && chooser->Color() == current) {
      ApplyAutoColor(Sender);
      return;
    }
    if (chooser->Color() == clNone) return;  // nothing chosen yet
    const QColor c = ColorToQColor(chooser->Color());
    ApplyToTarget([text, c](QTextCharFormat &f) {
      if (text)
        f.setForeground(c);
      else
        f.setBackground(c);
    });
    // Reading the format back records the new colour of a selection as its current one, so that
    // choosing it again takes it away.
    Refresh();
    return;
  }
  if (Sender == sizeBox_ && sizeBox_) {
    int size = 0;
    // A text that is no valid size changes nothing in the edit; CheckSize then marks the box.
    if (ParseSize(sizeBox_->currentText(), size)) {
      ApplyToTarget([size](QTextCharFormat &f) { f.setFontPointSize(size); });
    }
    CheckSize(sizeBox_);
  }
}

void TRTFPanel::ApplyAutoColor(QObject *Sender) {
  if (updating_ || !edit_) return;
  const bool text = Sender == textColor_;
  ApplyToTarget([text](QTextCharFormat &f) {
    if (text)
      f.clearForeground();
    else
      f.clearBackground();
  });
  Refresh();
}

void TRTFPanel::CheckSize(QObject *Sender) {
  if (Sender == sizeBox_ && sizeBox_) {
    const QString t = sizeBox_->currentText().trimmed();
    int size = 0;
    // An empty box is no error, because Refresh empties it when the selection mixes sizes.
    const bool ok = t.isEmpty() || ParseSize(t, size);
    sizeBox_->SetErrorBorder(ok ? kFrameNormal : kFrameError);
  } else if (Sender == edit_) {
    Refresh();
  }
}

void TRTFPanel::Refresh() {
  if (!edit_) return;
  const QTextCursor c = edit_->textCursor();
  const std::vector<QTextCharFormat> formats =
      FormatsInRange(edit_->document(), c.selectionStart(), c.selectionEnd());
  // Compares each format with the first, so a single format is uniform by itself.
  auto uniform = [&](auto get) {
    for (const QTextCharFormat &f : formats)
      if (get(f) != get(formats.front())) return false;
    return true;
  };
  updating_ = true;
  for (int i = 0; i < 4; ++i) {
    // A button is down only if the whole selection has the effect: one plain character among bold
    // ones leaves it up.
    const bool on = uniform([i](const QTextCharFormat &f) { return EffectOf(f, i); }) &&
                    EffectOf(formats.front(), i);
    if (buttons_[i]) buttons_[i]->SetDown(on);
  }
  if (sizeBox_) {
    const QFont base = edit_->document()->defaultFont();
    const bool same = uniform([&](const QTextCharFormat &f) { return PointSize(f, base); });
    sizeBox_->setEditText(same ? QString::number(PointSize(formats.front(), base)) : QString());
    // Setting the text runs CheckSize, which would mark a size such as 10.5 from the document as
    // an error. The border is therefore reset afterwards.
    sizeBox_->SetErrorBorder(kFrameNormal);
  }
  auto colourOf = [](const QTextCharFormat &f, bool text) -> TColor {
    const auto prop = text ? QTextFormat::ForegroundBrush : QTextFormat::BackgroundBrush;
    if (!f.hasProperty(prop)) return clNone;
    return QColorToColor((text ? f.foreground() : f.background()).color());
  };
  for (bool text : {true, false}) {
    const bool same = uniform([&](const QTextCharFormat &f) { return colourOf(f, text); });
    // A mixed selection and one without a colour both give clNone, so the colour counts as not
    // known and ApplyFormat will not take a choice for a repeated one.
    const TColor colour = same ? colourOf(formats.front(), text) : clNone;
    (text ? textColorKnown_ : backColorKnown_) = colour != clNone;
    (text ? textColorCurrent_ : backColorCurrent_) = colour;
    (text ? textColor_ : backColor_)->SetColor(colour);
  }
  updating_ = false;
}

bool TRTFPanel::eventFilter(QObject *Watched, QEvent *Event) {
  // A box being destroyed still sends its last events here (its line edit going, its own
  // destruction) while only its QWidget part is left: nothing of the box is touched, not
  // even through the pointer, before an event that only a whole widget gets.
  if (Event->type() != QEvent::KeyPress) return QObject::eventFilter(Watched, Event);
  const bool fromBox = sizeBox_ && (Watched == sizeBox_ || Watched == sizeBox_->lineEdit());
  if (fromBox) {
    const int key = static_cast<QKeyEvent *>(Event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      // Enter applies the typed size, and returning true keeps the key from the box's own
      // handling.
      ApplyFormat(sizeBox_);
      return true;
    }
    if (key == Qt::Key_Escape) {
      // Escape drops what was typed by showing the selection's size again, then returns the focus
      // to the edit.
      Refresh();
      if (edit_ && edit_->isEnabled()) edit_->setFocus(Qt::OtherFocusReason);
      return true;
    }
  }
  return QObject::eventFilter(Watched, Event);
}
