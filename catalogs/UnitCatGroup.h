// TCatGroup: the element picker that collects several elements: its caption lists the
// checked elements, and its pick list shows check boxes while it is open. Choosing a
// row there (or in a search panel) checks the element with its visible descendants.
// The checked elements live as long as the view; filters read them from Checks.
#pragma once

#include "catalogs/UnitBaseCatView.h"
#include "catalogs/UnitCheckElements.h"

class TCatCaptionPanel;

class TCatGroup : public TBaseCatView {
 public:
  explicit TCatGroup(QWidget *parent = nullptr);
  ~TCatGroup() override;

  TCheckElements &Checks() { return *checks_; }
  QString EmptyCaption() const { return emptyCaption_; }
  void SetEmptyCaption(const QString &text);
  QString Caption() const;
  TCatCaptionPanel *CaptionPanel() const { return captionPanel_; }
  void UpdateCaption();

  void ShowPopup(TWTSpeedButton *button) override;
  void ClosePopup(bool accept) override;
  void DoDragOver(QWidget *sender, QWidget *source, bool &accept) override;
  void DoDragDrop(QWidget *sender, QWidget *source) override;
  void DoSelect(QObject *sender, TBaseElement *element) override;
  void DoCorrectElementList(TElementList &list, bool filter) override;

 protected:
  void ClientAreaChanged() override;
  bool TogglesPickList(const QWidget *widget) const override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void CaptionClick();
  // The dragged elements this view would check.
  std::vector<TBaseElement *> DroppableElements(QWidget *source);

  TCheckElements *checks_;  // a child
  TCatCaptionPanel *captionPanel_ = nullptr;
  QString emptyCaption_;
};
