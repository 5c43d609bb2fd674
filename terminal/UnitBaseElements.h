// TBaseTerminal: the model behind one market-terminal window. It holds every request of the
// user's terminal database, sorts them into the lists the views show, carries out the
// user's own actions on his requests (post, change, prolong, withdraw, restore, annotate,
// delete locally) as jobs of the online client, marks expired requests, purges the
// archive, and tells the registered views what changed. It owns the request database, the
// options and (from the loader's unit) the loader thread. What depends on the kind of
// market is reached through its virtual operations.
//
// Threads: the model lives on the GUI thread. Every field below is read and changed there
// only; the loader thread never touches the lists. It reads and stores requests on its own
// bridge and hands them over in batches (TRequestBatch) through PostBatch, a queued call
// that TakeBatch runs on the GUI thread, where the requests are placed and the views told.
//
// Life of the per-user state:
//
//   made --SetUser(id)--> empty model, new bridge, loader made (not running)
//     --window opens the bridge, MarkExpired, LoadProfile, starts the loader-->
//   loading --last batch of the initial load taken--> loaded: registered with the online
//     client and started; CanSubscribe true
//     --SetUser(other id)--> empty model again (batches of the old loader are dropped)
#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "catalogs/UnitCatalogID.h"
#include "connection/UnitBaseSendOvantScrObject.h"
#include "core/UnitWayUp.h"
#include "terminal/UnitBaseRequest.h"

class TBaseCatalogClient;
class TBaseElement;
class TBoardXmlReader;
class TCustomShortMsgJob;
class TCatalogUsers;
class TElementList;
class TGroupOfJobs;
class TIdJob;
class TIniFile;
class TProgressReport;
class TOvantMsgStream;
class TProgressThread;
class TSNembJob;
class TTerminalBridge;
class TTerminalOptions;
class TTerminalView;
class TUserElement;
struct TStyleRecord;

// The request actions of CheckAction.
inline constexpr int raNone = 0;
inline constexpr int raCopy = 1;
inline constexpr int raChange = 2;
inline constexpr int raDelete = 3;
inline constexpr int raWithdraw = 4;
inline constexpr int raRestore = 5;
inline constexpr int raProlong = 6;

// The kinds of PostRequest.
inline constexpr int pkNew = 1;
inline constexpr int pkProlong = 2;
inline constexpr int pkChange = 3;

// The tags of the job groups of one user action.
inline constexpr std::int32_t kJobGroupWithdraw = 1;
inline constexpr std::int32_t kJobGroupProlong = 2;

// What the user hears when the jobs of his action could not be queued.
inline constexpr char kQueueFailedText[] =
    "Не удалось поставить задание в очередь отправки. Состояние заявок не изменено.";

// One catalog tab of the terminal's reference panel: the catalogs it shows, those on
// from the start and those the user may switch. The window builds its tabs from these.
struct TTerminalReferenceTab {
  QString Caption;
  QString KeyName;
  TCatalogIDSet Catalogs;
  TCatalogIDSet EnabledCatalogs;
  TCatalogIDSet SwitchableCatalogs;
  std::int32_t MainCatalogId = 0;
};

// What a request read on the loader thread and keeps only until it is placed. Freed on
// the loader's thread again (TBaseThread::FreeOnLoader): freed on the GUI thread, a
// fetch's hundred thousand of them made each thread wait for the other's allocator.
class TLoaderLeftover {
 public:
  virtual ~TLoaderLeftover() = default;
};
using TLoaderLeftovers = std::vector<std::unique_ptr<TLoaderLeftover>>;

// One thing the loader produced, in the order it happened: a request it read from the
// database or stored from a message (Added), or a withdrawal of the request of that
// identity by that sender.
struct TRequestBatchItem {
  std::unique_ptr<TBaseRequest> Added;
  std::int32_t ServerId = 0;
  std::int32_t Number = 0;
  std::int32_t SenderId = 0;
  // The loader has written the withdrawal to the file in its pass already.
  bool Written = false;
};

// The loader's hand-over. Built on the loader thread, taken whole on the GUI thread.
struct TRequestBatch {
  TRequestBatch();
  ~TRequestBatch();
  TRequestBatch(TRequestBatch &&) noexcept;
  TRequestBatch &operator=(TRequestBatch &&) noexcept;

  // The terminal's Generation() the loader was made for; the batch of a loader of an
  // earlier user is dropped.
  std::uint64_t Generation = 0;
  std::vector<TRequestBatchItem> Items;
  // Rows of the initial load: placed without being shown as changed one by one.
  bool InitialLoad = false;
  // The last batch of the initial load: the views are rebuilt and the feed starts.
  bool EndsInitialLoad = false;
};

// The jobs of one user action and what their queuing will change: the requests that go
// to "К удалению" once the jobs are queued (and keep their status when they are not).
struct TRequestJobs {
  TRequestJobs();
  ~TRequestJobs();
  TRequestJobs(TRequestJobs &&) noexcept;
  TRequestJobs &operator=(TRequestJobs &&) noexcept;

  std::unique_ptr<TGroupOfJobs> Group;
  std::vector<TBaseRequest *> ToWithdraw;
};

class TBaseTerminal : public TBaseSendOvantScrObject {
 public:
  static constexpr std::int32_t kDemoUserId = 10000;
  // UTC seconds now.
  using TClock = std::function<std::int64_t()>;
  using TOptionsEvent = std::function<void(TTerminalOptions *options)>;
  using TProfileEvent = std::function<void(TBaseTerminal *terminal, TIniFile &ini, bool loading)>;
  using TJobDone = std::function<void(TIdJob *job)>;

  TBaseTerminal();
  ~TBaseTerminal() override;

  // --- the kind, set by the window and InitKind before anything else
  const QString &KindName() const { return kindName_; }
  void SetKindName(const QString &name) { kindName_ = name; }
  virtual void InitKind() {}
  std::int32_t MessageType() const { return AcceptedType(); }
  void SetMessageType(std::int32_t type) { SetAcceptedType(type); }
  // (message type shl 8) or 8.
  std::int32_t MessageTypeWord() const;
  std::uint8_t BuyBodyKind = 0;
  std::uint8_t SaleBodyKind = 0;
  std::uint8_t SubscriptionCode = 0;
  std::uint8_t SpareKind = 0;
  std::uint8_t BodySubKind = 0;
  std::int32_t ProductCatalogId = 0;
  std::int32_t DateColumn() const { return dateColumn_; }
  std::int32_t TimeColumn() const { return timeColumn_; }
  void SetDateColumn(std::int32_t column) { dateColumn_ = column; }
  void SetTimeColumn(std::int32_t column) { timeColumn_ = column; }
  // The request class: the kind's subclass of TBaseRequest. Runs on the loader thread
  // too: it makes the request and touches nothing of the terminal.
  virtual std::unique_ptr<TBaseRequest> CreateRequest();
  std::vector<TTerminalReferenceTab> &ReferenceTabs() { return referenceTabs_; }

  // --- services
  TBaseCatalogClient *CatalogClient() const;
  // Forgotten by itself when the client is freed.
  void SetCatalogClient(TBaseCatalogClient *client);
  TCatalogUsers *UsersCatalog() const;
  TProgressReport *ProgressReport() const { return progress_; }
  void SetProgressReport(TProgressReport *report) { progress_ = report; }
  // The reader of the requests' content; the program installs the board dialect's.
  TWayUp<TBoardXmlReader> BoardXml{"TBaseTerminal.BoardXml"};
  // The kind's options (CreateOptions), made on first use.
  TTerminalOptions &Options() const;
  // Of the current user; none before the first SetUser.
  TTerminalBridge *Bridge() const { return bridge_.get(); }
  TProgressThread *Loader() const { return loader_.get(); }
  // A placed request lets go of what its read left: while a batch is taken it goes back to
  // the loader, else it is freed at once.
  void DropLeftover(std::unique_ptr<TLoaderLeftover> leftover);
  // The window, once it has opened the bridge: the loader starts (old deleted requests
  // purged by the options' age first). Nothing without a loader or when it runs already.
  void StartLoader();
  void SetClock(TClock clock);
  std::int64_t Now() const { return clock_(); }

  // --- the user
  std::int32_t UserId() const { return userId_; }
  TUserElement *UserElement() const;
  // The users catalog's element of the id; none when unknown.
  TUserElement *FindUser(std::int32_t userId) const;
  // Nothing when unchanged; else the per-user state is made anew and the views refreshed.
  void SetUser(std::int32_t userId);
  // Counts the SetUser calls that made the per-user state anew.
  std::uint64_t Generation() const { return generation_; }
  bool Loaded() const { return loaded_; }

  // --- the profile
  // The full read (sign-in) or the options only (the options dialog was applied).
  virtual void LoadProfile(bool optionsOnly);
  // Nothing for no user and the demo user.
  void SaveProfile();
  TOptionsEvent OnOptionsLoaded;
  TProfileEvent OnProfile;
  // Tells the user something went wrong with his action; set by the window.
  std::function<void(const QString &text)> OnShowMessage;

  // --- requests and lists
  // A request in the model's requests list (the model owns it); GUI thread.
  TBaseRequest *NewRequest();
  // A request the caller owns, of this terminal; any thread (the loader reads rows and
  // parses bodies into these, then hands them over in a batch).
  std::unique_ptr<TBaseRequest> NewUnownedRequest();
  TBaseRequest *FindRequest(std::int32_t serverId, std::int32_t number) const;
  int RequestCount() const { return int(requests_.size()); }
  TBaseRequest *GetRequest(int index) const { return requests_.at(size_t(index)).get(); }
  // The list the request belongs in by its placing, status and side.
  virtual std::vector<TBaseRequest *> &GetCategoryList(const TBaseRequest &request);
  const std::vector<TBaseRequest *> &BuyList() const { return buy_; }
  const std::vector<TBaseRequest *> &SaleList() const { return sale_; }
  const std::vector<TBaseRequest *> &DeletedBuyList() const { return deletedBuy_; }
  const std::vector<TBaseRequest *> &DeletedSaleList() const { return deletedSale_; }
  const std::vector<TBaseRequest *> &UnplacedList() const { return unplaced_; }
  const std::vector<TBaseRequest *> &ChangedList() const { return changed_; }
  // The buy (0) or sale (1) requests, of the archive for view kind 2; other operations none.
  virtual void GetRequests(std::vector<TBaseRequest *> &list, std::uint8_t viewKind,
                           int operation) const;
  // Places what waits for its catalog elements.
  virtual void PlaceUnplaced();
  // Takes it out of the lists, tells the views, frees it.
  void RemoveRequest(TBaseRequest *request);
  // The loader's hand-over, from any thread: queued to the GUI thread's TakeBatch.
  void PostBatch(TRequestBatch batch);
  // On the GUI thread: takes the batch's requests into the model, applies its
  // withdrawals, tells the views.
  void TakeBatch(TRequestBatch batch);
  // The sender may withdraw the request: its author (its sender), or one of the service's
  // own accounts (0 to kLastSystemSenderID). Never the demo user, as whom anybody signs in.
  bool MayWithdraw(const TBaseRequest &request, std::int32_t senderId) const;
  // The same rule for a request of that sender, where no request is at hand.
  static bool MayWithdrawOf(std::int32_t requestSender, std::int32_t senderId);
  void AddChanged(TBaseRequest *request);

  // --- views
  virtual void RegisterView(TTerminalView *view);
  void UnregisterView(TTerminalView *view);
  TTerminalView *GetView(int index) const { return views_.at(size_t(index)); }
  int ViewCount() const { return int(views_.size()); }
  void NotifyRequestChanged(TBaseRequest *request);
  void NotifyRequestsChanged(const std::vector<TBaseRequest *> &requests);
  void RepaintViews();
  void RefreshViews();
  void FlushChangedRequests();

  // --- the user's own actions (GUI thread)
  // A new group for one action; its completion runs onDone, then hands what was sent to
  // the loader (HandOverSentJobs).
  TRequestJobs BeginJobs(std::int32_t tag, TJobDone onDone);
  // Adds the jobs of a new (pkNew), prolonged (pkProlong) or changed (pkChange) request:
  // its body, and the withdrawal of the old one, which goes to "К удалению" once the jobs
  // are queued (QueueJobs). False when a body could not be written.
  bool PostRequest(TRequestJobs &jobs, int kind, TBaseRequest *oldRequest,
                   TBaseRequest *newRequest);
  // Queues the group on the online client; on success the requests to withdraw go to
  // "К удалению" and the views are told; on failure nothing changes and the user is told.
  bool QueueJobs(TRequestJobs jobs);
  // Withdraws own active requests (one " delrq " job each) and deletes deleted, own saved
  // and own failed ones locally. True when the jobs were queued, or else when something
  // was deleted.
  bool DeleteRequests(const std::vector<TBaseRequest *> &selection, TJobDone onDone);
  // Sends every own active request again with a new identity and withdraws the old one.
  bool ProlongRequests(const std::vector<TBaseRequest *> &requests, TJobDone onDone);
  // Own requests in 4 or 7 become active again.
  bool RestoreRequest(TBaseRequest *request);
  bool SetRequestNote(TBaseRequest *request, const QString &text);
  // The loader takes the sent requests of a completed group (BeginJobs does it; the
  // new-request window's own groups call it).
  void HandOverSentJobs(TIdJob *job);
  std::int32_t NextLocalNumber() { return ++localCounter_; }

  // --- expiry and the archive
  // Active requests whose lifetime is over (at now: date + lifetime <= now) are deleted,
  // written and shown changed; on a new local day every request's IsStale is asked too.
  // The count expired.
  int CheckExpired();
  int CheckExpired(std::int64_t now);
  std::int64_t LastCheckTime() const { return lastCheckTime_; }
  // Every deleted request goes from the database and the model; the count of rows.
  int PurgeDeleted();

  // --- what the views ask
  // 1 enabled, 0 shown but disabled, -1 hidden.
  virtual int CheckAction(const TBaseRequest *request, int action) const;
  virtual int CheckActionForList(const std::vector<TBaseRequest *> &list,
                                 const TBaseRequest *focused, int action) const;
  // Ascending by date, then by number.
  static bool CompareByDateThenNumber(const TBaseRequest *a, const TBaseRequest *b);
  // Negative, 0 or positive: the first against the second, on the column.
  virtual int CompareRequests(int column, const TBaseRequest *a, const TBaseRequest *b) const;
  // True where CompareRequests compares the column's cell texts case-insensitively, for
  // every request: a grid may then sort that column by the texts alone. False here: a
  // kind that orders a column otherwise need not say so.
  virtual bool ComparesByText(int column) const;
  // 2 when the cell shows an element, which goes to element; 0 for plain text.
  virtual int GetCellKind(const TBaseRequest *request, int column, TBaseElement **element) const;
  virtual QString GetCellText(const TBaseRequest *request, int column) const;
  virtual QString GetCellHint(const TBaseRequest *request, int column) const;
  // What the export writes for the cell: its text here; a kind gives numbers where it has them.
  virtual QVariant GetCellValue(const TBaseRequest *request, int column) const;
  virtual QString GetCellTip(const TBaseRequest *request, int column) const;
  // The element a cell shows (cell kind 2).
  virtual TBaseElement *GetCellElement(const TBaseRequest *request, int column) const;
  virtual TBaseElement *GetStyledElement(TBaseElement *element) const;
  virtual bool GetCellStyle(const TBaseRequest *request, int column, TStyleRecord &style) const;
  // 1 the sender id, 2 the product id, 3 the tags text, 5 the rouble price; else none.
  virtual QVariant GetFilterValue(int filterKind, const TBaseRequest *request) const;
  // The BBCode text of the active requests, today and in all, and their senders.
  virtual void GetStatistics(QString &text);

  // --- tags strings
  // The index of the interned text; -1 for an empty one.
  int InternTags(const QString &text, QString *interned = nullptr);
  const QString &TagsString(int index) const;
  // The elements the tags string names, built on first use; none when it names none.
  TElementList *GetTagElements(int index);
  QString GetTagCaptions(int index);
  TBaseElement *GetFirstTagElement(const TBaseRequest *request);
  // Drops from requests every one whose tags name none of the chosen elements.
  void FilterByTagElements(const TElementList &chosen, std::vector<TBaseRequest *> &requests);
  // The elements behind the requests of one catalog (products, authors, tags).
  virtual void CollectElements(const std::vector<TBaseRequest *> &requests, std::int32_t catalogId,
                               TElementList &elements, bool &handled);
  // What dragging the request carries: author, his organisation, product, tags.
  virtual void GetDragElements(const TBaseRequest *request, TElementList &elements);

  // --- the online client
  bool CanSubscribe() const override { return loaded_; }
  // Every board message is the terminal's; the loader keeps the ones without error.
  TPushOutcome ReceivePushedMessage(std::unique_ptr<TRNembJob> &&job) override;
  // The board's subscription (command 34): 0, the kind's code, the type word, 0; false
  // when offline.
  bool DoSubscribe() override;
  // A fetch of what was posted meanwhile: beyond the last numbers of every server, else
  // since the newest active or deleted request.
  bool DoLoad() override;
  // The end of the subscription, with the same words, whether online or not.
  void DoUnsubscribe(int value) override;

 protected:
  // The options of the kind; the plain terminal's are TTerminalOptions.
  virtual std::unique_ptr<TTerminalOptions> CreateOptions();
  // Empties the model and makes the bridge (and the loader) of the new user.
  virtual void ResetUserData();
  // The loader of the current user, not running; none where the kind has no feed.
  virtual std::unique_ptr<TProgressThread> CreateLoader();
  // The end of the initial load: loaded, registered with the online client, started.
  void StartFeed();
  // A fetch's completion ends the load for the subscription; the records of one that
  // succeeded go to the loader.
  void LoadJobDone(std::unique_ptr<TCustomShortMsgJob> &job);
  void LoadProgress(std::int64_t bytes);

 private:
  friend class TBaseRequest;

  struct TTagsEntry;

  void MoveToCategory(TBaseRequest *request, std::vector<TBaseRequest *> *from);
  static void RemoveFrom(std::vector<TBaseRequest *> &list, const TBaseRequest *request);
  void RemoveRequests(const std::vector<TBaseRequest *> &requests);
  bool QueueGroup(std::unique_ptr<TGroupOfJobs> group);
  void TellUser(const QString &text);
  std::unique_ptr<TSNembJob> MakeSendJob(const TBaseRequest &request, const TOvantMsgStream &body,
                                         bool withdrawal) const;
  void ClearRequests();

  QString kindName_;
  std::int32_t dateColumn_ = -1;
  std::int32_t timeColumn_ = -1;
  mutable std::unique_ptr<TTerminalOptions> options_;
  std::unique_ptr<TTerminalBridge> bridge_;
  std::unique_ptr<TProgressThread> loader_;
  QPointer<TBaseCatalogClient> catalogClient_;
  TProgressReport *progress_ = nullptr;  // the window's
  TClock clock_;
  std::vector<TTerminalReferenceTab> referenceTabs_;

  std::int32_t userId_ = 0;
  mutable TUserElement *userElement_ = nullptr;  // the users catalog's; none until found
  std::uint64_t generation_ = 0;
  bool loaded_ = false;
  std::int64_t lastCheckTime_ = 0;  // UTC seconds
  std::int32_t localCounter_ = 0;

  // Invariant: every request of requests_ is in exactly one of the five category lists,
  // the one GetCategoryList names; changed_ holds requests of requests_ only, once each.
  std::vector<std::unique_ptr<TBaseRequest>> requests_;  // load and arrival order
  std::vector<TBaseRequest *> buy_;
  std::vector<TBaseRequest *> sale_;
  std::vector<TBaseRequest *> deletedBuy_;
  std::vector<TBaseRequest *> deletedSale_;
  std::vector<TBaseRequest *> unplaced_;
  std::vector<TBaseRequest *> changed_;
  std::vector<TTerminalView *> views_;  // registered, not owned
  std::vector<std::unique_ptr<TTagsEntry>> tags_;
  QHash<QString, int> tagsIndex_;  // text to its index in tags_

  // While TakeBatch runs: where the placed requests' leftovers gather.
  TLoaderLeftovers *leftovers_ = nullptr;
  // The receiver of the loader's queued batches; lives on the GUI thread.
  std::unique_ptr<QObject> batchReceiver_;
};
