/*
 * Bodies are kept by URL in a map, while a list of the same URLs records the storing order and
 * total_ the sum of body sizes; all three change together under lock_. Find returns a copy and
 * does not renew an entry's place.
 */
#include "connection/UnitHttpCache.h"

THttpCache &THttpCache::Shared() {
  static THttpCache cache;
  return cache;
}

std::optional<THttpCacheEntry> THttpCache::Find(const QString &url) const {
  std::lock_guard<std::mutex> lock(lock_);
  const auto it = entries_.constFind(url);
  if (it == entries_.constEnd()) return std::nullopt;
  return *it;
}

void THttpCache::Store(const QString &url, THttpCacheEntry entry) {
  std::lock_guard<std::mutex> lock(lock_);
  if (const auto it = entries_.constFind(url); it != entries_.constEnd()) {
    total_ -= it->Body.size();
    entries_.remove(url);
    order_.removeOne(url);
  }
  // Tested after the old entry is removed, so an oversized answer still clears its URL.
  if (entry.Body.size() > kMaxEntry) return;
  while (!order_.isEmpty() && total_ + entry.Body.size() > kMaxTotal) {
    total_ -= entries_.take(order_.takeFirst()).Body.size();
  }
  total_ += entry.Body.size();
  entries_.insert(url, std::move(entry));
  order_.append(url);
}

void THttpCache::Clear() {
  std::lock_guard<std::mutex> lock(lock_);
  entries_.clear();
  order_.clear();
  total_ = 0;
}
