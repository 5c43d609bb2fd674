/*
 * Implements the services a terminal window gives its commands, request frames and directory page:
 * child windows, the request editor, messages, help, calculators and the forum bar.
 * OpenChildWindow takes a frame from the kind object, ConnectFrame routes the frame's callbacks
 * into the window, and ChildClosing cuts them before the frame is freed. The window bar, rather
 * than the MDI area, decides which children count as open. Whatever needs the surrounding program
 * goes through TerminalWindowHost, which may be unset.
 */
#include "terminal/widgets/UnitTerminalServices.h"

#include "catalogs/UnitBaseCatalog.h"
#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitBaseCatView.h"
#include "catalogs/UnitCaseTabs.h"
#include "catalogs/UnitCatalogElement.h"
#include "catalogs/UnitFrameCatalog.h"
#include "catalogs/UnitFrameCatalogTerminal.h"
#include "catalogs/UnitCatalogForums.h"
#include "connection/UnitRegContainer.h"
#include "controls/UnitResImages.h"
#include "core/UnitErrorGuard.h"
#include "core/UnitLog.h"
#include "core/widgets/UnitExDialogs.h"
#include "core/widgets/UnitHelpHandler.h"
#include "terminal/UnitBaseElements.h"
#include "terminal/UnitBaseRequest.h"
#include "terminal/UnitTerminalOptions.h"
#include "terminal/widgets/UnitBuySaleView.h"
#include "terminal/widgets/UnitFormChild.h"
#include "terminal/widgets/UnitFormDialog.h"
#include "terminal/widgets/UnitFormNotMDI.h"
#include "terminal/widgets/UnitFormTerMain.h"
#include "terminal/widgets/UnitForumBar.h"
#include "terminal/widgets/UnitFrameViewRequests.h"
#include "terminal/widgets/UnitTerminalKindUi.h"
#include "terminal/widgets/UnitWindowBar.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

// Get can return null when no host is installed, and both uses below test for that.
TWayUp<TTerminalWindowHost> TerminalWindowHost{"TFormTerMain.Host"};

namespace {

const QString kAttention = QStringLiteral("Внимание");

// What the directory page of the terminal asks of it.
class TTerminalCatalogLink : public TFrameCatalogTerminal {
 public:
  // The reference stays valid because the window itself holds the link, in catalogLink_, and hands
  // it out through CatalogLink.
  explicit TTerminalCatalogLink(TFormTerMain &window) : window_(window) {}
  QString TerminalName() const override { return window_.KindName(); }
  std::int32_t CurrentUserID() const override { return window_.Terminal().UserId(); }
  TBaseCatalogClient *CatalogClient() const override { return window_.Terminal().CatalogClient(); }
  // Each directory page set up through this link gets the window's one set of case tabs.
  void PrepareFrame(TFrameCatalog &frame) override { frame.SetCaseTabs(&window_.CaseTabs()); }
  int LeftPanelWidth() const override { return window_.Terminal().Options().SplitterWidth; }
  void SetLeftPanelWidth(int width) override { window_.Terminal().Options().SplitterWidth = width; }
  void BasisStyleChanged() override { window_.Terminal().RepaintViews(); }
  bool ShowRequestsPage() override {
    window_.ShowAndActivate();
    // With no request window open there is nothing to show, so one of posted requests (kind 1) is
    // opened first. The count is then read again to report whether one really exists.
    if (window_.ChildCount() == 0) window_.OpenChildWindow(1);
    return window_.ChildCount() > 0;
  }
  int FilterRequestsByElement(TBaseElement *element) override {
    TFrameViewRequests *frame = window_.CurrentFrame();
    // Zero stands for three cases alike: no request frame is current, the frame did not take the
    // filter, or nothing matches it.
    return frame && frame->ApplyElementFilter(1, 0, element) ? frame->RequestCount() : 0;
  }
  void BringMainWindowToFront() override { window_.ShowAndActivate(); }
  void SetKeepOpen(bool) override {}

 private:
  TFormTerMain &window_;
};

}  // namespace

QString RequestCountText(int count) {
  if (count == 1) return QStringLiteral("заявку");
  // The last two digits choose the Russian ending, the teens being the exception: 21 has last 1
  // and tens 2 and takes "ку", 11 has tens 1 and takes "ок", and 112 likewise, since 112 / 10 % 10
  // is 1. Taking the absolute value keeps the remainders non-negative.
  const int last = std::abs(count) % 10;
  const int tens = std::abs(count) / 10 % 10;
  QString ending = QStringLiteral("ок");
  if (tens != 1 && last == 1) ending = QStringLiteral("ку");
  else if (tens != 1 && last >= 2 && last <= 4) ending = QStringLiteral("ки");
  return QString::number(count) + QStringLiteral(" заяв") + ending;
}

bool AskYesNo(QWidget *owner, const QString &text) {
  const auto box = CreateExMessageDialog(owner, text, mtConfirmation, MsgButtons(mbYes) | mbNo);
  box->setWindowTitle(kAttention);
  box->setWindowModality(Qt::ApplicationModal);
  // Only an explicit Yes counts; any other result of the box is taken as No.
  return RunExMessageDialog(*box) == mrYes;
}

void ShowNotice(QWidget *owner, const QString &text) {
  const auto box = CreateExMessageDialog(owner, text, mtInformation, MsgButtons(mbOK));
  box->setWindowTitle(kAttention);
  box->setWindowModality(Qt::ApplicationModal);
  RunExMessageDialog(*box);
}

// --- the window's services ----------------------------------------------------------------

TFormChild *TFormTerMain::OpenChildWindow(std::uint8_t kind, const QString &caption,
                                          std::optional<QSize> size, std::optional<QPoint> position,
                                          const QStringList &stateLines) {
  const int image = GetResImageIndex(QStringLiteral("TERMINAL_CHILDFORMS"), kind);
  if (!size) size = QSize(windowBar_->GetDefaultWidth(), windowBar_->GetDefaultHeight());
  auto *child = new TFormChild(this, position, size,
                               caption.isEmpty() ? ViewKindCaption(kind) : caption, image);
  TFrameViewRequests *requests = nullptr;
  // A kind that returns no frame still gets a child window, only an empty one.
  if (QWidget *frame = kindUi_->CreateViewFrame(*this, kind, child)) {
    child->setWidget(frame);
    requests = qobject_cast<TFrameViewRequests *>(frame);
  }
  // Callbacks and saved state apply to request grids only; a frame of another class is shown as it
  // is.
  if (requests) {
    ConnectFrame(*requests);
    // A plainly opened window has neither caption nor state lines and keeps the frame's own
    // initial state. The callbacks are connected first, so changes made while loading already
    // reach the window.
    if (!caption.isEmpty() || !stateLines.isEmpty()) requests->LoadState(stateLines, caption);
  }
  // The window must be on the bar before the test below: a count of 1 then means that this window
  // is the only one.
  windowBar_->AddWindow(child, image);
  // A window that is the only one opens as the user keeps them; one with a place of its
  // own (a restored one) opens there.
  if (!position && childMaximized_ && windowBar_->Count() <= 1)
    child->showMaximized();
  else
    child->showNormal();
  // A restored position is left as given, and a maximized window needs no placing.
  if (!position && !child->isMaximized()) KeepInsideArea(*child);
  mdiArea_->setActiveSubWindow(child);
  OnInvalidateCommands();
  return child;
}

void TFormTerMain::KeepInsideArea(QMdiSubWindow &child) const {
  // The area's own placing looks for the least covered spot, which over windows cascaded
  // across the whole area lies at its edge, with little more than the title bar in view.
  // There the window goes to the next step of a cascade from the top left corner instead,
  // as the system places windows nobody placed.
  const QRect area = mdiArea_->viewport()->rect();
  if (area.contains(child.geometry())) return;
  // The lower bound of 1 keeps the division below valid for a style that reports no title bar
  // height.
  const int step =
      std::max(1, child.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &child));
  // Counts the cascade steps at which the whole window still fits. For an area of 1000x700, a
  // window of 600x400 and a step of 30, it is min(400, 300) / 30 + 1 = 11, with offsets from 0 to
  // 300.
  const int fitting =
      std::min(area.width() - child.width(), area.height() - child.height()) / step + 1;
  // The cascade starts over after the last fitting step: with 13 windows in the area and 11 steps,
  // 12 % 11 gives 1, so the window goes to 30,30. A window too large for the area has no fitting
  // step and goes to the corner.
  const int n = fitting > 0 ? int(mdiArea_->subWindowList().size() - 1) % fitting : 0;
  child.move(n * step, n * step);
}

TFrameViewRequests *TFormTerMain::CurrentFrame() const {
  // The current child is the last active one also while the terminal window itself is
  // not active.
  QMdiSubWindow *child = mdiArea_ ? mdiArea_->currentSubWindow() : nullptr;
  // ChildClosing takes a window off the bar while the MDI area may still list it, so a child
  // without a button is no longer treated as current.
  if (!child || !windowBar_ || !windowBar_->FindButton(child)) return nullptr;
  return qobject_cast<TFrameViewRequests *>(child->widget());
}

// The callbacks capture this window, so they must not outlive its use of the frame; ChildClosing
// resets them.
void TFormTerMain::ConnectFrame(TFrameViewRequests &frame) {
  frame.OnChange = [this] { OnInvalidateCommands(); };
  frame.OnHint = [this](const QString &text) { ShowStatusText(text); };
  frame.Commands.ShowHelp = [this](TFrameViewRequests *source) { ShowHelp(source, source); };
  // A frame's calculator command goes straight to the kind's calculator; the external program from
  // the options is consulted only in RunCalculator.
  frame.Commands.RunCalculator = [this](TBaseRequest *request) {
    kindUi_->OpenCalculator(*this, request);
  };
  frame.Commands.ShowComment = [this](const QString &title, const QString &text) {
    ShowMessageDialog(title, text);
  };
}

QWidget *TFormTerMain::OpenRequestEditor(int mode, TBaseRequest *request) {
  // One new-request window at a time. The same dialog again is brought up; another one
  // takes the open one's place, unless that one waits for the server's answer, which
  // must reach it.
  // A closed one is only waiting to be freed.
  auto *open = qobject_cast<TFormNotMDI *>(requestEditor_.data());
  if (open && open->isVisible()) {
    // The request is compared by address alone and never read through the property, so a stored
    // pointer to a request that has since gone does no harm here.
    const bool same = open->property("editorMode").toInt() == mode &&
                      open->property("editorRequest").value<void *>() == request;
    // A disabled default button is the sign that the open editor is waiting for an answer.
    const bool sending = open->DefaultButton() && !open->DefaultButton()->isEnabled();
    if (same || sending) {
      open->showNormal();
      open->raise();
      open->activateWindow();
      return open;
    }
    open->close();
    requestEditor_ = nullptr;
  }
  // The unique_ptr frees the form if the kind refuses or something throws; once shown, it is
  // released to its Qt parent, this window.
  auto host = std::make_unique<TFormNotMDI>(this);
  host->setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                       Qt::WindowCloseButtonHint);
  // A request whose number is 0 adds nothing to the title; otherwise the number follows after a
  // space, inside the brackets.
  const QString number = request && request->Number != 0 ? QStringLiteral(" ") + request->GetNumberText() : QString();
  if (mode == 1)
    host->setWindowTitle(QStringLiteral("Новая заявка (копия%1)").arg(number));
  else if (mode == 2)
    host->setWindowTitle(QStringLiteral("Новая заявка (изменение%1)").arg(number));
  else
    host->setWindowTitle(QStringLiteral("Новая заявка"));
  if (!kindUi_->CreateRequestFrame(*this, host.get(), mode, request)) return nullptr;
  // These two properties are what the next call compares to recognise the same dialog, so they
  // must be set on every editor that is shown.
  host->setProperty("editorMode", mode);
  host->setProperty("editorRequest", QVariant::fromValue(static_cast<void *>(request)));
  const QRect client = centralWidget()->geometry();
  // The form is centred over the central widget in screen coordinates: a centre at x 500 and a
  // width of 400 put its left edge at 300.
  host->move(mapToGlobal(client.center()) - QPoint(host->width() / 2, host->height() / 2));
  host->show();
  requestEditor_ = host.release();
  return requestEditor_;
}

void TFormTerMain::CloseAllChildren() {
  windowBar_->BeginUpdate();
  QMdiSubWindow *active = mdiArea_->activeSubWindow();
  // subWindowList returns a list by value, so deleting windows inside the loop does not disturb
  // it.
  for (QMdiSubWindow *window : mdiArea_->subWindowList()) {
    // The active window is kept for last; closing it earlier would make the area activate one of
    // the remaining windows that are about to go as well.
    if (window == active) continue;
    window->close();
    // close() lets the window run its closing steps, but may leave the object alive; the delete
    // makes sure that none remains on return.
    delete window;
  }
  if (active) {
    active->close();
    delete active;
  }
  windowBar_->EndUpdate();
}

void TFormTerMain::ChildClosing(TFormChild *child) {
  if (auto *frame = qobject_cast<TFrameViewRequests *>(child->widget())) {
    // The layout is one per terminal: the last closed window's is the next one's.
    GuardBoundary(
        "TFormTerMain.StoreColumnLayout", [frame] { frame->StoreColumnLayout(); }, this);
    // The window goes: what its frame does while it is freed reaches nothing of this one.
    frame->OnChange = nullptr;
    frame->OnHint = nullptr;
    frame->Commands = {};
  }
  // The window leaves the bar before the count is tested, so 0 means that this was the last one
  // and the commands and background need refreshing.
  windowBar_->RemoveWindow(child);
  if (windowBar_->Count() == 0) {
    OnInvalidateCommands();
    update();
  }
}

int TFormTerMain::ChildCount() const { return windowBar_ ? windowBar_->Count() : 0; }

void TFormTerMain::ShowMessageDialog(const QString &caption, const QString &text) {
  // An installed handler replaces the dialog entirely, and the call returns as soon as the handler
  // does.
  if (OnShowMessage) {
    OnShowMessage(caption, text);
    return;
  }
  auto *dialog = new TFormDialog(this);  // frees itself when closed
  dialog->SetupMessage(caption, text, QString(), QStringLiteral("ОК"));
  dialog->exec();
}

void TFormTerMain::ShowStatistics() {
  TTerminalWindowHost *host = TerminalWindowHost.Get();
  // Without a host there is nowhere to show the text, so the statistics are not even gathered.
  if (!host) return;
  QString text;
  terminal_->GetStatistics(text);
  host->ShowComment(QStringLiteral("Статистика"), text);
}

void TFormTerMain::SendToContactWindow(std::uint32_t message, std::int32_t wParam, std::int32_t lParam) {
  TTerminalWindowHost *host = TerminalWindowHost.Get();
  // A missing host is treated like a missing contact window, so the user is told the same thing in
  // both cases.
  const int reply = host ? host->SendToContactWindow(message, wParam, lParam) : kContactWindowMissing;
  QString text;
  // Every answer but kContactReplyDone ends in a message, including values that have no constant
  // of their own.
  switch (reply) {
    case kContactReplyDone: return;
    case kContactReplyNotFound: text = QStringLiteral("Внутренняя ошибка каталогов. Элемент не найден."); break;
    case kContactReplyNone: text = QStringLiteral("Ворсилон не отвечает"); break;
    case kContactWindowMissing: text = QStringLiteral("Ворсилон не найден"); break;
    default: text = QStringLiteral("Операция отменена. Возникла неизвестная ошибка."); break;
  }
  ShowMessageDialog(kAttention, text);
}

// Checks run from the outside in: a file is set, the file exists, the page exists. Each failure is
// told to the user and ends the call before the viewer is touched.
void TFormTerMain::ShowHelp(QObject *control, QObject *object) {
  const QString file = terminal_->Options().HelpFile;
  if (file.isEmpty()) {
    ShowMessageDialog(kAttention, QStringLiteral("Файл справки не установлен"));
    return;
  }
  THelpSystem *help = HelpSystem();
  // The index -1 is never looked up, since the test below stops at the missing help system first.
  const std::int32_t fileIndex = help ? help->RegisterHelpFile(file) : -1;
  if (!help || !help->HelpFileExists(fileIndex)) {
    ShowMessageDialog(kAttention, QStringLiteral("Файл справки \"%1\" не найден").arg(file));
    return;
  }
  QString topic = kindUi_->GetHelpTopic(control, object);
  const std::int32_t context = help->RegisterHelpTopic(topic.isEmpty() ? QStringLiteral("::/index.htm") : topic, fileIndex);
  // A page the help folder lacks is named, rather than the viewer showing nothing.
  const QString page = help->PagePath(context);
  if (!QFileInfo::exists(page)) {
    ShowMessageDialog(kAttention, QStringLiteral("Файл справки \"%1\" не найден").arg(page));
    return;
  }
  // A control that is null or no widget, such as an action, cannot carry a help context, so the
  // terminal window stands in for it.
  QWidget *target = qobject_cast<QWidget *>(control);
  if (!target) target = this;
  // ShowHelpFor receives only the widget, so the page has to be attached to it beforehand.
  SetHelpContext(target, context);
  help->ShowHelpFor(target);
}

// The two ways use different arguments: a configured program gets the parameters and not the
// request, while the kind's calculator gets the request and not the parameters. Splitting honours
// quotes, so a "b c" becomes the two arguments a and b c.
void TFormTerMain::RunCalculator(const QString &parameters, TBaseRequest *request) {
  const TTerminalOptions &options = terminal_->Options();
  if (options.CalculatorProgram.isEmpty()) {
    kindUi_->OpenCalculator(*this, request);
    return;
  }
  // The setting names a program; the parameters are its arguments, never a shell line.
  if (!QProcess::startDetached(options.CalculatorProgram, QProcess::splitCommand(parameters)))
    ShowMessageDialog(kAttention, QStringLiteral("%1 \"%2\" не установлен")
                                      .arg(options.CalculatorCaption, options.CalculatorProgram));
}

TCaseTabs &TFormTerMain::CaseTabs() {
  // The tabs are copied from the terminal's reference tabs on first use; while the set exists,
  // later changes to those reference tabs do not reach it.
  if (!caseTabs_) {
    caseTabs_ = std::make_unique<TCaseTabs>();
    for (const TTerminalReferenceTab &reference : terminal_->ReferenceTabs()) {
      TCaseTab *tab = caseTabs_->AddTab(reference.Caption);
      tab->KeyName = reference.KeyName;
      tab->Catalogs = reference.Catalogs;
      tab->EnabledCatalogs = reference.EnabledCatalogs;
      tab->SwitchableCatalogs = reference.SwitchableCatalogs;
      tab->MainCatalogId = reference.MainCatalogId;
    }
  }
  return *caseTabs_;
}

TFrameCatalogTerminal &TFormTerMain::CatalogLink() {
  // Made on first use and then shared, so all directory pages of this window talk to one link.
  if (!catalogLink_) catalogLink_ = std::make_unique<TTerminalCatalogLink>(*this);
  return *catalogLink_;
}

void TFormTerMain::AddCatalogTab(QTabWidget *pages) {
  // Null tells the window to forget its directory page; nothing is deleted here.
  if (!pages) {
    catalogSheet_ = nullptr;
    return;
  }
  // The counter is shared by all terminal windows of the process, which keeps the object names
  // distinct; the first frame is FrameCatalog1.
  static int frameNumber = 0;
  auto *sheet = new QWidget(pages);
  auto *layout = new QVBoxLayout(sheet);
  layout->setContentsMargins(0, 0, 0, 0);
  auto *frame = new TFrameCatalog(sheet);
  frame->setObjectName(QStringLiteral("FrameCatalog%1").arg(++frameNumber));
  layout->addWidget(frame);
  pages->addTab(sheet, terminal_->Options().Title);
  frame->Setup(&CatalogLink());
  catalogSheet_ = sheet;
}

void TFormTerMain::AddForumButtons() {
  TBaseCatalog *forums = catalogs_ ? catalogs_->GetCatalog(cidForums) : nullptr;
  if (!forums) return;
  forumBar_->BeginUpdate();
  for (int i = 0; i < forums->Count(); ++i) {
    auto *forum = dynamic_cast<TForumElement *>(forums->GetItem(i));
    // Forums that are deleted, have no rights text or are hidden in the terminal get no button.
    if (!forum || forum->IsDeleted() || forum->Rights().isEmpty() || forum->HiddenInTerminal()) continue;
    // The forum's identifier is stored as the button's key, by which RefreshForumBar finds the
    // forum again.
    TForumSpeedButton *button =
        forumBar_->AddButton(forum->GetCaption(), forum->Rights(), false, nullptr, forum->ID());
    if (!button) continue;
    const QString hint = QStringLiteral("Открыть форум \"%1\"").arg(forum->GetCaption());
    button->setToolTip(hint);
    if (forum->NewCount() > 0) button->SetImageIndex(GetResImageIndex(QStringLiteral("FORUM_IMG_EX"), 1));
    // The click handler keeps a copy of the identifier, so it does not depend on the catalog
    // element still existing.
    const std::int32_t forumId = forum->ID();
    button->OnClick = [this, forumId](QObject *) { SendToContactWindow(UM_TER_OPENFORUM, forumId, 0); };
  }
  forumBar_->EndUpdate();
}

void TFormTerMain::RefreshForumBar() {
  // With nobody signed in there are no rights to filter by, and the bar stays as it is.
  if (!forumBar_ || !registration_ || !registration_->ActiveTrader()) return;
  for (int i = 1; i < forumBar_->Count(); ++i) {
    TForumSpeedButton *button = forumBar_->GetButton(i);
    const auto *forum = dynamic_cast<const TForumElement *>(
        catalogs_ ? catalogs_->FindElement(button->ForumKey(), cidForums) : nullptr);
    if (!forum) break;
    button->SetRightsText(forum->Rights());
  }
  // Filtering comes last because the buttons must already carry the forums' current rights texts.
  forumBar_->FilterByRights(registration_->ActiveTrader()->Rights);
}
