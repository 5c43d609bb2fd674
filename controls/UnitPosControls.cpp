/*
 * Holds helpers for placing controls by hand and a label that acts as a link. The label keeps a
 * URL and a link state; setting the URL updates the state, the state drives the look, and a click
 * opens only the schemes that IsOpenableLink admits. The row functions move controls by their
 * current widths, so sizes must be final before they are called. The alignment that
 * LayoutControlsInPanel looks for is a dynamic property written by SetWidgetAlign.
 */
#include "controls/UnitPosControls.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QFrame>
#include <QMouseEvent>
#include <QScreen>
#include <QStyle>
#include <QUrl>

#include "controls/UnitDrawHelpers.h"

namespace {
const char *const kAlignProperty = "Align";

// A widget that was ever given an alignment counts as a panel, whatever its class.
bool IsPanel(const QWidget *w) {
  return w && (qobject_cast<const QFrame *>(w) || qobject_cast<const TBrdPanel *>(w) ||
               w->property(kAlignProperty).isValid());
}
}  // namespace

void SetWidgetAlign(QWidget *Widget, TAlign Align) {
  Widget->setProperty(kAlignProperty, static_cast<int>(Align));
}

TAlign WidgetAlign(const QWidget *Widget) {
  return static_cast<TAlign>(Widget->property(kAlignProperty).toInt());
}

bool IsOpenableLink(const QString &Url) {
  const QString scheme = QUrl(Url.trimmed()).scheme().toLower();
  return scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
         scheme == QLatin1String("mailto");
}

TLinkLabel::TLinkLabel(QWidget *Parent) : QLabel(Parent) {
  // Called directly because SetLinkState returns early while the state is unchanged, which would
  // leave a new label without its look.
  ApplyLook();
}

void TLinkLabel::SetUrl(const QString &Value) {
  if (url_ == Value) return;
  url_ = Value;
  // The real target shows before it is followed.
  setToolTip(Value);
  SetLinkState(IsLink(Value));
}

void TLinkLabel::SetLinkState(bool Value) {
  if (linkState_ == Value) return;
  linkState_ = Value;
  ApplyLook();
}

void TLinkLabel::ApplyLook() {
  const bool Value = linkState_;
  QPalette pal = palette();
  pal.setColor(QPalette::WindowText, Value ? QColor(0, 0, 0xFF) : QColor(0, 0, 0));
  setPalette(pal);
  QFont f = font();
  f.setUnderline(Value);
  setFont(f);
  setCursor(Value ? Qt::PointingHandCursor : Qt::ArrowCursor);
  update();
}

void TLinkLabel::Click() {
  // The handler runs for plain labels too, and before the URL is read, so it can still change what
  // gets opened.
  if (OnClick) OnClick(this);
  if (linkState_ && IsOpenableLink(url_)) QDesktopServices::openUrl(QUrl(url_.trimmed()));
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent *Event) {
  QLabel::mouseReleaseEvent(Event);
  if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint())) Click();
}

int GetCheckCaptionWidth(const QAbstractButton *Control) {
  QRect r;
  QSize size;
  const QFont font = Control->font();
  MeasureRusText(Control->text(), &font, r, size, DT_SINGLELINE);
  return size.width() + Control->style()->pixelMetric(QStyle::PM_IndicatorWidth) + 8;
}

// A single area is returned untested. Otherwise the form's centre decides, then the middle of its
// top edge: on a screen 1080 high, a form at top 900 with height 600 has its centre at 1200, off
// the screen, but is still found by its top. An empty rectangle means neither point hit.
QRect WorkAreaForForm(const QRect &Form, const std::vector<QRect> &WorkAreas) {
  if (WorkAreas.size() == 1) return WorkAreas.front();
  const QPoint centre(Form.left() + Form.width() / 2, Form.top() + Form.height() / 2);
  for (const QRect &r : WorkAreas)
    if (r.contains(centre)) return r;
  const QPoint topMiddle(centre.x(), Form.top());
  for (const QRect &r : WorkAreas)
    if (r.contains(topMiddle)) return r;
  return QRect(0, 0, 0, 0);
}

void GetActiveFormWorkArea(QRect &Rect) {
  Rect = QRect(0, 0, 0, 0);
  const QWidget *form = QApplication::activeWindow();
  if (!form) return;
  std::vector<QRect> areas;
  for (const QScreen *s : QGuiApplication::screens()) areas.push_back(s->availableGeometry());
  Rect = WorkAreaForForm(form->frameGeometry(), areas);
}

// Places the last control first, its right edge at X. With X 300, Gap 8 and widths 80 and 60, the
// second goes to 240 and the first to 152; the result, 144, is where the next control to the left
// would end.
int ArrangeControlsRightToLeft(int X, int Gap, const TControlArray &Controls) {
  for (auto it = Controls.rbegin(); it != Controls.rend(); ++it) {
    QWidget *c = *it;
    if (!c || c->isHidden()) continue;
    c->move(X - c->width(), c->y());
    X = c->x() - Gap;
  }
  return X;
}

bool ArrangeControlsLeftToRight(int Gap, int X, const TControlArray &Controls) {
  for (QWidget *c : Controls) {
    if (!c || c->isHidden()) continue;
    c->move(X, c->y());
    X += c->width() + Gap;
  }
  return true;
}

bool CenterControlsInRow(int Gap, const TControlArray &Controls) {
  if (Controls.empty() || !Controls.front() || !Controls.front()->parentWidget()) return false;
  int sum = 0, visible = 0;
  for (const QWidget *c : Controls)
    if (c && !c->isHidden()) {
      sum += c->width();
      ++visible;
    }
  // Widths 80 and 60 with Gap 10 make 150, so in a parent 400 wide the row starts at 125. With
  // nothing visible the total is meaningless, but then no control is moved either.
  const int total = sum + (visible - 1) * Gap;
  return ArrangeControlsLeftToRight(Gap, (Controls.front()->parentWidget()->width() - total) / 2,
                                    Controls);
}

void LayoutControlsInPanel(int Gap, const TControlArray &Controls) {
  if (Controls.empty() || !Controls.front()) return;
  QWidget *panel = Controls.front()->parentWidget();
  if (!IsPanel(panel)) return;
  QWidget *outer = panel;
  // Climbs from the panel itself to the nearest panel aligned to the top or bottom; reaching a
  // window first ends the call with nothing moved.
  while (outer &&
         !(IsPanel(outer) && (WidgetAlign(outer) == alTop || WidgetAlign(outer) == alBottom))) {
    if (outer->isWindow()) return;
    outer = outer->parentWidget();
  }
  if (!outer) return;
  if (WidgetAlign(panel) == alRight) {
    int x = panel->width();
    for (auto it = Controls.rbegin(); it != Controls.rend(); ++it) {
      (*it)->move(x - (*it)->width(), Gap);
      x = (*it)->x() - Gap;
    }
  } else {
    int x = 0;
    for (QWidget *c : Controls) {
      c->move(x, Gap);
      x += c->width() + Gap;
    }
  }
  // Only the height changes, and the first control alone decides it: Gap plus its own height.
  outer->resize(outer->width(), Controls.front()->y() + Controls.front()->height());
}
