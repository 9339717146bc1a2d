#pragma once
// The device identification table read from the resource file tocalls.dense.json: tocall
// patterns, Mic-E comment codes and device class names. Built once per process, read-only after.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/record_fields.h"

#define QEL_APRS_DEVICE_FIELDS(F)          \
  F(std::optional<std::string>, vendor)    \
  F(std::optional<std::string>, model)     \
  F(std::optional<std::string>, deviceClass) \
  F(std::optional<std::string>, os)        \
  F(std::vector<std::string>, features)

class QelAprsDevices {
 public:
  struct Device {
    QEL_RECORD_FIELDS(Device, QEL_APRS_DEVICE_FIELDS)
    friend bool operator==(const Device&, const Device&) = default;
  };

  struct Tocall {
    // Bytes; "*" matches the rest (also nothing), "?" any one byte, "n" one ASCII digit.
    std::string pattern;
    Device device;
    friend bool operator==(const Tocall&, const Tocall&) = default;
  };

  struct MicEDevice {
    const Device* device;  // points into the table
    int suffixLength;      // trailing comment bytes that carry the device code: 0, 1 or 2
  };

  using Devices = std::map<std::string, Device, std::less<>>;
  using Texts = std::map<std::string, std::string, std::less<>>;

  QelAprsDevices() = default;  // empty: every look-up finds nothing
  // Sorts `tocalls` (sortTocalls) and indexes them for the look-up.
  QelAprsDevices(std::vector<Tocall> tocalls, Devices mice, Devices micelegacy, Texts classes);

  // Tocall patterns in the order they are tried.
  const std::vector<Tocall>& tocalls() const noexcept { return tocalls_; }
  // Keyed by the last two bytes of a Mic-E comment.
  const Devices& mice() const noexcept { return mice_; }
  // Keyed by a legacy Mic-E type byte, alone or followed by the comment's last byte.
  const Devices& micelegacy() const noexcept { return micelegacy_; }
  // Device class identifier -> the name shown for it.
  const Texts& classes() const noexcept { return classes_; }

  // The one table of the process, loaded from resourceUrl("tocalls.dense", "json") on first use.
  static const QelAprsDevices& shared();

  // The table in the file; empty when there is no file or it cannot be used, in which case
  // `diagnostic` (when given) receives "No APRS device table at " and the path, or "nil".
  static QelAprsDevices load(const std::optional<std::filesystem::path>& file, std::string* diagnostic = nullptr);
  // The table in JSON text; nothing when the text is not JSON or its top level is not an object.
  // A wrongly typed section empties only its own field.
  static std::optional<QelAprsDevices> parse(std::string_view jsonText);

  // The device of the first pattern, in sorted order, that matches the whole destination text
  // ("CALL" or "CALL-SSID"); nullptr when none does. The pointer lives as long as the table.
  const Device* deviceForTocall(std::string_view destination) const;

  // The device named by a Mic-E comment's type byte and its last two bytes (each optional).
  std::optional<MicEDevice> deviceForMicE(std::optional<uint8_t> type, std::optional<uint8_t> secondToLast,
                                          std::optional<uint8_t> last) const;

  static bool matches(std::string_view pattern, std::string_view text);
  // The pattern's bytes that are not wildcards.
  static size_t literalCount(std::string_view pattern);
  // Stable: more literal bytes first, then longer patterns first.
  static void sortTocalls(std::vector<Tocall>& tocalls);

 private:
  // Patterns whose first three bytes are literal are tried only for texts that start with those
  // bytes; the others are tried for every text. Both lists hold positions in tocalls_, ascending.
  static uint32_t bucketKey(std::string_view text);
  void buildIndex();

  std::vector<Tocall> tocalls_;
  Devices mice_;
  Devices micelegacy_;
  Texts classes_;
  std::vector<std::pair<uint32_t, std::vector<uint32_t>>> buckets_;  // sorted by key
  std::vector<uint32_t> general_;
};

template <>
struct std::hash<QelAprsDevices::Device> {
  size_t operator()(const QelAprsDevices::Device& device) const noexcept { return qelRecordHash(device); }
};
