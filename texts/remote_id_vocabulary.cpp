/*
 * Looks up the English word for a numeric Remote ID code in constant tables. Most functions hand
 * their code and table to `named`, which does the range check in one place and falls back to
 * `reserved`, so an unlisted code still yields a text. Codes that follow a range or a formula
 * (private ranges, EU classes, tenths of a second) are handled in the public function itself,
 * before or instead of the look-up.
 */
#include "texts/remote_id_vocabulary.h"

#include <array>
#include <cinttypes>
#include <cstdio>
#include <string_view>

#include "texts/display_formats.h"

namespace remote_id_vocabulary_detail {

// The EU class and operator ID functions call this directly, as they have no table; the table
// look-ups reach it through `named`.
std::string reserved(int64_t code) { return "Reserved (" + std::to_string(code) + ")"; }
std::string privateUse(int64_t code) { return "Private (" + std::to_string(code) + ")"; }

// The name at index `code - first` of `names`, else the reserved fallback.
template <size_t N>
std::string named(const std::array<std::string_view, N>& names, int64_t code, int64_t first = 0) {
  // The lower bound is tested first, so the subtraction can't overflow for a very negative code.
  // With the six vertical accuracy texts and `first` = 1, code 6 gives index 5, the last entry,
  // while code 7 gives 6 and reads "Reserved (7)".
  if (code < first || code - first >= int64_t(N)) return reserved(code);
  return std::string(names[size_t(code - first)]);
}

// An entry's position is its code, so inserting, removing or reordering entries renames the codes
// behind it. The stated size must match the list: a larger one still compiles and leaves empty
// names at the end.
constexpr std::array<std::string_view, 16> kUaTypes = {"Not declared",
                                                       "Aeroplane",
                                                       "Multirotor or helicopter",
                                                       "Gyroplane",
                                                       "Hybrid lift (VTOL)",
                                                       "Ornithopter",
                                                       "Glider",
                                                       "Kite",
                                                       "Free balloon",
                                                       "Captive balloon",
                                                       "Airship",
                                                       "Parachute",
                                                       "Rocket",
                                                       "Tethered powered aircraft",
                                                       "Ground obstacle",
                                                       "Other"};
constexpr std::array<std::string_view, 5> kIdTypes = {"None", "Serial number", "CAA registration",
                                                      "UTM-assigned ID", "Session ID"};
constexpr std::array<std::string_view, 5> kStatuses = {"Not declared", "On ground", "Airborne",
                                                       "Emergency", "Remote ID failure"};
// The three accuracy tables begin at code 1, not 0, so their callers pass 1 as `first`: code 10
// takes index 9, "within 10 m".
constexpr std::array<std::string_view, 12> kHorizontal = {
    "within 10 NM",  "within 4 NM",   "within 2 NM",   "within 1 NM",
    "within 0.5 NM", "within 0.3 NM", "within 0.1 NM", "within 0.05 NM",
    "within 30 m",   "within 10 m",   "within 3 m",    "within 1 m"};
constexpr std::array<std::string_view, 6> kVertical = {"within 150 m", "within 45 m", "within 25 m",
                                                       "within 10 m",  "within 3 m",  "within 1 m"};
constexpr std::array<std::string_view, 4> kSpeed = {"within 10 m/s", "within 3 m/s", "within 1 m/s",
                                                    "within 0.3 m/s"};
constexpr std::array<std::string_view, 6> kAuthTypes = {"None",
                                                        "UAS ID signature",
                                                        "Operator ID signature",
                                                        "Message set signature",
                                                        "Network Remote ID",
                                                        "Specific authentication"};
constexpr std::array<std::string_view, 3> kSelfIdTypes = {"Text", "Emergency", "Extended status"};
constexpr std::array<std::string_view, 3> kOperatorLocations = {
    "Take-off point", "Operator (live GNSS)", "Fixed location"};
constexpr std::array<std::string_view, 2> kClassifications = {"Not declared", "EU"};
constexpr std::array<std::string_view, 4> kEuCategories = {"Not declared", "Open", "Specific",
                                                           "Certified"};

}  // namespace remote_id_vocabulary_detail

namespace ridv = remote_id_vocabulary_detail;

std::string droneUaTypeName(int64_t code) { return ridv::named(ridv::kUaTypes, code); }
std::string droneIdTypeName(int64_t code) { return ridv::named(ridv::kIdTypes, code); }
std::string droneStatusName(int64_t code) { return ridv::named(ridv::kStatuses, code); }
std::string droneHorizontalAccuracyName(int64_t code) {
  return ridv::named(ridv::kHorizontal, code, 1);
}
std::string droneVerticalAccuracyName(int64_t code) {
  return ridv::named(ridv::kVertical, code, 1);
}
std::string droneSpeedAccuracyName(int64_t code) { return ridv::named(ridv::kSpeed, code, 1); }

std::string droneTimestampAccuracyText(int64_t code) {
  // Dividing as a double keeps the tenths: code 3 gives 0.3, where integer division would give 0.
  // One fraction digit is forced, so code 10 reads "1.0". The code isn't checked against a range.
  return "within " + qelLocaleNumberText(double(code) / 10, 1, 1) + " s";
}

std::string droneAuthTypeName(int64_t code) {
  // The private range lies beyond the six table entries and has to be picked out first, or `named`
  // would call it reserved. Codes 6 to 9 and those above 15 do end up there.
  if (code >= 10 && code <= 15) {
    char buffer[32];
    // The test above leaves one hexadecimal digit, so code 12 gives "Private (0xC)", well within
    // the buffer. The cast matches the unsigned type that PRIX64 expects.
    std::snprintf(buffer, sizeof buffer, "Private (0x%" PRIX64 ")", uint64_t(code));
    return buffer;
  }
  return ridv::named(ridv::kAuthTypes, code);
}

std::string droneSelfIdTypeName(int64_t code) {
  // Checked before the table for the same reason as the private authentication types; 3 to 200 and
  // anything above 255 read as reserved.
  if (code >= 201 && code <= 255) return ridv::privateUse(code);
  return ridv::named(ridv::kSelfIdTypes, code);
}

std::string droneOperatorLocationTypeName(int64_t code) {
  return ridv::named(ridv::kOperatorLocations, code);
}
std::string droneClassificationTypeName(int64_t code) {
  return ridv::named(ridv::kClassifications, code);
}
std::string droneEuCategoryName(int64_t code) { return ridv::named(ridv::kEuCategories, code); }

std::string droneEuClassName(int64_t code) {
  if (code == 0) return "Not declared";
  // The class number is one less than the code, because 0 is taken by "Not declared": code 1 gives
  // "C0" and code 7 gives "C6".
  if (code >= 1 && code <= 7) return "C" + std::to_string(code - 1);
  return ridv::reserved(code);
}

std::string droneOperatorIdTypeName(int64_t code) {
  if (code >= 201 && code <= 255) return ridv::privateUse(code);
  return ridv::reserved(code);
}
