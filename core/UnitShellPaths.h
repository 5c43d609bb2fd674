// The path, file-name and link rules behind the shell helpers: which texts name local
// files, how "file:" links become paths, what a file name may hold, which kind of link a
// text is, and shortcuts (desktop entries) to the program. No widgets, nothing started.
#pragma once

#include <QString>

// Texts here use "/" as separator; "\\" still marks a Windows-style share name ("\\host")
// as content from other installations writes it.

// An absolute path on a file system of this machine (not a network mount). A leading
// "file:" (any case) is ignored; share names ("//host", "\\host") are never local.
bool IsLocalPath(const QString &path);
// Folder (with its trailing "/") and file name of an absolute path or a share name;
// both empty for anything else (web links, relative names).
void SplitLocalPath(const QString &path, QString &name, QString &folder);
QString ExtractLocalFilePath(const QString &path);
QString StripTrailingBackslash(const QString &path);

inline constexpr qsizetype kMaxFileNameBytes = 255;  // NAME_MAX of the usual file systems
// Separators, wildcards, quotes, angle brackets, bars and control characters become
// blanks; "." and ".." and an empty result give "Название не указано"; a name longer
// than kMaxFileNameBytes in UTF-8 is cut at a character boundary.
QString MakeValidFileName(const QString &text);
// "file:///x" gives "/x/", "file://host/x" gives "//host/x/" ("%20" read as a blank,
// one trailing "/" ensured); anything else is returned unchanged.
QString FileUrlToPath(const QString &url);
// The path of an open file descriptor; empty for an empty file or an unknown descriptor.
void GetFileNameByHandle(int handle, QString &path);

// What a link names, for the rules on what may be opened.
enum class TLinkKind {
  lkWeb,           // http, https
  lkMail,          // mailto
  lkFile,          // file: or an absolute path on this machine
  lkNetworkShare,  // "//host", "\\host", file://host, smb: and the other share schemes
  lkOther,         // every other scheme, and texts that are no link at all
};
TLinkKind ClassifyLink(const QString &target);

// A desktop entry (".desktop", appended unless the name ends in it, any case) that starts
// target with the arguments (split as a shell would split them, then quoted as desktop
// entries quote). linkPath gets the saved path, or stays empty when saving failed.
void CreateShortcut(const QString &target, const QString &folder, const QString &iconModule,
                    const QString &iconName, const QString &linkName, const QString &arguments,
                    QString &linkPath);

// The checks that once chose between shell generations; every desktop this program runs
// on has what they asked for.
bool IsVistaOrLater();
bool IsXPOrLater();
