// The boundary guard's log line; the guard itself is a template in the header, so that
// the guarded call costs nothing while it does not throw.
#include "core/UnitErrorGuard.h"

#include "core/UnitLog.h"
#include "core/base/Exception.h"

void LogBoundaryFailure(const char *sender, const std::exception *error,
                        const QObject *object) noexcept {
  try {
    const QString text = QStringLiteral("SystemError ") + QString::fromUtf8(sender) + u':';
    if (error) {
      LogException(text, *error, object);
    } else {
      LogException(text, Exception(QStringLiteral("exception of unknown type")), object);
    }
  } catch (const std::exception &failure) {
    // Out of memory, most likely: one short line is all that can be tried.
    WriteLog(QStringLiteral("ServerException() ") + QString::fromUtf8(failure.what()));
  }
}
