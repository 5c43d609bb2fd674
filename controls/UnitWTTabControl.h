// TWTTabBarItem and TWTCustomTabBar, a one-row bar of tabs with close boxes and
// modified marks: it asks before selecting and before closing, frees closed items
// itself, scrolls with two small arrow buttons when the tabs do not fit and can track
// the hovered tab. The notepad's desks use it.
#pragma once

#include <QFont>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "controls/UnitColors.h"
#include "controls/UnitSpeedButton.h"

class QMenu;
class QAbstractButton;
class TImageList;
class TWTCustomTabBar;
class TWTTabBarItem;

using TWTTabBarItemEvent = std::function<void(QObject *Sender, TWTTabBarItem *Item)>;
using TWTTabBarSelectingEvent =
    std::function<void(QObject *Sender, TWTTabBarItem *Item, bool &AllowSelect)>;
using TWTTabBarClosingEvent =
    std::function<void(QObject *Sender, TWTTabBarItem *Item, bool &AllowClose)>;
using TWTGetModifiedEvent = std::function<void(TWTTabBarItem *Sender, bool &Modified)>;
using TWTGetEnabledEvent = std::function<void(TWTTabBarItem *Sender, bool &Enabled)>;
// Kind 0 asks for the width, 1 for the height.
using TWTTabBarMeasureEvent =
    std::function<void(QObject *Sender, TWTTabBarItem *Item, int Kind, int &Size)>;

// One tab's data. The bar creates and owns it, so a pointer to it is good only until the tab is
// deleted or closed with AutoFreeClosed set.
class TWTTabBarItem {
 public:
  explicit TWTTabBarItem(TWTCustomTabBar *Bar);
  ~TWTTabBarItem();

  TWTCustomTabBar *Bar() const { return bar_; }
  QString Caption() const { return caption_; }
  void SetCaption(const QString &Value);
  bool Selected() const;
  void SetSelected(bool Value);
  // The stored value passed through OnGetEnabled.
  bool Enabled();
  void SetEnabled(bool Value);
  bool Modified();
  void SetModified(bool Value);
  QString Hint() const { return hint_; }
  // Needs no Changed call, since the text is not painted; the bar reads it on the next mouse move.
  void SetHint(const QString &Value) { hint_ = Value; }
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int Value);
  // For the owner's use: the bar does not read it, and Assign copies it.
  int Tag = 0;
  bool Visible() const { return visible_; }
  void SetVisible(bool Value);
  QMenu *PopupMenu() const;
  void SetPopupMenu(QMenu *Value);
  // When false, the bar's default hint is shown over this tab.
  bool ShowHint = true;
  int Index() const;
  void SetIndex(int Value);
  // Not const because Enabled runs the owner's handler, so the answer can differ between calls.
  bool Selectable() { return visible_ && Enabled(); }
  void Assign(const TWTTabBarItem &Source);

  // X position from the last layout; -1 when not laid out or hidden.
  int Left = -1;

  // Both handlers run whenever the tab is drawn, so they should be quick. They receive the stored
  // value and may replace it for that one answer.
  TWTGetModifiedEvent OnGetModified;
  TWTGetEnabledEvent OnGetEnabled;

 private:
  // Lets AddTab fill in the caption without a notification and DeleteItem detach the item.
  friend class TWTCustomTabBar;
  void Changed();

  // Not owned; null after the item has been taken out of its bar.
  TWTCustomTabBar *bar_;
  QString caption_;
  bool enabled_ = true;
  bool modified_ = false;
  QString hint_;
  // -1 means no image, and then no room is reserved for one.
  int imageIndex_ = -1;
  bool visible_ = true;
  QPointer<QMenu> popupMenu_;
};

// The colours of the bar; setting them repaints it.
struct TWTTabBarColors {
  TColor TabColor = clBtnFace;
  // Background of the bar, a gradient towards ColorEnd when the two differ and a plain fill when
  // they are equal.
  TColor Color = clWindow;
  TColor BorderColor = clSilver;
  TColor ControlDivideColor = clBlack;
  TColor ModifiedCrossColor = clRed;
  TColor CloseColorSelected = 0xF4F4F4;
  TColor CloseColor = clWhite;
  TColor CloseCrossColorSelected = clBlack;
  TColor CloseCrossColor = 0x5D5D5D;
  TColor CloseCrossColorDisabled = 0xADADAD;
  TColor CloseRectColor = 0x868686;
  TColor CloseRectColorDisabled = 0xD6D6D6;
  TColor DividerColor = 0x99A8AC;
  TColor ColorEnd = clWindow;
};

// Owners steer the bar through the handlers, subclasses through the virtual methods, whose base
// versions call those handlers. An override that skips the base version also silences its event.
class TWTCustomTabBar : public QWidget {
 public:
  explicit TWTCustomTabBar(QWidget *Parent = nullptr);
  ~TWTCustomTabBar() override;

  // The items.
  int Count() const { return static_cast<int>(items_.size()); }
  TWTTabBarItem *GetItem(int Index) const;
  TWTTabBarItem *AddTab(const QString &Caption);
  void DeleteItem(int Index);
  void ClearTabs();
  int IndexOf(const TWTTabBarItem *Item) const;
  void MoveItem(int From, int To);

  TWTTabBarItem *SelectedTab() const { return selectedTab_; }
  void SetSelectedTab(TWTTabBarItem *Item);
  TWTTabBarItem *HotTab() const { return hotTab_; }
  TWTTabBarItem *CloseDownTab() const { return closeDownTab_; }
  TWTTabBarItem *TabAtPos(int X, int Y);
  QRect ItemRect(TWTTabBarItem *Item);
  static QRect CloseRect(const QRect &R);
  int TabWidth(TWTTabBarItem *Item);
  int TabHeight(TWTTabBarItem *Item);
  void LayoutTabs();
  void UpdateScrollButtons();
  void EnsureTabVisible(TWTTabBarItem *Item);
  TWTTabBarItem *ValidSelection(TWTTabBarItem *Item);

  // Canvas paints into an off-screen buffer already clipped to the tab area, in the bar's own
  // coordinates.
  virtual void DrawTab(QPainter &Canvas, TWTTabBarItem *Item);
  virtual bool CanCloseTab(TWTTabBarItem *Item);
  virtual void CloseTab(TWTTabBarItem *Item);
  virtual bool CanSelectTab(TWTTabBarItem *Item);
  virtual void TabSelected(TWTTabBarItem *Item);
  virtual void Changed();
  virtual void ImagesChanged();
  virtual void ScrollClick(QObject *Sender);

  bool CloseButton() const { return closeButton_; }
  void SetCloseButton(bool Value);
  int Margin() const { return margin_; }
  void SetMargin(int Value);
  TImageList *Images() const;
  void SetImages(TImageList *Value);
  const TWTTabBarColors &Colors() const { return colors_; }
  void SetColors(const TWTTabBarColors &Value);
  QFont TabFont() const { return font_; }
  void SetTabFont(const QFont &Value);
  bool BottomAligned() const { return bottomAligned_; }
  void SetBottomAligned(bool Value);
  void SetDefaultHint(const QString &Value);

  // Also gates the tab's popup menu, which opens on the right button's release.
  bool RightClickSelect = true;
  bool HotTracking = false;
  // When false, a closed tab stays in the bar, and hiding or deleting it is left to OnTabClosed.
  bool AutoFreeClosed = true;
  // Lets the selection be empty; otherwise Changed picks a selectable tab whenever there is one.
  bool AllowUnselected = false;
  // When true, the close box works only on a tab that was already selected before the press.
  bool SelectBeforeClose = false;
  // Plain fields: assigning them repaints nothing, so they show at the next paint.
  TColor FontColor = clWindowText;
  TColor DisabledFontColor = clGrayText;

  // The number of visible tabs scrolled off to the left. Hidden tabs do not count, so it is not an
  // item index.
  int FirstVisible() const { return firstVisible_; }
  int UsedWidth() const { return usedWidth_; }
  int TotalWidth() const { return totalWidth_; }
  int TabsRight() const { return tabsRight_; }
  // Null while the tabs fit; the buttons are created and deleted as the space changes, so do not
  // keep the pointer.
  QAbstractButton *LeftArrow() const { return leftArrow_; }
  QAbstractButton *RightArrow() const { return rightArrow_; }

  // Asked when the close box is pressed, whereas OnTabClosed follows on release, and only if the
  // pointer is still over the box.
  TWTTabBarClosingEvent OnTabClosing;
  TWTTabBarItemEvent OnTabSelected;
  TWTTabBarSelectingEvent OnTabSelecting;
  TWTTabBarItemEvent OnTabClosed;
  TNotifyEvent OnChange;
  TWTTabBarMeasureEvent OnTabWidth;
  TWTTabBarMeasureEvent OnTabHeight;

 protected:
  void paintEvent(QPaintEvent *Event) override;
  void resizeEvent(QResizeEvent *Event) override;
  void mousePressEvent(QMouseEvent *Event) override;
  void mouseReleaseEvent(QMouseEvent *Event) override;
  void mouseMoveEvent(QMouseEvent *Event) override;
  void leaveEvent(QEvent *Event) override;

 private:
  friend class TWTTabBarItem;
  // A removed item clears whatever points to it.
  void ItemRemoved(TWTTabBarItem *Item);
  void Measure(TWTTabBarItem *Item, int &Width, int &Height);
  void FreeArrows();
  void UpdateHint(TWTTabBarItem *Hovered);

  // Held by pointer so that an item's address survives growing and reordering the list; the raw
  // pointers below depend on it.
  std::vector<std::unique_ptr<TWTTabBarItem>> items_;
  bool closeButton_ = true;
  QPointer<TImageList> images_;
  TWTTabBarItem *hotTab_ = nullptr;
  TWTTabBarItem *selectedTab_ = nullptr;
  TWTTabBarItem *closeDownTab_ = nullptr;
  TWTTabBarItem *closeCaptureTab_ = nullptr;
  int margin_ = 6;
  int firstVisible_ = 0;
  // Width from the first tab shown to the end of the last one; totalWidth_ adds the tabs scrolled
  // off.
  int usedWidth_ = 0;
  int totalWidth_ = 0;
  // Where the tab area ends: the full width, or two pixels before the left arrow.
  int tabsRight_ = 0;
  QAbstractButton *leftArrow_ = nullptr;
  QAbstractButton *rightArrow_ = nullptr;
  QString defaultHint_;
  QFont font_;
  TWTTabBarColors colors_;
  bool bottomAligned_ = false;
  bool destroying_ = false;
};

using TWTTabBar = TWTCustomTabBar;
