/*
 * Builds the random identifiers of SIP dialogs and takes header values apart by plain text search
 * rather than with a full parser. Tags, branches and Call-IDs all draw on NewGuidDigits, which
 * fills its bytes through FillRandom. ExtractUri, ExtractUserPart and ExtractBranch work on copies
 * of their input and share Cut, so a missing end separator yields the whole remaining text instead
 * of an error.
 */
#include "phone/UnitSipStrings.h"

#include "core/base/Exception.h"

#include <QStringList>

#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <ctime>

namespace {

// The text before the first separator; the text keeps what follows. Without the separator
// the whole text is taken and nothing remains.
QString Cut(QString &text, const QString &separator) {
  const qsizetype at = text.indexOf(separator);
  if (at < 0) {
    QString head = text;
    text.clear();
    return head;
  }
  QString head = text.left(at);
  text.remove(0, at + separator.size());
  return head;
}

void FillRandom(unsigned char *bytes, std::size_t size) {
  std::size_t done = 0;
  // getrandom may deliver fewer bytes than asked for or be interrupted by a signal, so the loop
  // goes on from the first unfilled byte until the buffer is full.
  while (done < size) {
    const ssize_t got = getrandom(bytes + done, size - done, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw Exception(QStringLiteral("Системный генератор случайных чисел недоступен"));
    }
    done += static_cast<std::size_t>(got);
  }
}

std::uint32_t MillisecondsSinceStart() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const std::uint64_t ms = static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                           static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
  // Keeping the low 32 bits makes the count start again from 0 after 4294967296 ms, about 49.7
  // days.
  return static_cast<std::uint32_t>(ms);  // wraps like the tick count it stands for
}

}  // namespace

QString NewGuidDigits() {
  unsigned char bytes[16];
  FillRandom(bytes, sizeof bytes);
  return QString::fromLatin1(
      QByteArray(reinterpret_cast<const char *>(bytes), sizeof bytes).toHex().toUpper());
}

QString NewTag() { return NewGuidDigits().left(10); }

QString NewBranch() {
  return QLatin1String(kBranchCookie) + NewGuidDigits() + QLatin1Char('-') +
         QString::number(MillisecondsSinceStart());
}

QString NewCallID(const QString &suffix) { return NewTag() + QLatin1Char('@') + suffix; }

QString GetWord(int n, const QString &text) {
  if (n < 1) return QString();
  const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  return n <= words.size() ? words.at(n - 1) : QString();
}

QString ExtractUri(const QString &value) {
  if (!value.contains(QLatin1Char('<'))) return value;
  QString rest = value;
  Cut(rest, QStringLiteral("<"));
  // Cutting at ";" before ">" serves both forms: "sip:bob@host;transport=udp>" ends at its
  // parameter, while "sip:bob@host>;tag=1" leaves "sip:bob@host>", from which the next cut takes
  // the bracket.
  QString address = Cut(rest, QStringLiteral(";"));
  return Cut(address, QStringLiteral(">"));
}

QString ExtractUserPart(const QString &address) {
  QString rest = address;
  // The scheme is looked for anywhere, so text ahead of it is dropped too. Without "@" the host
  // remains: "sip:host" gives "host".
  const qsizetype scheme = rest.indexOf(QStringLiteral("sip:"));
  if (scheme >= 0) rest = rest.mid(scheme + 4);
  return Cut(rest, QStringLiteral("@"));
}

QString ExtractHostPart(const QString &address) {
  const qsizetype at = address.indexOf(QLatin1Char('@'));
  return at < 0 ? QString() : address.mid(at + 1);
}

QString ExtractBranch(const QString &viaValue) {
  const QString key = QStringLiteral("branch=");
  const qsizetype at = viaValue.indexOf(key);
  if (at < 0) return QString();
  QString rest = viaValue.mid(at + key.size());
  return Cut(rest, QStringLiteral(";"));
}

QString MakeSipUri(const QString &number, const QString &host) {
  QString uri = number.startsWith(QStringLiteral("sip:")) ? number : QStringLiteral("sip:") + number;
  if (!uri.contains(QLatin1Char('@'))) uri += QLatin1Char('@') + host;
  return uri;
}
