// TAutoUpdater: the program's own update. It compares the newest build the service
// announces with the running one, shows the notice window when the reminder time has
// come (or arms the reminder timer for it), and on the user's request downloads and
// checks the installer; the installer is handed over to the end of the run, which starts
// it after every window has closed. The reminder time lies in the program-wide settings
// file, so that it outlives the run.
//
//   timer states: stopped (during a check) --no update--> armed for 3 hours
//     --update, reminder still ahead--> armed for the rest of it
//     --update, reminder due--> notice shown --"Напомнить позже"--> armed for the choice
//                                            --closed otherwise--> armed for 3 hours
//   install: downloading --failed--> told, browser gets the address, nothing kept
//     --checked, every window closed--> handed over --end of the run--> started
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>

class QDateTime;
class QWidget;
class TFormNewVersionInfo;
class TUpdatePackage;

inline constexpr char kUpdateSection[] = "UPDATE";
inline constexpr char kEndTimeKey[] = "ENDTIME";
inline constexpr char kControlVersionSetting[] = "CONTROL_VERSION";
inline constexpr char kInstallerFileName[] = "Install.exe";
inline constexpr char kUpdaterProgramName[] = "Ovantup.exe";
inline constexpr int kDefaultReminderMs = 10800000;

// The notice window's reminder choice by index; 0 for any other index.
int ReminderInterval(int index);
// The class library's date-time: days since 30 December 1899, local time.
double DateTimeToDays(const QDateTime &dateTime);
QDateTime DaysToDateTime(double days);
// Broken at blanks, tabs and hyphens so that no line passes the width where a break can
// be had; lines are joined with CR LF.
QString WrapText(const QString &text, int width);
// The system's temporary folder ending in "/"; empty when there is none.
QString GetTempFolder();

// What the service announces in CONTROL_VERSION.
struct TControlVersion {
  int Ver = 0;  // 0 when absent or not a number
  QString Url;
};
TControlVersion ParseControlVersion(const QString &text);

class TAutoUpdater {
 public:
  TAutoUpdater();
  ~TAutoUpdater();
  TAutoUpdater(const TAutoUpdater &) = delete;
  TAutoUpdater &operator=(const TAutoUpdater &) = delete;

  // Decides UpdateAvailable, the address and the notice window (the main form's check).
  std::function<void(TAutoUpdater &updater)> CheckHandler;
  // The main form's close-all with the asking window left out; true when all closed.
  std::function<bool(QWidget *excluded)> CloseAll;
  // Ends the run once an installer was handed over.
  std::function<void()> Terminate;

  void SetIniFile(const QString &fileName);
  const QString &IniFile() const { return iniFile_; }
  void Check();

  bool UpdateAvailable = true;
  QString DownloadUrl;
  // Gives the updater a notice window of its own (when it has none yet) and binds its
  // reminder and close handlers.
  TFormNewVersionInfo *EnsureNoticeWindow();
  TFormNewVersionInfo *NoticeWindow() const;

  void ArmDefault();
  void ArmReminder(int intervalMs);
  void SaveEndTime();
  void RemindLater(int index);
  void NoticeClosed();
  bool ReminderChosen() const { return reminderChosen_; }
  const QTimer &Timer() const { return timer_; }

  // Downloads the installer into a fresh package with its signature file; false with
  // the error text on any failure.
  bool Download(const QString &address, TUpdatePackage &package, QByteArray &signature,
                QString &error);
  // The install of DownloadAndInstall; true when the installer was handed over.
  bool Install(QWidget *form, const QString &address);

 private:
  QTimer timer_;
  QString iniFile_;
  QPointer<QWidget> notice_;  // a TFormNewVersionInfo, freed by itself when closed
  bool reminderChosen_ = false;
  bool installing_ = false;
};

// The one updater of the run, none before the first user change.
TAutoUpdater *GetAutoUpdater();
// The main form's check: CONTROL_VERSION's text against the running build.
void CheckForUpdate(TAutoUpdater &updater, const QString &controlVersion, std::uint16_t build);
// Downloads, checks and hands over the installer, then ends the program; a failure is
// told and the address goes to the browser. Without an updater the browser gets it.
void DownloadAndInstall(QWidget *form, const QString &address);
// What a failed download tells the user, broken at 40 columns.
QString DownloadFailureText(const QString &error, const QString &address);
