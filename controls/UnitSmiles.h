// The shared smiley table: every text code with its picture, hint and place in the
// picker; finding codes in text, inserting a smiley into an edit, and reading an
// edit's text back with each smiley picture turned into its code again.
#pragma once

#include <QString>
#include <QStringView>
#include <array>
#include <memory>
#include <vector>

class QObject;
class QWidget;
class TImageList;

struct TSmileInfo {
  int ImageIndex = -1;
  QString Code;  // case-sensitive
  QString Hint;
  // Picker row: 2 to 5 are rows 1 to 4; 0 fills rows after their own entries; 1 is
  // never shown.
  int Group = 0;
  int Priority = 0;  // 0: none
};

class TSmiles {
 public:
  TSmiles();
  ~TSmiles();
  TSmiles(const TSmiles &) = delete;
  TSmiles &operator=(const TSmiles &) = delete;

  int Count() const { return static_cast<int>(items_.size()); }
  // Entries by number; the number is what a picture in an edit remembers.
  const TSmileInfo &Items(int index) const { return items_[static_cast<std::size_t>(index)]; }
  // Frames of 19 x 19 pixels of the strip "SMILES".
  TImageList *SmileImages() const { return images_.get(); }
  const QString &FirstChars() const { return firstChars_; }
  // SmileImageName of a frame of SmileImages(), made once: every smiley of a message
  // would otherwise format it again.
  QString ImageName(int imageIndex) const;

  // Position (from 0) of the first code at or after from, index receiving its entry;
  // text.size() and -1 when there is none. Codes are found inside words too.
  qsizetype FindCode(QStringView text, qsizetype from, int &index) const;
  // Before receives the text up to the first code, and text loses it and the code.
  // Without a code, before is all of it and text becomes empty.
  void SplitAtCode(QString &text, int &index, QString &before) const;
  // The entry number of exactly that code, -1 when none.
  int FindByCode(const QString &code) const;

 private:
  std::vector<TSmileInfo> items_;
  std::unique_ptr<TImageList> images_;
  QString firstChars_;
  // Entry numbers by first character, in entry order.
  std::vector<std::pair<QChar, std::vector<int>>> byFirstChar_;
  // Which characters of the 8-bit range start a code, and whether any above it does:
  // the search skips every other character at once (Cyrillic text, when no code
  // starts beyond the range); the rest go through the buckets.
  std::array<bool, 256> startsCode_{};
  bool wideStarts_ = false;
  std::vector<QString> imageNames_;
};

// The shared table, counted: the first acquire builds it, the last release frees it.
TSmiles *AcquireSmiles();
void ReleaseSmiles();
TSmiles *GetSmiles();

// Smileys are shown and inserted as pictures (the messenger sets it from its settings).
bool ShowSmiles();
void SetShowSmiles(bool value);

// The resource name a document knows a list's picture by.
QString SmileImageName(const TImageList *imageList, int imageIndex);

// Inserts entry index at the selection: into a rich text edit as a picture that keeps
// its code unless asText or the picture is missing; as the code everywhere else.
void InsertSmile(QWidget *edit, int index, TSmiles *smiles, bool asText);
// Text of a character range; smiley pictures of a rich text edit become their codes,
// pictures of unknown entries one blank, paragraph ends CR LF. A negative length
// means up to the end.
void GetEditTextRange(QWidget *edit, int start, int length, QString &text);
// Copy handler of the rich edit: the selection with codes for pictures.
void CopySmileText(QObject *sender, bool &handled);
