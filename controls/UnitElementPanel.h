// TImageBrdPanel: a bordered panel with a one-line text, an optional icon before it and
// a drop-down arrow at its right end that opens a popup menu; the arrow lights up under
// the mouse and looks pressed while the menu is open, and a plain click anywhere opens
// the menu too. It reports the width it needs, so that its owner can size it.
#pragma once

#include <QPointer>
#include <QTimer>

#include "controls/UnitWTPanels.h"

class TExPopupMenu;
class TImageList;

class TImageBrdPanel : public TBrdPanel {
 public:
  static constexpr int ArrowWidth = 13;
  enum TArrowState : unsigned { asHasArrow = 1, asHot = 2, asPressed = 4, asDropped = 8 };

  explicit TImageBrdPanel(QWidget *Parent = nullptr);
  ~TImageBrdPanel() override;

  int TextMargin() const { return textMargin_; }
  void SetTextMargin(int Value);
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int Value);
  int ImageMargin() const { return imageMargin_; }
  void SetImageMargin(int Value);
  TImageList *Images() const;
  void SetImages(TImageList *Value);
  TExPopupMenu *DropDownMenu() const;
  void SetDropDownMenu(TExPopupMenu *Menu);
  unsigned ArrowState() const { return arrowState_; }
  QRect ArrowRect() const;
  bool IconShows() const;

  virtual int GetNaturalWidth();
  virtual int GetPreferredWidth() { return GetNaturalWidth(); }
  virtual int GetExtraWidth();
  virtual TExPopupMenu *GetDropDownMenu() { return DropDownMenu(); }

  std::function<void(QObject *Sender)> OnDblClick;

 protected:
  void AdjustTextRect(QRect &Rect, unsigned &Format) override;
  void paintEvent(QPaintEvent *Event) override;
  void mousePressEvent(QMouseEvent *Event) override;
  void mouseMoveEvent(QMouseEvent *Event) override;
  void mouseReleaseEvent(QMouseEvent *Event) override;
  void mouseDoubleClickEvent(QMouseEvent *Event) override;
  void enterEvent(QEnterEvent *Event) override;
  void leaveEvent(QEvent *Event) override;

 private:
  QRect ClientArea() const;
  void SetArrowState(unsigned NewState);
  void RecheckHover();
  void Click();
  void LeftRelease(QPoint Pos);
  void OpenMenuFromClick();

  int textMargin_ = 2;
  int imageIndex_ = -1;
  int imageMargin_ = 2;
  QPointer<TImageList> images_;
  unsigned arrowState_ = 0;
  QPointer<TExPopupMenu> dropDownMenu_;
  bool destroying_ = false;
  bool afterDoubleClick_ = false;
  bool widthValid_ = false;
  int cachedWidth_ = 0;
  QString measuredCaption_;
  QTimer clickTimer_;
};
