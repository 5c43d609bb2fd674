// TFormNewVersionInfo: the small stay-on-top notice that a newer version can be had,
// with its address, the install button and the reminder choice. The updater owns the
// decision; the window only reports the user's choice and frees itself when closed.
#pragma once

#include <QWidget>

#include <functional>

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class TFocusController;

class TFormNewVersionInfo : public QWidget {
 public:
  TFormNewVersionInfo();
  ~TFormNewVersionInfo() override;

  // "Напомнить позже" with the chosen index, before the window closes.
  std::function<void(TFormNewVersionInfo *window, int index)> OnRemindLater;
  // Closing, however it was closed.
  std::function<void(TFormNewVersionInfo *window)> OnClosed;
  // "Установить" (and the address when the updater program is beside the program).
  std::function<void(TFormNewVersionInfo *window, const QString &address)> OnInstall;

  // Lays the window out for the address and shows it.
  void ShowNotice(const QString &address);
  QString Address() const;
  QPushButton *InstallButton() const { return bRcv_; }
  QPushButton *RemindButton() const { return wxpBtn1_; }
  QComboBox *ReminderChoice() const { return fsAltComboBox1_; }
  QLabel *UrlLabel() const { return lUrl_; }
  // The address label's click: the install when the updater program is there, else
  // the browser.
  void UrlClicked();

 protected:
  void closeEvent(QCloseEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  QLabel *labelCaption_ = nullptr;   // child
  QLabel *lUrl_ = nullptr;           // child
  QLabel *label1_ = nullptr;         // child
  QComboBox *fsAltComboBox1_ = nullptr;  // child
  QPushButton *bRcv_ = nullptr;      // child
  QPushButton *wxpBtn1_ = nullptr;   // child
  QFrame *bevel_ = nullptr;          // child
  TFocusController *focus_ = nullptr;  // child
  bool closedTold_ = false;
};
