/*
 * Schedules update reminders and carries an accepted update up to the hand-over of its installer.
 * Each Check stops the timer and lets CheckHandler set UpdateAvailable, DownloadUrl and the notice
 * window; then it arms the timer or shows the notice, and the timer's timeout leads back to Check.
 * The notice's callbacks return to RemindLater, NoticeClosed and DownloadAndInstall. The reminder
 * time is shared through the settings file, so the interval must be set before it is saved.
 * Install ties download, verification, closing of the windows and hand-over together, and stops at
 * the first step that fails.
 */
#include "shell/UnitAutoUpdater.h"

#include "catalogs/UnitTagText.h"
#include "connection/UnitProxyInfo.h"
#include "connection/UnitWinHTTP.h"
#include "core/SDK/IniFiles.h"
#include "core/UnitErrorGuard.h"
#include "core/UnitLog.h"
#include "core/base/UnitOvantSystem.h"
#include "core/widgets/UnitExDialogs.h"
#include "core/widgets/UnitProgressDisplay.h"
#include "core/widgets/UnitShellAPI.h"
#include "shell/UnitFormNewVersionInfo.h"
#include "shell/UnitInstallerHandOver.h"
#include "shell/UnitOvantForm.h"
#include "shell/UnitUpdatePackage.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

// Not owned: the constructor registers the object here, and the destructor clears the entry if it
// is still its own.
TAutoUpdater *gUpdater = nullptr;

const QDate kDayZero(1899, 12, 30);
constexpr double kMsPerDay = 86400000.0;

QString UpdateSection() { return QString::fromLatin1(kUpdateSection); }
QString EndTimeKey() { return QString::fromLatin1(kEndTimeKey); }

// Returns 0 for no reminder, which covers a missing file or key, text that is not a number, and
// infinite values. Check treats 0 as already due.
double ReadEndTime(const QString &iniFile) {
  if (iniFile.isEmpty() || !QFile::exists(iniFile)) return 0;
  QString text = TIniFile(iniFile).ReadString(UpdateSection(), EndTimeKey(), QString());
  // Written with the point; a decimal comma of another locale is read as well.
  text.replace(u',', u'.');
  bool ok = false;
  const double days = text.trimmed().toDouble(&ok);
  return ok && std::isfinite(days) ? days : 0;
}

}  // namespace

int ReminderInterval(int index) {
  static constexpr int kIntervals[] = {3600000, 10800000, 18000000, 25200000, 86400000};
  return index >= 0 && index < int(std::size(kIntervals)) ? kIntervals[index] : 0;
}

// Both ends are taken as UTC, so every day has 86400000 ms and a clock change does not shift the
// result. Example: 31 December 1899, 06:00 local gives 1.25.
double DateTimeToDays(const QDateTime &dateTime) {
  // Local wall-clock time counted as if it were UTC, as the class library counts it.
  const QDateTime wall(dateTime.toLocalTime().date(), dateTime.toLocalTime().time(), Qt::UTC);
  const QDateTime zero(kDayZero, QTime(0, 0), Qt::UTC);
  return double(zero.msecsTo(wall)) / kMsPerDay;
}

// The reverse of DateTimeToDays, rounded to the millisecond: 1.25 gives 31 December 1899, 06:00,
// as local time.
QDateTime DaysToDateTime(double days) {
  const QDateTime zero(kDayZero, QTime(0, 0), Qt::UTC);
  const QDateTime wall = zero.addMSecs(std::llround(days * kMsPerDay));
  return QDateTime(wall.date(), wall.time());
}

// Example with width 5: "ab cd-ef" has its hyphen at index 5, where keeping it would make six
// characters, so the line breaks at the blank, giving "ab" and "cd-ef".
QString WrapText(const QString &text, int width) {
  QStringList out;
  for (const QString &paragraph : QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")).split(u'\n')) {
    QString line = paragraph;
    while (line.size() > width) {
      // The last break character within the width; none: the first one after it.
      qsizetype cut = -1;
      // Starts at the width itself, because a blank there is dropped and leaves exactly width
      // characters. Stopping above 0 keeps a leading blank from producing an empty line.
      for (qsizetype i = std::min<qsizetype>(width, line.size() - 1); i > 0 && cut < 0; --i) {
        const QChar c = line[i];
        if (c == u' ' || c == u'\t') cut = i;
        else if (c == u'-' && i < width) cut = i + 1;
      }
      if (cut <= 0) {
        for (qsizetype i = width; i < line.size() && cut < 0; ++i)
          if (line[i] == u' ' || line[i] == u'\t' || line[i] == u'-') cut = line[i] == u'-' ? i + 1 : i;
      }
      // Without a further break, or with one just at the end, the rest stays a single line, even
      // if too long.
      if (cut <= 0 || cut >= line.size()) break;
      out << line.left(cut);
      line = line.mid(cut);
      // The blank the line broke at goes with the break.
      if (!line.isEmpty() && (line[0] == u' ' || line[0] == u'\t')) line.remove(0, 1);
    }
    // Empty paragraphs keep their blank line, but a remainder emptied by dropping a trailing blank
    // adds none: "abcde " at width 5 gives one line.
    if (!line.isEmpty() || out.isEmpty() || paragraph.isEmpty()) out << line;
  }
  return out.join(QLatin1String("\r\n"));
}

QString GetTempFolder() {
  const QString folder = QDir::tempPath();
  return folder.isEmpty() ? QString() : AddTrailingBackslash(folder);
}

// The address is trimmed so that one made of blanks counts as empty, which CheckForUpdate takes as
// no update.
TControlVersion ParseControlVersion(const QString &text) {
  TControlVersion v;
  v.Ver = GetTagIntOrZero(QStringLiteral("ver"), text);
  v.Url = GetTagValue(QStringLiteral("url"), text).trimmed();
  return v;
}

QString DownloadFailureText(const QString &error, const QString &address) {
  return WrapText(QStringLiteral("Не удалось загрузить обновление. \r\nОшибка \"%1\"\r\n"
                                 "Вы можете установить обновление вручную. \r\n"
                                 "Ссылка \"%2\" будет передана вашему браузеру")
                      .arg(error, address),
                  40);
}

// ---------------------------------------------------------------------------------------

TAutoUpdater::TAutoUpdater() {
  timer_.setSingleShot(false);
  // Placeholder until a check sets the real interval; the timer is not started here.
  timer_.setInterval(0);
  QObject::connect(&timer_, &QTimer::timeout, [this] {
    GuardBoundary("TAutoUpdater.OnTimer", [this] { Check(); });
  });
  gUpdater = this;
}

TAutoUpdater::~TAutoUpdater() {
  timer_.stop();
  if (gUpdater == this) gUpdater = nullptr;
  if (TFormNewVersionInfo *window = static_cast<TFormNewVersionInfo *>(notice_.data())) {
    // The callbacks capture this object, so they are cut before the delete; a close reported from
    // there would otherwise arm the timer of an updater being destroyed.
    window->OnClosed = nullptr;
    window->OnRemindLater = nullptr;
    window->OnInstall = nullptr;
    delete window;
  }
}

// Checks at once, so CheckHandler has to be set beforehand; without it Check returns with the
// timer stopped.
void TAutoUpdater::SetIniFile(const QString &fileName) {
  iniFile_ = fileName;
  Check();
}

void TAutoUpdater::Check() {
  // A choice made in an earlier notice must not keep NoticeClosed from arming the default for the
  // next one.
  reminderChosen_ = false;
  timer_.stop();
  if (!CheckHandler) return;
  CheckHandler(*this);
  if (!UpdateAvailable) {
    ArmDefault();
    return;
  }
  const bool ran = GuardBoundary("TAutoUpdater.Check", [this] {
    const double endTime = ReadEndTime(iniFile_);
    const double remaining = endTime - DateTimeToDays(QDateTime::currentDateTime());
    if (endTime > 0 && remaining > 0) {
      const double ms = std::round(remaining * kMsPerDay);
      // QTimer counts in int, so the wait is capped at 2147483647 ms, about 24.8 days. When it
      // ends early, the next Check reads the stored time again and waits for the rest.
      timer_.setInterval(int(std::min<double>(ms, std::numeric_limits<int>::max())));
      timer_.start();
    } else if (TFormNewVersionInfo *window = static_cast<TFormNewVersionInfo *>(notice_.data())) {
      // The timer stays stopped while the notice is open; the reminder choice or the closing arms
      // it again.
      window->ShowNotice(DownloadUrl);
    }
  });
  // A check that broke off still arms the timer, so later checks follow.
  if (!ran) ArmDefault();
}

TFormNewVersionInfo *TAutoUpdater::EnsureNoticeWindow() {
  // One notice at a time: a check while one is open reuses it.
  if (notice_) return static_cast<TFormNewVersionInfo *>(notice_.data());
  auto *window = new TFormNewVersionInfo();
  window->OnRemindLater = [this](TFormNewVersionInfo *, int index) { RemindLater(index); };
  window->OnClosed = [this](TFormNewVersionInfo *) { NoticeClosed(); };
  // Captures no updater: DownloadAndInstall looks up the current one at the click.
  window->OnInstall = [](TFormNewVersionInfo *form, const QString &address) {
    DownloadAndInstall(form, address);
  };
  notice_ = window;
  return window;
}

TFormNewVersionInfo *TAutoUpdater::NoticeWindow() const {
  return static_cast<TFormNewVersionInfo *>(notice_.data());
}

void TAutoUpdater::ArmDefault() {
  ArmReminder(kDefaultReminderMs);
}

void TAutoUpdater::ArmReminder(int intervalMs) {
  timer_.stop();
  // Comes before SaveEndTime, which computes the stored time from the timer's interval.
  timer_.setInterval(intervalMs);
  SaveEndTime();
  timer_.start();
}

void TAutoUpdater::SaveEndTime() {
  if (iniFile_.isEmpty() || !QFile::exists(iniFile_)) return;
  // Three hours add 10800000 / 86400000 = 0.125 days. The eight decimals written below resolve
  // about a millisecond.
  const double days = DateTimeToDays(QDateTime::currentDateTime()) + timer_.interval() / kMsPerDay;
  TIniFile(iniFile_).WriteString(UpdateSection(), EndTimeKey(), QString::number(days, 'f', 8));
}

void TAutoUpdater::RemindLater(int index) {
  ArmReminder(ReminderInterval(index));
  // Tells NoticeClosed to leave the chosen interval alone instead of replacing it with the
  // default.
  reminderChosen_ = true;
}

void TAutoUpdater::NoticeClosed() {
  if (!reminderChosen_) ArmDefault();
  notice_ = nullptr;
}

// Fetches the installer, seals the package, then fetches the signature. It does not judge the
// signature; Install does that afterwards.
bool TAutoUpdater::Download(const QString &address, TUpdatePackage &package, QByteArray &signature,
                            QString &error) {
  // Set in advance, so a failure that raises before another text is assigned still has something
  // to report.
  error = QStringLiteral("Ошибка \"-12\". Нет доступа к файлу \"%1\"").arg(package.Path());
  if (!package.Ok() || !package.Output()) {
    if (!package.Ok()) error = package.Error();
    return false;
  }
  // What runs over the program is fetched from an authenticated server only.
  const QUrl url(address);
  if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0) {
    error = QStringLiteral("Обновление загружается только по защищённому соединению (https)");
    return false;
  }
  TProgressDialogWindow progress;
  progress.SetMessageText(QStringLiteral("Загружается обновление...          "));
  progress.SetMax(100);
  progress.ShowOnTop();
  QCoreApplication::processEvents();

  TWinHTTP http;
  http.UseProxy(GetProxyInfo());
  http.CaFile = TIniFile(iniFile_).ReadString(kConnectingSection, QStringLiteral("CaFile"), QString());
  QElapsedTimer repaint;
  repaint.start();
  http.OnProgress = [&](TWinHTTP *sender) {
    // An answer without its length (sent in chunks) moves no bar.
    if (sender->LengthKnown() && sender->ContentLength() > 0) {
      // 512 of 2048 bytes give 25. The clamp below holds the bar at 100 if more arrives than was
      // announced.
      const double share = double(sender->BytesRead()) * 100.0 / double(sender->ContentLength());
      progress.SetPosition(std::clamp<std::int64_t>(std::llround(share), 0, 100));
    }
    if (repaint.elapsed() >= 100) {
      repaint.restart();
      // Repaints at most every 100 ms; user input is held back so that no click is handled in the
      // middle of the transfer.
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
  };
  if (!http.GetToStream(address, *package.Output())) {
    error = http.LastError();
    return false;
  }
  if (http.BytesRead() == 0) {
    error = QStringLiteral("Сервер прислал пустой файл");
    return false;
  }
  if (!package.Seal()) {
    error = package.Error();
    return false;
  }
  // The signature's transfer must not move the finished bar back.
  http.OnProgress = nullptr;
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  // Set after the installer's transfer, so the small limit applies to the signature alone.
  http.MaxBodySize = kUpdateSignatureMaxBytes;
  if (!http.GetToStream(address + QStringLiteral(".sig"), buffer)) {
    error = QStringLiteral("Не удалось загрузить подпись обновления: ") + http.LastError();
    return false;
  }
  signature = buffer.data();
  return true;
}

bool TAutoUpdater::Install(QWidget *form, const QString &address) {
  // Events are handled during the download and the dialogs, so a second request can arrive while
  // the first still runs; it is refused.
  if (installing_) return false;
  installing_ = true;
  // Clears the flag on every way out, exceptions included.
  struct TLeave {
    bool &flag;
    ~TLeave() { flag = false; }
  } leave{installing_};
  // The asking window may be destroyed while events are handled; the pointer then turns null, and
  // the casts below skip the button.
  const QPointer<QWidget> asking(form);
  auto package = std::make_unique<TUpdatePackage>(GetTempFolder(), QString::fromLatin1(kInstallerFileName));
  QByteArray signature;
  QString error;
  bool ok = false;
  // A failure that raises keeps the error text it had.
  GuardBoundary("TAutoUpdater.Download", [&] { ok = Download(address, *package, signature, error); });
  // If the download raised, ok is still false and verification is skipped.
  if (ok && !package->Verify(signature, UpdatePublicKey(iniFile_), GetProgramBuildNumber())) {
    error = package->Error();
    ok = false;
  }
  if (!ok) {
    package.reset();
    WriteLog(QStringLiteral("Обновление не загружено: ") + error);
    ExMessageDlg(asking.data(), DownloadFailureText(error, address), mtError, MsgButtons(mbOK));
    ShellOpen(address, 1);
    // The user may try again from the same window.
    if (auto *window = dynamic_cast<TFormNewVersionInfo *>(asking.data())) window->InstallButton()->setEnabled(true);
    return false;
  }
  WriteLog(QStringLiteral("Обновление загружено и проверено: ") + package->Path());
  // A missing CloseAll counts as a refusal. The package is then destroyed on return, so another
  // try downloads afresh.
  if (!CloseAll || !CloseAll(asking.data())) {
    WriteLog(QStringLiteral("Обновление не запущено: не все окна закрылись"));
    if (auto *window = dynamic_cast<TFormNewVersionInfo *>(asking.data())) window->InstallButton()->setEnabled(true);
    return false;
  }
  // Ownership passes to the hand-over, which must come before Terminate, as main starts the
  // installer once the run has ended.
  HandOverInstaller(std::move(package), InstallerArguments(GetProgramFolder()));
  if (Terminate) Terminate();
  return true;
}

// ---------------------------------------------------------------------------------------

TAutoUpdater *GetAutoUpdater() {
  return gUpdater;
}

// An update needs a greater number and an address: build 120 against 121 offers one, against 120
// or a missing number (0) none.
void CheckForUpdate(TAutoUpdater &updater, const QString &controlVersion, std::uint16_t build) {
  if (controlVersion.isEmpty()) {
    updater.UpdateAvailable = false;
    return;
  }
  const bool ran = GuardBoundary("TOvantForm.CheckForUpdate", [&] {
    const TControlVersion v = ParseControlVersion(controlVersion);
    if (int(build) >= v.Ver || v.Url.isEmpty()) {
      updater.UpdateAvailable = false;
      return;
    }
    updater.UpdateAvailable = true;
    updater.DownloadUrl = v.Url;
    updater.EnsureNoticeWindow();
  });
  // The flag may already be true when a later step fails; resetting it makes Check arm the default
  // interval.
  if (!ran) updater.UpdateAvailable = false;
}

void DownloadAndInstall(QWidget *form, const QString &address) {
  TAutoUpdater *updater = GetAutoUpdater();
  if (!updater) {
    ShellOpen(address, 1);
    return;
  }
  updater->Install(form, address);
}
