/*
 * Keeps a row of buttons, one for each MDI child window added to it, and turns clicks on them into
 * minimising, restoring or activating the window. Traffic runs both ways: button clicks reach the
 * windows through HandleEvent, while window activation, resizing and destruction come back through
 * signals and event filters. Arrange shares the panel's width among the buttons and marks the
 * current window's button as down; between BeginUpdate and EndUpdate it is only counted. When the
 * last window is removed, its normal size and state are kept as defaults.
 */
#include "terminal/widgets/UnitWindowBar.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <cmath>

#include "controls/UnitExPopupMenu.h"
#include "controls/UnitResImages.h"
#include "core/UnitErrorGuard.h"
#include "terminal/widgets/UnitTerminalBar.h"

namespace {

constexpr int kMaxButtonWidth = 140;
// Below this width per window the terminal bar gives up its captions for room.
constexpr int kMinWidthWithTerminalCaptions = 70;
// A button added while arranging is held is only a placeholder until the next arrange.
constexpr int kHeldButtonWidth = 20;
// Arrange takes this same 2 off the panel's width before sharing it out, so the two must change
// together.
constexpr int kFirstButtonLeft = 2;

// The active flag is ignored: a window that is merely active still counts as normal.
bool IsNormalState(Qt::WindowStates state) {
  return !(state & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
}

}  // namespace

TWindowButton::TWindowButton(QMdiSubWindow *Window, QWidget *Parent)
    : TWTSpeedButton(Parent), window_(Window) {}

TWindowBar::TWindowBar(QMdiArea *TerminalWindow, QWidget *TerminalBarPanel, QWidget *ButtonPanel)
    : terminalWindow_(TerminalWindow),
      buttonPanel_(ButtonPanel),
      terminalBar_(std::make_unique<TTerminalBar>(TerminalBarPanel)) {
  if (buttonPanel_) buttonPanel_->installEventFilter(this);
  BuildWindowMenu();
}

TWindowBar::~TWindowBar() {
  // The panel is the buttons' parent and may have destroyed them already; the QPointer is then
  // null and the delete does nothing.
  for (QPointer<TWindowButton> &button : buttons_) delete button.data();
  delete menu_.data();
}

void TWindowBar::BuildWindowMenu() {
  menu_ = new TExPopupMenu(buttonPanel_);  // deleted with the bar
  struct Entry {
    const char *name;
    const char16_t *caption;
  };
  // The names are the keys that PrepareWindowMenu and WindowMenuClick compare with, so a change
  // here must be made there too. The captions are only shown. An entry without a name becomes a
  // separator.
  static constexpr Entry kItems[] = {{"misbRestore", u"Восстановить"},
                                     {"misbMax", u"Максимизировать"},
                                     {"misbMin", u"Минимизировать"},
                                     {nullptr, nullptr},
                                     {"misbClose", u"Закрыть"}};
  for (const Entry &entry : kItems) {
    if (!entry.name) {
      menu_->addSeparator();
      continue;
    }
    QAction *item = menu_->addAction(QString::fromUtf16(entry.caption));
    item->setObjectName(QLatin1String(entry.name));
    connect(item, &QAction::triggered, this, [this, item] {
      GuardBoundary("TWindowBar.WindowMenuClick", [&] { WindowMenuClick(item); }, this);
    });
  }
}

QMdiSubWindow *TWindowBar::GetWindow(int Index) const {
  TWindowButton *button = GetButton(Index);
  return button ? button->Window() : nullptr;
}

TWindowButton *TWindowBar::GetButton(int Index) const {
  if (Index < 0 || Index >= Count()) return nullptr;
  return buttons_[static_cast<std::size_t>(Index)];
}

TWindowButton *TWindowBar::FindButton(const QMdiSubWindow *Window) const {
  if (!Window) return nullptr;
  for (const QPointer<TWindowButton> &button : buttons_) {
    if (button && button->Window() == Window) return button;
  }
  return nullptr;
}

TWindowButton *TWindowBar::AddWindow(QMdiSubWindow *Window, int ImageIndex) {
  if (!Window || !buttonPanel_) return nullptr;
  auto *button = new TWindowButton(Window, buttonPanel_);  // deleted with the bar or its window
  const QString caption = Window->windowTitle();
  button->SetCaption(caption);
  button->setToolTip(caption);
  button->SetThemed(false);
  button->SetFramed(true);
  button->SetImages(GetResImageList());
  button->SetGroupIndex(kWindowButtonGroup);
  button->SetAllowAllUp(true);
  button->SetMargin(1);
  button->SetSpacing(1);
  button->SetImageIndex(ImageIndex);
  // Arrange sets only the left edge and the width, so the height and the top of 1 given here last.
  // A panel 28 high gets buttons of 26, with one pixel free above and below.
  const int height = buttonPanel_->height() - 2;
  if (updateCount_ > 0) {
    const TWindowButton *last = buttons_.empty() ? nullptr : buttons_.back().data();
    // In Qt right() is left + width - 1, hence the + 1: a first button at 2 with width 20 ends at
    // 21, and the next starts at 22.
    const int left = last ? last->geometry().right() + 1 : kFirstButtonLeft;
    button->setGeometry(left, 1, kHeldButtonWidth, height);
  } else {
    button->setGeometry(0, 1, kMaxButtonWidth, height);
  }
  button->OnClick = [this](QObject *Sender) {
    GuardBoundary("TWindowBar.HandleEvent", [&] { HandleEvent(Sender); }, this);
  };
  button->installEventFilter(this);
  // Taken now because a window maximised before its next resize would otherwise leave no normal
  // size to remember.
  if (IsNormalState(Window->windowState())) button->SetNormalSize(Window->size());
  buttons_.emplace_back(button);
  button->show();

  connect(Window, &QMdiSubWindow::windowStateChanged, this,
          [this, Window](Qt::WindowStates OldState, Qt::WindowStates NewState) {
            if ((NewState & Qt::WindowActive) && !(OldState & Qt::WindowActive)) {
              GuardBoundary("TWindowBar.HandleEvent", [&] { HandleEvent(Window); }, this);
            }
          });
  // A window deleted without being removed must not leave a button behind.
  // A window deleted without being removed must not leave a button behind. Its
  // button is found by itself: the window is half destroyed by now.
  connect(Window, &QObject::destroyed, this, [this, owned = QPointer<TWindowButton>(button)] {
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
      if (buttons_[i] != owned) continue;
      DropButton(i);
      Arrange();
      return;
    }
  });
  Window->installEventFilter(this);

  // Counted before Arrange, which considers hiding the terminal bar's captions only when windows
  // have been added.
  ++addedSinceArrange_;
  Arrange();
  return button;
}

void TWindowBar::RemoveWindow(QMdiSubWindow *Window) {
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    TWindowButton *button = buttons_[i];
    if (!button || button->Window() != Window) continue;
    // Must run before DropButton, since the window's last normal size is stored in the button.
    if (buttons_.size() == 1) RememberLastWindow(button);
    // From here the window may live on without the bar: neither its later activation nor its
    // destruction may call back for a button that is gone.
    disconnect(Window, nullptr, this, nullptr);
    Window->removeEventFilter(this);
    // The erase shifts the later buttons down, so the loop ends here instead of going on with a
    // stale index.
    DropButton(i);
    Arrange();
    return;
  }
}

void TWindowBar::DropButton(std::size_t Index) {
  // An open menu may still point at this button; with the pointer cleared, WindowMenuClick finds
  // no window and does nothing.
  if (menuButton_ == buttons_[Index]) menuButton_ = nullptr;
  delete buttons_[Index].data();
  buttons_.erase(buttons_.begin() + static_cast<std::ptrdiff_t>(Index));
}

void TWindowBar::UpdateWindow(QMdiSubWindow *Window, int ImageIndex) {
  TWindowButton *button = FindButton(Window);
  if (!button) return;
  button->SetImageIndex(ImageIndex);
  const QString caption = Window->windowTitle();
  button->SetCaption(caption);
  button->setToolTip(caption);
}

void TWindowBar::BeginUpdate() {
  ++updateCount_;
}

void TWindowBar::EndUpdate() {
  if (updateCount_ == 0) return;
  // Arranges only if someone asked for it during the hold.
  if (--updateCount_ == 0 && pendingArrange_ > 0) Arrange();
}

QMdiSubWindow *TWindowBar::ActiveWindow() const {
  // The current child stays current while the terminal window itself is inactive.
  return terminalWindow_ ? terminalWindow_->currentSubWindow() : nullptr;
}

void TWindowBar::Arrange() {
  if (updateCount_ > 0) {
    ++pendingArrange_;
    return;
  }
  pendingArrange_ = 0;
  if (buttons_.empty() || !buttonPanel_) return;
  const QMdiSubWindow *active = ActiveWindow();
  const int n = Count();
  const int panelWidth = buttonPanel_->width();
  if (addedSinceArrange_ > 0) {
    // A panel of 600 gives 75 each to 8 windows and keeps the captions; a ninth brings it to 66,
    // and they go. Arrange never turns them on again.
    if (panelWidth / n < kMinWidthWithTerminalCaptions && terminalBar_->ButtonCount() > 0 &&
        terminalBar_->ShowCaptions()) {
      terminalBar_->SetShowCaptions(false);
    }
    addedSinceArrange_ = 0;
  }
  // Halves round to even, as the default rounding mode does.
  const int width =
      std::min(kMaxButtonWidth, static_cast<int>(std::lrint(double(panelWidth - 2) / n)));
  // For a panel of 1002 and 16 buttons, 1000 / 16 = 62.5 rounds to 62 and the rest is 8. The last
  // eight buttons get 63, and 8 * 62 + 8 * 63 fills the 1000 exactly.
  const int rest = panelWidth - 2 - width * n;
  int left = kFirstButtonLeft;
  for (int i = 0; i < n; ++i) {
    TWindowButton *button = buttons_[static_cast<std::size_t>(i)];
    // The last `rest` buttons take the pixels the even share leaves over.
    const int w = width + (rest > 0 && i >= n - rest ? 1 : 0);
    button->setGeometry(left, button->y(), w, button->height());
    left += w;
    button->SetDown(active && button->Window() == active);
  }
}

// Takes three kinds of sender: a button that was clicked, a window that became active, and the
// panel when it was resized. OnChange is told of each one after the bar has dealt with it.
void TWindowBar::HandleEvent(QObject *Sender) {
  if (auto *button = dynamic_cast<TWindowButton *>(Sender)) {
    if (QMdiSubWindow *window = button->Window()) {
      // An up button on a window that is not minimised asks for minimising. Callers that want the
      // window brought forward set the button down first, as PrepareWindowMenu does.
      if (!button->Down() && !window->isMinimized()) {
        window->showMinimized();
      } else if (window->isMinimized()) {
        // Back to the state it had before it was minimised.
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        // Clearing the minimised flag is not enough: SetShown hides minimised windows while the
        // bar is shown.
        window->show();
        if (terminalWindow_) terminalWindow_->setActiveSubWindow(window);
        if (!button->Down()) button->SetDown(true);
      } else {
        if (terminalWindow_) terminalWindow_->setActiveSubWindow(window);
        window->raise();
      }
    }
  } else if (auto *window = qobject_cast<QMdiSubWindow *>(Sender)) {
    if (TWindowButton *b = FindButton(window)) b->SetDown(true);
  } else if (Sender == buttonPanel_) {
    Arrange();
  }
  if (OnChange) OnChange(Sender);
}

void TWindowBar::SetShown(bool Show) {
  // A repeated call must not hide or show the minimised windows again.
  if (Show == shown_) return;
  shown_ = Show;
  if (buttonPanel_ && buttonPanel_->parentWidget()) buttonPanel_->parentWidget()->setVisible(Show);
  if (!terminalWindow_) return;
  // While the bar is shown it stands for the minimised windows; without it they are
  // icons in the MDI area again.
  for (QMdiSubWindow *window : terminalWindow_->subWindowList()) {
    if (!window->isMinimized()) continue;
    if (Show) {
      window->hide();
    } else {
      window->show();
    }
  }
  // Comes after the loop, because only icons that are visible again can be lined up.
  if (!Show) ArrangeIcons();
}

void TWindowBar::ArrangeIcons() {
  // The MDI area lines its minimised windows up along its bottom whenever its viewport
  // is resized; a resize to the same size asks just for that.
  QWidget *viewport = terminalWindow_->viewport();
  // sendEvent delivers at once, so the event may live on the stack.
  QResizeEvent resize(viewport->size(), viewport->size());
  QCoreApplication::sendEvent(viewport, &resize);
}

void TWindowBar::RememberLastWindow(TWindowButton *Button) {
  QMdiSubWindow *window = Button->Window();
  if (!window) return;
  // A maximised or minimised window's own size is not its normal one, so the size last noted on
  // the button is used. A window resized to 640 x 480, then maximised and closed, leaves 640 x 480
  // as the default size and maximised as the state.
  const QSize normal = IsNormalState(window->windowState()) ? window->size() : Button->NormalSize();
  if (normal.isValid()) {
    defaultHeight_ = normal.height();
    defaultWidth_ = normal.width();
  }
  // A window that goes while minimised leaves the remembered state as it was.
  if (!window->isMinimized()) {
    lastWindowState_ = window->isMaximized() ? Qt::WindowMaximized : Qt::WindowNoState;
  }
}

void TWindowBar::PrepareWindowMenu(TWindowButton *Button) {
  menuButton_ = Button;
  // Set down first, so that HandleEvent restores or activates the window and does not minimise it.
  Button->SetDown(true);
  HandleEvent(Button);
  // Lets the state change settle before the items are enabled by it. The button or its window may
  // disappear meanwhile, so from here on menuButton_ is read and not Button.
  QCoreApplication::processEvents();
  const QMdiSubWindow *window = menuButton_ ? menuButton_->Window() : nullptr;
  const Qt::WindowStates state = window ? window->windowState() : Qt::WindowNoState;
  for (QAction *item : menu_->actions()) {
    const QString name = item->objectName();
    if (name == QLatin1String("misbRestore")) {
      item->setEnabled(window && !IsNormalState(state));
    } else if (name == QLatin1String("misbMin")) {
      item->setEnabled(window && !(state & Qt::WindowMinimized));
    } else if (name == QLatin1String("misbMax")) {
      item->setEnabled(window && !(state & Qt::WindowMaximized));
    } else if (name == QLatin1String("misbClose")) {
      item->setEnabled(window != nullptr);
    }
  }
}

void TWindowBar::ShowWindowMenu(TWindowButton *Button, QPoint GlobalPos) {
  PrepareWindowMenu(Button);
  // Null when the button went away during PrepareWindowMenu; no menu is opened then.
  if (menuButton_) menu_->popup(GlobalPos);
}

void TWindowBar::WindowMenuClick(QAction *Item) {
  QMdiSubWindow *window = menuButton_ ? menuButton_->Window() : nullptr;
  // The window can close between the opening of the menu and the click.
  if (!window) return;
  const QString name = Item->objectName();
  if (name == QLatin1String("misbRestore")) {
    window->showNormal();
  } else if (name == QLatin1String("misbMax")) {
    window->showMaximized();
  } else if (name == QLatin1String("misbMin")) {
    window->showMinimized();
  } else if (name == QLatin1String("misbClose")) {
    window->close();
  }
}

bool TWindowBar::eventFilter(QObject *Watched, QEvent *Event) {
  if (Watched == buttonPanel_ && Event->type() == QEvent::Resize) {
    GuardBoundary("TWindowBar.HandleEvent", [&] { HandleEvent(buttonPanel_); }, this);
  } else if (Event->type() == QEvent::ContextMenu) {
    if (auto *button = dynamic_cast<TWindowButton *>(Watched)) {
      const QPoint pos = static_cast<QContextMenuEvent *>(Event)->globalPos();
      GuardBoundary("TWindowBar.ShowWindowMenu", [&] { ShowWindowMenu(button, pos); }, this);
      // Consumed, so the panel behind the button does not get the same context menu request.
      return true;
    }
  } else if (Event->type() == QEvent::Resize) {
    // Child widgets keep no normal geometry of their own: follow it while it shows.
    if (auto *window = qobject_cast<QMdiSubWindow *>(Watched)) {
      // The size is followed only in the normal state; the resize that comes with maximising would
      // otherwise overwrite the size to go back to.
      if (TWindowButton *button = FindButton(window); button && IsNormalState(window->windowState()))
        button->SetNormalSize(window->size());
    }
  }
  return QObject::eventFilter(Watched, Event);
}
