// The help pages the build carries beside the program: every topic that the program's
// windows name in their code has its page in one of the help folders shipped there, so
// that F1 never ends in "no page for this window".
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QUrl>

#include "core/widgets/UnitHelpHandler.h"
#include "terminal/UnitTarskTerminal.h"

namespace {

// The topics ("::/page.htm") the program's sources name, each with a file naming it.
QMap<QString, QString> TopicsInTheSources() {
  const QRegularExpression literal(QStringLiteral("\"(::/[^\"]+\\.htm)\""));
  QMap<QString, QString> topics;
  for (const char *folder : {"core", "controls", "connection", "catalogs", "messenger", "phone",
                             "forums", "terminal", "shell"}) {
    QDirIterator it(QStringLiteral(OVANT_SOURCE_DIR "/") + QLatin1String(folder),
                    {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      QFile file(it.next());
      EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
      const QString text = QString::fromUtf8(file.readAll());
      for (const QRegularExpressionMatch &match : literal.globalMatch(text))
        topics.insert(match.captured(1), QFileInfo(file.fileName()).fileName());
    }
  }
  return topics;
}

// The page of the topic in that help file exists where the help system looks for it.
bool PageBesideTheProgram(const char *helpFile, const QString &topic) {
  THelpSystem help;
  help.SetBaseFolder(QFileInfo(QStringLiteral(OVANT_PROGRAM)).absolutePath());
  const std::int32_t file = help.RegisterHelpFile(QString::fromLatin1(helpFile));
  return QFileInfo(help.PagePath(help.RegisterHelpTopic(topic, file))).isFile();
}

TEST(HelpPages, EveryTopicTheCodeNamesHasItsPageBesideTheProgram) {
  const QMap<QString, QString> topics = TopicsInTheSources();
  // A scan that found nothing would pass; these are named by the main windows.
  for (const char *known : {kGeneralHelpTopic, "::/004_Contact_list.htm", "::/011_Ovant_option.htm",
                            "::/About Vorsilon.htm", "::/Terminal Options.htm"})
    EXPECT_TRUE(topics.contains(QString::fromLatin1(known))) << known;
  for (auto it = topics.cbegin(); it != topics.cend(); ++it) {
    EXPECT_TRUE(PageBesideTheProgram(kMainHelpFile, it.key()) ||
                PageBesideTheProgram(kTarskHelpFile, it.key()))
        << it.key().toStdString() << " (named in " << it.value().toStdString() << ")";
  }
  // The terminal's window opens the first page of its help when no topic fits.
  EXPECT_TRUE(PageBesideTheProgram(kTarskHelpFile, QStringLiteral("::/index.htm")));
}

// A link between pages that leads nowhere leaves the viewer blank.
TEST(HelpPages, LinksBetweenShippedPagesLeadToPages) {
  const QString folder =
      QFileInfo(QStringLiteral(OVANT_PROGRAM)).absolutePath() + QStringLiteral("/Help");
  const QRegularExpression link(QStringLiteral("href=\"([^\"#]+)"));
  int pages = 0;
  QDirIterator it(folder, {QStringLiteral("*.htm")}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile page(it.next());
    ASSERT_TRUE(page.open(QIODevice::ReadOnly)) << page.fileName().toStdString();
    ++pages;
    const QString text = QString::fromUtf8(page.readAll());
    for (const QRegularExpressionMatch &match : link.globalMatch(text)) {
      const QUrl target(match.captured(1));
      if (!target.isRelative()) continue;  // the web and mail go to the desktop
      const QUrl pageUrl = QUrl::fromLocalFile(page.fileName());
      EXPECT_TRUE(QFileInfo(pageUrl.resolved(target).toLocalFile()).isFile())
          << page.fileName().toStdString() << " -> " << match.captured(1).toStdString();
    }
  }
  EXPECT_GT(pages, 10);
}

}  // namespace
