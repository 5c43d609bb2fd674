/*
 * Puts the board view on the history window's page and passes the window's calls on to it. The
 * view is a child of the page and may be gone before this object, so the calls test the pointer
 * first. On closing, the settings are saved before the view is switched off.
 */
#include "forums/widgets/UnitForumsPage.h"

#include "core/UnitErrorGuard.h"
#include "core/UnitOvantHandler.h"
#include "forums/widgets/UnitFrameViewBoard.h"
#include "forums/widgets/UnitNewNotice.h"

#include <QLabel>
#include <QLayout>

TForumsPage::TForumsPage(TFormHistory &history) : history_(history) {
  QWidget *page = history_.tabNotice;
  if (auto *placeholder = page->findChild<QLabel *>(QStringLiteral("NoForums"))) delete placeholder;
  view_ = new TFrameViewBoard(page);
  page->layout()->addWidget(view_);
  view_->Setup(history_.ElementContainer(), history_.ForumsStatus());
  view_->LoadSettings(false);
  events_ = std::make_unique<TOvantEvents>();
  events_->OnEvent = [](QObject *, TMessage &message) {
    // What was being written belongs to the user who goes.
    if (message.Msg == evUserChanging) GuardBoundary("TForumsPage.UserChanging", [] { CloseAllNoticeEditors(); });
  };
}

TForumsPage::~TForumsPage() {
  events_->OnEvent = {};
  // The page may go with the window before the wiring does.
  GuardBoundary("TForumsPage.Free", [this] { delete view_.data(); });
}

void TForumsPage::ShowForums(std::int32_t forumId, TBaseElement *author) {
  if (!view_) return;
  view_->SetActive(true);
  // An id of 0 or -1 keeps the forum the view has chosen itself; -1 opens the subscription list
  // last, over the view already active.
  if (forumId > 0) view_->ForumList().SetForum(forumId);
  if (author || forumId == 0) view_->ResetFiltersForAuthor(author);
  if (forumId == -1) view_->ShowSubscription();
}

void TForumsPage::PageShown() {
  if (view_) view_->Activate();
}

void TForumsPage::WindowClosing() {
  if (!view_) return;
  view_->SaveSettings();
  view_->SetActive(false);
}
