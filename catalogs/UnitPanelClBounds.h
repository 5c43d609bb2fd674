// TPanelClBounds: the client panel of the element-picker views. Its aligned children
// fill a client rectangle shrunk by an inset on every side (and an indent more on the
// left), so a view can draw its bevels and frame around the controls it holds.
#pragma once

#include "controls/UnitColors.h"
#include "controls/UnitFlatStyle.h"

#include <QWidget>

#include <functional>

enum TPanelBevel { bvNone, bvLowered, bvRaised };

class TPanelClBounds : public QWidget {
 public:
  explicit TPanelClBounds(QWidget *parent = nullptr);

  int BorderInset() const { return borderInset_; }
  void SetBorderInset(int value);
  int LeftIndent() const { return leftIndent_; }
  void SetLeftIndent(int value);
  // Where the aligned children go: the panel less the inset, and the indent on the left.
  QRect ClientRect() const;

  TPanelBevel BevelOuter() const { return bevelOuter_; }
  void SetBevelOuter(TPanelBevel value);
  TPanelBevel BevelInner() const { return bevelInner_; }
  void SetBevelInner(TPanelBevel value);
  int BevelWidth() const { return bevelWidth_; }
  void SetBevelWidth(int value);
  int BorderWidth() const { return borderWidth_; }
  void SetBorderWidth(int value);
  TColor Color() const { return color_; }
  void SetColor(TColor value);
  QString Caption() const { return caption_; }
  void SetCaption(const QString &value);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment value);

  // Called when the client rectangle changed: the owner lays the children out again.
  std::function<void()> OnRealign;

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  void Realign();

  int borderInset_ = 0;
  int leftIndent_ = 0;
  TPanelBevel bevelOuter_ = bvNone;
  TPanelBevel bevelInner_ = bvNone;
  int bevelWidth_ = 1;
  int borderWidth_ = 0;
  TColor color_ = clBtnFace;
  QString caption_;
  TAlignment alignment_ = taCenter;
};

// The bevel of a panel drawn inside rect, which then shrinks by the bevel's width.
void PaintPanelBevel(QPainter &painter, QRect &rect, TPanelBevel bevel, int width);
