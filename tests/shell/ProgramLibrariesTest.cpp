// What the program's binary loads at its start, as the system's loader lists it: the
// libraries that only a later step needs are loaded when that step comes.
#include <gtest/gtest.h>

#include <QProcess>

namespace {

// Each with the step that first needs it: a request over HTTP, the network check of a
// reconnection, a sound or a call, a spreadsheet export, the idle time of auto-away.
TEST(ProgramLibraries, WhatALaterStepNeedsIsNotLoadedAtTheStart) {
  QProcess ldd;
  ldd.start(QStringLiteral("ldd"), {QStringLiteral(OVANT_PROGRAM)});
  ASSERT_TRUE(ldd.waitForFinished(30000));
  const QByteArray listing = ldd.readAllStandardOutput();
  // The listing is the program's: it names what the program plainly needs.
  ASSERT_TRUE(listing.contains("libQt6Widgets.so")) << listing.toStdString();
  for (const char *later : {"libcurl", "libQt6Network", "libgssapi_krb5", "libportaudio", "libjack",
                            "libasound", "libxlsxwriter", "libminizip", "libXss"})
    EXPECT_FALSE(listing.contains(later)) << later << " in\n" << listing.toStdString();
}

}  // namespace
