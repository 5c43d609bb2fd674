// Helpers of the core tests: readable failure output, and changes of process state that
// are put back.
#pragma once

#include <QByteArray>
#include <QLocale>
#include <QString>

#include <ctime>
#include <ostream>

// Failures show texts as text, not as arrays of code units.
inline void PrintTo(const QString &text, std::ostream *out) {
  *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QByteArray &bytes, std::ostream *out) {
  *out << '"' << bytes.toPercentEncoding(" !#$&'()*+,/:;=?@[]~<>{}|^`").toStdString() << '"';
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char *name, const QByteArray &value)
      : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
    qputenv(name, value);
    tzset();
  }
  ~ScopedEnv() {
    if (had_) {
      qputenv(name_, old_);
    } else {
      qunsetenv(name_);
    }
    tzset();
  }
  ScopedEnv(const ScopedEnv &) = delete;
  ScopedEnv &operator=(const ScopedEnv &) = delete;

 private:
  const char *name_;
  bool had_;
  QByteArray old_;
};

// Russian number formats (decimal comma) for the life of the object.
class ScopedRussianLocale {
 public:
  ScopedRussianLocale() : old_(QLocale()) {
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
  }
  ~ScopedRussianLocale() { QLocale::setDefault(old_); }
  ScopedRussianLocale(const ScopedRussianLocale &) = delete;
  ScopedRussianLocale &operator=(const ScopedRussianLocale &) = delete;

 private:
  QLocale old_;
};
