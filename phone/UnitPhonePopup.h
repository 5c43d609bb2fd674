// TFormPhonePopup, the small always-on-top notice of a ringing call above the corner of
// the work area. Whoever rings the call fills in the caller, binds the click report and
// shows it; the popup decides only its place, its slide and which control was clicked.
// Ringing calls stack their popups upwards; a popup keeps its slot for its whole life.
#pragma once

#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

#include "phone/UnitBaseTelephony.h"

class QLabel;
class QTimer;
class QVariantAnimation;
class TBaseElement;
class TPhoneCntCatalog;
class TWTButton;
class TWTSystemButton;

class TFormPhonePopup : public QWidget {
 public:
  // Called with the clicked control (bAccept, bReject, bClose or lUserName), with the
  // popup itself when it closes, and with none when tEnd expires.
  using TPopupClickEvent = std::function<void(QObject *Clicked)>;

  static constexpr int kClientWidth = 269;
  static constexpr int kClientHeight = 96;
  static constexpr int kSlideMs = 400;
  static constexpr int kEndInterval = 180000;
  static constexpr int kScreenMargin = 20;

  // A top-level window of its own: no owner, no taskbar entry. Created hidden.
  TFormPhonePopup();
  ~TFormPhonePopup() override;

  int Slot() const { return slot_; }
  bool HiddenByClick() const { return hiddenByClick_; }

  QWidget *Image1() const { return image1_; }
  QLabel *Label1() const { return label1_; }
  QLabel *lUserName() const { return lUserName_; }
  TWTSystemButton *bClose() const { return bClose_; }
  TWTButton *bAccept() const { return bAccept_; }
  TWTButton *bReject() const { return bReject_; }
  QTimer *tEnd() const { return tEnd_; }

  // The name goes on the label; the number it was dialled from shows as its hint.
  void SetCaller(const QString &Name, const QString &Number);

  // Puts the popup on top without taking the focus and slides it in upwards.
  void ShowPopup();
  // At once, or sliding out downwards.
  void HidePopup(bool Slide);
  // A popup stands only for a call that still rings: any other state closes it.
  void CallStateChanged(TTelephonyState State);

  bool Sliding() const;

  TPopupClickEvent OnClickReport;

  // The window whose monitor holds the popups; none: the primary monitor.
  static void SetMainForm(QWidget *Form);
  static QRect WorkArea();
  // The popups alive now, in the order they were made.
  static const std::vector<TFormPhonePopup *> &Popups();

  // The first slot from 0 up to (screen height div popup height) - 1 that is not
  // taken; 0 when every one is.
  static int FirstFreeSlot(const std::vector<int> &Taken, int ScreenHeight, int PopupHeight);
  static QPoint SlotPosition(const QRect &WorkArea, const QSize &Size, int Slot);

 protected:
  void paintEvent(QPaintEvent *Event) override;
  void closeEvent(QCloseEvent *Event) override;
  bool eventFilter(QObject *Watched, QEvent *Event) override;

 private:
  void ButtonClicked(QObject *Control);
  void EndTimerExpired();
  void Report(QObject *Clicked);
  // Offset 0 is fully shown at the slot's place, Height() fully hidden below it.
  void SetSlideOffset(int Offset);
  void Slide(bool In);

  QWidget *image1_ = nullptr;
  QLabel *label1_ = nullptr;
  QLabel *lUserName_ = nullptr;
  TWTSystemButton *bClose_ = nullptr;
  TWTButton *bAccept_ = nullptr;
  TWTButton *bReject_ = nullptr;
  QTimer *tEnd_ = nullptr;
  QVariantAnimation *slide_ = nullptr;
  QPoint home_;
  int slot_ = 0;
  bool hiddenByClick_ = false;
  bool reportedClose_ = false;
  bool slidingIn_ = false;
};

// The caller's name on an incoming call: the directory's or phone book's caption of the
// element the address resolves to, else the display name written before the address,
// else the address's user part, which is also the Number handed back. Element is the
// resolved element or none.
QString GetIncomingCallerName(TPhoneCntCatalog *Book, const QString &RemoteUri,
                              TBaseElement *&Element, QString &Number);
