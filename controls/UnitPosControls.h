// Positioning routines with which forms lay out rows of buttons and check boxes at run
// time, the work area of the active form, and TLinkLabel, the label that becomes a link
// once it has an address.
#pragma once

#include <QLabel>
#include <QRect>
#include <functional>
#include <vector>

#include "controls/UnitWTPanels.h"

class QAbstractButton;

class TLinkLabel : public QLabel {
 public:
  explicit TLinkLabel(QWidget *Parent = nullptr);

  QString Url() const { return url_; }
  void SetUrl(const QString &Value);
  virtual bool IsLink(const QString &Url) const { return !Url.isEmpty(); }
  bool LinkState() const { return linkState_; }
  // Runs OnClick, then follows the link: only web and mail addresses go to the desktop's
  // opener; anything else is not opened.
  virtual void Click();

  std::function<void(QObject *Sender)> OnClick;

 protected:
  void mouseReleaseEvent(QMouseEvent *Event) override;

 private:
  void SetLinkState(bool Value);
  void ApplyLook();
  QString url_;
  bool linkState_ = false;
};

// Whether a link address may go to the desktop's opener: http, https and mailto only.
bool IsOpenableLink(const QString &Url);

using TControlArray = std::vector<QWidget *>;

int GetCheckCaptionWidth(const QAbstractButton *Control);
void GetActiveFormWorkArea(QRect &Rect);
// Work area of the monitors (in order) for a form's frame rectangle: the first holding
// its centre, else the first holding the middle of its top edge, else empty.
QRect WorkAreaForForm(const QRect &Form, const std::vector<QRect> &WorkAreas);
int ArrangeControlsRightToLeft(int X, int Gap, const TControlArray &Controls);
bool ArrangeControlsLeftToRight(int Gap, int X, const TControlArray &Controls);
bool CenterControlsInRow(int Gap, const TControlArray &Controls);
void LayoutControlsInPanel(int Gap, const TControlArray &Controls);

// Side a panel is aligned to, kept as the "Align" property of the widget; panels of the
// layout routines are bordered panels, frames or any widget with that property set.
void SetWidgetAlign(QWidget *Widget, TAlign Align);
TAlign WidgetAlign(const QWidget *Widget);
