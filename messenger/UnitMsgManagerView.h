// TMsgManagerView, the chat windows' side of the message manager: the manager's question
// asked with a box, and the contacts marked "not to forget" put into the hot bar's menu;
// beside it how a chat window warns and follows the links of a message. The manager
// keeps no widget of its own for either; this view lives as long as its manager.
#pragma once

#include <QObject>
#include <QString>

class QMenu;
class QWidget;
class TMsgManager;
class TOvantEvents;
struct TMessage;

class TMsgManagerView : public QObject {
 public:
  // Sets the manager's question and answers the hot bar's menu for it; the manager
  // outlives the view.
  explicit TMsgManagerView(TMsgManager &manager, QObject *owner = nullptr);
  ~TMsgManagerView() override;

  // The contacts marked "not to forget", each opening his chat, then a separator.
  void FillHotMenu(QMenu &menu);

 private:
  void HandleEvent(TMessage &message);

  TMsgManager &manager_;
  TOvantEvents *events_;  // owned as a Qt child
};

// A link in a received message: the program's own links and "callto:" go to the
// program's handlers as events; anything else is handed to the content-link rules (web
// and mail to the desktop, a file shown only after the user agreed, the rest refused).
void FollowMessageLink(QWidget *window, const QString &link);

// A warning that stays in front of the window without blocking it.
void ShowWindowWarning(QWidget *window, const QString &text);
