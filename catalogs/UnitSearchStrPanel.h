// TSearchStrPanel: a bare text prompt in a drop-down with an "Искать" button that hands
// the typed text to its owner's callback (the message window searches its history with
// it). It never calls back for an empty text.
#pragma once

#include "controls/UnitBaseFormDropDown.h"

class TFSEdit;
class TWTButton;

class TSearchStrPanel : public TDropPanel {
 public:
  explicit TSearchStrPanel(QWidget *parent = nullptr);

  // Makes and places the controls; runs inside the drop-down before it takes the size.
  void Build();
  void Click(QObject *sender);
  // True when the key was used up.
  bool EditKeyDown(int key);

  TFSEdit *Edit() const { return edit_; }
  TWTButton *FindButton() const { return findButton_; }

  // Sender is the panel; the text is read from Edit.
  TNotifyEvent OnSearch;

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  TFSEdit *edit_ = nullptr;
  TWTButton *findButton_ = nullptr;
};

// Opens the prompt under the anchor button (right edges aligned), unless this click only
// closed the one it had opened. Returns the panel, or none.
TSearchStrPanel *ShowSearchStrPanel(QWidget *anchor, TNotifyEvent callback);
