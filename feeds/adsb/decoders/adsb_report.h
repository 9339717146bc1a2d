#pragma once
// One decoded aircraft report of any 1090 MHz or 978 MHz feed, the step between a feed's bytes
// and the waypoint a reader hands to the world. Readers make it, turn it into a waypoint and drop
// it; it is never stored.
//
// The decoders never fail on a badly typed value: a value of the wrong JSON kind, a number that is
// not finite or a text that does not parse leaves its field absent. Only a missing or unusable
// address gives no report. Times from a feed enter a report only as a date the history can write
// and read back, and a report is stamped with the feed's own time only when that lies within 60 s
// of the local clock.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/date.h"
#include "common/json_value.h"
#include "common/location.h"
#include "model/records/aircraft.h"
#include "model/waypoint.h"

struct QelAdsbReport {
  // Six upper-case hex digits for an ICAO address; "~" in front for any other address kind.
  std::string address;
  QelAircraft aircraft;
  std::optional<QelLocation> location;
  // The time the report stands for.
  QelDate created;
  // Unknown keys ("acas_ra.x", "lastPosition.x", "position.x" for nested ones) and unknown
  // enumeration values ("emergency=x"), sorted ascending.
  std::vector<std::string> unknownKeys;
  // Whether the waypoint may take the geometric altitude when no barometric one is present.
  bool usesGeometricAltitude = false;

  // ---- Waypoint -------------------------------------------------------------------------------

  // A new waypoint with a fresh id: barometric altitude (else the geometric one when allowed),
  // ground speed and heading rounded half away from zero, the heading in 0...359, relayed true for
  // TIS-B and ADS-R traffic (never false). The rvalue form moves the aircraft record instead of
  // copying it.
  QelWaypoint waypoint() const&;
  QelWaypoint waypoint() &&;

  // ---- Lenient JSON conversions ---------------------------------------------------------------
  // Each takes a member value that may be absent (nullptr) and yields a typed value or nothing.

  // A number (never a boolean) that is finite.
  static std::optional<double> jsonDouble(const QelJsonValue* value);
  // A finite number below 1e15 in magnitude, rounded half away from zero.
  static std::optional<int64_t> jsonInt(const QelJsonValue* value);
  // A string that is not empty after trimming spaces and tabs; the trimmed text.
  static std::optional<std::string> jsonString(const QelJsonValue* value);
  // A boolean; a finite number (true when its integer part is non-zero); the exact strings "1",
  // "true", "0", "false".
  static std::optional<bool> jsonBool(const QelJsonValue* value);
  // The string elements of an array, in order and untrimmed; other elements are skipped.
  static std::optional<std::vector<std::string>> jsonStrings(const QelJsonValue* value);
  // Two finite numbers with |latitude| <= 90 and |longitude| <= 180.
  static std::optional<QelLocation> jsonLocation(const QelJsonValue* latitude,
                                                 const QelJsonValue* longitude);
  // The text kept for an unknown key: a string as it is, anything else as compact JSON with
  // sorted object keys and escaped forward slashes, "null" for an absent value.
  static std::string jsonText(const QelJsonValue* value);
  // Seconds since 1970 as a date, when finite and within the range the stored form reads back as
  // itself (the far past to the far future of QelDate).
  static std::optional<QelDate> feedDate(double unixSeconds);

  // Remembers, once per process, the unknown keys each feed format has shown (a few hundred at
  // most: QelUnknownKeyNotes). Returns the developer diagnostics ("<format>: unknown key <key> in
  // <context>", key and context cut short) of the keys seen for the first time, for the caller's
  // debug log; nothing else follows from them. Callers call it only while that log is enabled.
  // Thread-safe; takes no lock when there are no keys.
  static std::vector<std::string> noteUnknownKeys(const std::vector<std::string>& keys,
                                                  std::string_view context,
                                                  std::string_view format);

  // ---- readsb aircraft JSON -------------------------------------------------------------------

  // The aircraft's `extras` travel with its track into the history, and a feed can put thousands
  // of unknown members or megabytes of value into one object: the record keeps the first
  // kMaxExtras unknown members (in the object's order) whose names are at most kMaxExtraNameBytes
  // long, each value text cut to kMaxExtraTextBytes bytes with "…" after a cut. `unknownKeys`
  // still names every unknown member.
  static constexpr size_t kMaxExtras = 32;
  static constexpr size_t kMaxExtraNameBytes = 64;
  static constexpr size_t kMaxExtraTextBytes = 256;

  // One aircraft object of a readsb feed line or API document. `received` is the local time of
  // handling; `time` the enclosing document's time, used when the object has no "now". Nothing
  // when "hex" is not a non-empty string.
  static std::optional<QelAdsbReport> decodeReadsb(const QelJsonValue& object, QelDate received,
                                                   QelAircraft::Format format,
                                                   std::optional<QelDate> time = std::nullopt);
  // One readsb JSON line: nothing when it is not a JSON object or has no usable "hex".
  static std::optional<QelAdsbReport> decodeReadsbLine(std::string_view line, QelDate received);
  // The "acas_ra" object; unknown member keys go into `unknownKeys` as "acas_ra.<key>".
  static QelAcasAdvisory decodeAcasAdvisory(const QelJsonValue& object,
                                            std::vector<std::string>* unknownKeys = nullptr);

  static const std::unordered_set<std::string_view>& knownReadsbKeys();
  static const std::unordered_set<std::string_view>& knownAcasKeys();
  static const std::unordered_set<std::string_view>& knownLastPositionKeys();

  // ---- BaseStation ("MSG," lines) -------------------------------------------------------------

  // One trimmed "MSG" line of 22 or more comma-separated fields with a hex ident; nothing
  // otherwise. Every other field that is empty or does not parse only stays absent.
  static std::optional<QelAdsbReport> decodeSbs(std::string_view line, QelDate now);
  // A "yyyy/mm/dd" date and "hh:mm:ss.sss" time, taken as UTC; nothing when either does not read
  // or the instant lies outside what the stored form can hold.
  static std::optional<QelDate> sbsDate(std::string_view date, std::string_view time);
  // The emergency of a set emergency flag, by the squawk.
  static QelAircraft::Emergency sbsEmergency(const std::optional<std::string>& squawk);

  // ---- dump978 UAT JSON (defined in feeds/uat/decoders/dump978_decoder.cpp) -------------------

  // One dump978 JSON line: nothing when it is not a JSON object or "address" is not one to six
  // hex digits. `now` is the local time of handling.
  static std::optional<QelAdsbReport> decodeDump978Line(std::string_view line, QelDate now);
  // The same for a line already read into a value tree (nothing when it is not an object).
  static std::optional<QelAdsbReport> decodeDump978(const QelJsonValue& object, QelDate now);
  // The address left-padded to six digits, upper-cased, with "~" for a non-ICAO qualifier.
  static std::string dump978Address(std::string_view address,
                                    const std::optional<std::string>& qualifier);
  static std::optional<QelAircraft::Emergency> dump978Emergency(std::string_view name);
  // Whether the text is one of the eight address qualifier codes ("adsb_icao" ... "reserved").
  static bool isDump978Qualifier(std::string_view text);
  // Containment radius in metres for a NIC (0 for values outside 1...11).
  static int64_t radiusOfContainment(int64_t nic, bool supplement);
  // "<parent>.<key>" for every member key unknown under `parent`, in the object's order.
  static std::vector<std::string> unknownDump978NestedKeys(const QelJsonValue& object,
                                                           std::string_view parent);
  static const std::unordered_set<std::string_view>& knownDump978Keys();
  // The member keys known under each of the six object-valued keys.
  static const std::unordered_map<std::string_view, std::unordered_set<std::string_view>>&
  knownDump978NestedKeys();
};
