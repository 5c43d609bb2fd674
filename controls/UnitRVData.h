// TCustomRVData: one flow of a rich view's content (the whole document or one table
// cell) that text and picture items are appended to by style number. Appending is all
// the renderers do; the flow keeps the item-and-paragraph model of the views on top of
// QTextDocument. Other targets (a recording of the items) derive from it.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QTextCursor>
#include <QTextFormat>
#include <QTextTableCell>
#include <QVariant>
#include <functional>
#include <vector>

class QImage;
class QTextDocument;
class TRVStyle;

class TCustomRVData {
 public:
  // The whole document.
  TCustomRVData(QTextDocument *document, TRVStyle *style);
  // One table cell of the document.
  TCustomRVData(QTextDocument *document, TRVStyle *style, const QTextTableCell &cell);
  virtual ~TCustomRVData() = default;
  TCustomRVData(const TCustomRVData &) = delete;
  TCustomRVData &operator=(const TCustomRVData &) = delete;

  QTextDocument *Document() const { return document_; }
  TRVStyle *Style() const { return style_; }
  void SetStyle(TRVStyle *style) {
    style_ = style;
    formatsSheet_ = nullptr;
  }

  // No item has been added since the flow was created or cleared.
  virtual bool IsEmpty() const;
  // The paragraph style of the last item; 0 for an empty flow.
  virtual int LastParaNo() const;

  // paraNo < 0 continues the last paragraph; otherwise the item starts a new paragraph
  // in that style (the first item of an empty flow takes the flow's first paragraph).
  // A tag makes the item a link to it. Line breaks inside text become blanks: only
  // paragraphs break lines.
  virtual void AddTextItem(const QString &text, int styleNo, int paraNo,
                           const QString &tag = QString());
  // The same for text the caller holds elsewhere: a flow into a document puts it
  // straight in, with no string of its own; a target of its own kind (no document)
  // receives it through AddTextItem.
  virtual void AddTextItemView(QStringView text, int styleNo, int paraNo,
                               const QString &tag = QString());
  // A picture item; itemText is what copying and plain-text export give for it.
  virtual void AddPictureItem(const QString &imageName, const QImage &image,
                              const QString &itemText, int paraNo,
                              const QVariant &userValue = QVariant());
  // The name is attached to the next item added.
  virtual void AddNamedCheckpoint(const QString &name);
  virtual void Clear();

  // Appends between these two form one change of the document (one re-layout).
  virtual void BeginUpdate();
  virtual void EndUpdate();

 protected:
  // A target of its own kind, with no document.
  explicit TCustomRVData(TRVStyle *style);

 private:
  QTextCursor &StartItem(int paraNo);
  void InsertTextItem(QStringView text, int styleNo, int paraNo, const QString &tag);
  // Whether the record below still describes the document.
  bool StateKnown() const;
  void Appended();
  QTextBlock FirstBlock() const;
  QTextBlock LastBlock() const;
  void TakeCheckpoints(QTextCharFormat &format);

  QTextDocument *document_;
  TRVStyle *style_;
  QTextTableCell cell_;
  bool inCell_ = false;
  QTextCursor cursor_;
  int updateDepth_ = 0;
  QStringList pendingCheckpoints_;
  // The document's length after the last append and the paragraph style then: the
  // flow is known to be non-empty, with its cursor at the end, while the length is
  // unchanged. Inside an update only the flow writes, so an append there makes it known
  // until the update ends (stateTrusted_) without asking the document each time.
  int knownLength_ = -1;
  int knownLastPara_ = 0;
  bool stateTrusted_ = false;
  // Pictures already among the document's resources, by name, with their images' keys.
  QHash<QString, qint64> addedImages_;
  // Formats of the links and pictures added last. The same address and the same smiley
  // recur all through a message; one format object keeps the document from hashing a
  // fresh one at every insert. Valid for the sheet's change count they were made at.
  struct TLinkFormat {
    int styleNo;
    QString tag;
    QTextCharFormat format;
  };
  struct TPictureFormat {
    QString imageName, itemText;
    int width, height;
    QTextImageFormat format;
  };
  const QTextCharFormat &LinkFormat(int styleNo, const QString &tag);
  const QTextImageFormat &PictureFormat(const QString &imageName, const QImage &image,
                                        const QString &itemText);
  void ForgetFormatsOfOtherSheets();
  std::vector<TLinkFormat> linkFormats_;
  std::vector<TPictureFormat> pictureFormats_;
  const TRVStyle *formatsSheet_ = nullptr;
  int formatsChangeCount_ = -1;
};

// Text of the characters [start, end) of a document: each picture gives objectText of
// its format, each paragraph end lineBreak.
QString DocumentRangeText(const QTextDocument *document, int start, int end,
                          const std::function<QString(const QTextImageFormat &)> &objectText,
                          const QString &lineBreak);
// What a picture item of the views gives as text: its item text.
QString PictureItemText(const QTextImageFormat &format);
