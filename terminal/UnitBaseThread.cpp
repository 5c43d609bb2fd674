#include "terminal/UnitBaseThread.h"

#include "connection/UnitOvantMsgStream.h"
#include "connection/UnitOvantProtocol.h"
#include "connection/UnitShortMsgJobs.h"
#include "core/UnitErrorGuard.h"
#include "terminal/UnitTerminalBridge.h"
#include "terminal/UnitTerminalOptions.h"

namespace {

// A pass reads a message for each leftover handed back: two keep ahead of them.
constexpr int kFreedPerItem = 2;

const QString kNoteColumn = QStringLiteral("RQ_NOTE");
const QString kSenderColumn = QStringLiteral("RQ_SENDERID");

}  // namespace

TBaseThread::TBaseThread(TBaseTerminal &terminal, TProgressReport *report)
    : TProgressThread(nullptr, report),
      terminal_(terminal),
      generation_(terminal.Generation()),
      userId_(terminal.UserId()),
      kindName_(terminal.KindName()),
      fileName_(terminal.Options().GetUserFolder() + terminal.Options().GetDatabaseFileName()),
      buyKind_(terminal.BuyBodyKind),
      saleKind_(terminal.SaleBodyKind) {}

TBaseThread::~TBaseThread() {
  Stop();
  wait();
  bridge_.reset();
}

void TBaseThread::Execute() {
  const QString errorPrefix =
      QStringLiteral("loader ") + kindName_ + QStringLiteral(" Thread Error ");
  bridge_ = std::make_unique<TTerminalBridge>(fileName_);
  // The window made and checked the file just before it started the loader.
  bridge_->SetWholeFileCheck(false);
  if (!bridge_->Open()) {
    AddLogLine(errorPrefix + bridge_->LastError());
    FlushLogLines();
    return;
  }
  bool loaded = false;
  GuardBoundary("TBaseThread.LoadAll", [&] {
    try {
      loaded = LoadAll();
    } catch (const std::exception &e) {
      AddLogLine(errorPrefix + QString::fromUtf8(e.what()));
      // The feed starts anyway: what could not be read stays in the file.
      batch_.Items.clear();
      Post(true, true);
      loaded = true;
    }
  });
  FlushLogLines();
  // The batches, not Finish, end the loader's passes: the stage is cleared here.
  EndStage();
  if (!loaded) return;
  while (!Terminated()) {
    if (!WaitForJobs()) break;
    GuardBoundary("TBaseThread.Execute", [&] {
      try {
        if (!items_.empty()) RunPass();
      } catch (const std::exception &e) {
        AddLogLine(errorPrefix + QString::fromUtf8(e.what()));
      }
    });
    items_.clear();
    FlushLogLines();
    Post(false, false);
    EndStage();
    FreeSome(-1);
  }
}

bool TBaseThread::LoadAll() {
  if (deleteCutoff_ != 0) {
    const int deleted = bridge_->DeleteOldRequests(deleteCutoff_);
    AddLogLine(QStringLiteral("Уничтожили %1 заявок за время %2").arg(deleted).arg(deleteCutoff_));
  }
  const int count = bridge_->CountRequests();
  if (count > 0) {
    StartTimer();
    BeginStage(QStringLiteral("Загрузка. Количество %1.").arg(count), count, 2);
    int rows = 0;
    bool stopped = false;
    bridge_->ReadRequests([&](const TBridgeSelect &row) {
      if (Terminated()) {
        stopped = true;
        return false;
      }
      std::unique_ptr<TBaseRequest> request = terminal_.NewUnownedRequest();
      // A row that cannot be read is left out; the others are loaded.
      if (GuardBoundary("TBaseThread.ReadRow", [&] { request->ReadRow(row); }))
        batch_.Items.push_back({std::move(request), 0, 0, 0});
      FreeSome(kFreedPerItem);
      SetProgress(++rows);
      if (int(batch_.Items.size()) >= kLoaderBatchItems) Post(true, false);
      return true;
    });
    if (stopped) return false;
    AddLogLine(
        QStringLiteral("Загружено %1 заявок. Время выполнения %2.").arg(rows).arg(ElapsedText()));
  }
  Post(true, true);
  return true;
}

void TBaseThread::RunPass() {
  const int count = int(items_.size());
  StartTimer();
  BeginStage(QStringLiteral("Сохраняются %1 изменений.").arg(count), count, 3);
  bridge_->BeginBatch();
  int done = 0;
  while (!items_.empty() && !Terminated()) {
    TProgressItem item = std::move(items_.front());
    items_.pop_front();
    TakeItem(item);
    // A batch's leftovers freed at once overflowed the allocator's per-thread caches and
    // sent the reads of the next thousand contents down its slow paths; freed between
    // the reads, their room is what the next read takes.
    FreeSome(kFreedPerItem);
    SetProgress(++done);
    if (done % kLoaderBatchItems == 0) Post(false, false);
  }
  if (maxima_.Count() > 0) bridge_->MsgsIDs().SaveMaxima(maxima_);
  if (!bridge_->EndBatch()) {
    // Nothing of the pass was kept: its requests are not shown, their numbers come again.
    AddLogLine(QStringLiteral("loader ") + kindName_ + QStringLiteral(" Thread Error ") +
               bridge_->LastError());
    batch_.Items.clear();
  }
  processed_ += done;
  AddLogLine(QStringLiteral("Обработано %1 сообщений терминала \"%2\" за %3.")
                 .arg(done)
                 .arg(kindName_, ElapsedText()));
}

void TBaseThread::TakeItem(TProgressItem &item) {
  TFeedMessage message;
  bool sent = false;
  if (item.Info) {
    const TCustomShortMsgInfo &info = *item.Info;
    message = {info.ServerId, info.Number, info.Date, info.Value, info.Sender, info.Text};
    maxima_.Add(userId_, GetMsgType(info.TypeWord), info.ServerId, info.Number);
  } else if (auto *pushed = dynamic_cast<TRNembJob *>(item.Job.get())) {
    message = {pushed->ServerId, pushed->Number, pushed->Date,
               pushed->Value,    pushed->Peer,   pushed->Text};
    maxima_.Add(userId_, GetMsgType(pushed->TypeWord), pushed->ServerId, pushed->Number);
    // Taken from our completed send already.
    if (message.Sender == userId_ && ownSent_.Remove(message.ServerId, message.Number)) return;
  } else if (auto *send = dynamic_cast<TSNembJob *>(item.Job.get())) {
    message = {send->ServerId, send->Number, send->Date, send->Value, userId_, send->Text};
    sent = true;
  } else {
    return;
  }
  try {
    ProcessMessage(message);
  } catch (const std::exception &e) {
    AddLogLine(QStringLiteral("Error on Process ShortMessage ID=%1:%2 %3")
                   .arg(message.ServerId)
                   .arg(message.Number)
                   .arg(QString::fromUtf8(e.what())));
  }
  if (sent) ownSent_.Add(message.ServerId, message.Number);
}

void TBaseThread::ProcessMessage(const TFeedMessage &m) {
  if (m.Body.size() < 4) return;
  const std::uint8_t kind = std::uint8_t(m.Body[3]);
  if (kind == buyKind_ || kind == saleKind_) {
    AddIncomingRequest(m, kind);
  } else if (kind == bkDelete) {
    std::int64_t cursor = 8;
    const std::int32_t serverId = BufReadInt(m.Body, cursor);
    const std::int32_t number = BufReadInt(m.Body, cursor);
    // Written here, in the pass's transaction: a write of the GUI thread's would wait for
    // the pass to end. A request the file does not hold is none of the terminal's.
    QString author;
    if (!bridge_->SelectField(serverId, number, author, kSenderColumn)) return;
    if (!TBaseTerminal::MayWithdrawOf(author.toInt(), m.Sender)) return;
    std::unique_ptr<TBaseRequest> withdrawn = terminal_.NewUnownedRequest();
    withdrawn->ServerId = serverId;
    withdrawn->Number = number;
    withdrawn->SetStatus(rsDeleted);
    const bool written = bridge_->UpdateStatus(*withdrawn);
    batch_.Items.push_back({nullptr, serverId, number, m.Sender, written});
  }
}

void TBaseThread::AddIncomingRequest(const TFeedMessage &m, std::uint8_t kind) {
  std::unique_ptr<TBaseRequest> request = terminal_.NewUnownedRequest();
  request->SenderId = m.Sender;
  request->Operation = opUnspecified;
  MsgRef reference;
  if (!request->ParseBody(m.Body, reference)) {
    AddLogLine(QStringLiteral("Отклонена заявка ID=%1:%2 от пользователя %3: %4")
                   .arg(m.ServerId)
                   .arg(m.Number)
                   .arg(m.Sender)
                   .arg(request->ParseError));
    return;
  }
  // The user's private note follows his request through a change or a prolongation.
  if (reference.Kind == 2 || reference.Kind == 3)
    bridge_->SelectField(reference.ServerId, reference.Number, request->Note, kNoteColumn);
  request->ServerId = m.ServerId;
  request->Number = m.Number;
  request->Date = m.Date;
  request->Lifetime = m.Value;
  request->SetStatus(rsActive);
  if (request->Operation == opUnspecified) request->Operation = kind == buyKind_ ? opBuy : opSale;
  // Nothing stored: above all, a request of that identity is there already.
  if (!bridge_->StoreRequest(*request)) return;
  request->Stored();
  batch_.Items.push_back({std::move(request), 0, 0, 0});
}

void TBaseThread::FreeOnLoader(TLoaderLeftovers leftovers) {
  if (leftovers.empty()) return;
  const std::lock_guard<std::mutex> lock(returnedLock_);
  if (returned_.empty()) {
    returned_ = std::move(leftovers);
    return;
  }
  for (auto &leftover : leftovers) returned_.push_back(std::move(leftover));
}

void TBaseThread::TakeReturned() {
  const std::lock_guard<std::mutex> lock(returnedLock_);
  if (returned_.empty()) return;
  if (freeing_.empty()) {
    freeing_.swap(returned_);
    return;
  }
  for (auto &leftover : returned_) freeing_.push_back(std::move(leftover));
  returned_.clear();
}

void TBaseThread::FreeSome(int count) {
  if (count < 0) {
    freeing_.clear();
    return;
  }
  for (; count > 0 && !freeing_.empty(); --count) freeing_.pop_back();
}

void TBaseThread::Post(bool initialLoad, bool endsInitialLoad) {
  TakeReturned();
  if (batch_.Items.empty() && !endsInitialLoad) return;
  TRequestBatch batch = std::exchange(batch_, TRequestBatch{});
  batch.Generation = generation_;
  batch.InitialLoad = initialLoad;
  batch.EndsInitialLoad = endsInitialLoad;
  if (!Terminated()) terminal_.PostBatch(std::move(batch));
}
