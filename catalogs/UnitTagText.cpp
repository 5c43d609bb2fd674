#include "catalogs/UnitTagText.h"

namespace {

QString OpeningTag(const QString &name) {
  return QLatin1Char('<') + name + QLatin1Char('>');
}

QString ClosingTag(const QString &name) {
  return QLatin1String("</") + name + QLatin1Char('>');
}

}  // namespace

QString ExtractBetweenExact(const QString &startMark, const QString &endMark, const QString &text) {
  const qsizetype start = text.indexOf(startMark);
  if (start < 0) return {};
  const qsizetype from = start + startMark.size();
  const qsizetype end = text.indexOf(endMark, from);
  if (end < 0) return {};
  return text.mid(from, end - from);
}

QString GetTagValue(const QString &name, const QString &text) {
  return ExtractBetweenExact(OpeningTag(name), ClosingTag(name), text);
}

bool HasTag(const QString &name, const QString &text) {
  return text.contains(OpeningTag(name));
}

int GetTagInt(const QString &name, const QString &text, int defaultValue) {
  bool ok = false;
  const int value = GetTagValue(name, text).trimmed().toInt(&ok);
  return ok ? value : defaultValue;
}

int GetTagIntOrZero(const QString &name, const QString &text) {
  return GetTagInt(name, text, 0);
}
