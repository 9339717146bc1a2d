#pragma once
// The outside services' base addresses as the user's settings hold them (keys and defaults in
// texts/lookup_links.h), and the links and tracker pages made with them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/track.h"
#include "texts/lookup_links.h"

class QelSettings;

class QelLookupServiceSettings {
 public:
  QelLookupServiceSettings() = delete;

  // Each key present in `settings` replaces its default (also with a value that is no https
  // address: that service then gets no links).
  static QelLookupServices fromSettings(const QelSettings& settings);
  // From the application's settings.
  static QelLookupServices current();
};

// The links of the track's kind, with the services of the application's settings.
std::vector<QelLookupLink> qelLookupLinks(const QelTrack& track);
// The tracker page of a look-up serial under the radiosonde site of the application's settings;
// nothing when that setting is no https address.
std::optional<std::string> sondeLookupURL(std::string_view serial);
