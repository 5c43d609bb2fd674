// TCatCaptionPanel: the clickable caption of the panel and group pickers: a flat panel
// with a hand cursor and left-justified text that reports clicks and double clicks.
#pragma once

#include "controls/UnitFlatStyle.h"

#include <functional>

class TCatCaptionPanel : public TFSPanel {
 public:
  explicit TCatCaptionPanel(QWidget *parent = nullptr);

  std::function<void()> OnClick;
  std::function<void()> OnDblClick;

 protected:
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
};
