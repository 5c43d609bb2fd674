// What the forum controller shows through the windows: the forums menu behind the named
// action actFillMenuForums (the contact window's "Форумы" and the hot bar's forums button),
// the author's notices behind actRunBoardBySender, the hot bar's forums button with the
// unread count, and the tray notice of unread important notices.
#pragma once

#include "forums/UnitForumController.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>

class QAction;
class QMenu;
class TAction;
class TBaseElement;
class TDragBaseObj;
class TOvantEvents;
struct TMessage;

// The hot bar's forums button.
inline constexpr std::uint8_t kForumsHotButton = 10;

class TForumActions : public QObject {
 public:
  // Opens the forums page of the history window on a forum (0: none chosen, -1: the
  // subscriptions) with the notices of an author (none: everyone's).
  using TShowForumsPage = std::function<void(std::int32_t forumId, TBaseElement *author)>;

  // Registers the two actions with the shared action list; the controller outlives this.
  TForumActions(TForumController &controller, TShowForumsPage showForumsPage);
  ~TForumActions() override;

  // The subscribed forums by caption, then "Подписка"; an item per forum opens it.
  void FillForumsMenu(QMenu &menu);
  // The hot bar's forums button: lit while a forum has unread notices, its hint the count.
  void UpdateHotButton();

 private:
  void CheckAction(TAction *action, QObject *component, bool &handled, bool execute,
                   TDragBaseObj *target);
  void HandleEvent(TMessage &message);

  TForumController &controller_;
  TShowForumsPage showForumsPage_;
  std::unique_ptr<TOvantEvents> events_;
  int shownCount_ = -1;
};

// The tray notice through the shared notification list.
class TForumInformerTray : public TForumNoticeTray {
 public:
  void ShowImportantNotice(std::int32_t forumId, const QString &forumCaption) override;
  void RemoveImportantNotice(std::int32_t forumId) override;
};
