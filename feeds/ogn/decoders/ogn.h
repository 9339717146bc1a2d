#pragma once
// The Open Glider Network's part of an APRS packet: the blank-separated tokens after the position
// (device id with its privacy flags, climb, turn rate, signal, GPS accuracy, ...) and the status
// beacons of receivers, trackers and Davis weather gateways (information field starting ">").
// The APRS decoder has already read the header, position, symbol, path and weather; parse() reads
// only the destination, symbol, path and weather of the packet and the raw line.
//
// Nothing is converted: numbers keep the beacon's units (climb in ft/min, flight level, °F). The
// parser never fails; tokens no rule takes are kept as text (`unparsed`, the status's or the Davis
// record's `other`). Pure functions, safe on any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/date.h"
#include "model/aprs/aprs_packet.h"
#include "model/records/glider.h"

struct QelOgn {
  // The decoded "id" token.
  struct Id {
    std::string details;  // the 2 or 4 flag digits, upper case
    std::string address;  // 6 hexadecimal digits, upper case
    int64_t addressType = 0;
    int64_t aircraftType = 0;
    bool stealth = false;
    bool noTracking = false;
    friend bool operator==(const Id&, const Id&) = default;
  };

  struct Report {
    QelGlider glider;
    std::optional<Id> id;       // the last valid id token of an aircraft beacon
    std::optional<QelDate> time;  // the beacon's own "hhmmssh" time, within 12 h of reception
    bool isStatus = false;
  };

  enum class Sign { none, optional, required };

  static constexpr std::string_view kReceiverSymbol = "I&";
  static constexpr std::string_view kDavisDestination = "OGNDVS";
  static constexpr std::string_view kTrackerDestination = "OGNTRK";

  // `line` is the packet's TNC2 text as UTF-8; `received` the time the line arrived.
  static Report parse(const QelAprsPacket& packet, std::string_view line, QelDate received);

  static bool isReceiverDestination(std::string_view toCall);
  static std::optional<Id> parseId(std::string_view token);
  static std::optional<QelDate> parseTime(std::string_view text, QelDate reference);
  // Views into `body`.
  static std::vector<std::string_view> tokenize(std::string_view body);
  // Sign rule, then 1 to 12 ASCII digits.
  static std::optional<int64_t> parseInteger(std::string_view text, Sign sign);
  // Sign rule, then 1 to 16 characters of ASCII digits and at most one "." (not first).
  static std::optional<double> parseDecimal(std::string_view text, Sign sign);
  // Text sent as UTF-8 but read as ISO-8859-1, mended; nothing when the line stays as it is.
  static std::optional<std::string> repairedLine(std::string_view line);

  // The parser's steps, each on its own kind of beacon.
  static void parseAircraftTokens(const std::vector<std::string_view>& tokens, Report& report);
  static bool parseAircraftField(std::string_view token, QelGlider& glider);
  static std::optional<std::string> parseName(std::string_view token);
  static void applyTrackerDestination(std::string_view toCall, QelGlider& glider);
  static void parseStatusTokens(const std::vector<std::string_view>& tokens, std::string_view toCall,
                                QelGlider& glider);
  static bool parseStatusField(std::string_view token, QelGlider::Status& status);
  static bool parseRf(std::string_view text, QelGlider::Status& status);
  static QelGlider::Davis parseDavis(const std::vector<std::string_view>& tokens);
  // (version, platform) of a "v" token's body.
  static std::pair<std::string, std::optional<std::string>> splitVersion(std::string_view body);
};
