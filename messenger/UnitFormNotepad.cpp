/*
 * Shows the notes of one desk at a time as icons, a list or a table, under a row of desk tabs.
 * Both views read one item model and share one selection, so commands work alike in each style.
 * User commands mostly meet in OnEvent, which changes notes and desks through the controller; the
 * controller's signals then bring the rows and tabs up to date. Icon places live in the notes:
 * PlaceIcons puts them back after a layout, and StoreIconPositions reads them from the list and
 * saves them. The flags storing_ and placing_ and the counter tabChangeSuppress_ stop the window
 * from answering its own changes.
 */
#include "messenger/UnitFormNotepad.h"

#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QDir>
#include <QDrag>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QSaveFile>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

#include "controls/UnitExPopupMenu.h"
#include "controls/UnitImageList.h"
#include "controls/UnitResImages.h"
#include "controls/UnitWTPanels.h"
#include "controls/UnitWTSpeedButton.h"
#include "controls/UnitWTSplitButton.h"
#include "controls/UnitWTTabControl.h"
#include "connection/UnitOnlineObjContainer.h"
#include "core/SDK/UnitIniFile.h"
#include "core/UnitErrorGuard.h"
#include "core/UnitOvantHandler.h"
#include "core/UnitShellPaths.h"
#include "core/base/UnitOvantSystem.h"
#include "core/widgets/UnitExDialogs.h"
#include "core/widgets/UnitHelpHandler.h"
#include "messenger/UnitControlNotepad.h"
#include "messenger/UnitFormSearchNotes.h"
#include "messenger/UnitNotepadItems.h"
#include "messenger/UnitSyncBlinker.h"

namespace {

// The guarded pointer turns null by itself once the window is deleted after closing, so the next
// ShowNotepadWindow builds a new window instead of using a dead one.
QPointer<TFormNotepad> &Instance() {
  static QPointer<TFormNotepad> form;
  return form;
}

constexpr TColor kListColor = 0xF3FFFF;
const QSize kLargeGrid(96, 72);
const QSize kSmallGrid(170, 22);

// The meaning of the tag depends on the sender: a note colour, a view style, a sort column or a
// desk id. An object without the property gives 0, because an invalid QVariant converts to 0.
int TagOf(const QObject *sender) {
  return sender->property("tag").toInt();
}

// Throws instead of returning null, so callers can use the reference at once. Code that has to
// work without a controller, such as the constructor, CurrentDesk and RefreshNotes, calls
// ControlNotepad() itself and tests the result.
TControlNotepad &Controller() {
  TControlNotepad *controller = ControlNotepad();
  if (!controller) throw std::runtime_error("Нет контроллера заметок");
  return *controller;
}

// Gives the drag data only when it is the program's own type and names the given source. A drag of
// files or text fails the cast, and notes dragged from another list fail the source test; both
// give null.
const TNoteDragData *NoteDrag(const QMimeData *data, const QObject *source) {
  const auto *drag = dynamic_cast<const TNoteDragData *>(data);
  return drag && drag->Source() == source ? drag : nullptr;
}

// RAII for the controller's update: the views hear of the changes once, at its end.
class TNotesUpdate {
 public:
  // The reference taken here is used again in the destructor, so begin and end reach the same
  // controller, also when an exception leaves the scope between them.
  TNotesUpdate() : controller_(Controller()) { controller_.BeginUpdate(); }
  ~TNotesUpdate() { controller_.EndUpdate(); }
  TNotesUpdate(const TNotesUpdate &) = delete;
  TNotesUpdate &operator=(const TNotesUpdate &) = delete;

 private:
  TControlNotepad &controller_;
};

}  // namespace

// ---------------------------------------------------------------------------------------
// The list

TNotesListView::TNotesListView(QWidget *parent) : QListView(parent) {}

// Turns a point of the visible area into one of the whole scrolled area. With the list scrolled
// down by 100, the viewport point (10, 20) becomes (10, 120). Points taken before and after
// scrolling can therefore be subtracted from each other, which the move of dropped icons needs.
QPoint TNotesListView::ContentsPos(const QPoint &viewportPos) const {
  return viewportPos + QPoint(horizontalOffset(), verticalOffset());
}

// The hook has to run after the base layout: in the icon styles that layout arranges the items in
// its own flow, and PlaceIcons, called through the hook, then moves them back to the places their
// notes keep.
void TNotesListView::doItemsLayout() {
  QListView::doItemsLayout();
  if (OnLayoutDone) OnLayoutDone();
}

// Small icons also use QListView's icon mode, which by itself draws the text centred under the
// picture. The changes must follow the base call, or it would overwrite them.
void TNotesListView::initViewItemOption(QStyleOptionViewItem *option) const {
  QListView::initViewItemOption(option);
  if (smallIcons_) {
    option->decorationPosition = QStyleOptionViewItem::Left;
    option->displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
  }
}

void TNotesListView::resizeEvent(QResizeEvent *event) {
  QListView::resizeEvent(event);
  // A hidden list gets its resize when it is shown; the show below covers that.
  if (OnViewSized && isVisible()) GuardBoundary("TFormNotepad.LVNotesResize", [&] { OnViewSized(); }, this);
}

void TNotesListView::showEvent(QShowEvent *event) {
  QListView::showEvent(event);
  if (OnViewSized) GuardBoundary("TFormNotepad.LVNotesShow", [&] { OnViewSized(); }, this);
}

// Remembers where a plain left press happened, in contents coordinates. DropNotesOnList subtracts
// this point from the drop point to learn how far the icons were carried.
void TNotesListView::mousePressEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton &&
      (event->modifiers() & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier)) == 0)
    dragStart_ = ContentsPos(event->position().toPoint());
  QListView::mousePressEvent(event);
}

// A left double click goes to the window together with whether it hit an item, since empty space
// has a meaning of its own there. The base handler is skipped in that case, so the list's own
// doubleClicked signal is not sent.
void TNotesListView::mouseDoubleClickEvent(QMouseEvent *event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  if (event->button() == Qt::LeftButton && OnDoubleClick) {
    const QPoint pos = ContentsPos(event->position().toPoint());
    GuardBoundary("TFormNotepad.LVNotesDblClick", [&] { OnDoubleClick(pos, index.isValid()); }, this);
    return;
  }
  QListView::mouseDoubleClickEvent(event);
}

// Takes the place of Qt's own drag, which would remove the moved rows from the model afterwards.
// The picture under the pointer is that of the first selected index, whatever the number of notes
// dragged.
void TNotesListView::startDrag(Qt::DropActions) {
  const QModelIndexList indexes = selectedIndexes();
  if (indexes.isEmpty() || !model()) return;
  auto *drag = new QDrag(this);
  // The drag object takes ownership of the mime data, so neither is deleted here.
  drag->setMimeData(model()->mimeData(indexes));
  const QVariant icon = model()->data(indexes.first(), Qt::DecorationRole);
  if (icon.canConvert<QIcon>()) drag->setPixmap(icon.value<QIcon>().pixmap(iconSize()));
  // The window moves the notes itself; the list never removes rows for a drag.
  drag->exec(Qt::MoveAction, Qt::MoveAction);
}

// The base handler is left out, so acceptance rests on OnCanDrop alone: an icon style and notes
// from this very list. Without a hook the drag is refused.
void TNotesListView::dragEnterEvent(QDragEnterEvent *event) {
  if (OnCanDrop && OnCanDrop(*event)) {
    event->setDropAction(Qt::MoveAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void TNotesListView::dragMoveEvent(QDragMoveEvent *event) {
  if (OnCanDrop && OnCanDrop(*event)) {
    event->setDropAction(Qt::MoveAction);
    event->accept();
  } else {
    event->ignore();
  }
}

// The test is repeated at the drop itself. The base handler is not called, so the model gets no
// drop of its own; OnDrop moves the icons, and it needs the point in contents coordinates like the
// remembered press.
void TNotesListView::dropEvent(QDropEvent *event) {
  if (!OnCanDrop || !OnCanDrop(*event) || !OnDrop) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::MoveAction);
  event->accept();
  const QPoint pos = ContentsPos(event->position().toPoint());
  GuardBoundary("TFormNotepad.LVNotesDragDrop", [&] { OnDrop(pos); }, this);
}

// ---------------------------------------------------------------------------------------
// The desk tabs: they take the list's notes and open the desk menu.

class TFormNotepad::TDeskTabBar : public TWTCustomTabBar {
 public:
  explicit TDeskTabBar(TFormNotepad *form) : TWTCustomTabBar(form), form_(form) {
    setAcceptDrops(true);
  }

 protected:
  // Finds the tab under the pointer that could take the notes. The selected tab is left out
  // because it stands for the desk the notes are already on; a point beside the tabs gives null
  // too.
  TWTTabBarItem *DropTab(const QDropEvent &event) {
    if (!NoteDrag(event.mimeData(), form_->LVNotes)) return nullptr;
    const QPoint p = event.position().toPoint();
    TWTTabBarItem *tab = TabAtPos(p.x(), p.y());
    return tab && tab != SelectedTab() ? tab : nullptr;
  }
  // The enter is accepted anywhere on the bar, also over the selected tab. Qt sends move events
  // only to a widget that accepted the enter, so testing for a tab here would refuse a drag that
  // comes in over the wrong spot. The move handler makes the finer test.
  void dragEnterEvent(QDragEnterEvent *event) override {
    if (NoteDrag(event->mimeData(), form_->LVNotes)) {
      event->setDropAction(Qt::MoveAction);
      event->accept();
    } else {
      event->ignore();
    }
  }
  void dragMoveEvent(QDragMoveEvent *event) override {
    if (DropTab(*event)) {
      event->setDropAction(Qt::MoveAction);
      event->accept();
    } else {
      event->ignore();
    }
  }
  void dropEvent(QDropEvent *event) override {
    TWTTabBarItem *tab = DropTab(*event);
    if (!tab) {
      event->ignore();
      return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    // DropTab gave a tab only after NoteDrag had succeeded for this same event, so the result can
    // be dereferenced. The ids are copied, so the handler does not depend on the lifetime of the
    // drag data.
    const std::vector<std::int32_t> ids = NoteDrag(event->mimeData(), form_->LVNotes)->Ids();
    GuardBoundary("TFormNotepad.TabBarDragDrop", [&] { form_->DropNotesOnTab(tab, ids); }, form_);
  }
  // The point stays in the bar's own coordinates: PopupDeskMenu uses it both to find the tab and
  // to place the menu.
  void contextMenuEvent(QContextMenuEvent *event) override {
    GuardBoundary("TFormNotepad.pMenuDeskPopup", [&] { form_->PopupDeskMenu(event->pos()); }, form_);
  }

 private:
  TFormNotepad *form_;
};

// ---------------------------------------------------------------------------------------
// The window

TFormNotepad::TFormNotepad(QWidget *parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("FormNotepad"));
  setWindowTitle(QStringLiteral("Заметки"));
  resize(560, 420);

  // Must come before the buttons below, which ask for the shared image list. The flag tells the
  // destructor that there is a matching release to make.
  AcquireResourceImages();
  holdsImages_ = true;
  largeImages_ = std::make_unique<TResourceImages>(true, 32);
  // The same colour as the base of both views' palettes, so the large pictures sit on the
  // background they are drawn for.
  largeImages_->ImageList()->SetBkColor(kListColor);
  for (int colour = 0; colour < TOneNote::kColourCount; ++colour) {
    largeImages_->GetIconIndex(QStringLiteral("ZZZ_NOTE_C%1").arg(colour));
    largeImages_->GetIconIndex(QStringLiteral("ZZZ_NOTE_CA%1").arg(colour));
  }
  largeImages_->GetImageIndex(QStringLiteral("BTN_ALARMS"), 1);

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto *tabBar = new TDeskTabBar(this);
  TabBar = tabBar;
  TabBar->setObjectName(QStringLiteral("TabBar"));
  TabBar->setFixedHeight(24);
  TabBar->SetCloseButton(false);
  TabBar->RightClickSelect = false;
  TabBar->OnTabHeight = [this](QObject *, TWTTabBarItem *, int, int &size) {
    size = TabBar->height() - 2;
  };
  TabBar->OnTabSelected = [this](QObject *, TWTTabBarItem *item) {
    GuardBoundary("TFormNotepad.TabBarTabSelected", [&] { TabSelected(item); }, this);
  };
  layout->addWidget(TabBar);

  panelHeader = new TBrdPanel(this);
  panelHeader->setObjectName(QStringLiteral("panelHeader"));
  panelHeader->SetFillType(ftVGradient);
  panelHeader->setFixedHeight(30);
  TWTTabBarColors colours = TabBar->Colors();
  colours.TabColor = GetThemedFillColor(panelHeader->FrameColor(), panelHeader->Color());
  TabBar->SetColors(colours);
  auto *header = new QHBoxLayout(panelHeader);
  header->setContentsMargins(4, 3, 4, 3);
  header->setSpacing(4);
  bCreate = new TWTSplitButton(panelHeader);
  bCreate->setObjectName(QStringLiteral("bCreate"));
  bCreate->SetCaption(QStringLiteral("Создать"));
  bCreate->setProperty("tag", 0);
  bCreate->SetImages(GetResImageList());
  bCreate->SetImageIndex(GetResIconIndex(QStringLiteral("ZZZ_NOTE_C0")));
  bCreate->SetAutoWidth(true);
  header->addWidget(bCreate);
  // Builds one flat header button and wires it to OnEvent. The click handler captures the pointer
  // by value because the local variable is gone when the click comes; OnEvent recognises the
  // sender by comparing it with members such as sbOpenNote.
  auto speedButton = [this, header](const char *name, const QString &caption) {
    auto *button = new TWTSpeedButton(panelHeader);
    button->setObjectName(QString::fromLatin1(name));
    // Flat like the split buttons beside it: a raised face stood out on the header. A flat
    // face sizes itself to the bare caption, so it gets a little room on either side.
    button->SetFlat(true);
    button->SetAdjustAddSpace(8);
    button->SetCaption(caption);
    button->SetImages(GetResImageList());
    button->SetAutoWidth(true);
    header->addWidget(button);
    button->OnClick = [this, button](QObject *) {
      GuardBoundary("TFormNotepad.OnEvent", [&] { OnEvent(button); }, this);
    };
    return button;
  };
  sbOpenNote = speedButton("sbOpenNote", QStringLiteral("Открыть"));
  sbDelNote = speedButton("sbDelNote", QStringLiteral("Удалить"));
  sbDelNote->SetImageIndex(GetResImageIndex(QStringLiteral("BTN_DELETE"), 0));
  // Hidden but still at work: their enabled state says whether something is selected, and the key
  // and double-click handlers test it and pass these buttons to OnEvent as senders. Removing them
  // would take Enter, Delete and opening by double click along.
  sbOpenNote->hide();
  sbDelNote->hide();
  sbOpenNote->setEnabled(false);
  sbDelNote->setEnabled(false);
  const auto divider = [this, header] {
    auto *line = new QFrame(panelHeader);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    header->addWidget(line);
  };
  divider();
  sbSearch = speedButton("sbSearch", QStringLiteral("Поиск"));
  divider();
  header->addStretch(1);
  sbViewStyle = new TWTSplitButton(panelHeader);
  sbViewStyle->setObjectName(QStringLiteral("sbViewStyle"));
  sbViewStyle->SetCaption(QStringLiteral("Вид"));
  sbViewStyle->SetMainPartIsDropDown(true);
  sbViewStyle->SetAutoWidth(true);
  header->addWidget(sbViewStyle);
  // The buttons size themselves to their captions by resizing, which the layout would undo:
  // without a minimum width the row lays them out empty.
  for (TWTSplitButton *button : {bCreate, sbViewStyle}) {
    // Their own fill made grey boxes on the header's gradient.
    button->SetTransparent(true);
    button->setFixedHeight(24);
    button->setMinimumWidth(button->GetAutoWidth());
  }
  for (TWTSpeedButton *button : {sbOpenNote, sbDelNote, sbSearch}) {
    button->setFixedHeight(24);
    button->setMinimumWidth(TWTSpeedButton::GetButtonAutoWidth(button));
  }
  layout->addWidget(panelHeader);

  items_ = new TNotepadItems(this);
  pages = new QStackedWidget(this);
  LVNotes = new TNotesListView(pages);
  LVNotes->setObjectName(QStringLiteral("LVNotes"));
  LVNotes->setModel(items_);
  items_->SetDragSource(LVNotes);
  LVNotes->setFrameShape(QFrame::NoFrame);
  LVNotes->setSelectionMode(QAbstractItemView::ExtendedSelection);
  LVNotes->setEditTriggers(QAbstractItemView::NoEditTriggers);
  LVNotes->setDragEnabled(true);
  LVNotes->setAcceptDrops(true);
  LVNotes->viewport()->setAcceptDrops(true);
  LVNotes->setWordWrap(true);
  QPalette palette = LVNotes->palette();
  palette.setColor(QPalette::Base, ColorToQColor(kListColor));
  LVNotes->setPalette(palette);
  LVReport = new QTableView(pages);
  LVReport->setObjectName(QStringLiteral("LVReport"));
  LVReport->setModel(items_);
  // Both views must have their model by now, since setModel gives a view a new selection model.
  // Sharing the list's one keeps the selection when the style changes, and lets the window read it
  // from LVNotes even while the table is shown.
  LVReport->setSelectionModel(LVNotes->selectionModel());
  LVReport->setFrameShape(QFrame::NoFrame);
  LVReport->setPalette(palette);
  LVReport->setShowGrid(false);
  LVReport->setSelectionBehavior(QAbstractItemView::SelectRows);
  LVReport->setSelectionMode(QAbstractItemView::ExtendedSelection);
  LVReport->setEditTriggers(QAbstractItemView::NoEditTriggers);
  LVReport->setDragEnabled(true);
  LVReport->verticalHeader()->hide();
  LVReport->verticalHeader()->setDefaultSectionSize(20);
  LVReport->horizontalHeader()->setSectionsClickable(true);
  LVReport->horizontalHeader()->setHighlightSections(false);
  // One width per model column, in column order. If kColumnCount grew beyond the five values, the
  // rest would be zero and those columns would have no width.
  const int widths[TNotepadItems::kColumnCount] = {250, 75, 75, 75, 65};
  for (int column = 0; column < TNotepadItems::kColumnCount; ++column)
    LVReport->setColumnWidth(column, widths[column]);
  pages->addWidget(LVNotes);
  pages->addWidget(LVReport);
  layout->addWidget(pages, 1);

  LVNotes->OnLayoutDone = [this] { PlaceIcons(); };
  LVNotes->OnViewSized = [this] { ViewSized(); };
  // Notes can be dropped in the list only in the two icon styles, where a place means something;
  // in the others the order comes from the sort.
  LVNotes->OnCanDrop = [this](const QDropEvent &event) {
    return IconStyle() && NoteDrag(event.mimeData(), LVNotes) != nullptr;
  };
  LVNotes->OnDrop = [this](const QPoint &pos) { DropNotesOnList(pos); };
  LVNotes->OnDoubleClick = [this](const QPoint &pos, bool onItem) { ListDoubleClick(pos, onItem); };
  // The table's own double-click signal knows only items; empty space creates a note too.
  LVReport->viewport()->installEventFilter(this);
  connect(LVReport->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
    GuardBoundary("TFormNotepad.LVNotesColumnClick", [&] { ColumnClick(section); }, this);
  });
  // Connected after setModel, because the selection model of an earlier moment would no longer be
  // the one in use.
  connect(LVNotes->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { SelectionChanged(); });
  for (QAbstractItemView *view : {static_cast<QAbstractItemView *>(LVNotes),
                                  static_cast<QAbstractItemView *>(LVReport)}) {
    view->installEventFilter(this);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint &pos) {
      GuardBoundary("TFormNotepad.pMenuNotePopup", [&] {
        PopupNoteMenu();
        // For a scroll area the requested position is given in viewport coordinates, so it is
        // mapped through the viewport. Mapping it through the table itself would shift the menu by
        // the height of the header.
        pMenuNote->popup(view->viewport()->mapToGlobal(pos));
      }, this);
    });
  }

  // The menus come after the buttons, because BuildMenus also sets an overlay on bCreate, and
  // before the lines below, which hand two of the menus to their split buttons.
  BuildMenus();
  bCreate->SetDropDownMenu(pMenuCreate);
  bCreate->OnClick = [this](QObject *) {
    GuardBoundary("TFormNotepad.OnEvent", [&] { OnEvent(bCreate); }, this);
  };
  sbViewStyle->SetDropDownMenu(pMenuViewStyle);

  SetHelpContext(this, RegisterHelpTopic(QStringLiteral("::/3.Application_Notes/3.Note_window.htm")));
  blinker_ = std::make_unique<TSyncWndBlink>(this);
  LoadSettings();
  // Without a controller the window still opens, with no desk tabs and no notes.
  if (TControlNotepad *controller = ControlNotepad()) {
    connect(controller, &TControlNotepad::NotesChanged, this, [this](const QList<TOneNote *> &notes) {
      GuardBoundary("TFormNotepad.RefreshNotes", [&] { RefreshNotes(notes); }, this);
    });
    connect(controller, &TControlNotepad::NotesCleared, this, [this] { items_->Clear(); });
    // The window was the last user's: it goes without writing his layout into the settings
    // of the one who comes, and is made afresh for him.
    connect(controller, &TControlNotepad::UserDatabaseChanged, this, [this] {
      discarded_ = true;
      close();
    });
    connect(controller, &TControlNotepad::DesksChanged, this, [this] {
      GuardBoundary("TFormNotepad.RebuildDeskTabs", [&] { RebuildDeskTabs(); }, this);
    });
    connect(controller, &TControlNotepad::DeskLinksChanged, this, [this] {
      // The echo of the window's own write of the desk links is nothing new.
      if (!storing_) GuardBoundary("TFormNotepad.RefillList", [&] { ShowDesk(viewStyle_, nullptr); }, this);
    });
    connect(controller, &TControlNotepad::RemindersDue, this,
            [this](bool due) { blinker_->SetBlinking(due); });
    // The order matters. The tabs need the desk id to select one, the sort depends on the view
    // style, and the rows come last because RefreshNotes looks at both the style and the sort when
    // it adds them.
    currentDesk_ = 0;
    RebuildDeskTabs();
    TNoteDesktop *desk = CurrentDesk();
    SetViewStyle(desk ? desk->ViewStyle() : vsIcon);
    ApplyDeskSort();
    RefreshAllNotes();
    blinker_->SetBlinking(controller->RemindersDueNow());
    // The reminders are looked at once now, so that a due one blinks as the window opens.
    controller->Events().StartClockTimer(0);
  }
}

TFormNotepad::~TFormNotepad() {
  GuardBoundary("TFormNotepad.FormDestroy", [&] { blinker_.reset(); }, this);
  if (holdsImages_) ReleaseResourceImages();
}

// Creates a menu item whose object name and tag are part of its behaviour: OnEvent tells many
// items apart by name and reads the tag as their argument. Renaming an item here without changing
// OnEvent would leave it without effect. The object is a TExMenuItem, on which the casts in
// BuildMenus rely.
QAction *TFormNotepad::AddItem(QMenu *menu, const char *name, const QString &caption, int tag) {
  auto *item = new TExMenuItem(caption, menu);
  item->setObjectName(QString::fromLatin1(name));
  item->setProperty("tag", tag);
  menu->addAction(item);
  connect(item, &QAction::triggered, this, [this, item] {
    GuardBoundary("TFormNotepad.OnEvent", [&] { OnEvent(item); }, this);
  });
  return item;
}

void TFormNotepad::BuildMenus() {
  TImageList *images = GetResImageList();
  const int noteOverlay = GetResImageIndex(QStringLiteral("MARK_UNDER"), 0);
  pMenuCreate = new TExPopupMenu(this);
  pMenuCreate->setObjectName(QStringLiteral("pMenuCreate"));
  pMenuCreate->SetImages(images);
  // The place in these arrays is the colour number, which becomes the tag and part of the icon
  // name. There are five entries, so kColourCount must not exceed five, here and in the note
  // menu's arrays below.
  const char *const createNames[] = {"mibCreateBlue", "mibCreateYellow", "mibCreateGreen",
                                     "mibCreateRed", "mibCreateWhite"};
  const char *const createCaptions[] = {"Заметку синего цвета", "Заметку желтого цвета",
                                        "Заметку зеленого цвета", "Заметку красного цвета",
                                        "Заметку белого цвета"};
  for (int colour = 0; colour < TOneNote::kColourCount; ++colour) {
    auto *item = static_cast<TExMenuItem *>(
        AddItem(pMenuCreate, createNames[colour], QString::fromUtf8(createCaptions[colour]), colour));
    item->SetImageIndex(GetResIconIndex(QStringLiteral("ZZZ_NOTE_C%1").arg(colour)));
    item->SetOverlayImageIndex(noteOverlay);
  }
  bCreate->SetOverlayImageIndex(noteOverlay);
  pMenuCreate->addSeparator();
  AddItem(pMenuCreate, "miCreateTable", QStringLiteral("Стол заметок"), 0);

  pMenuViewStyle = new TExPopupMenu(this);
  pMenuViewStyle->setObjectName(QStringLiteral("pMenuViewStyle"));
  // The order has to follow the values of TViewStyle: the index becomes the tag, which OnEvent
  // casts back to the style and PopupViewStyleMenu compares with the current one.
  const char *const styleNames[] = {"miLargeImages", "miSmallImages", "miViewList", "miReportMode"};
  const char *const styleCaptions[] = {"Большие значки", "Мелкие значки", "Список", "Таблица"};
  for (int style = 0; style < 4; ++style)
    AddItem(pMenuViewStyle, styleNames[style], QString::fromUtf8(styleCaptions[style]), style)
        ->setCheckable(true);
  pMenuViewStyle->addSeparator();
  miSortGroup = new TExPopupMenu(pMenuViewStyle);
  miSortGroup->setTitle(QStringLiteral("Сортировать по..."));
  miSortGroup->menuAction()->setObjectName(QStringLiteral("miSortGroup"));
  pMenuViewStyle->addMenu(miSortGroup);
  // The icons are placed freely, where they are dropped; snapping them to a grid is not
  // offered, so the item stays hidden and does nothing.
  miAlignToGrid = AddItem(pMenuViewStyle, "miAlignToGrid", QStringLiteral("Выровнять по сетке"), 0);
  miAlignToGrid->setVisible(false);
  // The tags run from 1 to 5 like the sort columns, while table sections count from 0. The third
  // item has tag 3; OnEvent passes 2 to ColumnClick, which adds 1 and sorts by column 3.
  const char *const sortNames[] = {"miSortByName", "miSortByDateAdd", "miSortByDateMod",
                                   "miSortByDateRemind", "miSortBySize"};
  const char *const sortCaptions[] = {"названию", "дате создания", "дате изменения",
                                      "дате напоминания", "размеру"};
  for (int column = 0; column < 5; ++column)
    AddItem(miSortGroup, sortNames[column], QString::fromUtf8(sortCaptions[column]), column + 1)
        ->setCheckable(true);
  miSortGroup->addSeparator();
  miSortDirection = AddItem(miSortGroup, "miSortDirection", QStringLiteral("Обратный порядок сортировки"), 0);
  miSortDirection->setCheckable(true);
  connect(miSortGroup, &QMenu::aboutToShow, this, [this] { SortGroupPopup(); });
  connect(pMenuViewStyle, &QMenu::aboutToShow, this, [this] { PopupViewStyleMenu(); });

  pMenuNote = new TExPopupMenu(this);
  pMenuNote->setObjectName(QStringLiteral("pMenuNote"));
  pMenuNote->SetImages(images);
  miOpenNote = AddItem(pMenuNote, "miOpenNote", QStringLiteral("Открыть"), 0);
  pMenuNote->setDefaultAction(miOpenNote);
  miDelNote = AddItem(pMenuNote, "miDelNote", QStringLiteral("Удалить"), 0);
  static_cast<TExMenuItem *>(miDelNote)->SetImageIndex(GetResImageIndex(QStringLiteral("BTN_DELETE"), 0));
  pMenuNote->addSeparator();
  const char *const colourNames[] = {"miSetNoteColorBlue", "miSetNoteColorYellow",
                                     "miSetNoteColorGreen", "miSetNoteColorRed",
                                     "miSetNoteColorWhite"};
  const char *const colourCaptions[] = {"Синий", "Желтый", "Зеленый", "Красный", "Белый"};
  for (int colour = 0; colour < TOneNote::kColourCount; ++colour) {
    auto *item = static_cast<TExMenuItem *>(
        AddItem(pMenuNote, colourNames[colour], QString::fromUtf8(colourCaptions[colour]), colour));
    item->setCheckable(true);
    item->SetImageIndex(GetResIconIndex(QStringLiteral("ZZZ_NOTE_C%1").arg(colour)));
  }
  pMenuNote->addSeparator();
  miCreateOpenNoteShortCut =
      AddItem(pMenuNote, "miCreateOpenNoteShortCut", QStringLiteral("Создать ярлык..."), 0);
  connect(pMenuNote, &QMenu::aboutToShow, this, [this] { PopupNoteMenu(); });

  pMenuDesk = new TExPopupMenu(this);
  pMenuDesk->setObjectName(QStringLiteral("pMenuDesk"));
  pMenuDesk->SetImages(images);
  miRenameDesk = AddItem(pMenuDesk, "miRenameDesk", QStringLiteral("Переименовать"), 0);
  pMenuDesk->addSeparator();
  miCreateDesc = AddItem(pMenuDesk, "miCreateDesc", QStringLiteral("Создать стол заметок"), 0);
  pMenuDesk->addSeparator();
  miDelDesk = AddItem(pMenuDesk, "miDelDesk", QStringLiteral("Удалить"), 0);
  static_cast<TExMenuItem *>(miDelDesk)->SetImageIndex(GetResImageIndex(QStringLiteral("BTN_DELETE"), 0));
}

// The settings are stored under the object name set at the start of the constructor, so changing
// that name would lose the saved layout.
void TFormNotepad::LoadSettings() {
  TIniFileHolder ini;
  GuardBoundary("TFormNotepad.LoadSettings", [&] { ini->ReStoreObjectSettings(this, objectName()); });
}

void TFormNotepad::SaveSettings() {
  TIniFileHolder ini;
  GuardBoundary("TFormNotepad.SaveSettings", [&] { ini->StoreObjectSettings(this, objectName()); });
}

TImageList *TFormNotepad::LargeImages() const {
  return largeImages_->ImageList();
}

// The desk is looked up by id at each call instead of being kept as a pointer, so a desk that has
// been removed gives null here. Callers have to test for it.
TNoteDesktop *TFormNotepad::CurrentDesk() const {
  TControlNotepad *controller = ControlNotepad();
  return controller ? controller->Desks().FindById(currentDesk_) : nullptr;
}

int TFormNotepad::RowOf(const TOneNote *note) const {
  return items_->IndexOfNote(note);
}

// Gives (-1, -1) for a note without a row and in the styles without free icon places, the same
// value that marks a note as not yet placed.
QPoint TFormNotepad::IconPos(const TOneNote *note) const {
  const int row = RowOf(note);
  if (row < 0 || !IconStyle()) return {-1, -1};
  return LVNotes->ItemRect(items_->index(row, 0)).topLeft();
}

// ---------------------------------------------------------------------------------------
// Items

void TFormNotepad::SetItemImages(TExListItem &item) const {
  const TOneNote *note = item.Note;
  const QString icon = NoteIconName(*note);
  const bool large = viewStyle_ == vsIcon;
  item.ImageIndex = large ? largeImages_->GetIconIndex(icon) : GetResIconIndex(icon);
  item.OverlayIndex = -1;
  // A reminder time of 0 means none. A reminder still to come shows its mark steadily; a due one
  // shows it only in the controller's alarm phase, which makes it blink. With a reminder at 100,
  // the mark is steady at 90, while at 110 it comes and goes with the phase.
  if (note->RemindTime() != 0) {
    const bool due = note->RemindTime() <= BlinkerNowSeconds();
    if (!due || Controller().AlarmPhase())
      item.OverlayIndex = large ? largeImages_->GetImageIndex(QStringLiteral("BTN_ALARMS"), 1)
                                : GetResImageIndex(QStringLiteral("BTN_ALARMS"), 2);
  }
}

// Rebuilds a row from its note on a copy of the item and hands the copy back to the model in one
// step. Works for new and existing rows alike; only a new one is also moved to its stored place.
void TFormNotepad::FillItem(int row, bool isNew) {
  TExListItem item = items_->Item(row);
  TControlNotepad &controller = Controller();
  item.Caption = item.Note->Name();
  item.SubItems.clear();
  // The name is column 1 and goes into the caption, so the sub-items are the four columns 2 to 5.
  for (int column = 2; column <= 5; ++column) item.SubItems << controller.GetColumnText(item.Note, column);
  SetItemImages(item);
  items_->SetItem(row, item);
  if (isNew && IconStyle()) {
    const QPoint pos = StoredPos(item.Note);
    if (pos.x() >= 0 && pos.y() >= 0) LVNotes->SetItemPos(pos, items_->index(row, 0));
  }
}

// Large and small icons keep separate places, so arranging one style leaves the other as it was. A
// negative coordinate means that the note has no place yet; the list and table styles give that
// for each note.
QPoint TFormNotepad::StoredPos(const TOneNote *note) const {
  if (viewStyle_ == vsIcon) return note->LargeIconPos();
  if (viewStyle_ == vsSmallIcon) return note->SmallIconPos();
  return {-1, -1};
}

// The setter is called only when the place differs, so storing the positions of a whole desk
// leaves notes that did not move untouched. In the list and table styles nothing is written.
void TFormNotepad::SetStoredPos(TOneNote *note, const QPoint &pos) const {
  if (viewStyle_ == vsIcon && note->LargeIconPos() != pos) note->SetLargeIconPos(pos);
  if (viewStyle_ == vsSmallIcon && note->SmallIconPos() != pos) note->SetSmallIconPos(pos);
}

// Sends the controller's whole list through RefreshNotes, which picks out the current desk. It
// does not clear the rows first; ShowDesk does that itself before calling.
void TFormNotepad::RefreshAllNotes() {
  TControlNotepad *controller = ControlNotepad();
  if (!controller) return;
  QList<TOneNote *> notes;
  for (TOneNote *note : controller->Notes().Items()) notes << note;
  RefreshNotes(notes);
}

// Brings the rows in line with the given notes: those that no longer belong to the desk lose their
// row, those with a row are refilled, the rest are added. The others are left alone, so a list
// with a single changed note is enough.
void TFormNotepad::RefreshNotes(const QList<TOneNote *> &notes) {
  TControlNotepad *controller = ControlNotepad();
  if (!controller) return;
  QList<TOneNote *> deferred;
  bool added = false;
  for (TOneNote *note : notes) {
    // A note no longer in the controller's list may already be gone: only its row is used.
    const bool known = controller->Notes().IndexOfId(note->Id()) >= 0 &&
                       controller->Notes().FindById(note->Id()) == note;
    const int row = items_->IndexOfNote(note);
    // A note moved to another desk is treated like a deleted one, so whoever moves a note has only
    // to change its desk and let the controller report it.
    if (!known || !TControlNotepad::IsLive(*note) || note->Desk() != currentDesk_) {
      if (row >= 0) items_->RemoveItem(row);
      continue;
    }
    if (row >= 0) {
      FillItem(row, false);
    } else if (IconStyle() && (StoredPos(note).x() < 0 || StoredPos(note).y() < 0)) {
      // In an icon style a note without a place waits until the placed ones have their rows.
      deferred << note;
    } else {
      FillItem(items_->AddItem(note), true);
      added = true;
    }
  }
  // Added last, the unplaced notes come after the others in row order, and PlaceIcons hands out
  // the free cells in that order.
  for (TOneNote *note : deferred) FillItem(items_->AddItem(note), true);
  if (sorted_ && (added || !deferred.isEmpty() || !notes.isEmpty())) items_->SortBy(sortColumn_, sortDirection_);
  // Forces the layout now, so that PlaceIcons has given the new notes their cells before the
  // posted refresh reads the positions back and stores them.
  if (IconStyle() && (added || !deferred.isEmpty())) LVNotes->doItemsLayout();
  if (!deferred.isEmpty()) PostNotesRefresh();
}

// Several requests before the event is handled lead to one save: the flag stays set until
// StoreIconPositions clears it. Posting also lets the running layout or resize finish before
// positions are read.
void TFormNotepad::PostNotesRefresh() {
  if (refreshPosted_) return;
  refreshPosted_ = true;
  QCoreApplication::postEvent(this, new QEvent(static_cast<QEvent::Type>(UM_NOTESREFRESH)));
}

bool TFormNotepad::HasUnplacedIcons() const {
  for (int row = 0; row < items_->Count(); ++row) {
    const QPoint pos = StoredPos(items_->NoteAt(row));
    if (pos.x() < 0 || pos.y() < 0) return true;
  }
  return false;
}

// The window fills its rows before it is shown, at a width that is not yet its own: icons
// without a place wait for the list's real size, are placed in rows that fill it and only
// then is that placement stored. Icons with a place stay where they are. The list lays
// itself out anew first: moving icons only ever grows its scrolled area, so the area of
// that first narrow column would stay, with a scroll bar over nothing.
void TFormNotepad::ViewSized() {
  if (!IconStyle() || items_->Count() == 0) return;
  LVNotes->doItemsLayout();
  if (HasUnplacedIcons()) PostNotesRefresh();
}

// After every layout of the list the icons go back to the places their notes keep; a note
// without one takes the first free cell of the grid, in row order.
void TFormNotepad::PlaceIcons() {
  // Moving an icon may cause another layout, which would come back here through the hook; the flag
  // ends such a nested call at once. The scope guard clears it on each way out.
  if (placing_ || !IconStyle() || items_->Count() == 0) return;
  placing_ = true;
  TScopeExit done([this] { placing_ = false; });
  const QSize cell = LVNotes->gridSize();
  // As many whole cells as fit in the width, but at least one: a viewport 300 wide with cells of
  // 96 gives 3 columns, one of 80 would give 0 and make the divisions below fail.
  const int columns = std::max(1, LVNotes->viewport()->width() / std::max(1, cell.width()));
  std::set<std::pair<int, int>> used;
  std::vector<int> free;
  for (int row = 0; row < items_->Count(); ++row) {
    const QPoint pos = StoredPos(items_->NoteAt(row));
    if (pos.x() < 0 || pos.y() < 0) {
      free.push_back(row);
      continue;
    }
    LVNotes->SetItemPos(pos, items_->index(row, 0));
    // A freely placed icon claims the cell nearest to its corner; adding half a cell before
    // dividing does the rounding. With cells of 96 by 72, an icon at (100, 40) gives 148 / 96 = 1
    // and 76 / 72 = 1, so the cell in column 1, row 1 is taken.
    used.insert({(pos.x() + cell.width() / 2) / cell.width(), (pos.y() + cell.height() / 2) / cell.height()});
  }
  // Counts the cells row by row and is not set back between notes, since the cells before it are
  // known to be taken. With 3 columns, k = 4 is column 1, row 1, which for large icons is the
  // point (96, 72).
  int k = 0;
  for (int row : free) {
    while (used.count({k % columns, k / columns})) ++k;
    used.insert({k % columns, k / columns});
    LVNotes->SetItemPos(QPoint(k % columns * cell.width(), k / columns * cell.height()),
                                 items_->index(row, 0));
  }
}

// The icons in the current row order, row by row of the grid; then their places are kept.
void TFormNotepad::ArrangeIcons() {
  // Overwrites the places set by hand with a regular grid, so callers sort the rows first. With 3
  // columns of large cells, row 5 goes to column 2, row 1, at (192, 72). The places must be in the
  // notes before PlaceIcons, which reads them from there.
  const QSize cell = LVNotes->gridSize();
  const int columns = std::max(1, LVNotes->viewport()->width() / std::max(1, cell.width()));
  for (int row = 0; row < items_->Count(); ++row)
    SetStoredPos(items_->NoteAt(row), QPoint(row % columns * cell.width(), row / columns * cell.height()));
  PlaceIcons();
  StoreIconPositions();
}

void TFormNotepad::StoreIconPositions() {
  // Cleared first, so that a request made while the positions are being stored posts a new event
  // instead of being lost.
  refreshPosted_ = false;
  // A hidden list has placed its unplaced icons at a makeshift width; the first showing
  // places and stores them (ViewSized), so nothing of that is kept now.
  if (IconStyle() && LVNotes->isVisible()) {
    for (int row = 0; row < items_->Count(); ++row)
      SetStoredPos(items_->NoteAt(row), LVNotes->ItemRect(items_->index(row, 0)).topLeft());
  }
  // Saving the links can bring DeskLinksChanged back while the call still runs. Without the flag
  // the window would answer by clearing and refilling the list, losing the selection for a change
  // it made itself.
  storing_ = true;
  TScopeExit stored([this] { storing_ = false; });
  // Runs in the list and table styles too: DropNotesOnTab counts on it to save the new desk of the
  // moved notes.
  Controller().SaveDeskLinks();
}

// The phase goes to the controller first because SetItemImages reads it from there. Rows without a
// reminder or with one still to come are skipped, as their pictures do not depend on the phase.
void TFormNotepad::BlinkStep(std::int64_t now, bool phase) {
  Controller().SetAlarmPhase(phase);
  for (int row = 0; row < items_->Count(); ++row) {
    const TOneNote *note = items_->NoteAt(row);
    if (note->RemindTime() == 0 || note->RemindTime() > now) continue;
    TExListItem item = items_->Item(row);
    SetItemImages(item);
    items_->SetItem(row, item);
  }
}

// Two events posted to the window arrive here: the request to store icon places, and the blink
// step, which carries the time in WParam and the phase in LParam, where 1 means true.
void TFormNotepad::customEvent(QEvent *event) {
  if (event->type() == static_cast<QEvent::Type>(UM_NOTESREFRESH)) {
    GuardBoundary("TFormNotepad.UMNotesRefresh", [&] { StoreIconPositions(); }, this);
  } else if (event->type() == static_cast<QEvent::Type>(UM_BLINK)) {
    const auto *blink = static_cast<TBlinkEvent *>(event);
    GuardBoundary("TFormNotepad.UMBlink", [&] { BlinkStep(blink->WParam, blink->LParam == 1); }, this);
  }
  QWidget::customEvent(event);
}

// ---------------------------------------------------------------------------------------
// Desks, styles and sorting

void TFormNotepad::SetViewStyle(TViewStyle style) {
  viewStyle_ = style;
  // The table is a widget of its own on the other page, so the list's settings stay as they are
  // and are set again on the way back to it.
  if (style == vsReport) {
    pages->setCurrentWidget(LVReport);
    items_->SetImages(GetResImageList());
    return;
  }
  pages->setCurrentWidget(LVNotes);
  if (style == vsList) {
    LVNotes->SetSmallIcons(false);
    LVNotes->setViewMode(QListView::ListMode);
    LVNotes->setFlow(QListView::TopToBottom);
    LVNotes->setWrapping(true);
    // An empty size switches the grid off, so the items of the list style take the room their text
    // needs.
    LVNotes->setGridSize(QSize());
    LVNotes->setIconSize(QSize(16, 16));
    LVNotes->setResizeMode(QListView::Adjust);
    items_->SetImages(GetResImageList());
  } else {
    LVNotes->SetSmallIcons(style == vsSmallIcon);
    LVNotes->setViewMode(QListView::IconMode);
    LVNotes->setMovement(QListView::Free);
    // With a fixed layout a resize does not arrange the icons anew, so they keep the places given
    // by hand.
    LVNotes->setResizeMode(QListView::Fixed);
    LVNotes->setDragDropMode(QAbstractItemView::DragDrop);
    LVNotes->setGridSize(style == vsIcon ? kLargeGrid : kSmallGrid);
    LVNotes->setIconSize(style == vsIcon ? QSize(32, 32) : QSize(16, 16));
    items_->SetImages(style == vsIcon ? LargeImages() : GetResImageList());
  }
  // The list keeps dragging its notes onto the tabs in every style.
  LVNotes->setDragEnabled(true);
}

// Shows a desk in the given style; a null desk means that the current one stays and only the style
// changes or the rows are filled anew. The rows go first, because notes that kept theirs would be
// refilled without being moved to the places of the new style.
void TFormNotepad::ShowDesk(TViewStyle viewStyle, TNoteDesktop *desk) {
  items_->Clear();
  SetViewStyle(viewStyle);
  if (desk && desk->Id() != currentDesk_) {
    currentDesk_ = desk->Id();
    // Selecting the tab from code would otherwise reach TabSelected and start ShowDesk a second
    // time. It is a counter, not a flag, so that nested blocks do not lift each other's
    // suppression.
    ++tabChangeSuppress_;
    TScopeExit resume([this] { --tabChangeSuppress_; });
    if (TWTTabBarItem *tab = TabOfDesk(currentDesk_)) TabBar->SetSelectedTab(tab);
  }
  if (TNoteDesktop *current = CurrentDesk()) {
    current->SetViewStyle(viewStyle);
    Controller().SaveDesk(current);
  }
  ApplyDeskSort();
  RefreshAllNotes();
}

// The tab's Tag holds the desk id; the place of a tab is no substitute for it, since it changes
// when desks are removed.
TWTTabBarItem *TFormNotepad::TabOfDesk(std::int32_t id) const {
  for (int i = 0; i < TabBar->Count(); ++i)
    if (TabBar->GetItem(i)->Tag == id) return TabBar->GetItem(i);
  return nullptr;
}

// Existing tabs are reused: the count is made equal first, then each tab gets the caption and id
// of the desk at the same place. With 3 tabs and 5 desks two tabs are added and all five are
// relabelled.
void TFormNotepad::RebuildDeskTabs() {
  TControlNotepad &controller = Controller();
  const TNoteDeskTops &desks = controller.Desks();
  ++tabChangeSuppress_;
  {
    TScopeExit resume([this] { --tabChangeSuppress_; });
    while (TabBar->Count() > desks.Count()) TabBar->DeleteItem(TabBar->Count() - 1);
    while (TabBar->Count() < desks.Count()) TabBar->AddTab(QString());
    for (int i = 0; i < desks.Count(); ++i) {
      TabBar->GetItem(i)->SetCaption(desks.GetDesk(i)->Name());
      TabBar->GetItem(i)->Tag = desks.GetDesk(i)->Id();
    }
    if (TWTTabBarItem *tab = TabOfDesk(currentDesk_)) TabBar->SetSelectedTab(tab);
  }
  // The current desk is gone, so the window falls back to the default one. With currentDesk_
  // already 0, ShowDesk sees no change to desk 0 and leaves the tabs alone, which is why the tab
  // is selected here.
  if (!desks.FindById(currentDesk_)) {
    currentDesk_ = 0;
    ShowDesk(desks.DefaultDesk().ViewStyle(), &desks.DefaultDesk());
    if (TWTTabBarItem *tab = TabOfDesk(0)) {
      ++tabChangeSuppress_;
      TScopeExit resume([this] { --tabChangeSuppress_; });
      TabBar->SetSelectedTab(tab);
    }
  }
}

void TFormNotepad::TabSelected(TWTTabBarItem *item) {
  if (tabChangeSuppress_ > 0 || !item) return;
  TNoteDesktop *desk = Controller().Desks().FindById(item->Tag);
  if (!desk) return;
  ShowDesk(desk->ViewStyle(), desk);
}

// Takes the sort from the desk. Only the list and table styles stay sorted; icons keep their own
// places, so sorted_ is false for them. A stored direction of 0 counts as ascending, and without a
// desk the notes are sorted by ncDateAdd, ascending.
void TFormNotepad::ApplyDeskSort() {
  sorted_ = false;
  if (TNoteDesktop *desk = CurrentDesk()) {
    sortColumn_ = desk->SortColumn();
    sortDirection_ = desk->SortDirection() == 0 ? 1 : desk->SortDirection();
    sorted_ = (viewStyle_ == vsList || viewStyle_ == vsReport) && sortColumn_ != ncNone;
  } else {
    sortColumn_ = ncDateAdd;
    sortDirection_ = 1;
    sorted_ = true;
  }
  if (sorted_) items_->SortBy(sortColumn_, sortDirection_);
  LVReport->horizontalHeader()->setSortIndicatorShown(sorted_ && viewStyle_ == vsReport);
  if (sorted_ && sortColumn_ != ncNone)
    LVReport->horizontalHeader()->setSortIndicator(sortColumn_ - 1, sortDirection_ > 0 ? Qt::AscendingOrder
                                                                                     : Qt::DescendingOrder);
}

// Keeps the sort in the desk and applies it. In the list and table styles it stays in force for
// later refreshes. In the icon styles it is a single act: the rows are sorted once, ArrangeIcons
// lays the icons out in that order, and sorted_ remains false.
void TFormNotepad::SetSort(TNoteColumns column, int direction) {
  if (direction == 0) direction = 1;
  sortColumn_ = column;
  sortDirection_ = direction;
  if (TNoteDesktop *desk = CurrentDesk()) {
    desk->SetSortColumn(column);
    desk->SetSortDirection(direction);
    Controller().SaveDesk(desk);
  }
  sorted_ = false;
  if (column != ncNone) items_->SortBy(column, direction);
  if (viewStyle_ == vsList || viewStyle_ == vsReport) {
    sorted_ = column != ncNone;
    LVReport->horizontalHeader()->setSortIndicatorShown(sorted_);
    if (sorted_)
      LVReport->horizontalHeader()->setSortIndicator(column - 1, direction > 0 ? Qt::AscendingOrder
                                                                             : Qt::DescendingOrder);
  } else if (column != ncNone) {
    ArrangeIcons();
  }
}

// A click on the column already sorted by turns the direction round, and another column takes over
// the present one. A click on section 2 means column 3: if that is current with direction 1, it
// becomes -1.
void TFormNotepad::ColumnClick(int column) {
  const auto clicked = static_cast<TNoteColumns>(column + 1);
  int direction = sortDirection_;
  if (clicked == sortColumn_) direction = direction == 0 ? 1 : -direction;
  SetSort(clicked, direction);
}

// ---------------------------------------------------------------------------------------
// Selection, dragging and commands

TOneNote *TFormNotepad::GetFocusedNote() const {
  // The current item can stay on a row that is no longer selected, so it counts only while
  // selected; otherwise the first selected row is taken. Null means that nothing is selected.
  const QModelIndex current = LVNotes->selectionModel()->currentIndex();
  if (current.isValid() && LVNotes->selectionModel()->isSelected(current)) return items_->NoteAt(current.row());
  const QModelIndexList selected = LVNotes->selectionModel()->selectedRows();
  return selected.isEmpty() ? nullptr : items_->NoteAt(selected.first().row());
}

// The table selects a whole row as one index per column, so the rows are gathered in a set: five
// indexes of one row give one note. The set also puts the notes in row order, whatever order they
// were selected in.
QList<TOneNote *> TFormNotepad::SelectedNotes() const {
  std::set<int> rows;
  for (const QModelIndex &index : LVNotes->selectionModel()->selectedIndexes()) rows.insert(index.row());
  QList<TOneNote *> notes;
  for (int row : rows)
    if (TOneNote *note = items_->NoteAt(row)) notes << note;
  return notes;
}

void TFormNotepad::SelectionChanged() {
  const bool any = LVNotes->selectionModel()->hasSelection();
  sbOpenNote->setEnabled(any);
  sbDelNote->setEnabled(any);
}

bool TFormNotepad::DropNotesOnTab(TWTTabBarItem *tab, const std::vector<std::int32_t> &ids) {
  if (!tab || tab == TabBar->SelectedTab()) return false;
  TControlNotepad &controller = Controller();
  {
    // Ends with the inner block, so the changes are announced before StoreIconPositions saves the
    // links.
    TNotesUpdate update;
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
      TOneNote *note = controller.Notes().FindById(*it);
      if (!note || !TControlNotepad::IsLive(*note)) continue;
      // The old places belong to the desk the note is leaving. Marked as unplaced, it gets a free
      // cell when its new desk is shown in an icon style.
      note->SetLargeIconPos(QPoint(-1, -1));
      note->SetSmallIconPos(QPoint(-1, -1));
      note->SetDesk(tab->Tag);
      items_->RemoveItem(items_->IndexOfNote(note));
    }
  }
  StoreIconPositions();
  return true;
}

void TFormNotepad::DropNotesOnList(const QPoint &contentsPos) {
  if (!IconStyle()) return;
  // Each selected icon moves by the same distance, so the group keeps its shape. Pressed at (50,
  // 40) and dropped at (150, 100), the offset is (100, 60), and an icon at (96, 72) goes to (196,
  // 132).
  const QPoint offset = contentsPos - LVNotes->DragStart();
  std::set<int> rows;
  for (const QModelIndex &index : LVNotes->selectionModel()->selectedIndexes()) rows.insert(index.row());
  for (int row : rows) {
    const QPoint pos = LVNotes->ItemRect(items_->index(row, 0)).topLeft() + offset;
    // Held at 0 or more, because a negative coordinate would mark the note as having no place and
    // PlaceIcons would put it in a free cell.
    SetStoredPos(items_->NoteAt(row), QPoint(std::max(0, pos.x()), std::max(0, pos.y())));
  }
  PlaceIcons();
  StoreIconPositions();
}

void TFormNotepad::ShowEditor(TOneNote *note) {
  if (note) OpenNoteById(note->Id(), false);
}

// Opens from the last selected row to the first, so the topmost note is the last one opened.
void TFormNotepad::OpenSelected() {
  const QList<TOneNote *> notes = SelectedNotes();
  for (auto it = notes.rbegin(); it != notes.rend(); ++it) ShowEditor(*it);
}

void TFormNotepad::DeleteSelected() {
  const QList<TOneNote *> notes = SelectedNotes();
  if (notes.isEmpty()) return;
  const QString question =
      notes.size() == 1 ? QStringLiteral("Удалить заметку?") : QStringLiteral("Удалить заметки?");
  if (ExMessageDlg(this, question, mtConfirmation, mbYes | mbNo) != mrYes) return;
  std::vector<std::int32_t> ids;
  for (TOneNote *note : notes) ids.push_back(note->Id());
  TControlNotepad &controller = Controller();
  TNotesUpdate update;
  // Each note is looked up by id at its turn, so one that disappeared during the loop is passed
  // over.
  for (auto it = ids.rbegin(); it != ids.rend(); ++it)
    if (TOneNote *note = controller.Notes().FindById(*it)) controller.DeleteNote(*note, false);
}

void TFormNotepad::CreateDesk() {
  QString name;
  if (!ExInputQuery(this, QStringLiteral("Новый стол заметок"), QStringLiteral("Введите название"), name) ||
      name.isEmpty())
    return;
  TControlNotepad &controller = Controller();
  TNoteDesktop *desk = controller.Desks().AddDesk(controller.Desks().NewDeskId(), name);
  TWTTabBarItem *tab = nullptr;
  {
    // The new tab has no desk id until the next lines are done, so a selection caused by adding it
    // must not be acted on.
    ++tabChangeSuppress_;
    TScopeExit resume([this] { --tabChangeSuppress_; });
    tab = TabBar->AddTab(name);
    tab->Tag = desk->Id();
  }
  controller.SaveDesk(desk);
  // Done outside the suppressed block on purpose: this selection reaches TabSelected, which shows
  // the new desk. The tab carries its id and the desk is saved by then.
  TabBar->SetSelectedTab(tab);
}

void TFormNotepad::RenameDesk(std::int32_t id) {
  TNoteDesktop *desk = Controller().Desks().FindById(id);
  if (!desk) return;
  QString name = desk->Name();
  if (!ExInputQuery(this, QStringLiteral("Укажите новое название"), QStringLiteral("Введите название"), name))
    return;
  // Only the default desk may be given an empty name, which puts it back to its standard one. For
  // another desk an empty answer is treated like a cancel.
  const bool defaultRenamed = desk->IsDefault() && name != QString::fromUtf8(kDefaultDeskName);
  if (name.isEmpty() && !defaultRenamed) return;
  desk->SetName(name);
  Controller().SaveDesk(desk);
  // An emptied name of the default desk reads back as its standard name.
  if (desk->IsDefault() && name.isEmpty()) desk->SetName(QString::fromUtf8(kDefaultDeskName));
  if (TWTTabBarItem *tab = TabOfDesk(id)) tab->SetCaption(desk->Name());
}

void TFormNotepad::DeleteDesk(std::int32_t id) {
  TControlNotepad &controller = Controller();
  TNoteDesktop *desk = controller.Desks().FindById(id);
  if (!desk || desk->IsDefault()) return;
  if (controller.Notes().CountInDesk(id) > 0) {
    // The desk that cannot be deleted is brought to the front first, so the user sees the notes
    // the warning speaks of. The menu can be opened on a tab that is not the selected one.
    if (id != currentDesk_) ShowDesk(desk->ViewStyle(), desk);
    ExMessageDlg(this, QStringLiteral("Удалите или переместите заметки стола"), mtWarning, MsgButtons(mbOK));
    return;
  }
  if (ExMessageDlg(this, QStringLiteral("Удалить стол \"%1\"?").arg(desk->Name()), mtConfirmation,
                   mbYes | mbNo) != mrYes)
    return;
  // The window leaves the desk before it is removed, so currentDesk_ does not go on naming a desk
  // that no longer exists.
  if (id == currentDesk_) ShowDesk(controller.Desks().DefaultDesk().ViewStyle(), &controller.Desks().DefaultDesk());
  if (TWTTabBarItem *tab = TabOfDesk(id)) {
    // Deleting a tab can make the bar select another; the right desk is already shown, so that is
    // ignored.
    ++tabChangeSuppress_;
    TScopeExit resume([this] { --tabChangeSuppress_; });
    TabBar->DeleteItem(TabBar->IndexOf(tab));
  }
  controller.RemoveDesk(desk);
}

QString TFormNotepad::DesktopFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

// Returns the path of a PNG file with the picture for this colour, writing it when needed, or an
// empty string when there is none to offer.
QString TFormNotepad::NoteIconFile(int colour) {
  const QString name = QStringLiteral("ZZZ_NOTE_C%1").arg(colour);
  const QString path =
      AddTrailingBackslash(GetDataFolder()) + QStringLiteral("icons/") + name + ".png";
  QIcon icon;
  LoadResIcon(icon, name);
  const QList<QSize> sizes = icon.availableSizes();
  // Without a picture of its own to compare with, the program settles for a file already there.
  if (icon.isNull() || sizes.isEmpty()) return QFileInfo::exists(path) ? path : QString();
  // The file is kept while it shows the program's picture; one left by an earlier
  // version with other artwork is written anew, or its shortcuts would keep the old one.
  QByteArray png;
  QBuffer buffer(&png);
  if (!buffer.open(QIODevice::WriteOnly) || !icon.pixmap(sizes.last()).save(&buffer, "PNG"))
    return {};
  if (QFile existing(path); existing.open(QIODevice::ReadOnly) && existing.readAll() == png)
    return path;
  // QSaveFile writes to a temporary file and puts it in place at commit, so a failed write leaves
  // the old picture whole. The folder has to be made before the file is opened, which the order of
  // the conditions below ensures.
  QSaveFile file(path);
  if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !file.open(QIODevice::WriteOnly) ||
      file.write(png) != png.size() || !file.commit())
    return {};
  return path;
}

// Returns what CreateShortcut put into saved; the caller takes an empty string for failure. The
// shortcut starts the program with the note's id, so note 17 gets the argument -EDITNOTE="17".
QString TFormNotepad::CreateNoteShortcut(const TOneNote &note, const QString &linkPath,
                                         const QString &program) {
  const QFileInfo link(linkPath);
  // The desktop reads icons from files only: the note's picture is written out of the
  // program once, and the shortcut names that file (or the bare name when it could not be).
  const QString iconName = QStringLiteral("ZZZ_NOTE_C%1").arg(note.Colour());
  QString saved;
  CreateShortcut(program, link.absolutePath(), NoteIconFile(note.Colour()), iconName, link.fileName(),
                 QStringLiteral("-EDITNOTE=\"%1\"").arg(note.Id()), saved);
  return saved;
}

void TFormNotepad::CreateShortcutForFocused() {
  TOneNote *note = GetFocusedNote();
  if (!note) return;
  const QString proposed = DesktopFolder() + u'/' + MakeValidFileName(note->Name()) + QStringLiteral(".desktop");
  QString file;
  // When set, the hook answers in place of the dialog. An empty name from either means that the
  // user gave up, and nothing is created.
  if (ChooseShortcutFile) {
    file = ChooseShortcutFile(proposed);
  } else {
    QFileDialog dialog(this, QStringLiteral("Укажите имя ярлыка"), proposed,
                       QStringLiteral("Ярлык (*.desktop)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("desktop"));
    dialog.selectFile(proposed);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) file = dialog.selectedFiles().first();
  }
  if (file.isEmpty()) return;
  if (CreateNoteShortcut(*note, file, QCoreApplication::applicationFilePath()).isEmpty())
    ExMessageDlg(this, QStringLiteral("Не удалось создать ярлык \"%1\"").arg(file), mtError, MsgButtons(mbOK));
}

void TFormNotepad::PopupDeskMenu(const QPoint &pos) {
  // The menu is used again for each click, so what the last one left is undone first. Beside the
  // tabs only the item for a new desk remains visible.
  miRenameDesk->setVisible(false);
  miDelDesk->setVisible(false);
  miRenameDesk->setProperty("tag", 0);
  miDelDesk->setProperty("tag", 0);
  if (TWTTabBarItem *tab = TabBar->TabAtPos(pos.x(), pos.y())) {
    // OnEvent gets no position, so the tag carries the id of the clicked desk to RenameDesk and
    // DeleteDesk. The default desk can be renamed but not deleted.
    miRenameDesk->setProperty("tag", tab->Tag);
    miDelDesk->setProperty("tag", tab->Tag);
    miRenameDesk->setVisible(true);
    miDelDesk->setVisible(true);
    TNoteDesktop *desk = Controller().Desks().FindById(tab->Tag);
    if (desk && !desk->IsDefault()) {
      miDelDesk->setEnabled(true);
      miDelDesk->setText(QStringLiteral("Удалить \"%1\"").arg(desk->Name()));
    } else {
      miDelDesk->setEnabled(false);
      miDelDesk->setText(QStringLiteral("Удалить"));
    }
  }
  pMenuDesk->popup(TabBar->mapToGlobal(pos));
}

void TFormNotepad::PopupNoteMenu() {
  const TOneNote *note = GetFocusedNote();
  // Without a note each command of the menu is greyed; with one, the check mark goes to the colour
  // whose tag equals the note's.
  for (QAction *item : pMenuNote->actions()) {
    if (item->isSeparator()) continue;
    item->setEnabled(note != nullptr);
    if (item->objectName().contains(QLatin1String("miSetNoteColor")))
      item->setChecked(note && TagOf(item) == note->Colour());
  }
}

void TFormNotepad::PopupViewStyleMenu() {
  // The checkable items at this level are the four styles, so the test keeps the sort submenu and
  // the hidden grid item out of the comparison.
  for (QAction *item : pMenuViewStyle->actions())
    if (item->isCheckable()) item->setChecked(TagOf(item) == viewStyle_);
  miSortGroup->setTitle(IconStyle() ? QStringLiteral("Упорядочить по...") : QStringLiteral("Сортировать по..."));
}

void TFormNotepad::SortGroupPopup() {
  // In the icon styles sorting is a single arrangement and not a lasting state, so no column is
  // checked and the direction cannot be turned.
  const bool listed = !IconStyle();
  for (QAction *item : miSortGroup->actions())
    if (item->objectName().contains(QLatin1String("miSortBy")))
      item->setChecked(listed && TagOf(item) == sortColumn_);
  miSortDirection->setChecked(sortDirection_ == -1);
  miSortDirection->setEnabled(listed);
}

// The meeting point of buttons, menu items and keys. Senders are told apart by member pointer or
// by object name, and their tag is the argument. Controller() is asked first and throws without a
// controller, so no command goes further then.
void TFormNotepad::OnEvent(QObject *sender) {
  const QString name = sender->objectName();
  TControlNotepad &controller = Controller();
  if (sender == bCreate || name.startsWith(QLatin1String("mibCreate"))) {
    controller.CreateNote(TagOf(sender), currentDesk_);
  } else if (name == QLatin1String("miCreateTable") || name == QLatin1String("miCreateDesc")) {
    CreateDesk();
  } else if (sender == sbOpenNote || sender == miOpenNote) {
    OpenSelected();
  } else if (sender == sbDelNote || sender == miDelNote) {
    DeleteSelected();
  } else if (name.contains(QLatin1String("miSetNoteColor"))) {
    TOneNote *note = GetFocusedNote();
    if (note && note->Colour() != TagOf(sender)) {
      TNotesUpdate update;
      note->SetColour(TagOf(sender));
      // The colour is also written to a separate object under the note's id, if there is one;
      // without it the note alone changes.
      if (TOnlineObjInfo *colours = controller.ColoursObject())
        colours->Tags().WriteInt(QString::number(note->Id()), note->Colour());
    }
  } else if (name == QLatin1String("miLargeImages") || name == QLatin1String("miSmallImages") ||
             name == QLatin1String("miViewList") || name == QLatin1String("miReportMode")) {
    // A null desk keeps the current one and changes just its style.
    ShowDesk(static_cast<TViewStyle>(TagOf(sender)), nullptr);
  } else if (sender == miSortDirection) {
    SetSort(sortColumn_, -sortDirection_);
  } else if (name.contains(QLatin1String("miSortBy"))) {
    ColumnClick(TagOf(sender) - 1);
  } else if (sender == sbSearch) {
    OpenNoteSearch(&controller.Notes(), &controller.Desks());
  } else if (sender == miRenameDesk) {
    RenameDesk(TagOf(sender));
  } else if (sender == miDelDesk) {
    DeleteDesk(TagOf(sender));
  } else if (sender == miCreateOpenNoteShortCut) {
    CreateShortcutForFocused();
  }
}

// ---------------------------------------------------------------------------------------
// Keys and closing

void TFormNotepad::ListDoubleClick(const QPoint &pos, bool onItem) {
  // On a note the double click opens the whole selection, like the command. On empty space it
  // creates a note of colour 0 on the current desk and passes the clicked point for its place.
  if (onItem) {
    if (sbOpenNote->isEnabled()) OnEvent(sbOpenNote);
  } else {
    Controller().CreateNote(0, currentDesk_, pos, pos);
  }
}

bool TFormNotepad::eventFilter(QObject *watched, QEvent *event) {
  // Mouse events of the table arrive at its viewport, while key events arrive at the view itself,
  // hence the two different objects watched here.
  if (watched == LVReport->viewport() && event->type() == QEvent::MouseButtonDblClick) {
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() == Qt::LeftButton) {
      const QPoint pos = mouse->position().toPoint();
      const bool onItem = LVReport->indexAt(pos).isValid();
      GuardBoundary("TFormNotepad.LVNotesDblClick", [&] { ListDoubleClick(pos, onItem); }, this);
      return true;
    }
  }
  // Returning true keeps the view from using the key too, such as Space for changing the
  // selection. With nothing selected no command is set and the key goes on to the view.
  if ((watched == LVNotes || watched == LVReport) && event->type() == QEvent::KeyPress) {
    const auto *key = static_cast<QKeyEvent *>(event);
    QObject *command = nullptr;
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space) {
      if (sbOpenNote->isEnabled()) command = sbOpenNote;
    } else if (key->key() == Qt::Key_Delete) {
      if (sbDelNote->isEnabled()) command = sbDelNote;
    }
    if (command) {
      GuardBoundary("TFormNotepad.LVNotesKeyDown", [&] { OnEvent(command); }, this);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TFormNotepad::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  // The modifiers must be exactly Ctrl, so Ctrl+Shift+F goes on to the base class.
  if (event->key() == Qt::Key_F && event->modifiers() == Qt::ControlModifier) {
    GuardBoundary("TFormNotepad.OnEvent", [&] { OnEvent(sbSearch); }, this);
    return;
  }
  QWidget::keyPressEvent(event);
}

// A closed window is not kept for reuse. Its layout is saved unless the user has changed, and the
// deletion waits for the event loop, since the window is still handling this event.
void TFormNotepad::closeEvent(QCloseEvent *event) {
  if (!discarded_) SaveSettings();
  QWidget::closeEvent(event);
  hide();
  deleteLater();
}

// Shows the one notes window, creating it when there is none. A minimised window is restored and a
// hidden one shown; in each case it is then raised and made active.
void ShowNotepadWindow() {
  QPointer<TFormNotepad> &form = Instance();
  if (!form) {
    form = new TFormNotepad();
    form->show();
  } else if (form->isMinimized()) {
    form->showNormal();
  } else if (form->isHidden()) {
    form->show();
  }
  form->raise();
  form->activateWindow();
}

TFormNotepad *FormNotepad() {
  return Instance();
}

// Gives code that knows only the TNotepadWindow interface a way to open the window. The static
// object has no state and lives until the program ends, so the reference stays valid whether or
// not a window exists.
TNotepadWindow &NotepadWindow() {
  static class TWindow : public TNotepadWindow {
    void ShowNotepad() override { ShowNotepadWindow(); }
  } window;
  return window;
}
