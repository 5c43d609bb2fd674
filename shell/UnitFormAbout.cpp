/*
 * Builds the one About box and lays it out by hand. ShowAbout creates the form or returns the one
 * still open; the caller then sets the two callbacks, calls Setup for the texts and sizes, and
 * BringUp to show it. Clicks on the link labels arrive through eventFilter, which opens the site
 * or runs a callback. Closing clears the shared pointer at once, while Qt deletes the widget
 * later.
 */
#include "shell/UnitFormAbout.h"

#include "controls/UnitAdditionalFormComponents.h"
#include "controls/UnitPosControls.h"
#include "controls/UnitResImages.h"
#include "core/UnitErrorGuard.h"
#include "core/base/UnitOvantSystem.h"
#include "core/widgets/UnitShellAPI.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <utility>

namespace {

// Does not own the form: WA_DeleteOnClose frees it, and QPointer turns null by itself if the form
// is destroyed some other way.
QPointer<TFormAbout> gAbout;
constexpr int kBorder = 8;

}  // namespace

// With "ABCDEFGHIJ" i runs 0, 4, 8 and the result is "ABCD-EFGH-IJ", since mid stops at the end of
// the text. An empty code gives an empty string.
QString FormatApplicationCode(const QByteArray &code) {
  const qsizetype end = code.indexOf('\0');
  const QString text = QString::fromLatin1(end < 0 ? code : code.left(end));
  if (text.size() < 4) return text;
  QStringList groups;
  for (qsizetype i = 0; i < text.size(); i += 4) groups << text.mid(i, 4);
  return groups.join(u'-');
}

QByteArray ApplicationCode() {
  QByteArray machine;
  GetMachineCode(machine);
  // One way only: support can tell two computers apart, nobody can get the key back.
  const QByteArray digest = QCryptographicHash::hash("Ovantcenter application code\n" + machine,
                                                     QCryptographicHash::Sha256);
  // The digest is 64 hex digits and only the first 16 are shown. Changing the prefix text, the
  // hash or this length changes the code of every computer.
  return digest.toHex().left(16).toUpper();
}

TFormAbout::TFormAbout() : QWidget(nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName(QStringLiteral("FormAbout"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("О программе - %1").arg(QStringLiteral("Ворсилон")));
  imageAbout_ = new QLabel(this);
  imageAbout_->setObjectName(QStringLiteral("ImageAbout"));
  pMain_ = new QWidget(this);
  pMain_->setObjectName(QStringLiteral("pMain"));
  lAppNameWithVer_ = MakeLabel("lAppNameWithVer", QString(), false);
  lCopyright_ = MakeLabel("lCopyright", QString(), false);
  lWebSite_ = MakeLabel("lWebSite", QStringLiteral("Web-site:"), false);
  lWebSiteUrl_ = MakeLabel("lWebSiteUrl", QString(), true);
  linkUpdate_ = MakeLabel("LinkUpdate", QStringLiteral("проверить обновления"), true);
  lTech_ = MakeLabel("lTech", QStringLiteral("Техподдержка: "), false);
  lTechLink_ = MakeLabel("lTechLink", QStringLiteral("отправить отчет (Log-файл)"), true);
  QString code;
  // The code string is declared outside the guarded step, so if that step fails the label is still
  // built, with an empty code.
  GuardBoundary("TFormAbout.Create", [&] { code = FormatApplicationCode(ApplicationCode()); });
  lAppCode_ = MakeLabel("lAppCode", QStringLiteral("Код приложения: %1").arg(code), false);
  bClose_ = new QPushButton(QStringLiteral("Закрыть"), pMain_);
  bClose_->setObjectName(QStringLiteral("bClose"));
  bClose_->setDefault(true);
  connect(bClose_, &QPushButton::clicked, this, &QWidget::close);
  focus_ = new TFocusController(this);
  focus_->SetForm(this);
}

TFormAbout::~TFormAbout() {
  // By now a newer box may already be registered, because closeEvent clears the pointer long
  // before the deletion; the comparison keeps that one in place.
  if (gAbout == this) gAbout = nullptr;
}

QLabel *TFormAbout::MakeLabel(const char *name, const QString &text, bool link) {
  auto *label = new QLabel(text, pMain_);
  label->setObjectName(QString::fromLatin1(name));
  // Plain text keeps Qt from reading a site address or a version text as markup.
  label->setTextFormat(Qt::PlainText);
  if (link) {
    label->setStyleSheet(QStringLiteral("color: blue;"));
    label->setCursor(Qt::PointingHandCursor);
    // Without this attribute Qt sends no HoverEnter and HoverLeave, and the underline in
    // eventFilter would not appear.
    label->setAttribute(Qt::WA_Hover);
    label->installEventFilter(this);
  }
  return label;
}

QLabel *TFormAbout::Label(const char *name) const {
  return pMain_->findChild<QLabel *>(QString::fromLatin1(name));
}

// Works from the top row down: each label is measured after its text is set, and w grows to the
// widest row or the picture. It can run again on an open box, which then takes a new size.
void TFormAbout::Setup(const QString &site, const QString &product, const QString &picture,
                       const QString &versionFormat) {
  setWindowTitle(QStringLiteral("О программе - ") + product);
  if (picture != pictureName_) {
    pictureName_ = picture;
    ++pictureLoads_;
    if (QImage image = ReadResourcePicture(picture); !image.isNull())
      imageAbout_->setPixmap(QPixmap::fromImage(std::move(image)));
  }
  const QPixmap shown = imageAbout_->pixmap();
  const int pictureHeight = shown.isNull() ? 0 : shown.height();
  imageAbout_->setGeometry(0, 0, shown.isNull() ? 0 : shown.width(), pictureHeight);
  int w = shown.isNull() ? 0 : shown.width();
  const auto fit = [](QLabel *label, int left, int top) {
    label->adjustSize();
    label->move(left, top);
  };
  int top = kBorder;
  const int line = fontMetrics().height() + 4;
  fit(lAppNameWithVer_, kBorder, top);
  // "%s" in the format is the place of the file version: "Name  (%s)" with version 1.2.3 becomes
  // "Name  (1.2.3)".
  lAppNameWithVer_->setText(
      QString(versionFormat).replace(QLatin1String("%s"), GetFileVersionText(QCoreApplication::applicationFilePath())));
  lAppNameWithVer_->adjustSize();
  // Counting x twice leaves the same margin on the right: a label at 8 and 200 wide asks for 216.
  w = std::max(w, 2 * lAppNameWithVer_->x() + lAppNameWithVer_->width());
  top += line;
  lCopyright_->setText(QStringLiteral("© Ovant, все права защищены"));
  fit(lCopyright_, kBorder, top);
  w = std::max(w, 2 * lCopyright_->x() + lCopyright_->width());
  top += line;
  fit(lWebSite_, kBorder, top);
  lWebSiteUrl_->setText(site);
  // right() is the last pixel inside the label, hence the + 1 before the gap of 10: a label at 8
  // and 50 wide ends at 57, and the next begins at 68.
  fit(lWebSiteUrl_, lWebSite_->geometry().right() + 1 + 10, top);
  fit(linkUpdate_, lWebSiteUrl_->geometry().right() + 1 + 10, top);
  w = std::max(w, lWebSite_->x() + linkUpdate_->x() + linkUpdate_->width());
  top += line;
  fit(lAppCode_, kBorder, top);
  w = std::max(w, 2 * lAppCode_->x() + lAppCode_->width());
  top += line;
  fit(lTech_, kBorder, top);
  fit(lTechLink_, lTech_->geometry().right() + 1 + 10, top);
  w = std::max(w, 2 * lTech_->x() + lTechLink_->x() + lTechLink_->width());
  top += line + 4;
  bClose_->adjustSize();
  bClose_->move(0, top);
  const int panelHeight = top + bClose_->height() + kBorder;
  pMain_->setGeometry(0, pictureHeight, w, panelHeight);
  CenterControlsInRow(6, {bClose_});
  setFixedSize(w, pictureHeight + panelHeight);
}

void TFormAbout::BringUp() {
  if (isMinimized()) showNormal();
  // Only a hidden box is centred; one already on the screen stays where the user put it.
  if (!isVisible()) {
    if (const QScreen *screen = QGuiApplication::primaryScreen())
      move(screen->availableGeometry().center() - rect().center());
    show();
  }
  raise();
  activateWindow();
}

void TFormAbout::closeEvent(QCloseEvent *event) {
  // Gone for the next ShowAbout from now on, though it is freed only later.
  if (gAbout == this) gAbout = nullptr;
  hide();
  event->accept();
}

// The form is a plain QWidget, which unlike QDialog does not close on Escape by itself.
void TFormAbout::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

bool TFormAbout::eventFilter(QObject *watched, QEvent *event) {
  auto *label = qobject_cast<QLabel *>(watched);
  if (!label) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverLeave: {
      QFont font = label->font();
      font.setUnderline(event->type() == QEvent::HoverEnter);
      label->setFont(font);
      break;
    }
    case QEvent::MouseButtonRelease:
      if (static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton) break;
      GuardBoundary("TFormAbout.OnClick", [&] {
        if (label == lWebSiteUrl_) {
          ShellOpen(label->text(), 1);
        } else if (label == linkUpdate_) {
          if (OnShowUpdates) OnShowUpdates();
        } else if (label == lTechLink_) {
          if (OnSendReport) OnSendReport();
        }
      }, this);
      // A left click ends here, handled or not, while hover events and other buttons go on to the
      // label.
      return true;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

TFormAbout *ShowAbout() {
  if (!gAbout) gAbout = new TFormAbout();
  return gAbout.data();
}

TFormAbout *GetAboutForm() {
  return gAbout.data();
}
