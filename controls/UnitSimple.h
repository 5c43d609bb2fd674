// TExVSTree, the system's list and tree control: a tree over the node model with an
// incremental search over every visible column, its own fitting of one column to the
// width, a text shown while it is empty, a special hint over a node's icon, and room
// for a picture its owner draws at the right end of a cell.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QTreeView>
#include <functional>

#include "controls/UnitColors.h"
#include "controls/UnitVirtualNodes.h"

class QTimer;
class TImageList;

enum TVTIncrementalSearch { isNone, isAll };
enum TVTHintMode { hmDefault, hmHint, hmHintAndDefault, hmTooltip };
// Passed through to the owner's picture handler; the tree never reads it.
enum TPictureType { ptNone, ptImage, ptIcon, ptCustom };

// What a hint request shows, handed to OnCorrectHint last.
struct THintInfo {
  QPoint CursorPos;  // viewport coordinates
  QString HintStr;
  QPoint HintPos;  // global
  int HideTimeout = -1;
};

class TExVSTree : public QTreeView {
  Q_OBJECT
 public:
  explicit TExVSTree(QWidget *parent = nullptr);
  ~TExVSTree() override;

  TVirtualNodeModel *Nodes() const { return nodes_; }
  PVirtualNode AddChild(PVirtualNode parent, void *data = nullptr);
  void DeleteNode(PVirtualNode node);
  void Clear();
  PVirtualNode GetFirst() const { return nodes_->GetFirst(); }
  PVirtualNode GetNext(PVirtualNode node) const { return nodes_->GetNext(node); }
  int RootNodeCount() const { return nodes_->RootNodeCount(); }
  PVirtualNode FocusedNode() const;
  void SetFocusedNode(PVirtualNode node);
  PVirtualNode GetNodeAt(const QPoint &viewportPos, int *column = nullptr) const;
  QString Text(PVirtualNode node, int column) const;

  // Columns of the header.
  int AddColumn(const QString &title, int width);
  int ColumnCount() const { return nodes_->DeclaredColumns(); }
  int ColumnWidth(int column) const;
  void SetColumnWidth(int column, int width);
  bool ColumnVisible(int column) const;
  void SetColumnVisible(int column, bool visible);
  int AutoSizeIndex() const { return autoSizeIndex_; }
  void SetAutoSizeIndex(int column);
  int MainColumn() const { return mainColumn_; }
  void SetMainColumn(int column) { mainColumn_ = column; }
  // The header's own fitting of the auto-size column (hoAutoResize).
  bool HeaderAutoResize() const { return headerAutoResize_; }
  void SetHeaderAutoResize(bool value);
  // Visible columns in display order.
  std::vector<int> VisibleColumns() const;

  TImageList *Images() const;
  void SetImages(TImageList *images);

  bool IncrementalSearchEnabled() const { return incrementalSearchEnabled_; }
  void SetIncrementalSearchEnabled(bool value);
  TVTIncrementalSearch IncrementalSearch() const { return incrementalSearch_; }
  void SetIncrementalSearch(TVTIncrementalSearch value) { incrementalSearch_ = value; }
  bool OwnAutoResize() const { return ownAutoResize_; }
  void SetOwnAutoResize(bool value);
  QString EmptyText() const { return emptyText_; }
  void SetEmptyText(const QString &text);
  bool EmptyTextHidden() const { return emptyTextHidden_; }
  void SetEmptyTextHidden(bool hidden);
  bool EmptyTextVisible() const { return emptyTextVisible_; }
  TColor EmptyTextColor = clBlack;
  TVTHintMode HintMode = hmDefault;
  bool ShowStaticText = false;
  int Margin = 4;
  int TextMargin = 4;

  // The width the widest cell of the column needs over every node.
  int GetMaxColumnWidth(int column) const;
  int GetStaticTextWidth(PVirtualNode node, int column) const;
  // Whether a cell counts as empty: its text is empty, unless OnGetIsColumnEmpty says.
  bool IsColumnEmpty(PVirtualNode node, int column) const;
  // The picture width the owner reports for a cell (0 without a handler).
  int PictureWidth(PVirtualNode node, int column) const;
  bool SpecialHintArmed() const { return specialHintArmed_; }
  bool SpecialHintShowing() const;

  void UpdateEmptyText(bool force);
  void AutoFitColumn();

  // The owner's events.
  std::function<void(TExVSTree *, PVirtualNode, int column, TVSTTextType, QString &text)> OnGetText;
  std::function<void(TExVSTree *, PVirtualNode, int column, int &imageIndex)> OnGetImageIndex;
  // result 0: the node matches the search text.
  std::function<void(TExVSTree *, PVirtualNode, const QString &text, int &result)>
      OnIncrementalSearch;
  std::function<void(TExVSTree *, PVirtualNode, int column, bool &isEmpty)> OnGetIsColumnEmpty;
  std::function<void(TExVSTree *, PVirtualNode, int column, int &pictureWidth,
                     TPictureType &pictureType)>
      OnIsTherePicture;
  std::function<void(TExVSTree *, PVirtualNode, int column, QString &newHint,
                     bool &needToChangeDefaultProcedure)>
      OnGetSpecialHint;
  std::function<void(TExVSTree *, THintInfo &hintInfo)> OnCorrectHint;

  void keyboardSearch(const QString &search) override;

 protected:
  void resizeEvent(QResizeEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  bool viewportEvent(QEvent *event) override;
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dragLeaveEvent(QDragLeaveEvent *event) override;
  void dropEvent(QDropEvent *event) override;

 private:
  void OwnSearchCompare(PVirtualNode node, const QString &text, int &result) const;
  // The row that shows the node: itself, or its outermost collapsed ancestor.
  QModelIndex ShownRow(const QModelIndex &index) const;
  bool OnNodeIcon(const QPoint &viewportPos) const;
  void HandleToolTip(QHelpEvent *event);
  void ShowHint(THintInfo &info);
  void ReleaseSpecialHint();
  void ApplyHeaderAutoResize();

  TVirtualNodeModel *nodes_;
  QPointer<QObject> images_;  // a TImageList
  int autoSizeIndex_ = -1;
  int mainColumn_ = 0;
  bool headerAutoResize_ = false;
  bool incrementalSearchEnabled_ = false;
  TVTIncrementalSearch incrementalSearch_ = isNone;
  QString searchBuffer_;
  QElapsedTimer searchTimer_;
  bool ownAutoResize_ = false;
  QString emptyText_;
  bool emptyTextHidden_ = false;
  bool emptyTextVisible_ = false;
  QTimer *specialHintTimer_;
  bool specialHintArmed_ = false;
  QPoint specialHintPos_{-1, -1};
  bool specialHintShown_ = false;
  // The auto-fit cache; -1 until the first fit.
  int lastWidth_ = -1;
  int lastClientWidth_ = -1;
  int lastTotalWidth_ = 0;
  bool lastScrollBar_ = false;
};
