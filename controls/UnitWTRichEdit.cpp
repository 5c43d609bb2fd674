// The message input.
#include "controls/UnitWTRichEdit.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <memory>

#include "controls/UnitBBCodeEx.h"
#include "controls/UnitDrawHelpers.h"
#include "controls/UnitRVData.h"
#include "controls/UnitShellLinks.h"
#include "core/UnitErrorGuard.h"
#include "core/base/UnitStrUtils.h"

namespace {

// Marks the addresses of the text as links; the marks are not part of the text.
class TLinkHighlighter : public QSyntaxHighlighter {
 public:
  explicit TLinkHighlighter(QTextDocument *document) : QSyntaxHighlighter(document) {}

 protected:
  // Qt calls this for a paragraph whenever its text changes. NextLinkWord moves position forward
  // through the paragraph, and end lies just past the word. LinkAt scans the same way, so what is
  // coloured is also what can be clicked.
  void highlightBlock(const QString &text) override {
    QTextCharFormat link;
    link.setForeground(QColor(Qt::blue));
    link.setFontUnderline(true);
    qsizetype position = 0, start = 0, end = 0;
    bool bracketed = false;
    while (NextLinkWord(text, position, start, end, bracketed)) {
      if (IsLinkWord(QStringView(text).mid(start, end - start))) {
        setFormat(static_cast<int>(start), static_cast<int>(end - start), link);
      }
    }
  }
};

}  // namespace

TWTRichEdit::TWTRichEdit(QWidget *parent) : QTextEdit(parent) {
  // Without tracking, move events arrive only while a button is held, and the hand cursor over
  // links would not appear.
  viewport()->setMouseTracking(true);
}

TWTRichEdit::~TWTRichEdit() = default;

void TWTRichEdit::SetAutoUrlDetect(bool on) {
  if (on == AutoUrlDetect()) return;
  if (on) {
    highlighter_ = new TLinkHighlighter(document());  // the document owns it
  } else {
    // Destroying the highlighter also removes its formats from the document. The pointer serves as
    // the switch for LinkAt, so it must be null afterwards.
    delete highlighter_;
    highlighter_ = nullptr;
  }
}

// Works within the one paragraph that holds position and returns document positions; start and end
// are left alone on failure. In a paragraph starting at 100, a link word from 5 to 12 is hit by
// 105 to 111 and reported as 105 and 112.
bool TWTRichEdit::LinkAt(int position, int &start, int &end) const {
  if (!highlighter_) return false;
  const QTextBlock block = document()->findBlock(position);
  if (!block.isValid()) return false;
  const QString text = block.text();
  const qsizetype offset = position - block.position();
  qsizetype scan = 0, wordStart = 0, wordEnd = 0;
  bool bracketed = false;
  while (NextLinkWord(text, scan, wordStart, wordEnd, bracketed)) {
    // Words come from left to right, so once one starts beyond the offset no later one can contain
    // it.
    if (wordStart > offset) break;
    if (offset < wordEnd && IsLinkWord(QStringView(text).mid(wordStart, wordEnd - wordStart))) {
      start = block.position() + static_cast<int>(wordStart);
      end = block.position() + static_cast<int>(wordEnd);
      return true;
    }
  }
  return false;
}

void TWTRichEdit::OpenLinkText() {
  bool handled = false;
  if (OnLinkClick) OnLinkClick(this, handled);
  if (!handled) ShellOpenLink(LinkWordTarget(linkText_));
}

QString TWTRichEdit::SelectedPlainText() const {
  const QTextCursor cursor = textCursor();
  return DocumentRangeText(document(), cursor.selectionStart(), cursor.selectionEnd(),
                           PictureItemText, QStringLiteral("\n"));
}

void TWTRichEdit::Copy() {
  bool handled = false;
  if (OnCopy) OnCopy(this, handled);
  if (handled) return;
  if (plainTextClipboard_) {
    const QString text = SelectedPlainText();
    // An empty selection leaves the clipboard as it was.
    if (!text.isEmpty()) SetClipboardText(text);
    return;
  }
  copy();
}

void TWTRichEdit::Paste() {
  if (isReadOnly()) return;
  bool handled = false;
  if (OnPaste) OnPaste(this, handled);
  if (handled) return;
  if (plainTextClipboard_) {
    QString text;
    GetClipboardText(text);
    ReplaceSelection(text);
    return;
  }
  paste();
}

// Inserting replaces whatever is selected, and the edit block makes it a single undo step.
// Carriage returns are dropped so that a CR LF pair yields one paragraph break. The cursor is a
// copy, so it has to be set back to move the caret.
void TWTRichEdit::ReplaceSelection(const QString &text) {
  QTextCursor cursor = textCursor();
  cursor.beginEditBlock();
  cursor.insertText(QString(text).remove(u'\r'));
  cursor.endEditBlock();
  setTextCursor(cursor);
}

bool TWTRichEdit::RepairLayout() {
  QTextCursor cursor = textCursor();
  const bool selected = cursor.hasSelection();
  const QString text = selected ? SelectedPlainText() : toPlainText();
  QString result;
  if (!SwapKeyboardLayoutW(text, result, GuessTextLayout(text))) return false;
  // What cannot be written in the code page is lost on the wire anyway.
  result = AnsiToWide1251(WideToAnsi1251(result));
  // The whole document is selected only after the conversion has succeeded, so a failed attempt
  // leaves the caret in place.
  if (!selected) {
    cursor.select(QTextCursor::Document);
    setTextCursor(cursor);
  }
  ReplaceSelection(result);
  return true;
}

void TWTRichEdit::keyPressEvent(QKeyEvent *event) {
  // Masking drops flags such as the keypad one, so Insert on the numeric pad works too. The
  // comparisons are exact: Ctrl+Shift+V is not taken here and goes to QTextEdit.
  const Qt::KeyboardModifiers modifiers =
      event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  const int key = event->key();
  if (modifiers == Qt::ShiftModifier && key == Qt::Key_Insert) {
    if (!isReadOnly()) {
      Paste();
      return;
    }
  } else if (modifiers == Qt::ControlModifier) {
    if (key == Qt::Key_Insert || key == Qt::Key_C) {
      Copy();
      return;
    }
    if (key == Qt::Key_V && !isReadOnly()) {
      Paste();
      return;
    }
    // The key counts as used only if the text was converted; otherwise QTextEdit receives it.
    if (key == Qt::Key_R && !isReadOnly() && RepairLayout()) return;
  }
  QTextEdit::keyPressEvent(event);
}

void TWTRichEdit::mousePressEvent(QMouseEvent *event) {
  if (event->button() == Qt::RightButton) {
    // The caret stays where it was; the context menu still opens.
    linkText_.clear();
    event->accept();
    return;
  }
  // The base class runs first to place the caret. Only a plain left click on a link goes further;
  // a modifier key leaves the click to ordinary editing.
  QTextEdit::mousePressEvent(event);
  int start = 0, end = 0;
  if (event->button() != Qt::LeftButton || event->modifiers() != Qt::NoModifier ||
      !LinkAt(cursorForPosition(event->position().toPoint()).position(), start, end)) {
    return;
  }
  // The text is copied now because the document may change before the queued call runs.
  linkText_ = DocumentRangeText(document(), start, end, PictureItemText, QStringLiteral(" "));
  linkStart_ = start;
  linkEnd_ = end;
  QTextCursor caret = textCursor();
  caret.clearSelection();
  setTextCursor(caret);
  // Opened once the click is over, so that the press does not land in another window.
  QMetaObject::invokeMethod(
      this,
      [this] {
        // A right press in between clears linkText_ and so cancels the opening. With this as the
        // context object, Qt drops the call if the control is destroyed first.
        if (!linkText_.isEmpty())
          GuardBoundary("TWTRichEdit.OpenLinkText", [this] { OpenLinkText(); });
        linkText_.clear();
        linkStart_ = linkEnd_ = 0;
      },
      Qt::QueuedConnection);
}

void TWTRichEdit::mouseMoveEvent(QMouseEvent *event) {
  QTextEdit::mouseMoveEvent(event);
  int start = 0, end = 0;
  const bool overLink = LinkAt(cursorForPosition(event->position().toPoint()).position(), start,
                               end);
  // Set on the viewport, the child widget that actually lies under the mouse.
  viewport()->setCursor(overLink ? Qt::PointingHandCursor : Qt::IBeamCursor);
}

QMimeData *TWTRichEdit::createMimeDataFromSelection() const {
  // Qt's own data fills its text in late, from the pictures' placeholders: take its
  // formatted part and give the text with smiley codes.
  const std::unique_ptr<QMimeData> own(QTextEdit::createMimeDataFromSelection());
  auto *data = new QMimeData;  // the caller takes it
  if (own && own->hasHtml()) data->setHtml(own->html());
  data->setText(SelectedPlainText());
  return data;
}

// Qt brings both its own paste and dropped data here. In plain mode any text offered is inserted
// without its formatting; data without text takes the normal route.
void TWTRichEdit::insertFromMimeData(const QMimeData *source) {
  if (plainTextClipboard_ && source && source->hasText()) {
    ReplaceSelection(source->text());
    return;
  }
  QTextEdit::insertFromMimeData(source);
}
