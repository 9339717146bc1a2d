/*
 * Keeps one source's poll state in the settings as JSON bytes: save() encodes it and load()
 * decodes it again under the same key.
 */
#include "sources/poll_state_store.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include "common/qt/settings.h"

QelUserDefaultsPollStateStore::QelUserDefaultsPollStateStore(std::string key)
    : QelUserDefaultsPollStateStore(std::move(key), QelSettings::shared()) {}

QelUserDefaultsPollStateStore::QelUserDefaultsPollStateStore(std::string key, QelSettings& settings)
    : key_(std::move(key)), settings(settings) {}

std::string QelUserDefaultsPollStateStore::keyFor(const QelUuid& source) {
  return "pollState." + source.text();
}

QelPollState QelUserDefaultsPollStateStore::load() {
  const auto bytes = settings.bytes(QString::fromStdString(key_));
  if (!bytes) return {};
  // Bytes that do not decode give the empty state, so the request count restarts at 0 and no hold
  // applies.
  return QelPollState::fromJson(std::string_view(bytes->constData(), size_t(bytes->size())))
      .value_or(QelPollState{});
}

void QelUserDefaultsPollStateStore::save(const QelPollState& state) {
  const auto json = state.toJson();
  // Without a JSON form nothing is written, and the bytes stored earlier stay.
  if (!json) return;
  settings.setBytes(QString::fromStdString(key_), QByteArray(json->data(), qsizetype(json->size())));
}
