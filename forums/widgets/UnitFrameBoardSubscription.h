// TForumSubscriberFrame: the drop-down in which the user ticks the forums he subscribes
// to. OK writes every ticked and unticked forum into the user's stored object of
// subscriptions (a "0" too, so that a forum subscribed by default stays off); the forum
// controller follows that object's change with its requests.
#pragma once

#include <QWidget>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TForumController;

class TForumSubscriberFrame : public QWidget {
 public:
  TForumSubscriberFrame(TForumController &controller, QWidget *parent = nullptr);

  // Fills the list from the visible forums and sizes the frame to 5..12 rows.
  void Fill();
  void BOkClick();
  void BCancelClick();

  QTreeWidget *vtForums = nullptr;
  QPushButton *BOk = nullptr;
  QPushButton *BCancel = nullptr;

 private:
  void FitColumns();

  TForumController &controller_;
  bool fitting_ = false;
  // The row under the last press and its state then.
  QTreeWidgetItem *pressed_ = nullptr;
  Qt::CheckState pressedState_ = Qt::Unchecked;
};

// Opens the frame under the anchor, unless this click only closed it.
TForumSubscriberFrame *ShowForumSubscription(QWidget *anchor, TForumController &controller);
