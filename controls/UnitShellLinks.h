// TShellLinkActions: where the rich-text code hands links and folders to the desktop.
// Only web and mail addresses are opened by the desktop's opener, and a folder named in
// received text is shown only after the user agrees; the program's shell helpers may
// take these over.
#pragma once

#include <QString>
#include <functional>

class QWidget;

struct TShellLinkActions {
  std::function<void(const QString &url)> OpenUrl;
  std::function<void(const QString &folder, const QString &item)> ShowInFolder;
};

// An empty action keeps the built-in one.
void SetShellLinkActions(TShellLinkActions actions);
void ShellOpenLink(const QString &url);
void ShellShowInFolder(const QString &folder, const QString &item);
// The folder a link names on this machine ("file:" addresses and absolute paths),
// empty for anything else.
QString ExtractLocalFolder(const QString &link, QString *item = nullptr);
