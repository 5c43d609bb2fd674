/*
 * Lists the entries of a filter library in a tree and lets the user rename, delete, open, move and
 * sort them. Buttons and tree signals lead to methods that change the library, not the tree; the
 * library's OnChange then calls Refresh, which rebuilds all rows. Since tree items do not survive
 * this, positions are passed around as indexes, and a row's index is taken to be its index in the
 * library. The filling_ flag keeps a rebuild from being read as a rename by the user.
 */
#include "terminal/widgets/UnitFrameLibrary.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QPixmap>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "controls/UnitImageList.h"
#include "controls/UnitResImages.h"
#include "controls/UnitWTSpeedButton.h"
#include "core/UnitErrorGuard.h"
#include "core/widgets/UnitExDialogs.h"
#include "terminal/UnitLibraryFilters.h"

namespace {

TSpeedButton *Button(QWidget *bar, const QString &caption, const QString &hint) {
  // The base speed button paints nothing: the tool bar's buttons are the drawn kind.
  auto *button = new TWTSpeedButton(bar);
  button->SetFlat(true);
  if (!caption.isEmpty()) button->SetCaption(caption);
  button->setToolTip(hint.isEmpty() ? caption : hint);
  // The buttons of the form's tool bar: 19 high, as wide as their caption.
  button->setFixedSize(std::max(23, button->fontMetrics().horizontalAdvance(caption) + 12), 19);
  bar->layout()->addWidget(button);
  return button;
}

void Separator(QWidget *bar) {
  auto *separator = new QWidget(bar);
  separator->setFixedWidth(8);
  bar->layout()->addWidget(separator);
}

}  // namespace

TFrameLibrary::TFrameLibrary(QWidget *parent) : QWidget(parent) {
  // The address makes the name differ between frames that exist at the same time.
  setObjectName(QStringLiteral("FrameGroupFilters%1").arg(quintptr(this)));
  resize(443, 277);
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  ToolBar1 = new QWidget(this);
  auto *bar = new QHBoxLayout(ToolBar1);
  bar->setContentsMargins(0, 0, 0, 0);
  bar->setSpacing(1);
  outer->addWidget(ToolBar1);
  tbChangeName = Button(ToolBar1, QStringLiteral("Переименовать"), {});
  tbDel = Button(ToolBar1, QStringLiteral("Удалить"), {});
  tbApply = Button(ToolBar1, QStringLiteral("Открыть"), {});
  Separator(ToolBar1);
  sbMoveUp = Button(ToolBar1, QStringLiteral("▲"), QStringLiteral("Переместить на одну позицию вверх"));
  sbMoveDown = Button(ToolBar1, QStringLiteral("▼"), QStringLiteral("Переместить на одну позицию вниз"));
  sbSortAlphabetical = Button(ToolBar1, QStringLiteral("А-Я"), QStringLiteral("Отсортировать по алфавиту"));
  Separator(ToolBar1);
  tbHelp = Button(ToolBar1, QStringLiteral("Справка"), {});
  bar->addStretch(1);
  Panel1 = new QWidget(this);
  auto *panel = new QVBoxLayout(Panel1);
  panel->setContentsMargins(4, 4, 4, 4);
  outer->addWidget(Panel1, 1);
  TreeLib = new QTreeWidget(Panel1);
  TreeLib->setHeaderHidden(true);
  TreeLib->setRootIsDecorated(false);
  TreeLib->setFrameShape(QFrame::Box);
  // A double click is left out of the triggers because it opens the entry.
  TreeLib->setEditTriggers(QAbstractItemView::EditKeyPressed);
  panel->addWidget(TreeLib);

  for (TSpeedButton *button : {tbChangeName, tbDel, tbApply})
    button->OnClick = [this](QObject *sender) { tbOnBtnClick(sender); };
  sbMoveUp->OnClick = [this](QObject *) { sbMoveUpClick(); };
  sbMoveDown->OnClick = [this](QObject *) { sbMoveDownClick(); };
  sbSortAlphabetical->OnClick = [this](QObject *) { sbSortAlphabeticalClick(); };
  tbHelp->OnClick = [this](QObject *) { tbHelpClick(); };
  connect(TreeLib, &QTreeWidget::currentItemChanged, this, [this] { UpdateButtons(); });
  connect(TreeLib, &QTreeWidget::itemDoubleClicked, this,
          [this] { GuardBoundary("TFrameLibrary.TreeLibDblClick", [this] { TreeLibDblClick(); }); });
  // After the edit has ended: renaming rebuilds the rows, the edited one included.
  connect(
      TreeLib, &QTreeWidget::itemChanged, this,
      [this](QTreeWidgetItem *item) {
        // Setting flags and icons on new rows also raises itemChanged.
        if (filling_) return;
        // Index and text are taken now, since the item may be gone by the time the queued call
        // runs.
        const int index = TreeLib->indexOfTopLevelItem(item);
        const QString text = item->text(0);
        QMetaObject::invokeMethod(
            this,
            [this, index, text] {
              GuardBoundary("TFrameLibrary.TreeLibNewText", [&] { TreeLibNewText(index, text); });
            },
            Qt::QueuedConnection);
      });

  Ask = [this](const QString &question) {
    return ExMessageDlg(this, question, mtConfirmation, mbYes | mbNo) == mrYes;
  };
  Tell = [this](const QString &text) { ExMessageDlg(this, text, mtWarning, MsgButtons(mbOK)); };
  // The picture of the window kind the set was saved from.
  KindIcon = [](std::uint8_t viewKind) {
    TImageList *images = GetResImageList();
    const int index = GetResImageIndex(QStringLiteral("TERMINAL_CHILDFORMS"), viewKind);
    return images && index >= 0 ? QIcon(QPixmap::fromImage(images->Image(index))) : QIcon();
  };
  OnApply = [](TLibFilter *item) {
    // An entry whose MenuItem is empty or no QAction is passed over without effect.
    if (auto *action = qobject_cast<QAction *>(item->MenuItem.get())) action->trigger();
  };
  UpdateButtons();
}

TFrameLibrary::~TFrameLibrary() {
  // The library's OnChange captures this frame and must not outlive it.
  SetLibrary(nullptr);
}

// A library has a single OnChange, and this frame takes it over. The old library is released
// before the new one is stored, so it can no longer refresh a frame that shows something else.
// Null is allowed and leaves an empty list.
void TFrameLibrary::SetLibrary(TLibraryFilters *library) {
  if (library_) library_->OnChange = nullptr;
  library_ = library;
  if (library_) library_->OnChange = [this] { Refresh(); };
  Refresh();
}

void TFrameLibrary::Refresh() {
  // The place is remembered as a number because clear destroys the current item.
  const int focused = FocusedIndex();
  filling_ = true;
  {
    // Resets the flag even if filling throws; left set, it would make the frame ignore later
    // renames.
    TScopeExit done([this] { filling_ = false; });
    TreeLib->clear();
    for (int i = 0; library_ && i < library_->Count(); ++i) {
      const TLibFilter *item = library_->Items(i);
      auto *row = new QTreeWidgetItem(TreeLib, {item->Caption});
      row->setFlags(row->flags() | Qt::ItemIsEditable);
      if (KindIcon) row->setIcon(0, KindIcon(item->ViewKind));
    }
  }
  // If the last of five rows was focused and one is gone, min(4, 3) focuses the new last row. An
  // emptied list gives -1, which FocusIndex turns into no current row.
  if (focused >= 0) FocusIndex(std::min(focused, TreeLib->topLevelItemCount() - 1));
  UpdateButtons();
}

int TFrameLibrary::FocusedIndex() const {
  return TreeLib->currentItem() ? TreeLib->indexOfTopLevelItem(TreeLib->currentItem()) : -1;
}

void TFrameLibrary::FocusIndex(int index) {
  QTreeWidgetItem *item = TreeLib->topLevelItem(index);
  TreeLib->setCurrentItem(item);
  if (item) TreeLib->scrollToItem(item);
}

void TFrameLibrary::UpdateButtons() {
  const bool focused = FocusedIndex() >= 0;
  for (TSpeedButton *button : {tbChangeName, tbDel, tbApply}) button->setEnabled(focused);
}

void TFrameLibrary::tbOnBtnClick(QObject *sender) {
  const int index = FocusedIndex();
  if (!library_ || index < 0 || index >= library_->Count()) return;
  if (sender == tbDel) {
    // Focus moves up beforehand, as the last row has no successor to take its place.
    if (index == library_->Count() - 1 && index > 0) FocusIndex(index - 1);
    library_->Delete(index);
  } else if (sender == tbApply) {
    TLibFilter *item = library_->Items(index);
    // The entry is applied before OnClose is called, while the pointer is still known to be good.
    if (OnApply) OnApply(item);
    if (OnClose) OnClose();
  } else if (sender == tbChangeName) {
    TreeLib->editItem(TreeLib->topLevelItem(index));
  }
}

void TFrameLibrary::TreeLibDblClick() {
  tbOnBtnClick(tbApply);
}

// Runs from the event queue, so the index is checked again. The tree already displays the typed
// text at this point, which is why each refused or unchanged name goes through Refresh to bring
// the stored caption back.
void TFrameLibrary::TreeLibNewText(int index, const QString &text) {
  if (!library_ || index < 0 || index >= library_->Count()) return;
  TLibFilter *item = library_->Items(index);
  const QString caption = text.trimmed();
  if (caption.isEmpty()) {
    if (Tell) Tell(QString::fromUtf8(kLibraryEmptyNameText));
    Refresh();  // the old caption back
    return;
  }
  TLibFilter *other = library_->FindByCaption(caption);
  // The name found belongs to the entry itself, for example when only spaces were added around it,
  // so there is nothing to overwrite.
  if (other == item) {
    Refresh();
    return;
  }
  // Without an Ask handler a name already taken counts as refused.
  if (other && !(Ask && Ask(QString::fromUtf8(kLibraryOverwriteText).arg(caption)))) {
    Refresh();
    return;
  }
  library_->Rename(caption, item);
  // The index is looked up anew because renaming may have changed the entry's position.
  FocusIndex(library_->IndexOf(item));
}

// Refuses a step beyond either end: with three entries, moving index 2 by 1 gives 3 and nothing
// happens. The focus is set afterwards because Refresh keeps the old position, where a neighbour
// now stands, and repeated clicks should carry the same entry on.
void TFrameLibrary::Move(int by) {
  const int index = FocusedIndex();
  if (!library_ || index < 0 || index + by < 0 || index + by >= library_->Count()) return;
  GuardBoundary("TFrameLibrary.Move", [&] {
    library_->Move(index, index + by);
    FocusIndex(index + by);
  });
}

void TFrameLibrary::sbMoveUpClick() {
  Move(-1);
}

void TFrameLibrary::sbMoveDownClick() {
  Move(1);
}

void TFrameLibrary::sbSortAlphabeticalClick() {
  if (library_ && library_->Count() > 0) library_->Sort();
}

void TFrameLibrary::tbHelpClick() {
  if (OnHelp) OnHelp(QString::fromUtf8(kLibraryHelpTopic));
}
