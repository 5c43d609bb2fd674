// Built-in link and folder actions.
#include "controls/UnitShellLinks.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

#include "core/widgets/UnitShellAPI.h"

namespace {

// Built on first use, so an action may be set from any other start-up code. The setter and both
// dispatchers below share this one object.
TShellLinkActions &Actions() {
  static TShellLinkActions actions;
  return actions;
}

// Web and mail only: anything else named in a message could start a program.
void OpenWebOrMail(const QString &link) {
  QString address = link;
  if (address.startsWith(QLatin1String("www."), Qt::CaseInsensitive)) {
    address.prepend(QLatin1String("http://"));
  }
  const QUrl url(address, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != u"http" && scheme != u"https" && scheme != u"mailto")) return;
  // Through the desktop's opener, which tells the user when nothing took the link.
  ShellOpen(url.toString(QUrl::FullyEncoded), 1);
}

void AskAndShowFolder(const QString &folder, const QString &item) {
  // The question names the item when there is one, but the folder is what opens in both cases.
  const QString shown = item.isEmpty() ? folder : item;
  if (QMessageBox::question(QApplication::activeWindow(), QStringLiteral("Открыть папку"),
                            QStringLiteral("Показать в папке «%1»?").arg(shown)) !=
      QMessageBox::Yes) {
    return;
  }
  QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

}  // namespace

void SetShellLinkActions(TShellLinkActions actions) {
  // Both actions are replaced together: setting just OpenUrl also puts ShowInFolder back to the
  // built-in question.
  Actions() = std::move(actions);
}

void ShellOpenLink(const QString &url) {
  if (Actions().OpenUrl) {
    Actions().OpenUrl(url);
  } else {
    OpenWebOrMail(url);
  }
}

void ShellShowInFolder(const QString &folder, const QString &item) {
  if (Actions().ShowInFolder) {
    Actions().ShowInFolder(folder, item);
  } else {
    AskAndShowFolder(folder, item);
  }
}

QString ExtractLocalFolder(const QString &link, QString *item) {
  QString path;
  if (link.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
    path = QUrl(link).toLocalFile();
    if (path.isEmpty()) path = link.mid(5);
  } else if (link.startsWith(u'/')) {
    path = link;
  }
  // A relative path such as "file:docs" ends here, and *item is left untouched.
  if (path.isEmpty() || !path.startsWith(u'/')) return QString();
  const QFileInfo info(path);
  if (item) *item = info.absoluteFilePath();
  // "/tmp/a.txt" gives "/tmp", while an existing directory gives itself. A path that does not
  // exist counts as a file, so its parent is returned.
  return info.isDir() ? info.absoluteFilePath() : info.absolutePath();
}
