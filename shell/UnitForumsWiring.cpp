/*
 * Connects the shared forum controller to the objects of this run. The member order takes the
 * controller first and then installs the database, tray and comment links; the constructor body
 * adds the services before the actions and the page that work on the controller. The destructor
 * starts from the page and works back, and hold_ gives the controller up last.
 */
#include "shell/UnitForumsWiring.h"

#include "connection/UnitOnlineClient.h"
#include "core/UnitErrorGuard.h"
#include "core/UnitLog.h"
#include "messenger/UnitHistory.h"
#include "messenger/UnitUserHistoryDatabase.h"
#include "forums/widgets/UnitNewNotice.h"
#include "shell/UnitFormContact.h"

TForumsWiring::THold::THold() : controller(*AcquireForumController()) {}

TForumsWiring::THold::~THold() { ReleaseForumController(); }

TForumsWiring::TForumsWiring(TFormContact &contactWindow, TOnlineClient &client,
                             TBaseCatalogClient &catalogs, TOnlineObjContainer &onlineObjs,
                             TRegContainer &registration)
    : controller_(hold_.controller),
      historyDb_(contactWindow.History().Database().Forums, controller_),
      noticeTray_(controller_.NoticeTray, tray_),
      commentsUp_(controller_.CommentWindow, comments_) {
  // These two lambdas capture nothing, so they stay valid in the controller after the wiring is
  // gone.
  controller_.OnLog = [](const QString &text) { WriteLog(text); };
  controller_.AutoDeleteCutoff = [] { return GetAutoDeleteCutoff(); };
  controller_.SetClient(&client);
  controller_.SetCatalogClient(&catalogs);
  controller_.SetOnlineObjects(&onlineObjs);
  controller_.SetRegistration(&registration);
  TFormHistory *history = &contactWindow.History();
  actions_ = std::make_unique<TForumActions>(
      controller_, [history](std::int32_t forumId, TBaseElement *author) {
        history->ShowForumsPage(forumId, author);
      });
  page_ = std::make_unique<TForumsPage>(*history);
  // Installed once the page exists and removed before it is freed, so the history window never
  // holds a link to a dead page.
  pageUp_ = std::make_unique<TWayUpInstall<TForumsPageLink>>(history->ForumsPage, *page_);
}

TForumsWiring::~TForumsWiring() {
  pageUp_.reset();
  page_.reset();
  CloseAllNoticeEditors();
  actions_.reset();
  GuardBoundary("TForumsWiring.Free", [this] {
    // Another holder may keep the controller alive, so these pointers are taken out while their
    // objects still exist.
    controller_.SetDatabase(nullptr);
    controller_.SetRegistered(false);
    controller_.SetRegistration(nullptr);
    controller_.SetOnlineObjects(nullptr);
    controller_.SetCatalogClient(nullptr);
  });
}
