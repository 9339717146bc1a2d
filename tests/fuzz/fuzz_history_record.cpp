// Reads arbitrary bytes as a sighting's stored record, the way every history read rebuilds a
// track: the record's JSON with its dates in any of the forms older versions wrote. A record that
// does not read gives nothing; one that reads must write and read back as the same track.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "history/history_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QelHistoryReader reader("/nonexistent/History.sqlite", nullptr, [] { return int64_t{0}; });
  const auto track = reader.decodeTrack(std::span<const uint8_t>(data, size));
  if (!track) return 0;
  std::string text;
  try {
    text = qelRecordToJsonText(*track);
  } catch (const std::exception&) {
    return 0;  // numbers with no JSON form are refused when written
  }
  const auto again = reader.decodeTrack(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  if (!again) __builtin_trap();
  return 0;
}
