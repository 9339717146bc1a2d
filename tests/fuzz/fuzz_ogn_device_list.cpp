// The OGN device database's readers over arbitrary bytes: the service's body in either form (JSON
// or CSV) and the stored state. Nothing may crash; every entry must have an upper-case type and a
// six-digit upper-case hexadecimal address, and no empty or untrimmed text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/text.h"
#include "feeds/ogn/decoders/ogn_device_database.h"

namespace fuzz_ogn_device_list_detail {

void check(bool condition) {
  if (!condition) std::abort();
}

void checkText(const std::optional<std::string>& text) {
  if (!text) return;
  check(!text->empty());
  check(text->front() != ' ' && text->front() != '\t' && text->back() != ' ' && text->back() != '\t');
}

}  // namespace fuzz_ogn_device_list_detail

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzz_ogn_device_list_detail;
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  if (const auto entries = QelOgnDeviceDatabase::parse(body)) {
    for (const auto& device : *entries) {
      check(!device.deviceType.empty());
      for (const char c : device.deviceType) check(!(c >= 'a' && c <= 'z'));
      check(device.deviceId.size() == 6);
      for (const char c : device.deviceId) check((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'));
      checkText(device.aircraftModel);
      checkText(device.registration);
      checkText(device.competitionNumber);
      check(device.key() == device.deviceType + ":" + device.deviceId);
    }
  }
  if (const auto state = QelOgnDeviceDatabase::State::fromJson(body);
      state && (!state->lastError || qelIsUtf8(*state->lastError))) {
    // What is read back is what would be written (texts are written as valid UTF-8).
    const auto again = QelOgnDeviceDatabase::State::fromJson(state->toJson().jsonText());
    check(again && *again == *state);
  }
  return 0;
}
