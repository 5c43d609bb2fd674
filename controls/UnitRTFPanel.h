// Ties a row of formatting controls to the message input: bold, italic, underline and
// strike-out buttons, a size box and text and background colour choosers. Pressing a
// control formats the selection (or the word at the caret); moving the selection shows
// its format on the controls.
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

#include "controls/UnitColors.h"

class QTextCharFormat;
class QTextEdit;
class TChooseColor;
class TFSAltComboBox;
class TWTRichEdit;
class TWTSpeedButton;
class TWTSplitButton;

// The sizes the size box offers.
inline constexpr const char *kRTFFontSizes = "8,9,10,11,12,14,18,20,22,24,26,28,36,48,72";

// The plain text between two character positions of an edit.
void GetRichEditRangeText(const QTextEdit *Edit, int First, int Last, QString &Text);

class TRTFPanel : public QObject {
 public:
  explicit TRTFPanel(QObject *Owner = nullptr);
  ~TRTFPanel() override;

  // Any of them may be none.
  void Bind(TWTRichEdit *Edit, TWTSpeedButton *BoldButton, TWTSpeedButton *ItalicButton,
            TWTSpeedButton *UnderlineButton, TWTSpeedButton *StrikeOutButton,
            TFSAltComboBox *SizeBox, TWTSplitButton *TextColorButton,
            TWTSplitButton *BackColorButton);

  TWTRichEdit *Edit() const;
  TChooseColor *TextColor() const { return textColor_; }
  TChooseColor *BackColor() const { return backColor_; }
  bool Updating() const { return updating_; }

  void ApplyFormat(QObject *Sender);
  void ApplyAutoColor(QObject *Sender);
  void CheckSize(QObject *Sender);
  void Refresh();

 protected:
  bool eventFilter(QObject *Watched, QEvent *Event) override;

 private:
  // Applies a change to the selection, or to the word at the caret when none.
  void ApplyToTarget(const std::function<void(QTextCharFormat &)> &Change);

  QPointer<TWTRichEdit> edit_;
  QPointer<TWTSpeedButton> buttons_[4];
  QPointer<TFSAltComboBox> sizeBox_;
  TChooseColor *textColor_;
  TChooseColor *backColor_;
  bool updating_ = false;
  bool textColorKnown_ = false;
  TColor textColorCurrent_ = clNone;
  bool backColorKnown_ = false;
  TColor backColorCurrent_ = clNone;
};
