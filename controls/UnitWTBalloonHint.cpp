/*
 * Measures, places, shapes and paints balloon hints. A component's Show turns a control into an
 * anchor point on its form, hands the contents to a balloon window and watches the form to follow
 * it or to hide. The window's Setup runs the free geometry functions in order and keeps the
 * resulting metrics and position, on which painting, the close button and later moves all rely. A
 * shared object can also answer the application's tool-tip events with a window of its own, using
 * the defaults of the first registered component.
 */
#include "controls/UnitWTBalloonHint.h"

#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScreen>
#include <QStyle>
#include <QToolTip>
#include <vector>

#include "controls/UnitColors.h"
#include "controls/UnitDrawText.h"
#include "controls/UnitImageList.h"

namespace {

// Shared by measuring and drawing, so that both break lines by the same rules.
constexpr unsigned kTextFormat = DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX;

// What all balloons share: the live components (the first one's settings serve the
// application hints), the application-hint switch and its tool-tip filter.
class TGlobalCtrl : public QObject {
 public:
  static TGlobalCtrl &Instance() {
    // The object belongs to the application and dies with it; the QPointer then turns null instead
    // of leaving a dangling reference for the next call.
    static QPointer<TGlobalCtrl> instance;
    if (!instance) instance = new TGlobalCtrl(qApp);
    return *instance;
  }

  // In order of registration and not owned; ShowHint reads the front one.
  std::vector<TWTBalloonHint *> components;
  bool applicationHint = false;

  void Register(TWTBalloonHint *c) { components.push_back(c); }
  void Unregister(TWTBalloonHint *c) {
    components.erase(std::remove(components.begin(), components.end(), c), components.end());
    // ShowHint needs a first component, so the hints are switched off with the last one.
    if (components.empty()) SetApplicationHint(false);
  }
  void SetApplicationHint(bool on) {
    if (applicationHint == on) return;
    applicationHint = on;
    QToolTip::hideText();
    if (on)
      qApp->installEventFilter(this);
    else {
      qApp->removeEventFilter(this);
      delete hintWindow_.data();
    }
  }

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    // Returning true keeps Qt's own tool tip from appearing as well. Widgets without a tool tip
    // fall through to the normal handling.
    if (event->type() == QEvent::ToolTip && !components.empty()) {
      auto *w = qobject_cast<QWidget *>(watched);
      if (w && !w->toolTip().isEmpty()) {
        ShowHint(w, static_cast<QHelpEvent *>(event)->globalPos());
        return true;
      }
    }
    // These events only hide the hint and are still delivered to their widget.
    if (hintWindow_ &&
        (event->type() == QEvent::Leave || event->type() == QEvent::MouseButtonPress ||
         event->type() == QEvent::KeyPress))
      hintWindow_->hide();
    return QObject::eventFilter(watched, event);
  }

 private:
  explicit TGlobalCtrl(QObject *parent) : QObject(parent) {}

  void ShowHint(QWidget *w, QPoint at) {
    const TWTBalloonHint *c = components.front();
    if (!hintWindow_) hintWindow_ = new TWTBalloonWindow(nullptr, nullptr);
    // A custom icon counts only with an image index of 0 or more.
    const bool icon = (c->ApplicationHintOptions & ahShowIconInHint) && c->DefaultIcon != ikNone &&
                      !(c->DefaultIcon == ikCustom && c->DefaultImageIndex < 0);
    const QString header =
        (c->ApplicationHintOptions & ahShowHeaderInHint) ? c->DefaultHeader : QString();
    // Passed as the anchor height: a balloon opening upwards ends 16 pixels above the given point,
    // while one opening downwards starts right at it.
    const int cursorHeight = 16;
    hintWindow_->Setup(header, w->toolTip(), icon ? c->DefaultIcon : ikNone, c->DefaultImageIndex,
                       false, c->DefaultBalloonPosition, at, cursorHeight);
    hintWindow_->show();
  }

  QPointer<TWTBalloonWindow> hintWindow_;
};

QIcon StandardIcon(TWTIconKind kind) {
  QStyle *s = QApplication::style();
  switch (kind) {
    case ikError:
      return s->standardIcon(QStyle::SP_MessageBoxCritical);
    case ikQuestion:
      return s->standardIcon(QStyle::SP_MessageBoxQuestion);
    case ikWarning:
      return s->standardIcon(QStyle::SP_MessageBoxWarning);
    case ikApplication:
      return QApplication::windowIcon().isNull() ? s->standardIcon(QStyle::SP_ComputerIcon)
                                                 : QApplication::windowIcon();
    // Kinds not listed above, ikCustom among them, get the information icon.
    default:
      return s->standardIcon(QStyle::SP_MessageBoxInformation);
  }
}

}  // namespace

// --- geometry ---

TBalloonMetrics CalcBalloonMetrics(QSize TextSize, QSize HeaderSize, QSize IconSize,
                                   bool CloseButton) {
  // Text of 100x30 alone gives a width of 100 + 27 = 127 and a height of 9 + 30 + 8 + 13 = 60.
  // With a header of 80x13 and an icon of 16x16 the band is max(24, 27) = 27 high and 80 + 16 + 21
  // + 12 = 129 wide, so the balloon is 129 wide and 27 + 30 + 16 + 13 = 86 high, with the text
  // starting at 28.
  TBalloonMetrics m;
  // QSize::isEmpty is true when either side is zero or less, so a missing part is passed as an
  // empty size.
  const bool hasText = !TextSize.isEmpty();
  const bool hasHeader = !HeaderSize.isEmpty();
  const bool hasIcon = !IconSize.isEmpty();
  const QSize text = hasText ? QSize(TextSize.width() + 27, TextSize.height()) : QSize(0, 0);
  int hw = 0, hh = 0;
  if (hasHeader && hasIcon) {
    hw = HeaderSize.width() + IconSize.width() + 21;
    hh = std::max(HeaderSize.height() + 11, IconSize.height() + 11);
  } else if (hasHeader) {
    hw = HeaderSize.width() + 13;
    hh = HeaderSize.height() + 11;
  } else if (hasIcon) {
    hw = IconSize.width() + 11;
    hh = IconSize.height() + 11;
  }
  if (CloseButton) {
    hw += 20;
    hh = std::max(hh, 20);
  }
  if (!hasHeader && !hasIcon) {
    hh = 9;
    m.TextTop = 7;
    m.StemHeight = m.StemWidth = 8;
    m.StemOffset = 16;
  } else {
    hw += 12;
    m.TextTop = hh + 1;
    m.StemHeight = m.StemWidth = 16;
    m.StemOffset = 15;
  }
  m.HeaderHeight = hh;
  m.Size = QSize(std::max(text.width(), hw), hh + text.height() + m.StemHeight + 13);
  return m;
}

// An unresolved bpAuto counts as bpLeftDown here, as it does in BalloonRect and BalloonShape; the
// three have to agree or the stem would part from the body.
bool StemAtTop(TWTBalloonPosition Position) {
  return Position == bpAuto || Position == bpLeftDown || Position == bpRightDown;
}

// D is the stem's distance from the balloon's near side edge and E the height to clear when
// opening upwards. For anchor (500, 300), size 127x60, D 16 and E 20, bpLeftDown puts the top left
// corner at (500 - 111, 300) = (389, 300) and bpRightUp at (484, 300 - 60 - 20) = (484, 220).
QRect BalloonRect(QPoint Anchor, TWTBalloonPosition Position, QSize Size, int D, int E) {
  const int w = Size.width(), h = Size.height();
  QPoint off;
  switch (Position) {
    case bpAuto:
    case bpLeftDown:
      off = QPoint(-(w - D), 0);
      break;
    case bpRightDown:
      off = QPoint(-D, 0);
      break;
    case bpLeftUp:
      off = QPoint(-(w - D), -h - E);
      break;
    case bpRightUp:
      off = QPoint(-D, -h - E);
      break;
  }
  return QRect(Anchor + off, Size);
}

// Never returns bpAuto: that is replaced by one of the four corners first, and the corner is then
// flipped where the balloon would leave the work area. The left and top edges are tested last, so
// a balloon that fits on neither side ends up opening right, and one that fits neither above nor
// below opens down.
TWTBalloonPosition ResolveBalloonPosition(TWTBalloonPosition Position, QPoint Anchor, QSize Size,
                                          int D, int E, const QRect &WorkArea) {
  TWTBalloonPosition p = Position;
  if (p == bpAuto) {
    const QPoint c = WorkArea.center();
    const bool up = Anchor.y() < c.y(), left = Anchor.x() < c.x();
    p = up ? (left ? bpLeftUp : bpRightUp) : (left ? bpLeftDown : bpRightDown);
  }
  auto isUp = [](TWTBalloonPosition x) { return x == bpLeftUp || x == bpRightUp; };
  auto isLeft = [](TWTBalloonPosition x) { return x == bpLeftDown || x == bpLeftUp; };
  auto make = [](bool left, bool up) {
    return up ? (left ? bpLeftUp : bpRightUp) : (left ? bpLeftDown : bpRightDown);
  };
  // Added up by hand because QRect::right() and bottom() are one less than x + width and y +
  // height.
  const int areaRight = WorkArea.x() + WorkArea.width();
  const int areaBottom = WorkArea.y() + WorkArea.height();
  auto rectOf = [&](TWTBalloonPosition x) { return BalloonRect(Anchor, x, Size, D, E); };
  auto leftAndUpChecks = [&]() {
    bool changed = false;
    QRect r = rectOf(p);
    if (isLeft(p) && r.left() < WorkArea.left()) {
      p = make(false, isUp(p));
      changed = true;
      r = rectOf(p);
    }
    if (isUp(p) && r.top() < WorkArea.top()) {
      p = make(isLeft(p), false);
      changed = true;
    }
    return changed;
  };
  bool changed = false;
  QRect r = rectOf(p);
  if (!isUp(p) && r.y() + r.height() > areaBottom) {
    p = make(isLeft(p), true);
    changed = true;
    r = rectOf(p);
  }
  // With a work area 1000 wide, an anchor at x 950, width 127 and D 16, opening right would span
  // 934 to 1061, so it flips to the left and spans 839 to 966.
  if (!isLeft(p) && r.x() + r.width() > areaRight) {
    p = make(true, isUp(p));
    changed = true;
  }
  // The call stands first in the expression so that it runs even when changed is already true.
  changed = leftAndUpChecks() || changed;
  if (changed) leftAndUpChecks();
  return p;
}

// Builds the outline in window coordinates. The body leaves StemHeight free on the stem's side,
// and the tip lies StemOffset from the side edge, within a pixel of the anchor that BalloonRect
// used. Uniting the two paths removes the line where the stem meets the body.
QPainterPath BalloonShape(TWTBalloonPosition Position, QSize Size, const TBalloonMetrics &M) {
  const int w = Size.width(), h = Size.height();
  const int sh = M.StemHeight, sw = M.StemWidth, d = M.StemOffset;
  QPainterPath body;
  if (StemAtTop(Position))
    body.addRoundedRect(QRectF(1, sh + 1, w - 1, h - 3 - sh - 1), 5.5, 5.5);
  else
    body.addRoundedRect(QRectF(1, 1, w - 1, h - sh - 1), 5.5, 5.5);
  QPolygonF stem;
  switch (Position) {
    case bpAuto:
    case bpLeftDown:
      stem << QPointF(w - d - 1, 0) << QPointF(w - d - 1, sh + 1)
           << QPointF(w - d - sw - 2, sh + 1);
      break;
    case bpRightDown:
      stem << QPointF(d + 1, 0) << QPointF(d + 1, sh + 1) << QPointF(d + sw + 2, sh + 1);
      break;
    case bpLeftUp:
      stem << QPointF(w - d - 1, h + 1) << QPointF(w - d - 1, h - sh - 1)
           << QPointF(w - d - sw - 2, h - sh - 1);
      break;
    case bpRightUp:
      stem << QPointF(d + 1, h) << QPointF(d + 1, h - sh - 1) << QPointF(d + sw + 2, h - sh - 1);
      break;
  }
  QPainterPath stemPath;
  stemPath.addPolygon(stem);
  stemPath.closeSubpath();
  return body.united(stemPath);
}

// --- TWTBalloonWindow ---

TWTBalloonWindow::TWTBalloonWindow(TWTBalloonHint *Owner, QWidget *Form)
    : QWidget(Form, Qt::ToolTip | Qt::FramelessWindowHint |
                        (Form ? Qt::WindowFlags() : Qt::WindowStaysOnTopHint)),
      owner_(Owner) {
  // Keeps the keyboard focus in the form when the balloon appears.
  setAttribute(Qt::WA_ShowWithoutActivating);
  // Without tracking, moves arrive only while a button is held and the close button could not
  // light up under the mouse.
  setMouseTracking(true);
}

QFont TWTBalloonWindow::HeaderFont() const {
  QFont f = QToolTip::font();
  f.setBold(true);
  return f;
}

// Each step feeds the next: the measured sizes give the metrics, the metrics the position, and
// both together the geometry and the mask. It can be called again on the same window for new
// contents. Anchor is in screen coordinates.
void TWTBalloonWindow::Setup(const QString &Header, const QString &Text, TWTIconKind Icon,
                             int ImageIndex, bool CloseButton, TWTBalloonPosition Position,
                             QPoint Anchor, int E) {
  header_ = Header;
  text_ = Text;
  icon_ = Icon;
  imageIndex_ = ImageIndex;
  closeButton_ = CloseButton;
  // No screen is found when the anchor lies outside all of them, for instance on a form dragged
  // partly off the desktop.
  const QScreen *scr = QGuiApplication::screenAt(Anchor);
  if (!scr) scr = QGuiApplication::primaryScreen();
  const QRect work = scr ? scr->availableGeometry() : QRect(0, 0, 1024, 768);
  QSize textSize, headerSize;
  if (!Text.isEmpty()) {
    // The rectangle goes in with the work area's width as the wrapping limit and comes back with
    // the measured size.
    QRect r(0, 0, work.width(), 0);
    MeasureTextW(QToolTip::font(), Text, r, kTextFormat | DT_CALCRECT);
    textSize = r.size();
  }
  if (!Header.isEmpty()) {
    QRect r(0, 0, work.width(), 0);
    MeasureTextW(HeaderFont(), Header, r, kTextFormat | DT_CALCRECT);
    headerSize = r.size();
  }
  QSize iconSize(0, 0);
  // paintEvent makes the same test. They must stay alike, or the room reserved here would not
  // match the picture drawn; a custom icon without a usable image takes the 16x16 slot of a
  // standard one.
  if (Icon == ikCustom && owner_ && owner_->Images() && ImageIndex >= 0 &&
      ImageIndex < owner_->Images()->Count())
    iconSize = QSize(owner_->Images()->Width(), owner_->Images()->Height());
  else if (Icon != ikNone)
    iconSize = QSize(16, 16);
  metrics_ = CalcBalloonMetrics(textSize, headerSize, iconSize, CloseButton);
  position_ = ResolveBalloonPosition(Position, Anchor, metrics_.Size, metrics_.StemOffset, E, work);
  const QRect r = BalloonRect(Anchor, position_, metrics_.Size, metrics_.StemOffset, E);
  setGeometry(r);
  // Cuts the window to the balloon's outline, so the corners beside the stem neither show nor
  // catch the mouse.
  setMask(QRegion(BalloonShape(position_, metrics_.Size, metrics_).toFillPolygon().toPolygon()));
  update();
}

// Reverses BalloonRect: with left 389, width 127 and offset 16, right() is 515 and the tip's x is
// 515 + 1 - 16 = 500. For a balloon above its anchor, y is the balloon's lower edge, not the
// anchor itself.
QPoint TWTBalloonWindow::StemPoint() const {
  const int d = metrics_.StemOffset;
  const bool left = position_ == bpAuto || position_ == bpLeftDown || position_ == bpLeftUp;
  const int x = left ? geometry().right() + 1 - d : geometry().left() + d;
  const int y = StemAtTop(position_) ? geometry().top() : geometry().bottom() + 1;
  return QPoint(x, y);
}

QRect TWTBalloonWindow::CloseButtonRect() const {
  // An empty rectangle contains no point, so the mouse handlers need no test of their own for a
  // missing button.
  if (!closeButton_) return {};
  const int top = StemAtTop(position_) ? metrics_.StemHeight : 0;
  return QRect(width() - 22, top + 5, 16, 16);
}

void TWTBalloonWindow::paintEvent(QPaintEvent *) {
  QPainter p(this);
  const int contentTop = StemAtTop(position_) ? metrics_.StemHeight : 0;
  // The body reaches x = width, one pixel past the last column; the shift brings its right edge
  // back inside the window.
  QPainterPath shape = BalloonShape(position_, metrics_.Size, metrics_).translated(-1, -1);
  p.fillPath(shape, QToolTip::palette().color(QPalette::ToolTipBase));
  p.setPen(Qt::black);
  p.drawPath(shape);
  int headerX = 12;
  if (icon_ != ikNone) {
    const int y = contentTop + (owner_ ? 7 : 8);
    if (icon_ == ikCustom && owner_ && owner_->Images() && imageIndex_ >= 0 &&
        imageIndex_ < owner_->Images()->Count()) {
      owner_->Images()->Draw(p, 12, y, imageIndex_);
      // The icon starts at 12, so this leaves a gap of 8 between it and the header.
      headerX = owner_->Images()->Width() + 20;
    } else {
      p.drawPixmap(12, y, StandardIcon(icon_).pixmap(16, 16));
      headerX = 16 + 20;
    }
  }
  if (closeButton_) {
    const QRect c = CloseButtonRect();
    if (closeHot_)
      p.fillRect(c, closePressed_ ? QColor(0xC0, 0xC0, 0xC0) : QColor(0xE0, 0xE0, 0xE0));
    p.setPen(QPen(Qt::black, 1.5));
    p.drawLine(c.topLeft() + QPoint(4, 4), c.bottomRight() - QPoint(4, 4));
    p.drawLine(c.topRight() + QPoint(-4, 4), c.bottomLeft() + QPoint(4, -4));
  }
  // Drawing the outline and the close cross left a black pen, so the text colour is set again.
  p.setPen(QToolTip::palette().color(QPalette::ToolTipText));
  if (!text_.isEmpty()) {
    p.setFont(QToolTip::font());
    QRect r(12, contentTop + metrics_.TextTop, width() - 12, height());
    DrawTextW(p, text_, r, kTextFormat);
  }
  if (!header_.isEmpty()) {
    p.setFont(HeaderFont());
    QRect r(headerX, contentTop + 8, width() - headerX, metrics_.HeaderHeight);
    DrawTextW(p, header_, r, kTextFormat);
  }
}

void TWTBalloonWindow::mousePressEvent(QMouseEvent *Event) {
  if (Event->button() == Qt::LeftButton &&
      CloseButtonRect().contains(Event->position().toPoint())) {
    closePressed_ = closeHot_ = true;
    update();
  }
}

void TWTBalloonWindow::mouseMoveEvent(QMouseEvent *Event) {
  const bool hot = CloseButtonRect().contains(Event->position().toPoint());
  if (hot != closeHot_) {
    closeHot_ = hot;
    update();
  }
}

void TWTBalloonWindow::mouseReleaseEvent(QMouseEvent *Event) {
  // Read before the flag is cleared: the button acts only when both press and release fall on it.
  const bool onClose = closePressed_ && CloseButtonRect().contains(Event->position().toPoint());
  closePressed_ = false;
  update();
  if (onClose) {
    if (OnCloseButton) OnCloseButton();
  } else if (Event->button() == Qt::LeftButton && OnClick) {
    OnClick(this);
  }
}

void TWTBalloonWindow::mouseDoubleClickEvent(QMouseEvent *) {
  if (OnDblClick) OnDblClick(this);
}

void TWTBalloonWindow::leaveEvent(QEvent *) {
  // No move event reports the mouse once it is outside, so the highlight is cleared here.
  closeHot_ = false;
  update();
}

// --- TWTBalloonHint ---

TWTBalloonHint::TWTBalloonHint(QObject *Owner) : QObject(Owner) {
  TGlobalCtrl::Instance().Register(this);
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, [this] { HideBalloon(); });
}

TWTBalloonHint::~TWTBalloonHint() {
  // Comes first, while the window still exists; a balloon on display therefore still raises
  // OnClose.
  HideBalloon();
  // The window's parent is the form and not this component, so it would otherwise outlive its
  // owner.
  delete window_.data();
  TGlobalCtrl::Instance().Unregister(this);
}

TImageList *TWTBalloonHint::Images() const {
  return images_;
}
void TWTBalloonHint::SetImages(TImageList *Value) {
  images_ = Value;
}

void TWTBalloonHint::ShowAtControl(QWidget *Control, const QString &Text, int DisplayTime,
                                   const QString &Header) {
  // The -1 stands for no image; the boUseDefault options can still replace the header, icon and
  // index passed here.
  Show(Control, Text, DisplayTime, Header, ikNone, -1);
}

void TWTBalloonHint::ShowAtControlWithIcon(QWidget *Control, const QString &Text, int DisplayTime,
                                           const QString &Header, TWTIconKind IconKind) {
  Show(Control, Text, DisplayTime, Header, IconKind, -1);
}

void TWTBalloonHint::Show(QWidget *Control, const QString &Text, int DisplayTime,
                          const QString &Header, TWTIconKind IconKind, int ImageIndex) {
  // Any balloon on display is closed first, with its OnClose, so calling with a null control
  // amounts to hiding.
  HideBalloon();
  if (!Control) return;
  QWidget *form = Control->window();
  // The anchor is the middle of the control's lower edge in form coordinates, so it stays right
  // when the form moves. For a control 20 high whose top is at 100, it lies at 120; opening
  // upwards clears the 20 again and ends at 100.
  if (Control == form) {
    anchor_ = QPoint(form->width() / 2, form->height());
  } else {
    anchor_ = Control->mapTo(form, QPoint(Control->width() / 2, Control->height()));
  }
  anchorHeight_ = Control->height();
  QString header = Header;
  TWTIconKind icon = IconKind;
  int image = ImageIndex;
  // These options win over the arguments, even when the caller passed a value.
  if (Options & boUseDefaultHeader) header = DefaultHeader;
  if (Options & boUseDefaultIcon) icon = DefaultIcon;
  if (Options & boUseDefaultImageIndex) image = DefaultImageIndex;
  // The window is reused while the form stays the same and rebuilt for another form, whose child
  // it has to be.
  if (!window_ || window_->parentWidget() != form) {
    delete window_.data();
    window_ = new TWTBalloonWindow(this, form);
    window_->OnCloseButton = [this] {
      // Starts true, so the button closes the balloon unless a handler objects.
      bool canClose = true;
      if (OnCloseBtnClick) OnCloseBtnClick(this, canClose);
      if (canClose) HideBalloon();
    };
    window_->OnClick = [this](QObject *) {
      if (OnBalloonClick) OnBalloonClick(this);
    };
    window_->OnDblClick = [this](QObject *) {
      if (OnDblClick) OnDblClick(this);
    };
  }
  visible_ = true;
  if (form_ != form) {
    if (form_) form_->removeEventFilter(this);
    form_ = form;
    form->installEventFilter(this);
  }
  window_->Setup(header, Text, icon, image, Options & boShowCloseBtn, DefaultBalloonPosition,
                 form->mapToGlobal(anchor_), anchorHeight_);
  const bool animate =
      (Options & boCustomAnimation) && CustomAnimationStyle == atBlend && CustomAnimationTime > 0;
  // On a hidden or minimized form the balloon is prepared but not shown; restoring a minimized
  // form shows it through the filter's WindowStateChange case.
  if (form->isVisible() && !form->isMinimized()) {
    if (animate) {
      // Set before show() so that the balloon does not flash up fully opaque. The animation has no
      // start value and therefore runs from this current 0 to 1.
      window_->setWindowOpacity(0);
      auto *fade = new QPropertyAnimation(window_, "windowOpacity", window_);
      fade->setDuration(static_cast<int>(CustomAnimationTime));
      fade->setEndValue(1.0);
      fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
    window_->show();
  }
  // Zero or a negative time leaves the balloon up until something else hides it.
  if (DisplayTime > 0) timer_.start(DisplayTime);
}

void TWTBalloonHint::HideBalloon() {
  if (!visible_) return;
  // Cleared before anything else, so a nested call, such as one from an OnClose handler, returns
  // at once and each showing raises OnClose only once.
  visible_ = false;
  // A timeout left running would hide the next balloon too early.
  timer_.stop();
  if (form_) form_->removeEventFilter(this);
  form_ = nullptr;
  if (window_) {
    if (QWidget::mouseGrabber() == window_) window_->releaseMouse();
    window_->hide();
  }
  if (OnClose) OnClose(this);
}

bool TWTBalloonHint::eventFilter(QObject *Watched, QEvent *Event) {
  if (Watched == form_ && window_ && visible_) {
    switch (Event->type()) {
      case QEvent::Move:
        FormMoved();
        break;
      case QEvent::Resize:
        // The anchor sits on the control's lower edge, one row below its last pixel. For a form
        // 300 high that is y 300, outside the rows 0 to 299, so the point one pixel higher is
        // tested. The balloon goes when resizing cuts that point off.
        if (!form_->rect().contains(anchor_ + QPoint(0, -1))) {
          HideBalloon();
        }
        break;
      case QEvent::Close:
      case QEvent::Hide:
        HideBalloon();
        break;
      case QEvent::WindowStateChange:
        window_->setVisible(!form_->isMinimized());
        break;
      default:
        break;
    }
  }
  return QObject::eventFilter(Watched, Event);
}

// Keeps the side chosen by Setup, so the window is only moved: size, stem and mask stay valid and
// no text is measured again.
void TWTBalloonHint::FormMoved() {
  const QRect r =
      BalloonRect(form_->mapToGlobal(anchor_), window_->Position(), window_->Metrics().Size,
                  window_->Metrics().StemOffset, anchorHeight_);
  window_->move(r.topLeft());
}

bool UseBalloonAsApplicationHint() {
  return TGlobalCtrl::Instance().applicationHint;
}

void SetUseBalloonAsApplicationHint(bool Value) {
  // Switching on needs a component to take the settings from; switching off always goes through.
  if (Value && TGlobalCtrl::Instance().components.empty()) return;
  TGlobalCtrl::Instance().SetApplicationHint(Value);
}

QString BalloonSoundFile(TWTIconKind) {
  return QString();
}
