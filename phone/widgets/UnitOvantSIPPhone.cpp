/*
 * Builds the phone window and carries its traffic both ways. Clicks and typed keys go through
 * KeyClick, ActionClick or CallFavourite to the controller's HandleKey, the telephony object or a
 * dialog. The controller's news comes back through TPhoneWindowHost, which owns at most one window
 * and passes calls on only while it is open. displayMode_ governs most behaviour: 0 is idle, 1 to
 * 3 are the stages of a call, and it sets whether the dial field can be edited. A new window gets
 * its mode, then its saved settings, and only then its number, which also shows it.
 */
#include "phone/widgets/UnitOvantSIPPhone.h"

#include <algorithm>
#include <memory>

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDate>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "catalogs/UnitBaseCatContainer.h"
#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogElement.h"
#include "catalogs/UnitCatalogFuncs.h"
#include "catalogs/UnitCatalogPhones.h"
#include "catalogs/UnitFormPhoneContact.h"
#include "catalogs/UnitPhoneNumbers.h"
#include "connection/UnitOnlineObjContainer.h"
#include "controls/UnitEditLastList.h"
#include "controls/UnitImageList.h"
#include "controls/UnitResImages.h"
#include "controls/UnitWTBalloonHint.h"
#include "core/SDK/UnitIniFile.h"
#include "core/UnitErrorGuard.h"
#include "core/UnitOvantHandler.h"
#include "core/widgets/UnitExActions.h"
#include "core/widgets/UnitHelpHandler.h"
#include "messenger/UnitInformer.h"
#include "messenger/UnitMessengerLinks.h"
#include "phone/UnitHistoryCalls.h"
#include "phone/UnitSipCalls.h"
#include "phone/UnitSipJobs.h"
#include "phone/UnitSipPhoneCtrl.h"
#include "phone/UnitSipStrings.h"
#include "phone/UnitTelephonyEvents.h"
#include "phone/UnitVisualInOut.h"
#include "phone/widgets/UnitCatChoosePhone.h"
#include "phone/widgets/UnitFavElements.h"
#include "phone/widgets/UnitHistoryCallsView.h"
#include "phone/widgets/UnitPhoneVisualCmp.h"
#include "phone/widgets/UnitRedirectDlg.h"
#include "phone/widgets/UnitVoiceVisual.h"

namespace {

// A strip whose frames are not the shared list's squares goes into a list of its own frame
// size: the shared list cuts every strip into frames as high as the strip is, so a key of
// such a strip would show a slice of its picture.
TImageList *StripOfItsFrameSize(QObject *owner, const QString &name, QSize frame) {
  // If the strip cannot be added, the unique_ptr deletes the empty list and the caller gets null.
  // On success it lets go, and the list stays with the owner named at construction.
  auto list = std::make_unique<TImageList>(frame.width(), frame.height(), owner);
  if (AddResBitmap(name, list.get()) < 0) return nullptr;
  return list.release();
}

// The window's placement is stored and restored under this name, so changing it would leave
// placements saved earlier unread.
const QString kSection = QStringLiteral("FormOvantSIPPhone");
const QColor kClient(237, 239, 240);
// Full scale of the two level bars. LevelsTick passes the media's levels on unscaled, so they are
// read against this figure.
constexpr int kLevelMaximum = 1024;
// The one mode in which the level and talk timers run and in which transfer and conference are
// offered. Escape hangs up only here too.
constexpr int kModeTalking = 3;
constexpr int kVoiceOptionsPage = 6;
// Both heights are in pixels. The minimum is set on the list itself, and the splitter arithmetic
// reads it back from there; the default serves a new window and settings without a saved height.
constexpr int kHistoryMinimum = 71;
constexpr int kHistoryDefault = 94;

struct TKeyDef {
  const char *Caption;
  int Code;
};
// The order is the layout: BuildKeypad fills rows of three from it. KeyClick turns a code back
// into its digit by subtracting pkDigit0, so these numbers must stay in step with that constant:
// with 0 at 17, code 22 gives 5.
constexpr TKeyDef kKeypad[] = {{"1", 18}, {"2", 19}, {"3", 20}, {"4", 21}, {"5", 22}, {"6", 23},
                               {"7", 24}, {"8", 25}, {"9", 26}, {"*", 27}, {"0", 17}, {"#", 28}};
// KeyClick carries out these two codes itself while the dial field can be edited; in a call they
// go to the controller like the rest. The eventFilter hides both keys when the pane is too low for
// them.
constexpr int kBackspace = 15;
constexpr int kClear = 16;

// A frame of one of the program's image strips; none while the registry is not there.
QIcon StripIcon(const QString &strip, int frame) { return ResourceStripIcon(strip, frame); }

// Null when there is no phone book and also when the catalog is of another type, so callers test
// the result before use.
TPhoneCntCatalog *PhoneBook() { return dynamic_cast<TPhoneCntCatalog *>(GetPhoneBookCatalog()); }

// Null without a current call, or when its media is of another kind. Callers ask again each time
// instead of keeping the pointer, because the call may end between two ticks.
TVisualInOut *CurrentMedia(TSipPhoneCtrl &phone) {
  TSipJobCallBase *call = phone.SipAgent().CurrentCall();
  return call ? dynamic_cast<TVisualInOut *>(&call->Media()) : nullptr;
}

// The dialled contact's name under the dial field: a long one ends in "..." (the whole
// name in its hint) rather than being cut off short of the volume keys.
class TElidedLabel final : public QLabel {
 public:
  using QLabel::QLabel;
  // With no width of its own to ask for, the label takes what the layout has left. QLabel's own
  // hint would demand room for the whole name and push the volume keys aside.
  QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }
  QSize sizeHint() const override { return QSize(0, QLabel::sizeHint().height()); }

 protected:
  // The text is shortened only while painting, so text() still returns the whole name, which
  // ChooserSelected puts in the hint, and each new width gets its own cut.
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width()));
  }
};

QLabel *HeaderLabel(QWidget *parent, const char *name, bool bold, bool elided = false) {
  auto *label = elided ? new TElidedLabel(parent) : new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  QPalette colours = label->palette();
  colours.setColor(QPalette::WindowText, Qt::white);
  label->setPalette(colours);
  if (bold) {
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
  }
  return label;
}

}  // namespace

// Formats a duration as mm:ss, with hours in front only from 3600 seconds on: 59 gives 00:59 and
// 3725 gives 1:02:05. Hours are neither padded nor wrapped into days, so 90000 gives 25:00:00. A
// negative count, possible when the system clock is set back during a call, shows as 00:00.
QString FormatTalkTime(std::int64_t seconds) {
  seconds = std::max<std::int64_t>(0, seconds);
  const auto two = [](std::int64_t n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
  const QString tail = two((seconds / 60) % 60) + u':' + two(seconds % 60);
  return seconds >= 3600 ? QString::number(seconds / 3600) + u':' + tail : tail;
}

// The order of the steps matters. BuildHeader creates the chooser, status line and labels that
// later steps use, BuildKeypad sets the height used at the end, and BuildMenus needs the
// favourites, the call list and the name label. The catalogs may be null; the history and
// favourites then get a null client.
TFormOvantSIPPhone::TFormOvantSIPPhone(TSipPhoneCtrl &phone, TBaseCatContainer *catalogs)
    : QWidget(nullptr), phone_(phone) {
  // Both acquisitions are paired with releases in the destructor. The images must be there before
  // any key is built, since StripIcon yields no picture without the registry.
  AcquireSipPhoneCtrl();
  AcquireResourceImages();
  setObjectName(QStringLiteral("FormOvantSIPPhone"));
  setWindowTitle(QStringLiteral("Фонивел"));
  setWindowIcon(QIcon(QStringLiteral(":/icons/FONIVEL.png")));
  // Closing destroys the window, so whatever is to be remembered has to be saved in closeEvent,
  // while the child widgets still exist.
  setAttribute(Qt::WA_DeleteOnClose);
  resize(531, 505);
  setMinimumSize(412, 260);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, kClient);
  setPalette(colours);
  setAutoFillBackground(true);

  auto *client = new QVBoxLayout(this);
  client->setContentsMargins(5, 5, 5, 5);
  client->setSpacing(0);
  header_ = new QWidget(this);
  header_->setObjectName(QStringLiteral("pMainBorder"));
  header_->setFixedHeight(85);
  // The selector keeps the gradient and border to the widget of this name. A bare rule would be
  // inherited by the labels and keys inside the header.
  header_->setStyleSheet(QStringLiteral("#pMainBorder { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, "
                                        "stop:0 rgb(84,162,230), stop:1 rgb(64,124,201)); border-top: 1px solid "
                                        "rgb(0,87,155); }"));
  client->addWidget(header_);
  BuildHeader(header_);
  auto *actions = new QWidget(this);
  actions->setObjectName(QStringLiteral("pActions"));
  // The keys built by BuildActions are 35 pixels high and its layout adds a margin of 4 above and
  // below.
  actions->setFixedHeight(35 + 8);
  client->addWidget(actions);
  BuildActions(actions);

  auto *split = new QSplitter(Qt::Vertical, this);
  split_ = split;
  split->setObjectName(QStringLiteral("wsplit"));
  split->setHandleWidth(8);
  // Neither pane is dragged away: the history keeps its minimum, and the keypad pane its
  // digit rows while the keypad is shown.
  split->setChildrenCollapsible(false);
  auto *keyBoard = new QWidget(split);
  keyBoard_ = keyBoard;
  keyBoard->setObjectName(QStringLiteral("pKeyBoard"));
  auto *keyRow = new QHBoxLayout(keyBoard);
  keyRow->setContentsMargins(0, 0, 0, 0);
  digitButtons_ = new QWidget(keyBoard);
  digitButtons_->setObjectName(QStringLiteral("pDigitButtons"));
  BuildKeypad(digitButtons_);
  keyRow->addWidget(digitButtons_);
  grid_ = new TFavElementsVTV(keyBoard);
  keyRow->addWidget(grid_->Tree(), 1);
  history_ = new THistoryCalls(this);
  history_->SetCatalogClient(catalogs ? catalogs->CatalogClient() : nullptr);
  history_->SetDatabase(phone_.HistoryDatabase());
  calls_ = new TCallsView(split);
  calls_->setObjectName(QStringLiteral("VSTCalls"));
  calls_->SetHistory(history_);
  calls_->setMinimumHeight(kHistoryMinimum);
  calls_->setSelectionBehavior(QAbstractItemView::SelectRows);
  calls_->setSelectionMode(QAbstractItemView::SingleSelection);
  calls_->verticalHeader()->hide();
  // SetHistory has to come before this: a Qt view has no selection model until it has a model, and
  // giving it another model later would replace the selection model and lose this connection.
  connect(calls_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex &current) {
            history_->SetFocusedRow(current.isValid() ? current.row() : -1);
            // Idle, the call picked in the history is the one the green key dials next.
            if (displayMode_ == 0 && history_->SelectedId() >= 0) {
              chooser_->SetNumberAndElement(history_->SelectedNumber(),
                                            history_->SelectedElement());
              // Called directly so that the name under the field follows the pick without relying
              // on the chooser to report a selection made by code.
              ChooserSelected(history_->SelectedElement());
            }
          });
  connect(calls_, &QTableView::doubleClicked, this, [this](const QModelIndex &index) {
    GuardBoundary("TFormOvantSIPPhone.VSTCallsDblClick", [&] {
      // The clicked row is focused first so that the number and element read next belong to it.
      // ShowNumber then puts them in the dial field before the dial key is handled.
      history_->SetFocusedRow(index.row());
      ShowNumber(history_->SelectedNumber(), history_->SelectedElement());
      phone_.HandleKey(this, pkDialOrAnswer);
    }, this);
  });
  split->addWidget(keyBoard);
  split->addWidget(calls_);
  // Height gained by enlarging the window goes to the keypad and favourites pane, while the call
  // history keeps its own.
  split->setStretchFactor(0, 1);
  client->addWidget(split, 1);

  grid_->SetFavObject(phone_.Favourites());
  grid_->SetResolver(catalogs ? catalogs->CatalogClient() : nullptr);
  grid_->OnCall = [this](TFavElementsVTV *, TBaseElement *element, const QString &number) {
    CallFavourite(element, number);
  };
  grid_->OnFocus = [this](TFavElementsVTV *, int) {
    // Only an idle window follows the favourites' focus. In a call the field goes on showing the
    // party of that call.
    if (displayMode_ == 0)
      if (TBaseElement *element = grid_->SelectedElement()) chooser_->SelectElement(element);
  };
  grid_->OnNameClick = [this](TFavElementsVTV *, TBaseElement *element, const QPoint &at) {
    FillPhoneMenu(element);
    pMenuFavCalls_->popup(at);
  };
  // The favourite in a conversation shows it; one whose call rings blinks.
  grid_->OnStateImage = [this](TFavElementsVTV *, TBaseElement *element, int &image, int) {
    // Ringing is tested after talking and so wins when an element is both. A ringing favourite
    // swaps between frames 3 and 4 as blinkOn_ flips; an element that is neither keeps the picture
    // it came with.
    if (!element) return;
    if (element == phone_.TalkElement()) image = 3;
    const auto &ringing = phone_.RingingElements();
    if (std::find(ringing.begin(), ringing.end(), element) != ringing.end()) image = blinkOn_ ? 3 : 4;
  };
  blinkTimer_ = new QTimer(this);
  blinkTimer_->setInterval(500);
  // The timer stops itself once no favourite on show is ringing, and the repaint after that wipes
  // the last blink frame. CallMarksChanged starts it again.
  connect(blinkTimer_, &QTimer::timeout, this, [this] {
    blinkOn_ = !blinkOn_;
    if (!RingingShown()) blinkTimer_->stop();
    grid_->Repaint();
  });

  // This timer and the talk timer below are only set up here. SetDisplayMode starts both on
  // entering the talking mode and stops them on leaving it.
  levelTimer_ = new QTimer(this);
  levelTimer_->setInterval(100);
  connect(levelTimer_, &QTimer::timeout, this, [this] { LevelsTick(); });
  talkTimer_ = new QTimer(this);
  talkTimer_->setInterval(1000);
  connect(talkTimer_, &QTimer::timeout, this, [this] { TalkTimeTick(); });

  chooser_->SetCatalogContainer(catalogs);
  // The dial field's pick and search buttons stand on the header with pictures of their
  // own: the container's (none in the program) left them blank boxes.
  if (TResourceImages *registry = GetResourceImages()) {
    for (const auto &[button, frame] :
         {std::pair{chooser_->PickButton(), 3}, std::pair{chooser_->SearchButton(), 4}}) {
      button->SetImages(registry->ImageList());
      button->SetImageIndex(registry->GetImageIndex(QStringLiteral("PHONE_KEYPAD"), frame));
      button->SetTransparent(true);
    }
  }
  chooser_->ShowNameSuffix = false;
  chooser_->HistoryDatabase = [this] { return phone_.HistoryDatabase(); };
  chooser_->OnSelected = [this](QObject *, QObject *, TBaseElement *element) { ChooserSelected(element); };
  chooser_->OnSelectedCommand = [this](TCommandElement *command) {
    if (command == chooser_->AddToContactsCommand())
      GuardBoundary("TFormOvantSIPPhone.AddToContacts", [this] {
        AddNumberToPhoneContact(nullptr, chooser_->GetNumberText(), 0);
      }, this);
  };
  TDDEdit *edit = chooser_->Edit();
  // Qt emits textEdited for editing but not for setText, so a number placed that way by code, such
  // as one dialled on the handset, is not sent back to the device it came from.
  connect(edit, &QLineEdit::textEdited, this, [this](const QString &text) {
    GuardBoundary("TFormOvantSIPPhone.ePhoneNumbChange", [&] { phone_.SipAgent().Telephony().SetNumber(text); }, this);
  });
  connect(edit, &QLineEdit::returnPressed, this, [this] {
    // Enter acts as the green key, but only with a number in the field; an empty field ignores it.
    if (!chooser_->GetNumberText().isEmpty()) KeyClick(pkDialOrAnswer);
  });

  // The window may open long after registration or in the middle of a call, so it starts from the
  // controller's present state. Later changes arrive through the host.
  status_->SetRegistrationText(phone_.RegistrationText());
  lRegStatus_->setText(phone_.IsRegistered() ? QStringLiteral("В сети") : QStringLiteral("Не в сети"));
  if (TSipJob *job = phone_.SipAgent().CurrentJob()) status_->SetCallText(job->StatusText());
  status_->SetDeviceText(phone_.SipAgent().Telephony().GetDeviceModel());
  SetMuteImage(false);
  // SetDisplayMode returns at once when the mode is unchanged, so displayMode_ has to start at
  // some value other than 0 for this call to style the dial field and hide the call's indicators.
  SetDisplayMode(0);
  OnVolumeChanged();
  // The telephony object belongs to the controller and can outlive the window. This callback and
  // the next capture the window, so the destructor clears both.
  phone_.SipAgent().Telephony().OnVolumeChanged = [this](TTelephonyEvents *) {
    GuardBoundary("TFormOvantSIPPhone.OnVolumeChanged", [this] { OnVolumeChanged(); }, this);
  };
  // A number dialled on the handset shows in the field (a user's edit goes the other way).
  phone_.SipAgent().Telephony().OnNumberChanged = [this](TTelephonyEvents *sender) {
    GuardBoundary("TFormOvantSIPPhone.DeviceNumberChanged", [&] {
      // The comparison keeps digits typed here and reported back by the device from being set a
      // second time under the user's cursor.
      if (chooser_->GetNumberText() != sender->Number()) chooser_->SetNumberText(sender->Number());
    }, this);
  };

  BuildMenus();
  // The named actions of the menus and the directory key work on what the window shows.
  if (TExActionList *actions = AcquireExActionList(this))
    actions->Detectors().Add(
        this,
        [this](QObject *, QWidget *control, bool &found, std::unique_ptr<TDragBaseObj> &target) {
          DetectTarget(control, found, target);
        },
        {});
  // F1 anywhere in the window opens the phone's page; the action list holds the help.
  SetHelpContext(this, RegisterHelpTopic(
                           QStringLiteral("::/2.Intranet_Office_Interface/Link_phone_call.htm")));
  // Created once the widgets that PhoneWindowEvent touches exist. The destructor takes it down
  // first for the same reason.
  events_ = std::make_unique<TOvantEventsEx>();
  events_->OnEvent = [this](QObject *sender, TMessage &message) { PhoneWindowEvent(sender, message); };
  // The clock wakes the window at the start of each day to turn its date over.
  events_->StartClockTimer(0);
  GuardBoundary("TFormOvantSIPPhone.LoadFavourites", [this] {
    // Favourites already loaded are shown now. Otherwise nothing happens here and
    // evOnlineObjLoaded fills the grid when they arrive.
    if (grid_->FavObject() && grid_->FavObject()->Loaded()) grid_->LoadFavourites();
  });
  // The window opens tall enough for the whole keypad, the backspace and clear keys too.
  SetHistoryHeight(kHistoryDefault);
  // Relies on fullKeypadHeight_ from BuildKeypad and on the history height just set, because the
  // history gives up its spare height before the window grows.
  MakeRoomForKeypad(fullKeypadHeight_);
}

// Everything that could call back into the window is cut off before its members go. The child
// widgets are still alive during this body; Qt deletes them afterwards, in the base destructor.
TFormOvantSIPPhone::~TFormOvantSIPPhone() {
  events_->OnEvent = nullptr;
  events_.reset();
  phone_.SipAgent().Telephony().OnVolumeChanged = nullptr;
  phone_.SipAgent().Telephony().OnNumberChanged = nullptr;
  ReleaseExActionList(this);
  ReleaseResourceImages();
  // Released last, because phone_ is only a reference and is still used a few lines above.
  ReleaseSipPhoneCtrl();
}

// Tells the named actions which element they work on. A null control stands for the active window,
// and a control of another window leaves found as it was. The favourites and the history answer
// with their own selection; anywhere else in the window the dial field's contact counts.
void TFormOvantSIPPhone::DetectTarget(QWidget *control, bool &found, std::unique_ptr<TDragBaseObj> &target) {
  if (!control) control = QApplication::activeWindow();
  if (!control || control->window() != this) return;
  // isAncestorOf is false for the widget itself, hence the separate comparison. The mouse usually
  // lands on a view's viewport, which is a child of the view.
  const auto within = [control](QWidget *view) { return control == view || view->isAncestorOf(control); };
  TBaseElement *element = within(grid_->Tree()) ? grid_->SelectedElement()
                          : within(calls_)       ? history_->SelectedElement()
                                                 : chooser_->SelectedElement();
  if (!target) target = std::make_unique<TDragBaseObj>(this);
  target->SetMainObject(element);
  // Set even when no element is selected: the window has answered, and its answer is that there is
  // no element.
  found = true;
}

void TFormOvantSIPPhone::BuildMenus() {
  // Adds a guarded menu item. The name serves as the object name, by which the opening handlers
  // find items, and as the label of the guard. It is captured as a bare pointer, so only string
  // literals, which live as long as the program, may be passed.
  const auto item = [this](QMenu *menu, const char *name, const QString &caption, const std::function<void()> &run) {
    QAction *action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this, [this, name, run] { GuardBoundary(name, run, this); });
    return action;
  };
  pMenuCalls_ = new QMenu(this);
  pMenuCalls_->setObjectName(QStringLiteral("pMenuCalls"));
  item(pMenuCalls_, "miDelCall", QStringLiteral("Удалить"), [this] { history_->DeleteSelected(); });
  item(pMenuCalls_, "miClearCalls", QStringLiteral("Очистить историю звонков"), [this] { history_->ClearHistory(); });
  // A null contact asks for a new one. The entries that CallsMenuOpening puts in the submenu pass
  // an existing contact instead.
  item(pMenuCalls_, "miNewContact", QStringLiteral("Создать контакт"),
       [this] { AddNumberToPhoneContact(nullptr, history_->SelectedNumber(), 0); });
  QMenu *toName = pMenuCalls_->addMenu(QStringLiteral("К имени"));
  toName->menuAction()->setObjectName(QStringLiteral("miToName"));
  connect(pMenuCalls_, &QMenu::aboutToShow, this, [this] { GuardBoundary("pMenuCallsPopup", [this] { CallsMenuOpening(); }, this); });
  calls_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(calls_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint &at) { pMenuCalls_->popup(calls_->viewport()->mapToGlobal(at)); });

  // Has no fixed items. FillPhoneMenu fills it right before each popup, for a favourite's name as
  // well as for the contact under the dial field.
  pMenuFavCalls_ = new QMenu(this);
  pMenuFavCalls_->setObjectName(QStringLiteral("pMenuFavCalls"));
  pMenuFavElements_ = new QMenu(this);
  pMenuFavElements_->setObjectName(QStringLiteral("pMenuFavElements"));
  QAction *remove = item(pMenuFavElements_, "miDelFav", QStringLiteral("Удалить"), [this] { grid_->RemoveSelected(); });
  // The shortcut is limited to the favourites, and the action is added to their tree as well so
  // that the key works with the menu closed. Delete in the dial field still edits the number.
  remove->setShortcut(QKeySequence::Delete);
  remove->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  grid_->Tree()->addAction(remove);
  QAction *create = item(pMenuFavElements_, "miNewFavContact", QStringLiteral("Создать контакт"), [] { NewPhoneContact(true); });
  create->setShortcut(QKeySequence(Qt::Key_Insert));
  create->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  grid_->Tree()->addAction(create);
  // The named action edits the detected favourite; the item is bound to it as it opens.
  pMenuFavElements_->addAction(QStringLiteral("Редактировать контакт"))->setObjectName(QStringLiteral("miEditFavContact"));
  connect(pMenuFavElements_, &QMenu::aboutToShow, this,
          [this] { GuardBoundary("pMenuFavElementsPopup", [this] { FavouritesMenuOpening(); }, this); });
  pMenuEl_ = new QMenu(this);
  pMenuEl_->setObjectName(QStringLiteral("pMenuEl"));
  connect(pMenuEl_, &QMenu::aboutToShow, this, [this] { GuardBoundary("pMenuElPopup", [this] { ElementMenuOpening(); }, this); });
  lUser_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(lUser_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint &at) { pMenuEl_->popup(lUser_->mapToGlobal(at)); });
  grid_->Tree()->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(grid_->Tree(), &QWidget::customContextMenuRequested, this,
          [this](const QPoint &at) { pMenuFavElements_->popup(grid_->Tree()->viewport()->mapToGlobal(at)); });
}

// Watches the keypad pane and the three header labels that BuildHeader registers. The resize case
// reacts without consuming the event, and so do the clicks that only move the focus.
bool TFormOvantSIPPhone::eventFilter(QObject *watched, QEvent *event) {
  // bottom() is the last pixel row inside the key, so the key fits when it is less than the pane's
  // height: a key ending at 201 needs a pane at least 202 high.
  if (watched == digitButtons_ && event->type() == QEvent::Resize) {
    for (int code : {kBackspace, kClear})
      if (TWTKeyButton *key = Key(code))
        key->setVisible(key->geometry().bottom() < digitButtons_->height());
  }
  if (event->type() == QEvent::MouseButtonRelease) {
    // Without a chosen contact the click falls through, since there are no numbers to offer.
    if (watched == lUser_ && chooser_->SelectedElement()) {
      // The chosen contact's numbers, as over the favourites.
      FillPhoneMenu(chooser_->SelectedElement());
      pMenuFavCalls_->popup(QCursor::pos());
      return true;
    }
    // These labels do nothing of their own, so a click on them returns the keyboard to the dial
    // field.
    if (watched == lTimer_ || watched == lRegStatus_) chooser_->Edit()->setFocus();
  }
  return QWidget::eventFilter(watched, event);
}

// Rebuilds the menu with one entry for each number of the element. Each entry keeps its own copy
// of the number, because the list dies with this function, but only a pointer to the element. With
// no element, no phone book or no numbers, a single disabled line says so.
void TFormOvantSIPPhone::FillPhoneMenu(TBaseElement *element) {
  pMenuFavCalls_->clear();
  TPhoneNumbers numbers;
  if (TPhoneCntCatalog *book = PhoneBook(); book && element) book->GetElementPhones(element, numbers);
  for (int i = 0; i < numbers.Count(); ++i) {
    const QString number = numbers.GetItem(i)->Number;
    QAction *call = pMenuFavCalls_->addAction(StripIcon(QStringLiteral("PHONE_TYPES"), numbers.GetItem(i)->Kind), number);
    connect(call, &QAction::triggered, this, [this, element, number] {
      GuardBoundary("TFormOvantSIPPhone.PhoneMenuClick", [&] { CallFavourite(element, number); }, this);
    });
  }
  if (numbers.Count() == 0) pMenuFavCalls_->addAction(QStringLiteral("Нет номеров"))->setEnabled(false);
}

// Brings the menu in line with the selected call each time it opens. Deleting needs a selected
// call, clearing needs at least one row, and the contact items also need a call that is not yet
// tied to a contact.
void TFormOvantSIPPhone::CallsMenuOpening() {
  const bool selected = history_->SelectedId() >= 0;
  // A call counts as unbound only when both its element and its catalog ids are 0.
  const bool unbound = selected && history_->SelectedElementId() == 0 && history_->SelectedCatalogId() == 0;
  pMenuCalls_->findChild<QAction *>(QStringLiteral("miDelCall"))->setEnabled(selected);
  pMenuCalls_->findChild<QAction *>(QStringLiteral("miClearCalls"))->setEnabled(history_->rowCount() > 0);
  pMenuCalls_->findChild<QAction *>(QStringLiteral("miNewContact"))->setVisible(unbound);
  QMenu *toName = nullptr;
  // The submenu is found by the name BuildMenus gave its action. The two names must stay equal,
  // since toName is used below without a test.
  for (QAction *action : pMenuCalls_->actions())
    if (action->objectName() == QLatin1String("miToName")) toName = action->menu();
  // Clearing deletes the entries that belong to the menu together with their connections;
  // otherwise the contacts would pile up with every opening.
  toName->clear();
  toName->menuAction()->setVisible(unbound);
  // For a bound call the book is taken as null, so the phone book is not walked to fill a submenu
  // that stays hidden.
  if (TPhoneCntCatalog *book = unbound ? PhoneBook() : nullptr) {
    for (int i = 0; i < book->Count(); ++i) {
      TBaseElement *contact = book->GetItem(i);
      if (!contact || !contact->IsVisible()) continue;
      QAction *entry = toName->addAction(contact->GetCaption());
      // The contact is fixed when the menu is filled, but the number is read from the history at
      // the moment of the click.
      connect(entry, &QAction::triggered, this, [this, contact] {
        GuardBoundary("miToName", [&] { AddNumberToPhoneContact(contact, history_->SelectedNumber(), 0); }, this);
      });
    }
  }
  toName->menuAction()->setEnabled(!toName->isEmpty());
  FillElementCommandMenu(pMenuCalls_, true, 0);
}

void TFormOvantSIPPhone::ElementMenuOpening() {
  // The call command is left out: the window is the phone.
  SetActionTargetElement(chooser_->SelectedElement());
  FillElementCommandMenu(pMenuEl_, false, 2);
}

void TFormOvantSIPPhone::FavouritesMenuOpening() {
  TBaseElement *selected = grid_->SelectedElement();
  pMenuFavElements_->findChild<QAction *>(QStringLiteral("miDelFav"))->setEnabled(selected != nullptr);
  // Detection comes before binding, so that the edit item is bound with this window's favourite as
  // the target.
  DetectActionTarget();
  BindMenuItemAction(QString::fromLatin1(actEditPhoneContact),
                     pMenuFavElements_->findChild<QAction *>(QStringLiteral("miEditFavContact")));
  FillElementCommandMenu(pMenuFavElements_, false, 0);
}

void TFormOvantSIPPhone::BuildHeader(QWidget *header) {
  lTimer_ = HeaderLabel(header, "lTimer", true);
  lTimer_->setText(QStringLiteral("00:00"));
  lUser_ = HeaderLabel(header, "lUser", false, true);
  lDate_ = HeaderLabel(header, "lDate", false);
  lRegStatus_ = HeaderLabel(header, "lRegStatus", true);
  // Plain labels have no click signal, so eventFilter catches the mouse release on these three.
  for (QLabel *label : {lUser_, lTimer_, lRegStatus_}) label->installEventFilter(this);
  status_ = new TStatusLabel(header);
  status_->setObjectName(QStringLiteral("StatusLine"));
  status_->SetTransparent(true);
  QPalette white = status_->palette();
  white.setColor(QPalette::WindowText, Qt::white);
  status_->setPalette(white);
  status_->SetRegistrationText(QStringLiteral("Не в сети"));
  const auto bar = [header](const char *name, int y) {
    auto *level = new TProgressCallBack(header);
    level->setObjectName(QString::fromLatin1(name));
    level->SetSampleCount(1);
    level->SetSpace(0);
    level->SetShowMark(false);
    level->SetMaximum(kLevelMaximum);
    level->SetSampleEColor(Qt::white);
    level->SetSampleBColor(QColor(102, 179, 248));
    // The bars are placed by hand, outside the layout. They end at 48 + 28 = 76, inside the left
    // margin of 80 that the grid below leaves free; widening them or narrowing that margin would
    // make them overlap the status line.
    level->setGeometry(48, y, 28, 8);
    return level;
  };
  speakerBar_ = bar("SpeakerLevel", 10);
  micBar_ = bar("MicLevel", 22);
  visualVolume_ = new TProgressCallBack(header);
  visualVolume_->setObjectName(QStringLiteral("visualVolume"));
  visualVolume_->SetSampleCount(5);
  visualVolume_->SetTransparent(true);
  visualVolume_->SetSampleBColor(Qt::white);
  visualVolume_->SetSampleEColor(QColor(102, 179, 248));
  visualVolume_->SetShowMark(false);
  visualVolume_->SetPosition(20);
  // The bar is a control as well as a display: a change made on it goes to the device as a
  // percentage, while the device's own changes come in through OnVolumeChanged.
  visualVolume_->OnChanged = [this](QObject *) {
    GuardBoundary("TFormOvantSIPPhone.visualVolumeChanged",
                  [this] { phone_.SipAgent().Telephony().SetVolumePercent(visualVolume_->Position()); }, this);
  };
  // The object name is also the command. ActionClick compares it to choose what to do and finds
  // the widget for the balloon by it, so the names here and there must match.
  const auto tool = [header](const char *name, const QString &hint, const QString &text) {
    auto *button = new QToolButton(header);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(hint);
    button->setText(text);
    button->setAutoRaise(true);
    // Its sign is white on the blue header, as the header's other texts.
    QPalette colours = button->palette();
    colours.setColor(QPalette::ButtonText, Qt::white);
    button->setPalette(colours);
    return button;
  };
  QToolButton *down = tool("sbVolumeDown", QStringLiteral("Уменьшить громкость"), QStringLiteral("−"));
  QToolButton *up = tool("sbVolumeUp", QStringLiteral("Увеличить громкость"), QStringLiteral("+"));
  muteKey_ = tool("wBtnMuteAll", QStringLiteral("Вкл/Выкл динамик и микрофон"), QString());
  connect(down, &QToolButton::clicked, this, [this] { ActionClick(QStringLiteral("sbVolumeDown")); });
  connect(up, &QToolButton::clicked, this, [this] { ActionClick(QStringLiteral("sbVolumeUp")); });
  connect(muteKey_, &QToolButton::clicked, this, [this] { ActionClick(QStringLiteral("wBtnMuteAll")); });
  pNumb_ = new QWidget(header);
  pNumb_->setObjectName(QStringLiteral("pNumb"));
  auto *numbBox = new QHBoxLayout(pNumb_);
  numbBox->setContentsMargins(0, 0, 0, 0);
  // The chooser sits inside pNumb_ so that the style sheet SetDisplayMode puts on that widget
  // colours this edit field and no other.
  chooser_ = new TCatChoosePhone(pNumb_);
  QFont dialFont(QStringLiteral("Arial"));
  dialFont.setPointSize(19);
  chooser_->Edit()->setFont(dialFont);
  chooser_->Edit()->setFrame(false);
  numbBox->addWidget(chooser_);

  auto *grid = new QGridLayout(header);
  grid->setContentsMargins(80, 1, 6, 4);
  grid->addWidget(status_, 0, 0, 1, 3);
  grid->addWidget(lRegStatus_, 0, 3, Qt::AlignRight);
  grid->addWidget(pNumb_, 1, 0, 1, 4);
  grid->addWidget(lUser_, 2, 0);
  grid->addWidget(down, 2, 1);
  grid->addWidget(visualVolume_, 2, 2);
  // The volume-up key leads the row's right end: sharing a cell with it, the mute key
  // covered it.
  auto *right = new QHBoxLayout();
  right->addWidget(up);
  right->addWidget(muteKey_);
  right->addWidget(lTimer_);
  right->addWidget(lDate_);
  grid->addLayout(right, 2, 3, Qt::AlignRight);
  // Spare width goes to the column that holds the contact's name, which asks for none itself.
  grid->setColumnStretch(0, 1);
  visualVolume_->setFixedSize(40, 16);
  chooser_->setFixedHeight(30);
}

// The picture keys report by object name to ActionClick. The green and red ones carry key codes
// instead and go through KeyClick, like the digits.
void TFormOvantSIPPhone::BuildActions(QWidget *actions) {
  auto *row = new QHBoxLayout(actions);
  row->setContentsMargins(4, 4, 4, 4);
  row->setSpacing(2);
  const auto key = [this, actions, row](const char *name, const QString &hint, const QString &strip, int frame) {
    auto *button = new QToolButton(actions);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(hint);
    button->setIcon(StripIcon(strip, frame));
    button->setIconSize(QSize(24, 24));
    button->setFixedSize(35, 35);
    row->addWidget(button);
    connect(button, &QToolButton::clicked, this, [this, button] { ActionClick(button->objectName()); });
    return button;
  };
  key("btnKeypad", QStringLiteral("Показать/спрятать кнопки набора"), QStringLiteral("PHONE_KEYPAD"), 0);
  key("btnVoiceSettings", QStringLiteral("Настройки голосовой связи"), QStringLiteral("PHONE_KEYPAD"), 1);
  key("btnDirectory", QStringLiteral("Справочник"), QStringLiteral("BTN_CATVIEW"), 0);
  row->addSpacing(15);
  key("btnTransfer", QStringLiteral("Перевести звонок"), QStringLiteral("PHONE_ACT_21X21"), 0);
  key("btnConference", QStringLiteral("Подключить собеседника"), QStringLiteral("PHONE_ACT_21X21"), 1);
  row->addStretch(1);
  auto *green = new TWTKeyButton(actions, pkDialOrAnswer);
  green->setObjectName(QStringLiteral("btnGreen"));
  auto *red = new TWTKeyButton(actions, pkHangUp);
  red->setObjectName(QStringLiteral("btnRed"));
  // One list serves both keys, frame 0 for green and frame 1 for red. Without the strip they stay
  // without a picture and still work.
  TImageList *yesNo = StripOfItsFrameSize(this, QStringLiteral("PHONE_YESNO_26X10"), QSize(26, 10));
  for (TWTKeyButton *button : {green, red}) {
    if (yesNo) {
      button->SetImages(yesNo);
      button->SetImageIndex(button == green ? 0 : 1);
    }
    button->setFixedSize(110, 35);
    row->addWidget(button);
    button->OnClick = [this, button](QObject *) { KeyClick(button->Code()); };
  }
  setTabOrder(green, red);
}

// Places the keys by hand rather than with a layout, so that the two small keys can fall below the
// visible pane while the digits keep their positions.
void TFormOvantSIPPhone::BuildKeypad(QWidget *keypad) {
  // The theme is needed only for the size of a key. The size is copied, so the theme can be
  // released at once.
  const QSize frame = AcquireKeyTheme()->NormalFrame();
  ReleaseKeyTheme();
  QFont font(QStringLiteral("Arial"));
  font.setPointSize(14);
  font.setBold(true);
  int bottom = 0;
  for (int i = 0; i < 12; ++i) {
    auto *button = new TWTKeyButton(keypad, kKeypad[i].Code);
    button->setObjectName(QStringLiteral("Key%1").arg(kKeypad[i].Code));
    button->setText(QString::fromLatin1(kKeypad[i].Caption));
    button->setFont(font);
    const int column = i % 3, row = i / 3;
    // For a key frame of 60 by 40, the key 8 has i = 7, so column 1 and row 2, and stands at x =
    // 62 + 4 = 66 and y = 2 * 42 = 84.
    button->setGeometry(column * (frame.width() + 2) + 4, row * (frame.height() + 2), frame.width(), frame.height());
    // After the loop this holds the lower edge of the last digit row, from which the small keys
    // and both heights are measured.
    bottom = button->geometry().bottom();
    button->OnClick = [this, button](QObject *) { KeyClick(button->Code()); };
  }
  const auto small = [&](int code, const QString &caption, const QString &hint, int x) {
    auto *button = new TWTKeyButton(keypad, code);
    button->setObjectName(QStringLiteral("Key%1").arg(code));
    button->SetSmallStyle(true);
    button->setText(caption);
    button->setToolTip(hint);
    button->setGeometry(x, bottom + 11, 58, 26);
    button->OnClick = [this, button](QObject *) { KeyClick(button->Code()); };
    return button;
  };
  TWTKeyButton *backspace = small(kBackspace, QString(), QStringLiteral("Удалить"), 16);
  if (TImageList *actions =
          StripOfItsFrameSize(this, QStringLiteral("PHONE_ACT_21X21"), QSize(21, 21))) {
    backspace->SetImages(actions);
    backspace->SetImageIndex(3);
  }
  small(kClear, QStringLiteral("C"), QStringLiteral("Очистить"), 16 + 58 + 6);
  keypad->setFixedWidth(3 * (frame.width() + 2) + 8);
  // The digits always show; the two keys below them only while they fit.
  keypad->setMinimumHeight(bottom + 1);
  // The height at which the small keys show too, with 12 pixels to spare. For key frames 40 high
  // the digits end at 165, the small keys run from 176 to 201, and the full height is 214 against
  // a minimum of 166.
  fullKeypadHeight_ = backspace->geometry().bottom() + 1 + 12;
  keypad->installEventFilter(this);
}

// Searches the whole window, so the green and red keys are found as well as the keypad's. It takes
// the first match, which means a code should stand on one key only; an unknown code gives null.
TWTKeyButton *TFormOvantSIPPhone::Key(int code) const {
  for (TWTKeyButton *button : findChildren<TWTKeyButton *>())
    if (button->Code() == code) return button;
  return nullptr;
}

QToolButton *TFormOvantSIPPhone::ActionKey(const QString &name) const { return findChild<QToolButton *>(name); }

int TFormOvantSIPPhone::SpeakerLevel() const { return speakerBar_->Position(); }
int TFormOvantSIPPhone::MicrophoneLevel() const { return micBar_->Position(); }

// Brings the window to the front and fills the dial field. An empty number is replaced by the one
// the device holds, then by the element's default phone. With neither a number nor an element the
// field stays as it is.
void TFormOvantSIPPhone::ShowNumber(const QString &number, TBaseElement *element) {
  // show() alone would leave a minimized window minimized.
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
  // The user dials next: the keyboard goes to the dial field.
  chooser_->Edit()->setFocus();
  QString text = number;
  text.remove(u'&');
  QString normal;
  NormalizePhoneNumber(ExtractUserPart(text), true, normal);
  // This tests the number passed in, not the normalized one, so a number that normalizes to
  // nothing is not replaced by the device's.
  if (number.isEmpty()) normal = phone_.SipAgent().Telephony().Number();
  if (element) {
    if (normal.isEmpty()) {
      int kind = 0;
      if (TPhoneCntCatalog *book = PhoneBook()) book->GetElementDefaultPhone(element, normal, kind);
    }
    chooser_->SetNumberAndElement(normal, element);
    ChooserSelected(element);
  } else if (!normal.isEmpty()) {
    chooser_->SetNumberText(normal);
  }
  // Showing the phone takes down the missed-call notice. It comes last and under its own guard,
  // when the window is already up and filled.
  GuardBoundary("TFormOvantSIPPhone.RemoveInformer",
                [] { RemoveInformer(0, static_cast<std::uint8_t>(TSipPhoneCtrl::kMissedCallInformer), 0); });
}

void TFormOvantSIPPhone::SetDisplayMode(int mode) {
  // A mode reported twice must not pass this point, or the talk time would fall back to 00:00 and
  // the bars to zero in the middle of a conversation.
  if (mode == displayMode_) return;
  // This has to look at the old mode, so it comes before the assignment.
  if (displayMode_ == kModeTalking) status_->ClearCodecInfo();
  displayMode_ = mode;
  if (mode == kModeTalking)
    if (TVisualInOut *media = CurrentMedia(phone_)) {
      status_->SetCodecText(media->CodecName());
      status_->SetBitRate(2 * media->CodecBitrate());
    }
  const bool inCall = mode >= 1 && mode <= 3;
  lTimer_->setVisible(inCall);
  speakerBar_->setVisible(inCall);
  micBar_->setVisible(inCall);
  if (inCall) {
    lTimer_->setText(QStringLiteral("00:00"));
    speakerBar_->SetPosition(0);
    micBar_->SetPosition(0);
  }
  if (mode == kModeTalking) {
    levelTimer_->start();
    talkTimer_->start();
  } else {
    levelTimer_->stop();
    talkTimer_->stop();
  }
  // Back to idle, the key drops the muted picture left over from the last call.
  if (mode == 0) SetMuteImage(false);
  grid_->Repaint();
  // Besides blocking the keyboard, this is the switch KeyClick tests: with the field read-only,
  // the digit keys go to the controller instead of into the text.
  chooser_->Edit()->setReadOnly(inCall);
  const QString dial = mode == kModeTalking ? QStringLiteral("rgb(120,218,225)") : QStringLiteral("rgb(104,170,233)");
  const QString frame = mode == kModeTalking ? QStringLiteral("rgb(121,226,234)") : QStringLiteral("rgb(169,199,235)");
  pNumb_->setStyleSheet(QStringLiteral("#pNumb { background: %1; border: 1px solid %2; } QLineEdit { background: %1; "
                                       "color: white; border: none; }")
                            .arg(dial, frame));
}

// Without media the bars keep their last values. SetDisplayMode zeroes them when a new stage of a
// call begins.
void TFormOvantSIPPhone::LevelsTick() {
  if (TVisualInOut *media = CurrentMedia(phone_)) {
    speakerBar_->SetPosition(media->OutputLevel());
    micBar_->SetPosition(media->InputLevel());
  }
}

// The time is worked out from the moment of the answer, not counted up by ticks, so late ticks
// cause no drift and a window opened during a call shows the right value at once. An AnswerTime of
// 0 means not answered yet and shows 00:00.
void TFormOvantSIPPhone::TalkTimeTick() {
  TSipJobCallBase *call = phone_.SipAgent().CurrentCall();
  if (displayMode_ == kModeTalking && call && call->AnswerTime > 0) {
    lTimer_->setText(FormatTalkTime(QDateTime::currentSecsSinceEpoch() - call->AnswerTime));
  } else {
    lTimer_->setText(QStringLiteral("00:00"));
  }
}

void TFormOvantSIPPhone::SetMuteImage(bool muted) {
  muteKey_->setIcon(StripIcon(QStringLiteral("BTN_VOLUME"), muted ? 3 : 1));
}

// While muted the bar is disabled but still shows the volume; with no volume control on the device
// it is disabled and gets position -1.
void TFormOvantSIPPhone::OnVolumeChanged() {
  TTelephonyEvents &telephony = phone_.SipAgent().Telephony();
  visualVolume_->setEnabled(telephony.VolumeAvailable() && !telephony.IsMuted());
  visualVolume_->SetPosition(telephony.VolumeAvailable() ? telephony.GetVolumePercent() : -1);
}

// keypadShown_ is kept apart from the widget's own visibility, which is false for every child of a
// hidden window. Room is made before the keys appear, and only for the digit rows; the two small
// keys show if they happen to fit.
void TFormOvantSIPPhone::ShowKeypad(bool show) {
  if (show == keypadShown_) return;
  keypadShown_ = show;
  if (show) MakeRoomForKeypad(digitButtons_->minimumHeight());
  digitButtons_->setVisible(show);
}

// SetHistoryHeight and MakeRoomForKeypad read the heights of the panes right after this, and
// without it they could work with sizes from before the last change.
void TFormOvantSIPPhone::ApplyLayout() {
  // A hidden window gets no resize events: its layout is redone by hand.
  layout()->invalidate();
  layout()->activate();
}

// Divides the splitter's height, less its handle, between the panes. With a splitter of 300 and a
// handle of 8, asking for 94 gives the panes 198 and 94; asking for 50 is raised to the list's
// minimum of 71. The keypad's share never goes below zero.
void TFormOvantSIPPhone::SetHistoryHeight(int height) {
  ApplyLayout();
  const int total = split_->height() - split_->handleWidth();
  height = std::max(calls_->minimumHeight(), height);
  split_->setSizes({std::max(0, total - height), height});
}

// Takes the missing height first from what the history has above its minimum, then from a taller
// window. If 214 is needed and the pane has 150, 64 are missing: a history of 94 gives 23 and the
// window grows by 41. A pane already high enough changes nothing.
void TFormOvantSIPPhone::MakeRoomForKeypad(int needed) {
  ApplyLayout();
  const int missing = needed - keyBoard_->height();
  if (missing <= 0) return;
  const int history = calls_->height();
  const int given = std::min(missing, std::max(0, history - calls_->minimumHeight()));
  if (missing > given) resize(width(), height() + missing - given);
  // Set again after the resize, because the splitter divides the added height by its own rules.
  SetHistoryHeight(history - given);
}

// The common path of the keypad, the green and red keys, Enter and the hang-up by Escape. With a
// read-only field every code goes to the controller. Otherwise the editing keys and the digits
// work on the text here, and only the remaining codes, such as dialling, are passed on.
void TFormOvantSIPPhone::KeyClick(int code) {
  TDDEdit *edit = chooser_->Edit();
  GuardBoundary("TFormOvantSIPPhone.btnKeyBoardClick", [&] {
    if (edit->isReadOnly()) {
      phone_.HandleKey(this, code);
    } else if (code == kBackspace) {
      if (!edit->text().isEmpty()) {
        // del() takes the selected text. With none selected, the step back first marks one
        // character, so 1234 with the cursor at the end becomes 123.
        if (!edit->hasSelectedText()) edit->cursorBackward(true);
        edit->del();
      }
    } else if (code == kClear) {
      // Number and contact are cleared together, because the host hands out both and a leftover
      // contact would be taken for the next number typed.
      chooser_->SetNumberText(QString());
      chooser_->SelectElement(nullptr);
    } else if (code >= pkDigit0 && code <= pkHash) {
      // Star and hash lie in the same range of codes as the digits, so they are picked out before
      // the subtraction. insert() works at the cursor and replaces any selection.
      const QString sign = code == pkStar ? QStringLiteral("*") : code == pkHash ? QStringLiteral("#")
                                                                                  : QString::number(code - pkDigit0);
      edit->insert(sign);
    } else {
      phone_.HandleKey(this, code);
      // The controller may have changed the text while handling the key, so typing goes on from
      // its end.
      edit->setCursorPosition(int(edit->text().size()));
    }
  }, this);
  edit->setFocus();
  // A selection left in the field would be overwritten by the next digit key, since insert()
  // replaces selected text.
  edit->deselect();
}

// Receives the keys that the focused widget does not use. During a call these include typed
// characters, because a read-only QLineEdit ignores them and they pass up to the window.
void TFormOvantSIPPhone::keyPressEvent(QKeyEvent *event) {
  const bool inCall = displayMode_ >= 1 && displayMode_ <= 3;
  if (event->key() == Qt::Key_Escape) {
    // Escape ends a conversation. In all other modes, a ringing call included, it only empties the
    // dial field and leaves the call alone.
    if (displayMode_ == kModeTalking) {
      KeyClick(pkHangUp);
    } else {
      chooser_->SetNumberText(QString());
      chooser_->SelectElement(nullptr);
      chooser_->Edit()->setFocus();
    }
    return;
  }
  if (inCall) {
    // The typed character decides, not the physical key, so the number sign from a Russian layout
    // counts as hash. A code of 0 means that the key has no meaning for the call.
    const QString text = event->text();
    int code = 0;
    if (text == QLatin1String("#") || text == QStringLiteral("№")) code = pkHash;
    if (text == QLatin1String("*")) code = pkStar;
    // isDigit() also accepts digits of other scripts; the limit of 128 leaves just 0 to 9. Typing
    // 7 gives pkDigit0 + 7.
    if (text.size() == 1 && text[0].isDigit() && text[0].unicode() < 128) code = pkDigit0 + text[0].digitValue();
    // The Cyrillic letter sits on the H key of the Russian layout, so hold works without switching
    // the keyboard.
    if (text == QLatin1String("H") || text == QLatin1String("h") || text == QStringLiteral("Р") || text == QStringLiteral("р"))
      code = pkHold;
    if (code) GuardBoundary("TFormOvantSIPPhone.FormKeyPress", [&] { phone_.HandleKey(this, code); }, this);
  }
  QWidget::keyPressEvent(event);
}

void TFormOvantSIPPhone::ShowBalloon(QWidget *at, const QString &text) {
  // Made at the first need, owned by the window and used again for later hints.
  if (!balloon_) {
    balloon_ = new TWTBalloonHint(this);
    balloon_->SetImages(GetResImageList());
  }
  lastBalloon_ = text;
  balloon_->ShowAtControlWithIcon(at, text, 5000, QString(), ikWarning);
}

// Carries out the key with the given object name; a name not listed does nothing. Keys that make
// sense only during a conversation explain themselves with a balloon at the key when pressed at
// another time.
void TFormOvantSIPPhone::ActionClick(const QString &name) {
  GuardBoundary("TFormOvantSIPPhone.OnEvent", [&] {
    TTelephonyEvents &telephony = phone_.SipAgent().Telephony();
    QWidget *source = findChild<QWidget *>(name);
    if (name == QLatin1String("sbVolumeDown")) {
      telephony.VolumeDown();
    } else if (name == QLatin1String("sbVolumeUp")) {
      telephony.VolumeUp();
    } else if (name == QLatin1String("btnKeypad")) {
      ShowKeypad(!keypadShown_);
    } else if (name == QLatin1String("wBtnMuteAll")) {
      if (TSipJobCallBase *call = phone_.SipAgent().CurrentCall()) {
        call->Media().SetMuteAll(!call->Media().MuteAll());
        // The state is read back from the media, so the picture shows what was really set.
        SetMuteImage(call->Media().MuteAll());
      } else {
        ShowBalloon(source, QStringLiteral("Используйте эту кнопку для принудительного отключения\r\nмикрофона и "
                                           "динамика во время разговора"));
      }
    } else if (name == QLatin1String("btnTransfer")) {
      if (displayMode_ == kModeTalking) {
        OpenRedirectDialog(phone_, TFormRedirectDlg::kTransfer);
      } else {
        ShowBalloon(source, QStringLiteral("Перевести звонок можно только в режиме разговора"));
      }
    } else if (name == QLatin1String("btnConference")) {
      if (displayMode_ == kModeTalking) {
        OpenRedirectDialog(phone_, TFormRedirectDlg::kConference);
      } else {
        ShowBalloon(source, QStringLiteral("Подключать собеседников в конференцию можно только в режиме разговора"));
      }
    } else if (name == QLatin1String("btnDirectory")) {
      // The directory opens on the current element if that action can run, and otherwise as the
      // general form without one.
      if (!ExecuteNamedAction(QStringLiteral("actRunInformationByElement")))
        ExecuteActionForElement(QStringLiteral("actRunInformationForm"), nullptr, 0, 0);
    } else if (name == QLatin1String("btnVoiceSettings")) {
      if (TOptionsDialog *options = OptionsDialogUp.Get()) options->ShowOptions(kVoiceOptionsPage);
    }
  }, this);
}

void TFormOvantSIPPhone::ChooserSelected(TBaseElement *element) {
  lUser_->setText(element ? GetElementCaption(element) : QString());
  lUser_->setToolTip(lUser_->text());
}

// Three outcomes. During a conversation no call is started, and a balloon at the hang-up key
// appears unless the favourite is the very party being talked to. An incoming call from this
// favourite is answered. In other cases the number is put in the field and the dial key is
// pressed.
void TFormOvantSIPPhone::CallFavourite(TBaseElement *element, const QString &number) {
  TSipJobCallBase *call = phone_.SipAgent().CurrentCall();
  if (displayMode_ == kModeTalking) {
    if (!call || call->Element != element) ShowBalloon(Key(pkHangUp), QStringLiteral("Завершите текущий разговор"));
    return;
  }
  if (auto *incoming = dynamic_cast<TSipJobCallIn *>(call); incoming && incoming->Element == element) {
    incoming->Answer();
    return;
  }
  // Must come before the key press, so that the number and contact are in the dial field when
  // dialling starts.
  ShowNumber(number, element);
  KeyClick(pkDialOrAnswer);
}

// Turns the program's broadcast messages into updates of the parts of the window they concern;
// messages not listed are ignored.
void TFormOvantSIPPhone::PhoneWindowEvent(QObject *sender, TMessage &message) {
  GuardBoundary("TFormOvantSIPPhone.PhoneWindowEvent", [&] {
    switch (message.Msg) {
      case evQueryNextAlarm: {
        // Only the window's own clock asks it; others' alarms are theirs to answer.
        if (sender != events_.get()) break;
        constexpr std::intptr_t kDay = 24 * 3600;
        const std::intptr_t now = message.WParam;  // the local clock in seconds
        // WParam already holds local time, so it is read as UTC; reading it as local time would
        // add the zone's offset a second time.
        lDate_->setText(QDateTime::fromSecsSinceEpoch(now, Qt::UTC).date().toString(QStringLiteral("dd.MM.yy")));
        // Asks to be woken at the next local midnight: for 100000 the day number is 1, and the
        // result is 2 * 86400 = 172800. At midnight exactly it gives the following one, so the
        // alarm does not repeat at once.
        message.Result = (now / kDay + 1) * kDay;
        break;
      }
      case evElementStateChanged:
        // A catalog id of 0 is taken to mean the users' catalog as well.
        if (message.LParam == cidUsers || message.LParam == 0) {
          grid_->RepaintElement(static_cast<std::int32_t>(message.WParam), cidUsers);
          RedirectDialogRepaint(static_cast<int>(message.WParam), cidUsers);
        }
        break;
      case evCatalogElementsChanged:
        if (message.WParam == cidUsers || message.WParam == cidOrgs || message.WParam == cidPhoneContacts)
          grid_->RemoveDeletedOfCatalog(static_cast<std::int32_t>(message.WParam));
        break;
      case evOnlineObjLoaded:
      case evOnlineObjChanged: {
        auto *object = message.Data.As<TOnlineObjInfo>();
        // The message may concern any online object, so it is compared with the favourites' own.
        // Once loaded, that object refills the grid; a change does so only while Applying() is
        // true.
        if (object && object == grid_->FavObject() && (message.Msg == evOnlineObjLoaded || object->Applying()))
          grid_->LoadFavourites();
        break;
      }
      case evTelephonyDeviceChanged:
        status_->SetDeviceText(phone_.SipAgent().Telephony().GetDeviceModel());
        OnVolumeChanged();
        break;
      case evCallHistoryChanged:
        history_->Refresh();
        break;
      default:
        break;
    }
  }, this);
}

// The call marks, date, levels and talk time may have moved on while the window was hidden, so
// they are brought up to date now instead of at the next tick or event.
void TFormOvantSIPPhone::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  history_->SetActive(true);
  CallMarksChanged();
  lDate_->setText(QDate::currentDate().toString(QStringLiteral("dd.MM.yy")));
  if (displayMode_ == kModeTalking) {
    LevelsTick();
    TalkTimeTick();
  }
}

bool TFormOvantSIPPhone::Blinking() const { return blinkTimer_->isActive(); }

// Only ringing elements that stand among the favourites count. A call from anyone else would keep
// the timer running with nothing to blink.
bool TFormOvantSIPPhone::RingingShown() const {
  const auto &ringing = phone_.RingingElements();
  return std::any_of(ringing.begin(), ringing.end(), [this](TBaseElement *element) { return grid_->FindPos(element); });
}

void TFormOvantSIPPhone::CallMarksChanged() {
  if (RingingShown()) {
    // Starting a running QTimer begins its interval anew, so frequent changes would hold the blink
    // back; a running timer is left alone.
    if (!blinkTimer_->isActive()) blinkTimer_->start();
  } else {
    blinkTimer_->stop();
  }
  grid_->Repaint();
}

void TFormOvantSIPPhone::SaveSettings() {
  TIniFileHolder ini;
  GuardBoundary("TFormOvantSIPPhone.StorePlacement", [&] { ini->StoreObjectSettings(this, kSection); });
  ini->SetBool(QStringLiteral("keyboardvisible"), keypadShown_);
  ini->SetInteger(QStringLiteral("siphistoryhght"), calls_->height());
}

// The order matters: the placement sets the window's size, the history height is then divided out
// of that size, and ShowKeypad comes last because it may move the divider or enlarge the window to
// fit the digits.
void TFormOvantSIPPhone::LoadSettings() {
  TIniFileHolder ini;
  GuardBoundary("TFormOvantSIPPhone.RestorePlacement", [&] { ini->ReStoreObjectSettings(this, kSection); });
  SetHistoryHeight(ini->GetInteger(QStringLiteral("siphistoryhght"), kHistoryDefault));
  ShowKeypad(ini->GetBool(QStringLiteral("keyboardvisible"), true));
}

void TFormOvantSIPPhone::closeEvent(QCloseEvent *event) {
  // Saved before the base class handles the event, while the splitter and the list still have the
  // heights to be stored.
  GuardBoundary("TFormOvantSIPPhone.FormClose", [this] { SaveSettings(); }, this);
  QWidget::closeEvent(event);
}

// ---- the host the controller reaches ------------------------------------------------------

TPhoneWindowHost::~TPhoneWindowHost() {
  // The window has no Qt parent, so the host deletes one that is still open. A window already
  // closed and destroyed leaves nothing to delete here.
  if (window_) delete window_.data();
}

// Keeps a single window: a second request reuses the open one and only shows the new number. A new
// window takes over the controller's current mode, so it can open in the middle of a call, and it
// is fully set up before ShowNumber makes it visible. Without a controller nothing opens.
void TPhoneWindowHost::OpenPhoneWindow(const QString &number, TBaseElement *element) {
  TSipPhoneCtrl *phone = SipPhoneCtrl();
  if (!phone) return;
  if (!window_) {
    window_ = new TFormOvantSIPPhone(*phone, catalogs_);  // deletes itself on close
    window_->SetDisplayMode(phone->PhoneMode());
    window_->LoadSettings();
  }
  window_->ShowNumber(number, element);
}

void TPhoneWindowHost::ClosePhoneWindow() {
  // Closed rather than deleted, so that closeEvent saves the settings first.
  if (window_) window_->close();
}

// Like the other forwarders, this does nothing without a window. A change missed that way is not
// lost, since OpenPhoneWindow asks the controller for its mode.
void TPhoneWindowHost::SetDisplayMode(int mode) {
  if (window_) window_->SetDisplayMode(mode);
}

QString TPhoneWindowHost::DialText() const { return window_ ? window_->Chooser()->GetNumberText() : QString(); }

TBaseElement *TPhoneWindowHost::DialElement() const { return window_ ? window_->Chooser()->SelectedElement() : nullptr; }

void TPhoneWindowHost::SetDialText(const QString &text) {
  // Equal text is not set again, so an echo of what the user typed does not disturb the field.
  if (window_ && window_->Chooser()->GetNumberText() != text) window_->Chooser()->SetNumberText(text);
}

void TPhoneWindowHost::AppendDialText(const QString &text) {
  // Adds at the end wherever the cursor stands, unlike the keypad's digits, which go in at the
  // cursor.
  if (window_) window_->Chooser()->SetNumberText(window_->Chooser()->GetNumberText() + text);
}

void TPhoneWindowHost::ClearDial() {
  if (!window_) return;
  window_->Chooser()->SetNumberText(QString());
  window_->Chooser()->SelectElement(nullptr);
}

void TPhoneWindowHost::ShowCallText(const QString &text) {
  if (window_) window_->StatusLine()->SetCallText(text);
}

void TPhoneWindowHost::ShowRegistration(const QString &text) {
  if (!window_) return;
  window_->StatusLine()->SetRegistrationText(text);
  const TSipPhoneCtrl *phone = SipPhoneCtrl();
  // The controller is looked up at each call, and having none counts as being offline.
  window_->lRegStatus()->setText(phone && phone->IsRegistered() ? QStringLiteral("В сети") : QStringLiteral("Не в сети"));
}

void TPhoneWindowHost::ShowMuted(bool muted) {
  if (window_) window_->SetMuteImage(muted);
}

// The leading colons pick the free function of the same name; without them the method would call
// itself without end. CloseRedirectDialog below does the same.
bool TPhoneWindowHost::RedirectDialogKey(int code) { return ::RedirectDialogKey(code); }

void TPhoneWindowHost::CloseRedirectDialog() { ::CloseRedirectDialog(); }

// Favourites are added through the open window's grid, so false tells the caller that there was no
// window and nothing was added.
bool TPhoneWindowHost::AddFavourite(TBaseElement *element) {
  if (!window_) return false;
  window_->Favourites()->AddOrMove(element, -1, true, -1);
  return true;
}

void TPhoneWindowHost::CallRecorded() {
  if (window_) window_->History()->Refresh();
}

void TPhoneWindowHost::CallMarksChanged() {
  if (window_) window_->CallMarksChanged();
}
