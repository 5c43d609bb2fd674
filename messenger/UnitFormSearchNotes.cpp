/*
 * Searches the notes for a piece of text, in their names and then their contents, and lists the
 * matches with their desks so that they can be opened. The search runs on the GUI thread inside
 * the button's own click handler and pumps events between notes, so clicks, a close request and
 * changes to the notes can arrive in the middle of it; the flags searching_, stop_ and
 * closeAfterSearch_ carry those requests back into the loop. Result rows hold note ids, not notes,
 * and each use looks the note up again through the notes controller.
 */
#include "messenger/UnitFormSearchNotes.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QProgressBar>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

#include "controls/UnitFlatStyle.h"
#include "controls/UnitImageList.h"
#include "controls/UnitPosControls.h"
#include "controls/UnitResImages.h"
#include "controls/UnitSimple.h"
#include "controls/UnitWTButtons.h"
#include "controls/UnitWTPanels.h"
#include "core/UnitErrorGuard.h"
#include "core/UnitRtfTextExtract.h"
#include "core/base/UnitStrUtils.h"
#include "messenger/UnitControlNotepad.h"

namespace {

// The QPointer turns null by itself once the window is destroyed, which is how OpenNoteSearch
// knows that it has to build a new one.
QPointer<TFormSearchNotes> &Instance() {
  static QPointer<TFormSearchNotes> form;
  return form;
}

constexpr TColor kResultsColor = 0xF3FFFF;
constexpr int kNameColumn = 0;
constexpr int kDeskColumn = 1;

}  // namespace

// Both lists are kept as plain pointers and not freed here. Either may be null: Search then finds
// nothing, or the desk column gets no text.
TFormSearchNotes::TFormSearchNotes(TNoteList *notes, TNoteDeskTops *desks, QWidget *parent)
    : QDialog(parent), notes_(notes), desks_(desks) {
  setObjectName(QStringLiteral("FormSearchNotes"));
  setWindowTitle(QStringLiteral("Поиск по заметкам"));
  setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint | Qt::WindowTitleHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(365, 205);

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  pnlTop = new TBrdPanel(this);
  pnlTop->setObjectName(QStringLiteral("pnlTop"));
  pnlTop->setFixedHeight(33);
  eSearch = new TFSEdit(pnlTop);
  eSearch->setObjectName(QStringLiteral("eSearch"));
  eSearch->setGeometry(6, 6, 260, 21);
  btnSearch = new TWTButton(pnlTop);
  btnSearch->setObjectName(QStringLiteral("btnSearch"));
  btnSearch->setText(QStringLiteral("Поиск"));
  btnSearch->setGeometry(272, 5, 85, 23);
  layout->addWidget(pnlTop);

  pnlResult = new QWidget(this);
  pnlResult->setObjectName(QStringLiteral("pnlResult"));
  auto *resultLayout = new QVBoxLayout(pnlResult);
  resultLayout->setContentsMargins(0, 0, 0, 0);
  vtreeResults = new TExVSTree(pnlResult);
  vtreeResults->setObjectName(QStringLiteral("vtreeResults"));
  vtreeResults->AddColumn(QString(), 363);
  vtreeResults->AddColumn(QString(), 50);
  vtreeResults->header()->hide();
  vtreeResults->header()->setStretchLastSection(false);
  vtreeResults->setRootIsDecorated(false);
  vtreeResults->setSelectionBehavior(QAbstractItemView::SelectRows);
  vtreeResults->setSelectionMode(QAbstractItemView::ExtendedSelection);
  vtreeResults->setEditTriggers(QAbstractItemView::NoEditTriggers);
  QPalette palette = vtreeResults->palette();
  palette.setColor(QPalette::Base, ColorToQColor(kResultsColor));
  vtreeResults->setPalette(palette);
  resultLayout->addWidget(vtreeResults);
  layout->addWidget(pnlResult, 1);

  pnlProgress = new QWidget(this);
  pnlProgress->setObjectName(QStringLiteral("pnlProgress"));
  auto *progressLayout = new QVBoxLayout(pnlProgress);
  progressLayout->setContentsMargins(4, 2, 4, 2);
  progressSearch = new QProgressBar(pnlProgress);
  progressSearch->setObjectName(QStringLiteral("progressSearch"));
  progressSearch->setTextVisible(false);
  progressSearch->setFixedHeight(12);
  progressLayout->addWidget(progressSearch);
  pnlProgress->hide();
  layout->addWidget(pnlProgress);

  pnlControl = new TBrdPanel(this);
  pnlControl->setObjectName(QStringLiteral("pnlControl"));
  pnlControl->setFixedHeight(35);
  bOk = new TWTButton(pnlControl);
  bOk->setObjectName(QStringLiteral("bOk"));
  bOk->setText(QStringLiteral("Выбрать"));
  // The x of 0 is provisional for both buttons; CenterControlsInRow spreads them at the end of the
  // constructor and after every resize.
  bOk->setGeometry(0, 6, 85, 23);
  bCancel = new TWTButton(pnlControl);
  bCancel->setObjectName(QStringLiteral("bCancel"));
  bCancel->setText(QStringLiteral("Закрыть"));
  bCancel->setGeometry(0, 6, 85, 23);
  layout->addWidget(pnlControl);

  // Paired with ReleaseResourceImages in the destructor through holdsImages_. The images are
  // acquired before the tree is handed the list.
  AcquireResourceImages();
  holdsImages_ = true;
  vtreeResults->SetImages(GetResImageList());

  // Text is fetched from the live note whenever the tree asks, so a renamed note shows its new
  // name without another search, and a row whose note is gone leaves the text untouched.
  vtreeResults->OnGetText = [this](TExVSTree *, PVirtualNode node, int column, TVSTTextType,
                                   QString &text) {
    TOneNote *note = NoteOf(node);
    if (!note) return;
    if (column == kNameColumn) {
      text = note->Name();
    } else if (column == kDeskColumn && desks_) {
      if (TNoteDesktop *desk = desks_->FindById(note->Desk())) text = desk->Name();
    }
  };
  vtreeResults->OnGetImageIndex = [this](TExVSTree *, PVirtualNode node, int column, int &image) {
    TOneNote *note = NoteOf(node);
    // The picture name is built from the note's colour number: colour 3 gives ZZZ_NOTE_C3.
    if (note && column == kNameColumn)
      image = GetResIconIndex(QStringLiteral("ZZZ_NOTE_C%1").arg(note->Colour()));
  };

  connect(btnSearch, &QPushButton::clicked, this,
          [this] { GuardBoundary("TFormSearchNotes.btnSearchClick", [&] { btnSearchClick(); }, this); });
  // Closes the window only when a note was really opened; a double click on a row opens the note
  // and leaves the window up.
  connect(bOk, &QPushButton::clicked, this, [this] {
    GuardBoundary("TFormSearchNotes.bOkClick", [&] {
      if (OpenChosen()) close();
    }, this);
  });
  connect(bCancel, &QPushButton::clicked, this, &QWidget::close);
  connect(vtreeResults, &QAbstractItemView::doubleClicked, this, [this] {
    GuardBoundary("TFormSearchNotes.vtreeResultsDblClick", [&] { OpenChosen(); }, this);
  });
  connect(vtreeResults->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this] { UpdateOk(); });
  connect(vtreeResults->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { UpdateOk(); });
  // FitColumns measures only the rows in view, so scrolling changes what the columns need.
  connect(vtreeResults->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { FitColumns(); });
  eSearch->installEventFilter(this);
  vtreeResults->installEventFilter(this);

  PlaceTopRow();
  CenterControlsInRow(10, {bOk, bCancel});
  UpdateOk();
}

TFormSearchNotes::~TFormSearchNotes() {
  if (holdsImages_) ReleaseResourceImages();
}

// The edit's left offset serves as the margin everywhere. With a panel 365 wide and a margin of 6,
// the button moves to 365 - 85 - 6 = 274 and the edit becomes 274 - 12 = 262 wide, which leaves a
// gap of 6 between them. The edit never gets narrower than 20.
void TFormSearchNotes::PlaceTopRow() {
  const int margin = eSearch->x();
  btnSearch->move(pnlTop->width() - btnSearch->width() - margin, btnSearch->y());
  eSearch->resize(std::max(20, btnSearch->x() - 2 * margin), eSearch->height());
}

// Resolves a row to its note by the id its Data points at. Returns null for no node, no
// controller, a deleted note or one whose state is 5 or higher, so callers must check the result
// even for a row that is still listed.
TOneNote *TFormSearchNotes::NoteOf(TVirtualNode *node) const {
  if (!node || !node->Data || !ControlNotepad()) return nullptr;
  TOneNote *note = ControlNotepad()->Notes().FindById(*static_cast<const std::int32_t *>(node->Data));
  return note && note->State() < 5 ? note : nullptr;
}

QList<TOneNote *> TFormSearchNotes::Results() const {
  QList<TOneNote *> notes;
  for (PVirtualNode node = vtreeResults->GetFirst(); node; node = vtreeResults->GetNext(node))
    if (TOneNote *note = NoteOf(node)) notes << note;
  return notes;
}

// The same button starts and stops. A second click arrives through processEvents while the first
// call is still on the stack, so it only sets stop_ and leaves the running loop to notice it.
void TFormSearchNotes::btnSearchClick() {
  if (searching_) {
    stop_ = true;
    return;
  }
  // Must be set before the events are processed, or a click delivered there would start a second
  // search inside this one.
  searching_ = true;
  btnSearch->setText(QStringLiteral("Стоп"));
  QCoreApplication::processEvents();
  {
    // A scope guard, so the caption and flags are restored even when Search throws.
    TScopeExit reset([this] { ResetSearchButton(); });
    Search();
  }
  UpdateOk();
  // ResetSearchButton leaves closeAfterSearch_ alone, so a close requested during the search is
  // still known here, when Search no longer uses the window.
  if (closeAfterSearch_) deleteLater();
}

void TFormSearchNotes::ResetSearchButton() {
  searching_ = false;
  stop_ = false;
  btnSearch->setText(QStringLiteral("Поиск"));
}

// The query must already be lower-cased and not empty, since every text contains the empty string.
// The name is tried first, which spares loading the content when it matches.
bool TFormSearchNotes::Matches(TOneNote *note, const QString &query) const {
  // Lower-casing by the locale's rules, so that Cyrillic capitals find small letters.
  const QLocale locale;
  if (locale.toLower(note->Name()).contains(query)) return true;
  int contentType = -1;
  QByteArray content;
  if (!ControlNotepad() || !ControlNotepad()->LoadNoteContent(note->Id(), contentType, content))
    return false;
  QString text;
  // Type 0 is RTF, reduced to its text before the comparison so that control words don't match;
  // type 1 is plain text in code page 1251. A note of another type can be found only by its name.
  if (contentType == 0) {
    text = ExtractRtfText(AnsiToWide1251(content));
  } else if (contentType == 1) {
    text = AnsiToWide1251(content);
  } else {
    return false;
  }
  return locale.toLower(text).contains(query);
}

void TFormSearchNotes::Search() {
  const QString query = QLocale().toLower(eSearch->text());
  // An empty query returns before anything is cleared, so the previous results stay listed.
  if (query.isEmpty() || !notes_) return;
  // Stop or close may already have been requested while btnSearchClick processed events.
  if (stop_) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  TScopeExit cursor([] { QApplication::restoreOverrideCursor(); });
  // The rows go before the ids, because each node's Data points into found_.
  vtreeResults->Clear();
  found_.clear();
  // The maximum is at least 1, because a QProgressBar with the range 0 to 0 shows a busy indicator
  // instead of progress.
  progressSearch->setRange(0, std::max(1, notes_->Count()));
  progressSearch->setValue(0);
  pnlProgress->show();
  // The list may change while events are processed between notes (a note deleted, the
  // user's notes cleared): it is read by index and its length asked again every time.
  for (int i = 0; i < notes_->Count(); ++i) {
    if (OnNextNote) OnNextNote(i);
    QCoreApplication::processEvents();
    if (stop_ || closeAfterSearch_) break;
    // The loop condition was checked before the events ran. With 3 notes and i at 2, deleting one
    // in between leaves a count of 2, and index 2 no longer exists.
    if (i >= notes_->Count()) break;
    TOneNote *note = notes_->GetNote(i);
    const int state = note->State();
    if (state != 0 && state != 5 && state != 6 && Matches(note, query)) {
      found_.push_back(note->Id());
      // The node keeps the address of the id inside found_, so elements already stored there must
      // not move while rows exist.
      vtreeResults->AddChild(nullptr, &found_.back());
    }
    progressSearch->setValue(i + 1);
  }
  progressSearch->setValue(progressSearch->maximum());
  pnlProgress->hide();
  FitColumns();
}

// The focused row wins over the selection. If it has no live note, the first selected row that has
// one is taken.
TOneNote *TFormSearchNotes::ChosenNote() const {
  if (TOneNote *focused = NoteOf(vtreeResults->FocusedNode())) return focused;
  const QModelIndexList selected = vtreeResults->selectionModel()->selectedRows();
  for (const QModelIndex &index : selected)
    if (TOneNote *note = NoteOf(vtreeResults->Nodes()->NodeOf(index))) return note;
  return nullptr;
}

bool TFormSearchNotes::OpenChosen() {
  TOneNote *note = ChosenNote();
  if (!note) return false;
  OpenNoteById(note->Id(), false);
  return true;
}

// Goes by rows and not by live notes: the button can be enabled for a row whose note has since
// gone, in which case OpenChosen returns false and the window stays open.
void TFormSearchNotes::UpdateOk() {
  bOk->setEnabled(vtreeResults->FocusedNode() != nullptr ||
                  vtreeResults->selectionModel()->hasSelection());
}

// Shares the viewport's width among the columns that aren't fixed, according to the texts now in
// view. The fitting_ flag stops re-entry, since changing widths can itself cause scrolling or
// resizing that leads back here.
void TFormSearchNotes::FitColumns() {
  if (fitting_ || !vtreeResults) return;
  fitting_ = true;
  TScopeExit done([this] { fitting_ = false; });
  int remaining = vtreeResults->viewport()->width();
  std::vector<int> columns;
  for (int column : vtreeResults->VisibleColumns()) {
    if (vtreeResults->header()->sectionResizeMode(column) == QHeaderView::Fixed) {
      remaining -= vtreeResults->ColumnWidth(column);
    } else {
      columns.push_back(column);
    }
  }
  const QFontMetrics metrics(vtreeResults->font());
  const QRect visible = vtreeResults->viewport()->rect();
  std::vector<int> needs;
  int total = 0;
  for (int column : columns) {
    int widest = 0;
    for (PVirtualNode node = vtreeResults->GetFirst(); node; node = vtreeResults->GetNext(node)) {
      const QRect row = vtreeResults->visualRect(vtreeResults->Nodes()->IndexOf(node, column));
      // Rows outside the viewport don't count, so one long name further down doesn't squeeze the
      // desk column.
      if (!row.intersects(visible)) continue;
      widest = std::max(widest, metrics.horizontalAdvance(vtreeResults->Text(node, column)));
    }
    int need = widest + vtreeResults->Margin + vtreeResults->TextMargin;
    if (column == kNameColumn && vtreeResults->Images())
      need += vtreeResults->Images()->Width() + 2;
    needs.push_back(need);
    total += need;
  }
  if (columns.empty()) return;
  // Too little room: every column shrinks in proportion. Needs of 300 and 100 in a width of 200
  // give 300 * 200 / 401, rounded to 150, and 100 * 200 / 401, rounded to 50.
  if (total > remaining) {
    for (std::size_t i = 0; i < columns.size(); ++i)
      vtreeResults->SetColumnWidth(
          columns[i], static_cast<int>(std::lround(double(needs[i]) * remaining / (total + 1))));
  } else {
    // Enough room: the column with the largest need takes all the surplus, the first one on a tie.
    // Needs of 200 and 60 in a width of 363 give 200 + 363 - 260 = 303 and 60.
    std::size_t widest = 0;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      vtreeResults->SetColumnWidth(columns[i], needs[i]);
      if (needs[i] > needs[widest]) widest = i;
    }
    vtreeResults->SetColumnWidth(columns[widest], needs[widest] + remaining - total);
  }
}

void TFormSearchNotes::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  FitColumns();
}

void TFormSearchNotes::resizeEvent(QResizeEvent *event) {
  QDialog::resizeEvent(event);
  PlaceTopRow();
  CenterControlsInRow(10, {bOk, bCancel});
  FitColumns();
}

void TFormSearchNotes::changeEvent(QEvent *event) {
  QDialog::changeEvent(event);
  // Each time the window becomes active, typing goes to the search line, whatever had the focus
  // before.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) eSearch->setFocus();
}

// Without a running search the window is freed through deleteLater, so the next OpenNoteSearch
// starts with a fresh one.
void TFormSearchNotes::closeEvent(QCloseEvent *event) {
  // A search in progress runs inside this window's own handler: it is told to stop and
  // frees the window once it has returned.
  if (searching_) {
    stop_ = true;
    closeAfterSearch_ = true;
    hide();
    event->accept();
    return;
  }
  QDialog::closeEvent(event);
  deleteLater();
}

void TFormSearchNotes::keyPressEvent(QKeyEvent *event) {
  // Escape goes through close(), so that closeEvent can stop a running search; QDialog's own
  // handling would call reject().
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QDialog::keyPressEvent(event);
}

bool TFormSearchNotes::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
  const auto *key = static_cast<QKeyEvent *>(event);
  if (watched == eSearch) {
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      // Goes through the button, so Enter during a search stops it just as a click does. Returning
      // true keeps the key from QDialog, which would use Enter to press a default button.
      btnSearch->click();
      return true;
    }
    // Down enters the list at its first row, which is both focused and selected.
    if (key->key() == Qt::Key_Down && vtreeResults->RootNodeCount() > 0) {
      vtreeResults->SetFocusedNode(vtreeResults->GetFirst());
      vtreeResults->selectionModel()->select(vtreeResults->Nodes()->IndexOf(vtreeResults->GetFirst()),
                                             QItemSelectionModel::ClearAndSelect |
                                                 QItemSelectionModel::Rows);
      vtreeResults->setFocus();
      return true;
    }
  } else if (watched == vtreeResults) {
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      // Opens the focused row's note only, without falling back to the selection as ChosenNote
      // does, and keeps the window open.
      GuardBoundary("TFormSearchNotes.vtreeResultsKeyDown", [&] {
        if (TOneNote *note = NoteOf(vtreeResults->FocusedNode())) OpenNoteById(note->Id(), false);
      }, this);
      return true;
    }
    // Up on the first row leads back to the search line. In an empty list both nodes are null and
    // compare equal, so it works there too.
    if (key->key() == Qt::Key_Up && vtreeResults->FocusedNode() == vtreeResults->GetFirst()) {
      eSearch->setFocus();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// The two lists are used only when a window is created; one that already exists keeps those it was
// built with and is just brought to the front.
TFormSearchNotes *OpenNoteSearch(TNoteList *notes, TNoteDeskTops *desks) {
  QPointer<TFormSearchNotes> &form = Instance();
  if (!form) {
    form = new TFormSearchNotes(notes, desks);
    // closeEvent decides when the window is freed, so Qt must not delete it on close by itself.
    form->setAttribute(Qt::WA_DeleteOnClose, false);
  }
  if (form->isMinimized()) {
    form->showNormal();
  } else if (form->isHidden()) {
    form->show();
  }
  form->raise();
  form->activateWindow();
  form->UpdateOk();
  form->FitColumns();
  return form;
}

// Null while no search window exists.
TFormSearchNotes *FormSearchNotes() {
  return Instance();
}
