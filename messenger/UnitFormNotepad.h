// TFormNotepad, the window "Заметки": the live notes of one desk at a time as large icons,
// small icons, a list or a table, one tab per desk above them. It works entirely through
// the notes controller and its desks: it owns its widgets and the rows it shows (which only
// point at the controller's notes), and never a note. At most one exists (FormNotepad()).
#pragma once

#include <QListView>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

#include "messenger/UnitNoteDesks.h"

class QAction;
class QMenu;
class QStackedWidget;
class QTableView;
class TBrdPanel;
class TExPopupMenu;
class TImageList;
class TNotepadItems;
class TNoteDesktop;
class TOneNote;
class TNotepadWindow;
class TResourceImages;
class TSyncWndBlink;
class TWTSpeedButton;
class TWTSplitButton;
class TWTTabBarItem;
class TWTCustomTabBar;

// Posted to the window so that the places the list chose for new icons are stored.
inline constexpr int UM_NOTESREFRESH = 1134;

// The list of the icon, small-icon and list styles. Icons keep the free positions their
// notes store; the window places them after every layout the list makes, and places the
// icons without a position anew whenever the list gets its real size.
class TNotesListView : public QListView {
 public:
  explicit TNotesListView(QWidget *parent = nullptr);

  bool SmallIcons() const { return smallIcons_; }
  void SetSmallIcons(bool on) { smallIcons_ = on; }
  // Where the left button last went down without Shift, Alt or Ctrl, in contents coordinates.
  QPoint DragStart() const { return dragStart_; }
  QPoint ContentsPos(const QPoint &viewportPos) const;

  // The item's rectangle and place in contents coordinates (icon styles).
  QRect ItemRect(const QModelIndex &index) const { return rectForIndex(index); }
  void SetItemPos(const QPoint &pos, const QModelIndex &index) { setPositionForIndex(pos, index); }

  void doItemsLayout() override;

  std::function<void()> OnLayoutDone;
  // The list was shown or resized: only from then on does its width say how many icons fit
  // in a row.
  std::function<void()> OnViewSized;
  std::function<bool(const class QDropEvent &event)> OnCanDrop;
  std::function<void(const QPoint &contentsPos)> OnDrop;
  std::function<void(const QPoint &contentsPos, bool onItem)> OnDoubleClick;

 protected:
  void initViewItemOption(QStyleOptionViewItem *option) const override;
  void resizeEvent(QResizeEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void startDrag(Qt::DropActions supportedActions) override;
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dragMoveEvent(QDragMoveEvent *event) override;
  void dropEvent(QDropEvent *event) override;

 private:
  bool smallIcons_ = false;
  QPoint dragStart_{0, 0};
};

class TFormNotepad : public QWidget {
 public:
  explicit TFormNotepad(QWidget *parent = nullptr);
  ~TFormNotepad() override;

  // The notes of the list that the window shows anew (or stops showing).
  void RefreshNotes(const QList<TOneNote *> &notes);
  void RefreshAllNotes();
  // Shows the desk (the current one for none) in the view style and stores the style.
  void ShowDesk(TViewStyle viewStyle, TNoteDesktop *desk);
  void RebuildDeskTabs();
  void SetSort(TNoteColumns column, int direction);
  void ApplyDeskSort();
  // The note of the focused item, else of the first selected one; none without.
  TOneNote *GetFocusedNote() const;
  QList<TOneNote *> SelectedNotes() const;
  // The current places of the icons into their notes, then the desk links are saved.
  void StoreIconPositions();
  // One step of the reminders' blinking: due reminders' marks follow the phase.
  void BlinkStep(std::int64_t now, bool phase);

  // Moves the notes onto the desk of the tab; false when the tab is the selected one.
  bool DropNotesOnTab(TWTTabBarItem *tab, const std::vector<std::int32_t> &ids);
  // Moves the selected icons by the distance from the drag start to the point.
  void DropNotesOnList(const QPoint &contentsPos);
  // The note picture of that colour as a file in the data folder, written once; empty when
  // it could not be written.
  static QString NoteIconFile(int colour);
  // The .desktop file that opens the note: written at linkPath, running program.
  // The saved path, empty on failure.
  static QString CreateNoteShortcut(const TOneNote &note, const QString &linkPath,
                                    const QString &program);
  // The folder the shortcut dialog starts in: the desktop's.
  static QString DesktopFolder();

  // Runs one command of the window by its control or menu item.
  void OnEvent(QObject *sender);

  TNoteDesktop *CurrentDesk() const;
  TViewStyle ViewStyle() const { return viewStyle_; }
  TNoteColumns SortColumn() const { return sortColumn_; }
  int SortDirection() const { return sortDirection_; }
  TNotepadItems *Items() const { return items_; }
  TImageList *LargeImages() const;
  TSyncWndBlink *Blinker() const { return blinker_.get(); }
  // The row of the note in the list; -1 when it is not shown.
  int RowOf(const TOneNote *note) const;
  // Top left of the note's icon in contents coordinates; (-1, -1) when not shown.
  QPoint IconPos(const TOneNote *note) const;

  // Replaced by tests: the file the user names for a shortcut (empty: cancelled).
  std::function<QString(const QString &proposed)> ChooseShortcutFile;

  TWTCustomTabBar *TabBar = nullptr;
  TBrdPanel *panelHeader = nullptr;
  TWTSplitButton *bCreate = nullptr;
  TWTSpeedButton *sbOpenNote = nullptr;
  TWTSpeedButton *sbDelNote = nullptr;
  TWTSpeedButton *sbSearch = nullptr;
  TWTSplitButton *sbViewStyle = nullptr;
  QStackedWidget *pages = nullptr;
  TNotesListView *LVNotes = nullptr;
  QTableView *LVReport = nullptr;

  TExPopupMenu *pMenuCreate = nullptr;
  TExPopupMenu *pMenuViewStyle = nullptr;
  TExPopupMenu *pMenuNote = nullptr;
  TExPopupMenu *pMenuDesk = nullptr;
  QMenu *miSortGroup = nullptr;
  QAction *miAlignToGrid = nullptr;
  QAction *miSortDirection = nullptr;
  QAction *miRenameDesk = nullptr;
  QAction *miDelDesk = nullptr;
  QAction *miCreateDesc = nullptr;
  QAction *miOpenNote = nullptr;
  QAction *miDelNote = nullptr;
  QAction *miCreateOpenNoteShortCut = nullptr;

 protected:
  void customEvent(QEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  class TDeskTabBar;

  void BuildMenus();
  QAction *AddItem(QMenu *menu, const char *name, const QString &caption, int tag);
  void FillItem(int row, bool isNew);
  void SetItemImages(struct TExListItem &item) const;
  void SetViewStyle(TViewStyle style);
  bool IconStyle() const { return viewStyle_ == vsIcon || viewStyle_ == vsSmallIcon; }
  QPoint StoredPos(const TOneNote *note) const;
  void SetStoredPos(TOneNote *note, const QPoint &pos) const;
  void PlaceIcons();
  bool HasUnplacedIcons() const;
  void PostNotesRefresh();
  void ViewSized();
  void ArrangeIcons();
  void ColumnClick(int column);
  // On an item opens the selected notes; on empty space creates a blue note there.
  void ListDoubleClick(const QPoint &pos, bool onItem);
  void SelectionChanged();
  void OpenSelected();
  void DeleteSelected();
  void CreateDesk();
  void RenameDesk(std::int32_t id);
  void DeleteDesk(std::int32_t id);
  void CreateShortcutForFocused();
  void PopupDeskMenu(const QPoint &pos);
  void PopupNoteMenu();
  void PopupViewStyleMenu();
  void SortGroupPopup();
  void TabSelected(TWTTabBarItem *item);
  TWTTabBarItem *TabOfDesk(std::int32_t id) const;
  void ShowEditor(TOneNote *note);
  void LoadSettings();
  void SaveSettings();

  int tabChangeSuppress_ = 0;
  bool holdsImages_ = false;
  std::unique_ptr<TResourceImages> largeImages_;  // the 32-pixel icons
  TNotepadItems *items_ = nullptr;                // a Qt child
  std::int32_t currentDesk_ = 0;
  TViewStyle viewStyle_ = vsIcon;
  TNoteColumns sortColumn_ = ncDateAdd;
  int sortDirection_ = 1;
  bool sorted_ = false;  // the list and table keep their rows sorted
  bool placing_ = false;
  bool refreshPosted_ = false;
  bool storing_ = false;
  bool discarded_ = false;  // another user came: closing keeps nothing of this window
  std::unique_ptr<TSyncWndBlink> blinker_;
};

// Creates the window when needed and brings it to the front.
void ShowNotepadWindow();
// The open window, or none.
TFormNotepad *FormNotepad();
// This window as the notes controller's ShowNotepad opens it; the program installs it.
TNotepadWindow &NotepadWindow();
