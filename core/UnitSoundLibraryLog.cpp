/*
 * Turns the messages of ALSA and JACK into lines of the program's log. RouteSoundLibraryMessages
 * looks up the libraries' setter functions by name and hands them the two handlers here. Each
 * handler builds one line and passes it to LogOnce, which drops repeats.
 */
#include "core/UnitSoundLibraryLog.h"

#include <QSet>
#include <QString>

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include <dlfcn.h>

#include "core/UnitLog.h"

namespace {

// The handler types of <alsa/error.h> and <jack/jack.h>, spelt out so that no sound
// library's headers or link are needed here.
using TAlsaHandler = void (*)(const char *file, int line, const char *function, int err,
                              const char *format, ...);
using TAlsaSetHandler = int (*)(TAlsaHandler handler);
using TJackHandler = void (*)(const char *text);
using TJackSetHandler = void (*)(TJackHandler handler);

// Lines already written; the libraries repeat themselves on every probe.
constexpr qsizetype kMaxRemembered = 1000;
std::mutex gSeenLock;  // guards gSeen: the libraries call from their own threads too
QSet<QString> gSeen;

void LogOnce(const QString &line) {
  {
    // Test and insert share one lock, so two threads cannot both log the same line. It is released
    // before WriteLog, so that writing does not hold up other threads.
    const std::lock_guard guard(gSeenLock);
    // Once 1000 lines are remembered, new ones are dropped too, which bounds both the set and the
    // log.
    if (gSeen.contains(line) || gSeen.size() >= kMaxRemembered) return;
    gSeen.insert(line);
  }
  WriteLog(line);
}

__attribute__((format(printf, 5, 6))) void AlsaMessage(const char *file, int line,
                                                        const char *function, int err,
                                                        const char *format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  // Longer messages are cut to 511 bytes and the closing zero.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  QString message = QStringLiteral("ALSA: %1 (%2:%3 %4)")
                        .arg(QString::fromLocal8Bit(text), QString::fromLocal8Bit(file ? file : ""))
                        .arg(line)
                        .arg(QString::fromLocal8Bit(function ? function : ""));
  if (err != 0) message += QStringLiteral(" код %1").arg(err);
  LogOnce(message);
}

void JackMessage(const char *text) {
  // Trimming drops the line break at the end, which the log line does not need.
  LogOnce(QStringLiteral("JACK: ") + QString::fromLocal8Bit(text ? text : "").trimmed());
}

template <typename T>
T Lookup(void *library, const char *name) {
  // Gives null when the name is not found; the callers test for that before they call.
  return reinterpret_cast<T>(dlsym(library, name));
}

}  // namespace

void RouteSoundLibraryMessages(void *portAudio) {
  static std::once_flag once;
  std::call_once(once, [portAudio] {
    if (const auto set = Lookup<TAlsaSetHandler>(portAudio, "snd_lib_error_set_handler"))
      set(&AlsaMessage);
    for (const char *name : {"jack_set_error_function", "jack_set_info_function"})
      if (const auto set = Lookup<TJackSetHandler>(portAudio, name)) set(&JackMessage);
  });
}
