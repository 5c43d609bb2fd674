/*
 * Requests catalog messages through the online client, subscribes to their types and passes what
 * arrives to a worker thread. Activating a group loads its catalogs, then subscribes and fetches
 * at once when online; either way its type is remembered, and DoSubscribe and DoLoad can send the
 * remembered types again later. Fetch replies come back through JobsDone and pushed messages
 * through ReceivePushedMessage, and both end in the worker's queue. The store of last message
 * numbers is shared with the worker and decides whether a fetch resumes or starts from the
 * beginning.
 */
#include "catalogs/UnitCatalogReceiver.h"

#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogThread.h"
#include "connection/UnitOnlineClient.h"
#include "connection/UnitOvantProtocol.h"
#include "connection/UnitScrOnlineObjJobs.h"
#include "connection/UnitShortMsgFetchJobs.h"
#include "core/UnitCatalogShortMsgStore.h"
#include "core/base/UnitDbBridges.h"

#include <QStringList>
#include <QTimer>

#include <algorithm>

namespace {

QString TypeDescription(std::uint32_t type) {
  return type == std::uint32_t(kRegistrationMsgType)
             ? QStringLiteral("регистрация")
             : QStringLiteral("каталог ") + QString::number(type);
}

// Requests carry this combined word, while job tags and activeTypes_ hold the bare type such as
// 300; the two forms are not interchangeable.
std::int32_t CatalogTypeWord(std::uint32_t type) {
  return MakeMsgType(std::int32_t(type), mbBoard);
}

std::unique_ptr<TGroupOfJobs> MakeRequestGroup(TIdJob::TDoneEvent onDone) {
  auto group = std::make_unique<TGroupOfJobs>(std::move(onDone));
  // A type that fails must not keep the others from being asked for.
  group->StopAtFirstFailure = false;
  return group;
}

}  // namespace

const std::array<TCatalogGroup, kCatalogGroupCount> &CatalogGroups() {
  // The position in this table is the group number taken by ActivateGroup, and it does not follow
  // the message types: group 0 is type 300, group 2 is type 700 and group 5 is type 600.
  // Reordering the rows changes what callers activate.
  static const std::array<TCatalogGroup, kCatalogGroupCount> groups{{
      {300,
       {cidRegions, cidOrgs, cidUsers, cidCurrency, cidSections, cidSettings, cidForums, cidSkins,
        cidTarskProductFolders, cidTarskBasisFolders, cidTarskDropList, cidTarskProducts,
        cidTarskBasises},
       {cidRegions, cidOrgs, cidSections, cidTarskProductFolders, cidTarskBasisFolders,
        cidTarskDropList},
       {cidRegions, cidOrgs, cidUsers, cidSections, cidTarskProductFolders, cidTarskBasisFolders,
        cidTarskDropList, cidTarskProducts, cidTarskBasises}},
      {200,
       {cidBillEmitentFolders, cidBillBasisFolders, cidBillEmitents, cidBillBasises},
       {cidBillEmitentFolders, cidBillBasisFolders},
       {cidBillEmitentFolders, cidBillBasisFolders, cidBillEmitents, cidBillBasises}},
      {700,
       {cidREPOFolders, cidREPOEmitents, cidREPOBasises},
       {cidREPOFolders},
       {cidREPOFolders, cidREPOEmitents, cidREPOBasises}},
      {500,
       {cidBondEmitents, cidBondFoldersSign, cidBondTypes, cidBonds, cidBondSigns},
       {cidBondEmitents, cidBondFoldersSign, cidBondTypes},
       {cidBondEmitents, cidBondFoldersSign, cidBondTypes, cidBonds, cidBondSigns}},
      {800,
       {cidDebtEmitentFolders, cidDebtBasisFolders, cidDebtEmitents, cidDebtBasises},
       {cidDebtEmitentFolders, cidDebtBasisFolders},
       {cidDebtEmitentFolders, cidDebtBasisFolders, cidDebtEmitents, cidDebtBasises}},
      {600,
       {cidStockFolderEmitents, cidStockBasisFolders, cidStockEmitents, cidStockBasises},
       {cidStockFolderEmitents, cidStockBasisFolders, cidStockEmitents, cidStockBasises},
       {cidStockFolderEmitents, cidStockBasisFolders, cidStockEmitents, cidStockBasises}},
  }};
  return groups;
}

// The worker keeps a raw pointer to the number store, so msgNumbers_ must stay declared before
// thread_ in the class. The log callback is set before start(), so the running thread never sees
// it half assigned.
TOvantCatalogRcv::TOvantCatalogRcv()
    : msgNumbers_(std::make_unique<TMsgsIDStorage>()),
      thread_(std::make_unique<TOvantCatThread>(msgNumbers_.get())),
      refreshTimer_(std::make_unique<QTimer>()) {
  thread_->OnLog = [this](TProgressThread *, const QStringList &lines) {
    for (const QString &line : lines) Log(QStringLiteral("Thread: ") + line);
  };
  thread_->start();
  refreshTimer_->setInterval(kCatalogRefreshIntervalMs);
  QObject::connect(refreshTimer_.get(), &QTimer::timeout, refreshTimer_.get(),
                   [this] { RefreshTick(); });
}

// Teardown order matters: the timer goes first so that no tick can start a load, then the worker,
// then the number store the worker points to.
TOvantCatalogRcv::~TOvantCatalogRcv() {
  refreshTimer_.reset();
  activeTypes_.clear();
  thread_.reset();
  // After the worker: its end of a pass stores numbers through this store.
  if (catalogClient_)
    catalogClient_->WithBridge([this](TADOSimpleBridge &) { msgNumbers_.reset(); });
  // Covers the case of no catalog client, where the release under the bridge did not run;
  // otherwise the pointer is already null and this does nothing.
  msgNumbers_.reset();
}

void TOvantCatalogRcv::Log(const QString &text) const {
  if (OnLog) OnLog(const_cast<TOvantCatalogRcv *>(this), text);
}

void TOvantCatalogRcv::SetCatalogClient(TBaseCatalogClient *client) {
  catalogClient_ = client;
  thread_->SetCatalogClient(client);
  if (client)
    client->WithBridge([this](TADOSimpleBridge &bridge) { msgNumbers_->SetBridge(&bridge); });
}

TWayUp<TRefusedCatalogMsgSink> &TOvantCatalogRcv::RefusedMsgs() {
  return thread_->RefusedMsgs;
}

// Works once per group: a repeated or out-of-range number returns before anything is loaded or
// sent.
void TOvantCatalogRcv::ActivateGroup(int group) {
  if (group < 0 || group >= kCatalogGroupCount || activeGroups_.count(group)) return;
  activeGroups_.insert(group);
  const TCatalogGroup &g = CatalogGroups()[std::size_t(group)];
  // A registration store would add type 1010 to group 0; this program attaches none.
  const std::vector<std::uint32_t> types{g.MsgType};
  // The arguments go as link parents, link children, elements, which is not the field order of
  // TCatalogGroup. With all three being int vectors, a swap would compile unnoticed.
  if (catalogClient_) catalogClient_->LoadCatalogs(g.LinkParentIDs, g.LinkChildIDs, g.ElementIDs);
  if (Client() && Client()->IsOnline()) {
    SubscribeTypes(types);
    RequestUpdates(types);
  }
  // Runs online or not, so types activated offline still go out with the next DoSubscribe or
  // DoLoad. The search keeps a type from being listed twice.
  for (const std::uint32_t type : types)
    if (std::find(activeTypes_.begin(), activeTypes_.end(), type) == activeTypes_.end())
      activeTypes_.push_back(type);
}

bool TOvantCatalogRcv::SubscribeTypes(const std::vector<std::uint32_t> &types) {
  if (!Client() || !Client()->IsOnline() || types.empty()) return false;
  auto group = MakeRequestGroup([this](TIdJob *job) { SubscribeDone(job); });
  for (const std::uint32_t type : types) {
    auto job = std::make_unique<TSScrOnlineObj>(cmdSubscribePM, 0, 0, CatalogTypeWord(type),
                                                std::int32_t(type));
    job->Description = TypeDescription(type);
    group->AddJob(std::move(job));
  }
  group->Description = QStringLiteral("подписка на каталоги");
  return Client()->AddJob(std::move(group));
}

// Builds one fetch job per type in a single group. Unlike SubscribeTypes it does not require the
// client to be online, which lets RefreshTick use it through DoLoad. False means that nothing was
// queued.
bool TOvantCatalogRcv::RequestUpdates(const std::vector<std::uint32_t> &types) {
  if (!Client() || !catalogClient_ || types.empty()) return false;
  auto group = MakeRequestGroup([this](TIdJob *job) { JobsDone(job); });
  for (const std::uint32_t type : types) {
    QByteArray pairs;
    int count = 0;
    // The registration type skips the stored numbers, so its count stays 0 and it is fetched by
    // time from 0.
    if (type != std::uint32_t(kRegistrationMsgType))
      catalogClient_->WithBridge(
          [&](TADOSimpleBridge &) { count = msgNumbers_->ReadLastIds(std::int32_t(type), pairs); });
    std::unique_ptr<TCustomShortMsgJob> job;
    // With stored numbers the job sends them as they were read, and its length argument is the
    // byte size of pairs, not count. With none, as on a first run, the job asks from time 0.
    if (count > 0) {
      job = std::make_unique<TShortMsgJobNumb>(CatalogTypeWord(type), std::int32_t(pairs.size()),
                                               pairs);
    } else {
      job = std::make_unique<TShortMsgJobTime>(CatalogTypeWord(type), 0);
    }
    job->Description = TypeDescription(type);
    // JobsDone names the failed type in the log from this tag.
    job->Tag = std::int32_t(type);
    group->AddJob(std::move(job));
  }
  group->Description = QStringLiteral("каталоги");
  return Client()->AddJob(std::move(group));
}

// Accepts either a whole group or a single job. Failures are logged, results go to the worker, and
// LoadDone is called on each path, even for a null or failed job, so the life cycle does not
// stall.
void TOvantCatalogRcv::JobsDone(TIdJob *job) {
  auto *group = dynamic_cast<TGroupOfJobs *>(job);
  if (!group) {
    if (job && job->Failed()) {
      Log(QStringLiteral("При получении типа %1 возникла ошибка \"%2\"")
              .arg(job->Tag)
              .arg(job->ErrorText()));
    } else if (auto *fetch = dynamic_cast<TCustomShortMsgJob *>(job)) {
      // The job stays with the online client, which frees it after this call: the worker
      // gets a carrier of its records (the result's bytes are shared, not copied).
      auto records = std::make_unique<TCustomShortMsgJob>(fetch->Command, QByteArray());
      records->Tag = fetch->Tag;
      records->Description = fetch->Description;
      records->Result = fetch->Result;
      thread_->AddJob(std::move(records));
    }
    LoadDone(job);
    return;
  }
  // Children are checked one by one because the group goes on after a failure: one type can fail
  // while the others still bring records.
  for (int i = 0; i < group->GetCount(); ++i) {
    const TIdJob *child = group->GetJob(i);
    if (child && child->Failed())
      Log(QStringLiteral("При получении типа %1 возникла ошибка \"%2\"")
              .arg(child->Tag)
              .arg(child->ErrorText()));
  }
  if (group->FirstSucceeded()) {
    thread_->AddJob(*group);
  } else {
    Log(QStringLiteral("При получении каталогов возникла ошибка \"%1\"")
            .arg(group->GetErrorText()));
  }
  // The subscriber's life cycle moves on from its first load.
  LoadDone(job);
}

bool TOvantCatalogRcv::IsBusy() const {
  return TBaseSendOvantScrObject::IsBusy() || loading_;
}

// The timer is stopped before the base class acts, since that call may change the state; it
// restarts only if the state is then idle and auto refresh is on.
void TOvantCatalogRcv::DoReady() {
  refreshTimer_->stop();
  TBaseSendOvantScrObject::DoReady();
  if (autoRefresh_ && State() == kScrIdle) refreshTimer_->start();
}

TPushOutcome TOvantCatalogRcv::ReceivePushedMessage(std::unique_ptr<TRNembJob> &&job) {
  // On NotMine the job has not been moved from, so the caller still owns it.
  if (!thread_ || !job || job->Failed()) return TPushOutcome::NotMine;
  // Owned by the worker's queue from here on, also when queuing raises.
  thread_->AddJob(std::move(job));
  return TPushOutcome::Kept;
}

bool TOvantCatalogRcv::AcceptsMessageType(std::int32_t msgType) const {
  const auto type = std::uint32_t(msgType);
  return type == kPushedCatalogMsgType ||
         std::find(activeTypes_.begin(), activeTypes_.end(), type) != activeTypes_.end();
}

// The base class gets the first chance; the active types are subscribed here only when it reports
// that it queued nothing. DoLoad follows the same pattern.
bool TOvantCatalogRcv::DoSubscribe() {
  if (TBaseSendOvantScrObject::DoSubscribe()) return true;
  return SubscribeTypes(activeTypes_);
}

bool TOvantCatalogRcv::DoLoad() {
  // Makes IsBusy() true while the request is being built and queued; it is cleared on return, not
  // when the replies arrive.
  loading_ = true;
  bool queued = TBaseSendOvantScrObject::DoLoad();
  if (!queued) queued = RequestUpdates(activeTypes_);
  loading_ = false;
  return queued;
}

void TOvantCatalogRcv::RefreshTick() {
  // Stopping first and restarting last makes the 180000 ms, three minutes, count from the end of
  // this tick. A tick that finds the receiver busy, subscribed or online skips the load and waits
  // for the next one.
  refreshTimer_->stop();
  const bool idle =
      Client() && !IsSubscribed() && !Client()->IsOnline() && !IsBusy() && !thread_->IsBusy();
  if (idle) DoLoad();
  if (autoRefresh_) refreshTimer_->start();
}
