#include "forums/UnitForumThread.h"

#include "catalogs/UnitCatalogThread.h"
#include "connection/UnitShortMsgJobs.h"
#include "core/UnitErrorGuard.h"
#include "core/base/UnitDbBridges.h"
#include "core/base/UnitStrUtils.h"
#include "forums/UnitForumStore.h"
#include "messenger/UnitUnknownMsgStore.h"

#include <QMetaObject>
#include <QPointer>

namespace {

const QString kContext = QStringLiteral("TForumThread");

}  // namespace

TForumThread::TForumThread(QString databaseFile, std::int32_t ownUserId)
    : TProgressThread(nullptr, nullptr),
      databaseFile_(std::move(databaseFile)),
      ownUserId_(ownUserId) {}

TForumThread::~TForumThread() {
  Stop();
  wait();
  // The connection goes with the worker that used it; it is not used any more.
  numbers_.SetBridge(nullptr);
  store_.reset();
  bridge_.reset();
}

void TForumThread::Execute() {
  bridge_ = std::make_unique<TADOSimpleBridge>(databaseFile_);
  bridge_->SetOneThread(true);
  // The file is the user's history, opened and checked by the GUI side already; a file
  // that went missing since is not made again here.
  if (!bridge_->Open()) {
    AddLogLine(QStringLiteral("loader BoardThread Error ") + bridge_->LastError());
    FlushLogLines();
    return;
  }
  UseWriteAheadLog(*bridge_);
  store_ = std::make_unique<TForumStore>(bridge_.get());
  numbers_.SetBridge(bridge_.get());
  opened_ = true;
  if (deleteCutoff_ != 0) {
    store_->DeleteNoticesBefore(deleteCutoff_);
    deleteCutoff_ = 0;
  }
  nextIncrement_ = store_->GetMaxIncrementId();
  while (!Terminated()) {
    if (!WaitForJobs()) break;
    GuardBoundary("TForumThread.Execute", [this] {
      try {
        if (!items_.empty()) RunPass();
      } catch (const std::exception &e) {
        AddLogLine(QStringLiteral("loader BoardThread Error ") + QString::fromUtf8(e.what()));
      }
    });
    items_.clear();
    FlushLogLines();
    PostResult();
  }
}

void TForumThread::RunPass() {
  pass_ = TForumPassResult{};
  const int count = int(items_.size());
  pass_.Items = count;
  BeginStage(QStringLiteral("Сохраняются %1 изменений").arg(count), count, 3);
  StartTimer();
  bridge_->BeginBatch();
  // A write first: the pass holds the write lock from its start, so that a change the GUI
  // thread commits meanwhile cannot leave it reading an older state than it then writes.
  bridge_->Execute(QStringLiteral("DELETE FROM FORUM_READ_I WHERE 0"), kContext);
  pendingMarks_ = store_->ReadMarkCount();
  int done = 0;
  while (!items_.empty() && !Terminated()) {
    TProgressItem item = std::move(items_.front());
    items_.pop_front();
    TakeItem(item);
    SetProgress(++done);
  }
  if (maxima_.Count() > 0) numbers_.SaveMaxima(maxima_);
  maxima_.Clear();
  pass_.Committed = bridge_->EndBatch();
  if (!pass_.Committed) {
    // Nothing of the pass is kept, its numbers neither: the notices come again.
    AddLogLine(QStringLiteral("loader BoardThread Error ") + bridge_->LastError());
    nextIncrement_ = store_->GetMaxIncrementId();
    pass_.Stored = 0;
    pass_.Deleted.clear();
    pass_.Edits.clear();
  }
  AddLogLine(QStringLiteral("Обработано %1 сообщений форума за %2.").arg(count).arg(ElapsedText()));
}

void TForumThread::TakeItem(TProgressItem &progressItem) {
  TItem item;
  if (progressItem.Info) {
    const TCustomShortMsgInfo &info = *progressItem.Info;
    item = info;
    // The read marks are a record stream of their own; a fetch of notices carries none.
    if (info.TypeWord == rtBoardReadMarks) return;
    maxima_.Add(ownUserId_, GetMsgType(info.TypeWord), info.ServerId, info.Number);
  } else if (auto *pushed = dynamic_cast<TRNembJob *>(progressItem.Job.get())) {
    item = {{pushed->ServerId, pushed->Number, pushed->Peer, pushed->TypeWord, pushed->Date,
             pushed->Value},
            pushed->Text};
    maxima_.Add(ownUserId_, GetMsgType(pushed->TypeWord), pushed->ServerId, pushed->Number);
    // Stored already when it was sent from here.
    if (item.Sender == ownUserId_ && ownSent_.Remove(item.ServerId, item.Number)) return;
  } else if (auto *sent = dynamic_cast<TSNembJob *>(progressItem.Job.get())) {
    item = {{sent->ServerId, sent->Number, ownUserId_, sent->TypeWord, sent->Date, sent->Value},
            sent->Text};
    ProcessNotice(item);
    ownSent_.Add(item.ServerId, item.Number);
    return;
  } else {
    return;
  }
  ProcessNotice(item);
}

void TForumThread::ProcessNotice(const TItem &item) {
  try {
    const TForumItem read = ReadForumItem(item.Text);
    if (read.Kind == TForumItem::kNotice)
      StoreNotice(item, read.Notice);
    else if (read.Kind == TForumItem::kDeletion)
      ApplyDeletion(item, read.Deleted);
  } catch (const std::exception &e) {
    ++pass_.Skipped;
    AddLogLine(QStringLiteral("Error on Process ShortMessage ID=%1:%2 %3")
                   .arg(item.ServerId)
                   .arg(item.Number)
                   .arg(QString::fromUtf8(e.what())));
  }
}

std::int32_t TForumThread::NewFlagFor(const TItem &item) {
  if (item.Sender == ownUserId_) return 0;
  // A mark that came before its notice: the notice is stored read and the mark is done.
  if (pendingMarks_ > 0 && store_->DeleteReadMark(item.ServerId, item.Number)) {
    --pendingMarks_;
    return 0;
  }
  return 1;
}

void TForumThread::StoreNotice(const TItem &item, const TNoticeBody &notice) {
  QString subject = AnsiToWide1251(notice.Subject);
  QString body = AnsiToWide1251(notice.Body);
  NormalizeNoticeText(subject, body);
  const std::int32_t flagNew = NewFlagFor(item);
  if (notice.Ref.Kind == 3 && ApplyEdit(item, notice, subject, body, flagNew)) return;
  TNoticeRow row;
  FillRow(row, item, notice, subject, body, flagNew);
  row.DateBegin = item.Date;
  // A failed insert (a notice stored before) leaves a gap in the arrival order, no more.
  row.IncrementId = ++nextIncrement_;
  if (store_->InsertNotice(row)) ++pass_.Stored;
}

void TForumThread::FillRow(TNoticeRow &row, const TItem &item, const TNoticeBody &notice,
                           const QString &subject, const QString &body, std::int32_t flagNew) {
  row.ServerId = item.ServerId;
  row.Number = item.Number;
  row.DateModified = item.Date;
  row.Ttl = item.Value;
  row.Priority = notice.Important() ? 1 : 0;
  row.FlagNew = flagNew;
  row.Sender = item.Sender;
  row.ParentServerId = notice.ParentServerId;
  row.ParentNumber = notice.ParentNumber;
  row.Subject = subject;
  row.Content = body;
  row.ForumId = notice.ForumId;
  row.RootServerId = notice.RootServerId;
  row.RootNumber = notice.RootNumber;
}

bool TForumThread::ApplyEdit(const TItem &item, const TNoticeBody &notice, const QString &subject,
                             const QString &body, std::int32_t flagNew) {
  TNoticeRow old;
  if (!store_->ReadNotice(notice.Ref.ServerId, notice.Ref.Number, old) || old.IncrementId == 0)
    return false;
  if (!MayChange(item.Sender, old.Sender)) {
    Refuse(item, "изменение", old.Sender);
    return true;
  }
  // Archive, new version, old row gone: all three or none, so the notice is never lost
  // nor shown twice.
  bridge_->Execute(QStringLiteral("SAVEPOINT forum_edit"), kContext);
  // The first version's posting time and arrival number stay: the notice keeps its place.
  TNoticeRow row = old;
  FillRow(row, item, notice, subject, body, flagNew);
  const bool applied =
      store_->InsertEditRecord(old.IncrementId, old.ServerId, old.Number, item.ServerId,
                               item.Number, item.Sender, old.DateModified, old.Subject,
                               old.Content) &&
      store_->InsertNotice(row) && store_->DeleteNotice(old.ServerId, old.Number);
  if (!applied) {
    bridge_->Execute(QStringLiteral("ROLLBACK TO forum_edit"), kContext);
    AddLogLine(QStringLiteral("Не удалось заменить объявление ID=%1:%2 %3")
                   .arg(old.ServerId)
                   .arg(old.Number)
                   .arg(store_->LastError()));
  } else {
    ++pass_.Stored;
    TShortMsgTimePoint edit;
    edit.ServerId = old.ServerId;
    edit.Number = old.Number;
    edit.Time = old.IncrementId;
    pass_.Edits.push_back(edit);
  }
  bridge_->Execute(QStringLiteral("RELEASE forum_edit"), kContext);
  return true;
}

void TForumThread::ApplyDeletion(const TItem &item, const TNoticePoint &target) {
  TNoticeRow old;
  if (!store_->ReadNotice(target.ServerId, target.Number, old)) return;
  if (!MayChange(item.Sender, old.Sender)) {
    Refuse(item, "удаление", old.Sender);
    return;
  }
  if (store_->MarkNoticeDeleted(target.ServerId, target.Number, item.Date))
    pass_.Deleted.push_back(target);
}

bool TForumThread::MayChange(std::int32_t sender, std::int32_t author) const {
  return sender == author || (sender >= 0 && sender <= kLastSystemSenderID);
}

void TForumThread::Refuse(const TItem &item, const char *what, std::int32_t author) {
  ++pass_.Refused;
  AddLogLine(QStringLiteral("Отклонено %1 объявления ID=%2:%3 от пользователя %4, автор %5")
                 .arg(QString::fromUtf8(what))
                 .arg(item.ServerId)
                 .arg(item.Number)
                 .arg(item.Sender)
                 .arg(author));
  StoreUnknownMessage(bridge_.get(), item);
}

void TForumThread::PostResult() {
  if (!OnPassDone || Terminated()) return;
  QPointer<TForumThread> self(this);
  QMetaObject::invokeMethod(
      this,
      [self, result = std::move(pass_)] {
        if (self && !self->Terminated() && self->OnPassDone)
          GuardBoundary("TForumThread.Finish", [&] { self->OnPassDone(result); });
      },
      Qt::QueuedConnection);
  pass_ = TForumPassResult{};
}
