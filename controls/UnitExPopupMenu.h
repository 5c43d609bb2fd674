// TExMenuItem and TExPopupMenu, the system's owner-drawn popup menu for context and
// button menus: an image bar at the leading edge, plain item areas, a framed highlight
// for the selected item, a tick or framed image for checked items, the item's image
// with an optional overlay, the caption and the shortcut text. Every item is measured
// and painted by the menu.
#pragma once

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <functional>

#include "controls/UnitColors.h"

class TImageList;

// A menu item with an image of the menu's image list and an overlay image over it.
class TExMenuItem : public QAction {
  Q_OBJECT
 public:
  explicit TExMenuItem(const QString &caption = QString(), QObject *parent = nullptr);

  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int value);
  int OverlayImageIndex() const { return overlayImageIndex_; }
  void SetOverlayImageIndex(int value);

 private:
  int imageIndex_ = -1;
  int overlayImageIndex_ = -1;
};

class TExPopupMenu : public QMenu {
  Q_OBJECT
 public:
  explicit TExPopupMenu(QWidget *parent = nullptr);
  ~TExPopupMenu() override;

  // Always owner-drawn, whatever is written.
  bool OwnerDraw() const { return true; }
  void SetOwnerDraw(bool) {}

  int MenuItemHeight() const { return menuItemHeight_; }
  void SetMenuItemHeight(int value);
  int SeparatorHeight() const { return separatorHeight_; }
  void SetSeparatorHeight(int value);
  int BarWidth() const { return barWidth_; }
  void SetBarWidth(int value);
  TColor BarColor() const { return barColor_; }
  void SetBarColor(TColor value);
  TColor Color() const { return color_; }
  void SetColor(TColor value);
  TColor SeparatorColor() const { return separatorColor_; }
  void SetSeparatorColor(TColor value);
  TColor SelectedBorderColor() const { return selectedBorderColor_; }
  void SetSelectedBorderColor(TColor value);
  TColor SelectedColor() const { return selectedColor_; }
  void SetSelectedColor(TColor value);
  TColor SelectedFontColor() const { return selectedFontColor_; }
  void SetSelectedFontColor(TColor value);
  TColor FontColor() const { return fontColor_; }
  void SetFontColor(TColor value);
  TColor BorderColor() const { return borderColor_; }
  void SetBorderColor(TColor value) { borderColor_ = value; }
  QString FontName() const { return fontName_; }
  void SetFontName(const QString &value);
  int FontSize() const { return fontSize_; }
  void SetFontSize(int value);
  int FontCharset() const { return fontCharset_; }
  void SetFontCharset(int value) { fontCharset_ = value; }
  bool UseSystemFont() const { return useSystemFont_; }
  void SetUseSystemFont(bool value);

  TImageList *Images() const;
  void SetImages(TImageList *images);
  // For a submenu: the image list its parent item names for its items.
  TImageList *SubMenuImages() const;
  void SetSubMenuImages(TImageList *images);

  // May change the overlay image index of an item (the sender is the item).
  std::function<void(QAction *item, int &overlayIndex)> OnGetImgIndOwer;

  // The item's overlay (TExMenuItem only), then OnGetImgIndOwer.
  int GetOverlayImageIndex(QAction *item) const;

  // Size of one item as the menu measures it; the menu's column takes the widest.
  QSize MeasureItem(const QAction *item) const;
  void DrawItem(QPainter &canvas, QAction *item, const QRect &rect, bool selected) const;
  // The font items are drawn in (before bold for the default item).
  QFont ItemFont() const;

 private:
  void Changed();

  int menuItemHeight_ = 26;
  int separatorHeight_ = 3;
  int barWidth_ = 25;
  TColor barColor_ = clBtnFace;
  TColor color_ = 0xFFFFFF;
  TColor separatorColor_ = 0x808080;
  TColor selectedBorderColor_ = clHighlight;
  TColor selectedColor_ = 13811126;
  TColor selectedFontColor_ = clBlack;
  TColor fontColor_ = clBlack;
  TColor borderColor_ = 0x808080;
  QString fontName_ = QStringLiteral("MS Sans Serif");
  int fontSize_ = 8;
  int fontCharset_ = 1;
  bool useSystemFont_ = true;
  QPointer<QObject> images_;         // a TImageList
  QPointer<QObject> subMenuImages_;  // a TImageList
};
