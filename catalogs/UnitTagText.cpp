#include "catalogs/UnitTagText.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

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

int TagValueToInt(const QString &value, int defaultValue) {
  bool ok = false;
  const int number = value.trimmed().toInt(&ok);
  return ok ? number : defaultValue;
}

int GetTagInt(const QString &name, const QString &text, int defaultValue) {
  return TagValueToInt(GetTagValue(name, text), defaultValue);
}

int GetTagIntOrZero(const QString &name, const QString &text) {
  return GetTagInt(name, text, 0);
}

TTagSet::TTagSet(std::initializer_list<const char *> names) {
  for (const char *name : names) Add(name);
}

TTagSet &TTagSet::Add(const char *name) {
  if (names_.size() >= kMaxNames) throw std::length_error("tag set");
  names_.push_back(QString::fromLatin1(name));
  closings_.push_back(ClosingTag(names_.back()));
  const std::size_t bucket = std::min(std::size_t(names_.back().size()), kLengthBuckets - 1);
  byLength_[bucket] |= std::uint64_t(1) << (names_.size() - 1);
  return *this;
}

int TTagSet::IndexOf(QStringView name) const {
  // Only names of the candidate's length are compared, and their first letter turns most
  // of those away: every tag of every element of a load, closing tags too, comes here.
  std::uint64_t candidates = byLength_[std::min(std::size_t(name.size()), kLengthBuckets - 1)];
  while (candidates != 0) {
    const int i = std::countr_zero(candidates);
    candidates &= candidates - 1;
    const QString &known = names_[std::size_t(i)];
    if (known.size() != name.size()) continue;
    if (name.isEmpty() || (known.front() == name.front() && known == name)) return i;
  }
  return -1;
}

void TTagSet::Read(const QString &text, std::vector<QString> &values) const {
  thread_local std::vector<qsizetype> openings;
  FindOpenings(text, openings);
  values.resize(names_.size());
  for (std::size_t i = 0; i < names_.size(); ++i) values[i] = ValueAt(text, openings, int(i));
}

void TTagSet::FindOpenings(const QString &text, std::vector<qsizetype> &openings) const {
  openings.assign(names_.size(), -1);
  int left = Count();
  const QChar *chars = text.constData();
  const qsizetype size = text.size();
  // Every "<" is where an opening tag may start; a name runs to the next ">", and a "<"
  // before that ">" starts the next candidate. So every "<name>" of the text is met, in
  // text order, also inside the values of other tags.
  qsizetype at = text.indexOf(QLatin1Char('<'));
  while (at >= 0 && left > 0) {
    qsizetype end = at + 1;
    while (end < size && chars[end] != QLatin1Char('>') && chars[end] != QLatin1Char('<')) ++end;
    if (end >= size) break;
    if (chars[end] == QLatin1Char('<')) {
      at = end;
      continue;
    }
    const int index = IndexOf(QStringView(chars + at + 1, end - at - 1));
    // The first opening decides, closed or not, as for GetTagValue.
    if (index >= 0 && openings[std::size_t(index)] < 0) {
      openings[std::size_t(index)] = end + 1;
      --left;
    }
    at = text.indexOf(QLatin1Char('<'), end + 1);
  }
}

QString TTagSet::ValueAt(const QString &text, const std::vector<qsizetype> &openings,
                         int index) const {
  const qsizetype from = openings[std::size_t(index)];
  if (from < 0) return {};
  const qsizetype close = text.indexOf(closings_[std::size_t(index)], from);
  return close < 0 ? QString() : text.mid(from, close - from);
}
