// TFormRedirectDlg, the small dialog of a transfer or a conference: the call in
// conversation is put on hold, a new party dialled, and the transfer or conference
// completed or abandoned, each step a feature code sent as DTMF on the call; the exchange
// behind the registrar does the rest. At most one is open; while it is, every phone key
// goes to it.
//
// Mode:  1 transfer / 2 conference --OK, Cancel, close--> 0 (closed, sends nothing more)
// NewPartyCalled: false --call (code 1, bCall)--> true --dial text edited--> false
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;
class TCatChoosePhone;
class TFavElementsVTV;
class TSipPhoneCtrl;

class TFormRedirectDlg : public QDialog {
 public:
  enum TMode { kNone = 0, kTransfer = 1, kConference = 2 };

  explicit TFormRedirectDlg(TSipPhoneCtrl &phone);
  ~TFormRedirectDlg() override;

  int Mode() const { return mode_; }
  void SetMode(int mode);
  bool NewPartyCalled() const { return newPartyCalled_; }
  TCatChoosePhone *Chooser() const { return chooser_; }
  TFavElementsVTV *Grid() const { return grid_; }
  QPushButton *bCall() const { return bCall_; }
  QPushButton *bOk() const { return bOk_; }
  QPushButton *bCancel() const { return bCancel_; }
  QLabel *lHelpTop() const { return lHelpTop_; }

  void PrepareCall();
  // Every code is taken.
  bool DialogKey(int code);
  // The text goes to the call in conversation; false without one.
  bool SendFeatureCode(const QString &text, bool hangUp);

 protected:
  void closeEvent(QCloseEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

 private:
  void CallClick();
  void OkClick();
  void CancelClick();
  void DialChanged();

  TSipPhoneCtrl &phone_;
  int mode_ = kNone;
  bool newPartyCalled_ = false;
  bool finished_ = false;  // OK or Cancel ran: the close sends nothing more
  QLabel *lHelpTop_;
  TCatChoosePhone *chooser_;
  QPushButton *bCall_;
  TFavElementsVTV *grid_;
  QPushButton *bOk_;
  QPushButton *bCancel_;
};

// The one dialog, opened in a mode over the current call.
TFormRedirectDlg *OpenRedirectDialog(TSipPhoneCtrl &phone, int mode);
void CloseRedirectDialog();
bool RedirectDialogKey(int code);
void RedirectDialogRepaint(int elementID, int catalogID);
TFormRedirectDlg *RedirectDialog();
