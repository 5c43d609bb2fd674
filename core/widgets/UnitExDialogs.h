// The message boxes and the one-line input dialog of every window, owned by and centred
// on the calling form; the Russian texts of the standard dialog buttons; fitting saved
// window rectangles onto the monitors that exist now; and TTaskModalFormControl, the
// non-modal warning that stays in front of its form.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include <memory>

class QFontMetrics;
class QMessageBox;
class QWidget;

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn {
  mbYes,
  mbNo,
  mbOK,
  mbCancel,
  mbAbort,
  mbRetry,
  mbIgnore,
  mbAll,
  mbNoToAll,
  mbYesToAll,
  mbHelp,
  mbClose
};
using TMsgDlgButtons = unsigned;
constexpr TMsgDlgButtons MsgButtons(TMsgDlgBtn b) {
  return 1u << b;
}
constexpr TMsgDlgButtons operator|(TMsgDlgBtn a, TMsgDlgBtn b) {
  return MsgButtons(a) | MsgButtons(b);
}
constexpr TMsgDlgButtons operator|(TMsgDlgButtons a, TMsgDlgBtn b) {
  return a | MsgButtons(b);
}

// Modal results.
inline constexpr int mrNone = 0;
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;
inline constexpr int mrAbort = 3;
inline constexpr int mrRetry = 4;
inline constexpr int mrIgnore = 5;
inline constexpr int mrYes = 6;
inline constexpr int mrNo = 7;
inline constexpr int mrAll = 8;
inline constexpr int mrNoToAll = 9;
inline constexpr int mrYesToAll = 10;
inline constexpr int mrClose = 11;

// The caption a button of a message dialog (and of the input dialog) carries.
QString MsgDlgButtonCaption(TMsgDlgBtn button);
// The caption of a message dialog of that type; the application's name for mtCustom.
QString MsgDlgCaption(TMsgDlgType type);
// Gives Qt's own standard dialog buttons (QDialogButtonBox, QMessageBox) the same Russian
// texts. Runs by itself when the application object is created; calling it again is harmless.
void InstallRussianDialogTexts();

// A message dialog for the text, owned by and centred over the form's window when a form
// is given.
std::unique_ptr<QMessageBox> CreateExMessageDialog(QWidget *form, const QString &text,
                                                   TMsgDlgType type, TMsgDlgButtons buttons);
// Shown modally; the modal result of the button pressed (Escape: Cancel, No or OK, the
// first the dialog has).
int ExMessageDlg(QWidget *form, const QString &text, TMsgDlgType type, TMsgDlgButtons buttons);
// As ExMessageDlg, placed under the form's window (above it where the screen ends
// there), so that what the form shows stays in sight.
int ExMessageDlgBelow(QWidget *form, const QString &text, TMsgDlgType type,
                      TMsgDlgButtons buttons);
// Shows a dialog made by CreateExMessageDialog modally, with ExMessageDlg's result; a
// dialog closed without a button (rejected) gives Cancel.
int RunExMessageDialog(QMessageBox &box);
int ExMessageDlgFor(QWidget *control, const QString &text, TMsgDlgType type,
                    TMsgDlgButtons buttons);
int ExWarningFor(QObject *control, const QString &text);

// True with the edited text when confirmed with OK; false with the value unchanged else.
bool ExInputQuery(QWidget *form, const QString &caption, const QString &prompt, QString &value);

// Work areas of the monitors, in the desktop's order.
QList<QRect> MonitorWorkAreas();
void FitRectToWorkArea(QRect &rect, bool &moved);
void FitRectToWorkArea(QRect &rect, bool &moved, const QList<QRect> &workAreas);
void FitBoundsToScreen(int &left, int &top, int &width, int &height, bool &moved);
// The restored rectangle of the form and whether it is (or will be restored) maximised.
void GetFormPlacement(const QWidget *form, bool &maximized, QRect &normal);
int GetCursorMonitorIndex();
void GetCursorWorkArea(QRect &rect);
void CenterOnCursorMonitor(int width, int height, int &left, int &top);
// The area whose work area the point lies in decides; 0 and 0 when none does.
void CenterInWorkAreaAt(const QPoint &point, const QList<QRect> &workAreas, int width, int height,
                        int &left, int &top);
// Average width of the 52 Latin letters and their height in the font.
QSize GetAverageCharSize(const QFontMetrics &metrics);

// Keeps one non-modal warning in front of its owner form: moving or activating the form
// brings the warning forward, activation also flashes it.
class TTaskModalFormControl : public QObject {
 public:
  explicit TTaskModalFormControl(QWidget *owner);
  ~TTaskModalFormControl() override;

  void ShowWarning(const QString &text);
  void SetForm(QWidget *form);
  QWidget *Form() const { return form_; }

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void Unhook();
  void BringForward(bool flash);

  QPointer<QWidget> owner_;
  QPointer<QWidget> form_;
  bool hooked_ = false;
  bool ownsDialog_ = false;
  QMetaObject::Connection destroyedConnection_;
  QMetaObject::Connection finishedConnection_;
};
