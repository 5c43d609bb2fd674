// TWTBalloonWindow and TWTBalloonHint, speech-bubble pop-ups: a rounded window with a
// pointed stem, an optional icon, a bold header, a text and a close button, pointing at
// a control of a form; the same window can stand in for the application's tool tips.
// The geometry is plain functions so that sizes and placement can be checked without a
// screen.
#pragma once

#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "controls/UnitSpeedButton.h"

class QPainterPath;
class TImageList;
class TWTBalloonHint;

enum TWTIconKind { ikCustom, ikNone, ikApplication, ikError, ikInformation, ikQuestion, ikWarning };
enum TWTBalloonOption : unsigned {
  boUseDefaultHeader = 1,
  boUseDefaultIcon = 2,
  boUseDefaultImageIndex = 4,
  boShowCloseBtn = 8,
  boCustomAnimation = 16,
  boPlaySound = 32,
};
using TWTBalloonOptions = unsigned;
enum TWTApplicationHintOption : unsigned {
  ahShowHeaderInHint = 1,
  ahShowIconInHint = 2,
  ahPlaySound = 4,
};
using TWTApplicationHintOptions = unsigned;
enum TWTBalloonPosition { bpAuto, bpLeftDown, bpRightDown, bpLeftUp, bpRightUp };
enum TWTAnimationStyle {
  atNone,
  atSlide,
  atRoll,
  atRollHorNeg,
  atRollHorPos,
  atRollVerNeg,
  atRollVerPos,
  atSlideHorNeg,
  atSlideHorPos,
  atSlideVerNeg,
  atSlideVerPos,
  atCenter,
  atBlend
};

// The sizes of one balloon from its measured parts.
struct TBalloonMetrics {
  QSize Size;
  int StemHeight = 0;
  int StemWidth = 0;
  int StemOffset = 0;
  int TextTop = 0;  // below the content top
  int HeaderHeight = 0;
};

// TextSize and HeaderSize are the measured text and bold header (empty when absent);
// IconSize 0 x 0 without an icon.
TBalloonMetrics CalcBalloonMetrics(QSize TextSize, QSize HeaderSize, QSize IconSize,
                                   bool CloseButton);
// Whether the stem is at the top for a position.
bool StemAtTop(TWTBalloonPosition Position);
// The balloon's rectangle for the point it points at. E is the extra rise of upward
// balloons: the anchored control's height (or the cursor's).
QRect BalloonRect(QPoint Anchor, TWTBalloonPosition Position, QSize Size, int StemOffset, int E);
// bpAuto resolved against the work area, then corrected so that the balloon stays in it.
TWTBalloonPosition ResolveBalloonPosition(TWTBalloonPosition Position, QPoint Anchor, QSize Size,
                                          int StemOffset, int E, const QRect &WorkArea);
// The window shape in window coordinates: rounded body joined with the stem.
QPainterPath BalloonShape(TWTBalloonPosition Position, QSize Size, const TBalloonMetrics &M);

// Shown by a component, or as the application's hint.
class TWTBalloonWindow : public QWidget {
 public:
  explicit TWTBalloonWindow(TWTBalloonHint *Owner, QWidget *Form);

  void Setup(const QString &Header, const QString &Text, TWTIconKind Icon, int ImageIndex,
             bool CloseButton, TWTBalloonPosition Position, QPoint Anchor, int E);
  TWTBalloonPosition Position() const { return position_; }
  const TBalloonMetrics &Metrics() const { return metrics_; }
  QRect CloseButtonRect() const;
  bool CloseHot() const { return closeHot_; }
  // The stem's tip in screen coordinates.
  QPoint StemPoint() const;

  std::function<void()> OnCloseButton;
  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;

 protected:
  void paintEvent(QPaintEvent *Event) override;
  void mousePressEvent(QMouseEvent *Event) override;
  void mouseMoveEvent(QMouseEvent *Event) override;
  void mouseReleaseEvent(QMouseEvent *Event) override;
  void mouseDoubleClickEvent(QMouseEvent *Event) override;
  void leaveEvent(QEvent *Event) override;

 private:
  QFont HeaderFont() const;
  TWTBalloonHint *owner_;
  QString header_, text_;
  TWTIconKind icon_ = ikNone;
  int imageIndex_ = -1;
  bool closeButton_ = false;
  TWTBalloonPosition position_ = bpLeftDown;
  TBalloonMetrics metrics_;
  bool closeHot_ = false;
  bool closePressed_ = false;
};

class TWTBalloonHint : public QObject {
 public:
  explicit TWTBalloonHint(QObject *Owner = nullptr);
  ~TWTBalloonHint() override;

  TWTAnimationStyle CustomAnimationStyle = atBlend;
  unsigned CustomAnimationTime = 100;
  TWTBalloonPosition DefaultBalloonPosition = bpAuto;
  int DefaultImageIndex = -1;
  QString DefaultHeader;
  TWTIconKind DefaultIcon = ikInformation;
  TWTBalloonOptions Options = boShowCloseBtn;
  TWTApplicationHintOptions ApplicationHintOptions = ahShowHeaderInHint | ahShowIconInHint;
  TImageList *Images() const;
  void SetImages(TImageList *Value);

  void ShowAtControl(QWidget *Control, const QString &Text, int DisplayTime, const QString &Header);
  void ShowAtControlWithIcon(QWidget *Control, const QString &Text, int DisplayTime,
                             const QString &Header, TWTIconKind IconKind);
  void HideBalloon();
  bool Visible() const { return visible_; }
  TWTBalloonWindow *Window() const { return window_; }

  TNotifyEvent OnBalloonClick;
  TNotifyEvent OnClose;
  TNotifyEvent OnDblClick;
  std::function<void(QObject *Sender, bool &CanClose)> OnCloseBtnClick;

 protected:
  bool eventFilter(QObject *Watched, QEvent *Event) override;

 private:
  void Show(QWidget *Control, const QString &Text, int DisplayTime, const QString &Header,
            TWTIconKind IconKind, int ImageIndex);
  void FormMoved();

  QPointer<TImageList> images_;
  QPointer<TWTBalloonWindow> window_;
  QPointer<QWidget> form_;
  QPoint anchor_;  // in the form's client coordinates
  int anchorHeight_ = 0;
  bool visible_ = false;
  QTimer timer_;
};

// Whether the balloon stands in for the application's tool tips; shared by all
// components, and switched off when the last of them goes.
bool UseBalloonAsApplicationHint();
void SetUseBalloonAsApplicationHint(bool Value);
// The sound file of an icon kind. The program carries no notification sounds, so this
// is empty and balloons play nothing.
QString BalloonSoundFile(TWTIconKind Kind);
