// The visible window of the signed-in user until the full contact window exists: the
// contact tree over the user's contact list and the own status. It owns the contact list
// and the history window (with the user's history database), which every user change
// signs in again, and the message manager that opens the conversations.
#pragma once

#include <QWidget>

#include <memory>

class QLabel;
class TBaseCatalogClient;
class TCatalogUsers;
class TContactList;
class TContactTreeView;
class TFormHistory;
class TMsgManager;
class TOnlineClient;
class TOnlineObjContainer;
class TOvantEvents;
struct TMessage;

class TContactWindowStandIn : public QWidget {
 public:
  struct TServices {
    TOnlineClient *Client = nullptr;         // not owned
    TBaseCatalogClient *Catalogs = nullptr;  // not owned
    TCatalogUsers *Users = nullptr;          // not owned
    TOnlineObjContainer *OnlineObjs = nullptr;  // not owned
  };
  explicit TContactWindowStandIn(const TServices &services);
  ~TContactWindowStandIn() override;

  TContactList &ContactList() const { return *contactList_; }
  TFormHistory &History() const { return *history_; }
  void PrepareLogin();
  // The own status as the window shows it.
  void RefreshStatus();
  // Shown when hidden, brought to the front otherwise.
  void ShowOrRaise();

 private:
  void HandleEvent(TMessage &message);

  // Declared first, freed last: the list and the tree point into it.
  std::unique_ptr<TFormHistory> history_;
  std::unique_ptr<TContactList> contactList_;
  // Opens the conversations; freed before the list it serves.
  std::unique_ptr<TMsgManager> msgManager_;
  TContactTreeView *tree_ = nullptr;  // child
  QLabel *status_ = nullptr;          // child
  TOvantEvents *events_ = nullptr;    // child
};
