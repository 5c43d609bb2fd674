// A list of equally sized pictures addressed by index, as buttons, menus, trees and
// list boxes take their glyphs. Pictures are kept as images with alpha, so a list
// can be filled and drawn before (and after) the GUI application exists.
#pragma once

#include <QImage>
#include <QObject>
#include <vector>

#include "controls/UnitColors.h"

class QPainter;

class TImageList : public QObject {
  Q_OBJECT
 public:
  TImageList(int width, int height, QObject *parent = nullptr);

  int Width() const { return width_; }
  int Height() const { return height_; }
  int Count() const { return static_cast<int>(images_.size()); }

  // clNone (the default) means no background of its own.
  TColor BkColor() const { return bkColor_; }
  void SetBkColor(TColor color);

  // Cuts the bitmap into frames of the list's width (rows beyond the list's height
  // are cut off); pixels of maskColor become transparent. Returns the first new
  // index, -1 when the bitmap holds no whole frame.
  int AddMasked(const QImage &bitmap, TColor maskColor);
  // The same for a bitmap whose alpha channel is its mask.
  int Add(const QImage &bitmap);

  // The picture at index (Width x Height, with alpha); a null image outside the list.
  QImage Image(int index) const;
  // Disabled pictures are drawn grey and faded.
  void Draw(QPainter &painter, int x, int y, int index, bool enabled = true) const;
  void Clear();

 signals:
  void Change();

 private:
  int width_;
  int height_;
  TColor bkColor_ = clNone;
  std::vector<QImage> images_;
};
