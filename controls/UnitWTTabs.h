// TWTCustomTab and TWTCustomTabs, the owner-drawn tab strip that conversation tabs
// extend: one row that scrolls with two arrow buttons or several rows that wrap, close
// buttons, an image per tab, a highlight, keyboard selection, reordering by dragging
// and closing by a double click on the icon. Tabs are objects of a tab class the strip
// creates and owns.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "controls/UnitColors.h"
#include "controls/UnitSpeedButton.h"

class TImageList;
class TWTCustomTabs;
class TWTPageList;
class TWTSystemButton;

enum TWTTabPart : unsigned { tpText = 1, tpImage = 2, tpCloseButton = 4 };
// Parts a hit test reports.
enum TWTTabHit { thNone = 0, thImage = 1, thText = 2, thCloseButton = 3 };

class TWTCustomTab {
 public:
  // Data is the descendant's object of the tab (not owned); the base ignores it.
  TWTCustomTab(TWTCustomTabs *Strip, int ImageIndex, void *Data);
  virtual ~TWTCustomTab() = default;

  // Called just before the strip deletes the tab.
  virtual void BeforeRemove() {}

  int GetIndex() const;
  QString Caption() const { return caption_; }
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int Value);
  bool Highlighted() const { return highlighted_; }
  void SetHighlighted(bool Value);
  TWTCustomTabs *Strip() const { return strip_; }

  unsigned Parts = 0;
  bool Measured = false;
  int Left = -100;
  int Width = 0;
  int TextWidth = 0;
  int MinTextWidth = 0;
  int ExtraWidth = 0;
  int Row = -100;

  int FullWidth() const { return TextWidth + ExtraWidth; }
  int MinWidth() const { return MinTextWidth + ExtraWidth; }

 private:
  friend class TWTCustomTabs;
  bool highlighted_ = false;
  QString caption_;
  int imageIndex_ = -1;
  TWTCustomTabs *strip_;
};

// Stands for the class of the tabs: makes a tab for the strip.
using TWTTabClass =
    std::function<std::unique_ptr<TWTCustomTab>(TWTCustomTabs *Strip, int ImageIndex, void *Data)>;

class TWTCustomTabs : public QWidget {
 public:
  explicit TWTCustomTabs(QWidget *Parent = nullptr);
  ~TWTCustomTabs() override;

  int AddTab(const QString &Caption, int ImageIndex = -1, void *Data = nullptr);
  void DeleteTab(int Index);
  TWTCustomTab *GetTab(int Index) const;
  int GetTabCount() const { return static_cast<int>(tabs_.size()); }
  int TabIndex() const { return tabIndex_; }
  void SetTabIndex(int Index);
  void BeginUpdate() { ++updateCount_; }
  void EndUpdate();

  bool MultiLine() const { return multiLine_; }
  void SetMultiLine(bool Value);
  bool ShowCloseButtons() const { return showCloseButtons_; }
  void SetShowCloseButtons(bool Value);
  bool JustifyRows() const { return justifyRows_; }
  void SetJustifyRows(bool Value);
  TWTPageList *PageList() const;
  void SetPageList(TWTPageList *List);
  TImageList *Images() const;
  void SetImages(TImageList *Value);

  bool AllowDragTabs = true;
  bool CloseOnIconDblClick = false;
  TColor TabDividerColor = clGray;
  TColor SelectedTabColor = 0x9E9DA4;
  TColor TabFrameColor = clBlack;
  TColor Color = clBtnFace;
  TWTTabClass TabClass;

  int ScrollPos() const { return scrollPos_; }
  int RowCount() const { return rowCount_; }
  int RowHeight() const { return rowHeight_; }
  int HotCloseIndex() const { return hotCloseIndex_; }
  bool ScrollButtonsShown() const { return scrollButtonsShown_; }
  TWTSystemButton *LeftButton() const { return leftButton_; }
  TWTSystemButton *RightButton() const { return rightButton_; }

  // Performs a pending layout (the next paint would).
  void UpdateLayout();
  void RequestLayout(bool RemeasureAll);
  // The tab area: the control less the visible scroll buttons.
  QRect ContentRect(bool IgnoreButtons = false) const;
  // In tab-area coordinates.
  QRect TabRect(int Index) const;
  // In client coordinates.
  QRect TabClientRect(int Index) const;
  bool IsTabFullyVisible(int Index) const;
  int TabAtPos(int X, int Y) const;
  bool HitTest(int X, int Y, int &Index, TWTTabHit &Part) const;
  void ScrollToTab(int Index);
  int CalcScrollPos(int Pos, int Total, int W) const;
  // Where the dragged (selected) tab would go when dropped at the client point; -1 for
  // nowhere. KeepSame leaves the result at the tab under the point when that is the
  // selected one.
  int DropIndex(int X, int Y, bool KeepSame) const;
  bool CanDropAt(int X, int Y) const;
  // Moves the selected tab as a drop at the point would; false when refused.
  bool DropAt(int X, int Y);
  void ScrollClick(bool Right);
  void InvalidateTab(TWTCustomTab *Tab, unsigned Part);

  TNotifyEvent OnChange;
  TNotifyEvent OnTabsChanged;
  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  std::function<void(QObject *Sender, int FromIndex, int ToIndex, bool &AllowMove)> OnMoveTab;
  std::function<void(QObject *Sender, int Index, bool &AllowClose)> OnCloseTab;

 protected:
  virtual void Change();
  void paintEvent(QPaintEvent *Event) override;
  void resizeEvent(QResizeEvent *Event) override;
  void mousePressEvent(QMouseEvent *Event) override;
  void mouseReleaseEvent(QMouseEvent *Event) override;
  void mouseMoveEvent(QMouseEvent *Event) override;
  void mouseDoubleClickEvent(QMouseEvent *Event) override;
  void leaveEvent(QEvent *Event) override;
  void keyPressEvent(QKeyEvent *Event) override;
  void focusInEvent(QFocusEvent *Event) override;
  void focusOutEvent(QFocusEvent *Event) override;
  void dragEnterEvent(QDragEnterEvent *Event) override;
  void dragMoveEvent(QDragMoveEvent *Event) override;
  void dropEvent(QDropEvent *Event) override;

 private:
  friend class TWTCustomTab;
  void Layout();
  void MeasureTab(TWTCustomTab &Tab);
  void FlowLayout(bool Minimal, int W);
  void JustifiedLayout(int W);
  void TabsChanged();
  void ShowScrollButtons(bool Show);
  void PlaceScrollButtons();
  void FocusOnClick();
  bool IsOwnDrag(const class QMimeData *Data) const;
  void StartDrag();

  std::vector<std::unique_ptr<TWTCustomTab>> tabs_;
  int scrollPos_ = 0;
  int updateCount_ = 0;
  int layoutRequests_ = 0;
  int pendingTabsChanged_ = 0;
  int tabIndex_ = -1;
  int hotCloseIndex_ = -1;
  QPoint mouseDown_{-1, -1};
  bool dragArmed_ = false;
  bool dragging_ = false;
  bool multiLine_ = false;
  bool scrollButtonsShown_ = false;
  bool showCloseButtons_ = false;
  bool justifyRows_ = false;
  bool userScrolled_ = false;
  bool heightUpdate_ = false;
  int rowCount_ = 1;
  int rowHeight_ = 22;
  QPointer<TImageList> images_;
  QPointer<TWTPageList> pageList_;
  TWTSystemButton *leftButton_ = nullptr;
  TWTSystemButton *rightButton_ = nullptr;
};
