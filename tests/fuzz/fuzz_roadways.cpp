// Decodes arbitrary bytes as the contents of "Roadways.json"; a decoded list must survive its own
// JSON form unchanged.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/json_decode_error.h"
#include "common/json_value.h"
#include "common/roadway.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<QelRoadway> roadways;
  try {
    roadways = QelRoadway::listFromJsonText(text);
  } catch (const QelJsonDecodeError&) {
    return 0;
  }
  for (const QelRoadway& r : roadways) {
    if (r.revision != 0 || r.id.size() != 36) __builtin_trap();
    const QelRoadway again = QelRoadway::fromJson(r.toJson());
    if (again.locations != r.locations) __builtin_trap();
    for (const QelLocation& l : r.locations) {
      if (!(QelLocation::fromJson(l.toJson()) == l)) __builtin_trap();
      (void)l.id();
    }
  }
  return 0;
}
