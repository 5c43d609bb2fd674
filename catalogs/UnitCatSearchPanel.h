// TCatSearchPanel: the drop-down under an element-picker view's search button. The user
// types a text; the elements of the view's active catalogs that hold it are shown as a
// catalog tree and one of them is chosen for the view. The panel lives as long as its
// drop-down form; what it found is kept in TCatSearchResults.
#pragma once

#include "catalogs/UnitCatSearchResults.h"
#include "catalogs/UnitTreeElementObject.h"
#include "controls/UnitBaseFormDropDown.h"

#include <QPointer>

class TBaseCatView;
class TExPopupMenu;
class TExVSTree;
class TFSEdit;
class TWTButton;

class TCatSearchPanel : public TDropPanel {
 public:
  // View: the owner when it is an element-picker view.
  explicit TCatSearchPanel(QObject *owner);
  ~TCatSearchPanel() override;

  // Makes and places the controls; runs inside the drop-down before it takes the size.
  void Build();
  void ControlClick(QObject *sender);
  // Only for the result tree: the row under the pointer is chosen.
  void DblClick(QWidget *control, const QPoint &viewportPos);
  // True when the key was used up.
  bool KeyDown(QWidget *control, int key);

  TBaseCatView *View() const { return view_; }
  TFSEdit *Edit() const { return edit_; }
  TWTButton *SearchButton() const { return searchButton_; }
  TExVSTree *ResultTree() const { return resultTree_; }
  TWTButton *ChooseButton() const { return chooseButton_; }
  TWTButton *CancelButton() const { return cancelButton_; }
  TExPopupMenu *Menu() const { return menu_; }
  const TElementList &Results() const { return results_.Results(); }
  // The element of the result tree's selected row, or none.
  TBaseElement *SelectedResult() const;

  static constexpr TColor kBackgroundColor = 0xEDF0F1;

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  TBaseCatContainer *Container() const;
  void RunSearch();
  void ShowResults();

  QPointer<TBaseCatView> view_;
  TFSEdit *edit_ = nullptr;
  TWTButton *searchButton_ = nullptr;
  TExVSTree *resultTree_ = nullptr;  // the nodes point at rows_
  TWTButton *chooseButton_ = nullptr;
  TWTButton *cancelButton_ = nullptr;
  TExPopupMenu *menu_ = nullptr;
  TCatSearchResults results_;
  TTreeRowObjects rows_;
};

// Opens the search drop-down under the view's search button, unless this click only
// closed the one it had opened. Returns the panel, or none.
TCatSearchPanel *ShowCatSearchPanel(TBaseCatView *view);
