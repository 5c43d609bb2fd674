/*
 * Runs a loop on the worker thread that waits for messages, handles them as one pass and then
 * blocks until the GUI thread has finished that pass. Within a pass, messages are checked and
 * parsed one by one, then their records are merged and written together. Finish applies what was
 * written, passes on the refused messages, saves the message numbers and resets the counters. The
 * pass state needs no lock of its own because the worker stands still while Finish uses it.
 */
#include "catalogs/UnitCatalogThread.h"

#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogReceiver.h"
#include "connection/UnitOvantProtocol.h"
#include "connection/UnitShortMsgJobs.h"
#include "core/UnitCatalogShortMsgStore.h"
#include "core/UnitErrorGuard.h"

#include <QMetaObject>
#include <QStringList>

TOvantCatThread::TOvantCatThread(TMsgsIDStorage *msgNumbers)
    : TProgressThread(nullptr, nullptr), msgNumbers_(msgNumbers) {}

TOvantCatThread::~TOvantCatThread() {
  // The empty locked block closes a gap: a worker that has just tested the wait condition either
  // sees the stop or is already asleep when the notice comes. Without it the notice could be lost
  // and wait() would hang.
  Stop();
  { std::lock_guard<std::mutex> lock(handBackLock_); }
  handBackSignal_.notify_all();
  wait();
}

void TOvantCatThread::HandBack() {
  {
    std::lock_guard<std::mutex> lock(handBackLock_);
    // Cleared before the call is queued; cleared afterwards, it could wipe out the mark of a
    // Finish that had already run.
    handBackDone_ = false;
  }
  QMetaObject::invokeMethod(
      this,
      [this] {
        // The worker waits for this: a failing end of pass must still release it.
        if (!Terminated()) GuardBoundary("TOvantCatThread.HandBack", [this] { Finish(); });
        {
          std::lock_guard<std::mutex> lock(handBackLock_);
          handBackDone_ = true;
        }
        handBackSignal_.notify_all();
      },
      Qt::QueuedConnection);
  std::unique_lock<std::mutex> lock(handBackLock_);
  // The condition is tested again after every wake-up, so a spurious one does not let the worker
  // go on early.
  handBackSignal_.wait(lock, [this] { return handBackDone_ || Terminated(); });
}

void TOvantCatThread::Execute() {
  bool stopped = false;
  while (!stopped && !Terminated()) {
    // A failed pass goes to the pass's own log lines; the loop takes the next one.
    const bool ran = GuardBoundary("TOvantCatThread.Execute", [&] {
      try {
        if (!WaitForJobs()) {
          stopped = true;
          return;
        }
        // A wake-up without messages still goes through HandBack, so Finish runs and flushes the
        // log lines.
        if (!items_.empty()) RunPass();
        HandBack();
      } catch (const std::exception &e) {
        AddLogLine(QStringLiteral("CatRegLoader Thread Error ") + QString::fromUtf8(e.what()));
      }
    });
    // Standard exceptions are logged with their text inside the guard; this line is for a failure
    // that got past that catch.
    if (!ran) AddLogLine(QStringLiteral("CatRegLoader Thread Error"));
  }
}

void TOvantCatThread::RunPass() {
  processedCount_ = 0;
  StartTimer();
  const int count = int(items_.size());
  // The stage gets twice the message count to leave room for writing. With 10 messages, parsing
  // moves the counter to 10 of 20; 6 written records and 1 error then take it to 17.
  BeginStage(QStringLiteral("Получено %1 управляющих сообщений.").arg(count), count * 2, 3);
  while (!items_.empty() && !Terminated()) {
    TProgressItem item = std::move(items_.front());
    items_.pop_front();
    if (item.Info) {
      const TCustomShortMsgInfo &info = *item.Info;
      ProcessMessage(info.TypeWord, info.ServerId, info.Number, info.Sender, info.Text, info.Date,
                     info.Value);
    } else if (auto *pushed = dynamic_cast<TRNembJob *>(item.Job.get())) {
      ProcessMessage(pushed->TypeWord, pushed->ServerId, pushed->Number, pushed->Peer, pushed->Text,
                     pushed->Date, pushed->Value);
    }
    SetProgress(++processedCount_);
  }
  recordsWritten_ = 0;
  // The atomic pointer is read once, so the null test and the call use the same client. A pass of
  // only refused or registration messages writes nothing, and recordsWritten_ was already zeroed
  // for it.
  TBaseCatalogClient *client = catalogClient_;
  if (client && catalogMessages_ > 0 && !Terminated()) WriteRecords(*client);
}

void TOvantCatThread::ProcessMessage(std::int32_t typeWord, std::int32_t serverID,
                                     std::int32_t number, std::int32_t sender,
                                     const QByteArray &text, std::int32_t date,
                                     std::int32_t value) {
  const std::int32_t msgType = GetMsgType(typeWord);
  try {
    // The directory and the settings that say where the program connects and what it
    // downloads change only by the service's own accounts: anything else is refused.
    if (GetMsgBaseType(typeWord) != mbBoard || sender < 0 || sender > kLastSystemSenderID) {
      ++refusedMessages_;
      AddLogLine(QStringLiteral("Отклонено изменение каталога ID=%1:%2 тип %3 от пользователя %4")
                     .arg(serverID)
                     .arg(number)
                     .arg(typeWord)
                     .arg(sender));
      TCustomShortMsgInfo &kept = refused_.emplace_back();
      kept.ServerId = serverID;
      kept.Number = number;
      kept.Sender = sender;
      kept.TypeWord = typeWord;
      kept.Date = date;
      kept.Value = value;
      kept.Text = text;
      return;
    }
    if (msgType == kRegistrationMsgType) {
      ++registrationMessages_;  // no registration store is attached in this program
      return;
    }
    ++catalogMessages_;
    if (TBaseCatalogClient *client = catalogClient_) {
      client->ParseChangeMessage(serverID, number, text.size(), text, msgType, date);
      // Comes after the parse, so a message whose parsing throws does not add its number. The
      // sender range above includes both ends: 0 and 200 pass, 201 is refused.
      maxima_.Add(0, msgType, serverID, number);
    }
  } catch (const std::exception &e) {
    AddLogLine(QStringLiteral("Error on Process ShortMessage ID=%1:%2 %3")
                   .arg(serverID)
                   .arg(number)
                   .arg(QString::fromUtf8(e.what())));
  }
}

void TOvantCatThread::WriteRecords(TBaseCatalogClient &client) {
  client.MergeRecords();
  int written = 0;
  QStringList errors;
  passCommitted_ = client.WriteMergedRecords(written, errors);
  recordsWritten_ = written;
  for (const QString &error : errors) AddLogLine(error);
  // Errors count as steps as well, so the progress moves even when records fail.
  processedCount_ += written + int(errors.size());
  SetProgress(processedCount_);
}

void TOvantCatThread::ApplyRecords(TBaseCatalogClient &client) {
  if (recordsWritten_ <= 0 || client.ApplyList().empty()) return;
  // A failing view must not keep the numbers from being stored.
  GuardBoundary("TOvantCatThread.ApplyRecords", [&client] {
    client.BeginUpdateAll();
    {
      // The scope guard closes the update even if applying throws; otherwise the views would stay
      // locked. ClearRecords is reached only when applying succeeded.
      const TScopeExit endUpdate([&client] { client.EndUpdateAll(); });
      client.ApplyChanges(client.ApplyList());
    }
    client.ClearRecords();
  });
}

void TOvantCatThread::StoreRefused() {
  // What is refused is kept, not applied; one message that cannot be kept does not cost
  // the others their row.
  if (TRefusedCatalogMsgSink *sink = RefusedMsgs.Get()) {
    for (const TCustomShortMsgInfo &message : refused_)
      GuardBoundary("TOvantCatThread.StoreRefused", [&] { sink->StoreRefusedMessage(message); });
  }
  refused_.clear();
}

void TOvantCatThread::Finish() {
  // The records go into the model before the numbers are saved: a number stored first could mark a
  // message as done although its change was never applied.
  if (TBaseCatalogClient *client = catalogClient_) ApplyRecords(*client);
  StoreRefused();
  processedCount_ = 0;
  if (maxima_.Count() > 0 && passCommitted_) {
    if (TBaseCatalogClient *client = catalogClient_; client && msgNumbers_) {
      GuardBoundary("TOvantCatThread.Finish", [&] {
        client->WithBridge([this](TADOSimpleBridge &) { msgNumbers_->SaveMaxima(maxima_); });
      });
    }
    maxima_.Clear();
  }
  // The counters are reset only after this call, because listeners read them while it runs.
  GuardBoundary("TOvantCatThread.Finish", [this] { TProgressThread::Finish(); });
  if (catalogMessages_ > 0 || registrationMessages_ > 0) {
    AddLogLine(recordsWritten_ == 0 ? QStringLiteral("каталог без изменений")
                                    : QStringLiteral("Обработано %1 сообщений каталоа за %2.")
                                          .arg(recordsWritten_)
                                          .arg(ElapsedText()));
  }
  catalogMessages_ = registrationMessages_ = recordsWritten_ = 0;
  refusedMessages_ = 0;
  passCommitted_ = true;
  FlushLogLines();
}
