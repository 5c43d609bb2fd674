// TWTCustomPage, TWTStandardPage, TWTCustomPageList and TWTPageList, stacked pages
// without tabs of their own: exactly one page, the active one, is visible and fills the
// container. Something else (a tree, a tab strip) chooses the page; the list asks
// before it changes and reports afterwards.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

#include "controls/UnitColors.h"
#include "controls/UnitSpeedButton.h"

class QPainter;
class TWTCustomPageList;

using TWTPagePaintEvent = std::function<void(QObject *Sender, QPainter &Canvas, const QRect &Rect)>;
using TWTPageCanPaintEvent =
    std::function<void(QObject *Sender, QPainter &Canvas, const QRect &Rect, bool &DefaultDraw)>;
using TWTPageChangingEvent = std::function<void(QObject *Sender, int PageIndex, bool &AllowChange)>;

enum TWTShowDesignCaption {
  sdcNone,
  sdcTopLeft,
  sdcTopCenter,
  sdcTopRight,
  sdcLeftCenter,
  sdcCenter,
  sdcRightCenter,
  sdcBottomLeft,
  sdcBottomCenter,
  sdcBottomRight,
  sdcRunTime
};

class TWTCustomPage : public QWidget {
 public:
  explicit TWTCustomPage(QWidget *Parent = nullptr);
  ~TWTCustomPage() override;

  TWTCustomPageList *OwnerList() const { return ownerList_; }
  virtual void SetOwnerList(TWTCustomPageList *List);
  virtual int GetPageIndex() const;
  virtual void SetPageIndex(int Value);
  TColor Color() const { return color_; }
  void SetColor(TColor Value);
  QString Caption() const { return caption_; }
  void SetCaption(const QString &Value) { caption_ = Value; }

  TWTPageCanPaintEvent OnBeforePaint;
  TWTPagePaintEvent OnPaint;
  TWTPagePaintEvent OnAfterPaint;

 protected:
  virtual void DrawPage(QPainter &Canvas, const QRect &Rect);
  virtual bool BeforePaint(QPainter &Canvas, const QRect &Rect);
  virtual void AfterPaint(QPainter &Canvas, const QRect &Rect);
  void paintEvent(QPaintEvent *Event) override;

 private:
  friend class TWTCustomPageList;
  TWTCustomPageList *ownerList_ = nullptr;
  int storedIndex_ = -1;
  TColor color_ = clWindow;
  QString caption_;
};

class TWTStandardPage : public TWTCustomPage {
 public:
  using TWTCustomPage::TWTCustomPage;
};

class TWTCustomPageList : public QWidget {
 public:
  explicit TWTCustomPageList(QWidget *Parent = nullptr);
  ~TWTCustomPageList() override;

  virtual bool CanChange(int Index);
  virtual int GetActivePageIndex() const;
  virtual void SetActivePageIndex(int Index);
  virtual TWTCustomPage *GetPage(int Index) const;
  virtual int GetPageCount() const { return static_cast<int>(pages_.size()); }
  virtual void GetPageCaption(int Index, QString &Text) const;
  virtual void SetActivePage(TWTCustomPage *Page);
  virtual void InsertPage(TWTCustomPage *Page);
  virtual void RemovePage(TWTCustomPage *Page);
  virtual TWTCustomPage *HidePage(TWTCustomPage *Page);
  virtual TWTCustomPage *RestorePage(TWTCustomPage *Page, int Index);
  // A new page of the list's page class, attached to it.
  TWTCustomPage *AddPage(const QString &Caption = QString());

  TWTCustomPage *ActivePage() const { return activePage_; }
  TWTShowDesignCaption ShowDesignCaption() const { return showDesignCaption_; }
  void SetShowDesignCaption(TWTShowDesignCaption Value) { showDesignCaption_ = Value; }
  const std::vector<TWTCustomPage *> &HiddenPages() const { return hiddenPages_; }
  // After the form is built: a list with pages and no active page shows the first.
  void Loaded();

  TNotifyEvent OnChange;
  TWTPageChangingEvent OnChanging;

 protected:
  virtual void Change();
  void resizeEvent(QResizeEvent *Event) override;

 private:
  friend class TWTCustomPage;
  void MovePage(TWTCustomPage *Page, int Index);
  int IndexOf(const TWTCustomPage *Page) const;
  // The next page after Page, circularly; none when no other page qualifies.
  TWTCustomPage *FindNextPage(const TWTCustomPage *Page) const;

  std::vector<TWTCustomPage *> pages_;
  std::vector<TWTCustomPage *> hiddenPages_;
  TWTCustomPage *activePage_ = nullptr;
  TWTShowDesignCaption showDesignCaption_ = sdcCenter;
};

class TWTPageList : public TWTCustomPageList {
 public:
  using TWTCustomPageList::TWTCustomPageList;
};
