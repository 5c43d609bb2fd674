/*
 * Judges path and link texts by their form, cleans file names and writes desktop entries.
 * IsLocalPath and SplitLocalPath share two steps: they drop a "file:" prefix, then look for a
 * share name, because "//host" also begins with the "/" that marks an absolute path. The system is
 * asked about the mounted file system, an open descriptor and the files of a shortcut; the rest is
 * text work. Nothing is remembered between calls.
 */
#include "core/UnitShellPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QUrl>

#include <sys/stat.h>
#include <sys/vfs.h>

#include <algorithm>
#include <initializer_list>

#include "core/base/UnitOvantSystem.h"

namespace {

const QString kNoName = QStringLiteral("Название не указано");

// Statfs magic numbers of the network file systems a share may be mounted with.
constexpr std::initializer_list<unsigned long> kNetworkFsTypes = {
    0x6969,      // NFS
    0x517B,      // SMB
    0xFF534D42,  // CIFS
    0xFE534D42,  // SMB2
    0x5346414F,  // AFS
    0x73757245,  // CODA
    0x564C,      // NCP
};

// Percent escapes stay as they are. "file:/x" gives "/x" without the slash removal below.
QString StripFilePrefix(const QString &path) {
  if (!path.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) return path;
  QString rest = path.mid(5);
  // "file:///x" is the local "/x"; "file://host/x" keeps its two slashes as a share name.
  if (rest.startsWith(QLatin1String("///"))) rest.remove(0, 2);
  return rest;
}

bool IsShareName(const QString &path) {
  return path.startsWith(QLatin1String("\\\\")) || path.startsWith(QLatin1String("//"));
}

bool OnNetworkFileSystem(const QString &path) {
  // A path that does not exist yet lies where its nearest existing folder lies.
  QString probe = QDir::cleanPath(path);
  // Climbs one folder a turn: with "/mnt/s" present, "/mnt/s/new/a" is probed as "/mnt/s/new",
  // then "/mnt/s". A slash at 0 or none at all leads to "/", which exists and so ends the loop.
  while (!probe.isEmpty() && !QFileInfo::exists(probe)) {
    const qsizetype slash = probe.lastIndexOf(u'/');
    probe = slash <= 0 ? QStringLiteral("/") : probe.left(slash);
  }
  struct statfs info {};
  // A failed query counts as "not a network", so IsLocalPath then accepts the path.
  if (statfs(QFile::encodeName(probe).constData(), &info) != 0) return false;
  // Keeps the low 32 bits, so that a sign-extended 0xFFFFFFFFFF534D42 still matches the 0xFF534D42
  // of the table.
  const auto type = static_cast<unsigned long>(static_cast<unsigned int>(info.f_type));
  for (unsigned long network : kNetworkFsTypes) {
    if (type == network) return true;
  }
  return false;
}

// Desktop entry values: one line, with the escapes of the entry format.
QString DesktopValue(QString text) {
  // Backslashes go first; done later, this would double the ones that the replacements below put
  // in.
  text.replace(u'\\', QLatin1String("\\\\"));
  text.replace(u'\n', QLatin1String("\\n")).replace(u'\r', QLatin1String("\\r"));
  text.replace(u'\t', QLatin1String("\\t"));
  return text;
}

// One argument of an Exec line: quoted, with the characters the format reserves inside
// quotes escaped, and "%" doubled so that no field code is expanded.
QString ExecArgument(QString arg) {
  QString quoted;
  for (QChar c : arg) {
    if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted += u'\\';
    quoted += c;
  }
  quoted.replace(u'%', QLatin1String("%%"));
  return u'"' + quoted + u'"';
}

}  // namespace

bool IsLocalPath(const QString &path) {
  if (path.size() < 2) return false;
  const QString p = StripFilePrefix(path);
  if (IsShareName(p) || !p.startsWith(u'/')) return false;
  // Asked last, so that texts settled by their form cost no file system access.
  return !OnNetworkFileSystem(p);
}

// The outputs are cleared before path is read, so neither may be the same object as path.
void SplitLocalPath(const QString &path, QString &name, QString &folder) {
  name.clear();
  folder.clear();
  if (path.size() <= 1) return;
  const QString p = StripFilePrefix(path);
  if (!IsShareName(p) && !p.startsWith(u'/')) return;
  // The later of the two separators wins, as share names may use either. For "/home/a/b.txt" the
  // last slash is at 7, so cut is 8: folder "/home/a/", name "b.txt".
  const qsizetype cut = std::max(p.lastIndexOf(u'/'), p.lastIndexOf(u'\\')) + 1;
  folder = p.left(cut);
  name = p.mid(cut);
}

QString ExtractLocalFilePath(const QString &path) {
  QString name, folder;
  SplitLocalPath(path, name, folder);
  return folder;
}

QString StripTrailingBackslash(const QString &path) {
  // Takes off one separator at most: "/a//" gives "/a/", and "/" gives an empty text.
  if (path.endsWith(u'/') || path.endsWith(u'\\')) return path.left(path.size() - 1);
  return path;
}

QString MakeValidFileName(const QString &text) {
  static const QString kForbidden = QStringLiteral("\\/?:*\"<>|");
  QString result = text;
  for (QChar &c : result) {
    if (kForbidden.contains(c) || c.unicode() < 0x20 || c.unicode() == 0x7F) c = u' ';
  }
  if (result.isEmpty() || result == QLatin1String(".") || result == QLatin1String(".."))
    return kNoName;
  // The limit counts bytes, not characters: 200 Cyrillic letters take 400 bytes in UTF-8 and are
  // cut to 127 letters, 254 bytes.
  while (result.toUtf8().size() > kMaxFileNameBytes) {
    // A character outside the basic plane fills two QChars; both go together, so that no half of a
    // pair is left.
    result.chop(result.size() >= 2 && result.back().isLowSurrogate() ? 2 : 1);
  }
  return result;
}

QString FileUrlToPath(const QString &url) {
  QString rest;
  if (url.startsWith(QLatin1String("file:///"))) {
    rest = url.mid(7);
  } else if (url.startsWith(QLatin1String("file://"))) {
    rest = url.mid(5);
  } else {
    return url;
  }
  rest.replace(QLatin1String("%20"), QLatin1String(" "));
  return AddTrailingBackslash(rest);
}

void GetFileNameByHandle(int handle, QString &path) {
  path.clear();
  struct stat info {};
  if (handle < 0 || fstat(handle, &info) != 0 || info.st_size == 0) return;
  // The kernel shows each open descriptor as a link in this folder, so descriptor 5 is resolved by
  // reading "/proc/self/fd/5".
  path = QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(handle)).symLinkTarget();
}

// Goes by the text alone: a path below a mounted share is lkFile here, though IsLocalPath rejects
// it.
TLinkKind ClassifyLink(const QString &target) {
  const QString t = target.trimmed();
  // Must precede the "/" test, which "//host" would pass as well.
  if (IsShareName(t)) return TLinkKind::lkNetworkShare;
  if (t.startsWith(u'/')) return TLinkKind::lkFile;
  const QUrl url(t, QUrl::TolerantMode);
  if (!url.isValid()) return TLinkKind::lkOther;
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
    return url.host().isEmpty() ? TLinkKind::lkOther : TLinkKind::lkWeb;
  if (scheme == QLatin1String("mailto")) return TLinkKind::lkMail;
  if (scheme == QLatin1String("file"))
    return url.host().isEmpty() ? TLinkKind::lkFile : TLinkKind::lkNetworkShare;
  static const QStringList kShareSchemes = {QStringLiteral("smb"),  QStringLiteral("nfs"),
                                            QStringLiteral("cifs"), QStringLiteral("afp"),
                                            QStringLiteral("sftp"), QStringLiteral("ftp"),
                                            QStringLiteral("dav"),  QStringLiteral("davs")};
  if (kShareSchemes.contains(scheme)) return TLinkKind::lkNetworkShare;
  return TLinkKind::lkOther;
}

void CreateShortcut(const QString &target, const QString &folder, const QString &iconModule,
                    const QString &iconName, const QString &linkName, const QString &arguments,
                    QString &linkPath) {
  linkPath.clear();
  static const QString kExtension = QStringLiteral(".desktop");
  QString path = AddTrailingBackslash(folder) + linkName;
  if (!path.endsWith(kExtension, Qt::CaseInsensitive)) path += kExtension;

  QString exec = ExecArgument(target);
  // Split first, then quoted one by one, so that -a "b c" stays two arguments in the entry.
  for (const QString &arg : QProcess::splitCommand(arguments)) exec += u' ' + ExecArgument(arg);
  // The icon lies beside its module when the module ships one; else the theme's name.
  const QString iconFile = QFileInfo(iconModule).absolutePath() + u'/' + iconName + ".png";
  const QString icon = !iconModule.isEmpty() && QFileInfo::exists(iconFile) ? iconFile : iconName;

  QString text = QStringLiteral("[Desktop Entry]\nType=Application\nVersion=1.0\n");
  // Drops just the last extension: "a.b.desktop" is shown as "a.b".
  text += QStringLiteral("Name=%1\n").arg(DesktopValue(QFileInfo(path).completeBaseName()));
  // Escaped twice, because a reader undoes the value escapes before the quoting: a$b is quoted as
  // "a\$b" and stands in the file as "a\\$b".
  text += QStringLiteral("Exec=%1\n").arg(DesktopValue(exec));
  text += QStringLiteral("Path=%1\n").arg(DesktopValue(QFileInfo(target).absolutePath()));
  if (!icon.isEmpty()) text += QStringLiteral("Icon=%1\n").arg(DesktopValue(icon));
  text += QStringLiteral("Terminal=false\n");

  // Writes to a temporary file that replaces path on commit, so a failed save leaves an earlier
  // entry untouched.
  QSaveFile file(path);
  const QByteArray bytes = text.toUtf8();
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    return;
  // Desktops start only entries their owner marked as executable.
  QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
  linkPath = path;
}

bool IsVistaOrLater() {
  return true;
}

bool IsXPOrLater() {
  return true;
}
