/*
 * Expands a pattern with %-directives into text, walking it once from left to right. Plain
 * characters are copied; each directive reads its optional parts, takes its value from the list
 * and has it converted and padded. Two cursors carry the state, one in the pattern and one in the
 * values, and both only make sense when the parts are read in their written order. An error
 * throws, so no partly formatted text is returned. Values left over at the end are ignored.
 */
#include "core/TextFormat.h"

#include "core/base/Exception.h"

#include <QLocale>

#include <optional>

namespace {

// Bool is not among these types, so a QVariant holding a bool is refused by %d and needs
// converting to a number first.
bool IsIntegral(const QVariant &value) {
  switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
      return true;
    default:
      return false;
  }
}

bool IsFloating(const QVariant &value) {
  return value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float;
}

bool IsText(const QVariant &value) {
  return value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray ||
         value.typeId() == QMetaType::QChar;
}

// Holds a view of the pattern and a reference to the values, so both must outlive it; FormatText
// uses it within a single expression. The cursors are not reset, so one object serves one Run.
class Formatter {
 public:
  Formatter(QStringView format, const QList<QVariant> &args) : format_(format), args_(args) {}

  QString Run() {
    QString out;
    out.reserve(format_.size() + 16);
    while (at_ < format_.size()) {
      const QChar c = format_[at_++];
      if (c != '%') {
        out += c;
        continue;
      }
      // "%%" has to be settled before Directive, which would take the second sign for a type
      // letter. A lone "%" at the end of the pattern goes on to Directive and throws there.
      if (at_ < format_.size() && format_[at_] == '%') {
        out += '%';
        ++at_;
        continue;
      }
      out += Directive();
    }
    return out;
  }

 private:
  [[noreturn]] void Invalid() const {
    throw Exception(QStringLiteral("Format '%1' invalid or incompatible with argument")
                        .arg(format_.toString()));
  }

  const QVariant &NextArg() {
    if (next_ >= args_.size()) {
      throw Exception(QStringLiteral("No argument for format '%1'").arg(format_.toString()));
    }
    return args_[next_++];
  }

  // Reads digits, or "*" for the next value, and gives nullopt when neither is there. That lets
  // Directive tell an absent width or precision from a zero.
  std::optional<qsizetype> Number() {
    if (at_ < format_.size() && format_[at_] == '*') {
      ++at_;
      const QVariant &value = NextArg();
      if (!IsIntegral(value)) Invalid();
      return value.toLongLong();
    }
    qsizetype n = 0;
    bool any = false;
    while (at_ < format_.size() && format_[at_] >= '0' && format_[at_] <= '9') {
      n = n * 10 + (format_[at_++].unicode() - '0');
      // Tested after each digit, so n is refused long before it could overflow.
      if (n > 100000) Invalid();  // no sane width; keeps a hostile pattern from eating memory
      any = true;
    }
    return any ? std::optional<qsizetype>(n) : std::nullopt;
  }

  QString Directive() {
    // This number may be an index or a width; only a following colon tells. In "%1:5d" the 1 moves
    // the cursor to the second value, width is cleared, and the 5 is then read as the width.
    std::optional<qsizetype> width = Number();
    if (at_ < format_.size() && format_[at_] == ':') {
      ++at_;
      if (!width || *width >= args_.size()) Invalid();
      // Later directives without an index carry on from here: after "%0:s" a plain "%s" takes the
      // second value.
      next_ = *width;
      width = std::nullopt;
    }
    bool left = false;
    if (!width && at_ < format_.size() && format_[at_] == '-') {
      left = true;
      ++at_;
    }
    if (!width) width = Number();
    std::optional<qsizetype> precision;
    if (at_ < format_.size() && format_[at_] == '.') {
      ++at_;
      precision = Number();
      // A point without digits means precision 0, not the default of the type: "%.f" shows no
      // decimals.
      if (!precision) precision = 0;
    }
    if (at_ >= format_.size()) Invalid();
    const char16_t type = format_[at_++].toLower().unicode();
    // The value is taken last, after any "*" has used its own, so "%*.*f" needs width, precision
    // and number in that order.
    const QString text = Convert(type, NextArg(), precision);
    const qsizetype w = width.value_or(0);
    // Width is a minimum: longer text is not cut.
    return left ? text.leftJustified(w) : text.rightJustified(w);
  }

  QString Convert(char16_t type, const QVariant &value, std::optional<qsizetype> precision) const {
    switch (type) {
      case u'd':
      case u'u':
      case u'x': {
        if (!IsIntegral(value)) Invalid();
        // Unsigned 64-bit values are kept apart because those above the signed maximum would come
        // out of toLongLong as negative.
        const bool isUnsigned64 =
            value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::ULong;
        qulonglong bits =
            isUnsigned64 ? value.toULongLong() : static_cast<qulonglong>(value.toLongLong());
        // A 32-bit value shows its own 32 bits unsigned, as -1 gives FFFFFFFF.
        if (type != u'd' && value.typeId() == QMetaType::Int) bits = static_cast<quint32>(bits);
        const bool negative = type == u'd' && !isUnsigned64 && value.toLongLong() < 0;
        // Unsigned negation gives the magnitude of the most negative value too.
        const qulonglong magnitude = negative ? 0 - bits : bits;
        QString digits = QString::number(magnitude, type == u'x' ? 16 : 10).toUpper();
        // Precision is the least number of digits, and the sign is added after the zeros: "%.5d"
        // of -42 gives "-00042".
        if (precision) digits = digits.rightJustified(*precision, '0');
        return negative ? '-' + digits : digits;
      }
      case u'f':
      case u'e':
      case u'g':
      case u'n': {
        if (!IsFloating(value) && !IsIntegral(value)) Invalid();
        const double v = value.toDouble();
        if (type == u'f') return QString::number(v, 'f', static_cast<int>(precision.value_or(2)));
        if (type == u'n') {
          QLocale grouped = QLocale::c();
          // The C locale leaves out group separators unless its options are reset; with this,
          // 1234567.891 becomes "1,234,567.89".
          grouped.setNumberOptions(QLocale::DefaultNumberOptions);
          return grouped.toString(v, 'f', static_cast<int>(precision.value_or(2)));
        }
        // Precision here counts all significant digits, while QString::number wants those after
        // the point, hence one less: "%.3e" of 1234.5 gives "1.23E+03".
        if (type == u'e')
          return QString::number(v, 'E', static_cast<int>(precision.value_or(15)) - 1);
        return QString::number(v, 'g', static_cast<int>(precision.value_or(15)));
      }
      case u's': {
        if (!IsText(value)) Invalid();
        const QString text = value.typeId() == QMetaType::QByteArray
                                 ? QString::fromUtf8(value.toByteArray())
                                 : value.toString();
        // For text, precision is the greatest length: "%.3s" of "abcdef" gives "abc".
        return precision ? text.left(*precision) : text;
      }
      case u'p':
        if (!IsIntegral(value)) Invalid();
        return QString::number(value.toULongLong(), 16).toUpper().rightJustified(16, '0');
      default:
        Invalid();
    }
  }

  QStringView format_;
  const QList<QVariant> &args_;
  qsizetype at_ = 0;
  qsizetype next_ = 0;
};

}  // namespace

QString FormatText(QStringView format, const QList<QVariant> &args) {
  return Formatter(format, args).Run();
}
