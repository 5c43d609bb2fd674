/*
 * Lets a popup menu measure and paint its own items while Qt keeps the layout, keyboard and
 * scrolling. The menu installs a proxy style on itself; Qt asks that style for item sizes and
 * painting, and the style passes both back to MeasureItem and DrawItem. The two share ItemFont and
 * the split into caption and shortcut, so that painting follows what was measured. Setters that
 * alter sizes go through Changed, which makes Qt measure again, and the others just repaint.
 */
#include "controls/UnitExPopupMenu.h"

#include <QApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

#include "controls/UnitDrawText.h"
#include "controls/UnitImageList.h"

namespace {

constexpr int kCaptionIndent = 4;
constexpr int kTopInset = 4;
constexpr int kShortcutIndent = 16;
// Used up by DrawItem as 4 before the caption and 16 after the shortcut, which leaves 20 between
// the two in an item exactly as wide as measured.
constexpr int kExtraWidth = 40;

// A tab in the text parts caption and shortcut: Open, a tab and Ctrl+O give Open here.
QString CaptionOf(const QAction *item) {
  const QString text = item->text();
  const qsizetype tab = text.indexOf(u'\t');
  return tab < 0 ? text : text.left(tab);
}

// Text after a tab wins over the action's own shortcut, even when it is empty.
QString ShortcutTextOf(const QAction *item) {
  const QString text = item->text();
  const qsizetype tab = text.indexOf(u'\t');
  if (tab >= 0) return text.mid(tab + 1);
  return item->shortcut().toString(QKeySequence::NativeText);
}

int TextWidth(const QFont &font, const QString &text, unsigned format) {
  QRect r(0, 0, 0, 0);
  MeasureTextW(font, text, r, format | DT_CALCRECT);
  return r.width();
}

void Pixel(QPainter &p, int x, int y, const QColor &c) {
  p.fillRect(QRect(x, y, 1, 1), c);
}

// Hands the menu's own measure and painting of items to the menu; everything else
// (frame, scrolling, keyboard) stays with the desktop's style.
class ExMenuStyle : public QProxyStyle {
 public:
  QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                         const QWidget *widget) const override {
    const auto *menu = qobject_cast<const TExPopupMenu *>(widget);
    const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
    if (type != CT_MenuItem || menu == nullptr || item == nullptr) {
      return QProxyStyle::sizeFromContents(type, option, size, widget);
    }
    QAction *action = FindAction(menu, *item);
    if (action == nullptr) return QProxyStyle::sizeFromContents(type, option, size, widget);
    // The menu adds the widest shortcut to the widest item; taking it off here
    // leaves the column exactly as wide as the widest measured item.
    QSize measured = menu->MeasureItem(action);
    // Caption 60, shortcut 40, a bar of 24 and the extra 40 make 164; with a widest shortcut of 50
    // this returns 114, and the menu's 50 bring it back to 164. A separator measures just the bar,
    // so the subtraction could fall below 1, hence the floor.
    measured.setWidth(qMax(1, measured.width() - WidestShortcut(menu)));
    return measured;
  }

  int pixelMetric(PixelMetric metric, const QStyleOption *option,
                  const QWidget *widget) const override {
    if (qobject_cast<const TExPopupMenu *>(widget) != nullptr &&
        (metric == PM_MenuHMargin || metric == PM_MenuVMargin)) {
      return 0;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
  }

  void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                   const QWidget *widget) const override {
    const auto *menu = qobject_cast<const TExPopupMenu *>(widget);
    const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
    if (element == CE_MenuItem && menu != nullptr && item != nullptr) {
      // By the time of painting the items have their places, so the position finds the action even
      // among equal captions.
      if (QAction *action = menu->actionAt(option->rect.center())) {
        menu->DrawItem(*painter, action, option->rect, (option->state & State_Selected) != 0);
        return;
      }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
  }

 private:
  static QAction *FindAction(const TExPopupMenu *menu, const QStyleOptionMenuItem &item) {
    // Measuring comes before the items have places, so the item is found by its text.
    const bool separator = item.menuItemType == QStyleOptionMenuItem::Separator;
    // Qt passes the text with the shortcut after a tab, so just the part before it is compared.
    // Any visible separator will do, as all measure the same.
    for (QAction *action : menu->actions()) {
      if (!action->isVisible()) continue;
      if (separator
              ? action->isSeparator()
              : !action->isSeparator() && CaptionOf(action) == item.text.section(u'\t', 0, 0)) {
        return action;
      }
    }
    return nullptr;
  }

  static int WidestShortcut(const TExPopupMenu *menu) {
    // The same measure the menu itself applies to shortcuts.
    const QFontMetrics fm(menu->font());
    int widest = 0;
    for (const QAction *action : menu->actions()) {
      if (action->isSeparator() || !action->isVisible()) continue;
      widest = qMax(widest, fm.horizontalAdvance(ShortcutTextOf(action)));
    }
    return widest;
  }
};

}  // namespace

TExMenuItem::TExMenuItem(const QString &caption, QObject *parent) : QAction(caption, parent) {}

void TExMenuItem::SetImageIndex(int value) {
  imageIndex_ = value;
  emit changed();
}

void TExMenuItem::SetOverlayImageIndex(int value) {
  overlayImageIndex_ = value;
  emit changed();
}

TExPopupMenu::TExPopupMenu(QWidget *parent) : QMenu(parent) {
  auto *style = new ExMenuStyle;
  // setStyle does not take ownership, so the menu is made the parent and deletes the style.
  style->setParent(this);
  setStyle(style);
}

TExPopupMenu::~TExPopupMenu() = default;

void TExPopupMenu::Changed() {
  // The menu keeps its item sizes until its style changes.
  QEvent styleChange(QEvent::StyleChange);
  QCoreApplication::sendEvent(this, &styleChange);
  update();
}

void TExPopupMenu::SetMenuItemHeight(int value) {
  menuItemHeight_ = value;
  Changed();
}
void TExPopupMenu::SetSeparatorHeight(int value) {
  separatorHeight_ = value;
  Changed();
}
void TExPopupMenu::SetBarWidth(int value) {
  barWidth_ = value;
  Changed();
}
// Colours do not enter MeasureItem, so a repaint is enough.
void TExPopupMenu::SetBarColor(TColor value) {
  barColor_ = value;
  update();
}
void TExPopupMenu::SetColor(TColor value) {
  color_ = value;
  update();
}
void TExPopupMenu::SetSeparatorColor(TColor value) {
  separatorColor_ = value;
  update();
}
void TExPopupMenu::SetSelectedBorderColor(TColor value) {
  selectedBorderColor_ = value;
  update();
}
void TExPopupMenu::SetSelectedColor(TColor value) {
  selectedColor_ = value;
  update();
}
void TExPopupMenu::SetSelectedFontColor(TColor value) {
  selectedFontColor_ = value;
  update();
}
void TExPopupMenu::SetFontColor(TColor value) {
  fontColor_ = value;
  update();
}
void TExPopupMenu::SetFontName(const QString &value) {
  fontName_ = value;
  Changed();
}
void TExPopupMenu::SetFontSize(int value) {
  fontSize_ = value;
  Changed();
}
void TExPopupMenu::SetUseSystemFont(bool value) {
  useSystemFont_ = value;
  Changed();
}

TImageList *TExPopupMenu::Images() const {
  return qobject_cast<TImageList *>(images_.data());
}

void TExPopupMenu::SetImages(TImageList *images) {
  images_ = images;
  update();
}

TImageList *TExPopupMenu::SubMenuImages() const {
  return qobject_cast<TImageList *>(subMenuImages_.data());
}

void TExPopupMenu::SetSubMenuImages(TImageList *images) {
  subMenuImages_ = images;
  update();
}

int TExPopupMenu::GetOverlayImageIndex(QAction *item) const {
  const auto *ex = qobject_cast<const TExMenuItem *>(item);
  int index = ex ? ex->OverlayImageIndex() : -1;
  if (OnGetImgIndOwer) OnGetImgIndOwer(item, index);
  return index;
}

QFont TExPopupMenu::ItemFont() const {
  if (useSystemFont_) return QApplication::font("QMenu");
  QFont f(fontName_);
  f.setPointSize(fontSize_);
  return f;
}

QSize TExPopupMenu::MeasureItem(const QAction *item) const {
  if (item->isSeparator()) return QSize(barWidth_, separatorHeight_);
  const QFont font = ItemFont();
  // The caption is measured with its & marks read as prefixes; in the shortcut an & is plain text
  // and counts, as in DrawItem.
  const int width = TextWidth(font, CaptionOf(item), DT_SINGLELINE) +
                    TextWidth(font, ShortcutTextOf(item), DT_SINGLELINE | DT_NOPREFIX) + barWidth_ +
                    kExtraWidth;
  return QSize(width, menuItemHeight_);
}

// Paints back to front: bar and area or the highlight, then caption, shortcut, check mark, image
// and overlay. In a right-to-left layout the bar and the image move to the right and the shortcut
// to the left.
void TExPopupMenu::DrawItem(QPainter &canvas, QAction *item, const QRect &rect,
                            bool selected) const {
  const bool rtl = isRightToLeft();
  // Edges as the painting rules count them: right and bottom lie just outside.
  const int left = rect.left(), top = rect.top();
  const int right = rect.left() + rect.width(), bottom = rect.top() + rect.height();
  auto fillBarAndArea = [&] {
    if (barWidth_ > 0) {
      const QRect bar = rtl ? QRect(right - barWidth_, top, barWidth_, rect.height())
                            : QRect(left, top, barWidth_, rect.height());
      canvas.fillRect(bar, ColorToQColor(barColor_));
    }
    const QRect area = rtl ? QRect(left, top, rect.width() - barWidth_, rect.height())
                           : QRect(left + barWidth_, top, rect.width() - barWidth_, rect.height());
    canvas.fillRect(area, ColorToQColor(color_));
  };

  if (item->isSeparator()) {
    fillBarAndArea();
    const int y = (top + bottom) / 2;
    // The line leaves the bar free: with the item from 0 to 200 and a bar of 24 it runs from 28 to
    // 198. An item too narrow for that gets none.
    const int x1 = rtl ? left + 2 : left + barWidth_ + 4;
    const int x2 = rtl ? right - barWidth_ - 4 : right - 2;
    if (x2 > x1) canvas.fillRect(QRect(x1, y, x2 - x1, 1), ColorToQColor(separatorColor_));
    return;
  }

  const bool enabled = item->isEnabled();
  // A disabled item keeps its plain look under the selection.
  const bool highlighted = selected && enabled;
  if (highlighted) {
    canvas.fillRect(rect, ColorToQColor(selectedColor_));
    canvas.setPen(ColorToQColor(selectedBorderColor_));
    canvas.setBrush(Qt::NoBrush);
    // A one-pixel outline reaches one pixel beyond the rectangle's size, so it is shrunk by 1 to
    // stay inside the item.
    canvas.drawRect(rect.adjusted(0, 0, -1, -1));
  } else {
    fillBarAndArea();
    canvas.setPen(Qt::black);
  }
  // Kept for the check mark, since the pen takes the text colour next: the border colour when
  // highlighted, otherwise black.
  const QColor penColor = canvas.pen().color();

  QFont font = ItemFont();
  if (item == defaultAction()) font.setBold(true);
  canvas.setFont(font);
  const TColor textColor = !enabled ? clGray : highlighted ? selectedFontColor_ : fontColor_;
  canvas.setPen(ColorToQColor(textColor));

  // With the item from 0 to 200 and a bar of 24, the caption gets 28 to 200, or mirrored 0 to 172.
  QRect caption =
      rtl ? QRect(left, top + kTopInset, right - barWidth_ - kCaptionIndent - left,
                  bottom - top - kTopInset)
          : QRect(left + barWidth_ + kCaptionIndent, top + kTopInset,
                  right - (left + barWidth_ + kCaptionIndent), bottom - top - kTopInset);
  DrawTextW(canvas, CaptionOf(item), caption, DT_SINGLELINE | (rtl ? DT_RIGHT : 0));

  const QString shortcut = ShortcutTextOf(item);
  if (!shortcut.isEmpty()) {
    // Measured in the font in use, bold for the default item, so that the text ends 16 before the
    // right edge: with the edge at 200 and a width of 40 it starts at 144.
    const int w = TextWidth(font, shortcut, DT_SINGLELINE | DT_NOPREFIX);
    QRect at(rtl ? left + kShortcutIndent : right - w - kShortcutIndent, top + kTopInset, w,
             bottom - top - kTopInset);
    DrawTextW(canvas, shortcut, at, DT_SINGLELINE | DT_NOPREFIX);
  }

  const int x = rtl ? right - 20 : left + 4;
  // The submenu images, when set, take the place of the menu's own list.
  const TImageList *list = SubMenuImages() ? SubMenuImages() : Images();
  const auto *ex = qobject_cast<const TExMenuItem *>(item);
  const int imageIndex = ex ? ex->ImageIndex() : -1;
  if (item->isCheckable() && item->isChecked()) {
    if (imageIndex != -1 && list && imageIndex < list->Count()) {
      canvas.setPen(Qt::black);
      canvas.setBrush(Qt::NoBrush);
      // The outline covers columns x - 2 to x + 16 and the fill x - 1 to x + 15, so a 16-pixel
      // image drawn at x lies on the fill with a frame round it.
      canvas.drawRect(QRect(x - 2, top + 1, 18, 18));
      canvas.fillRect(QRect(x - 1, top + 2, 17, 17), ColorToQColor(selectedColor_));
    } else {
      // The tick goes down to the right and then up again over six columns, and is repeated on
      // three rows to make it thick.
      for (int y = top + 9; y <= top + 11; ++y) {
        for (int k = 0; k < 2; ++k) Pixel(canvas, x + 2 + k, y + k, penColor);
        for (int k = 0; k < 4; ++k) Pixel(canvas, x + 4 + k, y + 2 - k, penColor);
      }
    }
  }
  if (imageIndex >= 0 && list) {
    if (imageIndex < list->Count()) list->Draw(canvas, x, top + 3, imageIndex, enabled);
    // Reached when the item has an image index, so an overlay needs one too; it is drawn at the
    // same spot, over the image.
    const int overlay = GetOverlayImageIndex(item);
    if (overlay >= 0 && overlay < list->Count()) list->Draw(canvas, x, top + 3, overlay, enabled);
  }
}
