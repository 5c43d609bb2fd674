#include "forums/widgets/UnitForumsPage.h"

#include "core/UnitErrorGuard.h"
#include "forums/widgets/UnitFrameViewBoard.h"

#include <QLabel>
#include <QLayout>

TForumsPage::TForumsPage(TFormHistory &history) : history_(history) {
  QWidget *page = history_.tabNotice;
  if (auto *placeholder = page->findChild<QLabel *>(QStringLiteral("NoForums"))) delete placeholder;
  view_ = new TFrameViewBoard(page);
  page->layout()->addWidget(view_);
  view_->Setup(history_.ForumsStatus());
  view_->LoadSettings(false);
}

TForumsPage::~TForumsPage() {
  // The page may go with the window before the wiring does.
  GuardBoundary("TForumsPage.Free", [this] { delete view_; });
}

void TForumsPage::ShowForums(std::int32_t forumId, TBaseElement *author) {
  view_->SetActive(true);
  if (forumId > 0) view_->ForumList().SetForum(forumId);
  if (author || forumId == 0) view_->ResetFiltersForAuthor(author);
  if (forumId == -1) view_->ShowSubscription();
}

void TForumsPage::PageShown() { view_->Activate(); }

void TForumsPage::WindowClosing() {
  view_->SaveSettings();
  view_->SetActive(false);
}
