// The group box of option pages: with visual styles its frame and caption come from the
// desktop style's group-box part and the caption interrupts the frame line; without
// them it is the plain group box.
#pragma once

#include <QGroupBox>

class TWTGroupBox : public QGroupBox {
 public:
  explicit TWTGroupBox(QWidget *Parent = nullptr);
  explicit TWTGroupBox(const QString &Title, QWidget *Parent = nullptr);

  // Whether the themed painting is in use.
  bool Themed() const;
  // The frame rectangle of the themed painting: it starts half a text line down.
  QRect FrameRect() const;
  // Where the caption goes in the themed painting; empty without a caption.
  QRect CaptionRect() const;

 protected:
  void paintEvent(QPaintEvent *Event) override;
};
