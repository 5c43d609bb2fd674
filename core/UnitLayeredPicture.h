// TLayeredPicture and TPictureOverlay: a picture of the image registry named rather
// than drawn, a base strip and frames of other strips drawn over each of its frames, in
// order. Models say this way what their elements look like; the controls compose the
// picture (CombineLayeredPicture in controls/UnitResImages.h).
#pragma once

#include <QString>

#include <vector>

struct TPictureOverlay {
  QString Name;
  int Frame = 0;
};

struct TLayeredPicture {
  QString Base;
  std::vector<TPictureOverlay> Overlays;  // drawn in this order, the last on top
};
