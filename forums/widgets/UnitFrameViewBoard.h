// TFrameViewBoard: the forums page of the history window. On the left the forums with
// their unread counts (TForumFilter), on the right a toolbar, the grid of the current
// forum's notices under the toolbar's filters and, under a splitter, the text of the
// focused notice. A notice shown for two seconds is read. From here notices are written,
// answered, changed, deleted, renewed, exported and copied.
//
//   inactive (no grid, no database) --SetActive(true) with a database--> active
//   active --a storage pass--> active (new rows added, deleted rows marked)
//   active --SetActive(false) / the database goes--> inactive
#pragma once

#include "forums/UnitBoardRows.h"
#include "forums/UnitForumController.h"

#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class QAction;
class QCheckBox;
class QLineEdit;
class QMenu;
class QModelIndex;
class QSplitter;
class QTableView;
class QTimer;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TBaseCatContainer;
class TBaseElement;
class TCatEdit;
class TCommandElement;
class TDragBaseObj;
class TExActionList;
class TFSEdit;
class TFilterList;
class TOneElementFilter;
class TSearchFilter;
class TFrameViewBoard;
class TIdJob;
class TProgressReport;
class TWTRichView;

// The forum list on the left of the board view.
class TForumFilter {
 public:
  TForumFilter(TFrameViewBoard &view, QTreeWidget &tree);
  void RebuildForumList();
  // Makes the forum current (0: the first subscribed one, else the first listed).
  void SetForum(std::int32_t forumId);
  void RefreshForumRow(const TForumElement *forum);
  std::int32_t ForumId() const { return forumId_; }
  TForumElement *Forum() const;

 private:
  void PaintRow(QTreeWidgetItem &item, const TForumElement &forum) const;
  QTreeWidgetItem *ItemOf(std::int32_t forumId) const;

  TFrameViewBoard &view_;
  QTreeWidget &tree_;
  std::int32_t forumId_ = 0;
  int reentry_ = 0;
};

class TFrameViewBoard : public QWidget, public TForumBoardView {
 public:
  explicit TFrameViewBoard(QWidget *owner = nullptr);
  ~TFrameViewBoard() override;

  // Once: the author picker's recent and favourite elements, and the status line.
  void Setup(TBaseCatContainer *container, TProgressReport *status);
  void LoadSettings(bool onlyHover);
  void SaveSettings();
  bool IsActive() const { return active_; }
  void SetActive(bool on);
  // The page was shown: active, and the subscriptions asked for when nothing is subscribed.
  void Activate();
  void SetNewestFirst(bool on);
  void ResetFiltersForAuthor(TBaseElement *author);
  // A full reload; edits: the versions the last pass replaced, so that the focus follows.
  void ReloadAll(const std::vector<TShortMsgTimePoint> *edits = nullptr);
  void ApplyChanges(const std::vector<TNoticePoint> &deleted);

  // Commands.
  void NewNotice();
  void ReplyNotice();
  void EditNotice();
  bool RemoveSelected(bool renew);
  void MarkAllRead();
  int DeleteOlderThan(std::int32_t ageSeconds, bool ask = true);
  bool ExportToFile(const QString &fileName);
  void ExportSelected();
  void CopySelectedToClipboard();
  // Each selected notice as exported: "time author: subject", a line break, the body.
  QStringList SelectedBlocks() const;
  QString SelectedLines() const;
  void CancelFilters();
  void ShowSubscription();
  void RefreshToolbar();
  void SetSearch(const QString &text, bool on);
  void SetThreadFilter(bool on);
  void SetShowDeleted(bool on);
  void SetAuthor(TBaseElement *author, bool on);

  // The reading rule: the shown row is marked read once shown this long.
  static constexpr int kReadAfterMs = 2000;
  // Milliseconds of a monotonic clock; tests drive it.
  std::function<std::int64_t()> Clock;
  void ReadTick();

  int FocusedRow() const;
  void FocusRow(int row);
  std::vector<int> SelectedRows() const;
  std::optional<TNoticePoint> ShownNotice() const { return shown_; }
  TBoardRowsModel *Model() const;
  TForumFilter &ForumList() const { return *forumFilter_; }
  TForumController &Controller() const { return controller_; }
  const TBoardFilters &Filters() const { return filters_; }
  void FiltersChanged();
  TOneElementFilter *AuthorFilter() const { return authorFilter_; }

  // TForumBoardView
  bool ShowsUnreadImportant(std::int32_t forumId) const override;
  void Deactivate() override { SetActive(false); }
  void StoragePassDone(const TForumPassResult &result) override;
  void ForumsChanged() override;
  void SettingsChanged() override;
  bool HoverDisplay() const { return hover_; }
  // What the status line says of the cell under the pointer.
  QString CellStatus(const QModelIndex &index) const;

  QWidget *PnlForumList = nullptr;
  QTreeWidget *ForumsTree = nullptr;
  QWidget *pBarNotices = nullptr;
  QToolButton *sbNewNotice = nullptr;
  QToolButton *sbReplyNotice = nullptr;
  QToolButton *sbDelNotice = nullptr;
  QToolButton *sbDoSubscribe = nullptr;
  QToolButton *sbForumSettings = nullptr;
  QToolButton *sbTogleDelViewInNotices = nullptr;
  QCheckBox *chCatBrdUser = nullptr;
  TCatEdit *CatBrdUser = nullptr;
  QCheckBox *chBrdSearch = nullptr;
  TFSEdit *eBrdSearch = nullptr;
  QToolButton *sbTopicFilter = nullptr;
  QTableView *VTree = nullptr;
  QSplitter *SplitterNotices = nullptr;
  TWTRichView *NoticeText = nullptr;
  QMenu *PMenuAll = nullptr;
  QMenu *PMenuForumList = nullptr;
  QAction *miNewNotice = nullptr;
  QAction *miReplyToNotice = nullptr;
  QAction *miModFocusedNotice = nullptr;
  QAction *miElongateNotice = nullptr;
  QAction *miDelFocusedNotice = nullptr;
  QAction *miMarkAllAsReaded = nullptr;
  QAction *miExportNotices = nullptr;
  QAction *miCopyNoticesToClipboard = nullptr;
  QAction *miCancelFilters = nullptr;
  QAction *miMarkAllAsReaded2 = nullptr;
  QAction *miRunSubscribeForm = nullptr;

 protected:
  void resizeEvent(QResizeEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  // The forum list's width and the text pane's height from the settings, once the
  // splitters have their room.
  void PlaceSavedSizes();
  void ShowImportanceColumn();
  void LayoutToolbar();
  void BuildTools();
  void BuildMenus();
  void FocusChanged();
  void ShowNotice(std::optional<TNoticePoint> id);
  void MarkRowRead(TNoticePoint id);
  void RemovalDone(TIdJob &job);
  void HeaderClicked(int column);
  void CellDoubleClicked(int row, int column);
  // What the element actions act on from the grid: the focused column's person, with the
  // row's author and organisation; without a row, the author filter's element.
  void DetectTarget(QWidget *control, bool &result, std::unique_ptr<TDragBaseObj> &target);
  // The current forum, subscribed on the spot when it is not; none when it may not be
  // posted to.
  TForumElement *PostableForum();
  void RequestToolbarRefresh();
  bool AtEnd() const;
  void FitColumns();
  // The filters' state into the statement's.
  void ApplyFilters();
  void Log(const QString &text) const;

  TForumController &controller_;       // acquired
  TProgressReport *status_ = nullptr;  // not owned
  TExActionList *actions_ = nullptr;   // acquired
  class TBoardGridModel *model_;       // a Qt child
  std::unique_ptr<TForumFilter> forumFilter_;
  TBoardFilters filters_;
  // The toolbar's filters: the author (named "element") and the search text.
  std::unique_ptr<TFilterList> filterList_;
  TOneElementFilter *authorFilter_ = nullptr;    // owned by filterList_
  TSearchFilter *searchFilter_ = nullptr;        // owned by filterList_
  std::unique_ptr<TCommandElement> allCommand_;  // "Все", first in the author picker
  std::optional<TNoticePoint> focused_;          // kept across reloads
  std::optional<TNoticePoint> shown_;            // the notice in the text pane
  std::optional<TNoticePoint> thread_;           // the focused thread's root
  std::int64_t shownAt_ = 0;
  int threadCount_ = -1;
  QTimer *toolbarTimer_ = nullptr;
  QTimer *readTimer_ = nullptr;
  int listWidth_ = 130;
  bool hover_ = false;  // the row under the pointer is shown
  bool listPlaced_ = false;
  int paneHeight_ = 0;
  bool panePlaced_ = true;
  bool columnsRestored_ = false;  // the user's column layout came from the settings
  bool active_ = false;
  bool reloading_ = false;
  bool destroying_ = false;
};
