#pragma once
// The world's display and internet switches and the configured sources, stored only in the
// user's settings: every read goes to QelSettings, nothing is cached. A change is announced once,
// and only when the stored value really changed, whoever wrote it through the same settings.
//
// What a change sets off beyond the notification (a publication, a reconciliation, the internet
// conditions, the history's source list) is the world's business: it calls these setters and
// then does its part.
//
// Main thread only.

#include <QtCore/QObject>
#include <QtCore/QString>

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "common/qt/settings.h"
#include "model/source_config.h"

class QelWorldSettings : public QObject {
  Q_OBJECT

 public:
  // The Bool switches, in the order of their keys below.
  enum class Key {
    showBoundaries,
    showRoadways,
    showAeroways,
    showMyLocation,
    showLabels,
    showTrails,
    showInactive,
    showObjects,
    showInternet,
    internetSourcesEnabled,
    useCellularForInternet,
    showRadar,
    showLightning,
    showTfrs,
    showAdvisories,
    showOperators,
  };
  static constexpr size_t kKeyCount = 16;
  static constexpr std::string_view kNetworkConfigsKey = "networkConfigs";

  // The stored key of a switch ("showBoundaries", ...).
  static QString keyName(Key key);
  static std::optional<Key> keyFromName(const QString& name);
  // The fourteen switches that a new installation starts with on, in the order they are
  // registered; "showAdvisories" and "showOperators" are not among them.
  static const std::array<Key, 14>& registeredKeys();

  explicit QelWorldSettings(QelSettings& settings, QObject* parent = nullptr);

  // Writes true under each registered key that holds nothing at all; a stored value, true or
  // false, is never replaced. Run once when the world is made.
  void registerDefaults();

  // The stored Bool; false when absent.
  bool value(Key key) const;
  void setValue(Key key, bool on);

  // The configured sources; empty when nothing or nothing readable is stored. The local scanner
  // under its former default name reads under the current one.
  std::vector<QelNetworkConfig> networkConfigs() const;
  // Stores the list as a JSON array, replacing whatever is stored, also a value that was not a
  // list. Returns false and stores nothing when a record has no JSON form.
  bool setNetworkConfigs(const std::vector<QelNetworkConfig>& configs);

  bool showBoundaries() const { return value(Key::showBoundaries); }
  bool showRoadways() const { return value(Key::showRoadways); }
  bool showAeroways() const { return value(Key::showAeroways); }
  bool showMyLocation() const { return value(Key::showMyLocation); }
  bool showLabels() const { return value(Key::showLabels); }
  bool showTrails() const { return value(Key::showTrails); }
  bool showInactive() const { return value(Key::showInactive); }
  bool showObjects() const { return value(Key::showObjects); }
  bool showInternet() const { return value(Key::showInternet); }
  bool internetSourcesEnabled() const { return value(Key::internetSourcesEnabled); }
  bool useCellularForInternet() const { return value(Key::useCellularForInternet); }
  bool showRadar() const { return value(Key::showRadar); }
  bool showLightning() const { return value(Key::showLightning); }
  bool showTfrs() const { return value(Key::showTfrs); }
  bool showAdvisories() const { return value(Key::showAdvisories); }
  bool showOperators() const { return value(Key::showOperators); }

  QelSettings& settings() const { return settings_; }

 Q_SIGNALS:
  // A switch's stored value changed.
  void changed(QelWorldSettings::Key key);
  // The stored source list changed.
  void networkConfigsChanged();

 private:
  void settingChanged(const QString& name);

  QelSettings& settings_;
};
