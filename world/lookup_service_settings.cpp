/*
 * Overlays the stored base addresses on the built-in defaults and feeds the result to the link
 * builders. The two free functions at the end are shorthands that add the application's settings
 * and hand over to the overloads taking the services explicitly.
 */
#include "world/lookup_service_settings.h"

#include <QtCore/QString>

#include "common/qt/settings.h"
#include "texts/sonde_texts.h"

namespace lookup_service_settings_detail {

// An absent key leaves `value` untouched, which is how the default survives. The size is passed
// along because a string view need not end in a null character.
void read(const QelSettings& settings, std::string_view key, std::string& value) {
  if (auto stored = settings.utf8String(QString::fromUtf8(key.data(), qsizetype(key.size()))))
    value = std::move(*stored);
}

}  // namespace lookup_service_settings_detail

QelLookupServices QelLookupServiceSettings::fromSettings(const QelSettings& settings) {
  using lookup_service_settings_detail::read;
  QelLookupServices services;
  read(settings, kQelLookupAprsBaseUrlKey, services.aprsBaseUrl);
  read(settings, kQelLookupAprsNameKey, services.aprsName);
  read(settings, kQelLookupFlightTrackerBaseUrlKey, services.flightTrackerBaseUrl);
  read(settings, kQelLookupAdsbTrackerBaseUrlKey, services.adsbTrackerBaseUrl);
  read(settings, kQelLookupAircraftRegistryBaseUrlKey, services.aircraftRegistryBaseUrl);
  read(settings, kQelLookupShipTrackerBaseUrlKey, services.shipTrackerBaseUrl);
  read(settings, kQelLookupSondeTrackerBaseUrlKey, services.sondeTrackerBaseUrl);
  read(settings, kQelLookupGliderTrackerBaseUrlKey, services.gliderTrackerBaseUrl);
  read(settings, kQelLookupOgnMapBaseUrlKey, services.ognMapBaseUrl);
  return services;
}

// Nothing is cached: the settings are read on each call, so a changed address shows in the next
// link built.
QelLookupServices QelLookupServiceSettings::current() {
  return fromSettings(QelSettings::shared());
}

std::vector<QelLookupLink> qelLookupLinks(const QelTrack& track) {
  return qelLookupLinks(track, QelLookupServiceSettings::current());
}

// Only the radiosonde address is used here, though all the services are read to get it.
std::optional<std::string> sondeLookupURL(std::string_view serial) {
  return sondeLookupURL(serial, QelLookupServiceSettings::current().sondeTrackerBaseUrl);
}
