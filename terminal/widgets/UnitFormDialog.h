// TFormDialog, the terminal's small pop-up dialog: an input box with one edit field whose
// completion handler decides whether it closes, or a message box with one or two buttons
// shown modally. Shown without being modal it closes as soon as it loses the activation,
// unless its owner holds it open. It frees itself when closed.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QPointer>
#include <functional>

#include "controls/UnitFlatStyle.h"


class TFormDialog;

// Data is the user data given with the handler; clearing Close keeps the box open.
using TDialogCompleteEvent = std::function<void(void *Data, TFormDialog *Dialog, bool &Close)>;
using TDialogEvent = std::function<void(TFormDialog *Dialog)>;
using TDialogHelpEvent = std::function<void(TFormDialog *Dialog, const QString &Subject)>;

class TFormDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TFormDialog(QWidget *Owner = nullptr);

  void SetupInput(const QString &Caption, const QString &Text, TDialogCompleteEvent OnComplete,
                  void *Data);
  // An empty second caption gives one button. The first button accepts, the second rejects.
  void SetupMessage(const QString &Caption, const QString &Text, const QString &SecondCaption,
                    const QString &FirstCaption);
  // Over the owner form, but never with its left edge left of 10.
  void CenterOnOwner();

  bool KeepOpen() const { return keepOpen_; }
  // Switching it off closes the visible dialog unless it is the active window.
  void SetKeepOpen(bool Keep);
  // The input box's button: asks the completion handler whether to close.
  void OkClick();

  TFSEdit *Edit() const { return edit_; }
  QLabel *Label() const { return label_; }
  QPushButton *FirstButton() const { return firstButton_; }
  QPushButton *SecondButton() const { return secondButton_; }

  // Called with the dialog once it closes, whatever closed it.
  TDialogEvent OnClose;
  // F1 calls it with HelpSubject when it is set.
  TDialogHelpEvent OnHelp;
  QString HelpSubject;

 protected:
  bool event(QEvent *Event) override;
  // Esc and F1 reach the dialog before its controls see them, while it shows.
  bool eventFilter(QObject *Watched, QEvent *Event) override;
  void showEvent(QShowEvent *Event) override;
  void hideEvent(QHideEvent *Event) override;

 private:
  QPointer<TFSEdit> edit_;
  QPointer<QLabel> label_;
  QPointer<QPushButton> firstButton_;
  QPointer<QPushButton> secondButton_;
  TDialogCompleteEvent onComplete_;
  void *data_ = nullptr;  // not owned: the completion handler's own
  bool keepOpen_ = false;
};
