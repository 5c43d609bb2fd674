// TForumsPage: the board view put on the history window's forums page. The page asks it
// through the window's way up when it is shown, closed or sent to a forum.
#pragma once

#include "forums/widgets/UnitFrameViewBoard.h"
#include "messenger/UnitHistory.h"

#include <QPointer>

#include <memory>

class TOvantEvents;

class TForumsPage : public TForumsPageLink {
 public:
  // Builds the board view on the window's forums page, in place of its placeholder.
  explicit TForumsPage(TFormHistory &history);
  ~TForumsPage() override;

  void ShowForums(std::int32_t forumId, TBaseElement *author) override;
  void PageShown() override;
  void WindowClosing() override;

  TFrameViewBoard &View() const { return *view_; }

 private:
  TFormHistory &history_;
  QPointer<TFrameViewBoard> view_;  // a child of the page, which may go first
  std::unique_ptr<TOvantEvents> events_;  // the user change closes the editors
};
