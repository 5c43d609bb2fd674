/*
 * Checks which links and files the program hands to the desktop and which it refuses. The fixture
 * replaces the global opener with one that only logs, so an empty log proves that a refusal
 * reached nothing. Where a question or an error message is expected, a handler is armed before the
 * call, because the modal dialog blocks it. The last test goes back to the default opener and
 * changes PATH to decide what xdg-open does.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "core/base/Exception.h"
#include "core/widgets/UnitExDialogs.h"
#include "core/widgets/UnitShellAPI.h"
#include "tests/core/widgets/WidgetTestSupport.h"

namespace {

// Records what would have been opened instead of starting anything.
class RecordingOpener : public TShellOpener {
 public:
  // The log belongs to the caller and must outlive the opener.
  explicit RecordingOpener(QStringList *log) : log_(log) {}
  bool OpenUrl(const QUrl &url, QString &) override {
    *log_ << "open " + url.toString();
    return true;
  }
  bool ShowItem(const QString &folder, const QString &item, QString &) override {
    *log_ << "show " + folder + " " + item;
    return true;
  }

 private:
  QStringList *log_;
};

class LinkOpener : public ::testing::Test {
 protected:
  void SetUp() override { SetShellOpener(std::make_unique<RecordingOpener>(&opened)); }
  // The opener points at a member of the fixture, so it is replaced before the fixture is
  // destroyed.
  void TearDown() override { SetShellOpener(nullptr); }
  QStringList opened;
};

TEST_F(LinkOpener, OnlyWebAndMailLinksReachTheDesktop) {
  EXPECT_TRUE(ShellOpen("https://example.org/a?b=1", 0));
  EXPECT_TRUE(ShellOpen("mailto:trader@example.org", 0));
  EXPECT_EQ(opened,
            (QStringList{"open https://example.org/a?b=1", "open mailto:trader@example.org"}));
  opened.clear();
  // Local paths, shares written with either slash, other schemes, a text that starts like a
  // command option and the empty text are all turned down.
  for (const char *refused :
       {"file:///usr/bin/xterm", "/usr/bin/xterm", "\\\\server\\share\\run.exe", "//server/share",
        "smb://server/share", "javascript:alert(1)", "ovant:1:2", "-n", ""}) {
    EXPECT_FALSE(ShellOpen(refused, 0)) << refused;
  }
  EXPECT_TRUE(opened.isEmpty()) << opened.join(", ").toStdString();
}

TEST_F(LinkOpener, ContentLinksToSharesAndUnknownSchemesAreRefusedWithoutAsking) {
  // A dialog here would block the test: none may come.
  for (const char *refused : {"\\\\server\\share\\x.doc", "file://server/share/x.doc",
                              "smb://server/share", "javascript:alert(1)"}) {
    EXPECT_FALSE(OpenContentLink(nullptr, refused)) << refused;
  }
  EXPECT_TRUE(opened.isEmpty());
  // A web address is opened without a question: no handler is armed here to answer one.
  EXPECT_TRUE(OpenContentLink(nullptr, "http://example.org/"));
  EXPECT_EQ(opened, QStringList{"open http://example.org/"});
}

TEST_F(LinkOpener, AFileInContentIsOnlyShownInItsFolderAfterTheUserAgreed) {
  QTemporaryDir dir;
  const QString script = dir.filePath("run me.sh");
  // Leaves an empty file behind, since the temporary QFile closes at the end of the statement.
  QFile(script).open(QIODevice::WriteOnly);
  const QString link = QUrl::fromLocalFile(script).toString();

  QString question;
  WhenModal([&](QWidget *dialog) {
    question = static_cast<QMessageBox *>(dialog)->text();
    // The ampersand marks the shortcut letter and is part of the text that ClickButton compares.
    ClickButton(dialog, QStringLiteral("&Нет"));
  });
  EXPECT_FALSE(OpenContentLink(nullptr, link));
  EXPECT_TRUE(question.contains(script)) << "the real target is shown";
  EXPECT_TRUE(opened.isEmpty());

  // Even after a yes the file is shown in its folder and not opened, so the log has a show entry
  // and no open entry.
  WhenModal([](QWidget *dialog) { ClickButton(dialog, QStringLiteral("&Да")); });
  EXPECT_TRUE(OpenContentLink(nullptr, link));
  EXPECT_EQ(opened, QStringList{"show " + dir.path() + "/ run me.sh"});
}

TEST_F(LinkOpener, ShowInFolderOpensWebLinksAndRefusesShares) {
  EXPECT_TRUE(ShowInFolder("https://example.org/page", true, 0));
  EXPECT_EQ(opened, QStringList{"open https://example.org/page"});
  opened.clear();
  // With 0 as the last argument a share gives a plain false; with 1 the refusal is thrown as an
  // exception.
  EXPECT_FALSE(ShowInFolder("\\\\server\\share\\x.txt", true, 0));
  EXPECT_THROW(ShowInFolder("//server/share/x.txt", true, 1), Exception);
  EXPECT_TRUE(opened.isEmpty());
  EXPECT_TRUE(ShowInFolder("/tmp/", false, 0));
  EXPECT_EQ(opened, QStringList{"open file:///tmp/"});
}

TEST_F(LinkOpener, DocumentsOfTheProgramOpenWithTheirProgram) {
  QTemporaryDir dir;
  const QString path = dir.filePath("export.xlsx");
  // The single log entry expected at the end also proves that this refusal reached no opener.
  EXPECT_FALSE(ShellOpenDocument(path, 0)) << "missing";
  QFile(path).open(QIODevice::WriteOnly);
  EXPECT_TRUE(ShellOpenDocument(path, 0));
  EXPECT_EQ(opened, QStringList{"open " + QUrl::fromLocalFile(path).toString()});
}

TEST_F(LinkOpener, AFailureIsReportedWithTheVerbTheFileAndTheReason) {
  class FailingOpener : public TShellOpener {
    // Private here, yet reachable, because the call goes through the TShellOpener interface.
    bool OpenUrl(const QUrl &, QString &error) override {
      error = "нет программы";
      return false;
    }
    bool ShowItem(const QString &, const QString &, QString &) override { return false; }
  };
  SetShellOpener(std::make_unique<FailingOpener>());
  QTemporaryDir dir;
  // The path is resolved first because the dialog's title and text are compared with it in full.
  const QString folder = QDir(dir.path()).canonicalPath() + u'/';
  QString title, text;
  WhenModal([&](QWidget *dialog) {
    title = dialog->windowTitle();
    text = static_cast<QMessageBox *>(dialog)->text();
    ClickButton(dialog, QStringLiteral("ОК"));
  });
  // With 1 as the last argument the failure is reported in a dialog, and the result is still
  // false.
  EXPECT_FALSE(ShowInFolder(folder, false, 1));
  EXPECT_EQ(title, QStringLiteral("open ") + folder);
  EXPECT_EQ(text, QStringLiteral("open ") + folder + QStringLiteral("\n\nнет программы"));

  // A web link that did not open is shown with its address, to copy.
  text.clear();
  WhenModal([&](QWidget *dialog) {
    text = static_cast<QMessageBox *>(dialog)->text();
    EXPECT_TRUE(static_cast<QMessageBox *>(dialog)->textInteractionFlags() & Qt::TextSelectableByMouse);
    ClickButton(dialog, QStringLiteral("ОК"));
  });
  EXPECT_FALSE(ShellExecuteOrReport(nullptr, "open", "https://example.org/", 1));
  EXPECT_TRUE(text.contains(QStringLiteral("нет программы"))) << text.toStdString();
  EXPECT_TRUE(text.endsWith(QStringLiteral("\nhttps://example.org/"))) << text.toStdString();
}

// The desktop's own opener on a machine where no browser takes links: without xdg-open,
// and with an xdg-open that finds nothing to hand the link to (it says so only by its
// exit code), the user is given the address to copy.
TEST(DesktopOpener, ALinkThatNoBrowserTakesIsShownToCopy) {
  SetShellOpener(nullptr);
  QTemporaryDir bin;
  const QByteArray path = qgetenv("PATH");
  // The folder is empty at first, so xdg-open cannot be found.
  qputenv("PATH", bin.path().toLocal8Bit());
  const QString url = QStringLiteral("https://account.example.org/restore?area=tarsk");
  QString shown;
  const auto answer = [&](QWidget *dialog) {
    shown = static_cast<QMessageBox *>(dialog)->text();
    ClickButton(dialog, QStringLiteral("ОК"));
  };
  WhenModal(answer);
  EXPECT_FALSE(ShellOpen(url, 1));
  EXPECT_TRUE(shown.contains(url)) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QStringLiteral("xdg-open"))) << shown.toStdString();

  QFile opener(bin.filePath(QStringLiteral("xdg-open")));
  ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
  // The script names its shell by full path and uses a shell builtin, so it needs nothing from the
  // replaced PATH.
  opener.write("#!/bin/sh\nexit 3\n");
  opener.close();
  opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  shown.clear();
  WhenModal(answer);
  // Starting the script succeeds, so the result is true although it ends with code 3. The dialog
  // comes later, from the event loop, which is why the text is waited for.
  EXPECT_TRUE(ShellOpen(url, 1)) << "xdg-open started";
  EXPECT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); }, 10000));
  EXPECT_TRUE(shown.contains(url)) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QStringLiteral("код 3"))) << shown.toStdString();
  qputenv("PATH", path);
}

}  // namespace
