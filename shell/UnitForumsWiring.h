// What the program installs for the forums once the contact window of the run exists: the
// shared forum controller on the program's online client, directory, stored objects and
// registration, given each user's history database as it opens, its tray notice, and the
// forums menu and hot bar button that its actions fill.
#pragma once

#include "forums/UnitForumController.h"
#include "forums/widgets/UnitForumActions.h"
#include "forums/widgets/UnitFormComment.h"
#include "forums/widgets/UnitForumsPage.h"

#include <memory>

class TBaseCatalogClient;
class TFormContact;
class TOnlineClient;
class TOnlineObjContainer;
class TRegContainer;

class TForumsWiring {
 public:
  // All outlive the wiring.
  TForumsWiring(TFormContact &contactWindow, TOnlineClient &client, TBaseCatalogClient &catalogs,
                TOnlineObjContainer &onlineObjs, TRegContainer &registration);
  ~TForumsWiring();
  TForumsWiring(const TForumsWiring &) = delete;
  TForumsWiring &operator=(const TForumsWiring &) = delete;

 private:
  // Takes the shared controller first and gives it back last, once the ways up into it are
  // taken out.
  struct THold {
    THold();
    ~THold();
    THold(const THold &) = delete;
    THold &operator=(const THold &) = delete;
    TForumController &controller;
  };
  THold hold_;
  TForumController &controller_;
  TForumInformerTray tray_;
  TWayUpInstall<THistoryDbUser> historyDb_;
  TWayUpInstall<TForumNoticeTray> noticeTray_;
  TFormCommentShow comments_;
  TWayUpInstall<TForumCommentWindow> commentsUp_;
  std::unique_ptr<TForumActions> actions_;
  // The board view on the history window's forums page.
  std::unique_ptr<TForumsPage> page_;
  std::unique_ptr<TWayUpInstall<TForumsPageLink>> pageUp_;
};
