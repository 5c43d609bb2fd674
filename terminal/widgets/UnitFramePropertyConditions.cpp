/*
 * Turns the nodes of a condition set into tree rows and writes each check or typed value back into
 * the node it came from. Refresh builds the rows and stores the node and option indexes in the
 * item data; ItemChanged reads them to find its way back, so Refresh has to run again after nodes
 * are added, removed or reordered. A small delegate decides which cells open an editor and what a
 * bound accepts. The filling_ flag separates the grid's own writes from the user's, since both
 * raise itemChanged.
 */
#include "terminal/widgets/UnitFramePropertyConditions.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>

#include "core/UnitErrorGuard.h"
#include "terminal/UnitKeyValue.h"
#include "terminal/UnitTarskPropertyConditions.h"

namespace {

constexpr int kNodeRole = Qt::UserRole + 1;
// The role has two meanings by column: in column 0 it is the option index, or -1 for the node's
// own row; in columns 1 and 2 it is the kind of the cell.
constexpr int kOptionRole = Qt::UserRole + 2;
constexpr int kMinColumn = 1;
constexpr int kMaxColumn = 2;
// What a value cell holds (kOptionRole of columns 1 and 2).
constexpr int kBoundCell = -2;
constexpr int kTextCell = -3;

// Bounds take digits and one decimal separator, "." or ",", so that what is typed reads
// the same on every desktop.
class TBoundDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // A cell that was given no kind reads as 0 here, which matches neither constant, so it stays
  // closed even when the row as a whole is editable.
  QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                        const QModelIndex &index) const override {
    // Only the value cells are edited, never a caption.
    const int cell = index.data(kOptionRole).toInt();
    if (index.column() == 0 || (cell != kBoundCell && cell != kTextCell)) return nullptr;
    QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
    auto *edit = qobject_cast<QLineEdit *>(editor);
    // The pattern takes "12,5", "-3", ".5" and an empty text, and refuses letters or a second
    // separator as in "1.2.3". The validator is a child of the editor and goes with it.
    if (edit && cell == kBoundCell) {
      edit->setValidator(new QRegularExpressionValidator(
          QRegularExpression(QStringLiteral("-?\\d*([.,]\\d*)?")), edit));
    }
    return editor;
  }
};

}  // namespace

TFramePropertyConditions::TFramePropertyConditions(QWidget *parent) : QTreeWidget(parent) {
  setColumnCount(3);
  setHeaderLabels({QStringLiteral("Свойство товара"), QStringLiteral("Мин"), QStringLiteral("Макс")});
  header()->setStretchLastSection(false);
  header()->setSectionResizeMode(0, QHeaderView::Stretch);
  header()->setSectionResizeMode(kMinColumn, QHeaderView::Interactive);
  header()->setSectionResizeMode(kMaxColumn, QHeaderView::Fixed);
  header()->resizeSection(kMinColumn, 50);
  header()->resizeSection(kMaxColumn, 50);
  headerItem()->setTextAlignment(kMinColumn, Qt::AlignRight | Qt::AlignVCenter);
  headerItem()->setTextAlignment(kMaxColumn, Qt::AlignRight | Qt::AlignVCenter);
  setRootIsDecorated(true);
  setItemDelegate(new TBoundDelegate(this));
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                  QAbstractItemView::EditKeyPressed);
  connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item, int column) {
    GuardBoundary("TFramePropertyConditions.ItemChanged", [&] { ItemChanged(item, column); });
  });
}

TFramePropertyConditions::~TFramePropertyConditions() = default;

// The pointer is kept and used again by each later edit, so it must stay valid until another one,
// or null, is set. Null leaves the grid empty.
void TFramePropertyConditions::SetConditions(TTarskPropertyConditions *conditions) {
  conditions_ = conditions;
  Refresh();
}

void TFramePropertyConditions::Refresh() {
  filling_ = true;
  // Setting texts and checks on attached items raises itemChanged; the scope guard drops the flag
  // on the early return below as well.
  TScopeExit done([this] { filling_ = false; });
  clear();
  if (!conditions_) return;
  for (int n = 0; n < conditions_->Count(); ++n) {
    const TPropertyNode &node = conditions_->Node(n);
    auto *item = new QTreeWidgetItem(this);
    item->setText(0, node.Caption());
    item->setToolTip(0, node.Caption());
    // Node n becomes top-level row n and option o its child o; ItemOf relies on these positions,
    // ItemChanged on the stored numbers.
    item->setData(0, kNodeRole, n);
    item->setData(0, kOptionRole, -1);
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
    // A drop list takes its value from the option rows below it, so its own row offers no text
    // editing.
    if (node.Kind() != UnitKeyValue::kKeyDropList) flags |= Qt::ItemIsEditable;
    item->setFlags(flags);
    item->setCheckState(0, node.Checked ? Qt::Checked : Qt::Unchecked);
    if (node.Kind() == UnitKeyValue::kKeyInterval) {
      item->setText(kMinColumn, node.Min);
      item->setText(kMaxColumn, node.Max);
      item->setTextAlignment(kMinColumn, Qt::AlignRight | Qt::AlignVCenter);
      item->setTextAlignment(kMaxColumn, Qt::AlignRight | Qt::AlignVCenter);
      item->setData(kMinColumn, kOptionRole, kBoundCell);
      item->setData(kMaxColumn, kOptionRole, kBoundCell);
    } else if (node.Kind() == UnitKeyValue::kKeyText) {
      item->setText(kMinColumn, node.Text);
      item->setData(kMinColumn, kOptionRole, kTextCell);
    }
    for (int o = 0; o < int(node.Options.size()); ++o) {
      auto *child = new QTreeWidgetItem(item);
      child->setText(0, node.Options[size_t(o)].Caption);
      child->setData(0, kNodeRole, n);
      child->setData(0, kOptionRole, o);
      child->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
      child->setCheckState(0, node.Options[size_t(o)].Checked ? Qt::Checked : Qt::Unchecked);
    }
  }
  expandAll();
}

// A node index without a row gives null, and so does an option index without a child.
QTreeWidgetItem *TFramePropertyConditions::ItemOf(int node, int option) const {
  QTreeWidgetItem *item = topLevelItem(node);
  return item && option >= 0 ? item->child(option) : item;
}

void TFramePropertyConditions::ItemChanged(QTreeWidgetItem *item, int column) {
  if (filling_ || !conditions_ || !item) return;
  const int n = item->data(0, kNodeRole).toInt();
  const int o = item->data(0, kOptionRole).toInt();
  // Indexes from a row older than the present node list are dropped here rather than used.
  if (n < 0 || n >= conditions_->Count()) return;
  TPropertyNode &node = conditions_->Node(n);
  if (o >= 0) {
    if (o >= int(node.Options.size())) return;
    node.Options[size_t(o)].Checked = item->checkState(0) == Qt::Checked;
  } else if (column == 0) {
    node.Checked = item->checkState(0) == Qt::Checked;
  } else {
    // Example: "5" typed into the minimum of an unchecked interval stores Min "5" and checks the
    // row; clearing it again with Max empty unchecks the row.
    if (node.Kind() == UnitKeyValue::kKeyInterval) {
      (column == kMinColumn ? node.Min : node.Max) = item->text(column).trimmed();
    } else if (node.Kind() == UnitKeyValue::kKeyText && column == kMinColumn) {
      node.Text = item->text(column);
    } else {
      return;
    }
    // A value typed is a condition, an emptied row none: else typing a bound would find
    // no condition and switch the whole product filter off.
    node.Checked = !(node.Min.isEmpty() && node.Max.isEmpty() && node.Text.trimmed().isEmpty());
    // Setting the check raises itemChanged for column 0; without the flag this method would run
    // again inside itself and OnChanged would be called twice for one edit.
    filling_ = true;
    TScopeExit done([this] { filling_ = false; });
    item->setCheckState(0, node.Checked ? Qt::Checked : Qt::Unchecked);
  }
  if (OnChanged) OnChanged();
}

// The hint is drawn over the finished base painting, on the viewport, because that is the surface
// a scroll area's paint event belongs to.
void TFramePropertyConditions::paintEvent(QPaintEvent *event) {
  QTreeWidget::paintEvent(event);
  if (topLevelItemCount() > 0) return;
  QPainter painter(viewport());
  painter.setPen(palette().color(QPalette::PlaceholderText));
  painter.drawText(viewport()->rect().adjusted(4, 4, -4, -4), Qt::AlignHCenter | Qt::TextWordWrap,
                   QString::fromUtf8(kPropertyGridEmptyText));
}
