/*
 * Shows one forum's notices in a grid, with the forum list beside it and the focused notice's text
 * below. The filter controls, the header and the thread button change filters_, and FiltersChanged
 * leads to ReloadAll, which has the model read its rows anew and puts the focus back; new and
 * deleted notices come in through ApplyChanges without a reload. A focus move runs FocusChanged,
 * which sets the thread's highlight and calls ShowNotice, and a read timer then marks the notice
 * read and lowers the forum's counts. Rows are loaded only while the view is active, for which
 * SetActive needs the controller's database.
 */
#include "forums/widgets/UnitFrameViewBoard.h"

#include "catalogs/UnitBaseCatContainer.h"
#include "catalogs/UnitCatEdit.h"
#include "catalogs/UnitCatPanel.h"
#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogElement.h"
#include "catalogs/UnitCatalogForums.h"
#include "catalogs/UnitCatalogFuncs.h"
#include "catalogs/UnitCatalogID.h"
#include "catalogs/UnitCatalogUsers.h"
#include "catalogs/UnitElementList.h"
#include "catalogs/UnitOneElementFilter.h"
#include "catalogs/UnitPickListRows.h"
#include "catalogs/UnitSearchFilter.h"
#include "catalogs/UnitTreeElementObject.h"
#include "connection/UnitJobs.h"
#include "connection/UnitOnlineObjContainer.h"
#include "controls/UnitBBCodeEx.h"
#include "controls/UnitBBCodeRender.h"
#include "controls/UnitColors.h"
#include "controls/UnitDrawHelpers.h"
#include "controls/UnitFlatStyle.h"
#include "controls/UnitOvantManager.h"
#include "controls/UnitResImages.h"
#include "controls/UnitWTRichView.h"
#include "core/SDK/UnitIniFile.h"
#include "core/UnitErrorGuard.h"
#include "core/UnitLog.h"
#include "core/UnitProgressReport.h"
#include "core/base/UnitOvantSystem.h"
#include "core/base/UnitStrUtils.h"
#include "core/widgets/UnitExActions.h"
#include "core/widgets/UnitExDialogs.h"
#include "forums/UnitForumReadingSynch.h"
#include "forums/UnitForumThread.h"
#include "forums/widgets/UnitFrameBoardSubscription.h"
#include "forums/widgets/UnitNewNotice.h"
#include "forums/widgets/UnitNoticeTexts.h"
#include "messenger/UnitMessengerDefaults.h"
#include "messenger/UnitMessengerLinks.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QColor>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSaveFile>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kForumRole = Qt::UserRole;
constexpr int kForumListWidth = 130;
const QColor kThreadColour(194, 207, 252);
const QColor kHoverColour(217, 226, 253);
// Out of 255: the focused notice's parent stands out, the rest of its thread just shows.
constexpr int kParentStrength = 200;
constexpr int kThreadStrength = 33;
// The toolbar's nominal widths of the author picker and the search edit, and the room left
// before the right-aligned thread button.
constexpr int kPickerWidth = 160;
constexpr int kSearchWidth = 120;
constexpr int kToolbarSlack = 6;
const char kColumnsSection[] = "TLVNotices";

QIcon Image(const char *group, int frame) {
  QIcon icon;
  if (TResourceImages *images = GetResourceImages())
    images->GetIcon(icon, QString::fromLatin1(group), frame);
  return icon;
}

// The ids of the users in or below an element of the directory's tree.
void CollectUserIds(const TBaseElement *element, std::vector<std::int32_t> &ids, int depth = 0) {
  // The tree is shallow; the bound keeps a cyclic parent link from running away.
  if (!element || depth > 32) return;
  // A user ends the descent. The search before adding keeps an id from standing twice in the list
  // when the same user is met in two branches.
  if (const auto *user = dynamic_cast<const TUserElement *>(element)) {
    if (std::find(ids.begin(), ids.end(), user->ID()) == ids.end()) ids.push_back(user->ID());
    return;
  }
  for (int i = 0; i < element->ChildCount(); ++i)
    CollectUserIds(element->GetChild(i), ids, depth + 1);
}

// The pair "\r\n" is replaced before the single characters, so that a Windows line break gives one
// space and not two.
QString PlainPreview(const QString &body) {
  QString text = BBCodeToPlainText(StripQuoteHeader(body), kFvbPreviewLength, true);
  text.replace(QLatin1String("\r\n"), QStringLiteral(" "));
  text.replace(u'\n', u' ');
  text.replace(u'\r', u' ');
  return text;
}

}  // namespace

// The grid's looks over the rows: bold unread times, the subject's colour, the images.
class TBoardGridModel : public TBoardRowsModel {
 public:
  using TBoardRowsModel::TBoardRowsModel;
  // The view's FocusChanged sets Thread and Parent, its mouse handling sets Hovered. Both update
  // the viewport themselves, since writing a plain field sends no model signal.
  std::optional<TNoticePoint> Thread;   // the focused thread's root
  std::optional<TNoticePoint> Parent;   // the current version of the focused notice's parent
  std::optional<TNoticePoint> Hovered;  // the row under the pointer, with hover display

  // The hovered notice is told by its id and not by its row number, so the colour stays with the
  // notice when rows are added or removed. It takes precedence over the stripes.
  QColor RowBackground(int row) const {
    if (Hovered && Record(row).Id() == *Hovered) return kHoverColour;
    // The first row counts as an odd line.
    const TRowColors &colors = RowColors();
    return ColorToQColor(row % 2 ? colors.EvenLine : colors.OddLine);
  }
  // The colour the focused thread gives a row, none for a row outside it.
  std::optional<QColor> ThreadTint(int row) const {
    if (!Thread) return std::nullopt;
    // The parent is tested first because it is usually in the same thread and would otherwise get
    // the weak tint of the other rows.
    const TFVBRec &rec = Record(row);
    int strength = 0;
    if (Parent && rec.Id() == *Parent)
      strength = kParentStrength;
    else if (rec.ThreadRoot() == *Thread)
      strength = kThreadStrength;
    else
      return std::nullopt;
    const QColor base = RowBackground(row);
    // Moves one colour channel from the row's colour towards the thread's. From 255 to 194 at
    // strength 200 the step is -61 * 200 / 255, rounded to -48, which gives 207; at strength 33 it
    // is -8, which gives 247.
    const auto mix = [strength](int from, int to) {
      return from + qRound((to - from) * strength / 255.0);
    };
    return QColor(mix(base.red(), kThreadColour.red()), mix(base.green(), kThreadColour.green()),
                  mix(base.blue(), kThreadColour.blue()));
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    // The importance column has a picture for its header, no text.
    if (orientation == Qt::Horizontal && section == kFvbColImportance && role == Qt::DecorationRole)
      return Image("FLAG_IMPORTANT", 0);
    return TBoardRowsModel::headerData(section, orientation, role);
  }
  QVariant data(const QModelIndex &index, int role) const override {
    if (!index.isValid()) return {};
    const int column = index.column();
    switch (role) {
      case Qt::FontRole: {
        const TFVBRec &rec = Record(index.row());
        // The subject's bold is the delegate's: the preview after it keeps the grid's font.
        if (rec.Unread() && (column == kFvbColTime || column == kFvbColDate)) {
          QFont font;
          font.setBold(true);
          return font;
        }
        return {};
      }
      case Qt::DecorationRole: {
        const TFVBRec &rec = Record(index.row());
        if (column == kFvbColImportance && rec.Important()) return Image("FLAG_IMPORTANT", 1);
        if (column == kFvbColStatus && rec.Unread()) return Image("FORUM_IMG_EX", 2);
        return {};
      }
      case Qt::BackgroundRole: {
        const TFVBRec &rec = Record(index.row());
        // The time column takes a colour by the notice's age when GetAgeColor has one; otherwise
        // it falls back to the row's own background like the other columns.
        TColor age = 0;
        if (column == kFvbColTime &&
            GetAgeColor(age, QDateTime::fromSecsSinceEpoch(rec.Posted).toLocalTime()))
          return ColorToQColor(age);
        return RowBackground(index.row());
      }
      case Qt::ToolTipRole:
        if (column == kFvbColStatus && Record(index.row()).AuthorId == OwnUserId())
          return QStringLiteral("объявление от Вас");
        // The hint offered is the cell's full text; the delegate's helpEvent decides whether it is
        // needed.
        return TBoardRowsModel::data(index, Qt::DisplayRole);
      default:
        return TBoardRowsModel::data(index, role);
    }
  }
};

// The focused thread behind the people's and the notice's cells of its other rows: the
// people's cells filled with its tint, the notice's running from the row's colour into it.
class TBoardCellDelegate : public QStyledItemDelegate {
 public:
  TBoardCellDelegate(const TBoardGridModel &model, QTableView &grid)
      : QStyledItemDelegate(&grid), model_(model), grid_(grid) {}

  void paint(QPainter *painter, const QStyleOptionViewItem &option,
             const QModelIndex &index) const override {
    // Columns before the author's get no tint, and neither do selected cells or the current row,
    // so that the focus stays easy to tell from its thread.
    std::optional<QColor> tint;
    if (index.column() >= kFvbColAuthor && !(option.state & QStyle::State_Selected) &&
        index.row() != grid_.currentIndex().row())
      tint = model_.ThreadTint(index.row());
    const QString subject =
        index.column() == kFvbColNotice ? model_.Record(index.row()).Subject : QString();
    // The default painting will do when there is neither a tint nor a subject to draw.
    if (!tint && subject.isEmpty()) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    if (tint && index.column() == kFvbColNotice) {
      const QRect &r = cell.rect;
      // The gradient goes under the cell, so the background brush is emptied after it; a brush
      // left there would be filled over the gradient by drawControl.
      DrawGradientLines(*painter, r.x(), r.y(), r.width(), r.height(),
                        QColorToColor(model_.RowBackground(index.row())), QColorToColor(*tint), 1);
      cell.backgroundBrush = Qt::NoBrush;
    } else if (tint) {
      cell.backgroundBrush = *tint;
    }
    const QStyle *style = cell.widget ? cell.widget->style() : QApplication::style();
    // The text's place is asked for while the cell still has its text. The text is then cleared,
    // so that the style draws only the rest of the cell and DrawSubjectAndPreview can write the
    // subject and the preview in two fonts.
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &cell, cell.widget);
    if (!subject.isEmpty()) cell.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, cell.widget);
    if (!subject.isEmpty()) DrawSubjectAndPreview(*painter, cell, textRect, subject, index);
  }

  // A cell's hint is its text, and only when the column is too narrow to show it whole;
  // the status column always tells its own.
  bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                 const QModelIndex &index) override {
    if (event && event->type() == QEvent::ToolTip && index.isValid() &&
        index.column() != kFvbColStatus) {
      QStyleOptionViewItem cell = option;
      initStyleOption(&cell, index);
      const QStyle *style = cell.widget ? cell.widget->style() : QApplication::style();
      const QRect room = style->subElementRect(QStyle::SE_ItemViewItemText, &cell, cell.widget);
      // The space the text loses on both sides: with a style margin of 2 it is 2 * (2 + 1) = 6
      // pixels. DrawSubjectAndPreview indents by the same amount on each side.
      const int margin =
          2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, cell.widget) + 1);
      const QString subject =
          index.column() == kFvbColNotice ? model_.Record(index.row()).Subject : QString();
      int width = 0;
      if (subject.isEmpty()) {
        width = QFontMetrics(cell.font).horizontalAdvance(cell.text);
      } else {
        // Measured as it is painted: the subject and two spaces in bold, then the preview in the
        // plain font. A change to the drawing must be made here too, or hints will appear for text
        // that fits.
        QFont bold = cell.font;
        bold.setBold(true);
        width = QFontMetrics(bold).horizontalAdvance(subject + QStringLiteral("  ")) +
                QFontMetrics(cell.font).horizontalAdvance(index.data(kFvbPreviewRole).toString());
      }
      if (width + margin <= room.width()) {
        // The hint of the cell the pointer came from may still be up, so it is taken down.
        // Returning true ends the event here.
        QToolTip::hideText();
        return true;
      }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
  }

 private:
  // A thread start's subject in bold dark grey, then its preview in the grid's own font and
  // colour, on one line and never shortened.
  static void DrawSubjectAndPreview(QPainter &painter, const QStyleOptionViewItem &cell,
                                    const QRect &textRect, const QString &subject,
                                    const QModelIndex &index) {
    const bool selected = cell.state & QStyle::State_Selected;
    const QPalette::ColorGroup group = !(cell.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : cell.state & QStyle::State_Active   ? QPalette::Normal
                                                                             : QPalette::Inactive;
    // On a selected row both parts take the highlight's text colour, since the dark grey of the
    // subject is meant for an unselected background.
    const QColor text =
        cell.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
    const QStyle *style = cell.widget ? cell.widget->style() : QApplication::style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, cell.widget) + 1;
    QRect r = textRect.adjusted(margin, 0, -margin, 0);
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    painter.save();
    // The text is drawn at its full length, so the clip keeps it from running into the
    // neighbouring cells.
    painter.setClipRect(cell.rect);
    QFont bold = cell.font;
    bold.setBold(true);
    painter.setFont(bold);
    painter.setPen(selected ? text : QColor(79, 79, 79));
    painter.drawText(r, flags, subject);
    // The preview starts where the bold subject and its two spaces end; a subject wider than the
    // cell pushes it out of the clip.
    r.setLeft(r.left() + QFontMetrics(bold).horizontalAdvance(subject + QStringLiteral("  ")));
    painter.setFont(cell.font);
    painter.setPen(text);
    painter.drawText(r, flags, index.data(kFvbPreviewRole).toString());
    painter.restore();
  }

  const TBoardGridModel &model_;
  const QTableView &grid_;
};

// The thread button: down, its face is filled with the thread's tint, so that a grid
// narrowed to one thread says so at a glance.
class TThreadButton : public QToolButton {
 public:
  using QToolButton::QToolButton;

 protected:
  void paintEvent(QPaintEvent *event) override {
    if (!isChecked()) {
      QToolButton::paintEvent(event);
      return;
    }
    QStylePainter painter(this);
    // One pixel is left free at each edge of the tint.
    painter.fillRect(rect().adjusted(1, 1, -1, -1), kThreadColour);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    // The caption alone on the tint: no raised or sunken panel over it.
    option.state &=
        ~(QStyle::State_On | QStyle::State_Sunken | QStyle::State_Raised | QStyle::State_MouseOver);
    option.state |= QStyle::State_AutoRaise;
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
  }
};

// ---- the forum list ----------------------------------------------------------------------

TForumFilter::TForumFilter(TFrameViewBoard &view, QTreeWidget &tree) : view_(view), tree_(tree) {
  // The tree itself is the context of this connection, so disconnecting the view's slots does not
  // end it; the view's destructor disconnects the tree separately.
  QObject::connect(&tree_, &QTreeWidget::currentItemChanged, &tree_, [this](QTreeWidgetItem *item) {
    // reentry_ is above zero while the code moves the current row itself, which must not count as
    // the user's choice. The item is null when the list is emptied.
    if (reentry_ || !item) return;
    ++reentry_;
    SetForum(item->data(0, kForumRole).toInt());
    --reentry_;
  });
}

TForumElement *TForumFilter::Forum() const {
  return view_.Controller().FindForum(forumId_);
}

// Finds the row by the id stored in its first column; null when the forum is not listed, as for an
// invisible one.
QTreeWidgetItem *TForumFilter::ItemOf(std::int32_t forumId) const {
  for (int i = 0; i < tree_.topLevelItemCount(); ++i)
    if (tree_.topLevelItem(i)->data(0, kForumRole).toInt() == forumId) return tree_.topLevelItem(i);
  return nullptr;
}

void TForumFilter::PaintRow(QTreeWidgetItem &item, const TForumElement &forum) const {
  const int unread = forum.NewCount();
  item.setText(0, forum.GetCaption());
  item.setText(1, unread > 0 ? QStringLiteral("(%1)").arg(unread) : QString());
  item.setForeground(1, QColor(Qt::blue));
  QFont font = tree_.font();
  font.setBold(unread > 0);
  item.setFont(0, font);
  const TForumController &controller = view_.Controller();
  // Frame 2 marks a forum without a subscription. For a subscribed one a busy controller gives 1,
  // whatever else holds; otherwise it is 4 when the controller reports itself subscribed and 3
  // when it does not.
  int frame = 2;
  if (forum.Subscribed()) frame = controller.IsBusy() ? 1 : controller.IsSubscribed() ? 4 : 3;
  item.setIcon(0, Image("FORUM_IMAGES", frame));
}

void TForumFilter::RebuildForumList() {
  // Clearing the tree and choosing a row again both signal a change of the current row. With
  // reentry_ raised, neither changes the forum nor reloads the grid.
  ++reentry_;
  tree_.clear();
  std::vector<TForumElement *> forums;
  for (TForumElement *forum : view_.Controller().AllForums())
    if (forum->IsVisible()) forums.push_back(forum);
  std::sort(forums.begin(), forums.end(), [](const TForumElement *a, const TForumElement *b) {
    return QString::localeAwareCompare(a->GetCaption(), b->GetCaption()) < 0;
  });
  for (TForumElement *forum : forums) {
    auto *item = new QTreeWidgetItem(&tree_);
    item->setData(0, kForumRole, forum->ID());
    PaintRow(*item, *forum);
  }
  // The rows are new objects, so the chosen forum's row is looked up again by id. If it is no
  // longer listed, no row is made current here and forumId_ stays as it was.
  if (QTreeWidgetItem *item = ItemOf(forumId_)) tree_.setCurrentItem(item);
  --reentry_;
}

void TForumFilter::RefreshForumRow(const TForumElement *forum) {
  if (!forum) return;
  if (QTreeWidgetItem *item = ItemOf(forum->ID())) PaintRow(*item, *forum);
}

void TForumFilter::SetForum(std::int32_t forumId) {
  // Id 0 asks for a choice: the first subscribed forum in the list's order, or the first row when
  // none is subscribed. With an empty list 0 stays 0. The list must therefore be filled before
  // this is called with 0.
  if (forumId == 0 && tree_.topLevelItemCount() > 0) {
    forumId = tree_.topLevelItem(0)->data(0, kForumRole).toInt();
    for (int i = 0; i < tree_.topLevelItemCount(); ++i) {
      const std::int32_t id = tree_.topLevelItem(i)->data(0, kForumRole).toInt();
      if (const TForumElement *forum = view_.Controller().FindForum(id);
          forum && forum->Subscribed()) {
        forumId = id;
        break;
      }
    }
  }
  // Choosing the present forum again does not reload the grid.
  if (forumId == forumId_) return;
  forumId_ = forumId;
  // The row is moved only when the call came from code. When it came from the list itself, the row
  // is already current and reentry_ is raised.
  if (QTreeWidgetItem *item = ItemOf(forumId); item && reentry_ == 0) {
    ++reentry_;
    tree_.setCurrentItem(item);
    --reentry_;
  }
  view_.FiltersChanged();
}

// ---- the view ----------------------------------------------------------------------------

TFrameViewBoard::TFrameViewBoard(QWidget *owner)
    : QWidget(owner),
      controller_(*AcquireForumController()),
      model_(new TBoardGridModel(this)),
      filterList_(std::make_unique<TFilterList>()),
      allCommand_(std::make_unique<TCommandElement>(kCmdAllChoice, QStringLiteral("Все"))) {
  SetCommandElementColor(allCommand_.get());
  setObjectName(QStringLiteral("FrameViewBoard"));
  // Milliseconds since the first call, taken from QElapsedTimer and not from the wall clock.
  // ShowNotice and ReadTick use the difference of two readings to tell how long a notice has been
  // shown.
  Clock = [] {
    static QElapsedTimer clock;
    if (!clock.isValid()) clock.start();
    return clock.elapsed();
  };
  model_->MakePreview = PlainPreview;
  BuildTools();
  BuildMenus();
  // A single shot 100 ms after the first request gathers a burst of selection changes into one
  // RefreshToolbar, which reads every selected row.
  toolbarTimer_ = new QTimer(this);
  toolbarTimer_->setSingleShot(true);
  toolbarTimer_->setInterval(100);
  connect(toolbarTimer_, &QTimer::timeout, this, [this] {
    GuardBoundary(
        "TFrameViewBoard.ToolbarTimer", [this] { RefreshToolbar(); }, this);
  });
  // Ticks four times a second while an unread notice is shown. ReadTick compares the clock with
  // shownAt_, so the mark can come up to about a quarter of a second after the limit.
  readTimer_ = new QTimer(this);
  readTimer_->setInterval(250);
  connect(readTimer_, &QTimer::timeout, this, [this] {
    GuardBoundary(
        "TFrameViewBoard.ReadTimer", [this] { ReadTick(); }, this);
  });
  auto author = std::make_unique<TOneElementFilter>(QStringLiteral("element"));
  author->SetCheckBox(chCatBrdUser);
  author->SetCatEdit(CatBrdUser);
  // A plain pointer is kept for direct use, because ownership moves to filterList_ below. It is
  // valid as long as that list holds the filter.
  authorFilter_ = author.get();
  auto search = std::make_unique<TSearchFilter>(QStringLiteral("search"));
  search->SetEdit(eBrdSearch);
  search->SetCheckBox(chBrdSearch);
  search->Tree = VTree;
  searchFilter_ = search.get();
  filterList_->AddFilter(std::move(author));
  filterList_->AddFilter(std::move(search));
  filterList_->OnChange = [this](QObject *) { FiltersChanged(); };
  // The picker offers the authors of the notices the other filters show, and their
  // organisations.
  authorFilter_->SetOnFilterElementList([this](QObject *, TElementList &list) {
    TADOSimpleBridge *database = controller_.Database();
    auto *users = dynamic_cast<TCatalogUsers *>(GetUsersCatalog());
    // While the view is inactive, or without a database or the users' catalog, the candidates are
    // left as they came.
    if (!active_ || !database || !users) return;
    // Works on a copy, so that asking for candidates does not change the grid's own filters. The
    // forum is set from the list because filters_.ForumId is brought up to date only in ReloadAll.
    TBoardFilters f = filters_;
    f.ForumId = forumFilter_->ForumId();
    // The author's own condition is left out: with it, a picked author would be the only one
    // offered.
    const TBoardSql sql = BuildBoardQuery(f, 0, TBoardOmit::Author);
    TElementList wanted;
    GuardBoundary("TFrameViewBoard.AuthorCandidates", [&] {
      TBridgeSelect rows(*database);
      for (rows.Open(QStringLiteral("SELECT DISTINCT SENDER_ID FROM FORUM_MESGLIST WHERE ") +
                         sql.Conditions,
                     sql.Params);
           !rows.Eof(); rows.Next())
        if (TUserElement *user = users->GetUser(rows.FieldAsInteger(0))) wanted.AddUnique(user);
    });
    RestrictCandidates(list.GetList(), wanted, false);
  });
  // Elements dragged onto the grid pick the author.
  authorFilter_->RelayDrops(VTree->viewport());
  actions_ = AcquireExActionList(this);
  actions_->Detectors().Add(
      this,
      [this](QObject *, QWidget *control, bool &result, std::unique_ptr<TDragBaseObj> &target) {
        DetectTarget(control, result, target);
      },
      {});
  // Made after the controls it works on. Until then FiltersChanged returns at once, so early
  // signals from the filters do no harm.
  forumFilter_ = std::make_unique<TForumFilter>(*this, *ForumsTree);
  controller_.SetBoardView(this);
  forumFilter_->RebuildForumList();
}

TFrameViewBoard::~TFrameViewBoard() {
  destroying_ = true;
  // The children go after the members: nothing they signal may reach this frame, nor the
  // forum list whose handler lives on the list itself.
  for (QObject *child : findChildren<QObject *>())
    QObject::disconnect(child, nullptr, this, nullptr);
  // The tree outlives forumFilter_, whose pointer its handler holds, so the handler is cut off
  // while both still exist.
  ForumsTree->disconnect();
  filterList_->OnChange = nullptr;
  // Another view may have registered since; its registration is left alone.
  if (controller_.BoardView() == this) controller_.SetBoardView(nullptr);
  actions_->Detectors().RemoveOwner(this);
  ReleaseExActionList(this);
  UnregisterRichControl(NoticeText);
  // The model is a child and lives on into the base destructor. It lets go of the database here,
  // before the controller that provides it is released.
  model_->SetDatabase(nullptr);
  ReleaseForumController();
}

// Builds the controls from left to right and from top to bottom, then connects them. The
// connections come last because they use the grid's selection model, which belongs to the model
// set on it: another setModel call would need those connections made again.
void TFrameViewBoard::BuildTools() {
  auto *layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto *sides = new QSplitter(Qt::Horizontal, this);
  sides->setObjectName(QStringLiteral("SplitterForums"));
  sides->setChildrenCollapsible(false);
  layout->addWidget(sides);
  PnlForumList = new QWidget(sides);
  PnlForumList->setMinimumWidth(30);
  auto *listLayout = new QVBoxLayout(PnlForumList);
  listLayout->setContentsMargins(0, 0, 0, 0);
  ForumsTree = new QTreeWidget(PnlForumList);
  ForumsTree->setObjectName(QStringLiteral("ForumsTree"));
  ForumsTree->setColumnCount(2);
  ForumsTree->setHeaderLabels({QStringLiteral("Форумы"), QString()});
  ForumsTree->setRootIsDecorated(false);
  ForumsTree->header()->setStretchLastSection(false);
  ForumsTree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  ForumsTree->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  ForumsTree->setContextMenuPolicy(Qt::CustomContextMenu);
  listLayout->addWidget(ForumsTree);

  auto *right = new QWidget(sides);
  auto *rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  rightLayout->setSpacing(0);
  // Placed by hand (LayoutToolbar): a layout would ask for its controls' room and take it
  // from the forum list beside it.
  pBarNotices = new QWidget(right);
  pBarNotices->setObjectName(QStringLiteral("pBarNotices"));
  const auto button = [&](const char *name, const QString &text, const QString &hint,
                          const QIcon &icon) {
    auto *b = new QToolButton(pBarNotices);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setToolTip(hint);
    b->setIcon(icon);
    b->setAutoRaise(true);
    // A button without a text shows its icon alone; its meaning is then told only by the hint.
    b->setToolButtonStyle(text.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    return b;
  };
  sbNewNotice = button("sbNewNotice", QStringLiteral("Добавить"),
                       QStringLiteral("Добавить объявление"), Image("FORUM_IMAGES", 5));
  sbReplyNotice = button("sbReplyNotice", QStringLiteral("Ответить"),
                         QStringLiteral("Ответить на объявление"), Image("FORUM_IMAGES", 8));
  sbDelNotice = button("sbDelNotice", QStringLiteral("Удалить"),
                       QStringLiteral("Удалить объявление"), Image("FORUM_IMAGES", 7));
  sbDoSubscribe = button("sbDoSubscribe", QStringLiteral("Подписка"),
                         QStringLiteral("Подписка на форумы"), Image("FORUM_IMAGES", 4));
  sbForumSettings =
      button("sbForumSettings", {}, QStringLiteral("Настройки"), Image("BTN_SETTINGS", 0));
  sbTogleDelViewInNotices =
      button("sbTogleDelViewInNotices", {},
             QStringLiteral("Показывать/скрывать удаленные объявления"), Image("BTN_ARHIV", 0));
  sbTogleDelViewInNotices->setCheckable(true);
  chCatBrdUser = new QCheckBox(pBarNotices);
  chCatBrdUser->setObjectName(QStringLiteral("chCatBrdUser"));
  CatBrdUser = new TCatEdit(pBarNotices);
  CatBrdUser->setObjectName(QStringLiteral("CatBrdUser"));
  CatBrdUser->setToolTip(QStringLiteral("Показать объявления от Сотрудника/Организации"));
  CatBrdUser->SetEmptyCaption(QStringLiteral("Сотрудник"));
  CatBrdUser->DropDownCount = 25;
  CatBrdUser->SetCheckBox(chCatBrdUser);
  // Puts the command row "Все" into the pick list, with a separator under it only when there are
  // elements to separate it from. The row refers to allCommand_, which this view owns.
  CatBrdUser->OnCorrectPickList = [this](QObject *, TTreeRowObjects &rows,
                                         const TElementList &list) {
    AddPopupTreeNode(rows, nullptr, allCommand_.get(), kAllCommandSort)->SeparatorBelow =
        list.Count() > 0;
  };
  chBrdSearch = new QCheckBox(pBarNotices);
  chBrdSearch->setObjectName(QStringLiteral("chBrdSearch"));
  chBrdSearch->setToolTip(QStringLiteral("Найти объявление"));
  eBrdSearch = new TFSEdit(pBarNotices);
  eBrdSearch->setObjectName(QStringLiteral("eBrdSearch"));
  eBrdSearch->setToolTip(QStringLiteral("Найти объявление"));
  sbTopicFilter = new TThreadButton(pBarNotices);
  sbTopicFilter->setObjectName(QStringLiteral("sbTopicFilter"));
  sbTopicFilter->setText(QStringLiteral("Показать ветку"));
  sbTopicFilter->setAutoRaise(true);
  sbTopicFilter->setCheckable(true);
  // The bar is as high as its tallest control plus 4 pixels. LayoutToolbar counts on these and
  // leaves 2 above and 2 below.
  int barHeight = 0;
  for (const QWidget *control : pBarNotices->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
    barHeight = std::max(barHeight, control->sizeHint().height());
  pBarNotices->setFixedHeight(barHeight + 4);
  // LayoutToolbar runs from the bar's resize event, which reaches the view through this filter.
  pBarNotices->installEventFilter(this);
  rightLayout->addWidget(pBarNotices);

  SplitterNotices = new QSplitter(Qt::Vertical, right);
  VTree = new QTableView(SplitterNotices);
  VTree->setObjectName(QStringLiteral("VTree"));
  VTree->setModel(model_);
  VTree->setItemDelegate(new TBoardCellDelegate(*model_, *VTree));
  VTree->setSelectionBehavior(QAbstractItemView::SelectRows);
  VTree->setSelectionMode(QAbstractItemView::ExtendedSelection);
  VTree->setShowGrid(true);
  VTree->setWordWrap(false);
  VTree->setTextElideMode(Qt::ElideNone);
  VTree->verticalHeader()->hide();
  VTree->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // All rows share one fixed height, so the view need not ask each row for its size, which would
  // mean reading rows not yet shown.
  VTree->verticalHeader()->setDefaultSectionSize(VTree->fontMetrics().height() + 6);
  VTree->horizontalHeader()->setSectionsClickable(true);
  VTree->horizontalHeader()->setSortIndicatorShown(true);
  VTree->horizontalHeader()->setSortIndicator(kFvbColDate, Qt::DescendingOrder);
  VTree->horizontalHeader()->setStretchLastSection(true);
  // Without tracking, moves come only with a button held, and both the status line and the hover
  // display need the plain ones.
  VTree->setMouseTracking(true);
  VTree->viewport()->installEventFilter(this);
  VTree->setContextMenuPolicy(Qt::CustomContextMenu);
  // Starting widths of the first six columns; the notice's column stretches over the rest.
  // LoadSettings replaces them when a layout was stored.
  const int widths[] = {22, 22, 48, 66, 170, 160};
  for (int c = 0; c < 6; ++c) VTree->setColumnWidth(c, widths[c]);
  // Hidden until ShowImportanceColumn finds a forum that has important notices.
  VTree->setColumnHidden(kFvbColImportance, true);
  auto *pane = new QWidget(SplitterNotices);
  pane->setMinimumHeight(60);
  auto *paneLayout = new QVBoxLayout(pane);
  paneLayout->setContentsMargins(0, 0, 0, 0);
  NoticeText = new TWTRichView(pane);
  NoticeText->setObjectName(QStringLiteral("NoticeText"));
  paneLayout->addWidget(NoticeText);
  // Its links follow the program's rule: the web and mail go to the desktop, the
  // program's own schemes to its actions, anything else nowhere.
  RegisterRichControl(NoticeText);
  // When the window grows, the grid takes the gain and the text pane keeps its height.
  SplitterNotices->setStretchFactor(0, 1);
  SplitterNotices->setSizes({400, 150});
  rightLayout->addWidget(SplitterNotices, 1);
  sides->addWidget(PnlForumList);
  sides->addWidget(right);
  sides->setStretchFactor(0, 0);
  sides->setStretchFactor(1, 1);
  // Shares out the room as 1 to 10 until PlaceSavedSizes can set the exact width.
  sides->setSizes({kForumListWidth, 10 * kForumListWidth});

  connect(sbNewNotice, &QToolButton::clicked, this, [this] { NewNotice(); });
  connect(sbReplyNotice, &QToolButton::clicked, this, [this] { ReplyNotice(); });
  connect(sbDelNotice, &QToolButton::clicked, this, [this] { RemoveSelected(false); });
  connect(sbDoSubscribe, &QToolButton::clicked, this, [this] { ShowSubscription(); });
  connect(sbForumSettings, &QToolButton::clicked, this, [] {
    if (TOptionsDialog *options = OptionsDialogUp.Get()) options->ShowOptions(3);
  });
  connect(sbTogleDelViewInNotices, &QToolButton::toggled, this,
          [this](bool on) { SetShowDeleted(on); });
  connect(sbTopicFilter, &QToolButton::toggled, this, [this](bool on) { SetThreadFilter(on); });
  // Fires when the current row changes, not when the focus moves between columns of one row, so
  // the text is not rendered again for a sideways step.
  connect(VTree->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
    GuardBoundary(
        "TFrameViewBoard.FocusChanged", [this] { FocusChanged(); }, this);
  });
  // Selecting a long range can signal many times; each signal only asks for a refresh through the
  // timer.
  connect(VTree->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { RequestToolbarRefresh(); });
  connect(VTree->horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int column) { HeaderClicked(column); });
  connect(VTree, &QTableView::doubleClicked, this,
          [this](const QModelIndex &index) { CellDoubleClicked(index.row(), index.column()); });
}

void TFrameViewBoard::BuildMenus() {
  PMenuAll = new QMenu(this);
  miNewNotice = PMenuAll->addAction(Image("FORUM_IMAGES", 5), QStringLiteral("Новое объявление"));
  miReplyToNotice =
      PMenuAll->addAction(Image("FORUM_IMAGES", 8), QStringLiteral("Ответить на объявление"));
  // Created without a text: the items bound to named actions are tied to them each time the menu
  // opens, with the target found at that moment.
  QAction *runBoardFrom = PMenuAll->addAction(QString());
  PMenuAll->addSeparator();
  miModFocusedNotice =
      PMenuAll->addAction(Image("FORUM_IMAGES", 6), QStringLiteral("Изменить объявление"));
  miElongateNotice = PMenuAll->addAction(QStringLiteral("Продлить объявление"));
  miElongateNotice->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
  miDelFocusedNotice =
      PMenuAll->addAction(Image("FORUM_IMAGES", 7), QStringLiteral("Удалить объявление"));
  miDelFocusedNotice->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Delete));
  QMenu *old = PMenuAll->addMenu(QStringLiteral("Удалить объявления"));
  // Ages in seconds: 5184000 is 60 days, 2592000 is 30, 1209600 is 14 and 604800 is 7. A month is
  // thus 30 days here, not a calendar month.
  const std::pair<const char *, std::int32_t> ages[] = {{"более 2 месяцев", 5184000},
                                                        {"более 1 месяца", 2592000},
                                                        {"более 2 недель", 1209600},
                                                        {"более 1 недели", 604800}};
  for (const auto &[text, age] : ages) {
    const std::int32_t seconds = age;
    connect(old->addAction(QString::fromUtf8(text)), &QAction::triggered, this,
            [this, seconds] { DeleteOlderThan(seconds); });
  }
  miMarkAllAsReaded =
      PMenuAll->addAction(Image("FORUM_IMG_EX", 2), QStringLiteral("Пометить все как прочтенные"));
  PMenuAll->addSeparator();
  QAction *sendMsg = PMenuAll->addAction(QString());
  QAction *viewHisMes = PMenuAll->addAction(QString());
  QAction *emailTo = PMenuAll->addAction(QString());
  QAction *copyEmail = PMenuAll->addAction(QString());
  PMenuAll->addSeparator();
  miExportNotices = PMenuAll->addAction(QStringLiteral("Экспорт выделенных объявлений"));
  miCopyNoticesToClipboard =
      PMenuAll->addAction(QStringLiteral("Копировать выделенные объявления"));
  miCopyNoticesToClipboard->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
  miCancelFilters = PMenuAll->addAction(QStringLiteral("Отменить все фильтры"));
  miCancelFilters->setShortcut(QKeySequence(Qt::Key_F9));
  PMenuAll->addSeparator();
  QAction *showInfo = PMenuAll->addAction(QString());
  // The items are added to the view too, so that their shortcuts work while the menu is closed.
  // The context limits them to the time when the focus is in the view or one of its children.
  for (QAction *item : PMenuAll->actions()) {
    item->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(item);
  }
  connect(miNewNotice, &QAction::triggered, this, [this] { NewNotice(); });
  connect(miReplyToNotice, &QAction::triggered, this, [this] { ReplyNotice(); });
  connect(miModFocusedNotice, &QAction::triggered, this, [this] { EditNotice(); });
  connect(miElongateNotice, &QAction::triggered, this, [this] { RemoveSelected(true); });
  connect(miDelFocusedNotice, &QAction::triggered, this, [this] { RemoveSelected(false); });
  connect(miMarkAllAsReaded, &QAction::triggered, this, [this] { MarkAllRead(); });
  connect(miExportNotices, &QAction::triggered, this, [this] { ExportSelected(); });
  connect(miCopyNoticesToClipboard, &QAction::triggered, this,
          [this] { CopySelectedToClipboard(); });
  connect(miCancelFilters, &QAction::triggered, this, [this] { CancelFilters(); });
  // The local action pointers are captured by value, as the handler runs long after BuildMenus has
  // returned.
  connect(VTree, &QWidget::customContextMenuRequested, this, [=, this](const QPoint &at) {
    GuardBoundary(
        "TFrameViewBoard.PMenuAll",
        [&] {
          // The menu is the grid's: what it acts on comes from the grid, whoever has the focus.
          std::unique_ptr<TDragBaseObj> target;
          // The target must be set before the items are bound, since they are dressed for it. If
          // none is found, the old one is cleared, so that the menu does not act on an earlier
          // author.
          const bool found = actions_->Detectors().DetectTarget(this, VTree, target);
          actions_->SetTarget(found ? std::move(target) : nullptr);
          BindMenuItemAction(QStringLiteral("actRunBoardBySender"), runBoardFrom);
          BindMenuItemAction(QStringLiteral("actSendMessage"), sendMsg);
          BindMenuItemAction(QStringLiteral("actViewHistoryFrom"), viewHisMes);
          BindMenuItemAction(QStringLiteral("actSendEmail"), emailTo);
          BindMenuItemAction(QStringLiteral("actCopyEmail"), copyEmail);
          BindMenuItemAction(QStringLiteral("actRunInformationByElement"), showInfo);
          const bool selected = !SelectedRows().empty();
          miExportNotices->setEnabled(selected);
          miCopyNoticesToClipboard->setEnabled(selected);
          const TForumElement *forum = forumFilter_->Forum();
          miMarkAllAsReaded->setEnabled(forum && forum->NewCount() > 0);
          // Called directly and not through the timer: it sets the state of several menu items,
          // which must be right before the menu shows.
          RefreshToolbar();
          PMenuAll->popup(VTree->viewport()->mapToGlobal(at));
        },
        this);
  });
  PMenuForumList = new QMenu(this);
  miMarkAllAsReaded2 = PMenuForumList->addAction(Image("FORUM_IMG_EX", 2),
                                                 QStringLiteral("Пометить все как прочтенные"));
  PMenuForumList->addSeparator();
  miRunSubscribeForm =
      PMenuForumList->addAction(Image("FORUM_IMAGES", 4), QStringLiteral("Подписка на форумы"));
  connect(miMarkAllAsReaded2, &QAction::triggered, this, [this] { MarkAllRead(); });
  connect(miRunSubscribeForm, &QAction::triggered, this, [this] { ShowSubscription(); });
  connect(ForumsTree, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
    // The menu works on the chosen forum, as MarkAllRead does.
    const TForumElement *forum = forumFilter_->Forum();
    miMarkAllAsReaded2->setEnabled(forum && forum->NewCount() > 0);
    PMenuForumList->popup(ForumsTree->viewport()->mapToGlobal(at));
  });
}

TBoardRowsModel *TFrameViewBoard::Model() const {
  return model_;
}

void TFrameViewBoard::PlaceSavedSizes() {
  // A splitter not laid out yet would share its room in proportion instead.
  auto *sides = findChild<QSplitter *>(QStringLiteral("SplitterForums"));
  // Done once and only when the list fits, so that later resizing does not undo the user's
  // dragging. With a splitter of 1000, a stored width of 130 and a handle of 5, the sides become
  // 130 and 865.
  if (!listPlaced_ && sides && sides->width() > listWidth_) {
    sides->setSizes({listWidth_, sides->width() - listWidth_ - sides->handleWidth()});
    listPlaced_ = true;
  }
  // The same for the text pane: a height of 600 with a handle of 5 and a pane of 150 leaves 445
  // for the grid.
  const int room = SplitterNotices->height() - SplitterNotices->handleWidth();
  if (!panePlaced_ && room > paneHeight_) {
    SplitterNotices->setSizes({room - paneHeight_, paneHeight_});
    panePlaced_ = true;
  }
}

void TFrameViewBoard::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  // Once the splitters have their own new sizes.
  if (!listPlaced_ || !panePlaced_) QTimer::singleShot(0, this, [this] { PlaceSavedSizes(); });
}

void TFrameViewBoard::Log(const QString &text) const {
  WriteLog(text);
}

void TFrameViewBoard::LayoutToolbar() {
  // At its nominal width the row holds every control at its natural width; a narrower
  // bar scales the buttons, the picker and the edit by one factor and keeps the search
  // check box and the room before the thread button whole, so that the row fits exactly.
  struct TItem {
    QWidget *control;
    int width;
    bool scaled;
  };
  std::vector<TItem> items;
  for (QToolButton *b : {sbNewNotice, sbReplyNotice, sbDelNotice, sbDoSubscribe, sbForumSettings,
                         sbTogleDelViewInNotices})
    items.push_back({b, b->sizeHint().width(), true});
  // The picker holds its own check box.
  items.push_back({CatBrdUser, kPickerWidth, true});
  items.push_back({chBrdSearch, chBrdSearch->sizeHint().width(), false});
  items.push_back({eBrdSearch, kSearchWidth, true});
  items.push_back({sbTopicFilter, sbTopicFilter->sizeHint().width(), true});
  // nominal is what the row needs at full width, fixed the part that is not scaled. Say nominal is
  // 700, fixed 26 and the bar 500: the factor is 1 - 200 / 674, about 0.703, so the picker's 160
  // become 113 and the edit's 120 become 84.
  int nominal = kToolbarSlack, fixed = kToolbarSlack;
  for (const TItem &item : items) {
    nominal += item.width;
    if (!item.scaled) fixed += item.width;
  }
  const int available = pBarNotices->width();
  if (available < nominal) {
    // The scaled controls absorb the whole shortage. The lower bound of 0 keeps widths from
    // turning negative on a bar narrower than its fixed part. The divisor is above zero, as the
    // picker and the edit alone count 280.
    const double factor = std::max(0.0, 1.0 - double(nominal - available) / (nominal - fixed));
    for (TItem &item : items)
      if (item.scaled) item.width = qRound(item.width * factor);
  }
  const int height = pBarNotices->height() - 4;
  const auto place = [height](QWidget *control, int x, int width) {
    // The check box keeps its own height, centred; the rest fill the bar.
    const int h = qobject_cast<QCheckBox *>(control)
                      ? std::min(height, control->sizeHint().height())
                      : height;
    control->setGeometry(x, 2 + (height - h) / 2, width, h);
  };
  // Every control is first placed in its order from the left; the thread button and the search
  // edit are then placed again for their final positions.
  int x = 0;
  for (const TItem &item : items) {
    place(item.control, x, item.width);
    x += item.width;
  }
  // The thread button sits at the right end; the search edit runs up to it.
  const int topic = available - items.back().width;
  place(sbTopicFilter, topic, items.back().width);
  // The edit gets all the spare room. With a bar of 900, a thread button of 110 and the edit at
  // 560, the button starts at 790 and the edit is 790 - 6 - 560 = 224 wide.
  place(eBrdSearch, eBrdSearch->x(), std::max(0, topic - kToolbarSlack - eBrdSearch->x()));
}

bool TFrameViewBoard::eventFilter(QObject *watched, QEvent *event) {
  if (watched == pBarNotices && event->type() == QEvent::Resize)
    GuardBoundary(
        "TFrameViewBoard.pBarNoticesResize", [this] { LayoutToolbar(); }, this);
  // The bar's filter is installed before the grid is created, hence the test of VTree. The event
  // is only watched: it goes on to the base class and the grid still gets it.
  if (VTree && watched == VTree->viewport() && event->type() == QEvent::MouseMove)
    GuardBoundary(
        "VTreeMouseMove()",
        [&] {
          const QModelIndex under =
              VTree->indexAt(static_cast<QMouseEvent *>(event)->position().toPoint());
          if (status_) status_->SetCaption(CellStatus(under));
          // Hover display: the row under the pointer is read while the focus is off the text
          // column; over no row, the focused one.
          std::optional<TNoticePoint> hovered;
          if (hover_ && VTree->currentIndex().column() != kFvbColNotice) {
            // Starts from the focused notice, so that leaving the rows brings its text back to the
            // pane.
            std::optional<TNoticePoint> id = focused_;
            if (under.isValid()) id = hovered = model_->KeyAt(under.row());
            // The pointer sends many moves within one row. ShowNotice clears and renders the pane
            // and restarts the reading time, so it is called only when the notice changes.
            if (id != shown_) ShowNotice(id);
          }
          // The hover colour is repainted on a change of row; when hover display is off, hovered
          // is empty and this clears what was left.
          if (hovered != model_->Hovered) {
            model_->Hovered = hovered;
            VTree->viewport()->update();
          }
        },
        this);
  return QWidget::eventFilter(watched, event);
}

// Tells more than the cell shows: both time columns give the full moment with seconds, the
// people's columns an information line, and the status column speaks only for the user's own
// notices.
QString TFrameViewBoard::CellStatus(const QModelIndex &index) const {
  if (!index.isValid()) return {};
  const TFVBRec &rec = model_->Record(index.row());
  QString text;
  switch (index.column()) {
    case kFvbColStatus:
      return rec.AuthorId == controller_.OwnUserId() ? QStringLiteral("объявление от Вас")
                                                     : QString();
    case kFvbColTime:
    case kFvbColDate:
      return QDateTime::fromSecsSinceEpoch(rec.Posted)
          .toLocalTime()
          .toString(QStringLiteral("hh:mm:ss dd.MM.yy"));
    case kFvbColAuthor:
      GetElementInfoLine(rec.Author, false, text);
      return text;
    case kFvbColOrganization:
      GetElementInfoLine(rec.Author, true, text);
      return text;
    default:
      return index.data(Qt::ToolTipRole).toString();
  }
}

// The status line may be null; its users test it. Without a container the author picker is left as
// built. The view starts switched off and loads nothing until SetActive(true).
void TFrameViewBoard::Setup(TBaseCatContainer *container, TProgressReport *status) {
  status_ = status;
  if (container) {
    CatBrdUser->SetCatalogContainer(container);
    const TCatalogIDSet catalogs{TCatalogID(cidUsers), TCatalogID(cidOrgs)};
    CatBrdUser->AssignCatalogSets(catalogs, catalogs, {});
    CatBrdUser->Refresh();
  }
  SetActive(false);
}

// Copies the controls' state into filters_. A search switched on with an empty text counts as off.
// An organisation or section picked as the author is expanded into the ids of the users below it.
void TFrameViewBoard::ApplyFilters() {
  filters_.SearchOn = searchFilter_->IsActive() && !searchFilter_->Text().isEmpty();
  filters_.Search = searchFilter_->Text();
  filters_.AuthorOn = authorFilter_->IsActive();
  filters_.AuthorIds.clear();
  if (filters_.AuthorOn) CollectUserIds(authorFilter_->Element(), filters_.AuthorIds);
}

// With onlyHover, as after a change of the program's options, just the hover display is read
// again; sizes, columns and the chosen forum stay as the user has them now.
void TFrameViewBoard::LoadSettings(bool onlyHover) {
  TIniFileHolder ini;
  hover_ = ini->GetBool(QStringLiteral("ChLetUnderMouseFocus"), false);
  // A row left in the hover colour would keep it after the display was turned off, since mouse
  // moves would be the only thing to clear it.
  if (!hover_ && model_->Hovered) {
    model_->Hovered.reset();
    VTree->viewport()->update();
  }
  if (onlyHover) return;
  // The lower bound is the minimum width the list panel was given in BuildTools.
  listWidth_ = std::max(30, ini->GetInteger(QStringLiteral("Width"), kForumListWidth,
                                            QStringLiteral("PnlForumList")));
  paneHeight_ = ini->GetInteger(QStringLiteral("cntNoticeMemoMsgHeight"), 0);
  // Absent, the pane keeps its design height; a height from the file keeps the pane usable.
  panePlaced_ = paneHeight_ <= 0;
  // A stored height of 20 becomes 60, the pane's minimum. With nothing stored the value is 0, and
  // panePlaced_ is already set, so the size from BuildTools stands.
  paneHeight_ = std::max(paneHeight_, 60);
  PlaceSavedSizes();
  GuardBoundary("TFrameViewBoard.LoadSettings", [&] {
    if (!ini->SectionExists(QString::fromLatin1(kColumnsSection))) return;
    ini->ReStoreObjectSettings(VTree, QString::fromLatin1(kColumnsSection));
    // The last column (the notice's, unless the user moved another there) fills what the
    // others leave. A width stored for it in a wider window would stay its least width
    // and push a narrower window's grid sideways.
    QHeaderView *header = VTree->horizontalHeader();
    // Walks back from the right edge in the order shown on the screen, which may differ from the
    // logical one, and stops at the first column not hidden.
    int last = -1;
    for (int visual = header->count() - 1; visual >= 0 && last < 0; --visual)
      if (!header->isSectionHidden(header->logicalIndex(visual)))
        last = header->logicalIndex(visual);
    // Stretching is turned off for the resize, so that the small width is really stored for the
    // section, and on again to let it fill the room.
    header->setStretchLastSection(false);
    if (last >= 0) header->resizeSection(last, header->minimumSectionSize());
    header->setStretchLastSection(true);
    // The user's widths stand from now on; fitting would undo them at every reload.
    columnsRestored_ = true;
  });
  // The importance column belongs to the forum, not to the layout.
  ShowImportanceColumn();
  // The last forum is taken up again only if the controller still knows it; otherwise the choice
  // is left to SetActive.
  const std::int32_t last = ini->GetInteger(QStringLiteral("lastboardid"), 0);
  if (last != 0 && controller_.FindForum(last)) forumFilter_->SetForum(last);
}

// Stores the values LoadSettings reads back under the same keys. It must run while the controls
// still have their real sizes; TForumsPage calls it before it switches the view off.
void TFrameViewBoard::SaveSettings() {
  TIniFileHolder ini;
  GuardBoundary("TFrameViewBoard.SaveSettings", [&] {
    ini->SetInteger(QStringLiteral("Width"), PnlForumList->width(), QStringLiteral("PnlForumList"));
    ini->SetInteger(QStringLiteral("cntNoticeMemoMsgHeight"), NoticeText->height());
    ini->SetInteger(QStringLiteral("lastboardid"), forumFilter_->ForumId());
  });
  GuardBoundary("TFrameViewBoard.SaveSettings",
                [&] { ini->StoreObjectSettings(VTree, QString::fromLatin1(kColumnsSection)); });
}

void TFrameViewBoard::SetActive(bool on) {
  TADOSimpleBridge *database = controller_.Database();
  // Without a database a request to switch on is treated as one to switch off, so a view that was
  // active is emptied.
  if (on && !database) on = false;
  if (on == active_) return;
  if (!on) {
    focused_.reset();
    thread_.reset();
    model_->Thread.reset();
    model_->Parent.reset();
    // Cleared before ResetAll below, whose change signal leads to FiltersChanged: with active_
    // still set, that would load the grid again.
    active_ = false;
    // Comes before the model loses its database, because leaving the shown notice marks it read
    // and needs its row for that.
    ShowNotice(std::nullopt);
    model_->SetDatabase(nullptr);
    filters_.Thread.reset();
    filterList_->ResetAll();
    return;
  }
  model_->SetDatabase(database);
  model_->SetOwnUserId(controller_.OwnUserId());
  active_ = true;
  // On the first activation no forum is chosen yet. The list is filled first, as SetForum(0) picks
  // from its rows.
  if (forumFilter_->ForumId() == 0) {
    forumFilter_->RebuildForumList();
    forumFilter_->SetForum(0);
  }
  ReloadAll();
}

// A user without any subscription is offered the list at once, but not while the view is hidden,
// where the drop-down would have no visible anchor.
void TFrameViewBoard::Activate() {
  SetActive(true);
  const std::vector<TForumMenuEntry> subscribed = controller_.MenuEntries();
  if (subscribed.empty() && isVisible()) ShowSubscription();
}

// The common end of every filter change. The filters are taken over even while the view is
// inactive, so that the next activation loads with them.
void TFrameViewBoard::FiltersChanged() {
  if (!forumFilter_) return;
  ApplyFilters();
  ShowImportanceColumn();
  if (active_) ReloadAll();
}

void TFrameViewBoard::SetNewestFirst(bool on) {
  filters_.SortColumn = kFvbColDate;
  filters_.NewestFirst = on;
  // The arrow follows a convention shared with HeaderClicked: newest first is shown with
  // AscendingOrder, oldest first with DescendingOrder. Both places must agree.
  VTree->horizontalHeader()->setSortIndicator(kFvbColDate,
                                              on ? Qt::AscendingOrder : Qt::DescendingOrder);
  FiltersChanged();
}

void TFrameViewBoard::SetSearch(const QString &text, bool on) {
  // The text and the switch change inside one update, and the explicit FiltersChanged after it
  // applies them together. An empty text switches the search off even when on is true.
  filterList_->BeginUpdate();
  searchFilter_->SetText(text);
  searchFilter_->SetSwitchedOn(on && !text.isEmpty());
  filterList_->EndUpdate();
  FiltersChanged();
}

void TFrameViewBoard::SetAuthor(TBaseElement *author, bool on) {
  filterList_->BeginUpdate();
  authorFilter_->SetElement(author);
  // Without an author the filter is switched off whatever on says.
  authorFilter_->SetSwitchedOn(on && author);
  filterList_->EndUpdate();
  FiltersChanged();
}

void TFrameViewBoard::SetThreadFilter(bool on) {
  // Code may call this as well as the button. The button is then brought into line with its
  // signals blocked, or its toggled signal would call this method again.
  if (sbTopicFilter->isChecked() != on) {
    const QSignalBlocker block(sbTopicFilter);
    sbTopicFilter->setChecked(on);
  }
  // Takes the root of the focused thread as it is now. The filter stays on this thread while the
  // button is down.
  filters_.Thread = on ? thread_ : std::nullopt;
  filterList_->BeginUpdate();
  if (on) {
    // The whole thread: neither an author nor a search narrows it.
    sbTopicFilter->setFont(font());
    searchFilter_->SetSwitchedOn(false);
    authorFilter_->SetSwitchedOn(false);
  }
  filterList_->EndUpdate();
  FiltersChanged();
}

void TFrameViewBoard::SetShowDeleted(bool on) {
  filters_.ShowDeleted = on;
  FiltersChanged();
}

void TFrameViewBoard::CancelFilters() {
  // Unchecking the two buttons would each cause a reload through its toggled signal. They are
  // changed silently, their fields are cleared by hand, and one FiltersChanged at the end does the
  // work. The forum and the sorting are kept.
  const QSignalBlocker c(sbTopicFilter), d(sbTogleDelViewInNotices);
  sbTopicFilter->setChecked(false);
  sbTogleDelViewInNotices->setChecked(false);
  filters_.ShowDeleted = false;
  filters_.Thread.reset();
  filterList_->BeginUpdate();
  for (int i = 0; i < filterList_->Count(); ++i) filterList_->GetFilter(i)->Clear();
  filterList_->EndUpdate();
  FiltersChanged();
}

void TFrameViewBoard::ResetFiltersForAuthor(TBaseElement *author) {
  CancelFilters();
  // Sorting returns to the date but keeps its direction. A null author leaves the author filter
  // off, which shows everyone's notices.
  filters_.SortColumn = kFvbColDate;
  SetAuthor(author, author != nullptr);
}

// A click on the sorted column turns the direction; another column takes over the present one.
// From the date with oldest first, a click on the date gives newest first, and a click on the
// author then sorts by author with NewestFirst still true.
void TFrameViewBoard::HeaderClicked(int column) {
  if (column == filters_.SortColumn)
    filters_.NewestFirst = !filters_.NewestFirst;
  else
    filters_.SortColumn = column;
  VTree->horizontalHeader()->setSortIndicator(
      column, filters_.NewestFirst ? Qt::AscendingOrder : Qt::DescendingOrder);
  FiltersChanged();
}

void TFrameViewBoard::ReloadAll(const std::vector<TShortMsgTimePoint> *edits) {
  if (!active_) return;
  // Loading resets the rows and with them the current index. While the flag is set FocusChanged
  // ignores this; otherwise focused_ and the shown text would be lost before the row is found
  // again.
  reloading_ = true;
  // Rows may have come or gone, so the thread is counted anew at the next toolbar refresh.
  threadCount_ = -1;
  filters_.ForumId = forumFilter_->ForumId();
  const int before = model_->rowCount();
  QElapsedTimer took;
  took.start();
  const int rows = model_->Reload(filters_);
  // A negative count reports a failed load. The focus is dropped then, as there is no row to look
  // for.
  if (rows < 0) {
    Log(QStringLiteral("board ReloadAll ERROR ") + model_->LastError());
    focused_.reset();
  } else {
    Log(QStringLiteral("board %1 ReloadAll %2 ms.").arg(before).arg(took.elapsed()));
  }
  // The focus follows an edited notice to its new version.
  if (focused_ && edits && controller_.Database()) {
    // An edit gives the notice a new id, so the old one would not be found on the grid. The store
    // is asked for the present version of the focused notice.
    for (const TShortMsgTimePoint &edit : *edits)
      if (edit.ServerId == focused_->ServerId && edit.Number == focused_->Number) {
        focused_ = controller_.Store().CurrentVersion(*focused_);
        break;
      }
  }
  // Picks the row to focus: the notice focused before, or, when there was none, the oldest unread
  // important one in the forum. It stays -1 when the filters keep that notice off the grid.
  int row = -1;
  if (focused_) {
    took.restart();
    row = model_->FindRow(*focused_);
    Log(QStringLiteral("Locate %1 ms.").arg(took.elapsed()));
  } else if (const TForumElement *forum = forumFilter_->Forum();
             forum && forum->NewImportantCount() > 0 && controller_.Database()) {
    TBridgeSelect oldest(*controller_.Database());
    oldest.Open(QStringLiteral(
                    "SELECT MSG_SERID, MSG_NUMID FROM FORUM_MESGLIST WHERE FORUM_ID=? AND "
                    "MSG_FLAG_NEW=1 AND MSG_PRIORITY=1 ORDER BY MSG_DATE_BEG, MSG_NUMID LIMIT 1"),
                {forum->ID()});
    if (!oldest.Eof()) row = model_->FindRow({oldest.FieldAsInteger(0), oldest.FieldAsInteger(1)});
  }
  // Must be lowered before FocusRow below, since that works through FocusChanged, which does
  // nothing while the flag is set.
  reloading_ = false;
  if (row >= 0) {
    // Up or down to the row only: sideways the grid stays where it was, its first columns
    // (the importance and unread marks) in sight.
    QScrollBar *sideways = VTree->horizontalScrollBar();
    const int across = sideways->value();
    FocusRow(row);
    VTree->scrollTo(model_->index(row, kFvbColNotice), QAbstractItemView::PositionAtCenter);
    sideways->setValue(across);
  } else {
    // No current row was set, so no signal comes; the call by hand empties the pane and clears the
    // highlight.
    FocusChanged();
    // With oldest first the new notices stand at the bottom, so the grid opens there.
    if (!filters_.NewestFirst && model_->rowCount() > 0) VTree->scrollToBottom();
  }
  // Runs after the scrolling because it measures the rows now on the screen.
  FitColumns();
  RequestToolbarRefresh();
}

void TFrameViewBoard::ShowImportanceColumn() {
  const TForumElement *forum = forumFilter_->Forum();
  // The column shows only for a chosen forum whose Important() holds.
  VTree->setColumnHidden(kFvbColImportance, !(forum && forum->Important()));
}

void TFrameViewBoard::FitColumns() {
  if (columnsRestored_) return;
  // The people's columns fit what the screen shows: measuring every row would read them all.
  const QAbstractItemModel *model = VTree->model();
  // rowAt gives -1 where there is no row. At the top this becomes row 0; at the bottom it means
  // that the rows end above the edge, and the last row is taken.
  const int first = std::max(0, VTree->rowAt(0));
  int last = VTree->rowAt(VTree->viewport()->height() - 1);
  if (last < 0) last = model->rowCount() - 1;
  const QFontMetrics metrics = VTree->fontMetrics();
  for (const int column : {kFvbColAuthor, kFvbColOrganization}) {
    int width =
        metrics.horizontalAdvance(model->headerData(column, Qt::Horizontal).toString()) + 24;
    for (int row = first; row <= last && row < model->rowCount(); ++row)
      width = std::max(width,
                       metrics.horizontalAdvance(model->index(row, column).data().toString()) + 12);
    // Columns only grow here. Shrinking them to each screenful would make the widths jump from one
    // reload to the next.
    if (width > VTree->columnWidth(column)) VTree->setColumnWidth(column, width);
  }
}

// True only when new notices would be added at the visible end: sorted by date, oldest first, with
// the bar fully down. ApplyChanges then follows them, and otherwise leaves the reader's place
// alone.
bool TFrameViewBoard::AtEnd() const {
  if (filters_.SortColumn != kFvbColDate || filters_.NewestFirst || model_->rowCount() == 0)
    return false;
  const QScrollBar *bar = VTree->verticalScrollBar();
  return bar->value() >= bar->maximum();
}

void TFrameViewBoard::ApplyChanges(const std::vector<TNoticePoint> &deleted) {
  if (!active_ || !controller_.Database()) return;
  // Asked before any row changes, since added rows move the scroll bar's maximum and the answer
  // would then be false.
  const bool atEnd = AtEnd();
  const std::int32_t own = controller_.OwnUserId();
  // The callback tells which deleted rows stay on the grid. The user's own deleted notice goes at
  // once, even while it is shown, unless deleted notices are displayed.
  model_->ApplyDeletions(deleted, [this, own](const TFVBRec &rec) {
    // The reader of a notice its author just took off keeps it in sight until he moves.
    return filters_.ShowDeleted || (shown_ && *shown_ == rec.Id() && rec.AuthorId != own);
  });
  // The shown notice may have just left the grid, and its text must not stay behind it.
  if (shown_ && model_->FindRow(*shown_) < 0) ShowNotice(std::nullopt);
  const int added = model_->AddNewRows();
  // The counted thread may have grown or lost an answer; the thread button asks again.
  if (added > 0 || !deleted.empty()) threadCount_ = -1;
  // The log tells what the grid took, so that a run can be followed without a screen.
  if (added > 0) Log(QStringLiteral("board +%1 rows").arg(added));
  if (added > 0 && atEnd) VTree->scrollToBottom();
  if (added > 0) FitColumns();
  RequestToolbarRefresh();
}

void TFrameViewBoard::StoragePassDone(const TForumPassResult &result) {
  // Comes first so that the list has the new counts and its rows before the grid looks at the
  // forum.
  forumFilter_->RebuildForumList();
  // An edited notice changes its id and perhaps its place in the order, which takes a full reload;
  // that covers the deletions as well. Without edits the changes go in row by row, keeping the
  // scroll position and the selection.
  if (!result.Edits.empty())
    ReloadAll(&result.Edits);
  else
    ApplyChanges(result.Deleted);
}

void TFrameViewBoard::SettingsChanged() {
  LoadSettings(true);
}

void TFrameViewBoard::ForumsChanged() {
  forumFilter_->RebuildForumList();
  // The forum being shown has gone from the catalog. SetForum(0) picks another from the list just
  // rebuilt, or leaves none when the list is empty.
  if (forumFilter_->ForumId() != 0 && !controller_.FindForum(forumFilter_->ForumId()))
    forumFilter_->SetForum(0);
}

// Answers for the notice in the text pane, which under hover display need not be the focused one.
// It turns false once MarkRowRead has cleared the unread flag.
bool TFrameViewBoard::ShowsUnreadImportant(std::int32_t forumId) const {
  if (!active_ || !shown_ || forumFilter_->ForumId() != forumId) return false;
  const int row = model_->FindRow(*shown_);
  if (row < 0) return false;
  const TFVBRec &rec = model_->Record(row);
  return rec.Unread() && rec.Important();
}

int TFrameViewBoard::FocusedRow() const {
  const QModelIndex current = VTree->selectionModel()->currentIndex();
  return current.isValid() ? current.row() : -1;
}

void TFrameViewBoard::FocusRow(int row) {
  if (row < 0 || row >= model_->rowCount()) return;
  // Selects the whole row in place of the old selection and makes it current, which signals
  // FocusChanged. The focus lands in the notice's column, where the hover display pauses until the
  // user moves to another column.
  VTree->selectionModel()->setCurrentIndex(
      model_->index(row, kFvbColNotice),
      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

std::vector<int> TFrameViewBoard::SelectedRows() const {
  std::vector<int> rows;
  for (const QModelIndex &index : VTree->selectionModel()->selectedRows())
    rows.push_back(index.row());
  return rows;
}

void TFrameViewBoard::FocusChanged() {
  if (reloading_) return;
  const int row = FocusedRow();
  model_->Parent.reset();
  if (row < 0) {
    // While the button is down the thread belongs to the filter and is kept, so that an empty grid
    // does not lose it.
    if (!sbTopicFilter->isChecked()) thread_.reset();
    model_->Thread = thread_;
    ShowNotice(std::nullopt);
    VTree->viewport()->update();
    return;
  }
  const TFVBRec &rec = model_->Record(row);
  const TNoticePoint root = rec.ThreadRoot();
  // The count is kept while the focus moves within one thread, which saves a query for each step.
  if (!thread_ || !(*thread_ == root)) threadCount_ = -1;
  thread_ = root;
  focused_ = rec.Id();
  model_->Thread = thread_;
  // An edit replaces the parent's row: the highlight goes to the version on the grid.
  if (rec.ParentServerId != 0 || rec.ParentNumber != 0)
    model_->Parent = controller_.Store().CurrentVersion({rec.ParentServerId, rec.ParentNumber});
  // Comes after focused_ and the highlight are set; it may mark the notice shown before as read
  // and change that row.
  ShowNotice(rec.Id());
  VTree->viewport()->update();
  RequestToolbarRefresh();
}

void TFrameViewBoard::ShowNotice(std::optional<TNoticePoint> id) {
  // Leaving a notice marks it read, however short the stay. Showing the same one again, as after a
  // reload, does not.
  if (shown_ && !(id && *id == *shown_)) MarkRowRead(*shown_);
  readTimer_->stop();
  shown_ = id;
  NoticeText->Clear();
  if (!id || !controller_.Database()) return;
  // If the row is not on the grid the pane stays empty, though shown_ keeps the id.
  const int row = model_->FindRow(*id);
  if (row < 0) return;
  const TFVBRec &rec = model_->Record(row);
  // This is the forum's last unread important notice and the user now has it before him, so the
  // tray notice is looked at again. shown_ is already set, so ShowsUnreadImportant can answer for
  // it during the call.
  if (TForumElement *forum = forumFilter_->Forum();
      forum && rec.Unread() && rec.Important() && forum->NewImportantCount() == 1)
    controller_.UpdateImportantInformer(forum->ID());
  // A deleted notice shows a fixed line in place of its text and starts no reading time; if
  // unread, it is marked when the user moves on.
  if (rec.Deleted()) {
    AddBBCodeToRichView(NoticeText->RVData(), QStringLiteral("Объявление удалено автором"), 0, 0,
                        true, bboAll, true);
    NoticeText->Format();
    return;
  }
  TNoticeRow notice;
  // The grid's record holds only what the rows need; the full text is read from the store for the
  // one notice shown.
  if (!controller_.Store().ReadNotice(id->ServerId, id->Number, notice)) return;
  QString text = notice.Content;
  if (!notice.Subject.isEmpty())
    text = QStringLiteral("[b]") + notice.Subject + QStringLiteral("[/b]\r\n") + text;
  AddBBCodeToRichView(NoticeText->RVData(), text, 0, 0, true, bboAll, true);
  // The line about the last edit is added only when the modification is later than the beginning.
  // Its link carries the notice's own id.
  if (notice.DateBegin < notice.DateModified)
    AddBBCodeToRichView(
        NoticeText->RVData(),
        QStringLiteral("[i][color=gray]Последний раз редактировалось "
                       "[url=about.boardmsg:%1]%2[/url][/color][/i]")
            .arg(GetCellName(id->ServerId, id->Number),
                 FormatRelativeDateTime(QDateTime::fromSecsSinceEpoch(notice.DateModified))),
        0, -1, true, bboAll, true);
  NoticeText->Format();
  NoticeText->verticalScrollBar()->setValue(0);
  // The reading time runs from the moment the text is in place, and only for a notice still
  // unread.
  if (rec.Unread()) {
    shownAt_ = Clock();
    readTimer_->start();
  }
}

// Marks the shown notice after kReadAfterMs without waiting for the user to leave it. The timer
// stops first, since one mark is enough.
void TFrameViewBoard::ReadTick() {
  if (!shown_) {
    readTimer_->stop();
    return;
  }
  if (Clock() - shownAt_ < kReadAfterMs) return;
  readTimer_->stop();
  MarkRowRead(*shown_);
}

void TFrameViewBoard::MarkRowRead(TNoticePoint id) {
  const int row = model_->FindRow(id);
  // A row not loaded is left alone, as its record is not there to change; so is a notice no longer
  // on the grid.
  if (row < 0 || !model_->IsLoaded(row) || !controller_.Database()) return;
  TFVBRec &rec = model_->RecordForChange(row);
  // Makes a second call harmless: the tick and the later leaving both come here, and the counts
  // must fall only once.
  if (!rec.Unread()) return;
  // The counts are lowered only when MarkRead reports a change, while the row's flag is cleared in
  // either case. A forum with 3 unread, 1 of them important, goes to 2 and 0 after an important
  // notice. The tests against zero keep the counts from turning negative.
  if (controller_.ReadMarks().MarkRead(id.ServerId, id.Number)) {
    if (TForumElement *forum = forumFilter_->Forum()) {
      if (rec.Important() && forum->NewImportantCount() > 0)
        forum->SetNewImportantCount(forum->NewImportantCount() - 1);
      if (forum->NewCount() > 0) forum->SetNewCount(forum->NewCount() - 1);
      // During destruction the list is not painted any more.
      if (!destroying_) forumFilter_->RefreshForumRow(forum);
    }
  }
  rec.Flags = std::uint8_t(rec.Flags & ~kFvbUnread);
  model_->RefreshRow(row);
}

void TFrameViewBoard::RequestToolbarRefresh() {
  // A running timer is not restarted: under a steady stream of requests the refresh still comes
  // 100 ms after the first.
  if (!toolbarTimer_->isActive()) toolbarTimer_->start();
}

void TFrameViewBoard::RefreshToolbar() {
  const bool forum = forumFilter_->Forum() != nullptr;
  sbNewNotice->setEnabled(forum);
  miNewNotice->setEnabled(forum);
  const int focused = FocusedRow();
  // A deleted notice cannot be answered. The focus decides here, while deleting and prolonging go
  // by the selection.
  const bool reply = focused >= 0 && !model_->Record(focused).Deleted();
  sbReplyNotice->setEnabled(reply);
  miReplyToNotice->setEnabled(reply);
  const std::vector<int> selected = SelectedRows();
  const std::int32_t own = controller_.OwnUserId();
  // Every selected row is read first: a range never painted counts too.
  const bool removable =
      !selected.empty() && std::all_of(selected.begin(), selected.end(), [&](int row) {
        // One foreign or deleted notice in the selection disables deleting, prolonging and editing
        // altogether.
        const TFVBRec &rec = model_->Record(row);
        return !rec.Deleted() && rec.AuthorId == own;
      });
  sbDelNotice->setEnabled(removable);
  miDelFocusedNotice->setEnabled(removable);
  miElongateNotice->setEnabled(removable);
  // Editing opens one notice, so it also asks for a selection of exactly one row.
  miModFocusedNotice->setEnabled(removable && selected.size() == 1);
  // The thread button.
  if (!sbTopicFilter->isChecked()) {
    // The store is asked only when the count was reset to -1, and the result is kept until the
    // thread or the rows change.
    if (threadCount_ < 0 && thread_)
      threadCount_ = controller_.Store().CountThreadNotices(thread_->ServerId, thread_->Number);
    const bool live = focused >= 0 && !model_->Record(focused).Deleted();
    // A live notice alone in its thread counts as 1 and gives nothing to narrow to, so 2 are
    // needed. When the focused notice is deleted, 1 is enough.
    const int needed = live ? 2 : 1;
    sbTopicFilter->setEnabled(thread_ && threadCount_ >= needed);
  } else {
    // Once down, the button stays enabled whatever the focus is on, so that the filter can be
    // taken off again.
    sbTopicFilter->setEnabled(true);
  }
}

// The forum for anything that posts: null when none is chosen or it is invisible. Posting to a
// forum without a subscription subscribes the user to it first.
TForumElement *TFrameViewBoard::PostableForum() {
  TForumElement *forum = forumFilter_->Forum();
  if (!forum || !forum->IsVisible()) return nullptr;
  if (!forum->Subscribed()) controller_.SetSubscribed(forum->ID(), true);
  return forum;
}

void TFrameViewBoard::NewNotice() {
  if (TForumElement *forum = PostableForum()) OpenNoticeEditor(nmNew, *forum, nullptr);
}

void TFrameViewBoard::ReplyNotice() {
  const int row = FocusedRow();
  if (row < 0) return;
  if (TForumElement *forum = PostableForum())
    OpenNoticeEditor(nmReply, *forum, &model_->Record(row));
}

void TFrameViewBoard::EditNotice() {
  const int row = FocusedRow();
  if (row < 0) return;
  const TFVBRec &rec = model_->Record(row);
  // Checked again here, as the menu's state may be older than the focus.
  if (rec.Deleted() || rec.AuthorId != controller_.OwnUserId()) return;
  if (TForumElement *forum = PostableForum()) OpenNoticeEditor(nmEdit, *forum, &rec);
}

bool TFrameViewBoard::RemoveSelected(bool renew) {
  TForumElement *forum = PostableForum();
  if (!forum) return false;
  // Copies, not references: the question below lets events run, and a reload during it would
  // replace the model's records.
  std::vector<TFVBRec> rows;
  const std::int32_t own = controller_.OwnUserId();
  for (const int row : SelectedRows()) {
    const TFVBRec &rec = model_->Record(row);
    if (!rec.Deleted() && rec.AuthorId == own) rows.push_back(rec);
  }
  if (rows.empty()) return false;
  // Sent in the order they were posted, the oldest first; notices of the same second go by their
  // number.
  std::sort(rows.begin(), rows.end(), [](const TFVBRec &a, const TFVBRec &b) {
    return a.Posted != b.Posted ? a.Posted < b.Posted : a.Number < b.Number;
  });
  // Prolonging asks every time; deleting asks unless the user's setting turns the question off.
  bool ask = renew;
  if (!renew) {
    TIniFileHolder ini;
    ask = ini->GetBool(QStringLiteral("ChShowWarningDelNotice"), true);
  }
  if (ask && ExMessageDlg(this,
                          (renew ? QStringLiteral("Продлить ") : QStringLiteral("Удалить ")) +
                              NoticeCountPhrase(int(rows.size())) + u'?',
                          mtConfirmation, mbYes | mbCancel) != mrYes)
    return false;
  QString error;
  // The answer can arrive after the view has been closed, so the callback holds a guarded pointer
  // and does nothing once the view is gone.
  QPointer<TFrameViewBoard> self(this);
  if (!controller_.SendNoticeRemovals(rows, forum, error, renew, [self](TIdJob &job) {
        if (self) self->RemovalDone(job);
      })) {
    if (!error.isEmpty()) ExMessageDlg(this, error, mtWarning, MsgButtons(mbOK));
    return false;
  }
  // Says that the request was handed over, not that it succeeded; RemovalDone reports a later
  // failure.
  return true;
}

void TFrameViewBoard::RemovalDone(TIdJob &job) {
  // Several removals come back as a group with a common error text, a single one as a plain job.
  // Success is silent here.
  auto *group = dynamic_cast<TGroupOfJobs *>(&job);
  if (group ? group->HasError() : job.Failed())
    ExMessageDlg(this, group ? group->GetErrorText() : job.ErrorText(), mtWarning,
                 MsgButtons(mbOK));
}

void TFrameViewBoard::MarkAllRead() {
  TForumElement *forum = forumFilter_->Forum();
  if (!forum) return;
  // When nothing was marked, the counts and the grid stay as they are. Otherwise the loaded rows
  // still carry their unread flags, and the reload brings them up to date.
  if (controller_.ReadMarks().MarkAllRead(forum->ID()) > 0) {
    forum->SetNewCount(0);
    forum->SetNewImportantCount(0);
    forumFilter_->RefreshForumRow(forum);
    ReloadAll();
  }
}

int TFrameViewBoard::DeleteOlderThan(std::int32_t ageSeconds, bool ask) {
  const TForumElement *forum = forumFilter_->Forum();
  if (!forum) return 0;
  const QDateTime midnight(QDate::currentDate(), QTime(0, 0));
  // Counts back from today's local midnight, not from the present moment. On 10 March at 15:00 an
  // age of 604800 seconds, 7 days, gives 3 March 00:00, and that day's notices stay.
  const std::int32_t cutoff = std::int32_t(midnight.toSecsSinceEpoch()) - ageSeconds;
  if (ask &&
      ExMessageDlg(
          this,
          QStringLiteral("Внимание! Будут удалены все объявления от всех участников форума,\r\n"
                         "выставленные раньше %1. Продолжить?")
              .arg(QDateTime::fromSecsSinceEpoch(cutoff).toString(
                  QStringLiteral("dd.MM.yyyy hh:mm"))),
          mtWarning, mbYes | mbNo) != mrYes)
    return 0;
  const int gone = controller_.Store().DeleteForumNoticesBefore(forum->ID(), cutoff);
  if (gone > 0) {
    // The counts come before the reload, because ReloadAll looks at the number of unread important
    // notices to choose its focus.
    controller_.RecountUnread();
    ReloadAll();
  }
  return gone;
}

QStringList TFrameViewBoard::SelectedBlocks() const {
  QStringList blocks;
  // Taken once, so that all lines of one export are formatted against the same moment.
  const QDateTime now = QDateTime::currentDateTime();
  for (const int row : SelectedRows()) {
    const TFVBRec &rec = model_->Record(row);
    // The text is read from the store, since the row holds only a shortened preview. A notice
    // without a known author gets an empty name.
    const auto [subject, body] = controller_.Store().ReadNoticeText(rec.ServerId, rec.Number);
    blocks << BoardExportLine(rec.Posted, rec.Author ? rec.Author->GetCaption() : QString(),
                              subject, body, now);
  }
  return blocks;
}

QString TFrameViewBoard::SelectedLines() const {
  // Line breaks stand between the blocks only; ExportToFile puts one after the last block too.
  return SelectedBlocks().join(QStringLiteral("\r\n"));
}

bool TFrameViewBoard::ExportToFile(const QString &fileName) {
  QString text;
  for (const QString &block : SelectedBlocks()) text += block + QStringLiteral("\r\n");
  // Written as the messages' export writes: in the code page other programs read.
  QSaveFile file(fileName);
  const QByteArray bytes = WideToAnsi1251(text);
  // A short write counts as a failure as well, so commit is reached only when every byte was
  // taken.
  if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
    return true;
  const QString error =
      QStringLiteral("Не удалось записать файл \"%1\": %2").arg(fileName, file.errorString());
  Log(error);
  if (status_) status_->SetCaption(error);
  return false;
}

void TFrameViewBoard::ExportSelected() {
  if (SelectedRows().empty()) return;
  const TForumElement *forum = forumFilter_->Forum();
  QString name = forum ? forum->GetCaption() : QStringLiteral("notices");
  // Only the suggested name is changed, and the user can still alter it. An empty answer from the
  // dialog means that he cancelled.
  name.replace(u' ', u'_');
  const QString file = QFileDialog::getSaveFileName(this, QString(), name + QStringLiteral(".txt"),
                                                    QStringLiteral("TXT (*.txt)"));
  if (!file.isEmpty()) ExportToFile(file);
}

void TFrameViewBoard::CopySelectedToClipboard() {
  const QString text = SelectedLines();
  // With nothing selected the clipboard keeps what it had.
  if (!text.isEmpty()) QApplication::clipboard()->setText(text);
}

void TFrameViewBoard::ShowSubscription() {
  ShowForumSubscription(sbDoSubscribe, controller_);
}

void TFrameViewBoard::DetectTarget(QWidget *control, bool &result,
                                   std::unique_ptr<TDragBaseObj> &target) {
  // Without a control (a shortcut), the grid answers only while it has the focus.
  if (control ? control != VTree && control != VTree->viewport()
              : !(VTree->hasFocus() && window() && window()->isActiveWindow()))
    return;
  // A target prepared earlier is added to and not replaced.
  if (!target) target = std::make_unique<TDragBaseObj>(this);
  const int row = FocusedRow();
  if (row < 0) {
    // On an empty grid, or one without a focus, the author chosen in the filter stands in for the
    // row's.
    if (authorFilter_->IsActive() && authorFilter_->Element())
      target->SetMainObject(authorFilter_->Element());
  } else {
    const TFVBRec &rec = model_->Record(row);
    TBaseElement *organisation =
        rec.Author && rec.Author->HasOrganization() ? rec.Author->GetOrganization() : nullptr;
    // The focused column decides whom the actions are about: the organisation in its own column,
    // if the author has one, and the author elsewhere. Both are added as further objects in either
    // case.
    const bool onOrganisation =
        VTree->currentIndex().column() == kFvbColOrganization && organisation;
    if (TBaseElement *main = onOrganisation ? organisation : rec.Author)
      target->SetMainObject(main);
    if (rec.Author) target->AddObject(rec.Author, true);
    if (organisation) target->AddObject(organisation, true);
  }
  // The request counts as answered even when no person was found, for example for a row with an
  // unknown author.
  result = true;
}

void TFrameViewBoard::CellDoubleClicked(int row, int column) {
  if (row < 0) return;
  const TFVBRec &rec = model_->Record(row);
  if (column == kFvbColAuthor && rec.Author) {
    ExecuteActionForElement(QStringLiteral("actRunInformationByElement"), rec.Author, 0, 0);
  } else if (column == kFvbColOrganization && rec.Author && rec.Author->HasOrganization()) {
    ExecuteActionForElement(QStringLiteral("actRunInformationByElement"),
                            rec.Author->GetOrganization(), 0, 0);
  } else if (column == kFvbColNotice) {
    // Answers the focused notice and not the row given: the double click has made that row current
    // by then.
    ReplyNotice();
  }
}
