#pragma once
// What the privacy sweep needs of the OGN device database: whether its contents are loaded, the
// entries listed for a device key, and how a device key is formed. The OGN feed implements it
// over its shared database (reading under that database's own lock); tests use a table.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/track.h"

class QelHistoryGliderDevices {
 public:
  struct Entry {
    bool tracked = true;     // false: the owner does not want the device tracked
    bool identified = true;  // false: the owner does not want it identified
  };

  virtual ~QelHistoryGliderDevices() = default;

  // Loads the cached database once when nothing is loaded yet; never throws.
  virtual void loadCached() = 0;
  virtual bool isLoaded() const = 0;
  // The entries listed under an upper-case device key (none when missing).
  virtual std::vector<Entry> entries(const std::string& key) const = 0;
  // The device key of a target in upper case: from the sender identifier (the sender with any
  // "@net" form undone), the record's address and address type; nothing when none can be formed.
  virtual std::optional<std::string> deviceKey(std::string_view senderIdentifier,
                                               const std::optional<std::string>& address,
                                               std::optional<int64_t> addressType) const = 0;
};

// The verdict for one glider: 0 keep, 1 anonymize, 2 remove.
int qelGliderPrivacyDecision(std::string_view sender, const QelGlider* glider,
                             const QelHistoryGliderDevices& devices);

// Clears the identifying fields of a glider record (registration, competition number, model,
// FANET name, ADS-B callsign, pilot name, tracker registration) and marks it not identified.
void qelClearGliderIdentity(QelGlider& glider);

// Hides or strips a glider track for display: false when it must not be shown; a track whose
// owner refuses identification loses its identifying fields. Other kinds are shown unchanged.
bool qelApplyGliderPrivacy(QelTrack& track, const QelHistoryGliderDevices& devices);
