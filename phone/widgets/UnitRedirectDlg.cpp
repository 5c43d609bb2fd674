/*
 * Runs the second leg of a call in conversation: what the user does becomes short strings of
 * digits, # and * queued as DTMF on the current call. Opening sets the mode, sends the preparing
 * codes and shows the window; the buttons, Enter, the favourites grid and the forwarded phone keys
 * then lead to CallClick, OkClick and CancelClick. newPartyCalled_ decides whether OK still has to
 * dial, while finished_ and mode_ keep the close event from sending a cancel after the work is
 * done. A file-level pointer holds the open dialog for the free functions at the end.
 */
#include "phone/widgets/UnitRedirectDlg.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "connection/UnitOnlineObjContainer.h"
#include "core/UnitErrorGuard.h"
#include "phone/UnitSIPvoip.h"
#include "phone/UnitSipCalls.h"
#include "phone/UnitSipPhoneCtrl.h"
#include "phone/widgets/UnitCatChoosePhone.h"
#include "phone/widgets/UnitFavElements.h"

namespace {

// Not an owner: the dialog deletes itself on close, and QPointer turns null if it is destroyed by
// another route, so the functions below can test it before use.
QPointer<TFormRedirectDlg> openDialog;

const QString kHelpStart = QStringLiteral("Наберите номер и нажмите кнопку \"Позвонить\". ");

}  // namespace

TFormRedirectDlg::TFormRedirectDlg(TSipPhoneCtrl &phone) : QDialog(nullptr), phone_(phone) {
  setObjectName(QStringLiteral("FormRedirectDlg"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  // The close only schedules the deletion, so OkClick and CancelClick can still return through
  // this object after CloseRedirectDialog.
  setAttribute(Qt::WA_DeleteOnClose);
  resize(432, 290);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, QColor(237, 239, 240));
  setPalette(colours);
  auto *border = new QVBoxLayout(this);
  border->setContentsMargins(3, 3, 3, 3);
  lHelpTop_ = new QLabel(this);
  lHelpTop_->setObjectName(QStringLiteral("lHelpTop"));
  lHelpTop_->setWordWrap(true);
  border->addWidget(lHelpTop_);
  auto *top = new QWidget(this);
  top->setObjectName(QStringLiteral("pTop"));
  top->setFixedHeight(37);
  auto *topRow = new QHBoxLayout(top);
  topRow->setContentsMargins(6, 0, 6, 0);
  chooser_ = new TCatChoosePhone(top);
  chooser_->HistoryDatabase = [this] { return phone_.HistoryDatabase(); };
  bCall_ = new QPushButton(QStringLiteral("Повонить"), top);
  bCall_->setObjectName(QStringLiteral("bCall"));
  bCall_->setEnabled(false);
  topRow->addWidget(chooser_, 1);
  topRow->addSpacing(6);
  topRow->addWidget(bCall_);
  border->addWidget(top);
  auto *client = new QWidget(this);
  client->setObjectName(QStringLiteral("pClient"));
  auto *clientBox = new QVBoxLayout(client);
  clientBox->setContentsMargins(2, 2, 2, 2);
  grid_ = new TFavElementsVTV(client);
  clientBox->addWidget(grid_->Tree());
  border->addWidget(client, 1);
  auto *bottom = new QWidget(this);
  bottom->setObjectName(QStringLiteral("pBottom"));
  bottom->setFixedHeight(32);
  auto *bottomRow = new QHBoxLayout(bottom);
  bottomRow->addStretch(1);
  bOk_ = new QPushButton(QStringLiteral("Ok"), bottom);
  bOk_->setObjectName(QStringLiteral("bOk"));
  bCancel_ = new QPushButton(QStringLiteral("Отмена"), bottom);
  bCancel_->setObjectName(QStringLiteral("bCancel"));
  bottomRow->addWidget(bOk_);
  bottomRow->addSpacing(6);
  bottomRow->addWidget(bCancel_);
  bottomRow->addStretch(1);
  border->addWidget(bottom);
  // Set here because mode_ starts as kNone, and SetMode(kNone) would return before it reached its
  // own title.
  setWindowTitle(QStringLiteral("..."));

  connect(bCall_, &QPushButton::clicked, this, [this] { GuardBoundary("TFormRedirectDlg.bCallClick", [this] { CallClick(); }, this); });
  connect(bOk_, &QPushButton::clicked, this, [this] { GuardBoundary("TFormRedirectDlg.bOkClick", [this] { OkClick(); }, this); });
  connect(bCancel_, &QPushButton::clicked, this,
          [this] { GuardBoundary("TFormRedirectDlg.bCancelClick", [this] { CancelClick(); }, this); });
  TDDEdit *edit = chooser_->Edit();
  connect(edit, &QLineEdit::textChanged, this, [this] { DialChanged(); });
  // The first Enter dials and the next one completes, since CallClick sets newPartyCalled_ once
  // its code is queued. With an empty number Enter does nothing, whereas the OK button would close
  // the dialog.
  connect(edit, &QLineEdit::returnPressed, this, [this] {
    if (chooser_->GetNumberText().isEmpty()) return;
    GuardBoundary("TFormRedirectDlg.Enter", [this] { newPartyCalled_ ? OkClick() : CallClick(); }, this);
  });

  grid_->DialogStyle = true;
  grid_->SetFavObject(phone_.Favourites());
  // The given number is set last, after the element is selected, and dialled at once; an empty one
  // leaves the chooser as the selection left it.
  grid_->OnCall = [this](TFavElementsVTV *, TBaseElement *element, const QString &number) {
    chooser_->SelectElement(element);
    if (!number.isEmpty()) chooser_->SetNumberText(number);
    DialogKey(pkDialOrAnswer);
  };
  GuardBoundary("TFormRedirectDlg.LoadFavourites", [this] { grid_->LoadFavourites(); });
}

TFormRedirectDlg::~TFormRedirectDlg() {
  if (openDialog == this) openDialog = nullptr;
}

void TFormRedirectDlg::SetMode(int mode) {
  if (mode == mode_) return;
  mode_ = mode;
  switch (mode) {
    case kTransfer:
      setWindowTitle(QStringLiteral("Перевести..."));
      lHelpTop_->setText(kHelpStart + QStringLiteral("ОК - Перевести.\r\nОтмена - возврат к исходному разговору без "
                                                     "перевода звонка."));
      break;
    case kConference:
      setWindowTitle(QStringLiteral("Подключить..."));
      lHelpTop_->setText(kHelpStart + QStringLiteral("ОК - Подключить.\r\nОтмена - возврат к исходному разговору без "
                                                     "подключения нового собеседника."));
      break;
    default:
      setWindowTitle(QStringLiteral("..."));
      lHelpTop_->clear();
      break;
  }
}

bool TFormRedirectDlg::SendFeatureCode(const QString &text, bool hangUp) {
  TSipJobCallBase *call = phone_.SipAgent().CurrentCall();
  if (!call) return false;
  call->QueueDTMF(text);
  if (hangUp) call->SendDTMFAndHangup();
  return true;
}

// Picks the opening codes by the sign of the hold state. A transfer sends *## below zero, ## above
// it and nothing at zero; a conference sends *#7#5 below zero and #7#5 otherwise. SetMode has to
// come first, as kNone sends nothing.
void TFormRedirectDlg::PrepareCall() {
  TSipJobCallBase *call = phone_.SipAgent().CurrentCall();
  const int hold = call ? call->HoldState() : 0;
  if (mode_ == kTransfer) {
    if (hold < 0) SendFeatureCode(QStringLiteral("*##"), false);
    if (hold > 0) SendFeatureCode(QStringLiteral("##"), false);
  } else if (mode_ == kConference) {
    SendFeatureCode(hold < 0 ? QStringLiteral("*#7#5") : QStringLiteral("#7#5"), false);
  }
}

// For 102 the first call queues 102#9. Repeated with the number unchanged, which the dial key can
// do although the button is disabled, it queues #5 and then 102#9.
void TFormRedirectDlg::CallClick() {
  const QString number = chooser_->GetNumberText();
  if (number.isEmpty()) return;
  if (newPartyCalled_) SendFeatureCode(QStringLiteral("#5"), false);
  if (SendFeatureCode(number + QStringLiteral("#9"), false)) {
    bCall_->setEnabled(false);
    newPartyCalled_ = true;
  }
}

// With 102 typed a transfer queues #3 if the party was already called, else 102#9#3 to dial and
// complete in one go; a conference ends in #7 instead. An empty number sends nothing, and the
// dialog still closes.
void TFormRedirectDlg::OkClick() {
  const QString number = chooser_->GetNumberText();
  if (!number.isEmpty()) {
    if (mode_ == kTransfer) SendFeatureCode(newPartyCalled_ ? QStringLiteral("#3") : number + QStringLiteral("#9#3"), false);
    if (mode_ == kConference) SendFeatureCode(newPartyCalled_ ? QStringLiteral("#7") : number + QStringLiteral("#9#7"), false);
  }
  finished_ = true;
  CloseRedirectDialog();
}

void TFormRedirectDlg::CancelClick() {
  if (mode_ == kTransfer) SendFeatureCode(QStringLiteral("#4"), false);
  if (mode_ == kConference) SendFeatureCode(QStringLiteral("#8"), false);
  // Set before closing, so that the close event does not come back here and queue the code twice.
  finished_ = true;
  CloseRedirectDialog();
}

// An edited number is a new party: OK will dial it instead of completing with the one called
// before.
void TFormRedirectDlg::DialChanged() {
  bCall_->setEnabled(!chooser_->GetNumberText().isEmpty());
  newPartyCalled_ = false;
}

bool TFormRedirectDlg::DialogKey(int code) {
  if (code == pkDialOrAnswer) {
    CallClick();
  } else if (code == pkHangUp) {
    CancelClick();
  } else if (code >= pkDigit0 && code <= pkDigit9) {
    chooser_->SetNumberText(chooser_->GetNumberText() + QString::number(code - pkDigit0));
  } else if (code == pkStar) {
    chooser_->SetNumberText(chooser_->GetNumberText() + u'*');
  } else if (code == pkHash) {
    // click() does nothing on a disabled button, so unlike the dial key the hash does not call an
    // unchanged number again.
    bCall_->click();
  }
  return true;
}

void TFormRedirectDlg::closeEvent(QCloseEvent *event) {
  // The title bar's close is a Cancel: the abandon code goes out.
  if (!finished_ && mode_ != kNone) GuardBoundary("TFormRedirectDlg.FormClose", [this] { CancelClick(); }, this);
  if (openDialog == this) openDialog = nullptr;
  QDialog::closeEvent(event);
}

void TFormRedirectDlg::resizeEvent(QResizeEvent *event) { QDialog::resizeEvent(event); }

TFormRedirectDlg *OpenRedirectDialog(TSipPhoneCtrl &phone, int mode) {
  CloseRedirectDialog();
  auto *dialog = new TFormRedirectDlg(phone);  // deletes itself on close
  openDialog = dialog;
  // The mode comes before PrepareCall, which chooses its codes by it.
  dialog->SetMode(mode);
  dialog->PrepareCall();
  dialog->show();
  if (TSipJobCallBase *call = phone.SipAgent().CurrentCall()) call->Media().SetMuteAll(false);
  return dialog;
}

void CloseRedirectDialog() {
  TFormRedirectDlg *dialog = openDialog;
  if (!dialog) return;
  // With the pointer cleared and the mode set to kNone, the close event sends no cancel code. A
  // dialog replaced by OpenRedirectDialog therefore goes silently too.
  openDialog = nullptr;
  dialog->SetMode(TFormRedirectDlg::kNone);
  GuardBoundary("CloseRedirectDialog", [dialog] { dialog->close(); });
}

bool RedirectDialogKey(int code) { return openDialog ? openDialog->DialogKey(code) : false; }

void RedirectDialogRepaint(int elementID, int catalogID) {
  if (openDialog) openDialog->Grid()->RepaintElement(elementID, catalogID);
}

TFormRedirectDlg *RedirectDialog() { return openDialog; }
