/*
 * Converts between the stored setting and the list of source records. Reading and saving both pass
 * stored values through decode(), which tells a missing value, an unreadable one and a list apart.
 * save() decodes, merges and encodes inside one settings update, under the mutex that read() also
 * takes.
 */
#include "sources/source_store.h"

#include <QtCore/QByteArray>
#include <QtCore/QMetaType>

#include <optional>
#include <string_view>

#include "sources/source_list_merge.h"

std::vector<QelNetworkConfig> QelSourceStore::load() const { return read().configs; }

QelStoredSourceList QelSourceStore::read() const {
  std::lock_guard lock(mutex_);
  return readLocked();
}

// The caller must hold `mutex_`.
QelStoredSourceList QelSourceStore::readLocked() const { return decode(settings_.value(key())); }

QelStoredSourceList QelSourceStore::decode(const QVariant& value) {
  if (!value.isValid()) return {};
  QVariant bytes = value;
  if (!bytes.convert(QMetaType::fromType<QByteArray>())) {
    QelStoredSourceList list;
    list.readable = false;
    return list;
  }
  const QByteArray text = bytes.toByteArray();
  return qelDecodeStoredSourceList(std::string_view(text.constData(), size_t(text.size())));
}

bool QelSourceStore::save(const std::vector<QelNetworkConfig>& configs, Unreadable unreadable) {
  std::lock_guard lock(mutex_);
  bool saved = false;
  // Another copy of the application may have stored the list since this one read it.
  settings_.update(key(), [&](const QVariant& seenValue, const QVariant& currentValue) -> std::optional<QVariant> {
    const QelStoredSourceList current = decode(currentValue);
    if (!current.readable && unreadable == Unreadable::keep) return std::nullopt;
    const QelStoredSourceList seen = decode(seenValue);
    // An unreadable value offers no records to merge with, so under Unreadable::replace the given
    // list is taken as it is.
    const std::vector<QelNetworkConfig> merged =
        current.readable ? qelMergeSourceLists(seen.configs, configs, current.configs) : configs;
    const auto text = qelEncodeStoredSourceList(merged, current.kept);
    if (!text) return std::nullopt;
    // Reached only when new text is handed back, so a refusal above leaves save() returning false.
    saved = true;
    return QVariant(QString::fromUtf8(text->data(), qsizetype(text->size())));
  });
  return saved;
}
