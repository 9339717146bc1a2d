#pragma once
// The OGN owners' privacy wishes turned into one decision per report: the id token's stealth and
// no-tracking bits, and the device database's "not tracked" and "not identified" entries. The
// decision is conservative: any entry at the sender's address that refuses tracking drops the
// report, any that refuses identification clears the seven identifying fields, and while the
// database is not loaded a report that names a device waits rather than passing unjudged.
// No state; safe on any thread (the database locks its own reads).

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "feeds/ogn/decoders/ogn.h"
#include "feeds/ogn/decoders/ogn_device.h"
#include "feeds/ogn/decoders/ogn_device_database.h"
#include "model/records/glider.h"

struct QelOgnPrivacy {
  enum class Decision { pass, stealth, noTracking, notTracked, waitingForDatabase };

  struct DeviceKey {
    std::optional<std::string> deviceType;  // "I", "F" or "O"
    std::optional<std::string> address;     // upper case; no key without it
    friend bool operator==(const DeviceKey&, const DeviceKey&) = default;
  };

  // The database address and device type a sender stands for: its glider address (6 characters)
  // typed by the sender's prefix, else by the address type; else a sender of three letters and six
  // hexadecimal digits.
  static DeviceKey deviceKey(std::string_view sender, const std::optional<std::string>& address,
                             std::optional<int64_t> addressType);
  // The decision for one report, writing the database's identification into its glider.
  static Decision decide(QelOgn::Report& report, std::string_view sender, const QelOgnDeviceDatabase& devices,
                         bool showsRegistrations);
  // The entries listed for one address applied to a glider already held: only pass or notTracked.
  static Decision applyDatabase(const std::vector<QelOgnDevice>& entries, const std::optional<std::string>& deviceType,
                                QelGlider& glider, bool showsRegistrations);
  // Registration, competition number, model, FANET name, ADS-B callsign, tracker registration and
  // pilot name.
  static void clearIdentifyingFields(QelGlider& glider);
};
