// TFrameViewRequests: the content of one request window: a tool bar of the view's general
// filters above two panels, the buy grid and the sale grid, each under a coloured header
// bar with its own tool bar of additional filters. It owns its view (TBuySaleView), which
// registers with the terminal for as long as the frame lives, and shows one side or both.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class QLabel;
class QMenu;
class QMimeData;
class QToolButton;
class QTreeView;
class TBaseElement;
class TBaseRequest;
class TMultiFilter;
class TBaseTerminal;
class TBuySaleView;
class TViewArea;

// Shown sides.
inline constexpr std::uint8_t kSidesBuy = 0;
inline constexpr std::uint8_t kSidesSale = 1;
inline constexpr std::uint8_t kSidesBoth = 2;

// Tags of the column menu's apply-to-all items.
inline constexpr int kColumnMenuSameArea = -2;
inline constexpr int kColumnMenuAllAreas = -1;

class TFrameViewRequests : public QWidget {
  // qobject_cast tells a request window's frame from the other widgets of a window.
  Q_OBJECT

 public:
  // The main window's commands that a grid's double-click or a help button runs; the
  // window sets them (an unset one does nothing).
  struct TCommandHooks {
    std::function<void(TBaseRequest *request, int column)> OpenCatalog;
    std::function<void(TBaseRequest *request)> EditNote;
    std::function<void(TBaseRequest *request)> RunCalculator;
    std::function<void(const QString &title, const QString &text)> ShowComment;
    std::function<void(TFrameViewRequests *frame)> ShowHelp;
  };

  TFrameViewRequests(TBaseTerminal &terminal, std::uint8_t viewKind, QWidget *parent);
  ~TFrameViewRequests() override;

  TBaseTerminal &Terminal() const { return terminal_; }
  TBuySaleView &View() const { return *view_; }
  std::uint8_t WindowKind() const { return windowKind_; }
  void SetWindowKind(std::uint8_t kind);
  std::uint8_t ShownSides() const { return shownSides_; }
  void SetShownSides(std::uint8_t sides);

  // The state lines of a saved filter set or window record, then one refresh. A caption
  // (a saved filter set's name, a saved window's caption) becomes the window's and stays
  // while the filters and shown sides are those it was given with.
  void LoadState(const QStringList &lines, const QString &caption = {});
  // The focused request of the current area; none on any error.
  TBaseRequest *GetCurrentRequest() const;
  void ClearAllFilters();
  // The terminal's one grid layout becomes this view's.
  void StoreColumnLayout();
  QString GetCaptionText() const;
  // The caption on the frame's own window (its MDI child).
  void UpdateCaption();
  // One item per column of the area's grid (tagged with its index), then the
  // apply-to-all items; clicks go to onClick with the tag.
  void FillColumnMenu(QMenu &menu, TViewArea &area, const std::function<void(int tag)> &onClick);
  // The column menus' click, in the area's grid.
  void ColumnMenuClick(int tag, TViewArea &area);
  // The current area's widths, positions and visibility onto the other areas of every
  // request view of the terminal (with the same prefix only, when asked).
  void ApplyLayoutToAllWindows(bool sameAreaOnly);
  void NotifyChanged();
  // Mode 1: the first element filter whose picker accepts the element takes it and is
  // switched on (true then). Mode 3: the element filter named like the terminal's
  // reference tab of that number is pressed or released.
  bool ApplyElementFilter(int mode, int tabNumber, TBaseElement *element);
  // The requests the grids show, both areas together.
  int RequestCount() const;
  // One checkable item per element filter, from the last to the first, pressing or
  // releasing its panel.
  void FillFilterPanelMenu(QMenu &menu);
  // A catalog element dragged onto a grid: the first element filter that takes it.
  bool CanDropElement(const QMimeData *data) const;
  bool DropElement(const QMimeData *data);

  // The request's double-click that no cell kind claims; the terminal kind sets it.
  std::function<void(TBaseRequest *request, int column)> OnRequestDblClick;
  // The main window's command update.
  std::function<void()> OnChange;
  // The status line's text for what is under the mouse.
  std::function<void(const QString &text)> OnHint;
  TCommandHooks Commands;

  QWidget *ToolBarTop() const { return toolBarTop_; }
  // Where the element filters' side frames go.
  QWidget *FilterHost() const { return panelMain_; }
  QWidget *AdditionalBuy() const { return toolBarAditionalBuy_; }
  QWidget *AdditionalSale() const { return toolBarAditionalSale_; }
  QTreeView *BuyTree() const { return tree1_; }
  QTreeView *SaleTree() const { return tree2_; }
  QWidget *BuyPanel() const { return pViewTop_; }
  QWidget *SalePanel() const { return pViewBottom_; }
  QWidget *BuyBar() const { return pMainTop_; }
  QWidget *SaleBar() const { return pMainBottom_; }
  QLabel *BuyLabel() const { return lBuy_; }
  QLabel *SaleLabel() const { return lSale_; }
  QToolButton *ArrowUp() const { return sbArrowUp_; }
  QToolButton *ArrowDown() const { return sbArrowDown_; }
  // The header bars' toggles: the switches of the areas' filter groups.
  QToolButton *BuyGroupButton() const { return sbTopGroupFilterButton_; }
  QToolButton *SaleGroupButton() const { return sbBottomGroupFilterButton_; }
  QToolButton *TopSynch() const { return tbTopSynch_; }
  QToolButton *BottomSynch() const { return tbBottomSynch_; }

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  QWidget *MakeSidePanel(const QString &caption, const QString &arrowHint, QWidget *&bar,
                         QLabel *&label, QToolButton *&groupToggle, QWidget *&additional,
                         QToolButton *&synch, QToolButton *&arrow, QToolButton *&help,
                         QTreeView *&tree);
  void ApplyKindColours();
  void PlacePanels();
  void ArrowClicked(bool up);
  void HeaderMenu(TViewArea &area, const QPoint &globalPos);
  void SelectionChanged(TViewArea &area);
  void TreeMouseMove(QTreeView *tree, const QPoint &pos);
  void HeaderMouseMove(QTreeView *tree, const QPoint &pos);
  TViewArea *AreaOf(const QObject *tree) const;
  // The request window the frame sits in; none while it has no window of its own.
  QWidget *OwningWindow() const;
  // The first element filter whose picker accepts one of the dragged elements.
  TMultiFilter *FilterForDrop(const QMimeData *data, TBaseElement **element) const;

  TBaseTerminal &terminal_;
  std::uint8_t windowKind_;
  std::uint8_t shownSides_ = kSidesBoth;
  int selectionCount_ = 0;
  // A caption given by LoadState, and the caption text it was given over.
  QString givenCaption_;
  QString givenFor_;

  QWidget *toolBarTop_ = nullptr;
  QWidget *panelMain_ = nullptr;
  QWidget *panelView_ = nullptr;
  QWidget *pViewTop_ = nullptr;
  QWidget *pViewBottom_ = nullptr;
  QWidget *pMainTop_ = nullptr;
  QWidget *pMainBottom_ = nullptr;
  QLabel *lBuy_ = nullptr;
  QLabel *lSale_ = nullptr;
  QToolButton *sbTopGroupFilterButton_ = nullptr;
  QToolButton *sbBottomGroupFilterButton_ = nullptr;
  QWidget *toolBarAditionalBuy_ = nullptr;
  QWidget *toolBarAditionalSale_ = nullptr;
  QToolButton *tbTopSynch_ = nullptr;
  QToolButton *tbBottomSynch_ = nullptr;
  QToolButton *sbArrowUp_ = nullptr;
  QToolButton *sbArrowDown_ = nullptr;
  QToolButton *helpButton1_ = nullptr;
  QToolButton *helpButton2_ = nullptr;
  QTreeView *tree1_ = nullptr;
  QTreeView *tree2_ = nullptr;
  // Made after the widgets, freed before them (it unregisters from the terminal first).
  std::unique_ptr<TBuySaleView> view_;
};
