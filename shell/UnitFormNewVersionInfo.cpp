/*
 * Shows the update notice and turns its clicks into the callbacks that the updater installs.
 * ShowNotice stores the address in the label and lays the window out around it; the label holds
 * the only copy, which Address() reads back for the install and the browser. Closing frees the
 * window, and closedTold_ limits OnClosed to one call, whether the end comes through closeEvent or
 * straight through the destructor.
 */
#include "shell/UnitFormNewVersionInfo.h"

#include "controls/UnitAdditionalFormComponents.h"
#include "controls/UnitPosControls.h"
#include "core/UnitErrorGuard.h"
#include "core/base/UnitOvantSystem.h"
#include "core/widgets/UnitShellAPI.h"
#include "shell/UnitAutoUpdater.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>

namespace {

constexpr int kLeft = 8;

}  // namespace

TFormNewVersionInfo::TFormNewVersionInfo()
    : QWidget(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName(QStringLiteral("FormNewVersionInfo"));
  // The window must be created with new, and whoever keeps a pointer to it has to drop it in
  // OnClosed.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Доступно обновление"));
  labelCaption_ = new QLabel(QStringLiteral("Новая версия \"%1\" доступна по адресу")
                                 .arg(QStringLiteral("Ворсилон")),
                             this);
  labelCaption_->setObjectName(QStringLiteral("LabelCaption"));
  lUrl_ = new QLabel(this);
  lUrl_->setObjectName(QStringLiteral("lUrl"));
  // Plain text keeps characters in the address from being taken for markup.
  lUrl_->setTextFormat(Qt::PlainText);
  lUrl_->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
  lUrl_->setCursor(Qt::PointingHandCursor);
  // A QLabel has no clicked signal, so its mouse events are caught in eventFilter.
  lUrl_->installEventFilter(this);
  label1_ = new QLabel(QStringLiteral("Напомнить через:"), this);
  label1_->setObjectName(QStringLiteral("Label1"));
  fsAltComboBox1_ = new QComboBox(this);
  fsAltComboBox1_->setObjectName(QStringLiteral("FSAltComboBox1"));
  fsAltComboBox1_->addItems({QStringLiteral("1 час"), QStringLiteral("3 часа"), QStringLiteral("5 часов"),
                             QStringLiteral("7 часов"), QStringLiteral("1 день")});
  fsAltComboBox1_->setCurrentIndex(0);
  bevel_ = new QFrame(this);
  bevel_->setFrameShape(QFrame::HLine);
  bevel_->setFrameShadow(QFrame::Sunken);
  bRcv_ = new QPushButton(QStringLiteral("Установить"), this);
  bRcv_->setObjectName(QStringLiteral("bRcv"));
  wxpBtn1_ = new QPushButton(QStringLiteral("Напомнить позже"), this);
  wxpBtn1_->setObjectName(QStringLiteral("WXPBtn1"));
  connect(bRcv_, &QPushButton::clicked, this, [this] {
    GuardBoundary("TFormNewVersionInfo.bRcvClick", [this] {
      // Disabled before the handler runs, so a second click cannot start another install; nothing
      // in this class enables it again.
      bRcv_->setEnabled(false);
      if (OnInstall) OnInstall(this, Address());
    }, this);
  });
  connect(wxpBtn1_, &QPushButton::clicked, this, [this] {
    GuardBoundary("TFormNewVersionInfo.WXPBtn1Click", [this] {
      // The handler gets the list position, not hours: index 2 is "5 часов". It runs before
      // close(), while the window and its choice still exist.
      if (OnRemindLater) OnRemindLater(this, fsAltComboBox1_->currentIndex());
    }, this);
    close();
  });
  focus_ = new TFocusController(this);
  focus_->SetForm(this);
  resize(304, 126);
}

TFormNewVersionInfo::~TFormNewVersionInfo() {
  // A window freed without a close (the end of the run) still tells its updater.
  if (!closedTold_ && OnClosed) {
    // Set before the call, so that a handler which leads back here does not get told twice.
    closedTold_ = true;
    GuardBoundary("TFormNewVersionInfo.Destroy", [this] { OnClosed(this); });
  }
}

QString TFormNewVersionInfo::Address() const {
  return lUrl_->text();
}

void TFormNewVersionInfo::ShowNotice(const QString &address) {
  lUrl_->setText(address);
  // The sizes must follow the new text before any position is worked out, as everything below is
  // measured from them.
  labelCaption_->adjustSize();
  lUrl_->adjustSize();
  bRcv_->adjustSize();
  wxpBtn1_->adjustSize();
  const int gap = 6;
  labelCaption_->move(kLeft, kLeft);
  lUrl_->move(kLeft, labelCaption_->geometry().bottom() + gap);
  const int width = std::max(lUrl_->width(), labelCaption_->width()) + 2 * kLeft;
  const int buttonWidth = std::max(bRcv_->width(), wxpBtn1_->width());
  bRcv_->resize(buttonWidth, bRcv_->height());
  wxpBtn1_->resize(buttonWidth, wxpBtn1_->height());
  const int comboTop = lUrl_->geometry().bottom() + 2 * gap;
  const int buttonsTop = comboTop + fsAltComboBox1_->sizeHint().height() + 2 * gap;
  // The wider of the texts and the button row decides. With a 300 pixel address and 110 pixel
  // buttons, 316 stands against 220 + 8 + 16 = 244, so the window gets 316.
  const int clientWidth = std::max(width, 2 * buttonWidth + 8 + 2 * kLeft);
  resize(clientWidth, buttonsTop + bRcv_->height() + kLeft);
  // The x of 0 is provisional; the row centring below sets it. The combo box and its label are
  // placed after that, because they take their x from the buttons.
  bRcv_->move(0, buttonsTop);
  wxpBtn1_->move(0, buttonsTop);
  CenterControlsInRow(8, {bRcv_, wxpBtn1_});
  // The choice stands over the button it belongs to, its label ends at the install
  // button's right edge.
  fsAltComboBox1_->setGeometry(wxpBtn1_->x(), comboTop, wxpBtn1_->width(), fsAltComboBox1_->sizeHint().height());
  label1_->adjustSize();
  label1_->move(bRcv_->geometry().right() - 3 - label1_->width(), comboTop + 3);
  // Halfway between the choice and the buttons: a combo box ending at 71 and buttons starting at
  // 84 put the line at 77.
  bevel_->setGeometry(0, (fsAltComboBox1_->geometry().bottom() + buttonsTop) / 2, clientWidth, 2);
  if (const QScreen *screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  QCoreApplication::processEvents();
  show();
  // The install is what the notice is for: a key press takes it.
  bRcv_->setFocus();
}

void TFormNewVersionInfo::UrlClicked() {
  // The name is appended without a separator, so the folder has to end with one.
  if (QFile::exists(GetProgramFolder() + QLatin1String(kUpdaterProgramName))) {
    // Goes through the button instead of calling OnInstall, so the address does nothing once an
    // install has disabled the button.
    bRcv_->click();
  } else {
    ShellOpen(Address(), 1);
  }
}

void TFormNewVersionInfo::closeEvent(QCloseEvent *event) {
  if (!closedTold_ && OnClosed) {
    closedTold_ = true;
    GuardBoundary("TFormNewVersionInfo.FormClose", [this] { OnClosed(this); }, this);
  }
  // Accepted in every case, so no handler can keep the notice open.
  event->accept();
}

bool TFormNewVersionInfo::eventFilter(QObject *watched, QEvent *event) {
  if (watched == lUrl_ && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
    GuardBoundary("TFormNewVersionInfo.lUrlClick", [this] { UrlClicked(); }, this);
    // The left release is used up here; other events of the label go on to the base class.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}
