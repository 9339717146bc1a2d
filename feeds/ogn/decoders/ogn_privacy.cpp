/*
 * Judges OGN reports and gliders by their owners' flags and writes what the device database knows
 * into the glider. In decide() a report passes the id flags, gets a key from deviceKey(), and is
 * then checked against the entries found for that key. applyDatabase() judges entries the caller
 * already has. Both test tracking before they write, so a glider is unchanged when the answer is
 * notTracked.
 */
#include "feeds/ogn/decoders/ogn_privacy.h"

#include <algorithm>

#include "feeds/ogn/decoders/ogn_text.h"

namespace ogn_privacy_detail {

std::optional<std::string> prefixType(std::string_view sender) {
  if (sender.size() < 3) return std::nullopt;
  const std::string prefix = qelAsciiUpper(sender.substr(0, 3));
  if (prefix == "ICA") return "I";
  if (prefix == "FLR") return "F";
  if (prefix == "OGN") return "O";
  return std::nullopt;
}

// Yields the same letters as prefixType(), so either source leads to the same database entry.
std::optional<std::string> addressTypeDevice(std::optional<int64_t> addressType) {
  if (addressType == 1) return "I";
  if (addressType == 2) return "F";
  if (addressType == 3) return "O";
  return std::nullopt;
}

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

void fill(QelGlider& glider, const QelOgnDevice& entry, bool showsRegistrations) {
  glider.identified = true;
  glider.deviceType = entry.deviceType;
  glider.deviceCategory = entry.aircraftType;
  // With registrations hidden, the fields below keep what the report itself put there; decide()
  // clears them after this call.
  if (!showsRegistrations) return;
  glider.registration = entry.registration;
  glider.competitionNumber = entry.competitionNumber;
  glider.aircraftModel = entry.aircraftModel;
}

}  // namespace ogn_privacy_detail

void QelOgnPrivacy::clearIdentifyingFields(QelGlider& glider) {
  glider.registration.reset();
  glider.competitionNumber.reset();
  glider.aircraftModel.reset();
  glider.fanetName.reset();
  glider.adsbCallsign.reset();
  glider.trackerRegistration.reset();
  glider.pilotName.reset();
}

QelOgnPrivacy::DeviceKey QelOgnPrivacy::deviceKey(std::string_view sender, const std::optional<std::string>& address,
                                                  std::optional<int64_t> addressType) {
  using namespace ogn_privacy_detail;
  const auto byPrefix = prefixType(sender);
  // Only the length is checked. An address of any other length is ignored and the sender's own
  // text is tried instead.
  if (address && address->size() == 6) {
    DeviceKey key{byPrefix, qelAsciiUpper(*address)};
    if (!key.deviceType) key.deviceType = addressTypeDevice(addressType);
    return key;
  }
  // The length test comes first because substr(3) and begin() + 3 need it. "ABC4B1234" gives the
  // address "4B1234" without a device type, since the prefix is unknown and the address type is
  // not consulted here.
  if (sender.size() == 9 && qel_ogn_text::allHex(sender.substr(3)) &&
      std::all_of(sender.begin(), sender.begin() + 3, isAsciiLetter))
    return DeviceKey{byPrefix, qelAsciiUpper(sender.substr(3))};
  return {};
}

QelOgnPrivacy::Decision QelOgnPrivacy::decide(QelOgn::Report& report, std::string_view sender,
                                              const QelOgnDeviceDatabase& devices, bool showsRegistrations) {
  if (report.id) {
    if (report.id->stealth) return Decision::stealth;
    if (report.id->noTracking) return Decision::noTracking;
  }
  const DeviceKey key = report.id ? deviceKey(sender, report.id->address, report.id->addressType)
                                  : deviceKey(sender, std::nullopt, std::nullopt);
  if (!key.address) return Decision::pass;
  // Must precede find(): an unloaded list would look like one without this address, and a refusing
  // owner's report would pass.
  if (!devices.isLoaded()) return Decision::waitingForDatabase;
  const auto [entry, list] = devices.find(key.deviceType, *key.address);
  if (entry && !entry->tracked) return Decision::notTracked;
  for (const auto& other : list)
    if (!other.tracked) return Decision::notTracked;
  bool notIdentified = entry && !entry->identified;
  // One refusal is enough: an "F" entry that allows identification beside an "I" entry that does
  // not still clears the fields.
  for (const auto& other : list) notIdentified |= !other.identified;

  QelGlider& glider = report.glider;
  glider.inDeviceDatabase = entry ? true : !list.empty();
  if (notIdentified) {
    glider.identified = false;
    clearIdentifyingFields(glider);
    return Decision::pass;
  }
  if (entry) {
    ogn_privacy_detail::fill(glider, *entry, showsRegistrations);
    if (!showsRegistrations) clearIdentifyingFields(glider);
    return Decision::pass;
  }
  // Entries of another type only, or none at all: nothing is copied from them and `identified`
  // stays as it was.
  if (!showsRegistrations) clearIdentifyingFields(glider);
  return Decision::pass;
}

QelOgnPrivacy::Decision QelOgnPrivacy::applyDatabase(const std::vector<QelOgnDevice>& entries,
                                                     const std::optional<std::string>& deviceType, QelGlider& glider,
                                                     bool showsRegistrations) {
  if (entries.empty()) return Decision::pass;
  for (const auto& entry : entries)
    if (!entry.tracked) return Decision::notTracked;
  glider.inDeviceDatabase = true;
  for (const auto& entry : entries)
    if (!entry.identified) {
      glider.identified = false;
      clearIdentifyingFields(glider);
      return Decision::pass;
    }
  // Without a type no entry can be picked as the glider's own, so only the refusals above count.
  if (!deviceType) return Decision::pass;
  for (const auto& entry : entries)
    if (entry.deviceType == *deviceType) {
      ogn_privacy_detail::fill(glider, entry, showsRegistrations);
      break;
    }
  return Decision::pass;
}
