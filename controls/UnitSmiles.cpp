// The smiley table and the smiley routines of edits.
#include "controls/UnitSmiles.h"

#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QUrl>
#include <algorithm>

#include "controls/UnitDrawHelpers.h"
#include "controls/UnitImageList.h"
#include "controls/UnitRVData.h"
#include "controls/UnitRVStyle.h"
#include "controls/UnitResImages.h"

namespace {

// One picture with all its spellings: codes is a list separated by single spaces, image the
// picture's index in the strip. A code must also stand in kEntryOrder, or it sorts behind all
// listed ones.
struct SmileRow {
  const char16_t *codes;
  const char16_t *hint;
  int group;
  int image;
};

// Build order: a row's first code takes the row's group, its other codes group 1.
constexpr SmileRow kSmileRows[] = {
    {u":-) :)", u"Улыбнуться", 2, 0},
    {u":-( :(", u"Огорчиться", 3, 1},
    {u":-D", u"Рассмеяться", 2, 2},
    {u"8-)", u"Вау!", 4, 3},
    {u":-o", u"Удивление", 4, 4},
    {u";-( ;(", u"Заплакать", 3, 5},
    {u":-|", u"Равнодушие", 4, 6},
    {u":-* :*", u"Поцелуй", 2, 7},
    {u":-P", u"Показать язык", 2, 8},
    {u":$", u"", 2, 9},
    {u":^)", u"", 3, 10},
    {u":-[ |-)", u"Прошу прощения", 3, 11},
    {u"|(", u"", 3, 12},
    {u"(inlove)", u"", 2, 13},
    {u";-) ;)", u"Подмигнуть", 2, 14},
    {u"(yawn)", u"", 4, 15},
    {u":-E :@", u"Разозлиться", 3, 16},
    {u"(wasntme)", u"", 2, 17},
    {u"(party)", u"", 4, 18},
    {u":S", u"", 3, 19},
    {u":-X", u"Ненормативная лексика", 3, 20},
    {u"(devil)", u"", 3, 21},
    {u"(punch)", u"", 0, 22},
    {u"(L)", u"", 0, 23},
    {u"(o)", u"", 0, 24},
    {u"(sun)", u"", 0, 25},
    {u"(rain)", u"", 0, 26},
    {u"@-> (F)", u"Цветок", 4, 27},
    {u"(music)", u"", 0, 28},
    {u"(cash)", u"", 5, 29},
    {u"(beer)", u"", 5, 30},
    {u"(*)", u"", 0, 31},
    {u"(tea)", u"", 0, 37},
    {u"(volleyball)", u"", 0, 35},
    {u"(football)", u"", 0, 34},
    {u"(glass)", u"", 1, 36},
    {u":-/", u"Недоумение", 4, 38},
    {u":^!", u"Важно!", 5, 39},
    {u":^#", u"Срочно!", 5, 40},
    {u":^?", u"Вопрос", 5, 41},
    {u":^+", u"Поддерживаю", 5, 42},
    {u":^-", u"Не поддерживаю", 5, 43},
};

// The first 20 are the priority codes.
constexpr const char16_t *kEntryOrder[] = {
    u":-)",     u":-(",    u":-|",     u":^!",     u";-)",     u";-(",          u":-/",
    u":^#",     u":-D",    u":-E",     u":-o",     u":^?",     u":-P",          u":-X",
    u"8-)",     u":^+",    u":-*",     u":-[",     u"@->",     u":^-",          u"(sun)",
    u"(music)", u"(rain)", u"(F)",     u"(cash)",  u"(glass)", u"(volleyball)", u"(football)",
    u"(beer)",  u"(*)",    u"(tea)",   u"(o)",     u"|-)",     u":^)",          u"(inlove)",
    u"|(",      u":$",     u":(",      u":)",      u":*",      u";(",           u"(devil)",
    u":S",      u"(L)",    u"(punch)", u"(party)", u"(yawn)",  u";)",           u"(wasntme)",
    u":@"};

constexpr int kPriorityCount = 20;
constexpr int kSmileSize = 19;

// The one table of the process and its user count. The show flag is kept beside the table, so it
// survives the table being dropped and built again.
struct SharedSmiles {
  std::unique_ptr<TSmiles> table;
  int refCount = 0;
  bool show = true;
};

SharedSmiles &Shared() {
  static SharedSmiles shared;
  return shared;
}

QTextDocument *RichDocument(QWidget *edit) {
  if (auto *rich = qobject_cast<QTextEdit *>(edit)) return rich->document();
  return nullptr;
}

}  // namespace

// The strip lives in this library's own resource file, which a static library must
// register by hand.
static void InitSmilesResource() {
  Q_INIT_RESOURCE(smiles);
}

// Works in a fixed order: flatten the rows to one entry per code, set priorities, sort, then index
// by first character and load the strip. From the sort on, an entry's position is its number.
TSmiles::TSmiles() : images_(std::make_unique<TImageList>(kSmileSize, kSmileSize)) {
  for (const SmileRow &row : kSmileRows) {
    const QStringList codes = QString::fromUtf16(row.codes).split(u' ');
    for (int i = 0; i < codes.size(); ++i) {
      TSmileInfo info;
      info.ImageIndex = row.image;
      info.Code = codes[i];
      info.Hint = QString::fromUtf16(row.hint);
      // For ":-) :)" the first code gets group 2 and ":)" group 1, which the picker leaves out, so
      // a picture is not offered twice.
      info.Group = i == 0 ? row.group : 1;
      items_.push_back(info);
    }
  }
  for (int p = 0; p < kPriorityCount; ++p) {
    for (TSmileInfo &info : items_) {
      // Priorities run from 1 to 20, so ":^!" at position 3 gets 4. The sort does not read them;
      // it ranks by kEntryOrder itself.
      if (info.Code == QStringView(kEntryOrder[p])) info.Priority = p + 1;
    }
  }
  // Entries with a priority first, in its order, the rest after them in the order the
  // table has always had: the picker's rows and the numbers in edits follow it.
  auto rank = [](const TSmileInfo &info) {
    const auto *it = std::find_if(std::begin(kEntryOrder), std::end(kEntryOrder),
                                  [&](const char16_t *code) { return info.Code == code; });
    // An unlisted code ranks as the list's length, and the stable sort keeps such entries in table
    // order.
    return it - std::begin(kEntryOrder);
  };
  std::stable_sort(items_.begin(), items_.end(),
                   [&](const TSmileInfo &a, const TSmileInfo &b) { return rank(a) < rank(b); });
  // Must follow the sort, since the buckets store entry numbers. Each bucket lists its entries in
  // ascending order, which is the order FindCode tries them in.
  for (int i = 0; i < Count(); ++i) {
    const QChar first = items_[static_cast<std::size_t>(i)].Code.front();
    if (!firstChars_.contains(first)) {
      firstChars_ += first;
      byFirstChar_.push_back({first, {}});
      if (first.unicode() < startsCode_.size()) {
        startsCode_[first.unicode()] = true;
      } else {
        wideStarts_ = true;
      }
    }
    for (auto &bucket : byFirstChar_) {
      if (bucket.first == first) bucket.second.push_back(i);
    }
  }
  InitSmilesResource();
  // The resource must be registered before the strip is loaded, and the names come last because
  // they need the final picture count.
  AddResBitmap(QStringLiteral("SMILES"), images_.get());
  for (int i = 0; i < images_->Count(); ++i)
    imageNames_.push_back(SmileImageName(images_.get(), i));
}

// Serves the names built in the constructor; an index outside them is formatted on the spot by the
// same rule.
QString TSmiles::ImageName(int imageIndex) const {
  if (imageIndex >= 0 && imageIndex < static_cast<int>(imageNames_.size())) {
    return imageNames_[static_cast<std::size_t>(imageIndex)];
  }
  return SmileImageName(images_.get(), imageIndex);
}

TSmiles::~TSmiles() = default;

// Returns the position of the first code at or after from and puts its entry number in index.
// Without a match it returns the text length and index -1. A negative from counts as 0, and case
// matters: ":-D" matches, ":-d" does not.
qsizetype TSmiles::FindCode(QStringView text, qsizetype from, int &index) const {
  for (qsizetype i = std::max<qsizetype>(from, 0); i < text.size(); ++i) {
    const QChar c = text[i];
    // Quick refusal for the bulk of ordinary text: characters within startsCode_ are looked up
    // there, those beyond it go on only if some code starts with such a character.
    if (c.unicode() < startsCode_.size() ? !startsCode_[c.unicode()] : !wideStarts_) continue;
    for (const auto &bucket : byFirstChar_) {
      if (bucket.first != c) continue;
      const QStringView rest = text.mid(i);
      // The lowest entry number wins. No code in the table is the beginning of another, so the
      // order decides nothing now, but it would for a new code that extends an existing one.
      for (int entry : bucket.second) {
        if (rest.startsWith(items_[static_cast<std::size_t>(entry)].Code)) {
          index = entry;
          return i;
        }
      }
    }
  }
  index = -1;
  return text.size();
}

// Takes one code off the front per call, so a caller can loop until index is -1. "ab:-)c" gives
// before "ab", index 0 and leaves "c"; text without a code moves to before whole and text ends
// empty.
void TSmiles::SplitAtCode(QString &text, int &index, QString &before) const {
  const qsizetype at = FindCode(text, 0, index);
  before = text.left(at);
  if (index < 0) {
    text.clear();
  } else {
    text.remove(0, at + Items(index).Code.size());
  }
}

int TSmiles::FindByCode(const QString &code) const {
  for (int i = 0; i < Count(); ++i) {
    if (Items(i).Code == code) return i;
  }
  return -1;
}

// The first caller builds the table. Each call needs one ReleaseSmiles, and the pointer is good
// only until the last of them.
TSmiles *AcquireSmiles() {
  SharedSmiles &shared = Shared();
  if (!shared.table) shared.table = std::make_unique<TSmiles>();
  ++shared.refCount;
  return shared.table.get();
}

void ReleaseSmiles() {
  SharedSmiles &shared = Shared();
  if (--shared.refCount <= 0) {
    // An extra release must not leave a negative count, or the next user's release would drop the
    // table too early or too late.
    shared.refCount = 0;
    shared.table.reset();
  }
}

// Null while nobody holds the table; unlike AcquireSmiles it neither builds nor counts.
TSmiles *GetSmiles() {
  return Shared().table.get();
}

bool ShowSmiles() {
  return Shared().show;
}

void SetShowSmiles(bool value) {
  Shared().show = value;
}

// The list's address in hex keeps equal indexes of different lists apart; the same picture of one
// list always gets the same name.
QString SmileImageName(const TImageList *imageList, int imageIndex) {
  return QStringLiteral("rvimage-%1-%2")
      .arg(reinterpret_cast<quintptr>(imageList), 0, 16)
      .arg(imageIndex);
}

void InsertSmile(QWidget *edit, int index, TSmiles *smiles, bool asText) {
  if (!edit || !smiles || index < 0 || index >= smiles->Count()) return;
  const TSmileInfo &info = smiles->Items(index);
  auto *rich = qobject_cast<QTextEdit *>(edit);
  TImageList *images = smiles->SmileImages();
  // A picture missing from the strip falls through to the text branch, so the code still reaches
  // the edit.
  if (rich && !asText && info.ImageIndex < images->Count()) {
    // The picture sits on the edit's own ground, as a pasted bitmap would.
    QImage picture(images->Width(), images->Height(), QImage::Format_ARGB32);
    picture.fill(rich->palette().color(QPalette::Base));
    {
      // The inner block ends the painter before the image is handed to the document.
      QPainter painter(&picture);
      images->Draw(painter, 0, 0, info.ImageIndex);
    }
    const QString name = SmileImageName(images, info.ImageIndex);
    rich->document()->addResource(QTextDocument::ImageResource, QUrl(name), picture);
    QTextImageFormat format;
    format.setName(name);
    format.setWidth(picture.width());
    format.setHeight(picture.height());
    // The entry number lets GetEditTextRange turn the picture back into its code.
    format.setProperty(kRVUserValueProperty, index);
    format.setProperty(kRVItemTextProperty, info.Code);
    rich->textCursor().insertImage(format);
    return;
  }
  if (rich) {
    rich->textCursor().insertText(info.Code);
  } else if (auto *line = qobject_cast<QLineEdit *>(edit)) {
    line->insert(info.Code);
  } else if (auto *plain = qobject_cast<QPlainTextEdit *>(edit)) {
    plain->textCursor().insertText(info.Code);
  }
}

// A negative length means up to the end. In a rich edit start and length count document positions,
// where a picture takes one, so a range of length 1 can return the three characters ":-)".
void GetEditTextRange(QWidget *edit, int start, int length, QString &text) {
  text.clear();
  if (!edit || length == 0) return;
  if (QTextDocument *document = RichDocument(edit)) {
    // characterCount includes the closing paragraph mark: "abc" counts 4, so the text ends at 3
    // and a longer range is cut there.
    const int size = document->characterCount() - 1;
    const int end = length < 0 ? size : std::min(size, start + length);
    TSmiles *smiles = GetSmiles();
    text = DocumentRangeText(
        document, start, end,
        [smiles](const QTextImageFormat &format) {
          const QVariant number = format.property(kRVUserValueProperty);
          bool ok = false;
          const int entry = number.toInt(&ok);
          // A picture without a valid entry number, or any picture while no table is held, becomes
          // one space.
          if (smiles && ok && number.isValid() && entry >= 0 && entry < smiles->Count()) {
            return smiles->Items(entry).Code;
          }
          return QStringLiteral(" ");
        },
        QStringLiteral("\r\n"));
    return;
  }
  QString all;
  if (auto *line = qobject_cast<QLineEdit *>(edit)) {
    all = line->text();
  } else if (auto *plain = qobject_cast<QPlainTextEdit *>(edit)) {
    all = plain->toPlainText();
  }
  text = length < 0 ? all.mid(start) : all.mid(start, length);
}

// Handled is set even when nothing gets copied; an empty selection leaves the clipboard as it was.
void CopySmileText(QObject *sender, bool &handled) {
  handled = true;
  auto *rich = qobject_cast<QTextEdit *>(sender);
  if (!rich) return;
  const QTextCursor cursor = rich->textCursor();
  QString text;
  // selectionStart is never after selectionEnd, whichever way the user dragged, so the length
  // cannot turn negative and mean "to the end".
  GetEditTextRange(rich, cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart(),
                   text);
  if (!text.isEmpty()) SetClipboardText(text);
}
