/*
 * Shows notices of incoming calls in the lower right corner of the screen, stacked upward.
 * ShowPopup slides one in and starts the end timer; a button click or the timer hides it, and any
 * call state but the incoming one closes and deletes it. OnClickReport gets the control clicked,
 * null when the timer ran out, or the popup itself on closing, which is its last report. The
 * popups share a list, from which a new one finds its slot, and the main form, whose screen they
 * use.
 */
#include "phone/UnitPhonePopup.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>

#include "catalogs/UnitCatalogFuncs.h"
#include "catalogs/UnitCatalogPhones.h"
#include "controls/UnitImageList.h"
#include "controls/UnitResImages.h"
#include "controls/UnitWTButtons.h"
#include "controls/UnitWTSystemButton.h"
#include "core/UnitErrorGuard.h"
#include "phone/UnitSipStrings.h"

namespace {

const QColor kOuterFrame(49, 97, 133);
const QColor kInnerFrame(150, 176, 193);

// Owns nothing: each popup enters itself at the end of its constructor and leaves in its
// destructor.
std::vector<TFormPhonePopup *> &PopupList() {
  static std::vector<TFormPhonePopup *> popups;
  return popups;
}

// The QPointer turns null when the form is destroyed, and the popups then fall back on the primary
// screen.
QPointer<QWidget> &MainFormRef() {
  static QPointer<QWidget> form;
  return form;
}

QFont PopupFont() { return QFont(QStringLiteral("Arial"), 8); }

// The form's picture: the handset of the phone strip, drawn large on the picture's place.
class TPopupPicture : public QWidget {
 public:
  explicit TPopupPicture(QWidget *parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent *) override {
    TResourceImages *registry = AcquireResourceImages();
    const int index = registry->GetImageIndex(QStringLiteral("PHONE_TUBES"), 0);
    const QImage image = registry->ImageList()->Image(index);
    ReleaseResourceImages();
    if (image.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The largest square that leaves 2 px on the short side, centred: in the 41 by 49 place the
    // side is 37, at 2, 6.
    const int side = std::min(width(), height()) - 4;
    painter.drawImage(QRect((width() - side) / 2, (height() - side) / 2, side, side), image);
  }
};

}  // namespace

// A notice window the window manager leaves alone: it is never given the focus, has no
// taskbar entry and stays above the windows the user works in. A tool window with hints
// alone is activated on show by some window managers and by the offscreen platform.
TFormPhonePopup::TFormPhonePopup()
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus) {
  setObjectName(QStringLiteral("FormPhonePopup"));
  setAttribute(Qt::WA_ShowWithoutActivating);
  // Closing deletes the popup, hiding does not: after a button click it lives on, hidden, and
  // keeps its slot until it is closed.
  setAttribute(Qt::WA_DeleteOnClose);
  setFocusPolicy(Qt::NoFocus);
  setFixedSize(kClientWidth, kClientHeight);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  setFont(PopupFont());

  TResourceImages *registry = AcquireResourceImages();

  image1_ = new TPopupPicture(this);
  image1_->setObjectName(QStringLiteral("Image1"));
  image1_->setGeometry(8, 11, 41, 49);

  label1_ = new QLabel(QStringLiteral("Входящий звонок от:"), this);
  label1_->setObjectName(QStringLiteral("Label1"));
  label1_->setGeometry(56, 8, 188, 15);

  lUserName_ = new QLabel(this);
  lUserName_->setObjectName(QStringLiteral("lUserName"));
  QFont nameFont = PopupFont();
  nameFont.setBold(true);
  nameFont.setUnderline(true);
  lUserName_->setFont(nameFont);
  lUserName_->setCursor(Qt::PointingHandCursor);
  lUserName_->setWordWrap(true);
  lUserName_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  lUserName_->setGeometry(56, 24, 208, 28);
  lUserName_->installEventFilter(this);

  bClose_ = new TWTSystemButton(this);
  bClose_->setObjectName(QStringLiteral("bClose"));
  bClose_->SetSysBtnType(sbtTooltipClose);
  bClose_->move(kClientWidth - bClose_->width() - 4, 4);
  bClose_->OnClick = [this](QObject *) { ButtonClicked(bClose_); };

  auto makeButton = [&](const char *name, const QString &caption, int frame, int left) {
    auto *button = new TWTButton(this);
    button->setObjectName(QLatin1String(name));
    button->setText(caption);
    button->setFocusPolicy(Qt::NoFocus);
    button->SetImages(registry->ImageList());
    button->SetImageIndex(registry->GetImageIndex(QStringLiteral("PHONE_TUBES"), frame));
    button->setGeometry(left, 62, 100, 25);
    button->OnClick = [this, button](QObject *) { ButtonClicked(button); };
    return button;
  };
  bAccept_ = makeButton("bAccept", QStringLiteral("Ответить"), 0, 56);
  bReject_ = makeButton("bReject", QStringLiteral("Отказ"), 6, 162);

  // A ringing call the other side never ends must not ring on for ever.
  tEnd_ = new QTimer(this);
  tEnd_->setObjectName(QStringLiteral("tEnd"));
  tEnd_->setSingleShot(true);
  tEnd_->setInterval(kEndInterval);
  QObject::connect(tEnd_, &QTimer::timeout, this,
                   [this] { GuardBoundary("TFormPhonePopup.tEnd", [this] { EndTimerExpired(); }); });

  slide_ = new QVariantAnimation(this);
  slide_->setDuration(kSlideMs);
  QObject::connect(slide_, &QVariantAnimation::valueChanged, this,
                   [this](const QVariant &value) { SetSlideOffset(value.toInt()); });
  // Emitted only when a slide runs to its end, not by stop(), so a slide out that a new slide in
  // cuts short does not hide the window.
  QObject::connect(slide_, &QVariantAnimation::finished, this, [this] {
    SetSlideOffset(slidingIn_ ? 0 : height());
    // The slide showed a moving picture; the controls are drawn afresh at rest.
    if (slidingIn_)
      update();
    else
      hide();
  });

  // This popup joins the list only at the end, so its own slot_, not yet chosen, is not counted as
  // taken.
  std::vector<int> taken;
  for (const TFormPhonePopup *other : PopupList()) taken.push_back(other->slot_);
  const QRect area = WorkArea();
  const QScreen *screen = QGuiApplication::primaryScreen();
  if (MainFormRef() && MainFormRef()->screen()) screen = MainFormRef()->screen();
  const int screenHeight = screen ? screen->geometry().height() : area.height();
  slot_ = FirstFreeSlot(taken, screenHeight, height());
  home_ = SlotPosition(area, size(), slot_);
  move(home_);
  PopupList().push_back(this);
}

TFormPhonePopup::~TFormPhonePopup() {
  auto &popups = PopupList();
  popups.erase(std::remove(popups.begin(), popups.end(), this), popups.end());
  ReleaseResourceImages();
}

void TFormPhonePopup::SetCaller(const QString &Name, const QString &Number) {
  lUserName_->setText(Name);
  lUserName_->setToolTip(Number);
}

void TFormPhonePopup::ShowPopup() {
  hiddenByClick_ = false;
  // Moved below its place before show(), or it would appear at rest for a moment and then jump
  // down.
  SetSlideOffset(height());
  show();
  raise();
  Slide(true);
  tEnd_->start();
}

void TFormPhonePopup::HidePopup(bool Slide) {
  tEnd_->stop();
  // A hidden window has nothing to slide. stop() does not run the finished handler, so hide() is
  // called here.
  if (!Slide || !isVisible()) {
    slide_->stop();
    hide();
    return;
  }
  this->Slide(false);
}

void TFormPhonePopup::CallStateChanged(TTelephonyState State) {
  if (State != tsCallIn) close();
}

bool TFormPhonePopup::Sliding() const { return slide_->state() == QAbstractAnimation::Running; }

void TFormPhonePopup::Slide(bool In) {
  slide_->stop();
  slidingIn_ = In;
  const int from = In ? height() : 0;
  const int to = In ? 0 : height();
  slide_->setStartValue(from);
  slide_->setEndValue(to);
  slide_->start();
}

void TFormPhonePopup::SetSlideOffset(int Offset) {
  // The window moves up from below its place while the part below its place stays cut
  // off, so that it seems to rise out of the corner's edge.
  move(home_.x(), home_.y() + Offset);
  // Only the rows above the lower edge of its place show: a popup 100 high at offset 30 keeps 70.
  // At least one row stays, so the region is never empty.
  if (Offset <= 0)
    clearMask();
  else
    setMask(QRegion(0, 0, width(), std::max(1, height() - Offset)));
}

// Hides before it reports, so the window is off the screen however long the handler takes.
void TFormPhonePopup::ButtonClicked(QObject *Control) {
  GuardBoundary("TFormPhonePopup.Click", [&] {
    hiddenByClick_ = true;
    HidePopup(false);
    Report(Control);
  });
}

void TFormPhonePopup::EndTimerExpired() {
  HidePopup(true);
  Report(nullptr);
}

void TFormPhonePopup::Report(QObject *Clicked) {
  if (OnClickReport) OnClickReport(Clicked);
}

bool TFormPhonePopup::eventFilter(QObject *Watched, QEvent *Event) {
  // Counts only a left release inside the label, so a press dragged off it does nothing. Unlike
  // the buttons, the name leaves the popup showing.
  if (Watched == lUserName_ && Event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent *>(Event)->button() == Qt::LeftButton &&
      lUserName_->rect().contains(static_cast<QMouseEvent *>(Event)->position().toPoint())) {
    GuardBoundary("TFormPhonePopup.lUserName", [this] { Report(lUserName_); });
    return true;
  }
  return QWidget::eventFilter(Watched, Event);
}

void TFormPhonePopup::closeEvent(QCloseEvent *Event) {
  // Deletion comes later, through the event loop; stopped here, neither timer nor slide acts on
  // the closed popup meanwhile.
  tEnd_->stop();
  slide_->stop();
  QWidget::closeEvent(Event);
  if (reportedClose_) return;
  reportedClose_ = true;
  // The handler forgets the popup: after this nothing may reach it again.
  TPopupClickEvent report = std::move(OnClickReport);
  OnClickReport = nullptr;
  GuardBoundary("TFormPhonePopup.Close", [&] {
    if (report) report(this);
  });
}

void TFormPhonePopup::paintEvent(QPaintEvent *Event) {
  QWidget::paintEvent(Event);
  QPainter painter(this);
  painter.setPen(Qt::NoPen);
  const QRect outer = rect().adjusted(1, 1, -1, -1);
  painter.setBrush(Qt::NoBrush);
  // 2 px frame one pixel inside the edge, and a 1 px frame within it.
  QPen pen(kOuterFrame, 2);
  pen.setJoinStyle(Qt::MiterJoin);
  painter.setPen(pen);
  // The pen straddles its line: the outer frame, drawn at 2, covers 1 to 3, and the inner one,
  // drawn at 3.5, covers 3 to 4, so they touch without overlapping.
  painter.drawRect(QRectF(outer).adjusted(1, 1, -1, -1));
  painter.setPen(QPen(kInnerFrame, 1));
  painter.drawRect(QRectF(outer.adjusted(2, 2, -2, -2)).adjusted(0.5, 0.5, -0.5, -0.5));
}

void TFormPhonePopup::SetMainForm(QWidget *Form) { MainFormRef() = Form; }

QRect TFormPhonePopup::WorkArea() {
  const QWidget *form = MainFormRef();
  const QScreen *screen = form ? form->screen() : nullptr;
  if (!screen) screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

const std::vector<TFormPhonePopup *> &TFormPhonePopup::Popups() { return PopupList(); }

int TFormPhonePopup::FirstFreeSlot(const std::vector<int> &Taken, int ScreenHeight,
                                   int PopupHeight) {
  // With 1080 rows and popups 100 high there are ten slots, 0 to 9; with 0, 1 and 3 taken the
  // answer is 2. When all are taken, or the height is not positive, slot 0 is given again.
  const int count = PopupHeight > 0 ? ScreenHeight / PopupHeight : 0;
  for (int i = 0; i < count; ++i)
    if (std::find(Taken.begin(), Taken.end(), i) == Taken.end()) return i;
  return 0;
}

QPoint TFormPhonePopup::SlotPosition(const QRect &WorkArea, const QSize &Size, int Slot) {
  // x plus width is the edge just past the area; QRect::right() would be one less. Slot 0 is the
  // lowest: in an area 1040 high from 0, a popup 100 high in slot 2 has its top at 740.
  const int right = WorkArea.x() + WorkArea.width();
  const int bottom = WorkArea.y() + WorkArea.height();
  return QPoint(right - Size.width() - kScreenMargin, bottom - Size.height() * (Slot + 1));
}

QString GetIncomingCallerName(TPhoneCntCatalog *Book, const QString &RemoteUri,
                              TBaseElement *&Element, QString &Number) {
  Element = nullptr;
  Number = ExtractUserPart(ExtractUri(RemoteUri));
  QString displayName;
  if (Book) Element = Book->FindElementBySipUri(RemoteUri, displayName);
  // The text is the element's caption, else the display name from the lookup, else the number,
  // which is all that is left without a phone book. Element stays set even when its caption is
  // empty and another text is returned.
  if (Element) {
    const QString caption = GetElementCaption(Element);
    if (!caption.isEmpty()) return caption;
  }
  if (!displayName.isEmpty()) return displayName;
  return Number;
}
