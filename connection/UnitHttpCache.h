// The stand-in for the system's internet cache: bodies of earlier answers with their
// validators, kept in memory for the run, so that a conditional request answered 304
// and a request made while the network is down can still give a body.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <mutex>
#include <optional>

struct THttpCacheEntry {
  QByteArray Body;
  QString ContentType;
  QString ETag;
  QString LastModified;
};

class THttpCache {
 public:
  // Bodies above this are not kept; the oldest go when the total would pass kMaxTotal.
  static constexpr qsizetype kMaxEntry = 4 * 1024 * 1024;
  static constexpr qsizetype kMaxTotal = 32 * 1024 * 1024;

  // The one cache of the process, as the system's was.
  static THttpCache &Shared();

  std::optional<THttpCacheEntry> Find(const QString &url) const;
  void Store(const QString &url, THttpCacheEntry entry);
  void Clear();

 private:
  mutable std::mutex lock_;  // guards entries_, order_ and total_
  QHash<QString, THttpCacheEntry> entries_;
  QStringList order_;  // oldest first
  qsizetype total_ = 0;
};
