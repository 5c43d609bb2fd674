/*
 * Shows the call history as a table whose columns are sized to the rows in view. TCallsDelegate
 * turns the model's image and bold roles into drawing options, while TCallsView measures texts and
 * sets widths. SetHistory attaches the model, fixes the narrow columns and connects the model's
 * changes to FitColumns, which also runs on resizing and shortly after scrolling. FitColumns gives
 * the party, number and duration columns what the fixed ones leave.
 */
#include "phone/widgets/UnitHistoryCallsView.h"

#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>

#include <cmath>

#include "phone/UnitHistoryCalls.h"
#include "phone/UnitSipPhoneCtrl.h"

namespace {

constexpr int kImageSize = 16;
// Room on both sides of a cell's text.
constexpr int kTextMargin = 12;

// The kind column draws the frame of "PHONE_TUBES" the model names; the party is bold.
class TCallsDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    const QVariant image = index.data(THistoryCalls::ImageIndexRole);
    // Only cells for which the model supplies an image index get a picture; the others keep the
    // base class's options.
    if (image.isValid()) {
      option->icon = ResourceStripIcon(QStringLiteral("PHONE_TUBES"), image.toInt());
      option->features |= QStyleOptionViewItem::HasDecoration;
      option->decorationSize = QSize(kImageSize, kImageSize);
      option->decorationAlignment = Qt::AlignCenter;
    }
    if (index.data(THistoryCalls::BoldRole).toBool()) option->font.setBold(true);
  }
};

}  // namespace

TCallsView::TCallsView(QWidget *parent) : QTableView(parent) {
  setItemDelegate(new TCallsDelegate(this));
  setWordWrap(false);
  setTextElideMode(Qt::ElideRight);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // The row is high enough for both the picture and the text: a font 18 pixels high gives 24, and
  // none gives less than 20.
  verticalHeader()->setDefaultSectionSize(std::max(kImageSize + 4, fontMetrics().height() + 6));
  horizontalHeader()->setStretchLastSection(true);
  // Each scroll step restarts this timer, so the columns are measured once, 200 ms after scrolling
  // stops, and do not jump about during it.
  refit_ = new QTimer(this);
  refit_->setSingleShot(true);
  refit_->setInterval(200);
  connect(refit_, &QTimer::timeout, this, &TCallsView::FitColumns);
  connect(verticalScrollBar(), &QScrollBar::valueChanged, refit_, qOverload<>(&QTimer::start));
}

QString TCallsView::EmptyText() {
  return QStringLiteral("Нет записей в истории звонков");
}

void TCallsView::SetHistory(THistoryCalls *history) {
  // The model comes first, since a resize mode can be set only for sections that exist.
  setModel(history);
  // The fixed columns: the margin, the picture, and the time and day as wide as their
  // longest texts.
  QFont bold = font();
  bold.setBold(true);
  const QFontMetrics header(horizontalHeader()->font());
  const auto fixed = [&](int column, int width) {
    horizontalHeader()->setSectionResizeMode(column, QHeaderView::Fixed);
    setColumnWidth(column, width);
  };
  fixed(THistoryCalls::kMargin, 4);
  fixed(THistoryCalls::kKind,
        std::max(kImageSize, header.horizontalAdvance(QStringLiteral("i"))) + kTextMargin);
  fixed(THistoryCalls::kTime, std::max(fontMetrics().horizontalAdvance(QStringLiteral("00:00")),
                                       header.horizontalAdvance(QStringLiteral("Время"))) +
                                  kTextMargin);
  fixed(THistoryCalls::kDate, std::max({fontMetrics().horizontalAdvance(QStringLiteral("Сегодня")),
                                        fontMetrics().horizontalAdvance(QStringLiteral("00.00.00")),
                                        header.horizontalAdvance(QStringLiteral("Дата"))}) +
                                  kTextMargin);
  connect(history, &QAbstractItemModel::modelReset, this, &TCallsView::FitColumns);
  connect(history, &QAbstractItemModel::layoutChanged, this, [this] { FitColumns(); });
  connect(history, &QAbstractItemModel::rowsInserted, this, &TCallsView::FitColumns);
  connect(history, &QAbstractItemModel::rowsRemoved, this, &TCallsView::FitColumns);
  connect(history, &QAbstractItemModel::dataChanged, this, &TCallsView::FitColumns);
  FitColumns();
}

int TCallsView::NeedOfCaption(int column) const {
  return QFontMetrics(horizontalHeader()->font())
             .horizontalAdvance(model()->headerData(column, Qt::Horizontal).toString()) +
         kTextMargin;
}

// Measures the given rows alone, so the cost depends on what is in view and not on the length of
// the history. The margin is taken off the caption's need and added once at the end: a caption of
// 60 and a widest text of 90 give 102. With lastRow below firstRow only the caption counts.
int TCallsView::Need(int column, int firstRow, int lastRow) const {
  // A caption is not cut either, so that an empty list still names its columns.
  int need = NeedOfCaption(column) - kTextMargin;
  QFont cellFont = font();
  cellFont.setBold(column == THistoryCalls::kParty);
  const QFontMetrics cell(cellFont);
  for (int row = firstRow; row <= lastRow; ++row)
    need = std::max(need, cell.horizontalAdvance(model()->index(row, column).data().toString()));
  return need + kTextMargin;
}

void TCallsView::FitColumns() {
  // Setting widths can change the scroll bars and so the viewport, which leads back here through
  // resizeEvent; the flag stops that recursion.
  if (fitting_ || !model()) return;
  fitting_ = true;
  const int rows = model()->rowCount();
  // rowAt gives -1 where no row lies, as when the list ends above the bottom edge; the range then
  // runs to the last row. An empty model gives 0 to -1, so Need skips its loop.
  int first = rowAt(0), last = rowAt(viewport()->height() - 1);
  if (first < 0) first = 0;
  if (last < 0) last = rows - 1;
  int remaining = viewport()->width();
  for (int column = THistoryCalls::kMargin; column < THistoryCalls::kParty; ++column)
    if (!isColumnHidden(column)) remaining -= columnWidth(column);
  const int fitted[] = {THistoryCalls::kParty, THistoryCalls::kNumber, THistoryCalls::kDuration};
  int needs[3] = {};
  int sum = 0;
  for (int i = 0; i < 3; ++i) sum += needs[i] = Need(fitted[i], first, last);
  if (remaining > 0) {
    // Short of room, the party's name gives way first (it ends in "..."), down to its
    // caption: a number or a talk time cut short says nothing. Only then do all three
    // share the room by their needs.
    const int over = std::min(sum - remaining, needs[0] - NeedOfCaption(THistoryCalls::kParty));
    if (over > 0) {
      needs[0] -= over;
      sum -= over;
    }
    for (int i = 0; i < 3; ++i) {
      const int width =
          sum > remaining ? static_cast<int>(std::lround(double(needs[i]) * remaining / (sum + 1)))
                          : needs[i];
      setColumnWidth(fitted[i], width);
    }
  }
  fitting_ = false;
}

void TCallsView::resizeEvent(QResizeEvent *event) {
  QTableView::resizeEvent(event);
  FitColumns();
}

void TCallsView::paintEvent(QPaintEvent *event) {
  QTableView::paintEvent(event);
  // The note is drawn over the finished table, and only when a model is attached and has no rows.
  if (!model() || model()->rowCount() > 0) return;
  QPainter painter(viewport());
  painter.setPen(palette().color(QPalette::Text));
  painter.drawText(viewport()->rect().adjusted(4, 6, -4, -4), Qt::AlignHCenter | Qt::AlignTop,
                   EmptyText());
}
