/*
 * Runs a tab strip whose geometry is computed lazily. Changes to tabs or options go through
 * RequestLayout, which only counts requests and schedules a repaint; the next paintEvent, or an
 * explicit UpdateLayout, then measures stale tabs, places them and settles scrolling. Painting,
 * hit testing and drop targets read the Left, Width and Row left by that pass, together with
 * scrollPos_, so they are right only once no request is pending. tabIndex_ is the shared
 * selection: it steers scrolling, picks the row shown at the bottom, and names the tab that a drag
 * moves. BeginUpdate and EndUpdate bracket bulk changes, holding back repaints and merging
 * OnTabsChanged into one call.
 */
#include "controls/UnitWTTabs.h"

#include <QApplication>
#include <QDrag>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>

#include "controls/UnitDrawText.h"
#include "controls/UnitImageList.h"
#include "controls/UnitWTPages.h"
#include "controls/UnitWTSystemButton.h"
#include "core/UnitErrorGuard.h"

namespace {

const char *const kTabMime = "application/x-ovant-tab-strip";

// Rectangles with exclusive right and bottom edges, as the layout rules count them.
struct Box {
  int l, t, r, b;
  QRect Q() const { return QRect(l, t, r - l, b - t); }
};

// Built from width and height because QRect::right() and bottom() give the last pixel inside, one
// less than the exclusive edges used here.
Box FromQ(const QRect &q) {
  return {q.x(), q.y(), q.x() + q.width(), q.y() + q.height()};
}

// x2 is exclusive and an empty or reversed span draws nothing. Filling a rectangle one pixel high
// avoids the pen width and end point rules of drawLine.
void HLine(QPainter &p, int x1, int x2, int y, const QColor &c) {
  if (x2 > x1) p.fillRect(x1, y, x2 - x1, 1, c);
}
void VLine(QPainter &p, int x, int y1, int y2, const QColor &c) {
  if (y2 > y1) p.fillRect(x, y1, 1, y2 - y1, c);
}

QFont CaptionFont() {
  return QApplication::font();
}

}  // namespace

// --- TWTCustomTab ---

TWTCustomTab::TWTCustomTab(TWTCustomTabs *Strip, int ImageIndex, void *)
    : imageIndex_(ImageIndex), strip_(Strip) {}

// Searches by address each time, since deleting and dragging shift the indices. Gives -1 for a tab
// that is not in the strip or has outlived it.
int TWTCustomTab::GetIndex() const {
  if (!strip_) return -1;
  for (int i = 0; i < strip_->GetTabCount(); ++i)
    if (strip_->GetTab(i) == this) return i;
  return -1;
}

void TWTCustomTab::SetHighlighted(bool Value) {
  if (highlighted_ == Value) return;
  highlighted_ = Value;
  // The combined mask matches neither single part that InvalidateTab knows, so the whole tab is
  // repainted.
  if (strip_) strip_->InvalidateTab(this, tpText | tpImage | tpCloseButton);
}

void TWTCustomTab::SetImageIndex(int Value) {
  if (imageIndex_ == Value) return;
  const bool hadImage = imageIndex_ >= 0;
  imageIndex_ = Value;
  if (!strip_) return;
  // Gaining or losing the image changes the width of the tab, so it is measured again and its
  // neighbours move. Swapping one image for another keeps the width and needs only a repaint of
  // the image.
  if (hadImage != (Value >= 0)) {
    Measured = false;
    strip_->RequestLayout(false);
  } else {
    strip_->InvalidateTab(this, tpImage);
  }
}

// --- TWTCustomTabs ---

TWTCustomTabs::TWTCustomTabs(QWidget *Parent) : QWidget(Parent) {
  resize(width(), 22);
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  setAcceptDrops(true);
  // Qt no longer clears the background, so paintEvent has to fill every pixel, including the
  // strips beside the scroll buttons.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // The default factory. A descendant's tabs need another one assigned before AddTab runs, and it
  // must return an object, because AddTab uses the result at once.
  TabClass = [](TWTCustomTabs *Strip, int ImageIndex, void *Data) {
    return std::make_unique<TWTCustomTab>(Strip, ImageIndex, Data);
  };
}

TWTCustomTabs::~TWTCustomTabs() {
  // tabs_ is destroyed after this body, so a tab's destructor finds no strip instead of a half
  // destroyed one.
  for (auto &t : tabs_) t->strip_ = nullptr;
}

TWTPageList *TWTCustomTabs::PageList() const {
  return pageList_;
}
TImageList *TWTCustomTabs::Images() const {
  return images_;
}

void TWTCustomTabs::SetPageList(TWTPageList *List) {
  pageList_ = List;
}

void TWTCustomTabs::SetImages(TImageList *Value) {
  images_ = Value;
  RequestLayout(true);
}

TWTCustomTab *TWTCustomTabs::GetTab(int Index) const {
  return Index >= 0 && Index < GetTabCount() ? tabs_[Index].get() : nullptr;
}

// Returns the index of the new tab, which is appended at the end. Outside an update the first tab
// is selected at once; inside one that is left to EndUpdate. OnTabsChanged comes last, when the
// tab is already in place.
int TWTCustomTabs::AddTab(const QString &Caption, int ImageIndex, void *Data) {
  std::unique_ptr<TWTCustomTab> tab = TabClass(this, ImageIndex, Data);
  tab->caption_ = Caption;
  tab->Measured = false;
  // Keeps the tab off the strip until a layout places it; hit testing and painting also skip it
  // while Measured is false.
  tab->Left = tab->Row = -100;
  tabs_.push_back(std::move(tab));
  const int index = GetTabCount() - 1;
  if (updateCount_ == 0 && tabIndex_ < 0 && !tabs_.empty()) {
    tabIndex_ = 0;
    Change();
  }
  // Close buttons appear from the second tab on.
  RequestLayout(showCloseButtons_ && GetTabCount() == 2);
  TabsChanged();
  return index;
}

// OnCloseTab may veto the deletion before anything has changed. The selection moves off the tab
// while it still exists, so an OnChange handler sees the indices from before the removal.
// OnTabsChanged waits for EndUpdate, which the scope guard runs on the way out.
void TWTCustomTabs::DeleteTab(int Index) {
  if (!GetTab(Index)) return;
  bool allow = true;
  if (OnCloseTab) OnCloseTab(this, Index, allow);
  if (!allow) return;
  BeginUpdate();
  const TScopeExit endUpdate([this] { EndUpdate(); });
  RequestLayout(false);
  if (Index == tabIndex_) {
    // The right neighbour takes over, or the left one when the last tab goes. Deleting tab 1 of
    // four selects 2, which becomes index 1 after the erase.
    if (GetTabCount() == 1)
      SetTabIndex(-1);
    else
      SetTabIndex(Index == GetTabCount() - 1 ? Index - 1 : Index + 1);
  }
  // The selected tab is remembered by address because the erase below shifts the indices behind
  // it. With nothing selected this is null and tabIndex_ ends at -1.
  TWTCustomTab *selected = GetTab(tabIndex_);
  // Runs while the tab is still in tabs_, so GetIndex and Strip still work inside it.
  tabs_[Index]->BeforeRemove();
  tabs_.erase(tabs_.begin() + Index);
  tabIndex_ = -1;
  for (int i = 0; i < GetTabCount(); ++i)
    if (tabs_[i].get() == selected) tabIndex_ = i;
  // A lone tab has no close button, so the remaining one has to be measured again to lose that
  // width.
  if (showCloseButtons_ && GetTabCount() == 1) RequestLayout(true);
  TabsChanged();
}

// -1 selects nothing; the range is not checked, so callers pass a valid index. OnChange fires
// straight away, even inside an update. The layout request brings the tab into view or its row to
// the bottom.
void TWTCustomTabs::SetTabIndex(int Index) {
  if (tabIndex_ == Index) return;
  tabIndex_ = Index;
  Change();
  RequestLayout(false);
}

// Only the outermost call does the work, and a call without a matching BeginUpdate leaves the
// count at zero. The final repaint also carries out layouts requested during the update.
void TWTCustomTabs::EndUpdate() {
  if (updateCount_ > 0) --updateCount_;
  if (updateCount_ > 0) return;
  // Makes up for the selection that AddTab skips during an update. It also means that a strip with
  // tabs does not leave an update unselected.
  if (tabIndex_ < 0 && !tabs_.empty()) {
    tabIndex_ = 0;
    Change();
  }
  if (pendingTabsChanged_ > 0) {
    pendingTabsChanged_ = 0;
    if (OnTabsChanged) OnTabsChanged(this);
  }
  update();
}

void TWTCustomTabs::TabsChanged() {
  if (updateCount_ > 0)
    ++pendingTabsChanged_;
  else if (OnTabsChanged)
    OnTabsChanged(this);
}

void TWTCustomTabs::Change() {
  if (OnChange) OnChange(this);
}

void TWTCustomTabs::SetMultiLine(bool Value) {
  if (multiLine_ == Value) return;
  multiLine_ = Value;
  // Lets the next layout set the height once even in single line mode, so that a strip going back
  // from several rows shrinks again.
  heightUpdate_ = true;
  RequestLayout(false);
}

void TWTCustomTabs::SetShowCloseButtons(bool Value) {
  if (showCloseButtons_ == Value) return;
  showCloseButtons_ = Value;
  RequestLayout(true);
}

void TWTCustomTabs::SetJustifyRows(bool Value) {
  if (justifyRows_ == Value) return;
  justifyRows_ = Value;
  RequestLayout(false);
}

// RemeasureAll is needed when something common to all tabs changes their widths, such as the image
// list or the close buttons. During an update the request is only counted.
void TWTCustomTabs::RequestLayout(bool RemeasureAll) {
  ++layoutRequests_;
  if (RemeasureAll)
    for (auto &t : tabs_) t->Measured = false;
  if (updateCount_ == 0) update();
}

void TWTCustomTabs::UpdateLayout() {
  if (layoutRequests_ > 0) {
    // Cleared first, so that a request made while Layout runs stays pending for the next pass.
    layoutRequests_ = 0;
    Layout();
  }
}

// Sets the parts and widths of one tab and raises rowHeight_ if it needs more room; the row height
// never shrinks. A caption 60 wide with a 16 pixel image and a close button gives 60 + 10 + 18 +
// 11 = 99.
void TWTCustomTabs::MeasureTab(TWTCustomTab &Tab) {
  const QFontMetrics fm(CaptionFont());
  Tab.Parts = tpText;
  Tab.Measured = true;
  // One pixel of border and four of padding on each side; paintEvent and HitTest step in by the
  // same amounts.
  Tab.ExtraWidth = 10;
  Tab.TextWidth = fm.horizontalAdvance(Tab.caption_);
  const int blank = Tab.caption_.indexOf(QLatin1Char(' '));
  // The narrowest text that justified rows may squeeze a tab to: the first word, or at most 60
  // pixels when the caption has no blank.
  Tab.MinTextWidth =
      blank >= 0 ? fm.horizontalAdvance(Tab.caption_.left(blank)) : std::min(60, Tab.TextWidth);
  int h = fm.height();
  if (Tab.imageIndex_ >= 0 && images_) {
    Tab.Parts |= tpImage;
    Tab.ExtraWidth += images_->Width() + 2;
    h = std::max(h, images_->Height());
  }
  if (GetTabCount() > 1 && showCloseButtons_) {
    Tab.Parts |= tpCloseButton;
    Tab.ExtraWidth += 11;
  }
  Tab.Width = Tab.FullWidth();
  if (h + 4 > rowHeight_) rowHeight_ = h + 4;
}

// Asks isVisibleTo rather than isVisible, so the result is already right while the strip itself is
// not yet shown. One extra pixel separates the tabs from each button.
QRect TWTCustomTabs::ContentRect(bool IgnoreButtons) const {
  QRect r(0, 0, width(), height());
  if (IgnoreButtons || !scrollButtonsShown_) return r;
  if (leftButton_ && leftButton_->isVisibleTo(this)) r.setLeft(r.left() + leftButton_->width() + 1);
  if (rightButton_ && rightButton_->isVisibleTo(this))
    r.setRight(r.right() - rightButton_->width() - 1);
  return r;
}

QRect TWTCustomTabs::TabRect(int Index) const {
  const TWTCustomTab *t = GetTab(Index);
  if (!t) return {};
  return QRect(t->Left - scrollPos_, t->Row * rowHeight_, t->Width, rowHeight_);
}

QRect TWTCustomTabs::TabClientRect(int Index) const {
  return TabRect(Index).translated(ContentRect().topLeft());
}

bool TWTCustomTabs::IsTabFullyVisible(int Index) const {
  if (!GetTab(Index)) return false;
  const Box b = FromQ(TabRect(Index));
  // Strict on the right: a tab ending exactly at the edge does not count as fully visible. The
  // scrolling code adds one pixel to satisfy this.
  return b.l >= 0 && b.r < ContentRect().width();
}

void TWTCustomTabs::ShowScrollButtons(bool Show) {
  scrollButtonsShown_ = Show;
  // The buttons are made the first time they are needed, both together, so testing one pointer
  // covers the other. As child widgets they are deleted by Qt with the strip.
  if (Show && !rightButton_) {
    rightButton_ = new TWTSystemButton(this);
    rightButton_->SetSysBtnType(sbtScrollRight);
    rightButton_->OnClick = [this](QObject *) { ScrollClick(true); };
    leftButton_ = new TWTSystemButton(this);
    leftButton_->SetSysBtnType(sbtScrollLeft);
    leftButton_->OnClick = [this](QObject *) { ScrollClick(false); };
  }
  if (leftButton_) {
    leftButton_->setVisible(Show);
    rightButton_->setVisible(Show);
  }
  PlaceScrollButtons();
}

void TWTCustomTabs::PlaceScrollButtons() {
  if (!leftButton_) return;
  // The client area is one pixel shorter at the top and two at the bottom.
  const int h = std::max(0, height() - 3);
  leftButton_->setGeometry(0, 1, leftButton_->width(), h);
  rightButton_->setGeometry(width() - rightButton_->width(), 1, rightButton_->width(), h);
}

// Places the tabs from left to right, wrapping only in multi-line mode. Each tab is tested once
// before it is placed, so one wider than W gets a row and is not pushed on forever; the first tab
// never leaves row 0 empty.
void TWTCustomTabs::FlowLayout(bool Minimal, int W) {
  int x = 0, row = 0;
  bool firstInRow = true;
  for (auto &t : tabs_) {
    const int w = Minimal ? t->MinWidth() : t->FullWidth();
    if (!firstInRow && x + w > W && multiLine_) {
      ++row;
      x = 0;
    }
    t->Left = x;
    t->Width = w;
    t->Row = row;
    x += w;
    firstInRow = false;
  }
}

// Breaks rows by minimum widths, then hands out the spare pixels of each row one at a time in
// turn, up to each tab's full width. With W = 200, minimums 60 and 60 and full widths 90 and 100,
// the tabs end at 90 and 100 and 10 pixels stay free; with W = 170 both end at 85.
void TWTCustomTabs::JustifiedLayout(int W) {
  FlowLayout(true, W);
  const int rows = tabs_.empty() ? 0 : tabs_.back()->Row + 1;
  for (int row = 0; row < rows; ++row) {
    std::vector<TWTCustomTab *> inRow;
    int sum = 0;
    for (auto &t : tabs_)
      if (t->Row == row) {
        t->Width = t->MinWidth();
        sum += t->Width;
        inRow.push_back(t.get());
      }
    while (sum < W) {
      bool added = false;
      for (TWTCustomTab *t : inRow) {
        if (sum >= W) break;
        if (t->Width < t->FullWidth()) {
          ++t->Width;
          ++sum;
          added = true;
        }
      }
      // Every tab of the row has its full width, so without this the loop would never end.
      if (!added) break;
    }
    int x = 0;
    for (TWTCustomTab *t : inRow) {
      t->Left = x;
      x += t->Width;
    }
  }
}

int TWTCustomTabs::CalcScrollPos(int Pos, int Total, int W) const {
  if (Total < Pos) Pos = Total - width();
  if (Pos < 0) Pos = 0;
  if (Total < W + Pos) Pos = Total - W;
  // After scrolling by hand the position is only clamped, not pulled back to the selected tab.
  if (userScrolled_ || tabIndex_ < 0 || tabIndex_ >= GetTabCount()) return Pos;
  int l = 0;
  // Summed from the full widths, not read from Left, because Layout calls this before FlowLayout
  // has placed the tabs.
  for (int i = 0; i < tabIndex_; ++i) l += tabs_[i]->FullWidth();
  const int r = l + tabs_[tabIndex_]->FullWidth();
  if (Pos >= l) return l;
  // With W = 200 and a selected tab from 180 to 260 this gives 61, putting its right edge at 199,
  // just inside the area.
  if (r >= Pos + W) return r + 1 - W;
  return Pos;
}

void TWTCustomTabs::Layout() {
  // Tabs may have moved or gone, so the index could name another tab; the next mouse move finds
  // the hot button again.
  hotCloseIndex_ = -1;
  int total = 0;
  for (auto &t : tabs_) {
    if (!t->Measured) MeasureTab(*t);
    total += t->FullWidth();
  }
  // Must come before the width is read, since showing the buttons narrows ContentRect.
  ShowScrollButtons(!multiLine_ && width() < total);
  const int w = ContentRect().width();
  scrollPos_ = scrollButtonsShown_ && tabIndex_ >= 0 ? CalcScrollPos(scrollPos_, total, w) : 0;
  // Protects one layout only: a later one, after a selection or a resize, brings the selected tab
  // into view again.
  userScrolled_ = false;
  if (multiLine_ && justifyRows_ && w < total)
    JustifiedLayout(w);
  else
    FlowLayout(false, w);
  // Taken before the rows are swapped, while the last tab is still in the last row.
  rowCount_ = tabs_.empty() ? 1 : tabs_.back()->Row + 1;
  if (multiLine_) {
    // The selected tab's row sits at the bottom, next to the pages.
    if (TWTCustomTab *sel = GetTab(tabIndex_); sel && sel->Row != rowCount_ - 1) {
      // Swaps two whole rows and leaves the others alone: of three rows with the selection in row
      // 0, row 0 becomes 2 and row 2 becomes 0.
      const int selRow = sel->Row, last = rowCount_ - 1;
      for (auto &t : tabs_) {
        if (t->Row == selRow)
          t->Row = last;
        else if (t->Row == last)
          t->Row = selRow;
      }
    }
  } else if (scrollButtonsShown_) {
    leftButton_->setEnabled(scrollPos_ > 0);
    rightButton_->setEnabled(!tabs_.empty() && !IsTabFullyVisible(GetTabCount() - 1));
  }
  if ((heightUpdate_ || multiLine_) && parentWidget()) {
    heightUpdate_ = false;
    const int h = rowCount_ * rowHeight_;
    if (h != height()) {
      // Not from inside a paint: the resize comes back as a new layout request.
      QMetaObject::invokeMethod(
          this, [this, h] { setFixedHeight(h); }, Qt::QueuedConnection);
    }
  }
}

// Moves by one tab per click: it reveals the rest of a tab cut off at that edge, or the next one
// beyond if the outermost is fully visible. At either end the neighbour's index is out of range
// and ScrollToTab ignores it.
void TWTCustomTabs::ScrollClick(bool Right) {
  UpdateLayout();
  const int w = ContentRect().width();
  auto overlaps = [&](int i) {
    const Box b = FromQ(TabRect(i));
    return b.r > 0 && b.l < w;
  };
  if (!Right) {
    if (scrollPos_ <= 0) return;
    int a = -1;
    for (int i = 0; i < GetTabCount() && a < 0; ++i)
      if (overlaps(i)) a = i;
    if (a < 0) return;
    ScrollToTab(IsTabFullyVisible(a) ? a - 1 : a);
  } else {
    if (tabs_.empty()) return;
    int a = -1;
    for (int i = GetTabCount() - 1; i >= 0 && a < 0; --i)
      if (overlaps(i)) a = i;
    if (a < 0) return;
    ScrollToTab(IsTabFullyVisible(a) ? a + 1 : a);
  }
  // Set again here so that the coming layout keeps the new position.
  userScrolled_ = true;
  RequestLayout(false);
  update();
}

void TWTCustomTabs::ScrollToTab(int Index) {
  if (!GetTab(Index)) return;
  const Box b = FromQ(TabRect(Index));
  const int w = ContentRect().width();
  if (b.l < 0)
    scrollPos_ += b.l;
  else if (b.r > w)
    scrollPos_ += b.r - w + 1;
  else
    return;
  userScrolled_ = true;
  RequestLayout(false);
}

// Takes client coordinates and gives -1 over the scroll buttons or empty space.
int TWTCustomTabs::TabAtPos(int X, int Y) const {
  const QRect area = ContentRect();
  if (!area.contains(X, Y)) return -1;
  const QPoint p(X - area.x(), Y - area.y());
  for (int i = 0; i < GetTabCount(); ++i)
    if (tabs_[i]->Measured && TabRect(i).contains(p)) return i;
  return -1;
}

// Returns true for any point on a tab; Part stays thNone on the padding. The edges are narrowed in
// the order paintEvent uses (image, close button, text), so a change to one has to be made in the
// other.
bool TWTCustomTabs::HitTest(int X, int Y, int &Index, TWTTabHit &Part) const {
  Index = TabAtPos(X, Y);
  Part = thNone;
  if (Index < 0) return false;
  const TWTCustomTab &t = *tabs_[Index];
  const QPoint p = QPoint(X, Y) - ContentRect().topLeft();
  Box r = FromQ(TabRect(Index));
  r.l += 4;
  r.r -= 4;
  auto in = [&](const Box &b) {
    return p.x() >= b.l && p.x() < b.r && p.y() >= b.t && p.y() < b.b;
  };
  if ((t.Parts & tpImage) && images_) {
    const int d = (r.b - r.t - images_->Height()) / 2;
    if (in({r.l, r.t + d, r.l + images_->Width(), r.b - d})) Part = thImage;
    r.l += images_->Width() + 2;
  }
  if ((t.Parts & tpCloseButton) && Part == thNone) {
    if (in({r.r - 10, r.t + 1, r.r + 1, r.t + 13})) Part = thCloseButton;
    r.r -= 11;
  }
  if ((t.Parts & tpText) && Part == thNone && in(r)) Part = thText;
  return true;
}

// Takes a null tab and ignores it, which lets callers pass GetTab results unchecked. Only the
// exact values tpImage and tpCloseButton narrow the area; other masks repaint the whole tab.
void TWTCustomTabs::InvalidateTab(TWTCustomTab *Tab, unsigned Part) {
  const int i = Tab ? Tab->GetIndex() : -1;
  if (i < 0) return;
  const Box r = FromQ(TabClientRect(i));
  QRect q;
  if (Part == tpImage) {
    if (!(Tab->Parts & tpImage) || !images_) return;
    q = Box{r.l + 4, r.t, r.l + 5 + images_->Width(), r.b}.Q();
  } else if (Part == tpCloseButton) {
    if (!(Tab->Parts & tpCloseButton)) return;
    q = Box{r.r - 14, r.t, r.r - 3, r.b}.Q();
  } else {
    q = r.Q();
  }
  update(q.intersected(rect()));
}

void TWTCustomTabs::paintEvent(QPaintEvent *) {
  // Has to come first, because everything below reads positions that a pending request has made
  // stale.
  UpdateLayout();
  QPainter p(this);
  const QRect area = ContentRect();
  const QColor frame = ColorToQColor(TabFrameColor);
  // Beside the scroll buttons.
  if (area != rect()) {
    p.fillRect(0, 0, width(), height() - 1, ColorToQColor(Color));
    HLine(p, 0, width(), height() - 1, frame);
  }
  p.setClipRect(area);
  p.translate(area.topLeft());
  const int w = area.width(), h = area.height();
  p.fillRect(0, 0, w, h - 1, ColorToQColor(Color));
  HLine(p, 0, w, h - 1, frame);
  p.setFont(CaptionFont());
  for (int i = 0; i < GetTabCount(); ++i) {
    const TWTCustomTab &tab = *tabs_[i];
    if (!tab.Measured) continue;
    Box t = FromQ(TabRect(i));
    if (t.r <= 0 || t.l >= w) continue;
    t = {t.l + 1, t.t + 1, t.r - 1, t.b - 1};
    const bool selected = i == tabIndex_;
    if (selected) {
      // Extends one pixel lower than the other tabs, over the frame line when its row ends at the
      // strip's bottom, so the selected tab opens into the page below.
      const Box s{t.l - 1, t.t, t.r, t.b + 1};
      p.fillRect(s.Q(), ColorToQColor(SelectedTabColor));
      VLine(p, s.l, s.t, s.b, frame);
      HLine(p, s.l, s.r, s.t, frame);
      VLine(p, s.r - 1, s.t, s.b, frame);
    } else if (i < GetTabCount() - 1 && i + 1 != tabIndex_ && tabs_[i + 1]->Row == tab.Row) {
      VLine(p, t.r, t.t + 2, t.b - 3 + 1, ColorToQColor(TabDividerColor));
    }
    if (tab.highlighted_) {
      const Box hb{t.l + 1, t.t + 1, t.r - 1, t.b - 1};
      p.fillRect(hb.Q(), ColorToQColor(0x0A7CE5));
      p.setPen(ColorToQColor(0x0054A0));
      p.setBrush(Qt::NoBrush);
      // drawRect with a one pixel pen covers one pixel more than the size given, hence the
      // subtraction.
      p.drawRect(hb.l, hb.t, hb.r - hb.l - 1, hb.b - hb.t - 1);
    }
    Box c{t.l + 4, t.t, t.r - 4, t.b};
    if (tab.Parts & tpImage) {
      if (images_ && tab.imageIndex_ >= 0 && tab.imageIndex_ < images_->Count())
        images_->Draw(p, c.l, (c.t + c.b - images_->Height()) / 2, tab.imageIndex_);
      // Moves on even when the index has no image in the list, because MeasureTab reserved the
      // space anyway.
      if (images_) c.l += images_->Width() + 2;
    }
    if (tab.Parts & tpCloseButton) {
      const Box bx{c.r - 9, c.t + 4, c.r, c.t + 13};
      const bool hot = hotCloseIndex_ == i;
      p.setRenderHint(QPainter::Antialiasing, false);
      p.setBrush(ColorToQColor(hot ? clWindow : Color));
      p.setPen(ColorToQColor(hot ? 0x000071 : 0x808080));
      p.drawRoundedRect(QRect(bx.l, bx.t, bx.r - bx.l - 1, bx.b - bx.t - 1), 1, 1);
      QPen cross(ColorToQColor(hot ? 0x000071 : 0x808080));
      cross.setWidth(2);
      p.setPen(cross);
      p.drawLine(bx.l + 2, bx.t + 2, bx.r - 3, bx.b - 3);
      p.drawLine(bx.r - 3, bx.t + 2, bx.l + 2, bx.b - 3);
      c.r -= 11;
    }
    p.setPen(ColorToQColor(clBtnText));
    QRect text = c.Q();
    DrawTextW(p, tab.caption_, text, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
    if (selected && hasFocus()) {
      QPen dots(ColorToQColor(clBtnText));
      dots.setStyle(Qt::DotLine);
      p.setPen(dots);
      p.setBrush(Qt::NoBrush);
      const Box f{c.l - 1, c.t + 2, c.r + 1, c.b - 2};
      p.drawRect(f.l, f.t, f.r - f.l - 1, f.b - f.t - 1);
    }
  }
}

void TWTCustomTabs::resizeEvent(QResizeEvent *Event) {
  QWidget::resizeEvent(Event);
  PlaceScrollButtons();
  RequestLayout(false);
}

// Prefers the page list, or its active page when the list does not take focus by Tab. The strip
// takes the focus itself only if no enabled, visible page list is attached.
void TWTCustomTabs::FocusOnClick() {
  if (pageList_ && pageList_->isEnabled() && pageList_->isVisible()) {
    if (pageList_->focusPolicy() & Qt::TabFocus)
      pageList_->setFocus(Qt::MouseFocusReason);
    else if (TWTCustomPage *page = pageList_->ActivePage())
      page->setFocus(Qt::MouseFocusReason);
  } else if (focusPolicy() != Qt::NoFocus && isEnabled()) {
    setFocus(Qt::MouseFocusReason);
  }
}

void TWTCustomTabs::mousePressEvent(QMouseEvent *Event) {
  const QPoint pos = Event->position().toPoint();
  int index;
  TWTTabHit part;
  // A failing handler must not leave the mouse captured.
  GuardBoundary("TWTCustomTabs.mousePressEvent", [&] {
    if (Event->button() == Qt::LeftButton) {
      mouseDown_ = pos;
      if (HitTest(pos.x(), pos.y(), index, part)) {
        if (part == thCloseButton) {
          DeleteTab(index);
        } else {
          // Only arms the drag; mouseMoveEvent starts it. Selecting the pressed tab here is what
          // makes the selected tab the dragged one.
          dragArmed_ = true;
          SetTabIndex(index);
        }
      }
      FocusOnClick();
    } else if (Event->button() == Qt::RightButton) {
      mouseDown_ = pos;
      if (HitTest(pos.x(), pos.y(), index, part)) SetTabIndex(index);
      if (isEnabled()) setFocus(Qt::MouseFocusReason);
      dragArmed_ = false;
    }
  });
  QWidget::mousePressEvent(Event);
}

void TWTCustomTabs::mouseReleaseEvent(QMouseEvent *Event) {
  dragArmed_ = false;
  QWidget::mouseReleaseEvent(Event);
  if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint()) && OnClick)
    OnClick(this);
}

void TWTCustomTabs::mouseMoveEvent(QMouseEvent *Event) {
  const QPoint pos = Event->position().toPoint();
  // The distance is the sum of both axes, so 5 pixels across and 3 down are enough. Disarming
  // before StartDrag keeps one press from starting two drags.
  if (AllowDragTabs && dragArmed_ && !dragging_ && (Event->buttons() & Qt::LeftButton) &&
      (pos - mouseDown_).manhattanLength() >= 8) {
    dragArmed_ = false;
    StartDrag();
  }
  if (showCloseButtons_ && !dragging_) {
    int index;
    TWTTabHit part;
    const int hot = HitTest(pos.x(), pos.y(), index, part) && part == thCloseButton ? index : -1;
    if (hot != hotCloseIndex_) {
      TWTCustomTab *old = GetTab(hotCloseIndex_);
      hotCloseIndex_ = hot;
      InvalidateTab(old, tpCloseButton);
      InvalidateTab(GetTab(hot), tpCloseButton);
    }
  }
  QWidget::mouseMoveEvent(Event);
}

void TWTCustomTabs::leaveEvent(QEvent *Event) {
  if (TWTCustomTab *old = GetTab(hotCloseIndex_)) {
    hotCloseIndex_ = -1;
    InvalidateTab(old, tpCloseButton);
  }
  QWidget::leaveEvent(Event);
}

void TWTCustomTabs::mouseDoubleClickEvent(QMouseEvent *Event) {
  const QPoint pos = Event->position().toPoint();
  // Only the bottom row counts, where the layout puts the selected tab. With two rows of 22 that
  // means y from 22 on.
  if (CloseOnIconDblClick && height() - pos.y() <= rowHeight_) {
    int index;
    TWTTabHit part;
    if (HitTest(pos.x(), pos.y(), index, part) && part == thImage) {
      DeleteTab(index);
      return;
    }
  }
  if (OnDblClick) OnDblClick(this);
}

// The selection stops at both ends and does not wrap. Handled keys are accepted even when nothing
// moves, so they do not travel on to the parent.
void TWTCustomTabs::keyPressEvent(QKeyEvent *Event) {
  switch (Event->key()) {
    case Qt::Key_Left:
      if (GetTab(tabIndex_ - 1)) SetTabIndex(tabIndex_ - 1);
      break;
    case Qt::Key_Right:
      if (GetTab(tabIndex_ + 1)) SetTabIndex(tabIndex_ + 1);
      break;
    case Qt::Key_Home:
      if (!tabs_.empty()) SetTabIndex(0);
      break;
    case Qt::Key_End:
      if (!tabs_.empty()) SetTabIndex(GetTabCount() - 1);
      break;
    default:
      QWidget::keyPressEvent(Event);
      return;
  }
  Event->accept();
}

void TWTCustomTabs::focusInEvent(QFocusEvent *Event) {
  // The dotted focus rectangle depends on hasFocus, so gaining or losing the focus needs a
  // repaint.
  QWidget::focusInEvent(Event);
  update();
}

void TWTCustomTabs::focusOutEvent(QFocusEvent *Event) {
  QWidget::focusOutEvent(Event);
  update();
}

// Only the outer zones of a tab accept a drop: 10 pixels, or a third of a narrow tab. The result
// counts positions after the dragged tab is taken out: dragging tab 0 onto tab 2 gives 1 at its
// left edge and 2 at its right, while dragging tab 3 onto tab 1 gives 1 and 2.
int TWTCustomTabs::DropIndex(int X, int Y, bool KeepSame) const {
  const int t = TabAtPos(X, Y);
  if (t < 0 || tabIndex_ < 0) return -1;
  const Box r = FromQ(TabClientRect(t));
  const int zone = std::min(10, (r.r - r.l) / 3);
  const int s = tabIndex_;
  if (KeepSame && t == s) return t;
  if (X < r.l + zone) return s < t ? t - 1 : t;
  if (X >= r.r - zone) return s >= t ? t + 1 : t;
  return -1;
}

bool TWTCustomTabs::CanDropAt(int X, int Y) const {
  // With a layout pending the tab positions are out of date, so no place is offered until the next
  // paint.
  if (layoutRequests_ > 0 || tabIndex_ < 0) return false;
  const int n = DropIndex(X, Y, true);
  return n >= 0 && n != tabIndex_;
}

bool TWTCustomTabs::DropAt(int X, int Y) {
  if (tabIndex_ < 0) return false;
  const int s = tabIndex_;
  const int n = DropIndex(X, Y, false);
  if (n < 0 || n == s || n >= GetTabCount()) return false;
  bool allow = true;
  if (OnMoveTab) OnMoveTab(this, s, n, allow);
  if (!allow) return false;
  // Removing before inserting matches how DropIndex counts: A B C D with A dropped at 1 becomes B
  // A C D. The same tab stays selected under its new index, so OnChange does not fire.
  std::unique_ptr<TWTCustomTab> moved = std::move(tabs_[s]);
  tabs_.erase(tabs_.begin() + s);
  tabs_.insert(tabs_.begin() + n, std::move(moved));
  tabIndex_ = n;
  RequestLayout(false);
  update();
  return true;
}

bool TWTCustomTabs::IsOwnDrag(const QMimeData *Data) const {
  // The data holds the address of the strip that began the drag, so tabs from another strip in the
  // program are refused.
  return Data && Data->data(kTabMime) == QByteArray::number(reinterpret_cast<quintptr>(this));
}

void TWTCustomTabs::StartDrag() {
  auto *drag = new QDrag(this);
  auto *data = new QMimeData;
  data->setData(kTabMime, QByteArray::number(reinterpret_cast<quintptr>(this)));
  drag->setMimeData(data);
  dragging_ = true;
  // Blocks until the drag ends while events keep arriving; dragging_ stops mouseMoveEvent from
  // starting another drag or tracking close buttons meanwhile. The move itself happens in
  // dropEvent, so the result is not needed.
  drag->exec(Qt::MoveAction);
  dragging_ = false;
}

void TWTCustomTabs::dragEnterEvent(QDragEnterEvent *Event) {
  if (IsOwnDrag(Event->mimeData()))
    Event->acceptProposedAction();
  else
    QWidget::dragEnterEvent(Event);
}

void TWTCustomTabs::dragMoveEvent(QDragMoveEvent *Event) {
  const QPoint pos = Event->position().toPoint();
  if (IsOwnDrag(Event->mimeData()) && CanDropAt(pos.x(), pos.y()))
    Event->acceptProposedAction();
  else
    Event->ignore();
}

void TWTCustomTabs::dropEvent(QDropEvent *Event) {
  const QPoint pos = Event->position().toPoint();
  if (IsOwnDrag(Event->mimeData()) && DropAt(pos.x(), pos.y()))
    Event->acceptProposedAction();
  else
    QWidget::dropEvent(Event);
}
