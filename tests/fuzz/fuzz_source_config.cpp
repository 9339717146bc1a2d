// Reads arbitrary text as the stored source list. Reading never fails loudly: an element either
// decodes or is kept as it was. Writing the list back must give text that reads back to the same
// records and the same kept elements in the same places, and writing that again changes nothing.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "sources/decoders/source_config_json.h"

namespace fuzz_source_config_detail {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace fuzz_source_config_detail

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzz_source_config_detail;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const QelStoredSourceList list = qelDecodeStoredSourceList(text);
  if (!list.readable) {
    check(list.configs.empty() && list.kept.empty());
    return 0;
  }
  const auto written = qelEncodeStoredSourceList(list.configs, list.kept);
  check(written.has_value());  // decoded numbers are always finite
  const QelStoredSourceList back = qelDecodeStoredSourceList(*written);
  check(back.readable);
  check(back.configs.size() == list.configs.size());
  check(back.kept.size() == list.kept.size());
  for (size_t i = 0; i < list.kept.size(); ++i) {
    check(back.kept[i].position == list.kept[i].position);
    check(back.kept[i].element == list.kept[i].element);
  }
  for (size_t i = 0; i < list.configs.size(); ++i) {
    check(back.configs[i].sameConnection(list.configs[i]));
    check(back.configs[i].id == list.configs[i].id);
    check(back.configs[i].enabled == list.configs[i].enabled);
    check(back.configs[i].adminPort == list.configs[i].adminPort);
  }
  check(qelEncodeStoredSourceList(back.configs, back.kept) == written);
  return 0;
}
