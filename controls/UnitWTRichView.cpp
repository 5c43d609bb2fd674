// Rich views and the shared document routines.
#include "controls/UnitWTRichView.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextLayout>
#include <QToolTip>

#include "controls/UnitImageList.h"
#include "controls/UnitRVStyle.h"
#include "controls/UnitSmiles.h"

namespace {

constexpr int kLineScrollStep = 12;

// The fragment of the document that holds the whole range [start, end), if one does.
bool FragmentHolding(const QTextDocument *document, int start, int end, QTextFragment &found) {
  // Only the paragraph that contains start is searched. A fragment lies within one block, so a
  // range that runs into the next paragraph is never held by one.
  const QTextBlock block = document->findBlock(start);
  for (auto it = block.begin(); !it.atEnd(); ++it) {
    const QTextFragment fragment = it.fragment();
    // The end is exclusive: a fragment at position 10 with length 5 holds the range 12 to 15, but
    // not 12 to 16.
    if (fragment.position() <= start && end <= fragment.position() + fragment.length()) {
      found = fragment;
      return true;
    }
  }
  return false;
}

}  // namespace

// ---- TWTRichView

TWTRichView::TWTRichView(QWidget *parent)
    : QTextBrowser(parent), style_(nullptr), ownStyle_(std::make_unique<TRVStyle>()) {
  // Must come before the next line, which hands the style pointer to the document flow.
  style_ = ownStyle_.get();
  rvData_ = std::make_unique<TCustomRVData>(document(), style_);
  // The browser must not navigate by itself. Link clicks are recognised in mouseReleaseEvent and
  // leave through OnJump.
  setOpenLinks(false);
  setOpenExternalLinks(false);
  // Nothing here is edited by hand, and an undo history would otherwise grow with each appended
  // item.
  setUndoRedoEnabled(false);
  document()->setUndoRedoEnabled(false);
  SetMargins(1, 1, 1, 3);
  verticalScrollBar()->setSingleStep(kLineScrollStep);
  viewport()->setMouseTracking(true);
  // Appended or rewrapped text changes the scroll range. A pinned view follows the new maximum
  // here, so code that appends need not scroll.
  connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int maximum) {
    if (pinnedToEnd_) verticalScrollBar()->setValue(maximum);
  });
  // This signal comes from actions on the bar, not from setValue(), so scrolling done by the
  // program does not count as the user's decision.
  connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this](int) { UserScrolled(); });
}

TWTRichView::~TWTRichView() = default;

void TWTRichView::SetStyle(TRVStyle *style) {
  if (!style) {
    // Null goes back to the view's own sheet, which is kept for the view's whole life, so style_
    // is never null.
    style = ownStyle_.get();
  }
  if (style_ == style) return;
  style_ = style;
  rvData_->SetStyle(style);
}

void TWTRichView::ScrollToEnd() {
  // Where CanPin() is false the call does nothing at all; the view is not even scrolled once.
  if (!CanPin()) return;
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
  pinnedToEnd_ = true;
}

void TWTRichView::UserScrolled() {
  // The user decides: away from the end unpins, back at the very end pins again.
  QMetaObject::invokeMethod(
      this,
      [this] {
        // The bar is read from the event loop because actionTriggered arrives before the bar has
        // taken its new value.
        QScrollBar *bar = verticalScrollBar();
        // With a maximum of 500, a value of 500 pins and 499 unpins. A maximum of 0 means there is
        // nothing to scroll and leaves the view unpinned.
        pinnedToEnd_ = CanPin() && bar->maximum() > 0 && bar->value() >= bar->maximum();
      },
      Qt::QueuedConnection);
}

void TWTRichView::Clear() {
  rvData_->Clear();
  QTextFrameFormat frame = document()->rootFrame()->frameFormat();
  SetMargins(static_cast<int>(frame.leftMargin()), static_cast<int>(frame.topMargin()),
             static_cast<int>(frame.rightMargin()), bottomMargin_);
  // The link belonged to the removed text; GetSelectedItemLink() would go on returning it.
  hoverLink_.clear();
}

void TWTRichView::SetMargins(int left, int top, int right, int bottom) {
  // Kept apart from the frame format because UpdateHeight() adds it below the last visible line.
  bottomMargin_ = bottom;
  QTextFrameFormat frame = document()->rootFrame()->frameFormat();
  // setMargin() writes all four sides, so it has to come before the single margins or it would
  // wipe them.
  frame.setMargin(0);
  frame.setPadding(0);
  frame.setLeftMargin(left);
  frame.setTopMargin(top);
  frame.setRightMargin(right);
  frame.setBottomMargin(bottom);
  document()->rootFrame()->setFrameFormat(frame);
}

void TWTRichView::Format() {
  QTextCursor cursor(document());
  // One edit block joins the format changes, so the document is not laid out again after each of
  // them.
  cursor.beginEditBlock();
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
    const QTextBlockFormat blockFormat = block.blockFormat();
    if (blockFormat.hasProperty(kRVParaNoProperty)) {
      cursor.setPosition(block.position());
      cursor.setBlockFormat(style_->BlockFormat(blockFormat.intProperty(kRVParaNoProperty)));
    }
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      const QTextCharFormat old = fragment.charFormat();
      // A picture's format also carries its image, which a text format from the style sheet would
      // replace. Text without a style number keeps its look.
      if (old.isImageFormat() || !old.hasProperty(kRVStyleNoProperty)) continue;
      // setCharFormat() replaces the whole format, so whatever is not part of the look has to be
      // carried over from the old one: the anchor, its address and tag, without which the link is
      // dead, and the anchor names that GoToCheckpoint() searches for.
      QTextCharFormat format = style_->CharFormat(old.intProperty(kRVStyleNoProperty));
      if (old.isAnchor()) {
        format.setAnchor(true);
        format.setAnchorHref(old.anchorHref());
        format.setProperty(kRVItemTagProperty, old.property(kRVItemTagProperty));
      }
      if (!old.anchorNames().isEmpty()) format.setAnchorNames(old.anchorNames());
      cursor.setPosition(fragment.position());
      cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
      cursor.setCharFormat(format);
    }
  }
  cursor.endEditBlock();
}

QString TWTRichView::SelectedText() const {
  const QTextCursor cursor = textCursor();
  if (!cursor.hasSelection()) return QString();
  return DocumentRangeText(document(), cursor.selectionStart(), cursor.selectionEnd(),
                           PictureItemText, QStringLiteral("\n"));
}

QMimeData *TWTRichView::createMimeDataFromSelection() const {
  auto *data = new QMimeData;  // the caller takes it
  // Only plain text is offered, so no formatting travels with a copy.
  data->setText(SelectedText());
  return data;
}

void TWTRichView::resizeEvent(QResizeEvent *event) {
  QTextBrowser::resizeEvent(event);
  // A new size can rewrap the text and move the end, so a pinned view goes there again.
  if (pinnedToEnd_) ScrollToEnd();
}

void TWTRichView::wheelEvent(QWheelEvent *event) {
  QTextBrowser::wheelEvent(event);
  UserScrolled();
}

void TWTRichView::keyPressEvent(QKeyEvent *event) {
  QTextBrowser::keyPressEvent(event);
  switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
      UserScrolled();
      break;
    default:
      break;
  }
}

void TWTRichView::mouseMoveEvent(QMouseEvent *event) {
  QTextBrowser::mouseMoveEvent(event);
  const QString link = anchorAt(event->position().toPoint());
  // Moves within the same link stop here, so the tooltip is touched only when the link changes.
  if (link == hoverLink_) return;
  hoverLink_ = link;
  // A link shows where it goes before it is followed.
  if (link.isEmpty()) {
    QToolTip::hideText();
  } else {
    QToolTip::showText(event->globalPosition().toPoint(), link, viewport());
  }
}

void TWTRichView::leaveEvent(QEvent *event) {
  QTextBrowser::leaveEvent(event);
  hoverLink_.clear();
}

void TWTRichView::mousePressEvent(QMouseEvent *event) {
  pressedLink_ =
      event->button() == Qt::LeftButton ? anchorAt(event->position().toPoint()) : QString();
  pressedAt_ = event->position().toPoint();
  // A right click refreshes the hover link, so that a menu command asking GetSelectedItemLink()
  // without a selection gets the link under the click.
  if (event->button() == Qt::RightButton) {
    hoverLink_ = anchorAt(event->position().toPoint());
  }
  QTextBrowser::mousePressEvent(event);
}

void TWTRichView::mouseReleaseEvent(QMouseEvent *event) {
  QTextBrowser::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton || pressedLink_.isEmpty()) return;
  const QString link = anchorAt(event->position().toPoint());
  // Tells a click from selecting text that starts on a link. With a drag distance of 10, a move of
  // 6 across and 5 down adds up to 11 and counts as a drag.
  const bool dragged = (event->position().toPoint() - pressedAt_).manhattanLength() >=
                       QApplication::startDragDistance();
  pressedLink_.clear();
  if (link.isEmpty() || dragged) return;
  if (OnJump) OnJump(this, link);
}

// ---- TWTRichViewAutoHeight

TWTRichViewAutoHeight::TWTRichViewAutoHeight(QWidget *parent) : TWTRichView(parent) {
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void TWTRichViewAutoHeight::SetMaxLines(int n) {
  if (n <= 0 || n == maxLines_) return;
  maxLines_ = n;
  UpdateHeight();
}

int TWTRichViewAutoHeight::LineCount() const {
  if (RVData()->IsEmpty()) return 1;
  document()->documentLayout()->documentSize();  // lays the whole document out
  int lines = 0;
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
    // A block without laid-out lines still counts as one line.
    lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
  }
  return lines;
}

void TWTRichViewAutoHeight::UpdateHeight() {
  const int frame = 2 * frameWidth();
  if (RVData()->IsEmpty()) {
    setFixedHeight(frame);
    return;
  }
  const int lines = LineCount();
  // Set before the measuring below, since a visible bar takes width from the text and can rewrap
  // it.
  setVerticalScrollBarPolicy(lines > maxLines_ ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  if (lines <= maxLines_) verticalScrollBar()->setValue(0);
  QAbstractTextDocumentLayout *layout = document()->documentLayout();
  int counted = 0;
  qreal bottom = -1;
  for (QTextBlock block = document()->begin(); block.isValid() && counted < maxLines_;
       block = block.next()) {
    const QRectF blockRect = layout->blockBoundingRect(block);
    const QTextLayout *lines = block.layout();
    const int lineCount = lines ? lines->lineCount() : 0;
    for (int i = 0; i < lineCount && counted < maxLines_; ++i, ++counted) {
      const QRectF line = lines->lineAt(i).rect();
      // Line rectangles are relative to their block: a line ending at 15 in a block that starts at
      // 20 gives a bottom of 35.
      bottom = std::max(bottom, blockRect.top() + line.bottom());
    }
  }
  // Rounded up so the last line is not cut: a bottom of 35.2 and a margin of 3 give 39. A bottom
  // still at -1 means no line was measured.
  const int needed = bottom < 0 ? 0 : static_cast<int>(std::ceil(bottom)) + BottomMargin();
  // Setting the height causes another resizeEvent; skipping an unchanged height ends that cycle.
  if (height() != needed + frame) setFixedHeight(needed + frame);
}

void TWTRichViewAutoHeight::resizeEvent(QResizeEvent *event) {
  TWTRichView::resizeEvent(event);
  // The fit waits for the event loop, so the height is not changed inside the resize itself, and
  // fitQueued_ merges a burst of resizes into one fit.
  if (autoFit_ && !fitQueued_) {
    fitQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          fitQueued_ = false;
          UpdateHeight();
        },
        Qt::QueuedConnection);
  }
}

void TWTRichViewAutoHeight::focusOutEvent(QFocusEvent *event) {
  viewport()->update();
  TWTRichView::focusOutEvent(event);
}

// ---- document routines

void ResolveParaNo(const TCustomRVData *target, bool newParagraph, int &paraNo, int &itemPara) {
  const bool empty = !target || target->IsEmpty();
  const int last = empty ? 0 : target->LastParaNo();
  if (paraNo < 0) paraNo = last;
  itemPara = paraNo;
  // Example: the last item has style 2. A paraNo of -1 gives itemPara 2 and paraNo -1, so the
  // paragraph goes on; a paraNo of 3 stays 3 and starts a new one. In an empty flow paraNo never
  // ends as -1.
  if (!newParagraph && !empty && paraNo == last) paraNo = -1;
}

void AddSmileBullet(TCustomRVData *target, int imageIndex, const TImageList *imageList,
                    bool newParagraph, int paraNo, const QString &code, const QString &imageName) {
  if (!target) return;
  int itemPara = 0;
  ResolveParaNo(target, newParagraph, paraNo, itemPara);
  // A missing list is treated like a frame outside it, so the reader still sees the code, in text
  // style 0.
  if (!imageList || imageIndex < 0 || imageIndex >= imageList->Count()) {
    target->AddTextItem(code, 0, paraNo);
    return;
  }
  target->AddPictureItem(imageName.isEmpty() ? SmileImageName(imageList, imageIndex) : imageName,
                         imageList->Image(imageIndex), code, paraNo);
}

QString GetItemLinkTarget(const QTextCharFormat &format, const QString &itemText) {
  if (!format.isAnchor()) return QString();
  QString target = format.stringProperty(kRVItemTagProperty);
  if (target.isEmpty()) target = format.anchorHref();
  return target.isEmpty() ? itemText : target;
}

QString GetSelectedItemLink(const TWTRichView *view) {
  if (!view) return QString();
  const QTextCursor cursor = view->textCursor();
  if (!cursor.hasSelection()) return view->HoverLink();
  QTextFragment fragment;
  // A selection that reaches from a link into the differently formatted text beside it fits no
  // single fragment and gives no link.
  if (!FragmentHolding(view->document(), cursor.selectionStart(), cursor.selectionEnd(),
                       fragment)) {
    return QString();
  }
  return GetItemLinkTarget(fragment.charFormat(), fragment.text());
}

bool GoToCheckpoint(TWTRichView *view, const QString &name) {
  if (!view) return false;
  QTextDocument *document = view->document();
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!fragment.charFormat().anchorNames().contains(name)) continue;
      QTextCursor cursor(document);
      cursor.setPosition(fragment.position());
      QScrollBar *bar = view->verticalScrollBar();
      // cursorRect() is relative to the viewport, so it is added to the current scroll value:
      // scrolled to 300 with the checkpoint 120 below the top, the bar goes to 420. The bar limits
      // the value, so a checkpoint near the end may stop lower.
      bar->setValue(bar->value() + view->cursorRect(cursor).top());
      return true;
    }
  }
  return false;
}
