// TWTRichView and TWTRichViewAutoHeight, the system's rich views: the message view that
// stays at the end of a growing conversation until the user scrolls away, the view that
// grows with its content up to a number of lines, and the document routines the
// rich-text code shares (smiley pictures, the paragraph of an appended piece, link
// targets, named checkpoints).
#pragma once

#include <QPointer>
#include <QTextBrowser>
#include <memory>

#include "controls/UnitRVData.h"

class QTextCharFormat;
class TImageList;
class TRVStyle;

class TWTRichView : public QTextBrowser {
  Q_OBJECT
 public:
  explicit TWTRichView(QWidget *parent = nullptr);
  ~TWTRichView() override;

  // The document as a flow to append items to; its style sheet is Style().
  TCustomRVData *RVData() const { return rvData_.get(); }
  TRVStyle *Style() const { return style_; }
  // Not owned; the style sheet must outlive the view or be replaced first.
  void SetStyle(TRVStyle *style);

  bool PinnedToEnd() const { return pinnedToEnd_; }
  void ScrollToEnd();

  // The edit the quote command writes into; none by default.
  QWidget *QuoteTarget() const { return quoteTarget_; }
  void SetQuoteTarget(QWidget *edit) { quoteTarget_ = edit; }

  void Clear();
  // Brings every item's look in line with its style number (after a style changed).
  void Format();

  // Margins in pixels (left, top, right, bottom).
  void SetMargins(int left, int top, int right, int bottom);
  int BottomMargin() const { return bottomMargin_; }

  // The selected text with codes in place of smiley pictures; empty without one.
  QString SelectedText() const;
  // The link the mouse was last over (empty when it left every link).
  QString HoverLink() const { return hoverLink_; }

  // Link clicks (the link target as stored); the rich-text manager follows them.
  std::function<void(TWTRichView *view, const QString &link)> OnJump;

 protected:
  QMimeData *createMimeDataFromSelection() const override;
  void resizeEvent(QResizeEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void leaveEvent(QEvent *event) override;
  // A view never pins while it keeps itself at the top.
  virtual bool CanPin() const { return true; }

 private:
  void UserScrolled();

  TRVStyle *style_;
  std::unique_ptr<TRVStyle> ownStyle_;  // until a shared sheet is set
  std::unique_ptr<TCustomRVData> rvData_;
  bool pinnedToEnd_ = false;
  bool followingEnd_ = false;
  QPointer<QWidget> quoteTarget_;
  QString hoverLink_;
  QString pressedLink_;
  QPoint pressedAt_;
  int bottomMargin_ = 3;
};

class TWTRichViewAutoHeight : public TWTRichView {
  Q_OBJECT
 public:
  explicit TWTRichViewAutoHeight(QWidget *parent = nullptr);

  int MaxLines() const { return maxLines_; }
  void SetMaxLines(int n);
  bool AutoFit() const { return autoFit_; }
  void SetAutoFit(bool value) { autoFit_ = value; }

  // Fits the height to the first MaxLines lines of the content.
  void UpdateHeight();
  // Lines of the formatted content; 1 for an empty document.
  int LineCount() const;

 protected:
  void resizeEvent(QResizeEvent *event) override;
  void focusOutEvent(QFocusEvent *event) override;
  bool CanPin() const override { return false; }

 private:
  int maxLines_ = 3;
  bool autoFit_ = false;
  bool fitQueued_ = false;
};

// The paragraph of an appended piece: a paraNo below 0 means the last item's paragraph
// style (0 in an empty flow); without newParagraph and with that same style, paraNo
// becomes -1 (continue the paragraph). itemPara is the style to use.
void ResolveParaNo(const TCustomRVData *target, bool newParagraph, int &paraNo, int &itemPara);
// A smiley picture item whose text is its code. Nothing without a target; a frame
// outside the list gives the code as text. imageName, when given, is the frame's
// picture name as a caller that keeps the names already has it.
void AddSmileBullet(TCustomRVData *target, int imageIndex, const TImageList *imageList,
                    bool newParagraph, int paraNo, const QString &code,
                    const QString &imageName = QString());
// The link target of an item: its stored target, else its text; empty for non-links.
QString GetItemLinkTarget(const QTextCharFormat &format, const QString &itemText);
// The link of a selection within one item, else the link the mouse was last over.
QString GetSelectedItemLink(const TWTRichView *view);
// Scrolls the checkpoint of that name (table cells included) to the top.
bool GoToCheckpoint(TWTRichView *view, const QString &name);
