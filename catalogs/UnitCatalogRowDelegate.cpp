/*
 * Paints catalog tree rows with the element's own style, an optional check box, shortened text and
 * a separator line. InitRowOption prepares the check box for both paint and CheckRect, so the area
 * reported for the box follows the same rule as the drawing.
 */
#include "catalogs/UnitCatalogRowDelegate.h"

#include "catalogs/UnitBaseCatContainer.h"
#include "controls/UnitSimple.h"

#include <QPainter>

TCatalogRowDelegate::TCatalogRowDelegate(TExVSTree *tree, TContainerOf container)
    : QStyledItemDelegate(tree), tree_(tree), container_(std::move(container)) {}

void TCatalogRowDelegate::InitRowOption(QStyleOptionViewItem &look,
                                        const QModelIndex &index) const {
  initStyleOption(&look, index);
  const TTreeElementObject *row = GetTreeElementObject(tree_, tree_->Nodes()->NodeOf(index));
  Qt::CheckState state = Qt::Unchecked;
  // Without a row, without the callback, or when the callback returns false, no indicator is added
  // here.
  if (row && CheckStateOf && CheckStateOf(row, state)) {
    look.features |= QStyleOptionViewItem::HasCheckIndicator;
    look.checkState = state;
  }
}

// Builds its own option because it runs outside painting. An empty rectangle means that the row
// has no check box.
QRect TCatalogRowDelegate::CheckRect(const QModelIndex &index) const {
  QStyleOptionViewItem look;
  look.initFrom(tree_->viewport());
  look.rect = tree_->visualRect(index);
  look.widget = tree_;
  InitRowOption(look, index);
  if (!(look.features & QStyleOptionViewItem::HasCheckIndicator)) return {};
  return tree_->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &look, tree_);
}

void TCatalogRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                const QModelIndex &index) const {
  const TTreeElementObject *row = GetTreeElementObject(tree_, tree_->Nodes()->NodeOf(index));
  QStyleOptionViewItem look = option;
  InitRowOption(look, index);
  const auto *ex = dynamic_cast<const TTreeElementObjectEx *>(row);
  const bool highlighted = option.state & QStyle::State_Selected;
  if (row) {
    PaintElementStyleBackground(row->Element, QStringLiteral("cat"), *painter, option.rect);
    QColor color = look.palette.color(QPalette::Text);
    ApplyElementStyleFont(row->Element, QStringLiteral("cat"), highlighted, look.font, color);
    look.palette.setColor(QPalette::Text, color);
    // Comes after the element's style so that the disabled colour replaces the styled one.
    if (ex && !ex->Enabled) {
      look.state &= ~QStyle::State_Enabled;
      look.palette.setColor(QPalette::Text, look.palette.color(QPalette::Disabled, QPalette::Text));
    }
    // Measured after the font is final. A 200 pixel row with a 16 pixel icon leaves 176; a 13
    // pixel indicator lowers that to 159.
    int room = look.rect.width() - (look.decorationSize.width() + 8);
    if (look.features & QStyleOptionViewItem::HasCheckIndicator)
      room -= tree_->style()->pixelMetric(QStyle::PM_IndicatorWidth) + 4;
    if (TBaseCatContainer *container = container_ ? container_() : nullptr)
      look.text = container->ShortenRowText(row, QFontMetrics(look.font), room, look.text);
  }
  // The container has already fitted the text, so Qt must not add an ellipsis of its own.
  look.textElideMode = Qt::ElideNone;
  QStyle *style = look.widget ? look.widget->style() : tree_->style();
  style->drawControl(QStyle::CE_ItemViewItem, &look, painter, look.widget);
  // Drawn last, on the row's bottom pixel line, so the item cannot cover it.
  if (ex && ex->SeparatorBelow) {
    painter->save();
    painter->setPen(Qt::black);
    painter->drawLine(option.rect.left(), option.rect.bottom(), option.rect.right(),
                      option.rect.bottom());
    painter->restore();
  }
}
