// The one exception type of the program. Routines that fail with a message text throw it;
// the boundaries (event handler, job completion, thread loop) catch it, log it and show
// its text. The text is the program's own, usually Russian, so it is kept as QString.
#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <utility>

class Exception : public std::exception {
 public:
  explicit Exception(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}

  const QString &Message() const noexcept { return message_; }
  const char *what() const noexcept override { return utf8_.constData(); }

 private:
  QString message_;
  QByteArray utf8_;  // what() must hand out a pointer that lives as long as the exception
};
