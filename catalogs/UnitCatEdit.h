// TCatEdit: the element picker that is an edit: typing offers the matching elements in
// a suggestion list, typing a caption exactly selects its element, and the edit shows
// the selected element's caption. What matches is decided by TCatSuggestions.
#pragma once

#include "catalogs/UnitBaseCatView.h"
#include "catalogs/UnitCatSuggestions.h"
#include "controls/UnitEditLastList.h"

#include <QPointer>

class TCatEdit : public TBaseCatView {
 public:
  explicit TCatEdit(QWidget *parent = nullptr);
  ~TCatEdit() override;
  // The inner edit's, with the view's frame and buttons around it, so that a layout gives
  // the picker the height and width of the line edits beside it.
  QSize sizeHint() const override;

  TDDEdit *Edit() const { return edit_.data(); }
  QString EmptyCaption() const { return emptyCaption_; }
  virtual void SetEmptyCaption(const QString &text);
  const TCatSuggestions &Suggestions() const { return suggestions_; }
  bool EditBusy() const { return editBusy_; }

  void ShowElements(TElementList &list) override;
  void DoSelect(QObject *sender, TBaseElement *element) override;
  // The suggestion list closed.
  virtual void EditCloseUp(QObject *, bool) {}

  void FillSuggestions(QStringList &items);
  void ApplySuggestion(TDDEdit *edit, int index, const QStringList &items);

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void ClientAreaChanged() override;

 private:
  void TextChanged();
  void EditEnter();
  void EditExit();
  void SuggestionListCreated(QObject *list);
  void ShowSelectedCaption();

  QPointer<TDDEdit> edit_;
  QString emptyCaption_;
  TCatSuggestions suggestions_;
  TCatSuggestionList shown_;  // what the open list offers, in its order
  bool editBusy_ = false;
};
