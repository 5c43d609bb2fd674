/*
 * Checks the helpers between names, links and the file system: cleaning file names, turning file
 * links into paths, telling local paths from shares, sorting links by kind, finding the path
 * behind an open handle and writing desktop shortcuts. The text helpers are fed literals, while
 * the last two work on real files in a temporary folder that is removed when the test ends.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <fcntl.h>
#include <unistd.h>

#include "tests/core/TestEnv.h"
#include "core/UnitShellPaths.h"

namespace {

TEST(MakeValidFileName, ReplacesWhatNoFileNameMayHold) {
  // Each forbidden character becomes one blank, so neighbours are not merged and the length stays
  // the same.
  EXPECT_EQ(MakeValidFileName("a/b\\c?d:e*f\"g<h>i|j"), QStringLiteral("a b c d e f g h i j"));
  EXPECT_EQ(MakeValidFileName("//??"), QStringLiteral("    ")) << "blanks, not the default";
  EXPECT_EQ(MakeValidFileName(""), QStringLiteral("Название не указано"));
  EXPECT_EQ(MakeValidFileName("tab\there\nnew"), QStringLiteral("tab here new"));
  // One or two dots name directories and so get the default; four dots are an ordinary name.
  EXPECT_EQ(MakeValidFileName("."), QStringLiteral("Название не указано"));
  EXPECT_EQ(MakeValidFileName(".."), QStringLiteral("Название не указано"));
  EXPECT_EQ(MakeValidFileName("...."), QStringLiteral("...."));
  const QString longName = MakeValidFileName(QString(200, QChar(0x0416)));  // Ж: 2 bytes
  // Length is limited in UTF-8 bytes and the cut falls between letters: 200 letters would take 400
  // bytes, 127 take 254, and one more would make 256.
  EXPECT_EQ(longName.toUtf8().size(), 254);
  EXPECT_EQ(longName, QString(127, QChar(0x0416)));
}

TEST(FileUrlToPath, TurnsFileLinksIntoFolderPaths) {
  // Percent codes are decoded and the result ends in exactly one slash, whether or not the link
  // had it; a host stays in front as a share name.
  EXPECT_EQ(FileUrlToPath("file:///home/user/My%20Docs"), QStringLiteral("/home/user/My Docs/"));
  EXPECT_EQ(FileUrlToPath("file://server/share/dir"), QStringLiteral("//server/share/dir/"));
  EXPECT_EQ(FileUrlToPath("file:///tmp/"), QStringLiteral("/tmp/"));
  EXPECT_EQ(FileUrlToPath("FILE:///tmp"), QStringLiteral("FILE:///tmp")) << "case matters";
  EXPECT_EQ(FileUrlToPath("http://example.org/"), QStringLiteral("http://example.org/"));
}

TEST(LocalPaths, ShareNamesAndRelativeNamesAreNotLocal) {
  EXPECT_TRUE(IsLocalPath("/tmp/x.txt"));
  EXPECT_TRUE(IsLocalPath("file:///tmp/x.txt"));
  // The scheme is accepted in capitals here, unlike in FileUrlToPath.
  EXPECT_TRUE(IsLocalPath("FILE:/tmp/x.txt"));
  EXPECT_FALSE(IsLocalPath("\\\\server\\share\\x.txt"));
  EXPECT_FALSE(IsLocalPath("//server/share/x.txt"));
  EXPECT_FALSE(IsLocalPath("file://server/share/x.txt"));
  EXPECT_FALSE(IsLocalPath("docs/x.txt"));
  EXPECT_FALSE(IsLocalPath("/"));
  EXPECT_FALSE(IsLocalPath("http://example.org/x"));

  QString name, folder;
  SplitLocalPath("file:///home/u/report.xlsx", name, folder);
  EXPECT_EQ(folder, QStringLiteral("/home/u/"));
  EXPECT_EQ(name, QStringLiteral("report.xlsx"));
  // Splitting works for a share too, at its last backslash, although the path is not local.
  SplitLocalPath("\\\\server\\share\\x.txt", name, folder);
  EXPECT_EQ(folder, QStringLiteral("\\\\server\\share\\"));
  EXPECT_EQ(name, QStringLiteral("x.txt"));
  // Both outputs still hold the previous result, so this shows that they are cleared for a web
  // address.
  SplitLocalPath("https://example.org/a/b", name, folder);
  EXPECT_TRUE(name.isEmpty() && folder.isEmpty());
  EXPECT_EQ(ExtractLocalFilePath("/var/log/x.log"), QStringLiteral("/var/log/"));
  EXPECT_EQ(StripTrailingBackslash("/var/log/"), QStringLiteral("/var/log"));
  EXPECT_EQ(StripTrailingBackslash("/var/log"), QStringLiteral("/var/log"));
}

TEST(ClassifyLink, TellsTheKindsOfLinkApart) {
  // A file link that carries a host counts as a share, not as a file, and a web scheme without a
  // double slash and host falls to lkOther. Script schemes and the empty link end there too.
  const std::pair<const char *, TLinkKind> cases[] = {
      {"http://example.org/a", TLinkKind::lkWeb},
      {"HTTPS://example.org", TLinkKind::lkWeb},
      {"mailto:trader@example.org", TLinkKind::lkMail},
      {"file:///etc/passwd", TLinkKind::lkFile},
      {"/home/u/run.sh", TLinkKind::lkFile},
      {"file://server/share/x", TLinkKind::lkNetworkShare},
      {"\\\\server\\share", TLinkKind::lkNetworkShare},
      {"//server/share", TLinkKind::lkNetworkShare},
      {"smb://server/share", TLinkKind::lkNetworkShare},
      {"javascript:alert(1)", TLinkKind::lkOther},
      {"vbscript:x", TLinkKind::lkOther},
      {"ovant:element", TLinkKind::lkOther},
      {"http:/nohost", TLinkKind::lkOther},
      {"", TLinkKind::lkOther},
  };
  for (const auto &[link, kind] : cases) EXPECT_EQ(ClassifyLink(link), kind) << link;
}

TEST(GetFileNameByHandle, NamesTheOpenFileAndNothingForAnEmptyOne) {
  QTemporaryDir dir;
  const QString path = dir.filePath("data.bin");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  QString name;
  GetFileNameByHandle(file.handle(), name);
  EXPECT_TRUE(name.isEmpty());
  file.write("x");
  // QFile buffers the byte; without the flush the handle would still show an empty file, for which
  // the name stays empty.
  file.flush();
  GetFileNameByHandle(file.handle(), name);
  // The canonical form is compared because the temporary folder itself may be reached through a
  // symbolic link.
  EXPECT_EQ(name, QDir(path).canonicalPath());
}

TEST(CreateShortcut, WritesADesktopEntryWithQuotedArgumentsAndOneExtension) {
  QTemporaryDir dir;
  QString link;
  // The quotes inside the argument move round the whole of it, so it stays one word. An extension
  // already there in capitals is kept and not doubled, and is left out of the Name line.
  CreateShortcut("/opt/ovant/Ovantcenter", dir.path(), "/opt/ovant/Ovantcenter", "ZZZ_NOTE_C3",
                 "Заметка.DESKTOP", "-EDITNOTE=\"12\"", link);
  EXPECT_EQ(link, dir.filePath("Заметка.DESKTOP"));
  QFile file(link);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(file.readAll());
  EXPECT_TRUE(text.startsWith("[Desktop Entry]\n"));
  EXPECT_TRUE(text.contains("Exec=\"/opt/ovant/Ovantcenter\" \"-EDITNOTE=12\"\n"))
      << text.toStdString();
  EXPECT_TRUE(text.contains("Name=Заметка\n"));
  EXPECT_TRUE(text.contains("Icon=ZZZ_NOTE_C3\n"));
  EXPECT_TRUE(QFile::permissions(link) & QFileDevice::ExeOwner);

  // Nothing in an argument is expanded when the desktop starts the entry.
  CreateShortcut("/opt/x", dir.path(), "", "", "note", "\"$HOME `id` 100%\"", link);
  QFile other(link);
  ASSERT_TRUE(other.open(QIODevice::ReadOnly));
  // Two layers of escaping meet here: quoting puts a backslash before $ and the backtick, and the
  // desktop entry's string format doubles that backslash. A percent sign is doubled because a
  // single one starts a field code.
  EXPECT_TRUE(QString::fromUtf8(other.readAll())
                  .contains(R"(Exec="/opt/x" "\\$HOME \\`id\\` 100%%")"
                            "\n"));
  EXPECT_TRUE(link.endsWith("note.desktop"));

  // Failure shows as an emptied link, which until now held the path of the previous shortcut.
  CreateShortcut("/opt/x", dir.filePath("missing"), "", "", "n", "", link);
  EXPECT_TRUE(link.isEmpty());
}

}  // namespace
