/*
 * Builds the history view and message input of each conversation, fills the view from MSGS and
 * switches a window's two widget stacks between contacts. History is read when a tab is first
 * selected, and later rows are appended after a mark of the rows already passed. Loaded, new and
 * live messages all go through AddMessage, which writes at once or joins a queue drained one step
 * per event-loop turn while a long text is still being laid out. A nested update counter keeps
 * formatting and scrolling for the end of a batch. Tab flags drive one shared blinker, which
 * alternates the alarm picture and the highlight.
 */
#include "messenger/UnitWTMsgTabs.h"

#include "catalogs/UnitCatalogUsers.h"
#include "controls/UnitBBCodeEx.h"
#include "controls/UnitBBCodeRender.h"
#include "controls/UnitOvantManager.h"
#include "controls/UnitRVData.h"
#include "controls/UnitResImages.h"
#include "controls/UnitSmiles.h"
#include "controls/UnitWTRichEdit.h"
#include "controls/UnitWTRichView.h"
#include "core/UnitErrorGuard.h"
#include "core/UnitLog.h"
#include "core/base/UnitDbBridges.h"
#include "core/base/UnitOvantSystem.h"
#include "messenger/UnitContactListService.h"
#include "messenger/UnitContactStatus.h"
#include "messenger/UnitFormMsg.h"
#include "messenger/UnitMsgManager.h"
#include "messenger/UnitMsgManagerView.h"
#include "messenger/UnitSyncBlinker.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QDropEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>
#include <ctime>

namespace {

// Null covers each reason the history cannot be read: no message store, no bridge, or a bridge
// that is not open. Callers need only the one test.
TADOSimpleBridge *OpenHistory() {
  TMsgController *store = GetMsgController();
  TADOSimpleBridge *db = store ? store->Database() : nullptr;
  return TADOSimpleBridge::IsOpen(db) ? db : nullptr;
}

// The day is taken in local time because it is compared with QDate::currentDate. At UTC+3 a
// message sent at 22:00 UTC already belongs to the next day.
QDate LocalDay(std::int64_t utc) { return QDateTime::fromSecsSinceEpoch(utc).toLocalTime().date(); }

// Local midnight as Unix seconds, to compare with MSG_DATE. At UTC+3 it is 21:00 UTC of the day
// before.
std::int64_t LocalMidnightUtc() {
  return QDateTime(QDate::currentDate(), QTime(0, 0)).toSecsSinceEpoch();
}

// The input refuses typed characters beyond the message limit; a longer paste stays, so
// that nothing the user pasted is cut, and the send check refuses it with its count.
class TLimitedInput : public TWTRichEdit {
 public:
  explicit TLimitedInput(TWTMsgTab *tab, QWidget *parent) : TWTRichEdit(parent), tab_(tab) {
    // Element references and other views' selections become text; everything else (files
    // among them) is the edit's own business.
    WatchElementDrops(this);
  }
  TFormMsg *Window = nullptr;

 protected:
  // The window sees the key first, and a true result from InputKey ends the handling here. Window
  // may be null, and then the edit works by itself.
  void keyPressEvent(QKeyEvent *event) override {
    if (Window && Window->InputKey(tab_, event)) return;
    // characterCount includes the document's final paragraph mark, hence the minus one: with 3999
    // characters one more is accepted, with 4000 it is refused. Typing over a selection is let
    // through because it replaces text, and keys without a printable character, such as Backspace,
    // still work at the limit.
    if (!event->text().isEmpty() && event->text().at(0).isPrint() &&
        document()->characterCount() - 1 >= kMaxInputLength && !textCursor().hasSelection()) {
      // Accepting the refused key keeps Qt from offering it to the parent widget.
      event->accept();
      return;
    }
    TWTRichEdit::keyPressEvent(event);
  }

 private:
  TWTMsgTab *tab_;
};

// How deep the text is inside BBCode tags after the tag that starts at at; the position
// moves past that tag. Text in brackets that is no tag leaves the depth alone.
int StepTagDepth(const QString &text, qsizetype &at, int depth) {
  // A bracket counts as a tag only if it closes within 256 characters and a letter follows it, or
  // follows its slash. So "[1]" and a lone "[" leave both the depth and the position alone, and
  // the caller goes on with the next character.
  const qsizetype close = text.indexOf(u']', at + 1);
  if (close < 0 || close - at > 256) return depth;
  const bool closing = at + 1 < text.size() && text.at(at + 1) == u'/';
  const qsizetype nameAt = at + (closing ? 2 : 1);
  if (nameAt >= close || !text.at(nameAt).isLetter()) return depth;
  // The position stops on the closing bracket, and the caller's loop increment steps over it.
  at = close;
  // Tag names are not matched; each opening tag adds one and each closing tag takes one off.
  // "[b]x[/b]" goes 0, 1, 0, and a stray closing tag stays at 0 so that it cannot upset later
  // cuts.
  return closing ? std::max(0, depth - 1) : depth + 1;
}

}  // namespace

// Walks the text once and cuts at the first line end outside tags after limit characters. With
// limit 5, "abc\ndefg\nh" is not cut at index 3 but is cut at index 8, giving "abc\ndefg" and "h".
// While a tag stays open no cut is made, so formatting is not torn between slices.
QStringList SplitMessageSlices(const QString &text, int limit) {
  QStringList slices;
  qsizetype start = 0;
  int depth = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c == u'[') {
      depth = StepTagDepth(text, i, depth);
    } else if (c == u'\n' && depth == 0 && i - start >= limit) {
      // The carriage return of a CR LF pair is dropped together with the line feed.
      const qsizetype end = i > start && text.at(i - 1) == u'\r' ? i - 1 : i;
      slices << text.mid(start, end - start);
      start = i + 1;
    }
  }
  // The remainder is added even when empty, so the list has at least one entry. AddMessageNow
  // relies on that when it takes the front slice.
  slices << text.mid(start);
  return slices;
}

std::int64_t (*TWTMsgTab::LocalNow)() = [] { return std::int64_t(std::time(nullptr)); };

// ---- TWTMsgTab ---------------------------------------------------------------------------

TWTMsgTab::TWTMsgTab(TWTCustomTabs *strip, TBaseUser *contact, int imageIndex)
    : TWTCustomTab(strip, imageIndex, contact), contact_(contact), statusImage_(imageIndex) {}

// Both controls leave the rich-control registry while they still exist. Deleting the view also
// cancels a queued RunPending, since the view is that timer's context object. The tab has to go
// before its containers, which as Qt parents would otherwise have deleted the controls already.
TWTMsgTab::~TWTMsgTab() {
  if (view_) UnregisterRichControl(view_);
  if (input_) UnregisterRichControl(input_);
  delete view_;
  delete input_;
}

std::int32_t TWTMsgTab::UserId() const { return contact_ ? contact_->ID() : 0; }

TUserElement *TWTMsgTab::Element() const { return contact_ ? contact_->Element() : nullptr; }

// The input is created before the view, which takes it as its quote target. A container may be a
// stack, another widget that already has a layout, or null; in the last case the control is left
// without a parent.
void TWTMsgTab::BuildControls(QWidget *historyContainer, QWidget *inputContainer,
                              TFormMsg *window) {
  window_ = window;
  auto *input = new TLimitedInput(this, inputContainer);
  input->Window = window;
  input_ = input;
  input_->setObjectName(QStringLiteral("MemoMsg"));
  input_->setFrameShape(QFrame::NoFrame);
  input_->setAcceptRichText(false);
  input_->SetPlainTextClipboard(true);
  input_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  TMsgManager *manager = window ? window->Manager() : nullptr;
  input_->setTabChangesFocus(!(manager && manager->TabKeysInInput()));
  RegisterRichControl(input_);
  if (auto *stack = qobject_cast<QStackedWidget *>(inputContainer)) {
    stack->addWidget(input_);
  } else if (inputContainer) {
    inputContainer->layout()->addWidget(input_);
  }
  // The draft goes in before textChanged is connected, so restoring it is not reported to the
  // window as the user's typing.
  SetInputText(LoadDraft(UserId()));
  QObject::connect(input_, &QTextEdit::textChanged, input_, [this] {
    if (window_) window_->InputChanged(this);
  });

  view_ = new TWTRichView(historyContainer);
  view_->setObjectName(QStringLiteral("RELog"));
  view_->setFrameShape(QFrame::NoFrame);
  view_->SetQuoteTarget(input_);
  RegisterRichControl(view_);
  // Links of received text follow the program's link rules, never the view's own.
  view_->OnJump = [this](TWTRichView *, const QString &link) {
    FollowMessageLink(window_, link);
  };
  // The real target of a link is shown before it is followed.
  QObject::connect(view_, qOverload<const QUrl &>(&QTextBrowser::highlighted), view_,
                   [this](const QUrl &url) {
                     view_->setToolTip(url.toString());
                     if (window_) window_->StatusLine()->setText(url.toString());
                     // Qt reports an empty address when the pointer leaves a link. The line above
                     // has just blanked the status line, so its usual text is brought back.
                     if (url.isEmpty() && window_) window_->RefreshStatusLine();
                   });
  if (auto *stack = qobject_cast<QStackedWidget *>(historyContainer)) {
    stack->addWidget(view_);
  } else if (historyContainer) {
    historyContainer->layout()->addWidget(view_);
  }
}

QString TWTMsgTab::GetInputText() const {
  QString text;
  if (input_) GetEditTextRange(input_, 0, -1, text);
  return text;
}

// The cursor goes to the end so that typing continues after a restored draft. Before BuildControls
// there is no input and the call does nothing.
void TWTMsgTab::SetInputText(const QString &text) {
  if (!input_) return;
  input_->setPlainText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  if (!text.isEmpty()) input_->moveCursor(QTextCursor::End);
}

void TWTMsgTab::LoadHistoryOnce() {
  if (loaded_) return;
  // Set before loading because AddMessage and AddMessageNow drop everything while it is false; the
  // other way round the view would stay empty. After ResetLoaded the next call reads the history
  // again.
  loaded_ = true;
  LoadHistory(true);
}

// Only the outermost update formats and scrolls. In a load the counter is already 1, so each
// message takes it to 2 and back to 1, and the whole batch is formatted once at the end.
void TWTMsgTab::EndUpdate(bool scroll) {
  if (--updateDepth_ > 0 || !view_) return;
  view_->Format();
  if (scroll) view_->ScrollToEnd();
}

void TWTMsgTab::AddRow(const TMsgRow &row) {
  mark_.Take(row);
  AddMessage(row.Direction, row.Content, row.Date);
}

// Unlimited, it reads the whole conversation. Limited, HistoryViewStyle decides: 1 starts at
// today's midnight or at the oldest unread message if that is earlier, 2 starts at the oldest
// unread message, and other values show the latest messages. It needs loaded_ set, as
// LoadHistoryOnce does, or the rows are read and marked but not shown. Rows whose direction is
// kMsgDeletedHere or above are left out throughout.
void TWTMsgTab::LoadHistory(bool limited) {
  TADOSimpleBridge *db = OpenHistory();
  TMsgManager *manager = GetMsgManager();
  if (!db || !contact_ || !manager || !view_) return;
  BeginUpdate();
  QElapsedTimer timer;
  timer.start();
  view_->Clear();
  // pendingScheduled_ is left as it is: a timer already on its way finds either an empty queue or
  // the steps of this load, and RunPending copes with both.
  pending_.clear();  // what was still being laid out belongs to the old view
  // Zero means that nothing has been shown yet, so no day line is drawn before the first message.
  lastDate_ = 0;
  mark_.Reset();
  const std::int32_t id = UserId();
  const QString columns = QStringLiteral("MSG_SER_ID, MSG_NUM_ID, USER_ID, MSG_DIRECTION, "
                                         "MSG_DATE, MSG_CONTENT");
  auto readRow = [](const TBridgeSelect &s) {
    return TMsgRow{s.FieldAsInteger(0), s.FieldAsInteger(1), s.FieldAsInteger(2),
                   s.FieldAsInteger(3), s.FieldAsInteger(4), s.FieldAsString(5)};
  };
  // Database errors are not reported: the view shows what was read.
  GuardBoundary("TWTMsgTab.LoadHistory", [&] {
    const int style = manager->HistoryViewStyle;
    if (!limited || (style != 1 && style != 2)) {
      TBridgeSelect rows(*db);
      if (!limited) {
        rows.Open(QStringLiteral("SELECT ") + columns +
                      QStringLiteral(" FROM MSGS WHERE USER_ID=? AND MSG_DIRECTION<? ORDER BY "
                                     "MSG_DATE, MSG_NUM_ID"),
                  {id, kMsgDeletedHere});
        for (; !rows.Eof(); rows.Next()) AddRow(readRow(rows));
        // This leaves only the guarded lambda; the marking pass and the closing EndUpdate still
        // run.
        return;
      }
      // Sorting newest first lets LIMIT keep the latest rows. One row more than is shown is
      // requested, 101 for 100, just to learn whether older messages exist.
      rows.Open(QStringLiteral("SELECT ") + columns +
                    QStringLiteral(" FROM MSGS WHERE USER_ID=? AND MSG_DIRECTION<? ORDER BY "
                                   "MSG_DATE DESC, MSG_NUM_ID DESC LIMIT ?"),
                {id, kMsgDeletedHere, kLastMessagesShown + 1});
      std::vector<TMsgRow> last;
      for (; !rows.Eof(); rows.Next()) last.push_back(readRow(rows));
      if (static_cast<int>(last.size()) > kLastMessagesShown) {
        // The extra row is the oldest and stands last in this order. It is dropped, and a link
        // carrying the contact's number takes its place at the top of the view.
        last.pop_back();
        AddBBCodeToRichView(view_->RVData(),
                            QStringLiteral("[url=%1%2]%3[/url]")
                                .arg(QString::fromLatin1(kShowHistoryLink))
                                .arg(id)
                                .arg(QStringLiteral("Нажмите здесь, чтобы посмотреть всю историю")),
                            0, 0, true, bboAll, false);
      }
      // The rows were read newest first, so they are walked backwards to appear in time order.
      std::for_each(last.rbegin(), last.rend(), [&](const TMsgRow &row) { AddRow(row); });
      return;
    }
    const std::int32_t oldestUnread = db->SelectInteger(
        QStringLiteral("SELECT Min(MSG_DATE) FROM MSGS WHERE USER_ID=? AND MSG_DIRECTION=?"), 0,
        {id, kMsgIncomingUnread});
    std::int64_t start = 0;
    if (style == 2) {
      // With nothing unread, style 2 leaves the view empty; the marking pass below still records
      // the stored rows.
      if (oldestUnread <= 0) return;
      start = oldestUnread;
    } else {
      start = LocalMidnightUtc();
      // With midnight at 1700000000 and the oldest unread message at 1699990000, reading starts at
      // 1699990000, so unread messages from earlier days are not hidden.
      if (oldestUnread > 0) start = std::min<std::int64_t>(start, oldestUnread);
    }
    TBridgeSelect rows(*db);
    rows.Open(QStringLiteral("SELECT ") + columns +
                  QStringLiteral(" FROM MSGS WHERE MSG_DATE>=? AND USER_ID=? AND "
                                 "MSG_DIRECTION<? ORDER BY MSG_DATE, MSG_NUM_ID"),
              {static_cast<qlonglong>(start), id, kMsgDeletedHere});
    for (; !rows.Eof(); rows.Next()) AddRow(readRow(rows));
  });
  // What is stored but was left out (older than the chosen start) is passed over, so
  // that only messages that come later are added.
  GuardBoundary("TWTMsgTab.MarkStoredRows", [&] {
    // This pass calls Take without AddMessage, so rows are remembered but not shown. It has a
    // guard of its own and runs even if the reading above failed.
    TBridgeSelect rows(*db);
    rows.Open(QStringLiteral("SELECT ") + columns +
                  QStringLiteral(" FROM MSGS WHERE USER_ID=? AND MSG_DATE>=? AND "
                                 "MSG_DIRECTION<? ORDER BY MSG_DATE, MSG_NUM_ID"),
              {id, mark_.NewestDate(), kMsgDeletedHere});
    for (; !rows.Eof(); rows.Next()) mark_.Take(readRow(rows));
  });
  WriteLog(QStringLiteral("msgs loaded %1 ms").arg(timer.elapsed()));
  // After the whole conversation the caller keeps the reading position.
  EndUpdate(limited);
}

// Does nothing before the first load, which will read these rows anyway. The query includes the
// newest marked second itself, because another message may have been stored with the same time.
void TWTMsgTab::LoadNewRows() {
  TADOSimpleBridge *db = OpenHistory();
  if (!loaded_ || !contact_ || !db || !view_) return;
  BeginUpdate();
  GuardBoundary("TWTMsgTab.LoadNewRows", [&] {
    TBridgeSelect rows(*db);
    rows.Open(QStringLiteral("SELECT MSG_SER_ID, MSG_NUM_ID, USER_ID, MSG_DIRECTION, MSG_DATE, "
                             "MSG_CONTENT FROM MSGS WHERE USER_ID=? AND MSG_DATE>=? AND "
                             "MSG_DIRECTION<? ORDER BY MSG_DATE, MSG_NUM_ID"),
              {UserId(), mark_.NewestDate(), kMsgDeletedHere});
    for (; !rows.Eof(); rows.Next()) {
      TMsgRow row{rows.FieldAsInteger(0), rows.FieldAsInteger(1), rows.FieldAsInteger(2),
                  rows.FieldAsInteger(3), rows.FieldAsInteger(4), rows.FieldAsString(5)};
      // The mark keeps messages of the last shown second from coming twice.
      if (mark_.Take(row)) AddMessage(row.Direction, row.Content, row.Date);
    }
  });
  EndUpdate(true);
}

void TWTMsgTab::AddStoredRow(const TMsgRow &row) {
  if (!loaded_ || row.UserId != UserId()) return;
  // With the newest date at 500, a row dated 490 is appended directly and does not touch the mark,
  // while a row dated 500 or later is appended only if Take accepts it.
  if (row.Date < mark_.NewestDate() || mark_.Take(row)) AddMessage(row.Direction, row.Content, row.Date);
}

// During a load, a long message makes all the rows after it wait here as well, so the order on
// screen stays that of the query. The queued step holds its own copy of the text.
void TWTMsgTab::AddMessage(int direction, const QString &text, std::int64_t date) {
  if (!loaded_ || !view_) return;
  if (!pending_.empty()) {
    // Behind a long message still being laid out: the order stays the arrival's.
    pending_.push_back([this, direction, text, date] { AddMessageNow(direction, text, date); });
    return;
  }
  AddMessageNow(direction, text, date);
}

// At most one timer is under way at a time; the flag stops each newly queued step from starting
// another.
void TWTMsgTab::SchedulePending() {
  if (pendingScheduled_ || pending_.empty() || !view_) return;
  pendingScheduled_ = true;
  QTimer::singleShot(0, view_, [this] { RunPending(); });
}

void TWTMsgTab::RunPending() {
  // Cleared first so that the step, which may itself call SchedulePending, can arm the next turn.
  // The call at the end then finds the flag set and does nothing.
  pendingScheduled_ = false;
  if (pending_.empty()) return;
  // The step leaves the queue before it runs, because it may push the slices of its own message to
  // the front. A step that fails is thereby gone too, and the rest carry on.
  std::function<void()> step = std::move(pending_.front());
  pending_.pop_front();
  GuardBoundary("TWTMsgTab.AddSlice", [&] { step(); });
  SchedulePending();
}

void TWTMsgTab::AddSlice(const QString &slice) {
  if (!view_) return;
  // Paired with the decrement below instead of EndUpdate, which would format the whole view again.
  BeginUpdate();
  AddBBCodeToRichView(view_->RVData(), slice, 0, 0, true, bboAll, ShowSmiles());
  // Slices come in their styles' formats as they are now; restyling would walk the whole
  // document every turn.
  if (--updateDepth_ > 0) return;
  view_->ScrollToEnd();
}

// Writes the day line if one is due, then the header, then the text. It checks loaded_ and the
// view again because a queued call may run well after AddMessage accepted it.
void TWTMsgTab::AddMessageNow(int direction, const QString &text, std::int64_t date) {
  if (!loaded_ || !view_) return;
  BeginUpdate();
  TCustomRVData *data = view_->RVData();
  TOvantManager *rich = GetOvantManager();
  const QDate today = QDate::currentDate();
  // The line is drawn once, where the messages reach today: after one from yesterday 23:50, a
  // message from 00:05 gets it, and the next one finds lastDate_ already on today.
  if (lastDate_ > 0 && LocalDay(lastDate_) < today && LocalDay(date) == today) {
    // A 1-pixel grey line between the older messages and today's.
    QTextCursor cursor(view_->document());
    cursor.movePosition(QTextCursor::End);
    QTextBlockFormat line;
    line.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth, 1);
    line.setForeground(QColor(0x80, 0x80, 0x80));
    // A QTextDocument has one block even when empty. That block is formatted in place, as
    // inserting another would leave a blank line above.
    if (!data->IsEmpty()) cursor.insertBlock(line);
    else cursor.setBlockFormat(line);
  }
  // The maximum keeps a late row with an older date from moving the day back, which would draw a
  // second line before the next message of today.
  lastDate_ = std::max(lastDate_, date);
  const QString time = FormatRelativeDateTime(QDateTime::fromSecsSinceEpoch(date));
  QString header;
  int style = 0;
  if (direction == kMsgIncomingRead || direction == kMsgIncomingUnread) {
    header = time + u' ' + (contact_ ? contact_->GetCaption() : QString()) + QStringLiteral(": ");
    style = rich ? rich->RedStyle() : 0;
  } else if (direction == kMsgOutgoing) {
    TContactList *list = GetMsgManager() ? GetMsgManager()->ContactList() : nullptr;
    const QString own = list ? list->OwnEntry().GetCaption() : QString();
    // Without an own caption the time is left out too, and the single space below stands in for
    // the header.
    header = own.isEmpty() ? QString() : time + u' ' + own + QStringLiteral(": ");
    style = rich ? rich->BlueStyle() : 0;
  }
  AddRichText(data, header.isEmpty() ? QStringLiteral(" ") : header, style, true, 0);
  const bool ownLine = GetMsgManager() && GetMsgManager()->HeaderOnOwnLine;
  // Only the first slice is written now. A text of 70000 characters with frequent line ends
  // outside tags gives three slices, two of which are queued. They are pushed to the front from
  // last to first, so the second slice comes next and messages already waiting stay behind them.
  const QStringList slices = text.size() > kMessageSliceChars
                                 ? SplitMessageSlices(text, kMessageSliceChars)
                                 : QStringList{text};
  AddBBCodeToRichView(data, slices.front(), 0, 0, ownLine && !text.startsWith(u'\r'), bboAll,
                      ShowSmiles());
  // The rest goes before anything that was already waiting behind this message.
  for (qsizetype i = slices.size() - 1; i >= 1; --i)
    pending_.push_front([this, slice = slices.at(i)] { AddSlice(slice); });
  EndUpdate(true);
  SchedulePending();
}

// Only statuses 0 and 2 bring a notice. A contact with a nonzero state gets the advice to add it
// to the list, on every call; the other notice sets offlineShown_ and is not repeated until
// ClearOfflineNoticeMark.
void TWTMsgTab::ShowOfflineNotice() {
  if (!contact_ || !view_ || offlineShown_) return;
  const int status = contact_->GetOnlineStatus();
  if (status != 0 && status != 2) return;
  QString text;
  if (contact_->GetContactState() != 0) {
    text = QStringLiteral("Сообщение отправлено. Чтобы отследить статус пользователя и доставку "
                          "сообщения добавьте контакт в контактный лист.");
  } else {
    text = QStringLiteral("Сообщение отправлено, когда контакт находился не в сети. Сообщение "
                          "будет доставлено, когда контакт выйдет в сеть");
    offlineShown_ = true;
  }
  TOvantManager *rich = GetOvantManager();
  AddRichText(view_->RVData(), text, rich ? rich->NoticeStyle() : 0, true, 0);
  view_->Format();
  view_->ScrollToEnd();
}

// The new value is stored first because ShowBlinkPhase and UpdateBlinking both read it. Without
// the alarm flag, the off phase puts the status picture back. A tab without a strip has no blinker
// to update.
void TWTMsgTab::SetFlags(std::uint8_t flags) {
  if (flags == flags_) return;
  flags_ = flags;
  SetHighlighted((flags & kTabHighlighted) != 0);
  if (!(flags & kTabAlarm)) ShowBlinkPhase(false);
  if (auto *strip = dynamic_cast<TWTMsgTabs *>(Strip())) strip->UpdateBlinking();
}

void TWTMsgTab::CheckAlarm() {
  TUserElement *element = Element();
  const bool due = element && element->ReminderSet() && element->ReminderTime() > 0 &&
                   element->ReminderTime() <= LocalNow();
  // Only the alarm bit changes: a highlighted tab goes from 1 to 3 when its reminder falls due and
  // back to 1 when the reminder is moved or cleared. A reminder due exactly now counts.
  SetFlags(due ? (flags_ | kTabAlarm) : (flags_ & ~kTabAlarm));
}

// The pencil needs a contact that is both online and typing; otherwise the online status picks the
// picture, and no contact gives -1.
void TWTMsgTab::RefreshIcon() {
  int image = -1;
  if (contact_ && contact_->IsOnline() && contact_->IsTyping()) {
    image = GetResImageIndex(QStringLiteral("PENCIL_INSTATUS"), 0);
  } else if (contact_) {
    image = GetResImageIndex(QStringLiteral("LINE_STATUSES"), contact_->GetOnlineStatus());
  }
  if (image == statusImage_) return;
  statusImage_ = image;
  // While the alarm picture is showing, the new status picture is only remembered; ShowBlinkPhase
  // puts it up at the next off phase.
  if (!alarmShown_) SetImageIndex(image);
}

// The picture is switched only when the alarm phase really changes, while the highlight follows
// every phase, and only on tabs flagged for it.
void TWTMsgTab::ShowBlinkPhase(bool on) {
  const bool alarm = on && (flags_ & kTabAlarm);
  if (alarm != alarmShown_) {
    alarmShown_ = alarm;
    SetImageIndex(alarm ? GetResImageIndex(QStringLiteral("BTN_ALARMS"), 1) : statusImage_);
  }
  if (flags_ & kTabHighlighted) SetHighlighted(on);
}

// The work is done once even if both the tab and the window ask for it. The typing target is
// cleared only if it is this contact, so closing one tab does not end typing to another. Without
// an input no draft is written.
void TWTMsgTab::BeforeRemove() {
  if (removed_) return;
  removed_ = true;
  GuardBoundary("TWTMsgTab.BeforeRemove", [&] {
    if (!contact_ || !input_) return;
    SaveDraft(contact_->ID(), GetInputText());
    if (TMsgManager *manager = GetMsgManager(); manager && manager->TypingTarget() == contact_->ID())
      manager->SetTypingTarget(0);
  });
}

// ---- TWTMsgTabs --------------------------------------------------------------------------

TWTMsgTabs::TWTMsgTabs(TFormMsg *window, QStackedWidget *historyStack,
                       QStackedWidget *inputStack, QWidget *parent)
    : TWTCustomTabs(parent), window_(window), historyStack_(historyStack),
      inputStack_(inputStack), blink_(std::make_unique<TSyncWndBlink>()) {
  setObjectName(QStringLiteral("MsgTabs"));
  // Every tab the strip creates is a TWTMsgTab, which MsgTab's static cast relies on, so this is
  // set before any tab is added. The data given to AddTab must be a TBaseUser pointer, as in
  // EnsureTab.
  TabClass = [](TWTCustomTabs *strip, int image, void *data) -> std::unique_ptr<TWTCustomTab> {
    return std::make_unique<TWTMsgTab>(strip, static_cast<TBaseUser *>(data), image);
  };
  SetImages(GetResImageList());
  SetMultiLine(true);
  SetShowCloseButtons(true);
  SetJustifyRows(true);
  blink_->OnBlink = [this](TSyncWndBlink *sender) { BlinkPhase(sender->Phase() != 0); };
}

// The blinker goes first, while the strip is still whole, because its callback walks the tabs.
TWTMsgTabs::~TWTMsgTabs() { blink_.reset(); }

TWTMsgTab *TWTMsgTabs::MsgTab(int index) const { return static_cast<TWTMsgTab *>(GetTab(index)); }

TWTMsgTab *TWTMsgTabs::FindTab(std::int32_t userId) const {
  for (int i = 0; i < GetTabCount(); ++i)
    if (MsgTab(i)->UserId() == userId) return MsgTab(i);
  return nullptr;
}

TWTMsgTab *TWTMsgTabs::CurrentTab() const {
  return TabIndex() >= 0 && TabIndex() < GetTabCount() ? MsgTab(TabIndex()) : nullptr;
}

// Returns the contact's existing tab unchanged, so there is one tab per user number; a null
// contact gives null.
TWTMsgTab *TWTMsgTabs::EnsureTab(TBaseUser *contact) {
  if (!contact) return nullptr;
  if (TWTMsgTab *tab = FindTab(contact->ID())) return tab;
  const int image = GetResImageIndex(QStringLiteral("LINE_STATUSES"), contact->GetOnlineStatus());
  // Between AddTab and BuildControls the tab has no view or input, and Change reads both, so the
  // two steps share one update of the strip.
  BeginUpdate();
  const int index = AddTab(contact->GetCaption(), image, contact);
  TWTMsgTab *tab = MsgTab(index);
  tab->BuildControls(historyStack_, inputStack_, window_);
  EndUpdate();
  // A reminder that fell due before the tab existed starts blinking at once.
  tab->CheckAlarm();
  return tab;
}

TWTMsgTab *TWTMsgTabs::EnsureTabForElement(TUserElement *element) {
  TMsgManager *manager = GetMsgManager();
  if (!element || !manager || !manager->ContactList()) return nullptr;
  return EnsureTab(manager->ContactList()->EnsureUser(element->ID(), false));
}

void TWTMsgTabs::CheckAlarms() {
  for (int i = 0; i < GetTabCount(); ++i) MsgTab(i)->CheckAlarm();
}

// One flagged tab is enough to keep the shared blinker running; it stops when the last flag is
// cleared.
void TWTMsgTabs::UpdateBlinking() {
  bool any = false;
  for (int i = 0; i < GetTabCount() && !any; ++i) any = MsgTab(i)->Flags() != 0;
  blink_->SetBlinking(any);
}

void TWTMsgTabs::BlinkPhase(bool on) {
  for (int i = 0; i < GetTabCount(); ++i) MsgTab(i)->ShowBlinkPhase(on);
  update();
}

// The pages are switched before the history is loaded, so a conversation is read only when its tab
// is first selected. OnTabChange comes last and finds the new tab current and its load done, apart
// from queued slices. With no current tab the stacks keep their pages.
void TWTMsgTabs::Change() {
  GuardBoundary("TWTMsgTabs.Change", [&] {
    if (TWTMsgTab *tab = CurrentTab()) {
      historyStack_->setCurrentWidget(tab->View());
      inputStack_->setCurrentWidget(tab->Input());
      tab->LoadHistoryOnce();
    }
    TWTCustomTabs::Change();
    if (OnTabChange) OnTabChange();
  });
}
