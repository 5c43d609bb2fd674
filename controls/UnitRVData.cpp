// Appending items to a flow of a rich view's document.
#include "controls/UnitRVData.h"

#include <QImage>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QUrl>
#include <algorithm>

#include "controls/UnitRVStyle.h"

namespace {

// Link and picture formats kept: a message's addresses and smileys are few and repeat.
constexpr std::size_t kKeptFormats = 16;

// Qt breaks paragraphs at these; an item never does.
bool IsLineBreak(QChar c) {
  const char16_t u = c.unicode();
  return u == u'\r' || u == u'\n' || u == 0x2029 || u == 0x2028;
}

// The text as the document is to hold it. Without line breaks it is the caller's own
// characters, not copied: QTextCursor::insertText copies them into the document and
// keeps nothing of the string, so it must not outlive that call.
QString ItemText(QStringView text) {
  if (std::none_of(text.begin(), text.end(), IsLineBreak)) {
    return QString::fromRawData(text.data(), text.size());
  }
  // Breaks are replaced one for one, so the length stays the same: "a\r\nb" becomes "a", two
  // blanks and "b".
  QString result = text.toString();
  for (QChar &c : result) {
    if (IsLineBreak(c)) c = QLatin1Char(' ');
  }
  return result;
}

}  // namespace

// The cursor begins at the start of the document; StartItem moves it to the end before the first
// insert.
TCustomRVData::TCustomRVData(QTextDocument *document, TRVStyle *style)
    : document_(document), style_(style), cursor_(document) {}

// With a null document the appending methods of this class return without effect, so a derived
// target has to override those it wants to receive.
TCustomRVData::TCustomRVData(TRVStyle *style) : document_(nullptr), style_(style) {}

TCustomRVData::TCustomRVData(QTextDocument *document, TRVStyle *style, const QTextTableCell &cell)
    : document_(document), style_(style), cell_(cell), inCell_(true), cursor_(document) {}

// Needs a document; IsEmpty and LastParaNo test for one before they ask for blocks.
QTextBlock TCustomRVData::FirstBlock() const {
  return inCell_ ? cell_.firstCursorPosition().block() : document_->firstBlock();
}

QTextBlock TCustomRVData::LastBlock() const {
  return inCell_ ? cell_.lastCursorPosition().block() : document_->lastBlock();
}

bool TCustomRVData::StateKnown() const {
  // The length of the whole document says nothing about one cell, so a cell flow looks at its
  // blocks each time.
  if (inCell_ || !document_) return false;
  return stateTrusted_ || (knownLength_ >= 0 && knownLength_ == document_->characterCount());
}

void TCustomRVData::Appended() {
  // Asking the document its length walks its piece table: inside an update that is
  // left to the update's end.
  if (updateDepth_ > 0 && !inCell_) {
    stateTrusted_ = true;
  } else {
    knownLength_ = document_->characterCount();
  }
}

bool TCustomRVData::IsEmpty() const {
  if (!document_) return true;
  if (StateKnown()) return false;
  const QTextBlock first = FirstBlock();
  // A block's length includes its separator, so an empty block has length 1. The property tells an
  // untouched block from one taken by an item with empty text: after such an item in paragraph
  // style 2, the flow is not empty and the next item with style 0 opens a second paragraph.
  return first == LastBlock() && first.length() <= 1 &&
         !first.blockFormat().hasProperty(kRVParaNoProperty);
}

int TCustomRVData::LastParaNo() const {
  if (!document_) return 0;
  if (StateKnown()) return knownLastPara_;
  if (IsEmpty()) return 0;
  return LastBlock().blockFormat().intProperty(kRVParaNoProperty);
}

// Puts the cursor at the flow's end and opens a paragraph if one is due. On an empty flow, items
// with paraNo 2, -1 and 0 make two paragraphs: the first takes the existing block with style 2,
// the second continues it, the third starts a block with style 0. Callers must finish with
// Appended, which makes the record valid again.
QTextCursor &TCustomRVData::StartItem(int paraNo) {
  // Whatever changed the document behind the flow's back may have cleared its pictures.
  if (!StateKnown()) addedImages_.clear();
  if (inCell_) {
    // The end of the cell is asked for each time, since it shifts with whatever is inserted in or
    // before the cell.
    cursor_.setPosition(cell_.lastCursorPosition().position());
  } else if (!stateTrusted_ && !cursor_.atEnd()) {
    // The flow's cursor stays at the end after every append; it moves only when
    // something else changed the document since.
    cursor_.movePosition(QTextCursor::End);
  }
  if (IsEmpty()) {
    knownLastPara_ = paraNo < 0 ? 0 : paraNo;
    cursor_.setBlockFormat(style_->BlockFormat(knownLastPara_));
  } else if (paraNo >= 0) {
    knownLastPara_ = paraNo;
    cursor_.insertBlock(style_->BlockFormat(paraNo));
  } else {
    // Recorded even though no block is added, because LastParaNo returns this value once the state
    // is known.
    knownLastPara_ = LastParaNo();
  }
  return cursor_;
}

// Writes into the format it is given, so callers pass a copy and never a kept format. The names
// are then dropped, so that only one item carries them.
void TCustomRVData::TakeCheckpoints(QTextCharFormat &format) {
  if (pendingCheckpoints_.isEmpty()) return;
  format.setAnchorNames(pendingCheckpoints_);
  pendingCheckpoints_.clear();
}

void TCustomRVData::AddTextItem(const QString &text, int styleNo, int paraNo, const QString &tag) {
  InsertTextItem(text, styleNo, paraNo, tag);
}

void TCustomRVData::AddTextItemView(QStringView text, int styleNo, int paraNo, const QString &tag) {
  if (document_) {
    // With a document this does not go through AddTextItem, so overriding AddTextItem alone does
    // not catch items added as views.
    InsertTextItem(text, styleNo, paraNo, tag);
  } else {
    AddTextItem(text.toString(), styleNo, paraNo, tag);
  }
}

void TCustomRVData::InsertTextItem(QStringView text, int styleNo, int paraNo, const QString &tag) {
  if (!document_ || !style_) return;
  QTextCursor &cursor = StartItem(paraNo);
  // An empty text has still started its paragraph above. Waiting checkpoints stay for the next
  // item that inserts something.
  if (!text.isEmpty()) {
    if (tag.isEmpty() && pendingCheckpoints_.isEmpty()) {
      // the style's own format, as it is
      cursor.insertText(ItemText(text), style_->CharFormat(styleNo));
    } else if (pendingCheckpoints_.isEmpty()) {
      cursor.insertText(ItemText(text), LinkFormat(styleNo, tag));
    } else {
      // A copy, because the checkpoint names belong to this item only and must not stay in the
      // format that later items share.
      QTextCharFormat format =
          tag.isEmpty() ? style_->CharFormat(styleNo) : LinkFormat(styleNo, tag);
      TakeCheckpoints(format);
      cursor.insertText(ItemText(text), format);
    }
  }
  Appended();
}

void TCustomRVData::AddPictureItem(const QString &imageName, const QImage &image,
                                   const QString &itemText, int paraNo, const QVariant &userValue) {
  if (!document_ || !style_) return;
  QTextCursor &cursor = StartItem(paraNo);
  // Pictures repeat (smileys): each goes into the document's resources once while the
  // flow knows the document.
  const auto added = addedImages_.constFind(imageName);
  // The image's key is compared as well as the name, so a different image under a known name
  // replaces the resource.
  if (added == addedImages_.constEnd() || added.value() != image.cacheKey()) {
    document_->addResource(QTextDocument::ImageResource, QUrl(imageName), image);
    addedImages_.insert(imageName, image.cacheKey());
  }
  if (!userValue.isValid() && pendingCheckpoints_.isEmpty()) {
    cursor.insertImage(PictureFormat(imageName, image, itemText));
  } else {
    // The user value and checkpoints go into a copy, which leaves the kept format fit for the next
    // picture of the same kind.
    QTextImageFormat format = PictureFormat(imageName, image, itemText);
    if (userValue.isValid()) format.setProperty(kRVUserValueProperty, userValue);
    TakeCheckpoints(format);
    cursor.insertImage(format);
  }
  Appended();
}

void TCustomRVData::ForgetFormatsOfOtherSheets() {
  // Called before every lookup of a kept format. SetStyle nulls formatsSheet_, so a newly set
  // sheet never matches here, even at the address of the former one.
  if (formatsSheet_ == style_ && formatsChangeCount_ == style_->ChangeCount()) return;
  linkFormats_.clear();
  pictureFormats_.clear();
  formatsSheet_ = style_;
  formatsChangeCount_ = style_->ChangeCount();
}

// The reference points into linkFormats_ and holds only until the next call, which may erase or
// add entries.
const QTextCharFormat &TCustomRVData::LinkFormat(int styleNo, const QString &tag) {
  ForgetFormatsOfOtherSheets();
  for (const TLinkFormat &known : linkFormats_) {
    if (known.styleNo == styleNo && known.tag == tag) return known.format;
  }
  // With 16 formats kept, a 17th pushes out the one added first; being found again does not move
  // an entry back.
  if (linkFormats_.size() >= kKeptFormats) linkFormats_.erase(linkFormats_.begin());
  QTextCharFormat format = style_->CharFormat(styleNo);
  format.setAnchor(true);
  format.setAnchorHref(tag);
  format.setProperty(kRVItemTagProperty, tag);
  linkFormats_.push_back({styleNo, tag, format});
  return linkFormats_.back().format;
}

const QTextImageFormat &TCustomRVData::PictureFormat(const QString &imageName, const QImage &image,
                                                     const QString &itemText) {
  ForgetFormatsOfOtherSheets();
  // A null image is kept under -1 by -1 and its format gets no size. Size is part of the match, so
  // one name with two sizes has two formats.
  const int width = image.isNull() ? -1 : image.width();
  const int height = image.isNull() ? -1 : image.height();
  for (const TPictureFormat &known : pictureFormats_) {
    if (known.width == width && known.height == height && known.imageName == imageName &&
        known.itemText == itemText) {
      return known.format;
    }
  }
  if (pictureFormats_.size() >= kKeptFormats) pictureFormats_.erase(pictureFormats_.begin());
  QTextImageFormat format;
  format.setName(imageName);
  if (!image.isNull()) {
    format.setWidth(width);
    format.setHeight(height);
  }
  format.setProperty(kRVItemTextProperty, itemText);
  pictureFormats_.push_back({imageName, itemText, width, height, format});
  return pictureFormats_.back().format;
}

void TCustomRVData::AddNamedCheckpoint(const QString &name) {
  // Names gather until an item takes them: two calls before one item put both names on it.
  pendingCheckpoints_.append(name);
}

void TCustomRVData::Clear() {
  // The record and the picture list describe content that is about to go, so they are reset with
  // it. The kept link and picture formats depend on the style sheet alone and stay.
  pendingCheckpoints_.clear();
  addedImages_.clear();
  knownLength_ = -1;
  stateTrusted_ = false;
  if (!document_) return;
  if (inCell_) {
    QTextCursor cursor = cell_.firstCursorPosition();
    cursor.setPosition(cell_.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    // Removing the text leaves one block that still has its paragraph number; without this reset
    // IsEmpty would take the cell for a filled one.
    cursor.setBlockFormat(QTextBlockFormat());
  } else {
    document_->clear();
  }
}

void TCustomRVData::BeginUpdate() {
  // Updates nest, and only the outermost pair opens and closes the edit block.
  if (updateDepth_++ == 0 && document_) cursor_.beginEditBlock();
}

void TCustomRVData::EndUpdate() {
  // A call without a matching BeginUpdate is ignored and does not take the depth below 0.
  if (updateDepth_ > 0 && --updateDepth_ == 0 && document_) {
    cursor_.endEditBlock();
    // The length put off by Appended is read once here. Without an append in the update, the
    // earlier record stays as it was.
    if (stateTrusted_) knownLength_ = document_->characterCount();
    stateTrusted_ = false;
  }
}

QString DocumentRangeText(const QTextDocument *document, int start, int end,
                          const std::function<QString(const QTextImageFormat &)> &objectText,
                          const QString &lineBreak) {
  // An end at or before start gives an empty text. When the range holds a picture, objectText must
  // be callable.
  QString result;
  if (!document || end <= start) return result;
  for (QTextBlock block = document->findBlock(start); block.isValid() && block.position() < end;
       block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      const int from = std::max(start, fragment.position());
      const int to = std::min(end, fragment.position() + fragment.length());
      if (from >= to) continue;
      const QTextCharFormat format = fragment.charFormat();
      if (format.isImageFormat()) {
        const QString shown = objectText(format.toImageFormat());
        // Equal pictures side by side can share one fragment, one character each, so the text is
        // repeated for each character in the range.
        for (int i = from; i < to; ++i) result += shown;
      } else {
        result += QStringView(fragment.text()).mid(from - fragment.position(), to - from);
      }
    }
    // The position of the separator. For "abc" at 0 that is 3: a range ending at 3 gets no line
    // break, one ending at 4 does if another block follows.
    const int blockEnd = block.position() + block.length() - 1;
    if (blockEnd < end && block.next().isValid()) result += lineBreak;
  }
  return result;
}

QString PictureItemText(const QTextImageFormat &format) {
  // A picture without the property, one not made by PictureFormat, gives a single blank.
  return format.hasProperty(kRVItemTextProperty) ? format.stringProperty(kRVItemTextProperty)
                                                 : QStringLiteral(" ");
}
