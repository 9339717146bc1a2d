#include "world/world_settings.h"

#include "sources/source_store.h"
#include "world/source_edits.h"

namespace world_settings_detail {

constexpr std::array<const char*, QelWorldSettings::kKeyCount> kNames = {
    "showBoundaries", "showRoadways",           "showAeroways",           "showMyLocation",
    "showLabels",     "showTrails",             "showInactive",           "showObjects",
    "showInternet",   "internetSourcesEnabled", "useCellularForInternet", "showRadar",
    "showLightning",  "showTfrs",               "showAdvisories",         "showOperators"};

}  // namespace world_settings_detail

QString QelWorldSettings::keyName(Key key) {
  return QString::fromLatin1(world_settings_detail::kNames[static_cast<size_t>(key)]);
}

std::optional<QelWorldSettings::Key> QelWorldSettings::keyFromName(const QString& name) {
  for (size_t i = 0; i < kKeyCount; ++i)
    if (name == QLatin1String(world_settings_detail::kNames[i])) return static_cast<Key>(i);
  return std::nullopt;
}

const std::array<QelWorldSettings::Key, 14>& QelWorldSettings::registeredKeys() {
  // The display switches first, then the internet switches, then the overlays.
  static const std::array<Key, 14> keys = {
      Key::showBoundaries, Key::showRoadways,           Key::showAeroways,
      Key::showMyLocation, Key::showLabels,             Key::showTrails,
      Key::showInactive,   Key::showObjects,            Key::internetSourcesEnabled,
      Key::showInternet,   Key::useCellularForInternet, Key::showRadar,
      Key::showLightning,  Key::showTfrs};
  return keys;
}

QelWorldSettings::QelWorldSettings(QelSettings& settings, QObject* parent)
    : QObject(parent), settings_(settings) {
  // Direct: the settings announce a change on the thread that made it, the main thread here.
  connect(&settings_, &QelSettings::valueChanged, this, &QelWorldSettings::settingChanged,
          Qt::DirectConnection);
}

void QelWorldSettings::registerDefaults() {
  QelSettings::Defaults defaults;
  defaults.reserve(registeredKeys().size());
  for (Key key : registeredKeys()) defaults.emplace_back(keyName(key), QVariant(true));
  settings_.registerDefaults(defaults);
}

bool QelWorldSettings::value(Key key) const { return settings_.boolValue(keyName(key), false); }

void QelWorldSettings::setValue(Key key, bool on) { settings_.setBool(keyName(key), on); }

std::vector<QelNetworkConfig> QelWorldSettings::networkConfigs() const {
  auto configs = QelSourceStore(settings_).load();
  // The local scanner still stored under the name earlier versions gave it is shown, heard by and
  // recorded under today's name. Reading writes nothing: the stored text changes only when the
  // user's next change of sources stores the list as it reads.
  for (auto& config : configs)
    if (config.type == QelNetworkConfigType::remoteIdLocal && config.name == QelSourceEdits::kFormerLocalSourceName)
      config.name = std::string(QelSourceEdits::kLocalSourceName);
  return configs;
}

bool QelWorldSettings::setNetworkConfigs(const std::vector<QelNetworkConfig>& configs) {
  // A corrupt stored value is replaced: the user's edit is the list that counts now.
  return QelSourceStore(settings_).save(configs, QelSourceStore::Unreadable::replace);
}

void QelWorldSettings::settingChanged(const QString& name) {
  if (name == QLatin1String(kNetworkConfigsKey.data(), qsizetype(kNetworkConfigsKey.size()))) {
    Q_EMIT networkConfigsChanged();
    return;
  }
  if (const auto key = keyFromName(name)) Q_EMIT changed(*key);
}
