/*
 * Lets the signed-in user write, send or remove his public note through one shared window.
 * OpenPublicNoteEditor creates or reuses the window held in gForm and binds a catalog client, from
 * whose current user the memo is filled as long as it is empty. OK wraps the text with two times
 * and hands it to the online client; the outcome comes back later through PublicNoteSent, which
 * closes the window or brings it to the front with an error. A self-closing open also runs a
 * timer, and while it runs an application-wide event filter watches for the user's attention.
 */
#include "messenger/UnitFormTypeLiveMsg.h"

#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogID.h"
#include "catalogs/UnitCatalogUsers.h"
#include "connection/UnitJobs.h"
#include "connection/UnitOnlineClient.h"
#include "connection/UnitOvantProtocol.h"
#include "connection/UnitRegContainer.h"
#include "controls/UnitResImages.h"
#include "controls/UnitWTButtons.h"
#include "controls/UnitWTPanels.h"
#include "core/UnitErrorGuard.h"
#include "core/UnitOvantHandler.h"
#include "core/base/UnitOvantSystem.h"
#include "core/base/UnitStrUtils.h"
#include "core/widgets/UnitExDialogs.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QPointer<TFormTypeLiveMsg> gForm;

const QString kOfflineText =
    QStringLiteral("Ворсилон не в сети.\r\nДля выполнения операции войдите в сеть");

// The local wall clock counted as if it were UTC, the way the note's local date is kept.
std::int64_t LocalClockSeconds() {
  const QDateTime now = QDateTime::currentDateTime();
  // At UTC+3 the offset is 10800, so the result is 10800 greater than the true UTC count taken at
  // the same moment.
  return now.toSecsSinceEpoch() + now.offsetFromUtc();
}

}  // namespace

QString BuildLiveMessageText(const QString &text, std::int64_t utcSeconds,
                             std::int64_t localSeconds) {
  return QStringLiteral("<dategmt>") + QString::number(utcSeconds) + QStringLiteral("</dategmt>") +
         QStringLiteral("<livemsg>") + text + QStringLiteral("</livemsg>") +
         QStringLiteral("<livedate>") + QString::number(localSeconds) +
         QStringLiteral("</livedate>");
}

TFormTypeLiveMsg::TFormTypeLiveMsg(QWidget *owner) : QWidget(owner, Qt::Dialog) {
  AcquireResourceImages();
  AcquireOnlineClient();
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Моя публичная заметка"));
  setFixedSize(412, 258);

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(5, 5, 5, 5);
  layout->setSpacing(5);

  BrdPanel1 = new TBrdPanel(this);
  BrdPanel1->SetFrameColor(7552000);
  auto *panelLayout = new QVBoxLayout(BrdPanel1);
  panelLayout->setContentsMargins(1, 1, 1, 1);
  panelLayout->setSpacing(0);

  lLiveMsgInfo = new TLabelWithImage(BrdPanel1);
  lLiveMsgInfo->SetBorderSides(SideBit(sdBottom));
  lLiveMsgInfo->SetImageList(GetResImageList());
  lLiveMsgInfo->SetImageIndex(GetResImageIndex(QStringLiteral("LIVE_MESSAGE_MAIN"), 0));
  lLiveMsgInfo->SetMargin(2);
  lLiveMsgInfo->SetWordWrap(true);
  lLiveMsgInfo->SetCaption(
      QStringLiteral("Ваша публичная заметка, видна всем пользователям даже когда Вы \"Не в "
                     "сети\". Максимальная длина ") +
      QString::number(kMaxLength) + QStringLiteral(" символов"));
  lLiveMsgInfo->setMinimumHeight(44);
  panelLayout->addWidget(lLiveMsgInfo);

  mLiveMsg = new QPlainTextEdit(BrdPanel1);
  mLiveMsg->setFrameShape(QFrame::NoFrame);
  mLiveMsg->setTabChangesFocus(true);
  // The signal also fires for text set by LoadText, so a stored note goes through the same limit
  // as typed or pasted text.
  connect(mLiveMsg, &QPlainTextEdit::textChanged, this, [this] { KeepWithinLimit(); });
  panelLayout->addWidget(mLiveMsg, 1);
  layout->addWidget(BrdPanel1, 1);

  pBottom = new TBrdPanel(this);
  pBottom->setFixedHeight(33);
  auto *bottomLayout = new QHBoxLayout(pBottom);
  bottomLayout->setContentsMargins(0, 4, 0, 4);
  bClear = new TWTButton(pBottom);
  bClear->setText(QStringLiteral("Удалить"));
  bClear->SetImages(GetResImageList());
  bClear->SetImageIndex(GetResImageIndex(QStringLiteral("BTN_DELETE"), 0));
  bClear->setEnabled(false);
  bOk = new TWTButton(pBottom);
  bOk->setText(QStringLiteral("OK"));
  bOk->setEnabled(false);
  bottomLayout->addWidget(bClear);
  bottomLayout->addStretch(1);
  bottomLayout->addWidget(bOk);
  layout->addWidget(pBottom);
  // Qt's event loop must not see what the handlers raise.
  connect(bOk, &QPushButton::clicked, this,
          [this] { GuardBoundary("TFormTypeLiveMsg.bOkClick", [this] { bOkClick(); }, this); });
  connect(bClear, &QPushButton::clicked, this, [this] {
    GuardBoundary("TFormTypeLiveMsg.bClearClick", [this] { bClearClick(); }, this);
  });

  TimerAutoClose = new QTimer(this);
  // The first timer tick ends the grace given to the desktop: from here on an activation counts as
  // the user's. StartCountdown calls CountdownTick directly, which leaves the flag alone for that
  // first interval.
  connect(TimerAutoClose, &QTimer::timeout, this, [this] {
    showActivationPending_ = false;
    CountdownTick();
  });

  events_ = new TOvantEvents(this);
  events_->OnEvent = [this](QObject *, TMessage &message) { OnEvent(message); };
  UpdateEnabled();
}

TFormTypeLiveMsg::~TFormTypeLiveMsg() {
  destroying_ = true;
  qApp->removeEventFilter(this);
  if (clientGone_) disconnect(clientGone_);
  ReleaseOnlineClient();
  ReleaseResourceImages();
}

void TFormTypeLiveMsg::SetCatalogClient(TBaseCatalogClient *client) {
  // The old connection goes first: if it stayed, the destruction of a former client would null the
  // pointer to the new one.
  if (clientGone_) disconnect(clientGone_);
  catalogClient_ = client;
  if (client != nullptr) {
    clientGone_ = connect(client, &QObject::destroyed, this, [this] {
      catalogClient_ = nullptr;
      UpdateEnabled();
    });
  }
  LoadText(nullptr);
  UpdateEnabled();
}

void TFormTypeLiveMsg::LoadText(const TBaseElement *element) {
  // A memo with any text is left alone, so a catalog update does not overwrite what the user is
  // typing. A current user that is no TUserElement ends the load too.
  if (!mLiveMsg->toPlainText().isEmpty() || !catalogClient_) return;
  const auto *own = dynamic_cast<const TUserElement *>(catalogClient_->GetCurrentUser());
  if (own == nullptr || (element != nullptr && element != own)) return;
  bClear->setEnabled(!own->LiveMessage().isEmpty());
  mLiveMsg->setPlainText(own->LiveMessage());
}

void TFormTypeLiveMsg::UpdateEnabled() {
  if (destroying_) return;
  bOk->setEnabled(IsOnline() && catalogClient_ != nullptr);
  QPalette palette = mLiveMsg->palette();
  palette.setColor(QPalette::Base, ColorToQColor(bOk->isEnabled() ? clWhite : clBtnFace));
  mLiveMsg->setPalette(palette);
}

void TFormTypeLiveMsg::OnEvent(TMessage &message) {
  switch (message.Msg) {
    case evElementStateChanged:
      if (message.WParam == cidUsers && catalogClient_ &&
          (message.LParam == 0 || message.LParam == catalogClient_->CurrentUserID())) {
        LoadText(nullptr);
      }
      break;
    case evWentOnline:
    case evWentOffline:
      UpdateEnabled();
      break;
    default:
      break;
  }
}

void TFormTypeLiveMsg::KeepWithinLimit() {
  const QString text = mLiveMsg->toPlainText();
  const int excess = int(text.size()) - kMaxLength;
  if (excess <= 0) return;
  QTextCursor cursor = mLiveMsg->textCursor();
  // With 245 characters and the cursor at 100 after a paste, excess is 5 and the characters 95 to
  // 99 go. With the cursor at 3 there are too few before it, so the cut starts at 0 and takes the
  // first 5.
  const int end = cursor.position();
  const int start = end >= excess ? end - excess : 0;
  cursor.setPosition(start);
  cursor.setPosition(start + excess, QTextCursor::KeepAnchor);
  cursor.removeSelectedText();  // runs this again, now within the limit
  mLiveMsg->setTextCursor(cursor);
}

// The attribute must be set before show(), which reads it. A window that is already active gets no
// pending flag, since showing it brings no activation to ignore.
void TFormTypeLiveMsg::ShowSelfClosing() {
  setAttribute(Qt::WA_ShowWithoutActivating, true);
  showActivationPending_ = !isActiveWindow();
  show();
  StartCountdown();
}

void TFormTypeLiveMsg::StartCountdown() {
  countdown_ = kCountdownStart;
  if (!TimerAutoClose->isActive()) qApp->installEventFilter(this);
  TimerAutoClose->start(CountdownTickMs);
  CountdownTick();
}

void TFormTypeLiveMsg::StopCountdown() {
  qApp->removeEventFilter(this);
  showActivationPending_ = false;
  TimerAutoClose->stop();
  pBottom->SetCaption(QString());
}

bool TFormTypeLiveMsg::CountingDown() const {
  return TimerAutoClose->isActive();
}

// Runs once at the start and then at each tick. From 9 the captions go 9, 8 and so on down to 0,
// and the call that shows 0 takes the counter to -1 and closes the window, nine ticks after the
// start.
void TFormTypeLiveMsg::CountdownTick() {
  pBottom->SetCaption(QStringLiteral("Форма закроется через %1 секунд").arg(countdown_));
  --countdown_;
  if (countdown_ < 0) {
    qApp->removeEventFilter(this);
    TimerAutoClose->stop();
    close();
  }
}

void TFormTypeLiveMsg::closeEvent(QCloseEvent *event) {
  QWidget::closeEvent(event);
  // A closed window waits for its deletion: the next open must make a new one rather
  // than show the one about to go.
  if (event->isAccepted() && gForm == this) gForm = nullptr;
}

void TFormTypeLiveMsg::changeEvent(QEvent *event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::ActivationChange || !isActiveWindow() || !CountingDown()) return;
  if (showActivationPending_) {
    showActivationPending_ = false;
    return;
  }
  StopCountdown();
}

bool TFormTypeLiveMsg::eventFilter(QObject *watched, QEvent *event) {
  // Watching the application only while counting down: a click or a key anywhere in
  // the window means the user is reading it.
  const QEvent::Type type = event->type();
  if (type == QEvent::MouseButtonPress || type == QEvent::KeyPress) {
    const auto *widget = qobject_cast<const QWidget *>(watched);
    // The filter sees the events of the whole application, so input in other windows is told apart
    // by the top-level window of the widget that got it.
    if (widget != nullptr && widget->window() == this) StopCountdown();
  }
  return QWidget::eventFilter(watched, event);
}

void TFormTypeLiveMsg::ShowOffline() {
  ExMessageDlg(this, kOfflineText, mtWarning, MsgButtons(mbOK));
}

void TFormTypeLiveMsg::bOkClick() {
  TOnlineClient *client = GetOnlineClient();
  if (client == nullptr || !client->IsOnline()) {
    ShowOffline();
    return;
  }
  // OK goes off while the send is under way, to keep a second click from sending the note again.
  // It comes back on when SendNemb refuses below or when NoteSent reports a failure.
  bOk->setEnabled(false);
  const QString typed = mLiveMsg->toPlainText();
  QByteArray text;
  // A note of nothing but blanks goes out as an empty payload without tags or times; bClearClick
  // relies on this to remove the note.
  if (!typed.trimmed().isEmpty()) {
    text = EncodeOutgoingText(
        WideToAnsi1251(BuildLiveMessageText(typed, GetUtcUnixTime(), LocalClockSeconds())));
  }
  // The completion is the client's default one: whoever dispatches the own short
  // messages applies the note and hands the result back through PublicNoteSent.
  if (!client->SendNemb(0, 0, client->UserId(), MakeMsgType(0, mbLiveMessage), text, 0, {},
                        QStringLiteral("set our livemsg"))) {
    bOk->setEnabled(true);
  }
}

void TFormTypeLiveMsg::bClearClick() {
  // Checked before the memo is cleared: offline, the text stays in place.
  if (!IsOnline()) {
    ShowOffline();
    return;
  }
  mLiveMsg->clear();
  bOkClick();
}

void TFormTypeLiveMsg::NoteSent(const TIdJob &job) {
  if (!job.Failed()) {
    close();
    return;
  }
  bOk->setEnabled(true);
  show();
  raise();
  activateWindow();
  ExMessageDlg(this,
               QStringLiteral("Заметка не отправлена. Ошибка: \"") + job.ErrorText() +
                   QStringLiteral("\""),
               mtError, MsgButtons(mbOK));
}

TFormTypeLiveMsg *OpenPublicNoteEditor(TBaseCatalogClient *client, bool selfClosing) {
  const bool created = gForm.isNull();
  if (created) gForm = new TFormTypeLiveMsg();
  TFormTypeLiveMsg *form = gForm;
  form->SetCatalogClient(client);
  if (selfClosing) {
    // Visible and not counting down means the user holds the window open. One that is still
    // counting down goes on to ShowSelfClosing and starts again from 9.
    if (!created && form->isVisible() && !form->CountingDown()) return form;
    form->ShowSelfClosing();
  } else {
    // Turns a self-closing window into an ordinary one. The attribute is cleared as well, since it
    // would otherwise still keep show() from activating the window.
    form->StopCountdown();
    form->setAttribute(Qt::WA_ShowWithoutActivating, false);
    form->show();
    form->raise();
    form->activateWindow();
  }
  return form;
}

void PublicNoteSent(const TIdJob &job) {
  if (gForm) gForm->NoteSent(job);
}

TFormTypeLiveMsg *GetFormTypeLiveMsg() {
  return gForm;
}
