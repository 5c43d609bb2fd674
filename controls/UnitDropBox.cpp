/*
 * Joins a caption panel and a flat button into a chooser whose list drops down. A press on either
 * one leads to DropDown, which hands a new list to the drop-down form and fills and sizes it in
 * the set-up callback. A click on a row goes through ListClicked to SetItemIndex, which stores the
 * index, shows its text and reports the change before the form is closed. list_ and form_ are
 * guarded pointers that turn null when their objects go.
 */
#include "controls/UnitDropBox.h"

#include <QCoreApplication>
#include <QListWidget>
#include <QMouseEvent>

#include "controls/UnitBaseFormDropDown.h"
#include "controls/UnitFlatStyle.h"
#include "controls/UnitWTSpeedButton.h"

TDropDownBox::TDropDownBox(QWidget *Parent)
    : QWidget(Parent), panel_(new TFSPanel(this)), button_(new TWTSpeedButton(this)) {
  resize(80, 20);
  panel_->SetParentColor(false);
  panel_->SetColor(clWindow);
  panel_->SetAlignment(taLeftJustify);
  panel_->installEventFilter(this);
  button_->SetFlat(true);
  button_->SetGroupIndex(1);
  button_->SetAllowAllUp(true);
  button_->SetShowDropArrow(true);
  button_->setCursor(Qt::ArrowCursor);
  button_->OnClick = [this](QObject *) { DropDown(); };
  // itemIndex_ starts at 0, so this counts as a change and puts the empty text on the panel;
  // OnChange is not set yet, so nobody is told.
  SetItemIndex(-1);
}

TDropDownBox::~TDropDownBox() {
  delete form_.data();
}

QListWidget *TDropDownBox::List() const {
  return list_;
}
TFormDropDown *TDropDownBox::DropDownForm() const {
  return form_;
}

void TDropDownBox::resizeEvent(QResizeEvent *Event) {
  QWidget::resizeEvent(Event);
  // The button takes 20 pixels at the right and the panel the rest: at the initial width of 80 the
  // panel gets 60.
  button_->setGeometry(width() - 20, 0, 20, height());
  panel_->setGeometry(0, 0, width() - 20, height());
}

void TDropDownBox::ShowText(const QString &Text, TColor Color) {
  QPalette pal = panel_->palette();
  pal.setColor(QPalette::WindowText, ColorToQColor(Color));
  panel_->setPalette(pal);
  panel_->SetCaption(QStringLiteral(" ") + Text);
}

void TDropDownBox::SetItemIndex(int Index) {
  if (Index == itemIndex_) return;
  // Beyond the entries nothing is chosen; the change is reported once.
  if (Index >= items_.size()) Index = -1;
  // Stored before the text is shown and OnChange runs, so a handler that asks ItemIndex gets the
  // new choice.
  itemIndex_ = Index;
  if (Index < 0)
    ShowText(emptyText_, emptyTextColor_);
  else
    ShowText(items_[Index], QColorToColor(palette().color(QPalette::WindowText)));
  if (OnChange) OnChange(this);
}

void TDropDownBox::SetEmptyText(const QString &Text) {
  if (emptyText_ == Text) return;
  emptyText_ = Text;
  if (itemIndex_ < 0) ShowText(emptyText_, emptyTextColor_);
}

void TDropDownBox::DropDown() {
  if (!CanOpenDropDown(button_)) return;
  auto *list = new QListWidget(this);
  list_ = list;
  form_ = ShowDropDownForm(
      nullptr, button_, list,
      [this, list](QObject *) {
        list->setMouseTracking(true);
        list->setFrameStyle(QFrame::Box | QFrame::Plain);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->addItems(items_);
        const int ih = list->count() > 0 ? list->sizeHintForRow(0) : list->fontMetrics().height();
        // The height has room for all rows plus one frame pixel above and below, so no scroll bars
        // are needed: 3 rows of 18 give 56.
        list->resize(width(), list->count() * ih + 2);
        list->setCurrentRow(itemIndex_);
        // A scroll area gets its mouse moves on the viewport, so the filter goes there and not on
        // the list.
        list->viewport()->installEventFilter(this);
        connect(list, &QListWidget::itemClicked, this, [this] { ListClicked(); });
      },
      0);
}

void TDropDownBox::ListClicked() {
  if (!list_) return;
  SetItemIndex(list_->currentRow());
  CloseParentForm(list_, mrOk);
}

bool TDropDownBox::eventFilter(QObject *Watched, QEvent *Event) {
  // Only mouse moves are looked at: the list also reports its own destruction here.
  if (Event->type() == QEvent::MouseMove && list_ && Watched == list_->viewport()) {
    const QModelIndex at = list_->indexAt(static_cast<QMouseEvent *>(Event)->position().toPoint());
    if (at.isValid())
      list_->setCurrentRow(at.row());
    else
      list_->clearSelection();
  }
  if (Watched == panel_ && Event->type() == QEvent::MouseButtonPress) {
    if (form_) {
      // While the list is open a press on the panel works as one on the button: it
      // closes the list and the click that follows does not reopen it.
      const QPoint c = button_->rect().center();
      QMouseEvent press(QEvent::MouseButtonPress, c, button_->mapToGlobal(c), Qt::LeftButton,
                        Qt::LeftButton, Qt::NoModifier);
      // sendEvent returns after the button has handled the event, so both events can live on the
      // stack.
      QCoreApplication::sendEvent(button_, &press);
      QMouseEvent release(QEvent::MouseButtonRelease, c, button_->mapToGlobal(c), Qt::LeftButton,
                          Qt::NoButton, Qt::NoModifier);
      QCoreApplication::sendEvent(button_, &release);
    } else if (static_cast<QMouseEvent *>(Event)->button() == Qt::LeftButton) {
      DropDown();
    }
    // The panel itself does not see the press, whichever mouse button made it.
    return true;
  }
  return QWidget::eventFilter(Watched, Event);
}
