// TSpeedButtonElement: a tool-bar button bound to one element of a picker view. Pressing
// it selects the element in the view (releasing it in a group goes back to what was
// selected before), and its down state follows the view's selection. A linked check box
// mirrors the button's state.
#pragma once

#include "controls/UnitWTSpeedButton.h"

#include <QCheckBox>
#include <QPointer>

#include <functional>

class TBaseCatView;
class TBaseElement;

class TSpeedButtonElement : public TWTSpeedButton {
 public:
  // The view is the button's owner: it keeps the button in its ElementButtons.
  TSpeedButtonElement(QWidget *parent, TBaseCatView *view);
  ~TSpeedButtonElement() override;

  TBaseCatView *GetView() const;
  TBaseElement *Element() const { return element_; }
  void SetElement(TBaseElement *element) { element_ = element; }
  TBaseElement *PreviousElement() const { return previousElement_; }
  QCheckBox *LinkedCheckBox() const { return linkedCheckBox_; }
  void SetLinkedCheckBox(QCheckBox *box) { linkedCheckBox_ = box; }

  void Click() override;
  void SetDownQuiet(bool value);
  void UpdateDown();

  bool AutoUpdate = true;
  // Last word on the down state for the element.
  std::function<void(QObject *sender, TBaseElement *element, bool &down)> OnGetDown;

 private:
  QPointer<TBaseCatView> view_;
  TBaseElement *element_ = nullptr;
  TBaseElement *previousElement_ = nullptr;
  QPointer<QCheckBox> linkedCheckBox_;
};
