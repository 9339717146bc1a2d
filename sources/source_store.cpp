#include "sources/source_store.h"

#include <QtCore/QByteArray>

#include <string_view>

std::vector<QelNetworkConfig> QelSourceStore::load() const { return read().configs; }

QelStoredSourceList QelSourceStore::read() const {
  std::lock_guard lock(mutex_);
  return readLocked();
}

QelStoredSourceList QelSourceStore::readLocked() const {
  if (!settings_.contains(key())) return {};
  const auto bytes = settings_.bytes(key());
  if (!bytes) {
    QelStoredSourceList list;
    list.readable = false;
    return list;
  }
  return qelDecodeStoredSourceList(std::string_view(bytes->constData(), size_t(bytes->size())));
}

bool QelSourceStore::save(const std::vector<QelNetworkConfig>& configs, Unreadable unreadable) {
  std::lock_guard lock(mutex_);
  const QelStoredSourceList stored = readLocked();
  if (!stored.readable && unreadable == Unreadable::keep) return false;
  const auto text = qelEncodeStoredSourceList(configs, stored.kept);
  if (!text) return false;
  settings_.setUtf8String(key(), *text);
  return true;
}
