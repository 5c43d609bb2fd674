/*
 * Builds the contact list, its tree, the history window and the message manager, and ties them
 * together in the constructor. Afterwards connection events arrive through events_ and
 * HandleEvent, which passes them to the contact list and then refreshes the status label. The
 * parts hold pointers to each other, so the destructor unties them in a set order.
 */
#include "shell/UnitContactWindowStandIn.h"

#include "catalogs/UnitCatalogClient.h"
#include "core/UnitLog.h"
#include "core/UnitOvantHandler.h"
#include "messenger/UnitAutoAway.h"
#include "messenger/UnitContactListService.h"
#include "messenger/UnitContactStatus.h"
#include "messenger/UnitContactTreeView.h"
#include "messenger/UnitHistory.h"
#include "messenger/UnitMsgManager.h"
#include "messenger/UnitUserHistoryDatabase.h"

#include <QLabel>
#include <QVBoxLayout>

TContactWindowStandIn::TContactWindowStandIn(const TServices &services)
    : QWidget(nullptr), history_(std::make_unique<TFormHistory>()) {
  setWindowTitle(QStringLiteral("Ворсилон"));
  setObjectName(QStringLiteral("FormContact"));
  contactList_ = std::make_unique<TContactList>(nullptr, nullptr, services.Client, services.Users);
  tree_ = new TContactTreeView(contactList_.get(), this);
  contactList_->SetView(tree_);
  status_ = new QLabel(this);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->addWidget(tree_, 1);
  layout->addWidget(status_);
  resize(240, 480);

  THistoryDbReceivers &receivers = history_->Database().Receivers();
  receivers.CatalogClient = services.Catalogs;
  receivers.OnlineObjs = services.OnlineObjs;
  history_->AttachContactList(contactList_.get());
  msgManager_ = std::make_unique<TMsgManager>(contactList_.get());
  msgManager_->SetHistoryWindow(history_.get());

  events_ = new TOvantEvents(this);
  // The handler captures this, which is why the destructor clears it first.
  events_->OnEvent = [this](QObject *, TMessage &message) { HandleEvent(message); };
  RefreshStatus();
}

// Events are cut off before anything is freed. The tree is deleted by hand because, as a child
// widget, it would otherwise live until the QWidget base destructor, after the list it shows is
// gone. The history goes last, once detached from the list.
TContactWindowStandIn::~TContactWindowStandIn() {
  events_->OnEvent = {};
  msgManager_.reset();
  history_->AttachContactList(nullptr);
  contactList_->SetView(nullptr);
  delete tree_;
  tree_ = nullptr;
  contactList_.reset();
  history_.reset();
}

void TContactWindowStandIn::PrepareLogin() {
  RefreshStatus();
}

void TContactWindowStandIn::RefreshStatus() {
  status_->setText(StatusDisplayName(contactList_->OwnStatus()));
}

void TContactWindowStandIn::ShowOrRaise() {
  show();
  raise();
  activateWindow();
}

void TContactWindowStandIn::HandleEvent(TMessage &message) {
  switch (message.Msg) {
    case evWentOnline:
      WriteLog(QStringLiteral("В сети: %1").arg(StatusDisplayName(contactList_->OwnStatus())));
      contactList_->OnWentOnline();
      break;
    case evWentOffline:
      contactList_->OnWentOffline();
      break;
    // Needs no work in the list, but unlike the default case it still reaches the status refresh.
    case evConnectionStateChanged:
      break;
    default:
      return;
  }
  RefreshStatus();
}
