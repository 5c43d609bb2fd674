// What the program's binary loads at its start, as the system's loader lists it: the
// libraries that only a later step needs are loaded when that step comes.
#include <gtest/gtest.h>

#include <QProcess>

namespace {

TEST(ProgramLibraries, TheHttpLibraryWaitsForTheFirstRequest) {
  QProcess ldd;
  ldd.start(QStringLiteral("ldd"), {QStringLiteral(OVANT_PROGRAM)});
  ASSERT_TRUE(ldd.waitForFinished(30000));
  const QByteArray listing = ldd.readAllStandardOutput();
  // The listing is the program's: it names what the program plainly needs.
  ASSERT_TRUE(listing.contains("libQt6Widgets.so")) << listing.toStdString();
  EXPECT_FALSE(listing.contains("libcurl")) << listing.toStdString();
}

}  // namespace
