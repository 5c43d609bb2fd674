/*
 * Holds the requests of one terminal in memory and keeps them in step with the user's database,
 * the server and the views. requests_ owns the objects, while the buy, sale, deleted, unplaced and
 * changed lists hold bare pointers into it. Incoming jobs go to the loader, whose results return
 * through PostBatch to TakeBatch on the terminal's own thread; there requests are added or
 * withdrawn and the views told in one flush. The user's own actions run the other way: they are
 * written to message bodies, gathered in a job group, queued with the client and, once sent,
 * handed to the loader. SetUser starts all of this afresh, and the generation number keeps out
 * batches of the former user.
 */
#include "terminal/UnitBaseElements.h"

#include <QDateTime>
#include <QDir>

#include <algorithm>
#include <unordered_set>

#include "catalogs/UnitBaseCatalog.h"
#include "catalogs/UnitCatalogBasis.h"
#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogFuncs.h"
#include "catalogs/UnitCatalogThread.h"
#include "catalogs/UnitCatalogUsers.h"
#include "catalogs/UnitElementList.h"
#include "connection/UnitJobs.h"
#include "connection/UnitOnlineClient.h"
#include "connection/UnitOvantMsgStream.h"
#include "connection/UnitProgressThread.h"
#include "connection/UnitShortMsgFetchJobs.h"
#include "connection/UnitShortMsgJobs.h"
#include "core/SDK/IniFiles.h"
#include "core/UnitErrorGuard.h"
#include "core/UnitLog.h"
#include "core/UnitProgressReport.h"
#include "core/base/UnitOvantSystem.h"
#include "core/base/UnitStrUtils.h"
#include "terminal/UnitBaseThread.h"
#include "terminal/UnitTerminalBridge.h"
#include "terminal/UnitTerminalOptions.h"
#include "terminal/UnitTerminalView.h"

// One distinct tags string with the elements parsed from it. Its position in tags_ is the index
// that requests carry, and each entry sits behind a unique_ptr, so a reference to Text stays good
// when the vector grows.
struct TBaseTerminal::TTagsEntry {
  QString Text;
  std::unique_ptr<TElementList> Elements;  // built on first use; none while it names none
};

namespace {

// The calendar day in local time, so that CheckExpired sees a day change at local midnight and not
// at midnight UTC. The cast keeps 32 bits, so the time must lie in the unsigned 32-bit range.
QDate LocalDate(std::int64_t utcSeconds) {
  return UtcSecondsToLocalDateTime(std::uint32_t(utcSeconds)).date();
}

// A status set for writing a body by it, and put back unless the change is kept.
class TStatusTrial {
 public:
  TStatusTrial(TBaseRequest &request, std::int32_t status)
      : request_(request), before_(request.Status()) {
    request_.SetStatus(status);
  }
  // The former status returns on every way out of the scope, an exception from WriteBody included.
  ~TStatusTrial() { request_.SetStatus(before_); }
  // A copy would put the status back a second time, possibly over a newer one.
  TStatusTrial(const TStatusTrial &) = delete;
  TStatusTrial &operator=(const TStatusTrial &) = delete;

 private:
  TBaseRequest &request_;
  std::int32_t before_;
};

}  // namespace

// Defaulted here, where the requests and job groups held by unique_ptr are complete types and can
// be destroyed.
TRequestBatch::TRequestBatch() = default;
TRequestBatch::~TRequestBatch() = default;
TRequestBatch::TRequestBatch(TRequestBatch &&) noexcept = default;
TRequestBatch &TRequestBatch::operator=(TRequestBatch &&) noexcept = default;

TRequestJobs::TRequestJobs() = default;
TRequestJobs::~TRequestJobs() = default;
TRequestJobs::TRequestJobs(TRequestJobs &&) noexcept = default;
TRequestJobs &TRequestJobs::operator=(TRequestJobs &&) noexcept = default;

// --- construction ----------------------------------------------------------------------

TBaseTerminal::TBaseTerminal()
    : clock_(&GetUtcUnixTime), batchReceiver_(std::make_unique<QObject>()) {
  localCounter_ = std::int32_t(JobTickCount());
  // Counts as the first check, so CheckExpired does not take its first run on the same day for a
  // new day.
  lastCheckTime_ = Now();
  referenceTabs_.push_back({QStringLiteral("Организации"),
                            QStringLiteral("User"),
                            {cidUsers, cidOrgs, cidRegions},
                            {cidUsers, cidOrgs},
                            {cidRegions},
                            cidOrgs});
  referenceTabs_.push_back({QStringLiteral("Облигации"),
                            QStringLiteral("Emitent"),
                            {cidBillEmitentFolders, cidBillEmitents},
                            {cidBillEmitentFolders, cidBillEmitents},
                            {cidBillEmitentFolders},
                            cidBillEmitents});
  // This tab must stay third: LoadProfile, SaveProfile and CollectElements reach the basis catalog
  // as referenceTabs_[2].
  referenceTabs_.push_back({QStringLiteral("Признаки"),
                            QStringLiteral("Basis"),
                            {cidBillBasisFolders, cidBillBasises},
                            {cidBillBasisFolders, cidBillBasises},
                            {cidBillBasisFolders},
                            cidBillBasises});
}

TBaseTerminal::~TBaseTerminal() {
  // The loader goes first: it may be posting to the batch receiver.
  loader_.reset();
  // Only pointers are dropped, the views are not owned here. With the list empty nothing can be
  // told to a view while the requests are being freed.
  views_.clear();
  ClearRequests();
}

std::unique_ptr<TTerminalOptions> TBaseTerminal::CreateOptions() {
  return std::make_unique<TTerminalOptions>(this);
}

TTerminalOptions &TBaseTerminal::Options() const {
  // Made on first use, not in the constructor, so that the kind's own options are made.
  if (!options_) options_ = const_cast<TBaseTerminal *>(this)->CreateOptions();
  return *options_;
}

std::unique_ptr<TBaseRequest> TBaseTerminal::CreateRequest() {
  return std::make_unique<TBaseRequest>(this);
}

// The loader comes back unstarted, as StartLoader must give it the deletion cutoff before it runs.
std::unique_ptr<TProgressThread> TBaseTerminal::CreateLoader() {
  auto loader = std::make_unique<TBaseThread>(*this, progress_);
  loader->OnLog = [](TProgressThread *, const QStringList &lines) {
    for (const QString &line : lines) WriteLog(line);
  };
  return loader;
}

void TBaseTerminal::StartLoader() {
  // A loader runs once. One that has finished is not started again; ResetUserData makes a new one.
  if (!loader_ || loader_->isRunning() || loader_->isFinished()) return;
  if (auto *loader = dynamic_cast<TBaseThread *>(loader_.get())) {
    // The age is in seconds and is taken as it stands at the start: with 86400 and a clock of
    // 1700000000 the cutoff is 1699913600. An age of 0 gives a cutoff of 0. LoadProfile has to
    // come before this for the stored age to count.
    const std::int32_t age = Options().AutoDeleteAge;
    loader->SetDeleteCutoff(age != 0 ? Now() - age : 0);
  }
  loader_->start();
}

std::int32_t TBaseTerminal::MessageTypeWord() const {
  return MakeMsgType(MessageType(), mbBoard);
}

TBaseCatalogClient *TBaseTerminal::CatalogClient() const {
  return catalogClient_.data();
}

void TBaseTerminal::SetCatalogClient(TBaseCatalogClient *client) {
  catalogClient_ = client;
}

// The result is cached until the user changes; a failed search is not, so the next call tries
// again. Null is a normal answer while the catalogs are absent.
TUserElement *TBaseTerminal::UserElement() const {
  // Looked up until found: the directory may arrive after the sign-in.
  if (!userElement_) userElement_ = FindUser(userId_);
  return userElement_;
}

// Id 0 stands for nobody and gives null, as do a missing client, a missing catalog and an element
// of another type.
TUserElement *TBaseTerminal::FindUser(std::int32_t userId) const {
  TCatalogUsers *users = UsersCatalog();
  return users && userId != 0 ? dynamic_cast<TUserElement *>(users->FindByID(userId)) : nullptr;
}

TCatalogUsers *TBaseTerminal::UsersCatalog() const {
  TBaseCatalogClient *client = CatalogClient();
  return client ? dynamic_cast<TCatalogUsers *>(client->GetCatalog(cidUsers)) : nullptr;
}

// An empty clock puts the system time back, so clock_ can be called without a test.
void TBaseTerminal::SetClock(TClock clock) {
  clock_ = clock ? std::move(clock) : TClock(&GetUtcUnixTime);
}

// --- the user --------------------------------------------------------------------------

void TBaseTerminal::SetUser(std::int32_t userId) {
  // Setting the same user again must cost nothing: going on would throw away the loaded requests
  // and the running loader.
  if (userId == userId_) return;
  userId_ = userId;
  // The cached element belongs to the former user; left in place, UserElement would go on
  // returning it.
  userElement_ = nullptr;
  ResetUserData();
  RefreshViews();
}

// The views are refreshed after it (SetUser) or gone (the destructor).
void TBaseTerminal::ClearRequests() {
  // The lists go before requests_, which owns the objects, so no list is left naming a freed
  // request. No view is told, so the caller must see to the views.
  buy_.clear();
  sale_.clear();
  deletedBuy_.clear();
  deletedSale_.clear();
  unplaced_.clear();
  changed_.clear();
  requests_.clear();
}

void TBaseTerminal::ResetUserData() {
  ClearRequests();
  loaded_ = false;
  // Batches of the old loader may still wait in the event queue. They carry the earlier number,
  // and TakeBatch drops them by it.
  ++generation_;
  GuardBoundary("TBaseTerminal.ResetUserData loader", [this] { loader_.reset(); });
  loader_ = CreateLoader();
  const TTerminalOptions &options = Options();
  // Folder and file name are joined as they stand, so the folder must bring its own closing
  // separator.
  bridge_ =
      std::make_unique<TTerminalBridge>(options.GetUserFolder() + options.GetDatabaseFileName());
  bridge_->SetScriptResource(QLatin1String(kTerScriptPrefix) + kindName_.toUpper());
}

// --- the profile -----------------------------------------------------------------------

void TBaseTerminal::LoadProfile(bool optionsOnly) {
  TTerminalOptions &options = Options();
  TIniFile ini(options.GetProfileFileName());
  // With optionsOnly just the main and extra options are read again and the views repainted. The
  // guide, the auto-delete settings, the tree options, the basis styles and the OnProfile handler
  // are left out, so what they hold in memory is not overwritten from the file.
  if (!optionsOnly) {
    options.ReadGuide(ini);
    options.ReadAutoDelete(ini);
    options.ReadTreeOptions(ini);
    if (TBaseCatalog *bases = referenceTabs_.size() > 2 && CatalogClient()
                                  ? CatalogClient()->GetCatalog(referenceTabs_[2].MainCatalogId)
                                  : nullptr) {
      // Styles are keyed by the element's reference text. An element with no key in the section is
      // handed an empty text, so a style it had from an earlier profile is not simply left
      // standing.
      const QString section = options.Section(kTerSectionBasis);
      for (int i = 0; i < bases->Count(); ++i)
        if (auto *basis = dynamic_cast<TBasisElement *>(bases->GetItem(i)))
          basis->SetUserStyleText(ini.ReadString(section, GetElementRefText(basis), QString()));
    }
    if (OnProfile) OnProfile(this, ini, true);
  }
  options.ReadMain(ini);
  options.ReadExtra(ini);
  if (optionsOnly) RepaintViews();
  if (OnOptionsLoaded) OnOptionsLoaded(&options);
}

void TBaseTerminal::SaveProfile() {
  // Neither the demo user nor a terminal without a user writes a profile.
  if (userId_ == 0 || userId_ == kDemoUserId) return;
  GuardBoundary("TBaseTerminal.SaveProfile", [this] {
    TTerminalOptions &options = Options();
    QDir().mkpath(options.GetUserFolder());
    TIniFile ini(options.GetProfileFileName());
    options.WriteTreeOptions(ini);
    options.WriteGuide(ini);
    options.WriteExtra(ini);
    const QString section = options.Section(kTerSectionBasis);
    // Only elements with a style of their own are written below, so the section is emptied first;
    // otherwise a style the user has removed would come back at the next load.
    ini.EraseSection(section);
    if (TBaseCatalog *bases = referenceTabs_.size() > 2 && CatalogClient()
                                  ? CatalogClient()->GetCatalog(referenceTabs_[2].MainCatalogId)
                                  : nullptr) {
      for (int i = 0; i < bases->Count(); ++i) {
        auto *basis = dynamic_cast<TBasisElement *>(bases->GetItem(i));
        if (!basis || !basis->HasUserStyle()) continue;
        QString style;
        basis->GetUserStyleText(style);
        ini.WriteString(section, GetElementRefText(basis), style);
      }
    }
    // The handler works on the same open file; its last argument is false for writing and true for
    // reading in LoadProfile.
    if (OnProfile) OnProfile(this, ini, false);
  });
}

// --- requests and lists ----------------------------------------------------------------

TBaseRequest *TBaseTerminal::NewRequest() {
  // The request belongs to the model but this call puts it in no category list. The pointer stays
  // good while others are added, since the vector moves only its unique_ptrs, and ends with
  // RemoveRequests or ClearRequests.
  requests_.push_back(CreateRequest());
  return requests_.back().get();
}

// The caller owns the result and the model does not know of it; ProlongRequests uses one as a
// scratch copy.
std::unique_ptr<TBaseRequest> TBaseTerminal::NewUnownedRequest() {
  return CreateRequest();
}

// A linear search for the first match. The pair tells apart only requests the server has numbered:
// PostRequest sets both parts to 0 on one about to be sent, so 0 and 0 name no particular request.
TBaseRequest *TBaseTerminal::FindRequest(std::int32_t serverId, std::int32_t number) const {
  for (const auto &request : requests_)
    if (request->ServerId == serverId && request->Number == number) return request.get();
  return nullptr;
}

// Answers for the request as it is now: being unplaced outweighs the status, and the status
// outweighs the operation. A placed buy request gives buy_, and after its status becomes rsDeleted
// it gives deletedBuy_. An operation other than opBuy counts as a sale. MoveToCategory compares
// the returned lists by address.
std::vector<TBaseRequest *> &TBaseTerminal::GetCategoryList(const TBaseRequest &request) {
  if (!request.Placed()) return unplaced_;
  if (request.Status() == rsDeleted) return request.Operation == opBuy ? deletedBuy_ : deletedSale_;
  return request.Operation == opBuy ? buy_ : sale_;
}

// The list is replaced, not added to, by a copy that the caller may sort and filter. For an
// operation that is neither opBuy nor opSale it keeps its former content. Unplaced requests are
// never reported.
void TBaseTerminal::GetRequests(std::vector<TBaseRequest *> &list, std::uint8_t viewKind,
                                int operation) const {
  const bool archive = viewKind == kViewKindArchive;
  if (operation == opBuy)
    list = archive ? deletedBuy_ : buy_;
  else if (operation == opSale)
    list = archive ? deletedSale_ : sale_;
}

void TBaseTerminal::PlaceUnplaced() {
  // A copy is walked because placing a request can take it out of unplaced_. Those that succeed
  // are gathered as changed and shown by the single flush at the end.
  for (TBaseRequest *request : std::vector<TBaseRequest *>(unplaced_)) {
    GuardBoundary("TBaseTerminal.PlaceUnplaced", [request] { request->Place(); });
    if (request->Placed()) AddChanged(request);
  }
  FlushChangedRequests();
}

void TBaseTerminal::RemoveFrom(std::vector<TBaseRequest *> &list, const TBaseRequest *request) {
  const auto found = std::find(list.begin(), list.end(), request);
  if (found != list.end()) list.erase(found);
}

// The caller must fetch from before it alters the request, because the target is worked out from
// the present state. A buy request just marked deleted comes with from at buy_ and goes to the end
// of deletedBuy_. Null means it was in no list, and an unchanged category keeps its position.
void TBaseTerminal::MoveToCategory(TBaseRequest *request, std::vector<TBaseRequest *> *from) {
  std::vector<TBaseRequest *> &to = GetCategoryList(*request);
  if (from == &to) return;
  if (from) RemoveFrom(*from, request);
  to.push_back(request);
}

void TBaseTerminal::RemoveRequest(TBaseRequest *request) {
  RemoveRequests({request});
}

// The order matters: first the lists let go, then the views are told while the objects still live,
// and last the objects are freed. The argument must not be one of this object's own lists, since
// those shrink before it is walked for the views. Pointers held by the caller dangle afterwards.
void TBaseTerminal::RemoveRequests(const std::vector<TBaseRequest *> &requests) {
  if (requests.empty()) return;
  const std::unordered_set<const TBaseRequest *> gone(requests.begin(), requests.end());
  const auto isGone = [&gone](const TBaseRequest *r) { return gone.count(r) != 0; };
  for (std::vector<TBaseRequest *> *list :
       {&buy_, &sale_, &deletedBuy_, &deletedSale_, &unplaced_, &changed_})
    list->erase(std::remove_if(list->begin(), list->end(), isGone), list->end());
  for (TTerminalView *view : std::vector<TTerminalView *>(views_))
    for (TBaseRequest *request : requests)
      if (isGone(request)) view->RequestRemoved(request);
  requests_.erase(std::remove_if(requests_.begin(), requests_.end(),
                                 [&isGone](const auto &r) { return isGone(r.get()); }),
                  requests_.end());
}

// The flag in the request keeps it from being listed twice without searching changed_.
// FlushChangedRequests clears it.
void TBaseTerminal::AddChanged(TBaseRequest *request) {
  if (request->inChanged_) return;
  request->inChanged_ = true;
  changed_.push_back(request);
}

void TBaseTerminal::PostBatch(TRequestBatch batch) {
  // The batch travels in a shared holder: a queued call copies what it carries.
  auto held = std::make_shared<TRequestBatch>(std::move(batch));
  // May be called from the loader's thread: the queued call runs on the thread of batchReceiver_.
  // Qt discards it if the receiver is destroyed first, so the captured terminal is not touched
  // after its end.
  QMetaObject::invokeMethod(
      batchReceiver_.get(),
      [this, held] {
        GuardBoundary("TBaseTerminal.TakeBatch", [&] { TakeBatch(std::move(*held)); });
      },
      Qt::QueuedConnection);
}

// Gathers only while TakeBatch is at work. At other times leftovers_ is null and the leftover is
// freed on return, on the calling thread.
void TBaseTerminal::DropLeftover(std::unique_ptr<TLoaderLeftover> leftover) {
  if (leftovers_ && leftover) leftovers_->push_back(std::move(leftover));
}

void TBaseTerminal::TakeBatch(TRequestBatch batch) {
  if (batch.Generation != generation_) return;  // an earlier user's
  TLoaderLeftovers leftovers;
  // Points at a local, so it is set back to null below before that local is moved away;
  // DropLeftover must not find it after this function.
  leftovers_ = &leftovers;
  for (TRequestBatchItem &item : batch.Items) {
    if (item.Added) {
      TBaseRequest *request = item.Added.get();
      // A request made for another terminal is not taken in and is freed with the batch.
      if (request->Owner() != this) continue;
      requests_.push_back(std::move(item.Added));
      // A request whose placing fails stays in the model, unplaced.
      GuardBoundary("TBaseTerminal.TakeBatch Place", [request] { request->Place(); });
      // During the initial load the changes are not gathered, since RefreshViews rebuilds
      // everything when the load ends.
      if (!batch.InitialLoad) AddChanged(request);
      continue;
    }
    TBaseRequest *request = FindRequest(item.ServerId, item.Number);
    // An item without a request asks for a withdrawal. It is ignored when the request is not in
    // the model or the sender has no right to withdraw it.
    if (!request || !MayWithdraw(*request, item.SenderId)) continue;
    request->SetStatus(rsDeleted);
    // Written says that the status is already in the database, which spares a second write here.
    if (bridge_ && !item.Written) bridge_->UpdateStatus(*request);
    AddChanged(request);
  }
  leftovers_ = nullptr;
  // The leftovers are passed to the loader for freeing, which spares this thread the work. Without
  // a loader they are freed at the end of this function.
  if (auto *loader = dynamic_cast<TBaseThread *>(loader_.get()))
    loader->FreeOnLoader(std::move(leftovers));
  FlushChangedRequests();
  // The feed starts only now, with the stored requests in the model. The views get a full rebuild,
  // because the batches of the initial load gathered no changes for them.
  if (batch.EndsInitialLoad) {
    RefreshViews();
    StartFeed();
  }
}

bool TBaseTerminal::MayWithdraw(const TBaseRequest &request, std::int32_t senderId) const {
  return MayWithdrawOf(request.SenderId, senderId);
}

// Ids from 0 to kLastSystemSenderID may withdraw any request, and that test comes first. Any other
// sender must be the request's own sender: 70 could withdraw a request of 70 but not one of 71, if
// both lie above the system range. Past the first test the demo user is refused even for a request
// of its own.
bool TBaseTerminal::MayWithdrawOf(std::int32_t requestSender, std::int32_t senderId) {
  if (senderId >= 0 && senderId <= kLastSystemSenderID) return true;
  // A request of nobody known (sender 0) is no stranger's to withdraw.
  return senderId != kDemoUserId && requestSender != 0 && senderId == requestSender;
}

// Offline the terminal is still marked loaded and registered; only the call to Start is left out.
void TBaseTerminal::StartFeed() {
  loaded_ = true;
  SetRegistered(true);
  if (Client() && Client()->IsOnline()) Start();
}

// Kept means that the loader has taken the job. With Handled nothing was moved, so a failed job,
// or one that came while there was no loader, is still the caller's.
TPushOutcome TBaseTerminal::ReceivePushedMessage(std::unique_ptr<TRNembJob> &&job) {
  if (!loader_ || !job || job->Failed()) return TPushOutcome::Handled;
  loader_->AddJob(std::move(job));
  return TPushOutcome::Kept;
}

bool TBaseTerminal::DoSubscribe() {
  TBaseSendOvantScrObject::DoSubscribe();
  TOnlineClient *client = Client();
  if (!client || !client->IsOnline()) return false;
  return client->SendScrOnlineObj(
      cmdSubscribePM, 0, SubscriptionCode, MessageTypeWord(), 0,
      QStringLiteral("подписываемся на заявки терминала \"%1\".").arg(kindName_),
      [this](TIdJob *job) { SubscribeDone(job); });
}

void TBaseTerminal::DoUnsubscribe(int value) {
  TBaseSendOvantScrObject::DoUnsubscribe(value);
  // The empty callback means that nobody here waits for the answer.
  if (TOnlineClient *client = Client())
    client->SendScrOnlineObj(
        cmdUnSubscribePM, 0, SubscriptionCode, MessageTypeWord(), 0,
        QStringLiteral("Отписываемся от получения заявок терминала \"%1\".").arg(kindName_), {});
}

bool TBaseTerminal::DoLoad() {
  TBaseSendOvantScrObject::DoLoad();
  TOnlineClient *client = Client();
  if (!client || !client->IsOnline() || !bridge_) return false;
  const QString description = QStringLiteral("Получаем заявки терминала \"%1\".").arg(kindName_);
  // The progress comes from the connection's thread; the report lives on this one.
  const QPointer<QObject> receiver(batchReceiver_.get());
  // Only the byte count crosses to the terminal's thread. It is read at once, so the queued call
  // needs nothing from the job, which may be gone by then.
  auto onChunk = [this, receiver](TCustomShortMsgJob *job) {
    const std::int64_t bytes = job->GetDataSize();
    if (receiver)
      QMetaObject::invokeMethod(
          receiver.data(), [this, bytes] { LoadProgress(bytes); }, Qt::QueuedConnection);
  };
  auto onDone = [this, receiver](std::unique_ptr<TCustomShortMsgJob> &job) {
    if (receiver) LoadJobDone(job);
  };
  // Two ways to ask for what is new. If the database knows the last message ids, they are sent as
  // pairs and the server answers from there; with none stored, the time of the newest request
  // serves instead.
  QByteArray pairs;
  if (bridge_->MsgsIDs().ReadLastIds(MessageType(), pairs) > 0)
    return client->GetInfoN(MessageTypeWord(), std::int32_t(pairs.size()), pairs, description,
                            onChunk, 0, onDone);
  // Saved requests are left out: they have not been posted, so their time says nothing about how
  // far the server's messages have been received.
  const std::int32_t last = bridge_->GetLastTime({rsActive, rsDeleted});
  return client->GetInfoT(MessageTypeWord(), last, description, onChunk, 0, onDone);
}

void TBaseTerminal::LoadProgress(std::int64_t bytes) {
  if (progress_) progress_->BeginStage(QStringLiteral("Получено ") + FormatByteSize(bytes), 1000);
}

void TBaseTerminal::LoadJobDone(std::unique_ptr<TCustomShortMsgJob> &job) {
  if (!job) return;
  WriteLog(QStringLiteral("OnOvantCenterNoMoreShortEvent er=%1 ers=%2")
               .arg(job->ErrorCode())
               .arg(job->ErrorText()));
  // The load is over for the subscription either way; the records are the loader's.
  LoadDone(job.get());
  // LoadDone has had its look by now, as the job must not be used after the move. A failed job, or
  // one that finds no loader, stays in the caller's pointer.
  if (!loader_ || job->Failed()) return;
  loader_->AddJob(std::move(job));
}

// --- views -----------------------------------------------------------------------------

void TBaseTerminal::RegisterView(TTerminalView *view) {
  // A view registered twice would be told of each change twice. The pointer is not owned, so a
  // view must unregister before it is destroyed.
  if (view && std::find(views_.begin(), views_.end(), view) == views_.end()) views_.push_back(view);
}

void TBaseTerminal::UnregisterView(TTerminalView *view) {
  views_.erase(std::remove(views_.begin(), views_.end(), view), views_.end());
}

void TBaseTerminal::NotifyRequestChanged(TBaseRequest *request) {
  // Here and in the loops below a copy is walked, because a view may register or unregister views
  // while it is being told, which would invalidate the iterators.
  for (TTerminalView *view : std::vector<TTerminalView *>(views_)) view->RequestChanged(request);
}

void TBaseTerminal::NotifyRequestsChanged(const std::vector<TBaseRequest *> &requests) {
  for (TTerminalView *view : std::vector<TTerminalView *>(views_)) view->RequestsChanged(requests);
}

void TBaseTerminal::RepaintViews() {
  for (TTerminalView *view : std::vector<TTerminalView *>(views_)) view->RepaintRequests();
}

void TBaseTerminal::RefreshViews() {
  for (TTerminalView *view : std::vector<TTerminalView *>(views_)) {
    view->Refresh();
    view->ScrollToNewest();
  }
}

void TBaseTerminal::FlushChangedRequests() {
  if (changed_.empty()) return;
  // The list is emptied and the flags are cleared before the views hear of it. A change made by a
  // view in answer is then gathered for the next flush instead of disturbing this one.
  const std::vector<TBaseRequest *> changed = std::exchange(changed_, {});
  for (TBaseRequest *request : changed) request->inChanged_ = false;
  NotifyRequestsChanged(changed);
}

// --- the user's own actions ------------------------------------------------------------

TRequestJobs TBaseTerminal::BeginJobs(std::int32_t tag, TJobDone onDone) {
  TRequestJobs jobs;
  // The group may complete after the terminal has gone (its window closed meanwhile).
  const QPointer<QObject> alive(batchReceiver_.get());
  // The caller's onDone runs first and does so even when the terminal has gone; only the hand-over
  // to the loader needs the terminal, hence the test of alive.
  jobs.Group = std::make_unique<TGroupOfJobs>([this, alive, onDone](TIdJob *job) {
    if (onDone) onDone(job);
    if (alive) HandOverSentJobs(job);
  });
  jobs.Group->Tag = tag;
  return jobs;
}

// A withdrawal travels as a message of the same type and lifetime as a new request; only the body
// and the description tell them apart. The sender is the current user in both cases.
std::unique_ptr<TSNembJob> TBaseTerminal::MakeSendJob(const TBaseRequest &request,
                                                      const TOvantMsgStream &body,
                                                      bool withdrawal) const {
  auto job = TSNembJob::CreateFromStream(0, request.Lifetime, body, userId_, MessageTypeWord(), 0);
  job->Description =
      (withdrawal ? QStringLiteral(" delrq ") : QStringLiteral(" newrq ")) + kindName_;
  return job;
}

bool TBaseTerminal::PostRequest(TRequestJobs &jobs, int kind, TBaseRequest *oldRequest,
                                TBaseRequest *newRequest) {
  if (!newRequest || !jobs.Group) return false;
  // Tells readers of the new message which request it replaces. Prolonging number 120 of server 3
  // gives the reference {pkProlong, 3, 120}, and a second job withdraws 3/120. For other kinds the
  // old request is withdrawn without a reference.
  std::optional<MsgRef> reference;
  if (oldRequest && (kind == pkProlong || kind == pkChange))
    reference = MsgRef{std::uint8_t(kind), oldRequest->ServerId, oldRequest->Number};
  // The server has not numbered the new request yet, so its body must not carry ids copied from
  // another one.
  newRequest->SetStatus(rsSaved);
  newRequest->ServerId = 0;
  newRequest->Number = 0;
  TOvantMsgStream body;
  if (!newRequest->WriteBody(body, reference)) return false;
  jobs.Group->AddJob(MakeSendJob(*newRequest, body, false));
  if (!oldRequest) return true;
  TOvantMsgStream withdrawal;
  bool written;
  {
    // The withdrawal is written as of "К удалению"; the request shows it once queued.
    const TStatusTrial trial(*oldRequest, rsToDelete);
    written = oldRequest->WriteBody(withdrawal, std::nullopt);
  }
  if (!written) return false;
  jobs.Group->AddJob(MakeSendJob(*oldRequest, withdrawal, true));
  // Only noted here. The status changes in QueueJobs, after the client has accepted the group, so
  // a group that is never queued leaves the old request active.
  jobs.ToWithdraw.push_back(oldRequest);
  return true;
}

// The group is used up whatever the result; a caller that gets false has to build a new one.
bool TBaseTerminal::QueueGroup(std::unique_ptr<TGroupOfJobs> group) {
  TOnlineClient *client = Client();
  if (!client || !group) return false;
  return GuardedValue("TBaseTerminal.QueueJobs", false,
                      [&] { return client->AddJob(std::move(group)); });
}

bool TBaseTerminal::QueueJobs(TRequestJobs jobs) {
  // An empty group is no failure to report: it means that none of the chosen requests could be
  // acted on, so the user gets no message.
  if (!jobs.Group || jobs.Group->GetCount() == 0) return false;
  if (!QueueGroup(std::move(jobs.Group))) {
    TellUser(QString::fromUtf8(kQueueFailedText));
    return false;
  }
  // Done after the queueing, so a refusal leaves the requests as they were. The list of requests
  // is still here, because only the group was moved to the client.
  for (TBaseRequest *request : jobs.ToWithdraw) request->SetStatus(rsToDelete);
  if (!jobs.ToWithdraw.empty()) NotifyRequestsChanged(jobs.ToWithdraw);
  return true;
}

void TBaseTerminal::TellUser(const QString &text) {
  WriteLog(QStringLiteral("Терминал \"%1\": %2").arg(kindName_, text));
  if (OnShowMessage) OnShowMessage(text);
}

// Sorts the selection three ways. Deleted requests and the user's own saved or unsent ones go at
// once from the database and the model; active ones sent by the user get a withdrawal job; the
// rest are passed over. With a draft, an active own request and a stranger's active one, the draft
// vanishes, the second is queued for withdrawal and the third stays.
bool TBaseTerminal::DeleteRequests(const std::vector<TBaseRequest *> &selection, TJobDone onDone) {
  // A copy: the selection may be one of the lists a local deletion changes.
  const std::vector<TBaseRequest *> requests = selection;
  TRequestJobs jobs = BeginJobs(kJobGroupWithdraw, std::move(onDone));
  bool deletedLocally = false;
  // The list may name a request twice; what was removed is not touched again.
  std::unordered_set<const TBaseRequest *> removed;
  for (TBaseRequest *request : requests) {
    if (!request || removed.count(request)) continue;
    const std::int32_t status = request->Status();
    const bool own = request->IsOwn();
    if (status == rsDeleted || (own && (status == rsSaved || status == rsSendFailed))) {
      // The database comes first: if it refuses, the request stays in the model too and the two
      // still agree.
      if (!bridge_ || !bridge_->DeleteRequest(*request)) {
        if (bridge_) TellUser(bridge_->LastError());
        continue;
      }
      removed.insert(request);
      RemoveRequest(request);
      deletedLocally = true;
    } else if (request->IsSentByUser() && status == rsActive) {
      TOvantMsgStream withdrawal;
      bool written;
      {
        const TStatusTrial trial(*request, rsToDelete);
        written = request->WriteBody(withdrawal, std::nullopt);
      }
      if (!written) continue;
      jobs.Group->AddJob(MakeSendJob(*request, withdrawal, true));
      jobs.ToWithdraw.push_back(request);
    }
  }
  // Once there are withdrawals the result is that of the queueing alone. False then does not mean
  // that nothing changed: local deletions made above stand.
  if (jobs.Group->GetCount() > 0) return QueueJobs(std::move(jobs));
  return deletedLocally;
}

bool TBaseTerminal::ProlongRequests(const std::vector<TBaseRequest *> &requests, TJobDone onDone) {
  TRequestJobs jobs = BeginJobs(kJobGroupProlong, std::move(onDone));
  // One scratch copy serves the whole loop, since each body is written to a stream of its own
  // before the next Assign. It never enters the model; after sending, the group goes to the loader
  // through HandOverSentJobs.
  const std::unique_ptr<TBaseRequest> scratch = NewUnownedRequest();
  for (TBaseRequest *request : requests) {
    if (!request || !request->IsSentByUser() || request->Status() != rsActive) continue;
    scratch->Assign(*request);
    scratch->SenderId = userId_;
    scratch->ServerId = 0;
    scratch->Number = 0;
    scratch->SetStatus(rsSaved);
    PostRequest(jobs, pkProlong, request, scratch.get());
  }
  return QueueJobs(std::move(jobs));
}

bool TBaseTerminal::RestoreRequest(TBaseRequest *request) {
  if (!request || !request->IsOwn()) return false;
  const std::int32_t before = request->Status();
  if (before != rsToDelete && before != rsDeleteFailed) return false;
  // UpdateStatus takes the status from the request, so it is set before the write and put back if
  // the write fails.
  request->SetStatus(rsActive);
  if (!bridge_ || !bridge_->UpdateStatus(*request)) {
    request->SetStatus(before);
    return false;
  }
  NotifyRequestChanged(request);
  return true;
}

bool TBaseTerminal::SetRequestNote(TBaseRequest *request, const QString &text) {
  // An unchanged text returns false as well, so false does not always mean a failure. Below, the
  // note changes in memory only after the database has taken it.
  if (!request || text == request->Note) return false;
  if (!bridge_ || !bridge_->UpdateField(*request, text, Options().NoteColumn)) {
    if (bridge_) TellUser(bridge_->LastError());
    return false;
  }
  request->Note = text;
  NotifyRequestChanged(request);
  return true;
}

void TBaseTerminal::HandOverSentJobs(TIdJob *job) {
  // A group with no success brings nothing to store. The loader gets the group by reference and
  // not as its owner, unlike the single jobs passed to it elsewhere.
  auto *group = dynamic_cast<TGroupOfJobs *>(job);
  if (loader_ && group && group->SucceededCount() > 0) loader_->AddJob(*group);
}

// --- expiry and the archive ------------------------------------------------------------

int TBaseTerminal::CheckExpired() {
  return CheckExpired(Now());
}

int TBaseTerminal::CheckExpired(std::int64_t now) {
  std::vector<TBaseRequest *> changed;
  for (const auto &request : requests_) {
    // The limit itself counts as expired: a request with expiry 1000 is still active at 999 and
    // deleted at 1000. Changing the status may move it between category lists but leaves
    // requests_, which is being walked, alone.
    if (request->Status() != rsActive || request->ExpiryTime() > now) continue;
    request->SetStatus(rsDeleted);
    if (bridge_) bridge_->UpdateStatus(*request);
    changed.push_back(request.get());
  }
  const int expired = int(changed.size());
  // On a new local day requests that have become stale need to be shown afresh although nothing in
  // them changed. A check at 23:59 followed by one at 00:01 triggers this. They are added after
  // the count was taken, so the result covers expired requests only. Between day changes
  // lastCheckTime_ may stay old, as only its date is compared.
  const bool newDay = LocalDate(now) != LocalDate(lastCheckTime_);
  if (newDay) {
    const std::unordered_set<const TBaseRequest *> seen(changed.begin(), changed.end());
    for (const auto &request : requests_)
      if (!seen.count(request.get()) && request->IsStale()) changed.push_back(request.get());
    lastCheckTime_ = now;
  }
  if (!changed.empty()) NotifyRequestsChanged(changed);
  return expired;
}

int TBaseTerminal::PurgeDeleted() {
  // The database leads: when it deletes nothing, or there is no bridge, the model keeps its
  // deleted requests. The result is the database's count, which need not equal the number removed
  // from memory.
  const int count = bridge_ ? bridge_->DeleteRequestsWithStatus(rsDeleted) : 0;
  if (count <= 0) return 0;
  std::vector<TBaseRequest *> gone;
  for (const auto &request : requests_)
    if (request->Status() == rsDeleted) gone.push_back(request.get());
  RemoveRequests(gone);
  return count;
}

// --- what the views ask ----------------------------------------------------------------

int TBaseTerminal::CheckAction(const TBaseRequest *request, int action) const {
  // The answer is 1 when the action can be done; 0 and -1 are two degrees of refusal, and
  // CheckActionForList lets the lowest one win. Without a request, change and withdraw give 0 and
  // the remaining actions -1, apart from the two handled here.
  if (action == raNone || action == raCopy) return request ? 1 : 0;
  if (!request) return action == raChange || action == raWithdraw ? 0 : -1;
  const bool own = request->IsOwn();
  // A posted request changes, goes or lives on only by its sender's hand (see IsSentByUser).
  const bool posted = request->IsSentByUser() && request->Status() == rsActive;
  const std::int32_t status = request->Status();
  switch (action) {
    case raChange:
      return (own && status == rsSaved) || posted ? 1 : 0;
    case raDelete:
      return (own && (status == rsSaved || status == rsSendFailed)) || status == rsDeleted ? 1 : -1;
    case raWithdraw:
      if (posted) return 1;
      // Withdrawing and deleting exclude each other, and the lower refusal is given where deleting
      // applies. An own draft gives 1 for delete and -1 for withdraw; a request already in
      // rsToDelete gives -1 for delete and 0 for withdraw.
      return CheckAction(request, raDelete) >= 0 ? -1 : 0;
    case raRestore:
      return own && (status == rsToDelete || status == rsDeleteFailed) ? 1 : -1;
    case raProlong:
      return posted ? 1 : -1;
    default:
      return -1;
  }
}

// The lowest answer among the members decides, and a negative one ends the search. For
// withdrawing, a posted request (1) with a stranger's active one (0) gives 0, and adding a draft
// (-1) gives -1. The focused request counts alone when the list is empty and is ignored when it is
// not a member of a filled list.
int TBaseTerminal::CheckActionForList(const std::vector<TBaseRequest *> &list,
                                      const TBaseRequest *focused, int action) const {
  return GuardedValue("TBaseTerminal.CheckActionForList", 0, [&] {
    if (list.empty()) return CheckAction(focused, action);
    int result = 1;
    if (std::find(list.begin(), list.end(), focused) != list.end())
      result = CheckAction(focused, action);
    for (const TBaseRequest *member : list) {
      if (result < 0) break;
      if (member != focused) result = std::min(result, CheckAction(member, action));
    }
    return result;
  });
}

// A strict order fit for std::sort: equal dates are split by number, and two requests equal in
// both are less in neither direction.
bool TBaseTerminal::CompareByDateThenNumber(const TBaseRequest *a, const TBaseRequest *b) {
  if (a->Date != b->Date) return a->Date < b->Date;
  return a->Number < b->Number;
}

// The date column compares values, not text, with the same order as CompareByDateThenNumber. Other
// columns compare as shown, ignoring case, so a cell reading 10 comes before one reading 9.
int TBaseTerminal::CompareRequests(int column, const TBaseRequest *a, const TBaseRequest *b) const {
  if (column == dateColumn_) {
    if (a->Date != b->Date) return a->Date < b->Date ? -1 : 1;
    return a->Number < b->Number ? -1 : (a->Number > b->Number ? 1 : 0);
  }
  return GetCellText(a, column).compare(GetCellText(b, column), Qt::CaseInsensitive);
}

bool TBaseTerminal::ComparesByText(int) const { return false; }

// The element is cleared even though none is found, so a caller may pass a pointer it has not set.
int TBaseTerminal::GetCellKind(const TBaseRequest *, int, TBaseElement **element) const {
  if (element) *element = nullptr;
  return 0;
}

QString TBaseTerminal::GetCellText(const TBaseRequest *, int) const {
  return {};
}

QVariant TBaseTerminal::GetCellValue(const TBaseRequest *request, int column) const {
  return GetCellText(request, column);
}

QString TBaseTerminal::GetCellHint(const TBaseRequest *request, int column) const {
  return GetCellText(request, column);
}

QString TBaseTerminal::GetCellTip(const TBaseRequest *request, int column) const {
  return GetCellText(request, column);
}

// The element counts only when the cell's kind is 2; with another kind it is ignored even if
// GetCellKind has filled it in.
TBaseElement *TBaseTerminal::GetCellElement(const TBaseRequest *request, int column) const {
  TBaseElement *element = nullptr;
  return GetCellKind(request, column, &element) == 2 ? element : nullptr;
}

TBaseElement *TBaseTerminal::GetStyledElement(TBaseElement *element) const {
  if (!element) return nullptr;
  // The nearest style wins: the element's own, then its group's, then that of the closest parent
  // in the tree.
  if (element->GetStyle()) return element;
  if (auto *member = dynamic_cast<TBaseElementCanBeeGrouped *>(element))
    if (member->Group() && member->Group()->GetStyle()) return member->Group();
  // The tree's parents, a bounded walk: a damaged tree may loop.
  TBaseElement *parent = element->GetTreeParent();
  for (int depth = 0; parent && depth < 64; ++depth, parent = parent->GetTreeParent())
    if (parent->GetStyle()) return parent;
  return nullptr;
}

bool TBaseTerminal::GetCellStyle(const TBaseRequest *request, int column,
                                 TStyleRecord &style) const {
  // A non-null result is sure to have a style, which is why GetStyle is not tested again below. On
  // false the caller's style is left as it was.
  const TBaseElement *styled = GetStyledElement(GetCellElement(request, column));
  if (!styled) return false;
  style = styled->GetStyle()->Ter;
  return true;
}

// A kind without a case here, such as 4, gives an invalid QVariant, the same as a missing request.
QVariant TBaseTerminal::GetFilterValue(int filterKind, const TBaseRequest *request) const {
  if (!request) return {};
  switch (filterKind) {
    case 1:
      return request->SenderId;
    case 2:
      return request->ToolId;
    case 3:
      return request->TagsText();
    case 5:
      return request->Price;
    default:
      return {};
  }
}

void TBaseTerminal::GetStatistics(QString &text) {
  const QString crlf = QStringLiteral("\r\n");
  text = QStringLiteral("[b]Активных заявок:[/b]") + crlf;
  if (!bridge_) return;
  // Today begins at local midnight, but the bridge is asked in UTC seconds, so the date is taken
  // in local time and the moment turned back. At UTC+3 that is 21:00 UTC of the day before. The
  // second period starts at 0 and so covers everything.
  const QDateTime midnight(UtcSecondsToLocalDateTime(std::uint32_t(Now())).date(), QTime(0, 0));
  const std::pair<QString, std::int64_t> periods[] = {
      {QStringLiteral("Сегодня"), LocalDateTimeToUtcSeconds(midnight)},
      {QStringLiteral("Всего"), 0},
  };
  for (const auto &[caption, since] : periods)
    text += QStringLiteral("  ") + caption + u'\t' +
            QString::number(bridge_->CountRequestsSince(rsActive, since)) + crlf;
  TCatalogUsers *users = UsersCatalog();
  for (const auto &[caption, since] : periods) {
    const auto senders = bridge_->CountSendersSince(rsActive, since);
    text += QStringLiteral("[b]%1[/b] %2 участников: ").arg(caption).arg(senders.size());
    for (const auto &[sender, count] : senders) {
      // A sender missing from the directory, or a directory not yet there, is shown by its number.
      const TBaseElement *element = users ? users->FindByID(sender) : nullptr;
      const QString name = element ? element->GetCaption() : QString::number(sender);
      text +=
          crlf + QStringLiteral("  [url=about:%1]%2[/url]\t%3").arg(sender).arg(name).arg(count);
    }
    text += crlf;
  }
}

// --- tags strings ----------------------------------------------------------------------

int TBaseTerminal::InternTags(const QString &text, QString *interned) {
  // Equal texts share one entry, so requests can be grouped and filtered by a small index. Empty
  // text makes no entry and gives -1. Entries stay when the requests are cleared, so an index once
  // given keeps its meaning.
  if (text.isEmpty()) {
    if (interned) interned->clear();
    return -1;
  }
  int index = tagsIndex_.value(text, -1);
  if (index < 0) {
    index = int(tags_.size());
    tags_.push_back(std::make_unique<TTagsEntry>(TTagsEntry{text, nullptr}));
    tagsIndex_.insert(text, index);
  }
  if (interned) *interned = tags_[size_t(index)]->Text;
  return index;
}

// A reference is returned, so an index out of range needs a lasting empty string to refer to. This
// covers the -1 that InternTags gives for no tags.
const QString &TBaseTerminal::TagsString(int index) const {
  static const QString none;
  return index >= 0 && index < int(tags_.size()) ? tags_[size_t(index)]->Text : none;
}

// The list belongs to the entry and is parsed once for all requests with the same tags. Null means
// a bad index, no catalog client yet, or a text that names nothing known so far.
TElementList *TBaseTerminal::GetTagElements(int index) {
  if (index < 0 || index >= int(tags_.size())) return nullptr;
  TTagsEntry &entry = *tags_[size_t(index)];
  if (!entry.Elements && CatalogClient()) {
    auto list = std::make_unique<TElementList>();
    ParseElementRefs(*CatalogClient(), entry.Text, *list);
    // Kept only when it names something: the elements may arrive with the catalogs later.
    if (list->Count() > 0) entry.Elements = std::move(list);
  }
  return entry.Elements.get();
}

QString TBaseTerminal::GetTagCaptions(int index) {
  QStringList captions;
  if (TElementList *list = GetTagElements(index))
    for (int i = 0; i < list->Count(); ++i) captions << list->GetItem(i)->GetCaption();
  return captions.join(QStringLiteral(", "));
}

TBaseElement *TBaseTerminal::GetFirstTagElement(const TBaseRequest *request) {
  TElementList *list = request ? GetTagElements(request->TagsIndex()) : nullptr;
  return list && list->Count() > 0 ? list->GetItem(0) : nullptr;
}

// The test is made once for each distinct tags string and not for each request: 10000 requests
// sharing 40 strings need 40 tests. One chosen element among the tags is enough to pass. With
// nothing chosen there is no filter at all; with something chosen, requests without tags are
// dropped.
void TBaseTerminal::FilterByTagElements(const TElementList &chosen,
                                        std::vector<TBaseRequest *> &requests) {
  if (chosen.Count() == 0) return;
  std::vector<bool> passes(tags_.size(), false);
  for (int i = 0; i < int(tags_.size()); ++i) {
    const TElementList *list = GetTagElements(i);
    if (!list) continue;
    for (int j = 0; j < list->Count() && !passes[size_t(i)]; ++j)
      passes[size_t(i)] = chosen.IndexOf(list->GetItem(j)) >= 0;
  }
  requests.erase(std::remove_if(requests.begin(), requests.end(),
                                [&passes](const TBaseRequest *r) {
                                  const int index = r->TagsIndex();
                                  return index < 0 || index >= int(passes.size()) ||
                                         !passes[size_t(index)];
                                }),
                 requests.end());
}

// Collects the distinct elements of one catalog that the given requests use. A catalog not known
// here leaves handled false, so that another can answer, and a true one on entry stops this at
// once. ProductCatalogId 0 means that there is no product catalog, so it must not match a
// catalogId of 0.
void TBaseTerminal::CollectElements(const std::vector<TBaseRequest *> &requests,
                                    std::int32_t catalogId, TElementList &elements, bool &handled) {
  if (handled) return;
  if (ProductCatalogId != 0 && catalogId == ProductCatalogId) {
    for (const TBaseRequest *request : requests)
      if (request->Tool) elements.AddUnique(request->Tool);
    handled = true;
  } else if (catalogId == cidUsers) {
    for (const TBaseRequest *request : requests)
      if (request->Author) elements.AddUnique(request->Author);
    handled = true;
  } else if (referenceTabs_.size() > 2 && catalogId == referenceTabs_[2].MainCatalogId) {
    for (const TBaseRequest *request : requests)
      if (TElementList *tags = GetTagElements(request->TagsIndex()))
        for (int i = 0; i < tags->Count(); ++i) elements.AddUnique(tags->GetItem(i));
    handled = true;
  }
}

// Elements are added in a fixed order: author, the author's organization, tool, tags. What the
// list already holds is kept and not repeated.
void TBaseTerminal::GetDragElements(const TBaseRequest *request, TElementList &elements) {
  if (!request) return;
  if (request->Author) {
    elements.AddUnique(request->Author);
    if (request->Author->HasOrganization()) elements.AddUnique(request->Author->GetOrganization());
  }
  if (request->Tool) elements.AddUnique(request->Tool);
  if (TElementList *tags = GetTagElements(request->TagsIndex()))
    for (int i = 0; i < tags->Count(); ++i) elements.AddUnique(tags->GetItem(i));
}
