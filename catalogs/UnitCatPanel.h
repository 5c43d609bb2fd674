// TCatPanel: the element picker that is a caption: it shows the chosen element and is
// at the same time the on/off toggle of a filter (its Down state). Its pick list starts
// with the "Все" command and the "Список элементов" choice.
#pragma once

#include "catalogs/UnitBaseCatView.h"

#include <memory>

class TCatCaptionPanel;
class TWTCheckBox;

inline constexpr std::int32_t kAllCommandSort = -101;
inline constexpr std::int32_t kListChoiceSort = -100;

class TCatPanel : public TBaseCatView {
 public:
  explicit TCatPanel(QWidget *parent = nullptr);
  ~TCatPanel() override;

  QString EmptyCaption() const { return emptyCaption_; }
  void SetEmptyCaption(const QString &text);
  bool Down() const { return down_; }
  void SetDown(bool value);
  QString Caption() const;
  TCatCaptionPanel *CaptionPanel() const { return captionPanel_; }
  TCommandElement *AllCommand() const { return allCommand_.get(); }
  TBaseElement *ListChoice() const { return listChoice_.get(); }

  void PreparePickList(TPopupTreeView *tree, const TElementList &list) override;
  void DoSelectedCommand(QObject *sender, TCommandElement *command) override;
  void DoSelect(QObject *sender, TBaseElement *element) override;

  // On a tool bar's layout the panel asks for the width it is made with, or more when its
  // buttons and the empty caption need more; squeezed by a narrow window, it keeps at
  // least its check box and buttons.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  TNotifyEvent OnDownChanged;

 protected:
  void ClientAreaChanged() override;

 private:
  TCatCaptionPanel *captionPanel_ = nullptr;
  TWTCheckBox *checkBox_;
  std::unique_ptr<TCommandElement> allCommand_;
  std::unique_ptr<TBaseElement> listChoice_;
  QString emptyCaption_;
  // The width of everything beside the caption: the check box, the buttons, the insets.
  int besideCaption_ = 0;
  QSize widths_;  // the last size hint's and least width, told to the bar's layout
  bool down_ = false;
};
