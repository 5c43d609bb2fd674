/*
 * Carries out the commands chosen on trade requests: it takes the selection or the current request
 * from the host, asks its questions there and passes the work to the terminal. Request pointers
 * kept across a question go through a removal watch before they are used, since the terminal's
 * model can change while the question is open. The second half ties the window to the shared
 * action list: one callback builds a drag target from the grid under the focus, the other looks up
 * a named action, updates its look and runs it if asked. RegisterActions must come before those
 * callbacks can be reached, and the destructor takes them out again.
 */
#include "terminal/widgets/UnitRequestCommands.h"

#include <QAction>
#include <QPointer>
#include <QWidget>

#include <algorithm>

#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogElement.h"
#include "catalogs/UnitCatalogFuncs.h"
#include "catalogs/UnitCatalogUsers.h"
#include "catalogs/UnitElementList.h"
#include "connection/UnitJobs.h"
#include "connection/UnitOnlineClient.h"
#include "core/UnitErrorGuard.h"
#include "core/UnitLog.h"
#include "core/widgets/UnitExActions.h"
#include "terminal/UnitBaseElements.h"
#include "terminal/UnitBaseRequest.h"
#include "terminal/UnitTerminalOptions.h"
#include "terminal/UnitTerminalView.h"
#include "terminal/widgets/UnitFormDialog.h"
#include "terminal/widgets/UnitTerminalCommandHost.h"

namespace {

// The words for a number of requests: "заявку", "2 заявки", "5 заявок", "21 заявку".
QString CountText(size_t count) {
  if (count == 1) return QStringLiteral("заявку");
  // The tens digit guards the teens: 11 and 112 have tens 1 and keep "ок", though their last
  // digits 1 and 2 would choose another ending. 22 has tens 2 and last 2, which gives "22 заявки".
  const size_t last = count % 10, tens = count / 10 % 10;
  QString ending = QStringLiteral("ок");
  if (tens != 1 && last == 1)
    ending = QStringLiteral("ку");
  else if (tens != 1 && last >= 2 && last <= 4)
    ending = QStringLiteral("ки");
  return QString::number(count) + QStringLiteral(" заяв") + ending;
}

// Watches the terminal while a question is open: its event loop runs on, the feed may take
// requests away meanwhile (or the user change all of them), and what was chosen must not
// be acted on once freed.
class TRemovalWatch : public TTerminalView {
 public:
  // The generation is stored here, so the watch has to be made before the question opens; a later
  // one would miss what happened in between.
  explicit TRemovalWatch(TBaseTerminal &terminal)
      : terminal_(terminal), generation_(terminal.Generation()) {
    terminal_.RegisterView(this);
  }
  // The terminal holds a pointer to this stack object, so it has to be taken out before the
  // command's scope ends.
  ~TRemovalWatch() override { terminal_.UnregisterView(this); }
  TRemovalWatch(const TRemovalWatch &) = delete;
  TRemovalWatch &operator=(const TRemovalWatch &) = delete;

  // The chosen requests still in the model, in their order.
  std::vector<TBaseRequest *> Remaining(std::vector<TBaseRequest *> list) const {
    // A changed generation gives up the whole list: the single removals noted here no longer tell
    // which pointers are still alive.
    if (terminal_.Generation() != generation_) return {};
    list.erase(std::remove_if(list.begin(), list.end(),
                              [this](TBaseRequest *r) {
                                // Compares addresses only. A removed request may already be freed,
                                // so nothing may be read through it here. Of three chosen with the
                                // second removed, the first and third come back.
                                return std::find(removed_.begin(), removed_.end(), r) !=
                                       removed_.end();
                              }),
               list.end());
    return list;
  }

  // The watch shows nothing: of the terminal's notifications only RequestRemoved has work to do.
  std::uint8_t ViewKind() const override { return 0; }
  void SetSaleAreaOnTop(bool) override {}
  void Refresh() override {}
  void RepaintRequests() override {}
  void RequestRemoved(TBaseRequest *request) override { removed_.push_back(request); }
  void RequestChanged(TBaseRequest *) override {}
  void RequestsChanged(const std::vector<TBaseRequest *> &) override {}
  void ScrollToNewest() override {}

 private:
  TBaseTerminal &terminal_;
  const std::uint64_t generation_;
  std::vector<const TBaseRequest *> removed_;
};

}  // namespace

void SortNewestFirst(std::vector<TBaseRequest *> &requests) {
  // Nulls go first, because the comparison below reads through both pointers.
  requests.erase(std::remove(requests.begin(), requests.end(), nullptr), requests.end());
  std::stable_sort(requests.begin(), requests.end(), [](const TBaseRequest *a, const TBaseRequest *b) {
    // The number only breaks a tie of dates: numbers 7 and 9 with the same Date come out as 9, 7.
    if (a->Date != b->Date) return a->Date > b->Date;
    return a->Number > b->Number;
  });
}

QString OfflineText() {
  return QStringLiteral("Ворсилон не в сети.\r\nДля выполнения операции войдите в сеть");
}

// Undoes in its destructor what its constructor set, so that the many early returns of the
// commands, and an exception too, still restore the cursor and the commands.
class TRequestCommands::TBusyScope {
 public:
  TBusyScope(TRequestCommands &owner, bool suspend) : owner_(owner), suspend_(suspend) {
    owner_.host_.SetBusyCursor(true);
    // Without suspend only the cursor changes, and an unset OnSuspend is passed over.
    if (suspend_ && owner_.OnSuspend) owner_.OnSuspend(true);
  }
  ~TBusyScope() {
    owner_.host_.SetBusyCursor(false);
    if (suspend_ && owner_.OnSuspend) owner_.OnSuspend(false);
  }
  TBusyScope(const TBusyScope &) = delete;
  TBusyScope &operator=(const TBusyScope &) = delete;

 private:
  TRequestCommands &owner_;
  bool suspend_;
};

TRequestCommands::TRequestCommands(TTerminalCommandHost &host) : host_(host) {}

// The callbacks in the shared list hold this pointer, so they have to leave it before the object
// goes.
TRequestCommands::~TRequestCommands() {
  UnregisterActions();
}

// Sorting puts the newest request at the front, where DeleteOrWithdraw looks for the status of the
// batch.
std::vector<TBaseRequest *> TRequestCommands::Selection() const {
  std::vector<TBaseRequest *> list = host_.SelectedRequests();
  SortNewestFirst(list);
  return list;
}

// A window without a terminal, or a terminal without a client, counts as offline.
bool TRequestCommands::Online() const {
  const TBaseTerminal *terminal = host_.Terminal();
  return terminal && terminal->Client() && terminal->Client()->IsOnline();
}

// --- the user's actions on his requests ------------------------------------------------

void TRequestCommands::DeleteOrWithdraw() {
  TBaseTerminal *terminal = host_.Terminal();
  if (!terminal) return;
  const TBusyScope busy(*this, true);
  const std::vector<TBaseRequest *> list = Selection();
  if (list.empty()) return;
  // The newest request speaks for the whole batch: rsActive there makes it a withdrawal, which
  // needs the network; any other status makes it a deletion and skips the online test.
  const bool posted = list.front()->Status() == rsActive;
  if (posted && !Online()) {
    host_.ShowError(OfflineText());
    return;
  }
  // Must stand before the question and live until Remaining is called, as it only knows of
  // removals made while it is registered.
  const TRemovalWatch watch(*terminal);
  if (!terminal->Options().AskBeforeDeleteRq) {
    // No question stands between two clicks: the buttons wait for the next re-evaluation.
    if (OnDisableDeleteButtons) OnDisableDeleteButtons();
  } else {
    // Three posted requests ask "Снять 3 заявки?", a single one that is not posted asks "Удалить
    // заявку?".
    const QString verb = posted ? QStringLiteral("Снять ") : QStringLiteral("Удалить ");
    if (!host_.AskYesNo(verb + CountText(list.size()) + QLatin1Char('?'))) return;
  }
  // list still has the pointers taken before the question, so only what Remaining leaves of it may
  // be handed on. The callback brings the finished job to JobsDone.
  terminal->DeleteRequests(watch.Remaining(list), [this](TIdJob *job) { JobsDone(job); });
}

void TRequestCommands::Restore() {
  TBaseTerminal *terminal = host_.Terminal();
  if (!terminal) return;
  const TBusyScope busy(*this, true);
  const std::vector<TBaseRequest *> list = Selection();
  if (list.empty()) return;
  const TRemovalWatch watch(*terminal);
  // Restoring asks whatever AskBeforeDeleteRq says, and makes no online test, unlike Prolong.
  if (!host_.AskYesNo(QStringLiteral("Восстановить ") + CountText(list.size()) + QLatin1Char('?')))
    return;
  for (TBaseRequest *request : watch.Remaining(list)) terminal->RestoreRequest(request);
}

void TRequestCommands::Prolong() {
  TBaseTerminal *terminal = host_.Terminal();
  if (!terminal) return;
  const TBusyScope busy(*this, true);
  const std::vector<TBaseRequest *> list = Selection();
  if (list.empty()) return;
  // Tested before the question, so that the user is not asked to confirm what cannot be sent.
  if (!Online()) {
    host_.ShowError(OfflineText());
    return;
  }
  const TRemovalWatch watch(*terminal);
  if (!host_.AskYesNo(QStringLiteral("Продлить ") + CountText(list.size()) + QLatin1Char('?')))
    return;
  terminal->ProlongRequests(watch.Remaining(list), [this](TIdJob *job) { JobsDone(job); });
}

// The cast gives null for a null job as well as for one that is no group, and both pass in
// silence, as does a group that did not fail.
void TRequestCommands::JobsDone(TIdJob *job) {
  // The terminal hands what was sent to its loader itself; only a failure is left to tell.
  auto *group = dynamic_cast<TGroupOfJobs *>(job);
  if (group && group->Failed()) host_.ShowError(group->GetErrorText());
}

void TRequestCommands::EditNote() {
  TBaseTerminal *terminal = host_.Terminal();
  TBaseRequest *request = host_.CurrentRequest();
  if (!terminal || !request) return;
  // The box edits a copy: cancelling leaves the request as it was, and nothing is written through
  // the request's pointer while the box is open.
  QString note = request->Note;
  const TRemovalWatch watch(*terminal);
  if (!host_.InputQuery(QStringLiteral("Введите текст заметки"),
                        QStringLiteral("Заметка к заявке №") + request->GetNumberText() +
                            QLatin1Char(':'),
                        note))
    return;
  // The watch works on lists, so the one request is wrapped in one. The loop runs once, or not at
  // all when the request was removed while the box was open.
  for (TBaseRequest *still : watch.Remaining({request})) terminal->SetRequestNote(still, note);
}

// --- selecting and matching ------------------------------------------------------------

TBaseElement *TRequestCommands::SelectionElement(TSelectBy by) const {
  TBaseTerminal *terminal = host_.Terminal();
  if (!terminal) return nullptr;
  const TBaseRequest *request = host_.CurrentRequest();
  // Nothing found and the value given to the guard are both nullptr, so SelectRequests has a
  // single case to test.
  return GuardedValue<TBaseElement *>("TRequestCommands.SelectionElement", nullptr,
                                      [&]() -> TBaseElement * {
    switch (by) {
      case TSelectBy::Organization:
        if (request && request->Author && request->Author->HasOrganization())
          return request->Author->GetOrganization();
        return nullptr;
      case TSelectBy::Product:
        return request ? request->Tool : nullptr;
      // The two own cases do not read the current request and so work with no request focused;
      // Organization and Product give nothing then.
      case TSelectBy::Own:
        return terminal->FindUser(terminal->UserId());
      case TSelectBy::OwnOrganization: {
        TUserElement *user = terminal->UserElement();
        return user && user->HasOrganization() ? user->GetOrganization() : nullptr;
      }
    }
    return nullptr;
  });
}

void TRequestCommands::SelectRequests(TSelectBy by) {
  TBaseElement *element = SelectionElement(by);
  // Without an element the present filter stays as it is; it is not cleared.
  if (element && host_.HasRequestWindow()) host_.ApplyElementFilter(element);
}

void TRequestCommands::Match(TMatchOn on) {
  if (!host_.HasRequestWindow()) return;
  TBaseRequest *request = host_.CurrentRequest();
  // Read before any call of ShowSides, so that InactiveArea means the side opposite to the one
  // that was current when the command was chosen.
  const int current = host_.CurrentAreaSide();
  int side = 0;
  switch (on) {
    case TMatchOn::Buy:
      // The display is widened only when the wanted side is hidden; if it is already shown, the
      // user's choice of sides is kept.
      if (host_.ShownSides() == TShownSides::SaleOnly) host_.ShowSides(TShownSides::Both);
      side = 0;
      break;
    case TMatchOn::Sale:
      if (host_.ShownSides() == TShownSides::BuyOnly) host_.ShowSides(TShownSides::Both);
      side = 1;
      break;
    case TMatchOn::ActiveArea:
      side = current;
      break;
    case TMatchOn::InactiveArea:
      host_.ShowSides(TShownSides::Both);
      // Side 0 is buy and 1 is sale, as in the cases above: from current 0 the filter goes to 1,
      // from any other value to 0.
      side = current == 0 ? 1 : 0;
      break;
  }
  host_.MatchRequests(side, request);
}

// --- filters and windows ---------------------------------------------------------------

void TRequestCommands::StoreFilters() {
  if (!host_.HasRequestWindow()) return;
  // show() does not wait, so this method returns while the dialog is still open; that is why it is
  // made with new and the name arrives later through the callback.
  auto *dialog = new TFormDialog(host_.HostWidget());
  dialog->SetupInput(QStringLiteral("Введите название фильтра"),
                     host_.ProposeFilterName(host_.ActiveWindowCaption()),
                     [this](void *, TFormDialog *box, bool &close) {
                       // A box without an edit field gives an empty name, which FilterNameChosen
                       // refuses.
                       FilterNameChosen(box->Edit() ? box->Edit()->text() : QString(), close, box);
                     },
                     nullptr);
  dialog->OnHelp = [this](TFormDialog *, const QString &) { host_.ShowHelp(true); };
  dialog->CenterOnOwner();
  dialog->show();
}

void TRequestCommands::FilterNameChosen(const QString &name, bool &close, QWidget *dialog) {
  // The trimmed name serves for the test, the storing and the caption, so " A " and "A" are one
  // filter, and a name of blanks alone counts as empty.
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty()) {
    host_.ShowError(QStringLiteral("Название фильтра не может быть пустым"));
    close = false;
    return;
  }
  if (host_.FilterExists(trimmed) &&
      !host_.AskOverwrite(QStringLiteral("Фильтр \"%1\" уже существует. Перезаписать?").arg(trimmed),
                          dialog)) {
    close = false;
    return;
  }
  // Set before the storing starts: a failure there is only logged, and the dialog closes all the
  // same.
  close = true;
  try {
    host_.StoreFilter(trimmed);
    // Reached only when StoreFilter did not throw, so the window keeps its old caption after a
    // failed save.
    host_.SetActiveWindowCaption(trimmed);
  } catch (const std::exception &error) {
    WriteLog(QStringLiteral("При сохранении фильтра возникла ошибка ") +
             QString::fromUtf8(error.what()));
  }
}

void TRequestCommands::OpenWindowLikeThis() {
  const int kind = host_.CurrentWindowKind();
  // A negative kind has to be turned away before it is narrowed to a byte below, where -1 would
  // become 255.
  if (!host_.HasRequestWindow() || kind < 0) return;
  host_.StoreColumnLayout();
  TRequestWindowSource source;
  source.Kind = std::uint8_t(kind);
  source.Caption = host_.ActiveWindowCaption();
  source.StateText = host_.CurrentViewStateText();
  // The source lives for the call only: the new window copies what it needs.
  host_.OpenRequestWindow(kind, &source);
}

void TRequestCommands::ToggleArchive() {
  if (!host_.HasRequestWindow()) return;
  // Leaving the archive leads to kind 1, whichever kind the window had before it was switched to
  // the archive.
  host_.SetWindowKind(host_.CurrentWindowKind() == kViewKindArchive ? 1 : kViewKindArchive);
}

void TRequestCommands::DeleteArchive() {
  TBaseTerminal *terminal = host_.Terminal();
  // The question comes before the busy scope, so it is shown without the hourglass. No watch is
  // needed, since no request pointers are kept across it.
  if (!terminal || !host_.AskYesNo(QStringLiteral("Удалить все заявки из архива?"))) return;
  const TBusyScope busy(*this, true);
  terminal->PurgeDeleted();
}

void TRequestCommands::HalfHourTick() {
  TBaseTerminal *terminal = host_.Terminal();
  if (!terminal) return;
  // With suspend false the periodic check shows the busy cursor but does not suspend or
  // re-evaluate the commands.
  const TBusyScope busy(*this, false);
  terminal->CheckExpired();
}

void TRequestCommands::OpenCatalog() {
  TBaseTerminal *terminal = host_.Terminal();
  TExActionList *list = ExActionList();
  if (!terminal || !list) return;
  list->DetectTarget();
  // A target is needed to carry the catalog's id, so an empty one is made when none was detected.
  // The id is overwritten in both cases, so the command concerns the product catalog whatever had
  // the focus.
  if (!list->Target()) list->SetTarget(std::make_unique<TDragBaseObj>());
  list->Target()->ElementID = terminal->ProductCatalogId;
  list->ExecuteOnTarget(QString::fromLatin1(actRunInformationByElement));
}

// --- the shared action list ------------------------------------------------------------

void TRequestCommands::RegisterActions() {
  // actions_ doubles as the mark of being registered: a second call would otherwise add the
  // callbacks twice.
  if (actions_) return;
  actions_ = AcquireExActionList(this);
  for (const char *name : {actRunInExCalculator, actNewRequestByElement, actOpenOwnRequestsActTer,
                           actOpenPostedRequestsActTer, actOpenDeletedRequestsActTer})
    actions_->EnsureAction(QString::fromLatin1(name), false);
  actions_->Detectors().Add(
      this,
      [this](QObject *, QWidget *control, bool &handled, std::unique_ptr<TDragBaseObj> &target) {
        std::unique_ptr<TDragBaseObj> found = DetectDragObject(control, handled);
        // The target is replaced only when this window found one, so what is already in it
        // survives a miss.
        if (found) target = std::move(found);
      },
      [this](TAction *action, QObject *, bool &handled, bool execute, TDragBaseObj *target) {
        CheckAction(action, handled, execute, target);
      });
}

void TRequestCommands::UnregisterActions() {
  // Makes a repeated call harmless, such as the destructor's after an explicit one.
  if (!actions_) return;
  // The callbacks go while the list is still held; after the release the pointer may no longer be
  // used.
  actions_->Detectors().RemoveOwner(this);
  ReleaseExActionList(this);
  actions_ = nullptr;
}

// The branches only work out caption, state and what to run; the tail applies them and, with
// execute set, runs the action. A return before the tail leaves handled as it came, which means
// the action was not taken here.
void TRequestCommands::CheckAction(TAction *action, bool &handled, bool execute,
                                   TDragBaseObj *target) {
  TBaseTerminal *terminal = host_.Terminal();
  if (!action || !terminal) return;
  const QString name = action->objectName().isEmpty() ? action->text() : action->objectName();
  QString caption;
  bool visible = false, enabled = false;
  // run may capture plain pointers to the target and its elements because it is called, if at all,
  // before this method returns.
  std::function<void()> run;
  auto ofProductCatalog = [&](TBaseElement *element) {
    return element && element->GetCatalogID() == terminal->ProductCatalogId;
  };
  if (name == QLatin1String(actRunInExCalculator)) {
    TBaseElement *element = target ? target->MainObject() : nullptr;
    // The main object of a drag from a grid is the element of the focused cell or the author,
    // which need not be a product; the product is then looked for among the target's other
    // elements.
    if (!ofProductCatalog(element))
      element = target ? target->FindByCatalog(terminal->ProductCatalogId) : nullptr;
    if (!ofProductCatalog(element)) return;
    caption = QStringLiteral("Открыть в калькуляторе");
    visible = enabled = true;
    run = [this, element] { host_.RunCalculator(GetElementRefText(element)); };
  } else if (name == QLatin1String(actNewRequestByElement)) {
    // Stricter than the calculator: the main object itself has to be of the product catalog, and
    // the other elements are not searched.
    if (!target || !ofProductCatalog(target->MainObject())) return;
    caption = QStringLiteral("Добавить заявку");
    visible = enabled = true;
    run = [this, target] { host_.OpenRequestEditor(target, 0, nullptr); };
  } else {
    static const std::pair<const char *, const char *> kWindowActions[] = {
        {actOpenOwnRequestsActTer, "miOwnReq"},
        {actOpenPostedRequestsActTer, "miPostedReq"},
        {actOpenDeletedRequestsActTer, "miDeletedReq"}};
    QAction *item = nullptr;
    for (const auto &[actionName, itemName] : kWindowActions)
      if (name == QLatin1String(actionName) && FindItem)
        item = FindItem(QString::fromLatin1(itemName));
    // Ends here for a name that is not in the table, for a menu item that was not found and for a
    // window that is not the active one.
    if (!item || !IsActiveForm || !IsActiveForm()) return;
    caption = item->text();
    action->setIcon(item->icon());
    visible = item->isVisible();
    enabled = item->isEnabled();
    // Triggers the menu's own item, so the action and the menu share one way of opening the
    // window.
    run = [item] { item->trigger(); };
  }
  handled = true;
  action->setText(caption);
  action->setVisible(visible && !caption.isEmpty());
  action->setEnabled(enabled);
  // A call with execute set cannot run what is hidden or disabled, for instance when the mirrored
  // menu item is off.
  if (execute && visible && enabled && run) run();
}

// Gives one of three answers: null for a control that is not this window's, an object with only
// the catalog's id where no request is focused, and a filled object for a focused request.
std::unique_ptr<TDragBaseObj> TRequestCommands::DetectDragObject(QWidget *control, bool &handled) {
  TBaseTerminal *terminal = host_.Terminal();
  if (!terminal) return nullptr;
  // Besides building the object this sets handled, so calling it claims the control for this
  // window.
  auto empty = [&] {
    auto object = std::make_unique<TDragBaseObj>();
    object->ElementID = terminal->ProductCatalogId;
    handled = true;
    return object;
  };
  if (!control) return IsActiveForm && IsActiveForm() ? empty() : nullptr;
  TBaseRequest *focused = nullptr;
  int column = -1;
  // Fills focused and column when it answers true; focused stays null for a grid without a focused
  // request.
  if (host_.RequestGridOf(control, focused, column)) {
    if (!focused) return empty();
    std::unique_ptr<TDragBaseObj> object = empty();
    TElementList elements;
    terminal->GetDragElements(focused, elements);
    for (int i = 0; i < elements.Count(); ++i) object->AddObject(elements.GetItem(i), true);
    object->Text = terminal->GetCellText(focused, column);
    TBaseElement *shown = terminal->GetCellElement(focused, column);
    // The column decides what the drag is mainly about: the element the cell shows, or the
    // request's author where it shows none. CheckAction reads this main object first.
    object->SetMainObject(shown ? shown : focused->Author);
    return object;
  }
  if (host_.OwnsControl(control)) return empty();
  return nullptr;
}
