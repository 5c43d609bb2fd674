/*
 * Lets the user tick forums in a drop-down and writes the ticks into the subscription object.
 * ShowForumSubscription creates the frame and has Fill run from the drop-down's callback; each row
 * carries its forum's id, which BOkClick reads back with the row's tick. Either button ends in
 * CloseParentForm, and only OK writes.
 */
#include "forums/widgets/UnitFrameBoardSubscription.h"

#include "catalogs/UnitCatalogForums.h"
#include "connection/UnitOnlineObjContainer.h"
#include "controls/UnitBaseFormDropDown.h"
#include "core/widgets/UnitHelpHandler.h"
#include "forums/UnitForumController.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kForumRole = Qt::UserRole;

}  // namespace

TForumSubscriberFrame::TForumSubscriberFrame(TForumController &controller, QWidget *parent)
    : QWidget(parent), controller_(controller) {
  setObjectName(QStringLiteral("ForumSubscriberFrame"));
  SetHelpContext(this, RegisterHelpTopic(QStringLiteral("::/007_Forum_connection.htm")));
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(
      new QLabel(QStringLiteral("Отметьте форумы, на которые вы хотели бы подписаться"), this));
  vtForums = new QTreeWidget(this);
  vtForums->setObjectName(QStringLiteral("vtForums"));
  vtForums->setHeaderLabels({QStringLiteral("Форум"), QStringLiteral("Описание")});
  vtForums->setRootIsDecorated(false);
  layout->addWidget(vtForums, 1);
  auto *buttons = new QHBoxLayout;
  buttons->setSpacing(6);
  BOk = new QPushButton(QStringLiteral("OK"), this);
  BCancel = new QPushButton(QStringLiteral("Отмена"), this);
  buttons->addStretch();
  buttons->addWidget(BOk);
  buttons->addWidget(BCancel);
  buttons->addStretch();
  layout->addLayout(buttons);
  connect(BOk, &QPushButton::clicked, this, [this] { BOkClick(); });
  connect(BCancel, &QPushButton::clicked, this, [this] { BCancelClick(); });
  // A click anywhere on the row ticks it, its caption too; the box ticks itself, which the
  // row tells by its state having changed since the press.
  connect(vtForums, &QTreeWidget::itemPressed, this, [this](QTreeWidgetItem *item) {
    // The state is noted at the press because the box has already changed by the time of the
    // click. Unchecked at the press and checked at the click means that the box did the work;
    // equal states mean that the click fell beside it, and the row is toggled here.
    pressed_ = item;
    pressedState_ = item ? item->checkState(0) : Qt::Unchecked;
  });
  connect(vtForums, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
    if (item && item == pressed_ && item->checkState(0) == pressedState_)
      item->setCheckState(0, item->checkState(0) == Qt::Unchecked ? Qt::Checked : Qt::Unchecked);
    // The press is used up, so a later click without its own press on the same row toggles
    // nothing.
    pressed_ = nullptr;
  });
}

void TForumSubscriberFrame::Fill() {
  // The rows are about to be deleted, and the remembered press must not point to one of them.
  pressed_ = nullptr;
  vtForums->clear();
  TOnlineObjInfo *object = controller_.SubscriptionObject();
  // Until the stored object has been received, its tags say nothing yet; the forums' own defaults
  // are shown instead.
  const bool received = object && object->Received();
  std::vector<TForumElement *> forums;
  for (TForumElement *forum : controller_.AllForums())
    if (forum->IsVisible()) forums.push_back(forum);
  std::sort(forums.begin(), forums.end(), [](const TForumElement *a, const TForumElement *b) {
    return QString::localeAwareCompare(a->GetCaption(), b->GetCaption()) < 0;
  });
  for (TForumElement *forum : forums) {
    auto *item = new QTreeWidgetItem(vtForums, {forum->GetCaption(), forum->Description()});
    item->setData(0, kForumRole, forum->ID());
    // A stored answer wins; a forum without one, such as a newly added forum, shows its default.
    const bool on = received ? object->Tags().ReadBoolDef(QString::number(forum->ID()),
                                                          forum->SubscribeByDefault())
                             : forum->SubscribeByDefault();
    item->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
  }
  FitColumns();
  // Three forums still get 5 rows of height, eight get 8, and twenty get 12 and a scroll bar.
  const int rows = std::max(5, std::min(int(forums.size()), 12));
  const int rowHeight = vtForums->fontMetrics().height() + 6;
  vtForums->setFixedHeight(vtForums->header()->sizeHint().height() + rows * rowHeight + 4);
  adjustSize();
}

void TForumSubscriberFrame::FitColumns() {
  // Keeps a call made while the width is being set from starting the work again.
  if (fitting_) return;
  fitting_ = true;
  int widest = 0;
  for (int i = 0; i < vtForums->topLevelItemCount(); ++i)
    widest = std::max(
        widest, vtForums->fontMetrics().horizontalAdvance(vtForums->topLevelItem(i)->text(0)));
  // The widest caption plus room for the tick box and the margins: a caption of 100 pixels gives a
  // column of 140.
  vtForums->setColumnWidth(0, widest + 16 + 24);
  fitting_ = false;
}

void TForumSubscriberFrame::BOkClick() {
  // Without the object nothing is written, yet the form still closes with mrOk.
  if (TOnlineObjInfo *object = controller_.SubscriptionObject()) {
    // One change of the object for every forum written.
    object->BeginUpdate();
    for (int i = 0; i < vtForums->topLevelItemCount(); ++i) {
      const QTreeWidgetItem *item = vtForums->topLevelItem(i);
      object->Tags().WriteBool(QString::number(item->data(0, kForumRole).toInt()),
                               item->checkState(0) == Qt::Checked);
    }
    object->EndUpdate();
  }
  CloseParentForm(this, mrOk);
}

void TForumSubscriberFrame::BCancelClick() {
  CloseParentForm(this, mrCancel);
}

TForumSubscriberFrame *ShowForumSubscription(QWidget *anchor, TForumController &controller) {
  // No frame is built when the anchor may not open one, and the caller gets null.
  if (anchor && !CanOpenDropDown(anchor)) return nullptr;
  auto *frame = new TForumSubscriberFrame(controller);
  ShowDropDownForm(
      nullptr, anchor, frame, [frame](QObject *) { frame->Fill(); }, 0);
  return frame;
}
