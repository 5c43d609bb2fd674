// TShellOpener: opening links and documents with the desktop's programs and showing
// files in the file manager. Only web and mail links go to the desktop's opener; a file
// named in received content is shown in its folder after the user agreed, never run,
// and nothing here mounts or logs on to a network share.
#pragma once

#include <QString>

#include <memory>

#include "core/UnitShellPaths.h"

class QUrl;
class QWidget;

// What hands links and folders to the desktop. Replaced in tests by one that records.
class TShellOpener {
 public:
  virtual ~TShellOpener() = default;
  // The desktop's default program for the URL; error gets the reason on failure.
  virtual bool OpenUrl(const QUrl &url, QString &error) = 0;
  // The folder in the file manager, with the item selected when one is named.
  virtual bool ShowItem(const QString &folder, const QString &item, QString &error) = 0;
};

// xdg-open started with an argument list, and the file manager over D-Bus, unless
// replaced. None restores the desktop's opener.
TShellOpener &ShellOpener();
void SetShellOpener(std::unique_ptr<TShellOpener> opener);

// Opens a web or mail link (verb empty or "open"); anything else is refused. With report 1
// a failure shows an error box: verb, file, and the reason.
bool ShellExecuteOrReport(QWidget *window, const QString &verb, const QString &file, int report);
bool ShellOpen(const QString &target, int report);
// The message for a link the desktop could not open: the reason, and the address as
// text the user can select and copy.
void ShowAddressToCopy(QWidget *window, const QString &address, const QString &reason);
// A local file the program wrote itself (an export, the log), with its default program.
bool ShellOpenDocument(const QString &path, int report);
// A local file or folder in the file manager; a web link is opened instead. A share name
// is refused: with report 1 its error text is thrown as Exception.
bool ShowInFolder(const QString &path, bool selectItem, int report);
// A link the user clicked in received content: web and mail links are opened, a local
// file or folder is shown in the file manager once the user agreed (its real path shown
// in the question), every other link is refused without asking.
bool OpenContentLink(QWidget *parent, const QString &link);
