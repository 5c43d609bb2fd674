/*
 * Opens web and mail links, local documents and folders through a replaceable TShellOpener, whose
 * default uses xdg-open and the file manager's D-Bus service. The public functions first classify
 * the link or check the path, then pass a QUrl or folder to the opener; a refusal or failure comes
 * back as false. A report of 1 also tells the user, while other values keep these functions quiet.
 * Links found in content enter through OpenContentLink, which asks before showing a file's folder.
 */
#include "core/widgets/UnitShellAPI.h"

#include <QDBusConnection>
#include <QApplication>
#include <QDBusMessage>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include "core/base/Exception.h"
#include "core/widgets/UnitExDialogs.h"
#include "core/base/UnitOvantSystem.h"

namespace {

const QString kNoOpener = QStringLiteral(
    "На этом компьютере нет программы xdg-open, через которую ссылки открываются в браузере.");

class TDesktopOpener : public TShellOpener {
 public:
  // True means only that xdg-open has started. Whether it found a program is known later, in the
  // finished handler, which shows the address itself whatever report value the caller gave.
  bool OpenUrl(const QUrl &url, QString &error) override {
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
      error = kNoOpener;
      return false;
    }
    // xdg-open tells only by its exit code that no program took the link (no browser):
    // it is watched, and a link it could not hand on is shown to the user to copy. Every
    // URL that gets here has a scheme, so none can pass for an option of xdg-open.
    auto *process = new QProcess(qApp);
    const QString address = url.toString(QUrl::FullyEncoded);
    QObject::connect(process, &QProcess::finished, process,
                     [process, address](int code, QProcess::ExitStatus status) {
                       process->deleteLater();
                       if (status == QProcess::NormalExit && code == 0) return;
                       ShowAddressToCopy(nullptr, address,
                                         QStringLiteral("Программа xdg-open не нашла, чем открыть "
                                                        "ссылку (код %1): браузера нет или он не "
                                                        "выбран.")
                                             .arg(code));
                     });
    process->start(opener, {address});
    // Blocks the calling thread for up to five seconds.
    if (process->waitForStarted(5000)) return true;
    error = QStringLiteral("Не удалось запустить программу xdg-open: ") + process->errorString();
    // A process that failed to start does not emit finished, so the handler would not delete it.
    process->deleteLater();
    return false;
  }

  bool ShowItem(const QString &folder, const QString &item, QString &error) override {
    if (!item.isEmpty()) {
      QDBusMessage call = QDBusMessage::createMethodCall(
          QStringLiteral("org.freedesktop.FileManager1"),
          QStringLiteral("/org/freedesktop/FileManager1"),
          QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
      // folder and item are joined as they stand, so folder must already end in a separator.
      call << QStringList{QUrl::fromLocalFile(folder + item).toString()} << QString();
      const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
      // Any other reply, such as an error when no file manager offers the service or a timeout
      // after five seconds, falls through to opening the folder without selecting the item.
      if (reply.type() == QDBusMessage::ReplyMessage) return true;
    }
    return OpenUrl(QUrl::fromLocalFile(folder), error);
  }
};

std::unique_ptr<TShellOpener> &OpenerSlot() {
  static std::unique_ptr<TShellOpener> opener;
  return opener;
}

void ReportFailure(QWidget *window, const QString &verb, const QString &file,
                   const QString &reason) {
  const TLinkKind kind = ClassifyLink(file);
  // Web and mail links get the box with selectable text, so the user can still copy the address;
  // the rest get a plain error titled with verb and file, such as "open /tmp/a/".
  if (kind == TLinkKind::lkWeb || kind == TLinkKind::lkMail) {
    ShowAddressToCopy(window, file, reason);
    return;
  }
  const QString head = verb.isEmpty() ? file : verb + u' ' + file;
  std::unique_ptr<QMessageBox> box = CreateExMessageDialog(
      window, head + QStringLiteral("\n\n") + reason, mtError, MsgButtons(mbOK));
  box->setWindowTitle(head);
  box->exec();
}

bool OpenOrReport(QWidget *window, const QString &verb, const QString &file, const QUrl &url,
                  int report) {
  QString error;
  if (ShellOpener().OpenUrl(url, error)) return true;
  if (report == 1) ReportFailure(window, verb, file, error);
  return false;
}

}  // namespace

void ShowAddressToCopy(QWidget *window, const QString &address, const QString &reason) {
  std::unique_ptr<QMessageBox> box = CreateExMessageDialog(
      window,
      QStringLiteral("Ссылка не открылась. %1\n\nСкопируйте адрес и откройте его сами:\n%2")
          .arg(reason, address),
      mtWarning, MsgButtons(mbOK));
  box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  box->exec();
}

TShellOpener &ShellOpener() {
  std::unique_ptr<TShellOpener> &opener = OpenerSlot();
  // Created on first use, and again after SetShellOpener() is given null. The returned reference
  // is valid only until the opener is replaced.
  if (opener == nullptr) opener = std::make_unique<TDesktopOpener>();
  return *opener;
}

void SetShellOpener(std::unique_ptr<TShellOpener> opener) {
  OpenerSlot() = std::move(opener);
}

bool ShellExecuteOrReport(QWidget *window, const QString &verb, const QString &file, int report) {
  const TLinkKind kind = ClassifyLink(file);
  const bool openVerb =
      verb.isEmpty() || verb.compare(QLatin1String("open"), Qt::CaseInsensitive) == 0;
  // Only an empty verb or "open", in any case, passes, and only for web and mail links; file links
  // are refused here and have their own functions.
  if (!openVerb || (kind != TLinkKind::lkWeb && kind != TLinkKind::lkMail)) {
    if (report == 1)
      ReportFailure(window, verb, file, QStringLiteral("Ссылки такого вида не открываются."));
    return false;
  }
  return OpenOrReport(window, verb, file, QUrl(file.trimmed(), QUrl::TolerantMode), report);
}

bool ShellOpen(const QString &target, int report) {
  return ShellExecuteOrReport(nullptr, QString(), target, report);
}

bool ShellOpenDocument(const QString &path, int report) {
  const QFileInfo info(path);
  // A relative, missing or non-local path is refused with the same message. A directory passes,
  // since only existence is checked.
  if (!info.isAbsolute() || !info.exists() || !IsLocalPath(path)) {
    if (report == 1) ReportFailure(nullptr, QString(), path, QStringLiteral("Файл не найден."));
    return false;
  }
  return OpenOrReport(nullptr, QString(), path, QUrl::fromLocalFile(info.absoluteFilePath()),
                      report);
}

bool ShowInFolder(const QString &path, bool selectItem, int report) {
  QString name, folder;
  SplitLocalPath(path, name, folder);
  // Without a folder part the target is treated as a link, so only a web or mail address can still
  // open.
  if (folder.isEmpty()) return ShellOpen(path, report);
  if (!IsLocalPath(folder)) {
    // With report 1 this case throws instead of showing a box, so such callers must be ready to
    // catch it.
    if (report == 1)
      throw Exception(
          QStringLiteral("Сетевая папка \"%1\" не открывается: подключите её сами.").arg(folder));
    return false;
  }
  // cleanPath drops a trailing separator, so it is added back for ShowItem(), which appends the
  // name directly.
  const QString cleanFolder = AddTrailingBackslash(QDir::cleanPath(folder));
  QString error;
  const bool shown = selectItem && !name.isEmpty()
                         ? ShellOpener().ShowItem(cleanFolder, name, error)
                         : ShellOpener().OpenUrl(QUrl::fromLocalFile(cleanFolder), error);
  if (!shown && report == 1) ReportFailure(nullptr, QStringLiteral("open"), cleanFolder, error);
  return shown;
}

bool OpenContentLink(QWidget *parent, const QString &link) {
  switch (ClassifyLink(link)) {
    case TLinkKind::lkWeb:
    case TLinkKind::lkMail:
      return ShellExecuteOrReport(parent, QString(), link, 1);
    case TLinkKind::lkFile:
      break;
    case TLinkKind::lkNetworkShare:
    case TLinkKind::lkOther:
      // These kinds are turned down without a message.
      return false;
  }
  const QString trimmed = link.trimmed();
  // A link starting with a slash is taken as a path as it is, without URL decoding; anything else
  // must be a file URL, or toLocalFile() gives an empty path and the link is refused.
  const QString path =
      trimmed.startsWith(u'/') ? trimmed : QUrl(trimmed, QUrl::TolerantMode).toLocalFile();
  if (path.isEmpty() || !IsLocalPath(path)) return false;
  const QString question = QStringLiteral(
                               "Ссылка указывает на файл или папку:\n%1\n\nПоказать её в папке? "
                               "Файл не будет запущен.")
                               .arg(QDir::cleanPath(path));
  // Declining also returns false, so the caller cannot tell it from a refused link.
  if (ExMessageDlg(parent, question, mtConfirmation, mbYes | mbNo) != mrYes) return false;
  return ShowInFolder(path, true, 1);
}
