/*
 * Lays out, paints and drives with the mouse a single row of tabs. Item setters that affect the
 * look funnel into the bar's Changed, which settles the selection first, then asks for a repaint,
 * tells the owner and decides whether scroll arrows are needed. LayoutTabs stores a left edge in
 * each item, and ItemRect, hit testing and drawing build on it. A left press selects a tab and
 * arms its close box; the release carries out the close. The bar owns its items, while the
 * selected, hovered and armed pointers merely refer to them and are cleared before an item is
 * freed.
 */
#include "controls/UnitWTTabControl.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "controls/UnitImageList.h"
#include "controls/UnitSimpleRoutines.h"
#include "core/UnitErrorGuard.h"

namespace {

// The small raised arrow buttons of an overfull bar, 12 x 12 with an 8 x 8 glyph.
class TTabBarArrow : public QAbstractButton {
 public:
  TTabBarArrow(bool Right, QWidget *Parent) : QAbstractButton(Parent), right_(Right) {
    // Clicking an arrow must not take the keyboard focus away from the control being worked in.
    setFocusPolicy(Qt::NoFocus);
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    const QRect r = rect();
    const bool down = isDown();
    p.fillRect(r, ColorToQColor(clBtnFace));
    const QColor light = ColorToQColor(down ? clBtnShadow : clBtnHighlight);
    const QColor dark = ColorToQColor(down ? clBtnHighlight : cl3DDkShadow);
    p.fillRect(0, 0, r.width(), 1, light);
    p.fillRect(0, 0, 1, r.height(), light);
    p.fillRect(0, r.height() - 1, r.width(), 1, dark);
    p.fillRect(r.width() - 1, 0, 1, r.height(), dark);
    // Centres the 8 x 8 glyph: in a 12 pixel button the offset is (12 - 8) / 2 = 2, and 3 while
    // held down, so the triangle moves with the swapped edges.
    const int ox = (r.width() - 8) / 2 + (down ? 1 : 0), oy = (r.height() - 8) / 2 + (down ? 1 : 0);
    QPolygon tri = right_ ? QPolygon({QPoint(2, 0), QPoint(2, 6), QPoint(5, 3)})
                          : QPolygon({QPoint(4, 0), QPoint(4, 6), QPoint(1, 3)});
    tri.translate(ox, oy);
    p.setPen(isEnabled() ? Qt::black : Qt::gray);
    p.setBrush(isEnabled() ? Qt::black : Qt::gray);
    p.drawPolygon(tri);
  }

 private:
  bool right_;
};

// Covers x1 up to but not including x2, unlike Line below, which draws both end points. An empty
// or reversed span draws nothing.
void HLine(QPainter &p, int x1, int x2, int y, const QColor &c) {
  if (x2 > x1) p.fillRect(x1, y, x2 - x1, 1, c);
}
void VLine(QPainter &p, int x, int y1, int y2, const QColor &c) {
  if (y2 > y1) p.fillRect(x, y1, 1, y2 - y1, c);
}
// A one-pixel line with both end points, any direction.
void Line(QPainter &p, int x1, int y1, int x2, int y2, const QColor &c) {
  p.setPen(c);
  p.drawLine(x1, y1, x2, y2);
}

}  // namespace

// --- TWTTabBarItem ---

TWTTabBarItem::TWTTabBarItem(TWTCustomTabBar *Bar) : bar_(Bar) {}

TWTTabBarItem::~TWTTabBarItem() = default;

// bar_ is null once DeleteItem has detached the item; from then on a setter just stores its value.
void TWTTabBarItem::Changed() {
  if (bar_) bar_->Changed();
}

void TWTTabBarItem::SetCaption(const QString &Value) {
  if (caption_ == Value) return;
  caption_ = Value;
  Changed();
}

bool TWTTabBarItem::Selected() const {
  return bar_ && bar_->SelectedTab() == this;
}

// False is ignored: a tab is left by selecting another one or by passing null to the bar. True can
// still be refused by OnTabSelecting or because the tab is not selectable.
void TWTTabBarItem::SetSelected(bool Value) {
  if (Value && bar_) bar_->SetSelectedTab(this);
}

bool TWTTabBarItem::Enabled() {
  bool e = enabled_;
  if (OnGetEnabled) OnGetEnabled(this, e);
  return e;
}

void TWTTabBarItem::SetEnabled(bool Value) {
  if (enabled_ == Value) return;
  enabled_ = Value;
  Changed();
}

bool TWTTabBarItem::Modified() {
  bool m = modified_;
  if (OnGetModified) OnGetModified(this, m);
  return m;
}

void TWTTabBarItem::SetModified(bool Value) {
  if (modified_ == Value) return;
  modified_ = Value;
  Changed();
}

void TWTTabBarItem::SetImageIndex(int Value) {
  if (imageIndex_ == Value) return;
  imageIndex_ = Value;
  Changed();
}

// Resetting Left makes ItemRect run a new layout when the tab is shown again. Hiding the selected
// tab moves the selection, because Changed passes it through ValidSelection.
void TWTTabBarItem::SetVisible(bool Value) {
  if (visible_ == Value) return;
  visible_ = Value;
  Left = -1;
  Changed();
}

// Kept out of the header because turning the QPointer into a QMenu * needs the complete type,
// which the header only declares. Gives null once the menu has been destroyed.
QMenu *TWTTabBarItem::PopupMenu() const {
  return popupMenu_;
}
void TWTTabBarItem::SetPopupMenu(QMenu *Value) {
  popupMenu_ = Value;
}

int TWTTabBarItem::Index() const {
  return bar_ ? bar_->IndexOf(this) : -1;
}

// MoveItem only reorders the list, so the repaint and the new layout come from Changed here.
void TWTTabBarItem::SetIndex(int Value) {
  if (bar_ && Value != Index()) {
    bar_->MoveItem(Index(), Value);
    Changed();
  }
}

// Writes the fields directly so that the bar hears of one change instead of one per property. The
// popup menu, the two handlers and the position stay those of this item.
void TWTTabBarItem::Assign(const TWTTabBarItem &Source) {
  imageIndex_ = Source.imageIndex_;
  enabled_ = Source.enabled_;
  visible_ = Source.visible_;
  Tag = Source.Tag;
  hint_ = Source.hint_;
  ShowHint = Source.ShowHint;
  caption_ = Source.caption_;
  modified_ = Source.modified_;
  Changed();
}

// --- TWTCustomTabBar ---

TWTCustomTabBar::TWTCustomTabBar(QWidget *Parent) : QWidget(Parent) {
  resize(width(), 23);
  // Without tracking, Qt sends move events only while a button is held, and neither the hot tab
  // nor the per-tab hint would follow the mouse.
  setMouseTracking(true);
  // paintEvent covers the whole widget from its buffer, so Qt need not erase the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  tabsRight_ = width();
}

TWTCustomTabBar::~TWTCustomTabBar() {
  // Set before anything else, so that Changed, LayoutTabs and DrawTab return at once if something
  // still calls them during teardown. The arrows are child widgets and go with the QWidget base.
  destroying_ = true;
  OnTabSelected = nullptr;
  OnTabSelecting = nullptr;
  OnChange = nullptr;
  images_ = nullptr;
  items_.clear();
}

TWTTabBarItem *TWTCustomTabBar::GetItem(int Index) const {
  return Index >= 0 && Index < Count() ? items_[Index].get() : nullptr;
}

int TWTCustomTabBar::IndexOf(const TWTTabBarItem *Item) const {
  for (int i = 0; i < Count(); ++i)
    if (items_[i].get() == Item) return i;
  return -1;
}

// The caption is stored directly, leaving a single Changed call. That call also selects the first
// tab added to an empty bar, unless AllowUnselected is set or OnTabSelecting refuses.
TWTTabBarItem *TWTCustomTabBar::AddTab(const QString &Caption) {
  items_.push_back(std::make_unique<TWTTabBarItem>(this));
  TWTTabBarItem *item = items_.back().get();
  item->caption_ = Caption;
  Changed();
  return item;
}

// The order matters: the item leaves the list and loses its bar first, then the bar's pointers to
// it are cleared while it is still alive, and only then is it freed. Changed comes last and sees a
// consistent list. An index out of range does nothing.
void TWTCustomTabBar::DeleteItem(int Index) {
  TWTTabBarItem *item = GetItem(Index);
  if (!item) return;
  std::unique_ptr<TWTTabBarItem> owned = std::move(items_[Index]);
  items_.erase(items_.begin() + Index);
  owned->bar_ = nullptr;
  ItemRemoved(item);
  owned.reset();
  Changed();
}

void TWTCustomTabBar::ClearTabs() {
  while (Count() > 0) DeleteItem(Count() - 1);
}

// To is the final index, counted after the removal: moving 0 to 2 in A B C gives B C A. Bad
// indexes leave the list alone.
void TWTCustomTabBar::MoveItem(int From, int To) {
  if (!GetItem(From) || To < 0 || To >= Count()) return;
  std::unique_ptr<TWTTabBarItem> item = std::move(items_[From]);
  items_.erase(items_.begin() + From);
  items_.insert(items_.begin() + To, std::move(item));
}

void TWTCustomTabBar::ItemRemoved(TWTTabBarItem *Item) {
  if (selectedTab_ == Item) {
    selectedTab_ = nullptr;
    SetSelectedTab(nullptr);
  }
  // These pointers outlive single events; a stale closeCaptureTab_, for one, would be passed to
  // ItemRect by the next mouse move.
  if (hotTab_ == Item) hotTab_ = nullptr;
  if (closeCaptureTab_ == Item) closeCaptureTab_ = nullptr;
  if (closeDownTab_ == Item) closeDownTab_ = nullptr;
}

// No handler means yes. Item is null when the selection is being cleared, so a handler must cope
// with that.
bool TWTCustomTabBar::CanSelectTab(TWTTabBarItem *Item) {
  bool allow = true;
  if (OnTabSelecting) OnTabSelecting(this, Item, allow);
  return allow;
}

void TWTCustomTabBar::TabSelected(TWTTabBarItem *Item) {
  if (OnTabSelected) OnTabSelected(this, Item);
}

void TWTCustomTabBar::SetSelectedTab(TWTTabBarItem *Item) {
  if (Item == selectedTab_) return;
  if (Item && !Item->Selectable()) return;
  if (!CanSelectTab(Item)) return;
  // Stored before the scrolling and the event, so an OnTabSelected handler already finds the new
  // tab in SelectedTab.
  selectedTab_ = Item;
  if (!destroying_) update();
  EnsureTabVisible(Item);
  TabSelected(Item);
}

bool TWTCustomTabBar::CanCloseTab(TWTTabBarItem *Item) {
  bool allow = true;
  if (OnTabClosing) OnTabClosing(this, Item, allow);
  return allow;
}

void TWTCustomTabBar::CloseTab(TWTTabBarItem *Item) {
  // Hiding first lets the selection move to a neighbour while the item's place is still known.
  // With A B C and B selected, C takes over; a plain DeleteItem would leave a null selection, for
  // which ValidSelection picks A.
  if (AutoFreeClosed) Item->SetVisible(false);
  // The closed item goes also when the owner's handler raises.
  const TScopeExit freeItem([this, Item] {
    // Runs after OnTabClosed, so the handler still gets a live item. The index is looked up afresh
    // because the handler may have moved or deleted tabs; if the item is gone, IndexOf gives -1
    // and DeleteItem does nothing.
    if (AutoFreeClosed) DeleteItem(IndexOf(Item));
  });
  if (OnTabClosed) OnTabClosed(this, Item);
}

// Keeps a selectable tab as it is. Otherwise the nearest selectable tab to the right wins, then
// the nearest to the left. With AllowUnselected the answer is null instead.
TWTTabBarItem *TWTCustomTabBar::ValidSelection(TWTTabBarItem *Item) {
  TWTTabBarItem *result = Item;
  if (Item && !Item->Selectable()) {
    result = nullptr;
    if (!AllowUnselected) {
      const int at = IndexOf(Item);
      for (int i = at + 1; i < Count() && !result; ++i)
        if (items_[i]->Selectable()) result = items_[i].get();
      for (int i = at - 1; i >= 0 && !result; --i)
        if (items_[i]->Selectable()) result = items_[i].get();
    }
  }
  // Serves the null selection, as after adding the first tab or deleting the selected one: the
  // first selectable tab is taken.
  if (!result && !AllowUnselected)
    for (auto &it : items_)
      if (it->Selectable()) return it.get();
  return result;
}

// A handler that alters a tab comes back in here; the loop ends because the item setters that call
// this return early when the value is unchanged. The arrows are updated last, so they also reflect
// what OnChange did.
void TWTCustomTabBar::Changed() {
  if (destroying_) return;
  SetSelectedTab(ValidSelection(selectedTab_));
  update();
  if (OnChange) OnChange(this);
  UpdateScrollButtons();
}

void TWTCustomTabBar::ImagesChanged() {
  if (!destroying_) update();
}

void TWTCustomTabBar::SetCloseButton(bool Value) {
  closeButton_ = Value;
  update();
}

void TWTCustomTabBar::SetMargin(int Value) {
  margin_ = Value;
  update();
}

TImageList *TWTCustomTabBar::Images() const {
  return images_;
}

void TWTCustomTabBar::SetImages(TImageList *Value) {
  // Drops the link to the previous list, whose changes would otherwise keep repainting this bar.
  // The list is not owned, and the QPointer turns null if it is destroyed, which Measure and
  // DrawTab test for.
  if (images_) disconnect(images_, nullptr, this, nullptr);
  images_ = Value;
  if (Value) connect(Value, &TImageList::Change, this, [this] { ImagesChanged(); });
  if (!destroying_) update();
}

void TWTCustomTabBar::SetColors(const TWTTabBarColors &Value) {
  colors_ = Value;
  Changed();
}

// The font decides tab widths and heights, so a repaint alone would not do: Changed also works out
// whether the arrows are needed.
void TWTCustomTabBar::SetTabFont(const QFont &Value) {
  font_ = Value;
  Changed();
}

void TWTCustomTabBar::SetBottomAligned(bool Value) {
  bottomAligned_ = Value;
  update();
}

void TWTCustomTabBar::SetDefaultHint(const QString &Value) {
  defaultHint_ = Value;
  setToolTip(Value);
}

// For a 40 pixel caption with a close box and a 16 pixel image the width is 40 + 10 + 15 + 18 =
// 83. The extra letters in the height give an empty caption the height of a text line.
void TWTCustomTabBar::Measure(TWTTabBarItem *Item, int &Width, int &Height) {
  const QFontMetrics fm(font_);
  Width = fm.horizontalAdvance(Item->Caption()) + 10;
  if (closeButton_) Width += 15;
  if (Item->ImageIndex() != -1 && images_) Width += images_->Width() + 2;
  Height = fm.boundingRect(Item->Caption() + QStringLiteral("Ag")).height() + 7;
}

// Both the layout and ItemRect ask for this, so an OnTabWidth handler must answer the same each
// time until something changes, or the tabs would overlap or leave gaps.
int TWTCustomTabBar::TabWidth(TWTTabBarItem *Item) {
  int w, h;
  Measure(Item, w, h);
  if (OnTabWidth) OnTabWidth(this, Item, 0, w);
  return w;
}

int TWTCustomTabBar::TabHeight(TWTTabBarItem *Item) {
  int w, h;
  Measure(Item, w, h);
  if (OnTabHeight) OnTabHeight(this, Item, 1, h);
  return h;
}

// Tabs follow each other with a one-pixel gap. With margin 6 and three tabs of 50 they start at 6,
// 57 and 108, and both widths are 159. With firstVisible_ at 1 the first tab goes to -67, the
// others start at 0 and 51, the used width is 102 and the total stays 159. firstVisible_ counts
// visible tabs, not list indexes.
void TWTCustomTabBar::LayoutTabs() {
  if (destroying_) return;
  int x = margin_, hidden = 0, k = 0;
  for (auto &it : items_) {
    if (!it->Visible()) {
      it->Left = -1;
      continue;
    }
    it->Left = x;
    x += TabWidth(it.get()) + 1;
    if (k < firstVisible_) {
      hidden += x;
      x = 0;
      // Puts the whole tab left of the bar, where DrawTab skips it, and never yields -1, which
      // would mean no layout yet.
      it->Left = -hidden - 10;
    }
    ++k;
  }
  usedWidth_ = x;
  totalWidth_ = hidden + x;
}

QRect TWTCustomTabBar::ItemRect(TWTTabBarItem *Item) {
  // An empty rectangle that contains no point, so hidden tabs cannot be hit.
  if (!Item || !Item->Visible()) return QRect(QPoint(-1, -1), QPoint(-2, -2));
  if (Item->Left == -1) LayoutTabs();
  const int w = TabWidth(Item), h = TabHeight(Item);
  if (bottomAligned_) return QRect(Item->Left, 0, w, h);
  return QRect(Item->Left, height() - h, w, h);
}

// Painting and hit testing share this, so the box drawn is the box that reacts. A tab at 6, 3 has
// its box from 11, 8 to 22, 18 inclusive.
QRect TWTCustomTabBar::CloseRect(const QRect &R) {
  return QRect(R.left() + 5, R.top() + 5, 12, 11);
}

TWTTabBarItem *TWTCustomTabBar::TabAtPos(int X, int Y) {
  if (leftArrow_ && X >= tabsRight_) return nullptr;
  for (auto &it : items_)
    if (it->Visible() && ItemRect(it.get()).contains(X, Y)) return it.get();
  return nullptr;
}

void TWTCustomTabBar::FreeArrows() {
  delete leftArrow_;
  delete rightArrow_;
  // A null leftArrow_ is how the other methods tell that the bar has no arrows.
  leftArrow_ = rightArrow_ = nullptr;
}

void TWTCustomTabBar::UpdateScrollButtons() {
  LayoutTabs();
  const int cw = width(), ch = height();
  // Everything fits. At a total of 159, a width of 160 drops the arrows and scrolls back to the
  // first tab, while 159 does so only if nothing is scrolled off.
  if (cw > totalWidth_ || (firstVisible_ == 0 && cw >= usedWidth_)) {
    FreeArrows();
    firstVisible_ = 0;
    tabsRight_ = cw;
    // firstVisible_ may just have gone back to 0, so the positions from the layout above are out
    // of date.
    LayoutTabs();
    update();
    return;
  }
  if (!leftArrow_) {
    leftArrow_ = new TTabBarArrow(false, this);
    rightArrow_ = new TTabBarArrow(true, this);
    connect(leftArrow_, &QAbstractButton::clicked, this, [this] { ScrollClick(leftArrow_); });
    connect(rightArrow_, &QAbstractButton::clicked, this, [this] { ScrollClick(rightArrow_); });
    leftArrow_->show();
    rightArrow_->show();
  }
  leftArrow_->setGeometry(cw - 26, ch - 14, 12, 12);
  rightArrow_->setGeometry(cw - 14, ch - 14, 12, 12);
  // Tabs end two pixels before the arrows. In a bar 200 wide the arrows sit at 174 and 186, and
  // tabs are drawn and hit only left of 172.
  tabsRight_ = leftArrow_->x() - 2;
  leftArrow_->setEnabled(firstVisible_ > 0);
  rightArrow_->setEnabled(cw < usedWidth_);
}

// Moves by one tab. No upper limit is tested, since a disabled arrow sends no click; a direct
// caller must keep to that limit itself.
void TWTCustomTabBar::ScrollClick(QObject *Sender) {
  if (Sender == leftArrow_ && firstVisible_ > 0)
    --firstVisible_;
  else if (Sender == rightArrow_)
    ++firstVisible_;
  UpdateScrollButtons();
  update();
}

void TWTCustomTabBar::EnsureTabVisible(TWTTabBarItem *Item) {
  if (!Item || !Item->Visible()) return;
  const int old = firstVisible_;
  // Scrolls one tab at a time until the right edge fits. With three tabs of 50, margin 6 and a
  // limit of 100, the third ends at 158, then 101, then 50, so firstVisible_ stops at 2.
  for (;;) {
    LayoutTabs();
    const QRect r = ItemRect(Item);
    if (r.x() + r.width() <= tabsRight_) break;
    if (firstVisible_ + 1 >= Count()) break;
    ++firstVisible_;
  }
  // A tab wider than the bar never fits, and the loop runs on until it has scrolled off; stepping
  // back shows it from its left edge.
  if (Item->Left < 0 && firstVisible_ > 0) --firstVisible_;
  if (firstVisible_ != old) {
    UpdateScrollButtons();
    update();
  }
}

void TWTCustomTabBar::resizeEvent(QResizeEvent *Event) {
  QWidget::resizeEvent(Event);
  UpdateScrollButtons();
}

void TWTCustomTabBar::paintEvent(QPaintEvent *) {
  LayoutTabs();
  QImage buffer(size(), QImage::Format_RGB32);
  QPainter p(&buffer);
  const QRect r = rect();
  if (colors_.Color == colors_.ColorEnd)
    p.fillRect(r, ColorToQColor(colors_.Color));
  else
    DrawGradientRect(p, r, colors_.Color, colors_.ColorEnd, 0);
  const QColor border = ColorToQColor(colors_.BorderColor);
  const QColor divide = ColorToQColor(colors_.ControlDivideColor);
  const int w = width(), h = height();
  VLine(p, 0, 0, h, border);
  VLine(p, w - 1, 0, h, border);
  if (bottomAligned_) {
    HLine(p, 0, w, h - 1, border);
    HLine(p, 0, w, 0, divide);
  } else {
    HLine(p, 0, w, 0, border);
    HLine(p, 0, w, h - 1, divide);
  }
  // The buffer takes one active painter at a time, and a second one is opened on it below for the
  // tabs.
  p.end();
  QPainter screen(this);
  // With arrow buttons the tabs never cover them.
  const int tabsWidth = leftArrow_ ? std::max(0, tabsRight_) : w;
  // The strip behind the arrows is copied before the tabs are drawn into the buffer, so it holds
  // plain background.
  if (leftArrow_)
    screen.drawImage(QPoint(tabsWidth, 0), buffer, QRect(tabsWidth, 0, w - tabsWidth, h));
  if (tabsRight_ > 0) {
    QPainter tabs(&buffer);
    tabs.setClipRect(0, 0, tabsWidth, h);
    for (auto &it : items_)
      if (it->Visible()) DrawTab(tabs, it.get());
  }
  screen.drawImage(QPoint(0, 0), buffer, QRect(0, 0, tabsWidth, h));
}

void TWTCustomTabBar::DrawTab(QPainter &Canvas, TWTTabBarItem *Item) {
  if (destroying_ || !Item->Visible()) return;
  QRect rq = ItemRect(Item);
  // R and B lie one past the last pixel, unlike QRect::right and bottom; the offsets below rely on
  // that.
  int L = rq.x(), T = rq.y(), R = rq.x() + rq.width(), B = rq.y() + rq.height();
  if (R < 0 || L >= tabsRight_) return;
  const bool selected = Item == selectedTab_;
  // Both calls may run the owner's handlers, so they are asked once and the whole tab is painted
  // from the same answers.
  const bool enabled = Item->Enabled();
  const bool modified = Item->Modified();
  if (selected) {
    // The fill covers the dividing line along the tab's open edge and the outline has three sides,
    // so the selected tab runs into the control next to it.
    Canvas.fillRect(QRect(L, T, R - L, B - T), ColorToQColor(colors_.TabColor));
    const QColor c = ColorToQColor(colors_.ControlDivideColor);
    if (bottomAligned_) {
      VLine(Canvas, L, T, B, c);
      HLine(Canvas, L, R, B - 1, c);
      VLine(Canvas, R - 1, T, B, c);
    } else {
      VLine(Canvas, L, T, B, c);
      HLine(Canvas, L, R, T, c);
      VLine(Canvas, R - 1, T, B, c);
    }
  }
  if (closeButton_) {
    const TColor boxColor = selected ? colors_.CloseColorSelected : colors_.CloseColor;
    if (enabled && !selected && Item == hotTab_)
      HLine(Canvas, L, R - 2, T, ColorToQColor(colors_.DividerColor));
    const QRect c = CloseRect(QRect(L, T, R - L, B - T));
    const int cl = c.x(), ct = c.y(), cr = c.x() + c.width(), cb = c.y() + c.height();
    const bool pressed = Item == closeDownTab_;
    Canvas.setPen(ColorToQColor(enabled ? colors_.CloseRectColor : colors_.CloseRectColorDisabled));
    Canvas.setBrush(Qt::NoBrush);
    // A one-pixel outline drawn by drawRect is a pixel larger than the size given, hence 11 x 10
    // for the 12 x 11 box.
    Canvas.drawRect(cl, ct, c.width() - 1, c.height() - 1);
    const QRect fill = pressed ? QRect(cl + 2, ct + 2, c.width() - 4, c.height() - 4)
                               : QRect(cl + 1, ct + 1, c.width() - 2, c.height() - 2);
    Canvas.fillRect(fill, ColorToQColor(boxColor));
    TColor cross;
    if (modified)
      cross = colors_.ModifiedCrossColor;
    else if (!selected || pressed)
      cross = enabled ? colors_.CloseCrossColor : colors_.CloseCrossColorDisabled;
    else
      cross = colors_.CloseCrossColorSelected;
    const QColor x = ColorToQColor(cross);
    // Two lines per diagonal thicken the cross. For a box at 11, 8 the first runs from 14, 11 to
    // 19, 15 and the second from 15, 11 to 18, 15.
    Line(Canvas, cl + 3, ct + 3, cr - 4, cb - 4, x);
    Line(Canvas, cl + 4, ct + 3, cr - 5, cb - 4, x);
    Line(Canvas, cr - 4, ct + 3, cl + 3, cb - 4, x);
    Line(Canvas, cr - 5, ct + 3, cl + 4, cb - 4, x);
    // A modified item's cross has a gap in the middle.
    if (modified)
      Canvas.fillRect(QRect(cl + 5, ct + 4, cr - 5 - cl - 5, cb - 4 - ct - 4),
                      ColorToQColor(boxColor));
    L = cr;
  }
  L += 1;
  T += 1;
  R -= 1;
  B -= 1;
  if (!closeButton_) L += 2;
  if (Item->ImageIndex() != -1 && images_) {
    images_->Draw(Canvas, L, T + (B - T - images_->Height()) / 2, Item->ImageIndex(), enabled);
    L += images_->Width() + 2;
  }
  Canvas.setFont(font_);
  Canvas.setPen(ColorToQColor(enabled ? FontColor : DisabledFontColor));
  Canvas.save();
  // Intersecting keeps the clip set by paintEvent, so a long caption runs neither out of its tab
  // nor under the arrows.
  Canvas.setClipRect(QRect(L, T, std::max(0, R - L), std::max(0, B - T)), Qt::IntersectClip);
  Canvas.drawText(L + 1, T + 3 + QFontMetrics(font_).ascent(), Item->Caption());
  Canvas.restore();
  // The divider, unless this or the next visible item is selected.
  TWTTabBarItem *next = nullptr;
  for (int i = IndexOf(Item) + 1; i < Count() && !next; ++i)
    if (items_[i]->Visible()) next = items_[i].get();
  if (!selected && next != selectedTab_)
    VLine(Canvas, rq.x() + rq.width() - 1, rq.y() + 3, rq.y() + rq.height() - 3,
          ColorToQColor(colors_.DividerColor));
}

void TWTCustomTabBar::mousePressEvent(QMouseEvent *Event) {
  const QPoint pos = Event->position().toPoint();
  if (Event->button() == Qt::LeftButton) {
    closeCaptureTab_ = nullptr;
    closeDownTab_ = nullptr;
    // Needed for SelectBeforeClose, where the press that selects a tab must not also arm its close
    // box.
    TWTTabBarItem *old = selectedTab_;
    TWTTabBarItem *item = TabAtPos(pos.x(), pos.y());
    if (item) SetSelectedTab(item);
    // The selection may have been refused, so it is compared again. CanCloseTab stands last so
    // that the owner is asked only for a press on the close box.
    if (item && item == selectedTab_ && closeButton_ && (!SelectBeforeClose || old == item) &&
        CloseRect(ItemRect(item)).contains(pos) && CanCloseTab(item)) {
      closeCaptureTab_ = item;
      closeDownTab_ = item;
    }
    repaint();
  } else if (Event->button() == Qt::RightButton && RightClickSelect) {
    if (TWTTabBarItem *item = TabAtPos(pos.x(), pos.y())) SetSelectedTab(item);
  }
  QWidget::mousePressEvent(Event);
}

void TWTCustomTabBar::UpdateHint(TWTTabBarItem *Hovered) {
  const QString text = Hovered && Hovered->ShowHint ? Hovered->Hint() : defaultHint_;
  // Touched only when the text differs, or each mouse move would hide the tip being shown.
  if (text != toolTip()) {
    QToolTip::hideText();
    setToolTip(text);
  }
}

void TWTCustomTabBar::mouseMoveEvent(QMouseEvent *Event) {
  const QPoint pos = Event->position().toPoint();
  LayoutTabs();
  TWTTabBarItem *under = TabAtPos(pos.x(), pos.y());
  TWTTabBarItem *hot = HotTracking && Event->buttons() == Qt::NoButton ? under : nullptr;
  if (hot != hotTab_) {
    hotTab_ = hot;
    repaint();
  }
  // closeCaptureTab_ remembers where the press began, closeDownTab_ whether the pointer is over
  // that box now. Dragging off releases the box and coming back presses it again.
  if (closeCaptureTab_ && (Event->buttons() & Qt::LeftButton)) {
    TWTTabBarItem *down =
        CloseRect(ItemRect(closeCaptureTab_)).contains(pos) ? closeCaptureTab_ : nullptr;
    if (down != closeDownTab_) {
      closeDownTab_ = down;
      repaint();
    }
  }
  UpdateHint(under);
  QWidget::mouseMoveEvent(Event);
}

void TWTCustomTabBar::mouseReleaseEvent(QMouseEvent *Event) {
  const QPoint pos = Event->position().toPoint();
  // With a custom context menu policy the owner shows its own menu, so the tab's menu stays out of
  // the way.
  if (Event->button() == Qt::RightButton && RightClickSelect &&
      contextMenuPolicy() != Qt::CustomContextMenu) {
    if (TWTTabBarItem *item = TabAtPos(pos.x(), pos.y())) {
      SetSelectedTab(item);
      if (QMenu *menu = item->PopupMenu()) menu->popup(Event->globalPosition().toPoint());
    }
  } else if (Event->button() == Qt::LeftButton && closeDownTab_ && closeButton_) {
    LayoutTabs();
    TWTTabBarItem *item = closeDownTab_;
    // Cleared before CloseTab, which may free the item and runs the owner's handler.
    closeCaptureTab_ = closeDownTab_ = nullptr;
    if (CloseRect(ItemRect(item)).contains(pos)) CloseTab(item);
  }
  closeCaptureTab_ = nullptr;
  closeDownTab_ = nullptr;
  repaint();
  QWidget::mouseReleaseEvent(Event);
}

void TWTCustomTabBar::leaveEvent(QEvent *Event) {
  if (hotTab_) {
    hotTab_ = nullptr;
    repaint();
  }
  QWidget::leaveEvent(Event);
}
