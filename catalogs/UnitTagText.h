// Readers of tagged text: element contents, server-side settings and several server
// replies are pieces "<name>value</name>". The first occurrence wins; nothing nests or
// is unescaped. Safe on any thread: they touch only their arguments.
#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

QString ExtractBetweenExact(const QString &startMark, const QString &endMark, const QString &text);
QString GetTagValue(const QString &name, const QString &text);
bool HasTag(const QString &name, const QString &text);
int GetTagInt(const QString &name, const QString &text, int defaultValue);
int GetTagIntOrZero(const QString &name, const QString &text);
// A tag's value read as GetTagInt reads it.
int TagValueToInt(const QString &value, int defaultValue);

// A fixed set of tag names whose values are read from a text in one walk over it, each
// value being what GetTagValue gives for its name. Contents are read many thousand times
// a load; a walk per tag would scan each of them a dozen times.
class TTagSet {
 public:
  static constexpr std::size_t kMaxNames = 64;

  TTagSet(std::initializer_list<const char *> names);
  // Raises std::length_error beyond kMaxNames.
  TTagSet &Add(const char *name);

  int Count() const { return int(names_.size()); }
  // The position of the name in the set; -1 when it is not one of them.
  int IndexOf(QStringView name) const;
  // values[i] is the value of the set's i-th name.
  void Read(const QString &text, std::vector<QString> &values) const;
  // The same in two steps, for readers that want only some of the values: one walk finds
  // where each name's first opening ends (-1 where a name is not met), and ValueAt reads
  // one value from there on demand.
  void FindOpenings(const QString &text, std::vector<qsizetype> &openings) const;
  QString ValueAt(const QString &text, const std::vector<qsizetype> &openings, int index) const;

 private:
  static constexpr std::size_t kLengthBuckets = 32;

  std::vector<QString> names_;
  std::vector<QString> closings_;  // "</name>", in the order of names_
  // Bit i of bucket n: names_[i] is n long (the last bucket: that long or longer).
  std::array<std::uint64_t, kLengthBuckets> byLength_{};
};
