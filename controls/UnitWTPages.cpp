/*
 * Keeps a stack of child widgets in an ordered vector and swaps which one is shown. A page and its
 * list point at each other, and SetOwnerList on the page keeps both sides in step: it leaves the
 * old list, then adopts the new parent and size and is inserted. Activation by index and at load
 * goes through SetActivePage, which consults OnChanging, moves the keyboard focus and then raises
 * OnChange. Hiding takes a page out of the vector and remembers its index for RestorePage.
 */
#include "controls/UnitWTPages.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

namespace {

// isAncestorOf does not count a widget as its own ancestor, so equality is tested separately; a
// null on either side gives false.
bool Contains(const QWidget *outer, const QWidget *inner) {
  return inner && outer && (inner == outer || outer->isAncestorOf(inner));
}

// Takes the first match in object tree order, not tab order. Visibility is judged relative to the
// page, so it works inside a hidden window too; with no match the focus stays where it is.
void SelectFirstControl(QWidget *page) {
  for (QWidget *w : page->findChildren<QWidget *>()) {
    if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(page)) {
      w->setFocus(Qt::TabFocusReason);
      return;
    }
  }
}

}  // namespace

// --- TWTCustomPage ---

TWTCustomPage::TWTCustomPage(QWidget *Parent) : QWidget(Parent) {
  // Qt then skips erasing the background, so DrawPage, or a handler that turns default drawing
  // off, has to cover the whole rectangle.
  setAttribute(Qt::WA_OpaquePaintEvent);
  hide();
}

TWTCustomPage::~TWTCustomPage() {
  SetOwnerList(nullptr);
}

void TWTCustomPage::SetColor(TColor Value) {
  if (color_ == Value) return;
  color_ = Value;
  update();
}

// The old list comes first because RemovePage resets ownerList_. The page joins at the end of the
// new list and is not activated here.
void TWTCustomPage::SetOwnerList(TWTCustomPageList *List) {
  if (ownerList_ == List) return;
  if (ownerList_) ownerList_->RemovePage(this);
  ownerList_ = List;
  if (List) {
    setParent(List);
    setGeometry(List->rect());
    List->InsertPage(this);
  }
}

int TWTCustomPage::GetPageIndex() const {
  return ownerList_ ? ownerList_->IndexOf(this) : storedIndex_;
}

void TWTCustomPage::SetPageIndex(int Value) {
  if (Value == GetPageIndex()) return;
  if (ownerList_ && Value >= 0 && Value < ownerList_->GetPageCount())
    ownerList_->MovePage(this, Value);
  storedIndex_ = Value;
}

bool TWTCustomPage::BeforePaint(QPainter &Canvas, const QRect &Rect) {
  bool defaultDraw = true;
  if (OnBeforePaint) OnBeforePaint(this, Canvas, Rect, defaultDraw);
  return defaultDraw;
}

void TWTCustomPage::AfterPaint(QPainter &Canvas, const QRect &Rect) {
  if (OnAfterPaint) OnAfterPaint(this, Canvas, Rect);
}

void TWTCustomPage::DrawPage(QPainter &Canvas, const QRect &Rect) {
  Canvas.setFont(font());
  Canvas.fillRect(Rect, ColorToQColor(color_));
  if (OnPaint) OnPaint(this, Canvas, Rect);
}

void TWTCustomPage::paintEvent(QPaintEvent *) {
  QPainter p(this);
  const QRect r = rect();
  if (BeforePaint(p, r)) DrawPage(p, r);
  AfterPaint(p, r);
}

// --- TWTCustomPageList ---

TWTCustomPageList::TWTCustomPageList(QWidget *Parent) : QWidget(Parent) {
  resize(300, 200);
}

// With the back pointer cleared, SetOwnerList(nullptr) in a page's destructor returns at once.
// QWidget deletes its children after pages_ is gone, so RemovePage must not run then.
TWTCustomPageList::~TWTCustomPageList() {
  // The pages go with their parent; they need not tell a list that is going.
  for (TWTCustomPage *p : pages_) p->ownerList_ = nullptr;
  pages_.clear();
  activePage_ = nullptr;
}

int TWTCustomPageList::IndexOf(const TWTCustomPage *Page) const {
  const auto it = std::find(pages_.begin(), pages_.end(), Page);
  return it == pages_.end() ? -1 : static_cast<int>(it - pages_.begin());
}

// Index is the final position, counted after the erase: moving A to 2 in A, B, C leaves B, C and
// then gives B, C, A. SetPageIndex checks the range beforehand.
void TWTCustomPageList::MovePage(TWTCustomPage *Page, int Index) {
  const int from = IndexOf(Page);
  if (from < 0) return;
  pages_.erase(pages_.begin() + from);
  pages_.insert(pages_.begin() + Index, Page);
}

bool TWTCustomPageList::CanChange(int Index) {
  if (Index < 0 || Index >= GetPageCount()) return false;
  bool allow = true;
  if (OnChanging) OnChanging(this, Index, allow);
  return allow;
}

int TWTCustomPageList::GetActivePageIndex() const {
  return activePage_ ? IndexOf(activePage_) : -1;
}

void TWTCustomPageList::SetActivePageIndex(int Index) {
  SetActivePage(GetPage(Index));
}

TWTCustomPage *TWTCustomPageList::GetPage(int Index) const {
  return Index >= 0 && Index < GetPageCount() ? pages_[Index] : nullptr;
}

void TWTCustomPageList::GetPageCaption(int Index, QString &Text) const {
  const TWTCustomPage *p = GetPage(Index);
  Text = p ? p->Caption() : QString();
}

void TWTCustomPageList::SetActivePage(TWTCustomPage *Page) {
  if (pages_.empty()) {
    activePage_ = nullptr;
    return;
  }
  if (!Page || Page->ownerList_ != this) return;
  QWidget *focus = QApplication::focusWidget();
  if (activePage_ && focus && Contains(activePage_, focus) && focus != activePage_) {
    // The focus leaves the page before it is hidden; a control that keeps it vetoes.
    activePage_->setFocus(Qt::OtherFocusReason);
    if (QApplication::focusWidget() != activePage_ && QApplication::focusWidget() == focus) {
      SetActivePage(GetPage(IndexOf(activePage_)));
      return;
    }
  }
  // A refused change leaves everything as it was: the page is not shown.
  if (!CanChange(IndexOf(Page))) {
    if (activePage_) activePage_->update();
    return;
  }
  Page->setGeometry(rect());
  Page->raise();
  Page->show();
  // The focus is handed over before the old page is hidden, since Qt would otherwise pick another
  // widget for it by itself.
  if (activePage_ && QApplication::focusWidget() == activePage_) {
    if (Page->isEnabled())
      Page->setFocus(Qt::OtherFocusReason);
    else
      setFocus(Qt::OtherFocusReason);
  }
  if (activePage_ && activePage_ != Page) activePage_->hide();
  if (Page != activePage_) {
    // Assigned before Change, so that an OnChange handler already sees the new page. If the
    // handler moves the focus elsewhere, the first control is not selected.
    activePage_ = Page;
    Change();
    if (QApplication::focusWidget() == activePage_) SelectFirstControl(activePage_);
  }
  if (activePage_) activePage_->update();
}

void TWTCustomPageList::InsertPage(TWTCustomPage *Page) {
  if (IndexOf(Page) >= 0) return;
  pages_.push_back(Page);
}

TWTCustomPage *TWTCustomPageList::FindNextPage(const TWTCustomPage *Page) const {
  const int n = GetPageCount();
  if (n == 0) return nullptr;
  int start = IndexOf(Page);
  // A page not in the list makes the walk begin at index 0. With three pages, index 2 leads to (2
  // + 1) % 3 = 0.
  if (start < 0) start = n - 1;
  for (int k = 1; k <= n; ++k) {
    TWTCustomPage *p = pages_[(start + k) % n];
    if (p != Page) return p;
  }
  return nullptr;
}

void TWTCustomPageList::RemovePage(TWTCustomPage *Page) {
  const int i = IndexOf(Page);
  if (i < 0) return;
  TWTCustomPage *next = FindNextPage(Page);
  Page->hide();
  Page->ownerList_ = nullptr;
  pages_.erase(pages_.begin() + i);
  if (activePage_ == Page) SetActivePage(next);
  if (activePage_ == Page || activePage_ == nullptr)
    activePage_ = pages_.empty() ? nullptr : pages_.front();
}

TWTCustomPage *TWTCustomPageList::HidePage(TWTCustomPage *Page) {
  if (!Page || Page->ownerList_ != this) return Page;
  // Read before the page is detached; afterwards IndexOf would give -1.
  const int index = IndexOf(Page);
  if (Page == activePage_) SetActivePageIndex(index + 1 < GetPageCount() ? index + 1 : 0);
  Page->SetOwnerList(nullptr);
  Page->storedIndex_ = index;
  hiddenPages_.push_back(Page);
  return Page;
}

TWTCustomPage *TWTCustomPageList::RestorePage(TWTCustomPage *Page, int Index) {
  if (!Page || Page->ownerList_) return Page;
  // Hiding B in A, B, C stores 1. Restoring it with a negative Index first appends it, giving A,
  // C, B, and then moves it to 1, which brings back A, B, C.
  const int remembered = Page->storedIndex_;
  Page->SetOwnerList(this);
  if (Index >= 0)
    Page->SetPageIndex(Index);
  else if (remembered >= 0)
    Page->SetPageIndex(remembered);
  hiddenPages_.erase(std::remove(hiddenPages_.begin(), hiddenPages_.end(), Page),
                     hiddenPages_.end());
  return Page;
}

TWTCustomPage *TWTCustomPageList::AddPage(const QString &Caption) {
  auto *page = new TWTStandardPage(this);
  page->SetCaption(Caption);
  page->SetOwnerList(this);
  return page;
}

void TWTCustomPageList::Loaded() {
  if (!pages_.empty() && !activePage_) SetActivePage(pages_.front());
}

void TWTCustomPageList::Change() {
  if (OnChange) OnChange(this);
}

void TWTCustomPageList::resizeEvent(QResizeEvent *Event) {
  QWidget::resizeEvent(Event);
  for (TWTCustomPage *p : pages_) p->setGeometry(rect());
}
